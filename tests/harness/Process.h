#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace harness {

// One change of an environment: "NAME=value" sets NAME, "NAME" alone removes it.
struct EnvChange {
    std::string name;
    std::optional<std::string> value;  // none: remove the variable
};
EnvChange ParseEnvChange(const std::string& entry);

// This process's environment with `changes` applied, as "NAME=value" entries.
std::vector<std::string> ChangedEnvironment(const std::vector<std::string>& changes);

// Applies `changes` to this process's own environment (setenv and unsetenv).
void ApplyEnvironment(const std::vector<std::string>& changes);

// Waits until the process has a handler installed for signal `sig`, or until `limit` passes; it
// looks at least once, so a limit of zero asks whether it has one now.
bool WaitForHandler(pid_t pid, int sig, std::chrono::milliseconds limit);

// A program started as a child process and owned by this object: whatever happens, the destructor
// kills it by its process id and reaps it, so it never outlives its owner. The child is also
// killed when the process that started it dies, so a crashed or timed-out test leaves nothing
// behind.
class Process {
public:
    // Starts argv[0] (looked up in PATH when it has no slash) with the arguments that follow and
    // this process's environment changed by `env` ("NAME=value" sets, "NAME" alone unsets).
    // Standard output goes to a pipe that Wait and Read collect; standard error is discarded, or
    // written to the file `errPath` when one is named. Throws std::runtime_error when it cannot
    // start the child at all.
    Process(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::string& errPath = {});
    // Runs `body` in a forked copy of this process, standard output to the pipe and standard
    // error shared with this process; the child exits with status 0 when `body` returns.
    static Process Fork(const std::function<void()>& body);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t Pid() const { return pid_; }

    // True while the child has not ended. Reaps it once it has.
    bool Running();
    // Collects standard output for up to `limit` or until the child closes it.
    void Read(std::chrono::milliseconds limit);
    // Waits up to `limit` for the child to end, collecting its standard output meanwhile.
    // True when it ended within the limit.
    bool Wait(std::chrono::milliseconds limit);
    // Sends `sig` by process id, if the child has not ended yet.
    void Signal(int sig);
    // Kills the child (SIGKILL) and reaps it, if it has not ended yet.
    void Kill();

    // What the child wrote to standard output so far.
    const std::string& Output() const { return out_; }
    bool Exited() const { return ended_ && exited_; }  // ended through exit, with ExitCode()
    int ExitCode() const { return status_; }
    int TermSignal() const { return ended_ && !exited_ ? status_ : 0; }  // the signal that ended it
    // The child's resource use (CPU time, peak memory), once it has been reaped.
    const rusage& Usage() const { return usage_; }
    // "running", "exit 1", "signal 9": for messages.
    std::string Describe() const;

private:
    struct ForkTag {};
    Process(ForkTag, const std::function<void()>& body);
    // Forks; the child runs `inChild` with the write end of the output pipe, the parent keeps
    // the read end.
    void Start(const std::function<void(int outFd)>& inChild);
    void Reap(int options);

    pid_t pid_ = -1;
    int outFd_ = -1;
    std::string out_;
    bool ended_ = false;
    bool exited_ = false;
    int status_ = -1;  // the exit status, or the signal that ended it
    rusage usage_{};
};

}  // namespace harness

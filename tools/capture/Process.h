#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace capture {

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
    // "running", "exit 1", "signal 9": for messages.
    std::string Describe() const;

private:
    void Reap(int options);

    pid_t pid_ = -1;
    int outFd_ = -1;
    std::string out_;
    bool ended_ = false;
    bool exited_ = false;
    int status_ = -1;  // the exit status, or the signal that ended it
};

}  // namespace capture

/*
 * Runs a child process through fork and a pipe, gathers its standard output, and turns its end
 * into an exit status or signal number. Both constructors go through Start, which leaves the
 * parent holding the pipe's read end. From then on Reap alone records the end of the child, and
 * Running, Wait, Signal and Kill all go through it before they act. The free functions prepare
 * environments and poll /proc for a signal handler.
 */
#include "Process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace harness {
namespace {

using Clock = std::chrono::steady_clock;

// The pointers lead into the strings themselves, so `strings` must outlive the result and stay
// unchanged while it is in use. The closing null is how exec finds the end of the list.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) {
        pointers.push_back(s.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

// Splits at the first '=' only: "A=b=c" sets A to "b=c", and "A=" sets A to an empty value instead
// of removing it.
EnvChange ParseEnvChange(const std::string& entry) {
    const std::size_t eq = entry.find('=');
    if (eq == std::string::npos) {
        return {entry, std::nullopt};
    }
    return {entry.substr(0, eq), entry.substr(eq + 1)};
}

std::vector<std::string> ChangedEnvironment(const std::vector<std::string>& changes) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        result.emplace_back(*entry);
    }
    for (const std::string& entry : changes) {
        const EnvChange change = ParseEnvChange(entry);
        // With the '=' in the prefix, a change of PATH leaves PATHEXT alone. Every match is
        // erased, so a name set twice in `changes` keeps its last value.
        const std::string prefix = change.name + "=";
        for (auto it = result.begin(); it != result.end();) {
            it = it->compare(0, prefix.size(), prefix) == 0 ? result.erase(it) : it + 1;
        }
        if (change.value) {
            result.push_back(prefix + *change.value);
        }
    }
    return result;
}

void ApplyEnvironment(const std::vector<std::string>& changes) {
    for (const std::string& entry : changes) {
        const EnvChange change = ParseEnvChange(entry);
        if (change.value) {
            setenv(change.name.c_str(), change.value->c_str(), 1);
        } else {
            unsetenv(change.name.c_str());
        }
    }
}

bool WaitForHandler(pid_t pid, int sig, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    // The mask in /proc is hexadecimal with signal n at bit n - 1: SIGTERM, 15, is 0x4000.
    const unsigned long long bit = 1ULL << (sig - 1);
    for (;;) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("SigCgt:", 0) == 0 &&
                (std::stoull(line.substr(7), nullptr, 16) & bit) != 0) {
                return true;
            }
        }
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

Process::Process(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                 const std::string& errPath) {
    if (argv.empty()) {
        throw std::runtime_error("no program to start");
    }
    // Everything the child needs is prepared before fork: after it, only exec and plain calls.
    std::vector<std::string> args = argv;
    std::vector<std::string> envStrings = ChangedEnvironment(env);
    std::vector<char*> argp = Pointers(args);
    std::vector<char*> envp = Pointers(envStrings);
    Start([&](int outFd) {
        // The copy made by dup2 lacks the close-on-exec flag, so standard output survives exec
        // while the pipe's own descriptors close.
        dup2(outFd, STDOUT_FILENO);
        const int err = errPath.empty() ? open("/dev/null", O_WRONLY)
                                        : open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(err, STDERR_FILENO);
        execvpe(argp[0], argp.data(), envp.data());
        // Reached only when exec fails. The constructor has returned normally by then, so the
        // caller sees this as exit status 127, not as an exception.
        _exit(127);
    });
}

Process::Process(ForkTag, const std::function<void()>& body) {
    Start([&](int outFd) {
        dup2(outFd, STDOUT_FILENO);
        body();
        // _exit does not flush stdio, so output still buffered by `body` would be lost without
        // this.
        std::fflush(stdout);
        _exit(0);
    });
}

Process Process::Fork(const std::function<void()>& body) {
    return Process(ForkTag{}, body);
}

void Process::Start(const std::function<void(int outFd)>& inChild) {
    std::fflush(stdout);  // nothing buffered here is written twice
    const pid_t parent = getpid();
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
    pid_ = fork();
    if (pid_ < 0) {
        close(fds[0]);
        close(fds[1]);
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    }
    if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) {
            _exit(127);  // the parent died before the line above took effect
        }
        inChild(fds[1]);
        _exit(127);
    }
    close(fds[1]);
    outFd_ = fds[0];
}

Process::~Process() {
    Kill();
    if (outFd_ >= 0) {
        close(outFd_);
    }
}

// With WNOHANG, wait4 returns 0 for a child still running and nothing is recorded; with 0 it
// blocks until the end. Once ended_ is set the pid may belong to another process, so it is not
// waited for again.
void Process::Reap(int options) {
    if (ended_) {
        return;
    }
    int status = 0;
    pid_t done = 0;
    do {
        done = wait4(pid_, &status, options, &usage_);
    } while (done < 0 && errno == EINTR);
    if (done != pid_) {
        return;
    }
    ended_ = true;
    exited_ = WIFEXITED(status);
    status_ = exited_ ? WEXITSTATUS(status) : WTERMSIG(status);
}

bool Process::Running() {
    Reap(WNOHANG);
    return !ended_;
}

void Process::Read(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    char buffer[4096];
    while (outFd_ >= 0) {
        // Recomputed on each turn, so several short reads share one limit. The clamp to 0 below
        // matters because a negative timeout makes poll wait without end.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd pfd{outFd_, POLLIN, 0};
        const int ready = poll(&pfd, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return;  // nothing more within the limit
        }
        const ssize_t n = read(outFd_, buffer, sizeof buffer);
        if (n <= 0) {
            close(outFd_);  // the child closed its end: it has ended or is about to
            outFd_ = -1;
            return;
        }
        out_.append(buffer, static_cast<size_t>(n));
    }
}

bool Process::Wait(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (Running()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        // The pipe must be drained while waiting: a child that fills it blocks in write and would
        // not end. Short slices bring control back to Running soon.
        if (outFd_ >= 0) {
            Read(std::min(left, std::chrono::milliseconds(20)));
        } else {
            // With the pipe closed Read returns at once, so sleeping keeps this loop from
            // spinning.
            std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(5)));
        }
    }
    Read(std::chrono::milliseconds(0));  // whatever is still in the pipe
    return true;
}

void Process::Signal(int sig) {
    // A child that ends just after this check is still unreaped, so its pid cannot have been
    // reused when kill runs.
    if (Running()) {
        kill(pid_, sig);
    }
}

void Process::Kill() {
    // A pid of -1 passed to kill would signal every process this one may signal.
    if (pid_ > 0 && Running()) {
        kill(pid_, SIGKILL);
        Reap(0);
    }
}

std::string Process::Describe() const {
    if (!ended_) {
        return "running";
    }
    return (exited_ ? "exit " : "signal ") + std::to_string(status_);
}

}  // namespace harness

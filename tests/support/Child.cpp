/*
 * Runs a function or a program in a forked child, gathers what it writes to standard output
 * through a pipe and reports how it ended. Run and Exec both flush, open the pipe, fix the
 * deadline, fork, and hand the process to Collect, which reads until end of output or the deadline
 * and then reaps it. Time spent in Exec's callback counts against the same deadline.
 * WaitForHandler stands apart: it polls /proc until a process catches a given signal.
 */
#include "support/Child.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace child {
namespace {

using Clock = std::chrono::steady_clock;

// Reads the child's output until it closes the pipe or the deadline passes, then reaps it,
// killing it first if it is still running at the deadline.
Result Collect(pid_t pid, int readFd, Clock::time_point deadline) {
    Result result;
    char buffer[4096];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // The cast drops fractions, so under a millisecond left counts as none; a negative timeout
        // would make poll wait without end.
        if (left.count() <= 0) {
            break;
        }
        pollfd pfd{readFd, POLLIN, 0};
        const int ready = poll(&pfd, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            break;
        }
        const ssize_t n = read(readFd, buffer, sizeof buffer);
        if (n <= 0) {
            break;  // end of output: the child closed its standard output or ended
        }
        result.out.append(buffer, static_cast<size_t>(n));
    }
    close(readFd);

    int status = 0;
    for (;;) {
        // A child may close its output and still run, so this polls instead of blocking past the
        // deadline.
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            break;
        }
        if (Clock::now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            result.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (WIFEXITED(status)) {
        result.exited = true;
        result.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

}  // namespace

std::string Result::Describe() const {
    // A child killed at the deadline can carry a signal number too, so the timeout is tested
    // first.
    if (timedOut) {
        return "timed out";
    }
    if (exited) {
        return "exit " + std::to_string(status);
    }
    return "signal " + std::to_string(signal);
}

Result Run(const std::function<void()>& body, std::chrono::milliseconds limit) {
    // Text still buffered here would be copied by fork and printed by the child too, into the
    // pipe.
    std::fflush(stdout);
    int fds[2];
    if (pipe(fds) != 0) {
        std::abort();
    }
    const auto deadline = Clock::now() + limit;
    const pid_t pid = fork();
    if (pid < 0) {
        std::abort();
    }
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], STDOUT_FILENO);
        close(fds[1]);
        body();
        std::fflush(stdout);
        // _exit skips the exit handlers and static destructors inherited from the parent, and with
        // them the flush, done by hand above.
        _exit(0);
    }
    // While the parent held this end open, read would never report end of output.
    close(fds[1]);
    return Collect(pid, fds[0], deadline);
}

Result Exec(const std::string& path, const std::vector<std::string>& env,
            const std::function<void(pid_t)>& whileRunning, std::chrono::milliseconds limit) {
    std::fflush(stdout);
    int fds[2];
    if (pipe(fds) != 0) {
        std::abort();
    }
    const auto deadline = Clock::now() + limit;
    const pid_t pid = fork();
    if (pid < 0) {
        std::abort();
    }
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], STDOUT_FILENO);
        close(fds[1]);
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, STDERR_FILENO);
        for (const std::string& entry : env) {
            const auto eq = entry.find('=');
            if (eq == std::string::npos) {
                unsetenv(entry.c_str());
            } else {
                setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
            }
        }
        execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
        // Reached only when execl fails; 127 is the shell's code for a command not found.
        _exit(127);
    }
    close(fds[1]);
    if (whileRunning) {
        whileRunning(pid);
    }
    return Collect(pid, fds[0], deadline);
}

bool WaitForHandler(pid_t pid, int sig, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    // Signal n is bit n - 1 of the mask: SIGTERM, 15, is 0x4000.
    const unsigned long long bit = 1ULL << (sig - 1);
    while (Clock::now() < deadline) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("SigCgt:", 0) == 0) {
                const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
                if ((caught & bit) != 0) {
                    return true;
                }
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace child

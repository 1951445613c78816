/*
 * Runs a function or a program in a child process and reduces its end to one Result. Run and Exec
 * both fix the deadline before starting the child, then leave the waiting, killing and gathering
 * to Collect.
 */
#include "harness/Child.h"

#include <algorithm>

#include "harness/Process.h"

namespace child {
namespace {

using Clock = std::chrono::steady_clock;

// Waits for the child until the deadline, killing it there if it is still running.
Result Collect(harness::Process& process, Clock::time_point deadline) {
    Result result;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // A slow whileRunning can use up the limit: with 10 s allowed and 12 s spent, left is -2000 ms
    // and Wait gets 0.
    if (!process.Wait(std::max(left, std::chrono::milliseconds(0)))) {
        process.Kill();
        result.timedOut = true;
    }
    result.out = process.Output();
    result.exited = process.Exited();
    result.status = result.exited ? process.ExitCode() : -1;
    result.signal = process.TermSignal();
    return result;
}

}  // namespace

std::string Result::Describe() const {
    // Tested first, so that a child killed at its deadline reads as a timeout whatever its exit
    // fields hold.
    if (timedOut) {
        return "timed out";
    }
    if (exited) {
        return "exit " + std::to_string(status);
    }
    return "signal " + std::to_string(signal);
}

Result Run(const std::function<void()>& body, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    harness::Process process = harness::Process::Fork(body);
    return Collect(process, deadline);
}

Result Exec(const std::string& path, const std::vector<std::string>& env,
            const std::function<void(pid_t)>& whileRunning, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    harness::Process process({path}, env);
    if (whileRunning) {
        whileRunning(process.Pid());
    }
    return Collect(process, deadline);
}

}  // namespace child

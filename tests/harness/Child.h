#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "harness/Process.h"

// Runs code or programs to the end in child processes whose standard output is captured, on
// harness::Process. Every child is bounded in time: past its limit it is killed by its process id
// and reaped, so a hung child neither hangs the test nor outlives it.
namespace child {

struct Result {
    std::string out;      // everything written to standard output
    bool exited = false;  // ended through exit; status holds the code
    int status = -1;
    int signal = 0;         // the signal that ended it, if one did
    bool timedOut = false;  // killed for running past its limit

    // "exit 1", "signal 9", "timed out": for failure messages.
    std::string Describe() const;
};

// Runs body in a forked child. If body returns, the child exits with status 0.
Result Run(const std::function<void()>& body,
           std::chrono::milliseconds limit = std::chrono::seconds(10));

// Starts the program at path with no arguments, its environment extended by `env`
// ("NAME=value" sets, "NAME" alone unsets), and standard error discarded. `whileRunning`, if given,
// gets the child's pid while it runs; the child is then waited for until `limit` after its start.
Result Exec(const std::string& path, const std::vector<std::string>& env,
            const std::function<void(pid_t)>& whileRunning = nullptr,
            std::chrono::milliseconds limit = std::chrono::seconds(10));

using harness::WaitForHandler;

}  // namespace child

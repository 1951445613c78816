/*
 * Picks the program to start, builds the environment changes for it and judges how it ended. The
 * judgements come back as text, where an empty string means nothing was wrong.
 */
#include "harness/Launch.h"

#include <cstdlib>

namespace harness {

// A variable that is set but empty counts as unset, so `built` is used.
std::string ProgramUnderTest(const std::string& built) {
    const char* other = std::getenv("TRISEL_E2E_EXE");
    return other != nullptr && *other != '\0' ? other : built;
}

std::vector<std::string> SdlDefaults() {
    return {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "SDL_RENDER_DRIVER"};
}

std::vector<std::string> OnXDisplay(const std::string& display) {
    std::vector<std::string> env = {"DISPLAY=" + display};
    for (const std::string& change : SdlDefaults()) {
        env.push_back(change);
    }
    return env;
}

std::string CleanEnd(Process& program, std::chrono::milliseconds limit) {
    // An overrunning program is reported but not killed here; the caller still holds the running
    // Process.
    if (!program.Wait(limit)) {
        return "still running " + std::to_string(limit.count()) + " ms later";
    }
    std::string problems;
    if (!program.Exited() || program.ExitCode() != 0) {
        problems = "ended with " + program.Describe() + ", not exit 0";
    }
    if (!program.Output().empty()) {
        // The "; " appears only after a bad end status, so both problems fit in one message.
        problems += (problems.empty() ? "" : "; ") + std::string("wrote \"") + program.Output() +
                    "\" to standard output";
    }
    return problems;
}

std::string JoinDepths(const std::vector<int>& depths) {
    std::string s;
    for (const int d : depths) {
        s += (s.empty() ? "" : ",") + std::to_string(d);
    }
    return s;
}

}  // namespace harness

#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "harness/Process.h"

// Starting the real program the way a user does and seeing it end: shared by the X11, Wayland and
// example-program tests and the Wine checker.
namespace harness {

// The program under test: `built`, or another one named by TRISEL_E2E_EXE.
std::string ProgramUnderTest(const std::string& built);

// The environment changes that leave SDL's choices of video and render driver to itself, with no
// Wayland display in the way of an X one.
std::vector<std::string> SdlDefaults();
// The same, on X display `display`.
std::vector<std::string> OnXDisplay(const std::string& display);

// Waits up to `limit` for the program to end. "" when it ended with status 0 and wrote nothing to
// standard output; else what happened instead, for a message.
std::string CleanEnd(Process& program, std::chrono::milliseconds limit);

// "0,1,2": depths in the order they showed, for messages.
std::string JoinDepths(const std::vector<int>& depths);

}  // namespace harness

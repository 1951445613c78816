#pragma once

#include <string>

#include "screen/CScreen.h"

// What the program's command line asks for. Nothing here prints or touches SDL: main writes
// `out` to standard output and `err` to standard error, then runs or ends with `status`.
struct CommandLine {
    bool run = true;      // false: end at once with `status`
    int status = 0;       // 0 after --help or --version, 2 after an unknown option or a bad value
    bool scaled = false;  // any of --scale, --resizable, --fullscreen given: open with `options`
    CScreen::Options options;
    std::string out;
    std::string err;
};

// The usage text, as --help prints it.
extern const char* const kUsage;

// What --version prints: "trisel X.Y.Z" and a new line, the version from the file VERSION.
extern const char* const kVersionLine;

// Reads argv[1..argc-1] from the left, as GNU tools do. --scale, --resizable and --fullscreen may
// come in any order, and a later --scale replaces an earlier one. The first of these ends the
// reading, and nothing after it is looked at:
// - --help: the usage in `out`, status 0;
// - --version: kVersionLine in `out`, status 0;
// - an unknown option, or a bad or missing value for --scale: one line naming it, then the usage,
//   in `err`, status 2.
// The argument after --scale is always its value, so `--scale --help` is a bad scale value.
CommandLine ParseCommandLine(int argc, const char* const* argv);

#pragma once

#include <string>

#include "gfx/CScreen.h"

// What the program's command line asks for. Nothing here prints or touches SDL: main writes
// `out` to standard output and `err` to standard error, then runs or ends with `status`.
struct CommandLine {
    bool run = true;      // false: end at once with `status`
    int status = 0;       // 0 after --help, 2 after an unknown option or a bad value
    bool scaled = false;  // any of --scale, --resizable, --fullscreen given: open with `options`
    CScreen::Options options;
    std::string out;
    std::string err;
};

// The usage text, as --help prints it.
extern const char* const kUsage;

// Reads argv[1..argc-1]. Options may come in any order; a later --scale replaces an earlier one.
// An unknown option or a bad value gives one line naming it, then the usage, in `err`, status 2.
CommandLine ParseCommandLine(int argc, const char* const* argv);

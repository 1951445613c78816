/*
 * Turns the argument list into a CommandLine value that tells the caller whether to run, with
 * which window options, or what to print and which status to end with. One pass from the left
 * fills the result, and ScaleValue converts the argument after --scale. Help, version and errors
 * leave the loop at once, errors by way of Refuse.
 */
#include "app/CommandLine.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

const char* const kUsage =
    "Usage: trisel [options]\n"
    "Without options: a 640 x 480 window, one screen pixel per picture pixel.\n"
    "  --scale N     a window N times as wide and high, each picture pixel an N x N block\n"
    "  --scale fit   the largest whole scale whose window fits the screen\n"
    "  --resizable   a window the user may resize\n"
    "  --fullscreen  the whole screen\n"
    "  --help        this text\n"
    "  --version     the program's version\n"
    "With --scale, --resizable or --fullscreen the picture shows at the largest whole scale that\n"
    "fits, centred on black, never blurred; on a HiDPI display every picture pixel takes whole\n"
    "device pixels.\n";

// The literals are joined at compile time, so TRISEL_VERSION must be defined as a quoted string.
const char* const kVersionLine = "trisel " TRISEL_VERSION "\n";

namespace {

CommandLine Refuse(const std::string& line) {
    CommandLine result;
    result.run = false;
    result.status = 2;
    result.err = "trisel: " + line + "\n" + kUsage;
    return result;
}

// A whole number from 1, or "fit" (0); -1 for anything else.
int ScaleValue(const char* text) {
    if (std::strcmp(text, "fit") == 0) {
        return 0;
    }
    // strtol itself would skip spaces and accept a sign, so " 2" and "+2" are stopped here, as is
    // an empty argument.
    if (*text < '0' || *text > '9') {
        return -1;  // no sign, no spaces
    }
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so an old ERANGE would reject a good
    // number.
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    // "3x" fails because reading stops at the x. A typed 0 fails too, since 0 already means fit.
    if (*end != '\0' || errno == ERANGE || value < 1 || value > INT_MAX) {
        return -1;
    }
    return static_cast<int>(value);
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
    CommandLine result;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "--version") {
            // A fresh value drops any options read so far and keeps the default status 0.
            CommandLine answer;
            answer.run = false;
            answer.out = arg == "--help" ? kUsage : kVersionLine;
            return answer;
        }
        if (arg == "--resizable") {
            result.options.resizable = true;
        } else if (arg == "--fullscreen") {
            result.options.fullscreen = true;
        } else if (arg == "--scale") {
            if (i + 1 == argc) {
                return Refuse("--scale needs a value: a whole number from 1, or fit");
            }
            // Stepping i here consumes the value, so the loop doesn't read it again as an option.
            const int scale = ScaleValue(argv[++i]);
            if (scale < 0) {
                return Refuse("bad value for --scale: '" + std::string(argv[i]) +
                              "' (a whole number from 1, or fit)");
            }
            result.options.scale = scale;
        } else {
            return Refuse("unknown option '" + arg + "'");
        }
        // Reached only after an accepted option, so even --scale 1 sets it.
        result.scaled = true;
    }
    return result;
}

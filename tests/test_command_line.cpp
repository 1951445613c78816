/*
 * Checks ParseCommandLine through a table: each row pairs the arguments with the result expected,
 * and one loop parses every row and compares the fields. Three small builders make the rows, for a
 * run, an early end and a refusal. Output is compared as whole strings, and kUsage itself supplies
 * the expected help text, so the table would not notice a change in its wording. The last test
 * covers part of that by searching kUsage for the options, and another checks the form of
 * TRISEL_VERSION.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/CommandLine.h"

// The program's command line, read without starting anything.
namespace {

// Every refusal has the same shape: the program's name, one line giving the reason, then the full
// usage text.
std::string Refused(const std::string& line) {
    return "trisel: " + line + "\n" + kUsage;
}

// One row of the table below: the arguments after the program's name and what they give.
struct Case {
    std::vector<const char*> args;
    bool run;
    int status;
    std::string out;
    std::string err;
    // When the program runs: what it opens.
    bool scaled;
    // 0 stands for "fit"; 1 is also the value expected when no --scale is given.
    int scale;
    bool resizable;
    bool fullscreen;
};

// The program runs, with these options; a plain window when none of them is given.
Case Runs(std::vector<const char*> args, int scale = 1, bool resizable = false,
          bool fullscreen = false) {
    // Must be read before args is moved from in the return below. It is true for any argument at
    // all, so {"--resizable"} expects scaled as well.
    const bool scaled = !args.empty();
    return {std::move(args), true, 0, "", "", scaled, scale, resizable, fullscreen};
}

// The program ends at once, with this status and output.
Case Ends(std::vector<const char*> args, int status, const std::string& out,
          const std::string& err = "") {
    // The last four values only fill the row: the loop skips them when run is false.
    return {std::move(args), false, status, out, err, false, 1, false, false};
}

Case Refuses(std::vector<const char*> args, const std::string& line) {
    return Ends(std::move(args), 2, "", Refused(line));
}

TEST(CommandLine, ReadsEveryOptionAndRefusesAnythingElse) {
    // Ends each "bad value" message; a --scale with nothing after it has its own wording.
    const std::string kScaleValue = " (a whole number from 1, or fit)";
    const std::string kVersion = std::string("trisel ") + TRISEL_VERSION + "\n";
    const Case cases[] = {
        Runs({}),
        Runs({"--scale", "2"}, 2),
        Runs({"--scale", "1"}, 1),
        Runs({"--scale", "fit"}, 0),
        Runs({"--resizable"}, 1, true),
        Runs({"--fullscreen"}, 1, false, true),
        Runs({"--fullscreen", "--scale", "3", "--resizable", "--scale", "4"}, 4, true, true),
        Ends({"--help"}, 0, kUsage),
        Ends({"--version"}, 0, kVersion),
        // Read from the left: the first --help, --version or mistake decides.
        Ends({"--scale", "2", "--help", "--bogus"}, 0, kUsage),
        Ends({"--version", "--bogus"}, 0, kVersion),
        Ends({"--help", "--version"}, 0, kUsage),
        Ends({"--version", "--help"}, 0, kVersion),
        Refuses({"--bogus", "--help"}, "unknown option '--bogus'"),
        Refuses({"--bogus", "--version"}, "unknown option '--bogus'"),
        Refuses({"--scale", "--help"}, "bad value for --scale: '--help'" + kScaleValue),
        Refuses({"--bogus"}, "unknown option '--bogus'"),
        Refuses({"-h"}, "unknown option '-h'"),
        Refuses({"-v"}, "unknown option '-v'"),
        Refuses({"2"}, "unknown option '2'"),
        Refuses({"--scale=2"}, "unknown option '--scale=2'"),
        Refuses({"--scale"}, "--scale needs a value: a whole number from 1, or fit"),
        Refuses({"--scale", "0"}, "bad value for --scale: '0'" + kScaleValue),
        Refuses({"--scale", "-2"}, "bad value for --scale: '-2'" + kScaleValue),
        Refuses({"--scale", "+2"}, "bad value for --scale: '+2'" + kScaleValue),
        Refuses({"--scale", "2x"}, "bad value for --scale: '2x'" + kScaleValue),
        Refuses({"--scale", ""}, "bad value for --scale: ''" + kScaleValue),
        Refuses({"--scale", "Fit"}, "bad value for --scale: 'Fit'" + kScaleValue),
        Refuses({"--scale", "99999999999"}, "bad value for --scale: '99999999999'" + kScaleValue),
        Refuses({"--resizable", "--scale", "2", "--nope"}, "unknown option '--nope'"),
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv = {"trisel"};
        // Unlike main's argv, this one has no null pointer after the last argument, so the parser
        // has to stop by the count.
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        // The quotes keep an empty argument visible in a failure: trisel '--scale' ''.
        std::string what = "trisel";
        for (const char* arg : c.args) {
            what += std::string(" '") + arg + "'";
        }
        SCOPED_TRACE(what);
        const CommandLine got = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(got.run, c.run);
        EXPECT_EQ(got.status, c.status);
        EXPECT_EQ(got.out, c.out);
        EXPECT_EQ(got.err, c.err);
        if (c.run) {
            EXPECT_EQ(got.scaled, c.scaled);
            EXPECT_EQ(got.options.scale, c.scale);
            EXPECT_EQ(got.options.resizable, c.resizable);
            EXPECT_EQ(got.options.fullscreen, c.fullscreen);
        }
    }
}

// The version is VERSION's first line, as the build read it: "X.Y.Z".
TEST(CommandLine, VersionIsTheVersionFilesThreeNumbers) {
    const std::string version = TRISEL_VERSION;
    int parts = 0;
    std::size_t at = 0;
    // For "1.20.3", at goes 0, 2, 5, then 7, past the size of 6, which leaves parts at 3. The <=
    // gives a trailing dot one more pass, where the empty part fails the assertion.
    for (; at <= version.size(); ++parts) {
        // The last part has no dot after it, so min turns npos into the string's end.
        const std::size_t dot = std::min(version.find('.', at), version.size());
        ASSERT_GT(dot, at) << version;
        // The first character that is not a digit must be the dot itself; in "1.2x.3" it is the x
        // at 3, before the dot at 4.
        EXPECT_EQ(version.find_first_not_of("0123456789", at),
                  dot == version.size() ? std::string::npos : dot)
            << version;
        at = dot + 1;
    }
    EXPECT_EQ(parts, 3) << version;
}

// What a user reads.
TEST(CommandLine, UsageNamesEveryOption) {
    // Both forms of --scale are listed, since finding one would not show that the other is there.
    for (const char* option :
         {"--scale N", "--scale fit", "--resizable", "--fullscreen", "--help", "--version"}) {
        EXPECT_NE(std::string(kUsage).find(option), std::string::npos) << option;
    }
}

}  // namespace

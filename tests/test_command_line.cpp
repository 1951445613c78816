#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/CommandLine.h"

// The program's command line, read without starting anything.
namespace {

std::string Refused(const std::string& line) {
    return "trisel: " + line + "\n" + kUsage;
}

TEST(CommandLine, ReadsEveryOptionAndRefusesAnythingElse) {
    struct Case {
        std::vector<const char*> args;  // after the program's name
        bool run;
        int status;
        bool scaled;
        int scale;
        bool resizable;
        bool fullscreen;
        std::string out;
        std::string err;
    };
    const std::string kScaleValue = " (a whole number from 1, or fit)";
    // clang-format off
    const Case cases[] = {
        {{}, true, 0, false, 1, false, false, "", ""},
        {{"--scale", "2"}, true, 0, true, 2, false, false, "", ""},
        {{"--scale", "1"}, true, 0, true, 1, false, false, "", ""},
        {{"--scale", "fit"}, true, 0, true, 0, false, false, "", ""},
        {{"--resizable"}, true, 0, true, 1, true, false, "", ""},
        {{"--fullscreen"}, true, 0, true, 1, false, true, "", ""},
        {{"--fullscreen", "--scale", "3", "--resizable", "--scale", "4"}, true, 0, true, 4, true, true, "", ""},
        {{"--help"}, false, 0, false, 1, false, false, kUsage, ""},
        {{"--scale", "2", "--help", "--bogus"}, false, 0, false, 1, false, false, kUsage, ""},
        {{"--bogus"}, false, 2, false, 1, false, false, "", Refused("unknown option '--bogus'")},
        {{"-h"}, false, 2, false, 1, false, false, "", Refused("unknown option '-h'")},
        {{"2"}, false, 2, false, 1, false, false, "", Refused("unknown option '2'")},
        {{"--scale=2"}, false, 2, false, 1, false, false, "", Refused("unknown option '--scale=2'")},
        {{"--scale"}, false, 2, false, 1, false, false, "", Refused("--scale needs a value: a whole number from 1, or fit")},
        {{"--scale", "0"}, false, 2, false, 1, false, false, "", Refused("bad value for --scale: '0'" + kScaleValue)},
        {{"--scale", "-2"}, false, 2, false, 1, false, false, "", Refused("bad value for --scale: '-2'" + kScaleValue)},
        {{"--scale", "+2"}, false, 2, false, 1, false, false, "", Refused("bad value for --scale: '+2'" + kScaleValue)},
        {{"--scale", "2x"}, false, 2, false, 1, false, false, "", Refused("bad value for --scale: '2x'" + kScaleValue)},
        {{"--scale", ""}, false, 2, false, 1, false, false, "", Refused("bad value for --scale: ''" + kScaleValue)},
        {{"--scale", "Fit"}, false, 2, false, 1, false, false, "", Refused("bad value for --scale: 'Fit'" + kScaleValue)},
        {{"--scale", "99999999999"}, false, 2, false, 1, false, false, "", Refused("bad value for --scale: '99999999999'" + kScaleValue)},
        {{"--resizable", "--scale", "2", "--nope"}, false, 2, false, 1, false, false, "", Refused("unknown option '--nope'")},
    };
    // clang-format on
    for (const Case& c : cases) {
        std::vector<const char*> argv = {"trisel"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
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

// What a user reads.
TEST(CommandLine, UsageNamesEveryOption) {
    for (const char* option :
         {"--scale N", "--scale fit", "--resizable", "--fullscreen", "--help"}) {
        EXPECT_NE(std::string(kUsage).find(option), std::string::npos) << option;
    }
}

}  // namespace

#include <gtest/gtest.h>

#include <csignal>
#include <regex>
#include <string>

#include "support/Child.h"

// The real executable as a process, on SDL's dummy video driver with the software renderer.
namespace {

const std::vector<std::string> kDummy = {"SDL_VIDEODRIVER=dummy", "SDL_RENDER_DRIVER=software"};

// SDL turns SIGINT and SIGTERM into a quit request once it is running; send them only then.
TEST(Program, QuitSignalsEndItWithStatusZeroAndNoOutput) {
    for (const int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(sig));
        bool handled = false;
        const child::Result r = child::Exec(TRISEL_EXE, kDummy, [&](pid_t pid) {
            handled = child::WaitForHandler(pid, sig, std::chrono::seconds(5));
            if (handled) {
                kill(pid, sig);
            }
        });
        EXPECT_TRUE(handled) << "the program never took over the signal";
        EXPECT_TRUE(r.exited && r.status == 0) << r.Describe();
        EXPECT_EQ(r.out, "");
    }
}

TEST(Program, FailingSdlCallsPrintOneLineAndExitWithOne) {
    struct Case {
        const char* what;
        std::vector<std::string> env;
        const char* line;  // the whole of standard output
    };
    const Case cases[] = {
        {"unknown video driver",
         {"SDL_VIDEODRIVER=no-such-driver"},
         "Error in CSDL::Init : [^\n]+\n"},
        {"dummy driver without the software renderer",
         {"SDL_VIDEODRIVER=dummy", "SDL_RENDER_DRIVER"},
         "Error in CSDL::CreateRenderer : [^\n]+\n"},
    };
    for (const Case& c : cases) {
        const child::Result r = child::Exec(TRISEL_EXE, c.env);
        EXPECT_TRUE(std::regex_match(r.out, std::regex(c.line))) << c.what << ": " << r.out;
        EXPECT_TRUE(r.exited && r.status == 1) << c.what << ": " << r.Describe();
    }
}

}  // namespace

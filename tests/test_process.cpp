#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <regex>
#include <string>

#include "gfx/CColor.h"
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

// A DISPLAY that no X server answers: neither a socket nor a lock file for its number.
std::string DeadDisplay() {
    for (int n = 6000;; ++n) {
        const std::string number = std::to_string(n);
        if (access(("/tmp/.X11-unix/X" + number).c_str(), F_OK) != 0 &&
            access(("/tmp/.X" + number + "-lock").c_str(), F_OK) != 0) {
            return ":" + number;
        }
    }
}

// Where no display can be had, SDL may fall back to a driver that shows nothing; the program then
// says so instead of running unseen. Asked for by name, that driver is used as it is.
TEST(Program, NoDisplayIsAFailureUnlessTheHeadlessDriverIsAskedFor) {
    const std::vector<std::string> noDisplay = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER",
                                                "SDL_RENDER_DRIVER"};
    const std::vector<std::string> deadDisplay = {"DISPLAY=" + DeadDisplay(), "WAYLAND_DISPLAY",
                                                  "SDL_VIDEODRIVER", "SDL_RENDER_DRIVER"};
    for (const auto& env : {noDisplay, deadDisplay}) {
        SCOPED_TRACE(env[0]);
        // Which driver SDL itself settles on here, if any: the line must name it.
        const child::Result picked = child::Run([&] {
            for (const std::string& name : env) {
                const auto eq = name.find('=');
                if (eq == std::string::npos) {
                    unsetenv(name.c_str());
                } else {
                    setenv(name.substr(0, eq).c_str(), name.substr(eq + 1).c_str(), 1);
                }
            }
            if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO) == 0) {
                std::printf("%s", SDL_GetCurrentVideoDriver());
            }
        });
        const child::Result r = child::Exec(TRISEL_EXE, env);
        EXPECT_TRUE(r.exited && r.status == 1) << r.Describe();
        ASSERT_TRUE(std::regex_match(r.out, std::regex("Error in CSDL::Init : [^\n]+\n")))
            << r.out;
        if (!picked.out.empty()) {
            EXPECT_NE(r.out.find("'" + picked.out + "'"), std::string::npos)
                << "SDL fell back to " << picked.out << "; the line: " << r.out;
            EXPECT_NE(r.out.find("DISPLAY"), std::string::npos) << "no word on what to set";
        }
    }

    bool handled = false;
    const child::Result asked = child::Exec(
        TRISEL_EXE, {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER=offscreen",
                     "SDL_RENDER_DRIVER=software"},
        [&](pid_t pid) {
            handled = child::WaitForHandler(pid, SIGTERM, std::chrono::seconds(5));
            if (handled) {
                kill(pid, SIGTERM);
            }
        });
    EXPECT_TRUE(handled) << "the offscreen driver, asked for, did not run: " << asked.out;
    EXPECT_TRUE(asked.exited && asked.status == 0) << asked.Describe();
    EXPECT_EQ(asked.out, "");
}

// The pixel array's allocation refused for real, by a preloaded operator new that turns down
// exactly that size: the one line with SDL's out-of-memory text, then status 1, not an abort.
TEST(Program, AnUnallocatablePixelArrayPrintsOneLineAndExitsWithOne) {
    SDL_OutOfMemory();
    const std::string text = SDL_GetError();
    std::vector<std::string> env = kDummy;
    env.push_back(std::string("LD_PRELOAD=") + REFUSE_ALLOC);
    env.push_back("TRISEL_REFUSE_BYTES=" + std::to_string(640 * 480 * sizeof(CColor)));
    // A sanitizer runtime, if the build has one, need not come first for this.
    const char* asan = std::getenv("ASAN_OPTIONS");
    env.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":verify_asan_link_order=0");
    const child::Result r = child::Exec(TRISEL_EXE, env);
    EXPECT_EQ(r.out, "Error in CScreen::CreateBuffer : " + text + "\n");
    EXPECT_TRUE(r.exited && r.status == 1) << r.Describe();
}

}  // namespace

#include <gtest/gtest.h>

#include <SDL.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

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

// Applies an Exec-style environment ("NAME=value" sets, "NAME" alone unsets) in this process.
void ApplyEnv(const std::vector<std::string>& env) {
    for (const std::string& entry : env) {
        const std::size_t eq = entry.find('=');
        if (eq == std::string::npos) {
            unsetenv(entry.c_str());
        } else {
            setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
        }
    }
}

// Each failure is made twice: by the program, and in a child that makes the same SDL calls
// directly, which gives SDL's own error text; the program must print exactly that text.
TEST(Program, FailingSdlCallsPrintOneLineAndExitWithOne) {
    struct Case {
        const char* what;
        const char* method;
        std::vector<std::string> env;
        std::function<int()> raw;  // the same SDL calls as the program's, 0 when they succeed
    };
    const auto init = [] { return SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO); };
    const Case cases[] = {
        {"unknown video driver", "CSDL::Init", {"SDL_VIDEODRIVER=no-such-driver"}, init},
        // The dummy driver has no OpenGL, so no SDL can give it this renderer.
        {"dummy driver asked for the OpenGL renderer",
         "CSDL::CreateRenderer",
         {"SDL_VIDEODRIVER=dummy", "SDL_RENDER_DRIVER=opengl"},
         [init] {
             if (init() != 0) {
                 return 0;  // a failure too early: reported below as no failure
             }
             SDL_Window* window =
                 SDL_CreateWindow("Trisel 7", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 640,
                                  480, SDL_WINDOW_SHOWN);
             if (window == nullptr) {
                 return 0;
             }
             return SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) ? 0 : -1;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const child::Result raw = child::Run([&c] {
            ApplyEnv(c.env);
            SDL_ClearError();
            std::printf("%s", c.raw() == 0 ? "<no failure where expected>" : SDL_GetError());
        });
        ASSERT_TRUE(raw.exited && raw.status == 0) << raw.Describe();
        ASSERT_NE(raw.out, "<no failure where expected>");
        ASSERT_FALSE(raw.out.empty()) << "SDL gave no error text";

        const child::Result r = child::Exec(TRISEL_EXE, c.env);
        EXPECT_EQ(r.out, "Error in " + std::string(c.method) + " : " + raw.out + "\n");
        EXPECT_TRUE(r.exited && r.status == 1) << r.Describe();
    }
}

}  // namespace

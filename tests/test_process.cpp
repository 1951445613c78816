#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "draw/CColor.h"
#include "harness/Child.h"
#include "harness/XServer.h"

// The real executable as a process, on SDL's dummy video driver with SDL_RENDER_DRIVER unset, as
// a headless run has it: the screen falls back to SDL's software renderer there by itself.
namespace {

const std::vector<std::string> kDummy = {"SDL_VIDEODRIVER=dummy", "SDL_RENDER_DRIVER"};

// The harness's runner itself: what every test of a child process relies on.
TEST(Harness, EnvironmentChangesSetAndUnset) {
    struct Case {
        const char* entry;
        const char* name;
        const char* value;  // nullptr: unset
    };
    const Case cases[] = {
        {"A=b", "A", "b"}, {"A", "A", nullptr}, {"A=", "A", ""}, {"A=b=c", "A", "b=c"}};
    for (const Case& c : cases) {
        const harness::EnvChange change = harness::ParseEnvChange(c.entry);
        EXPECT_EQ(change.name, c.name) << c.entry;
        EXPECT_EQ(change.value.has_value(), c.value != nullptr) << c.entry;
        EXPECT_EQ(change.value.value_or("<unset>"), c.value ? c.value : "<unset>") << c.entry;
    }
    setenv("TRISEL_HARNESS_GONE", "1", 1);
    setenv("TRISEL_HARNESS_CHANGED", "old", 1);
    const std::vector<std::string> env = harness::ChangedEnvironment(
        {"TRISEL_HARNESS_GONE", "TRISEL_HARNESS_CHANGED=new", "TRISEL_HARNESS_NEW=x"});
    const auto count = [&](const std::string& entry) {
        return std::count_if(env.begin(), env.end(),
                             [&](const std::string& e) { return e.rfind(entry, 0) == 0; });
    };
    EXPECT_EQ(count("TRISEL_HARNESS_GONE="), 0);
    EXPECT_EQ(count("TRISEL_HARNESS_CHANGED="), 1);
    EXPECT_EQ(count("TRISEL_HARNESS_CHANGED=new"), 1);
    EXPECT_EQ(count("TRISEL_HARNESS_NEW=x"), 1);
    EXPECT_GT(env.size(), 2u) << "the rest of the environment is kept";
}

// A child past its limit is killed and reaped; one whose owner goes away is too.
TEST(Harness, ChildrenAreBoundedAndEndWithTheirOwner) {
    const child::Result hung = child::Run([] { pause(); }, std::chrono::milliseconds(200));
    EXPECT_TRUE(hung.timedOut);
    EXPECT_EQ(hung.signal, SIGKILL) << hung.Describe();

    pid_t pid = 0;
    {
        harness::Process sleeper({"sleep", "30"}, {});
        pid = sleeper.Pid();
        ASSERT_TRUE(sleeper.Running());
    }
    // Reaped as well as killed: the process id no longer exists at all.
    EXPECT_EQ(kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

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

// Each failure is made twice: by the program, and in a child that makes the same SDL calls
// directly, which gives SDL's own error text; the program must print exactly that text. (No
// setting makes the program's renderer fail: without an accelerated one the screen takes SDL's
// software renderer, which every video driver here has. The screen's own tests see that line,
// with the software renderer's window surface refused.)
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const child::Result raw = child::Run([&c] {
            harness::ApplyEnvironment(c.env);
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

// The command line as a user meets it: the help on standard output, status 0; a bad value named
// on standard error before the usage, status 2, and no window opened (no display is given).
TEST(Program, HelpAndABadOptionEndAtOnceOnTheirOwnStreams) {
    struct Case {
        std::vector<std::string> argv;
        std::string out;
        std::string err;
        int status;
    };
    const Case cases[] = {
        {{TRISEL_EXE, "--help"}, kUsage, "", 0},
        {{TRISEL_EXE, "--scale", "0"},
         "",
         std::string("trisel: bad value for --scale: '0' (a whole number from 1, or fit)\n") +
             kUsage,
         2},
    };
    char errPath[] = "/tmp/trisel-stderr.XXXXXX";
    const int fd = mkstemp(errPath);
    ASSERT_GE(fd, 0);
    close(fd);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argv[1]);
        harness::Process program(c.argv, {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"},
                                 errPath);
        ASSERT_TRUE(program.Wait(std::chrono::seconds(10))) << "still running after 10 s";
        std::ostringstream err;
        err << std::ifstream(errPath).rdbuf();
        EXPECT_EQ(program.Output(), c.out);
        EXPECT_EQ(err.str(), c.err);
        EXPECT_TRUE(program.Exited() && program.ExitCode() == c.status) << program.Describe();
    }
    unlink(errPath);
}

// An environment entry that adds `option` to a sanitizer runtime's options (`runtime` is
// "ASAN_OPTIONS" or "LSAN_OPTIONS"), if the build has one.
std::string WithSanitizerOption(const char* runtime, const std::string& option) {
    const char* options = std::getenv(runtime);
    return std::string(runtime) + "=" + (options != nullptr ? options : "") + ":" + option;
}

// Where no display can be had, SDL may fall back to a driver that shows nothing; the program then
// says so instead of running unseen. Asked for by name, that driver is used as it is.
TEST(Program, NoDisplayIsAFailureUnlessTheHeadlessDriverIsAskedFor) {
    const std::vector<std::string> noDisplay = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER",
                                                "SDL_RENDER_DRIVER"};
    const std::vector<std::string> deadDisplay = {"DISPLAY=" + harness::UnusedDisplay(),
                                                  "WAYLAND_DISPLAY", "SDL_VIDEODRIVER",
                                                  "SDL_RENDER_DRIVER"};
    for (const auto& env : {noDisplay, deadDisplay}) {
        SCOPED_TRACE(env[0]);
        // Which driver SDL itself settles on here, if any: the line must name it.
        const child::Result picked = child::Run([&] {
            harness::ApplyEnvironment(env);
            if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO) == 0) {
                std::printf("%s", SDL_GetCurrentVideoDriver());
            }
        });
        // Leaks are still checked in a sanitizer build; only the table of the one suppression
        // (SDL's D-Bus connection, opened for the fallback driver) is left out of its reports.
        std::vector<std::string> programEnv = env;
        programEnv.push_back(WithSanitizerOption("LSAN_OPTIONS", "print_suppressions=0"));
        const child::Result r = child::Exec(TRISEL_EXE, programEnv);
        EXPECT_TRUE(r.exited && r.status == 1) << r.Describe();
        ASSERT_TRUE(std::regex_match(r.out, std::regex("Error in CSDL::Init : [^\n]+\n"))) << r.out;
        if (!picked.out.empty()) {
            EXPECT_NE(r.out.find("'" + picked.out + "'"), std::string::npos)
                << "SDL fell back to " << picked.out << "; the line: " << r.out;
            EXPECT_NE(r.out.find("DISPLAY"), std::string::npos) << "no word on what to set";
        }
    }

    bool handled = false;
    const child::Result asked = child::Exec(
        TRISEL_EXE,
        {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER=offscreen", "SDL_RENDER_DRIVER=software",
         // The offscreen driver loads Mesa's EGL, which leaves blocks behind and is unloaded before
         // a leak check could name it (as in the end-to-end tests); the program's own leaks are
         // checked on the dummy driver.
         WithSanitizerOption("ASAN_OPTIONS", "detect_leaks=0")},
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
    env.push_back(WithSanitizerOption("ASAN_OPTIONS", "verify_asan_link_order=0"));
    const child::Result r = child::Exec(TRISEL_EXE, env);
    EXPECT_EQ(r.out, "Error in CScreen::CreateBuffer : " + text + "\n");
    EXPECT_TRUE(r.exited && r.status == 1) << r.Describe();
}

}  // namespace

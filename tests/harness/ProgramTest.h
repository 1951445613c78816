#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "harness/Launch.h"
#include "harness/Process.h"
#include "harness/XServer.h"
#include "harness/XView.h"

namespace harness {

// A test of a program started as a child process. `Base` is ::testing::Test or a
// ::testing::TestWithParam. The program is killed by its process id at the end of the test, before
// whatever it was shown on goes away, also when the test failed.
template <class Base = ::testing::Test>
class ProgramTest : public Base {
protected:
    std::unique_ptr<Process> program;

    // Starts the program; one still running from before is killed first.
    void Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const std::string& errPath = {}) {
        program.reset();
        program = std::make_unique<Process>(argv, env, errPath);
    }

    // Expects the program to end within `limit` with status 0 and nothing on standard output.
    void ExpectCleanEnd(const std::string& after,
                        std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        EXPECT_EQ(CleanEnd(*program, limit), "") << "after " << after;
    }

    // One way of asking the program to quit.
    struct Quit {
        const char* how;
        std::function<void()> send;
    };

    // For each way in turn: a fresh start through `launch`, the request, then a clean end within
    // 5 s. `more`, if given, adds to the message of a run that did not end cleanly.
    void ExpectEachQuitEndsCleanly(const std::function<void()>& launch,
                                   const std::vector<Quit>& quits,
                                   const std::function<std::string()>& more = nullptr) {
        for (const Quit& quit : quits) {
            SCOPED_TRACE(quit.how);
            ASSERT_NO_FATAL_FAILURE(launch());
            quit.send();
            const std::string end = CleanEnd(*program, std::chrono::seconds(5));
            EXPECT_EQ(end, "") << "after " << quit.how << (end.empty() || !more ? "" : more());
        }
    }

    void TearDown() override { program.reset(); }
};

// The program on a virtual X display of its own, seen through an X connection.
class OnXServer : public ProgramTest<> {
protected:
    std::unique_ptr<XServer> server;
    std::unique_ptr<XView> view;
    WindowId window = 0;

    // A new X server with a screen of `size` and a connection to it; whatever ran on the previous
    // one ends first.
    void StartServer(const std::string& size = "1024x768") {
        view.reset();
        program.reset();
        server.reset();
        window = 0;
        server = std::make_unique<XServer>(std::chrono::seconds(10), size);
        view = std::make_unique<XView>(server->Display());
    }

    // Starts `exe` on the server with nothing forcing SDL's choices.
    void StartOnServer(const std::string& exe) { Start({exe}, OnXDisplay(server->Display())); }

    // Runs a tool (`argv`, xdotool say) on the server's display; it must end within `limit` with
    // status 0.
    void RunOnServer(const std::vector<std::string>& argv,
                     std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        Process tool(argv, {"DISPLAY=" + server->Display()});
        ASSERT_TRUE(tool.Wait(limit)) << argv[0] << " did not finish";
        ASSERT_TRUE(tool.Exited() && tool.ExitCode() == 0) << argv[0] << " " << tool.Describe();
    }

    // Grabs the program's window every 10 ms, for up to `limit`, until `difference` finds nothing
    // between a grab and what is wanted (it says what differs, empty when nothing does); gives that
    // grab, or nothing, with the last difference in `last`. SDL may replace its first window
    // while it sets up the renderer, so a window that went away, or none yet, is looked up again.
    std::optional<Image> GrabUntil(std::chrono::milliseconds limit, std::string& last,
                                   const std::function<std::string(const Image&)>& difference) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        last = "no grab";
        while (std::chrono::steady_clock::now() < deadline) {
            if (window == 0 || view->Size(window).first == 0) {
                window = view->WaitForWindow(program->Pid(), std::chrono::seconds(1));
                continue;
            }
            std::optional<Image> seen = view->Grab(window);
            if (seen) {
                last = difference(*seen);
                if (last.empty()) {
                    return seen;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::nullopt;
    }

    // The connection, then the program, then the server.
    void TearDown() override {
        view.reset();
        ProgramTest::TearDown();
        server.reset();
    }
};

}  // namespace harness

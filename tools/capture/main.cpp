// trisel-capture PROGRAM OUTDIR [STRIP]
//
// Runs PROGRAM on a virtual X display of its own and watches its window. The first time the
// window shows a depth's picture exactly, that picture is saved as OUTDIR/depth-N.png (OUTDIR is
// made if missing). Once all six are saved, the middle bands of the six are stacked into the PNG
// file STRIP (if given), the window is closed the way a window manager closes it, and the program
// is waited for.
//
// Exits with the program's exit status; with 2 when a picture was missing, out of order or
// wrong, or the program did not end; with 3 when something around it failed (no X server, say).

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "harness/Launch.h"
#include "harness/Picture.h"
#include "harness/Png.h"
#include "harness/Process.h"
#include "harness/XServer.h"
#include "harness/XView.h"

namespace {

using namespace std::chrono_literals;
using namespace harness;

constexpr int kStripHalf = 16;  // rows above and below the picture's row in each band

int CaptureSix(const std::string& program, const std::string& outDir, const std::string& strip) {
    // No picture of an earlier run may stay behind to pass for one of this run.
    std::filesystem::create_directories(outDir);
    for (int depth = 0; depth <= 5; ++depth) {
        std::filesystem::remove(outDir + "/depth-" + std::to_string(depth) + ".png");
    }
    XServer server;
    Process trisel({program}, OnXDisplay(server.Display()));
    XView view(server.Display());
    std::printf("%s is running on the virtual display %s\n", program.c_str(),
                server.Display().c_str());
    std::string last;
    const WindowId window = view.WaitForPicture(trisel.Pid(), 10s, last);
    if (window == 0) {
        trisel.Wait(1s);
        std::printf(
            "no window with a picture of any depth within 10 s; last grab: %s\n"
            "the program: %s, its output: %s\n",
            last.c_str(), trisel.Describe().c_str(), trisel.Output().c_str());
        return trisel.Exited() && trisel.ExitCode() != 0 ? trisel.ExitCode() : 2;
    }

    // Each depth is saved the first time it shows. Every grab must be one of the six, and the
    // depths must come one after the other.
    std::vector<Image> pictures;
    std::string wrong;
    Watch(view, window, 30ms, 40s, [&](int depth, const Image& image) {
        const int expected = static_cast<int>(pictures.size());
        if (depth == expected) {
            const std::string path = outDir + "/depth-" + std::to_string(depth) + ".png";
            WritePng(path, image);
            std::printf("saved %s\n", path.c_str());
            pictures.push_back(image);
            return depth == 5;
        }
        if (depth != expected - 1) {
            wrong = depth < 0 ? "a picture of no depth: " + Describe(image)
                              : "depth " + std::to_string(depth) + " where depth " +
                                    std::to_string(expected) + " should come";
            return true;
        }
        return false;
    });
    if (!wrong.empty() || pictures.size() != 6) {
        std::printf("the window showed %s\n",
                    wrong.empty()
                        ? ("only " + std::to_string(pictures.size()) + " of the depths").c_str()
                        : wrong.c_str());
        return 2;
    }
    if (!strip.empty()) {
        WritePng(strip, Strip(pictures, kStripHalf));
        std::printf("saved %s\n", strip.c_str());
    }

    view.RequestClose(window);
    if (!trisel.Wait(5s)) {
        std::printf("the program did not end within 5 s of its window being closed\n");
        return 2;
    }
    std::fputs(trisel.Output().c_str(), stdout);
    if (trisel.Exited()) {
        std::printf("window closed; the program exited with status %d\n", trisel.ExitCode());
    } else {
        std::printf("window closed; the program ended by %s\n", trisel.Describe().c_str());
    }
    return trisel.Exited() ? trisel.ExitCode() : 2;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s PROGRAM OUTDIR [STRIP]\n", argv[0]);
        return 3;
    }
    try {
        return CaptureSix(argv[1], argv[2], argc == 4 ? argv[3] : "");
    } catch (const std::exception& e) {
        std::printf("capture failed: %s\n", e.what());
        return 3;
    }
}

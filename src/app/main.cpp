#include <SDL.h>  // may rename main for SDL's entry convention

#include <cstdio>

#include "app/CommandLine.h"
#include "app/FrameLoop.h"
#include "screen/CScreen.h"

namespace {

// The run's end, after the quit: the screen's window, renderer, texture and pixels released.
int Finish() {
    screen.Close();
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    const CommandLine command = ParseCommandLine(argc, argv);
    std::fputs(command.out.c_str(), stdout);
    std::fputs(command.err.c_str(), stderr);
    if (!command.run) {
        return command.status;
    }
    if (command.scaled) {
        screen.Open(kTitle, kWidth, kHeight, command.options);
    } else {
        screen.Open(kTitle, kWidth, kHeight);
    }
    screen.CreateBuffer();
    screen.Clear(kBackground);

    // The segment spanning the window at mid-height, from the first column to the last.
    const CVector2 A(0.0f, static_cast<float>(kHeight / 2));
    const CVector2 B(static_cast<float>(kWidth - 1), static_cast<float>(kHeight / 2));
    return RunToEnd(A, B, Finish);
}

// trisel-clip-probe: a window on the kit that sets and reads the clipboard through CSystem and
// reports what was dropped on it, frame by frame. The end-to-end clipboard tests
// (tests/e2e/test_clipboard.cpp) read what it prints; it draws nothing but black.
//
//   trisel-clip-probe [--set HEX | --set-size N]
//
// Each frame presents, waits 20 ms and calls sys.Update(), as the program does. Once its first
// frame is presented it prints "ready" (by then the window is the one that stays: SDL may replace
// its first window while it sets up an OpenGL renderer); then, with --set, it puts the bytes HEX
// spells (two hexadecimal digits a byte, "" for none) on the clipboard, with --set-size N bytes of
// "0123456789" over and over, and after that frame's Update (from which on other programs see
// it) prints "set 1" when SetClipboard said true, "set 0" when not.
// After an Update in which G was pressed it prints
//
//   clipboard size=<bytes> sum=<FNV-1a of the bytes, hexadecimal> hex=<bytes in hexadecimal>
//
// (hex= only up to 4096 bytes, "-" for none), the text Clipboard() gave. After every Update that
// saw a drop, and after the one that follows it, it prints
//
//   frame <n> files=<paths> text=<pieces>
//
// each a comma-separated list of the items in hexadecimal, or "-" when empty. When the window is
// closed it prints "end" and returns 0. Standard output is flushed after every line.
#include <SDL.h>  // may rename main for SDL's entry convention

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "harness/HexBytes.h"
#include "screen/CScreen.h"
#include "system/CSystem.h"

namespace {

using harness::HexBytes;

std::string FromHex(const char* hex) {
    std::string bytes;
    for (size_t i = 0; hex[i] != '\0' && hex[i + 1] != '\0'; i += 2) {
        const char pair[3] = {hex[i], hex[i + 1], '\0'};
        bytes += static_cast<char>(std::strtoul(pair, nullptr, 16));
    }
    return bytes;
}

std::string List(const std::vector<std::string>& items) {
    std::string list;
    for (const std::string& item : items) {
        list += (list.empty() ? "" : ",") + HexBytes(item);
    }
    return list.empty() ? "-" : list;
}

unsigned long long Fnv1a(const std::string& bytes) {
    unsigned long long h = 14695981039346656037ull;
    for (unsigned char c : bytes) {
        h = (h ^ c) * 1099511628211ull;
    }
    return h;
}

}  // namespace

int main(int argc, char* argv[]) {
    bool set = false;
    std::string text;
    if (argc == 3 && std::strcmp(argv[1], "--set") == 0) {
        set = true;
        text = FromHex(argv[2]);
    } else if (argc == 3 && std::strcmp(argv[1], "--set-size") == 0) {
        set = true;
        const unsigned long size = std::strtoul(argv[2], nullptr, 10);
        for (unsigned long i = 0; i < size; ++i) {
            text += static_cast<char>('0' + i % 10);
        }
    }
    screen.Open("Trisel clipboard probe", 320, 240);
    screen.CreateBuffer();
    screen.Clear(CColor(0, 0, 0, 255));
    bool dropsBefore = false;
    for (long frame = 0; !sys.QuitRequested(); ++frame) {
        screen.Present();
        bool taken = false;
        if (frame == 0) {
            std::printf("ready\n");
            std::fflush(stdout);
            taken = set && sys.SetClipboard(text.c_str());
        }
        sys.Delay(20);
        sys.Update();
        if (frame == 0 && set) {
            std::printf("set %d\n", taken ? 1 : 0);  // after the Update that sends it to X11
            std::fflush(stdout);
        }
        if (sys.KeyPressed(SDL_SCANCODE_G)) {
            const std::string got = sys.Clipboard();
            std::printf("clipboard size=%zu sum=%llx hex=%s\n", got.size(), Fnv1a(got),
                        got.empty()          ? "-"
                        : got.size() <= 4096 ? HexBytes(got).c_str()
                                             : "...");
            std::fflush(stdout);
        }
        const bool drops = !sys.DroppedFiles().empty() || !sys.DroppedText().empty();
        if (drops || dropsBefore) {
            std::printf("frame %ld files=%s text=%s\n", frame, List(sys.DroppedFiles()).c_str(),
                        List(sys.DroppedText()).c_str());
            std::fflush(stdout);
        }
        dropsBefore = drops;
    }
    std::printf("end\n");
    screen.Close();
    return 0;
}

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "harness/HexBytes.h"
#include "harness/ProgramTest.h"

// The kit's clipboard and drops as other X programs see them: tools/clip-probe, a window on the
// kit that sets the clipboard when it starts, reads it on a G key and prints what was dropped on
// it frame by frame, against xclip and xsel (each way) and against tools/xdnd/drop.py, an XDND
// drag source. Every tool runs with a time limit and is ended by its process id.
namespace {

using namespace std::chrono_literals;
using namespace harness;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// The probe's sum of the bytes (FNV-1a, 64 bits), for texts too long to print.
std::string Sum(const std::string& bytes) {
    unsigned long long h = 14695981039346656037ull;
    for (unsigned char c : bytes) {
        h = (h ^ c) * 1099511628211ull;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%llx", h);
    return text;
}

// The texts that go through the clipboard each way, and what each program sends and reads.
struct Text {
    const char* what;
    std::string bytes;
};
const Text kTexts[] = {
    {"accents", "d\xC3\xA9j\xC3\xA0 vu, \xC3\x85ngstr\xC3\xB6m, na\xC3\xAFve"},
    {"CJK", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xE4\xB8\xAD\xE6\x96\x87"},
    {"an emoji", "paint \xF0\x9F\x8E\xA8 here"},
    {"line breaks, CR LF and LF", "one\r\ntwo\nthree\n"},
    {"empty", ""},
};

// A scratch folder, removed with what it holds at the end.
struct Scratch {
    fs::path path;
    Scratch() {
        std::string name = (fs::temp_directory_path() / "trisel-clip-XXXXXX").string();
        if (mkdtemp(name.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path = name;
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path Write(const std::string& name, const std::string& bytes) const {
        const fs::path file = path / fs::u8path(name);
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }
};

class Clipboard : public OnXServer {
protected:
    Scratch scratch;

    // Starts the probe with `args` on the server, waits for it to be ready and puts the pointer
    // over its window, where the keyboard's input goes too with no window manager.
    void Launch(const std::vector<std::string>& args = {}) {
        std::vector<std::string> argv = {CLIP_PROBE_EXE};
        argv.insert(argv.end(), args.begin(), args.end());
        Start(argv, OnXDisplay(server->Display()));
        ASSERT_TRUE(WaitForOutput("ready\n", 10s)) << "not ready: " << program->Describe();
        window = view->WaitForWindow(program->Pid(), 10s);
        ASSERT_NE(window, 0u) << "no window within 10 s; the probe: " << program->Describe();
        const auto [left, top] = view->ScreenPosition(window);
        ASSERT_NO_FATAL_FAILURE(
            Run({XDOTOOL, "mousemove", std::to_string(left + 160), std::to_string(top + 120)}));
    }

    bool WaitForOutput(const std::string& text, std::chrono::milliseconds limit, size_t from = 0) {
        const auto deadline = Clock::now() + limit;
        while (program->Output().find(text, from) == std::string::npos) {
            if (Clock::now() >= deadline || !program->Running()) {
                return program->Output().find(text, from) != std::string::npos;
            }
            program->Read(20ms);
        }
        return true;
    }

    // Runs a tool on the server to its end within 10 s; gives what it wrote, its status in
    // `status` (-1 when it did not end in time, and was killed) and what it wrote on standard
    // error in `err`, when asked for.
    std::string Run(const std::vector<std::string>& argv, int* status = nullptr,
                    std::string* err = nullptr) {
        const fs::path errFile = scratch.path / "stderr.txt";
        Process tool(argv, {"DISPLAY=" + server->Display()},
                     err != nullptr ? errFile.string() : std::string());
        const bool ended = tool.Wait(10s);
        if (status != nullptr) {
            *status = ended && tool.Exited() ? tool.ExitCode() : -1;
        } else {
            EXPECT_TRUE(ended && tool.Exited() && tool.ExitCode() == 0)
                << argv[0] << " " << tool.Describe() << ": " << tool.Output();
        }
        if (err != nullptr) {
            std::ifstream in(errFile, std::ios::binary);
            *err = std::string(std::istreambuf_iterator<char>(in), {});
        }
        return tool.Output();
    }

    // What the probe's Clipboard() gave after a G key: the line's fields after "clipboard ".
    std::string ProbeReads() {
        const size_t from = program->Output().size();
        Run({XDOTOOL, "key", "g"});
        const auto deadline = Clock::now() + 10s;
        for (;;) {
            const std::string& out = program->Output();
            const size_t at = out.find("clipboard ", from);
            const size_t end = at == std::string::npos ? at : out.find('\n', at);
            if (end != std::string::npos) {
                return out.substr(at + 10, end - at - 10);
            }
            if (Clock::now() >= deadline || !program->Running()) {
                return "(no answer within 10 s: " + program->Describe() + ")";
            }
            program->Read(20ms);
        }
    }
    static std::string Line(const std::string& bytes) {
        return "size=" + std::to_string(bytes.size()) + " sum=" + Sum(bytes) + " hex=" +
               (bytes.empty()          ? "-"
                : bytes.size() <= 4096 ? HexBytes(bytes)
                                       : "...");
    }

    // xclip and xsel each reading the clipboard, as commands.
    std::vector<std::vector<std::string>> Readers() const {
        return {{XCLIP, "-selection", "clipboard", "-o"}, {XSEL, "--clipboard", "--output"}};
    }
};

// The probe's clipboard, set as it starts, read by xclip and by xsel while it runs: byte for
// byte, a while later too (the probe keeps answering as long as its frames call Update). The
// empty text reads as an empty clipboard, in either of the two ways CSystem::SetClipboard tells:
// an empty text (SDL 2), or no text at all (SDL 3 under SDL 2's compatibility layer), for which
// xclip says its target is "not available" and exits with 1 and xsel prints nothing. Either
// way it replaces what was there: before the empty text, xclip owns a text of its own.
TEST_F(Clipboard, TheProgramsTextIsReadByXclipAndXselWhileItRuns) {
    StartServer();
    for (const Text& text : kTexts) {
        SCOPED_TRACE(text.what);
        std::optional<Process> before;
        if (text.bytes.empty()) {
            const std::string file = scratch.Write("before.txt", "before").string();
            before.emplace(
                std::vector<std::string>{XCLIP, "-selection", "clipboard", "-i", "-quiet", file},
                std::vector<std::string>{"DISPLAY=" + server->Display()});
            const auto deadline = Clock::now() + 5s;
            int status = 0;
            while (Run(Readers()[0], &status) != "before" && Clock::now() < deadline) {
                std::this_thread::sleep_for(50ms);
            }
            ASSERT_EQ(Run(Readers()[0], &status), "before") << "xclip did not take the clipboard";
        }
        ASSERT_NO_FATAL_FAILURE(Launch({"--set", HexBytes(text.bytes)}));
        ASSERT_TRUE(WaitForOutput("set 1\n", 5s)) << program->Output();
        for (int round = 0; round < 2; ++round) {
            for (const auto& reader : Readers()) {
                SCOPED_TRACE(reader[0] + ", round " + std::to_string(round));
                if (!text.bytes.empty()) {
                    EXPECT_EQ(HexBytes(Run(reader)), HexBytes(text.bytes));
                    continue;
                }
                int status = 0;
                std::string err;
                EXPECT_EQ(HexBytes(Run(reader, &status, &err)), "");
                EXPECT_NE(status, -1) << "did not end within 10 s";
                if (status != 0) {
                    EXPECT_TRUE(err.empty() || err.find("not available") != std::string::npos)
                        << "status " << status << ": " << err;
                }
            }
            std::this_thread::sleep_for(300ms);
        }
        EXPECT_TRUE(program->Running()) << program->Describe();
    }
}

// xclip's and xsel's clipboard, read by the probe's Clipboard(); with no owner at all, "".
TEST_F(Clipboard, XclipsAndXselsTextIsReadByTheProgram) {
    StartServer();
    ASSERT_NO_FATAL_FAILURE(Launch());
    EXPECT_EQ(ProbeReads(), Line("")) << "with no clipboard owner";
    for (const Text& text : kTexts) {
        SCOPED_TRACE(text.what);
        const std::string file = scratch.Write("in.txt", text.bytes).string();
        {
            // Both stay in the foreground, owning the clipboard, until ended here.
            Process xclip({XCLIP, "-selection", "clipboard", "-i", "-quiet", file},
                          {"DISPLAY=" + server->Display()});
            std::this_thread::sleep_for(300ms);
            EXPECT_EQ(ProbeReads(), Line(text.bytes)) << "from xclip";
        }
        {
            Process xsel({"/bin/sh", "-c", "exec \"$0\" --clipboard --input --nodetach < \"$1\"",
                          XSEL, file},
                         {"DISPLAY=" + server->Display()});
            std::this_thread::sleep_for(300ms);
            EXPECT_EQ(ProbeReads(), Line(text.bytes)) << "from xsel";
        }
    }
    EXPECT_TRUE(program->Running()) << program->Describe();
}

// Several megabytes: the longest text SetClipboard takes (4 MiB) reaches xclip whole; one byte
// more is refused and the probe runs on. Four megabytes from xclip, which hands them over in
// pieces (ICCCM's INCR), are read whole or as "", never ending the probe.
TEST_F(Clipboard, SeveralMegabytesWorkOrFailQuietly) {
    StartServer();
    const size_t longest = size_t{4} << 20;
    std::string expected(longest, '0');
    for (size_t i = 0; i < longest; ++i) {
        expected[i] = static_cast<char>('0' + i % 10);
    }
    ASSERT_NO_FATAL_FAILURE(Launch({"--set-size", std::to_string(longest)}));
    ASSERT_TRUE(WaitForOutput("set 1\n", 5s)) << program->Output();
    const std::string read = Run(Readers()[0]);
    EXPECT_EQ(read.size(), longest);
    EXPECT_TRUE(read == expected) << "xclip read other bytes";

    ASSERT_NO_FATAL_FAILURE(Launch({"--set-size", std::to_string(longest + 1)}));
    ASSERT_TRUE(WaitForOutput("set 0\n", 5s)) << program->Output();
    const std::string big = std::string(4000000, 'z');
    Process xclip(
        {XCLIP, "-selection", "clipboard", "-i", "-quiet", scratch.Write("big.txt", big).string()},
        {"DISPLAY=" + server->Display()});
    std::this_thread::sleep_for(300ms);
    const std::string seen = ProbeReads();
    EXPECT_TRUE(seen == Line(big) || seen == Line("")) << seen.substr(0, 200);
    EXPECT_TRUE(program->Running()) << program->Describe();
}

// One line of the probe's: "frame <n> files=<hex,...> text=<hex,...>".
struct DropFrame {
    long number = -1;
    std::string files, text;
};

std::vector<DropFrame> DropFrames(const std::string& output) {
    std::vector<DropFrame> frames;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        DropFrame f;
        char files[8192], text[8192];
        if (std::sscanf(line.c_str(), "frame %ld files=%8191s text=%8191s", &f.number, files,
                        text) == 3) {
            f.files = files;
            f.text = text;
            frames.push_back(f);
        }
    }
    return frames;
}

// Two files with names outside ASCII, then a text, dropped through XDND: the frame after each
// drop sees exactly what was dropped, decoded and in order, and the frame after that nothing.
TEST_F(Clipboard, DroppedFilesAndTextAreSeenForOneFrame) {
    StartServer();
    ASSERT_NO_FATAL_FAILURE(Launch());
    const std::string first = scratch.Write("\xC3\xA9t\xC3\xA9 100%.png", "").string();
    const std::string second = scratch.Write("\xE6\x97\xA5\xE6\x9C\xAC #1.txt", "").string();
    const std::string id = std::to_string(window);
    std::string out = Run({PYTHON3, XDND_DROP, id, "files", first, second});
    EXPECT_NE(out.find("gave"), std::string::npos) << out;
    ASSERT_TRUE(WaitForOutput(" files=- text=-\n", 10s)) << program->Output();

    const size_t before = DropFrames(program->Output()).size();
    out = Run({PYTHON3, XDND_DROP, id, "text", "dropped \xC3\xA9 \xF0\x9F\x8E\xA8\r\nline two"});
    EXPECT_NE(out.find("gave"), std::string::npos) << out;
    const auto deadline = Clock::now() + 10s;
    while (DropFrames(program->Output()).size() < before + 2 && Clock::now() < deadline) {
        program->Read(20ms);
    }
    const auto frames = DropFrames(program->Output());
    ASSERT_EQ(frames.size(), 4u) << program->Output();
    EXPECT_EQ(frames[0].files, HexBytes(first) + "," + HexBytes(second));
    EXPECT_EQ(frames[0].text, "-");
    EXPECT_EQ(frames[1].number, frames[0].number + 1);
    EXPECT_EQ(frames[1].files, "-") << "the drop was still there the frame after";
    EXPECT_EQ(frames[1].text, "-");
    // SDL gives a dropped text's lines one by one.
    EXPECT_EQ(frames[2].files, "-");
    EXPECT_EQ(frames[2].text, HexBytes("dropped \xC3\xA9 \xF0\x9F\x8E\xA8") + "," +
                                  HexBytes(std::string("line two")));
    EXPECT_EQ(frames[3].number, frames[2].number + 1);
    EXPECT_EQ(frames[3].text, "-") << "the text was still there the frame after";
    EXPECT_TRUE(program->Running()) << program->Describe();
}

}  // namespace

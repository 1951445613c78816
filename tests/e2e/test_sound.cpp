#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "audio/CAudio.h"
#include "audio/CSound.h"
#include "draw/CCanvas.h"
#include "harness/DiskAudio.h"
#include "harness/Files.h"
#include "harness/Picture.h"
#include "harness/Png.h"
#include "harness/ProgramTest.h"

// The example program examples/sound.cpp, as the package_example_build test built it against the
// installed kit: started on a virtual X display of its own with SDL's disk audio driver, which
// writes every block the mixer puts out to a file, and driven with real X input from xdotool
// (keys and wheel notches). The status lines of its window are compared, pixel for pixel, with
// the text its header comment promises; what it played is compared, sample for sample, with a
// model of the mixer (the formula in audio/CAudio.h) over the notes as that comment defines them,
// recomputed here, and the loops' samples as the test wrote them (WAV) or as CSound::Load decodes
// them (Ogg, made with oggenc). The disk driver keeps its default pacing, one block per block's
// time, so that the file grows with the key presses and stays small.
namespace {

using namespace std::chrono_literals;
using namespace harness;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kRate = 48000;
constexpr double kPi = 3.14159265358979323846;
constexpr long long kBlock = 1024;  // the example's blocks: CAudio::Options' default
constexpr long long kNever = std::numeric_limits<long long>::max();
constexpr int kStatusTop = 290;  // the window's rows from here down hold the status text only

// The example: the one built here, or another named by TRISEL_SOUND_EXE, started through the
// program named by TRISEL_SOUND_LAUNCHER when that is set (wine, for the Windows build).
std::string Example() {
    const char* other = std::getenv("TRISEL_SOUND_EXE");
    return other != nullptr && *other != '\0' ? other : SOUND_EXE;
}
std::string Launcher() {
    const char* launcher = std::getenv("TRISEL_SOUND_LAUNCHER");
    return launcher != nullptr ? launcher : "";
}

// Samples, interleaved, and their channel count.
struct Samples {
    std::vector<float> data;
    int channels = 1;
    long long Frames() const { return static_cast<long long>(data.size()) / channels; }
    float At(long long frame, int channel) const {
        return data[static_cast<std::size_t>(frame * channels + (channels == 2 ? channel : 0))];
    }
};

// The example's note at `f` Hz, from the formula in the header comment of sound.cpp.
Samples Note(double f) {
    Samples note;
    for (int k = 0; k < 24000; ++k) {
        double p = k * f / 48000;
        p -= std::floor(p);
        const double w = p < 0.5 ? 16 * p * (0.5 - p) : -16 * (p - 0.5) * (1 - p);
        const double e = std::min({1.0, k / 480.0, (24000 - k) / 12000.0});
        note.data.push_back(static_cast<float>(0.25 * e * w));
    }
    return note;
}

void Put16(std::string& s, unsigned v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& s, unsigned v) {
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

// Writes 16-bit PCM at 48000 frames a second; gives the samples it stands for, v / 32768.
Samples WriteWav(const fs::path& path, const std::vector<std::int16_t>& values, int channels) {
    const auto bytes = static_cast<unsigned>(2 * values.size());
    std::string file = "RIFF";
    Put32(file, 36 + bytes);
    file += "WAVEfmt ";
    Put32(file, 16);
    Put16(file, 1);
    Put16(file, static_cast<unsigned>(channels));
    Put32(file, kRate);
    Put32(file, static_cast<unsigned>(kRate * 2 * channels));
    Put16(file, static_cast<unsigned>(2 * channels));
    Put16(file, 16);
    file += "data";
    Put32(file, bytes);
    Samples samples;
    samples.channels = channels;
    for (const std::int16_t v : values) {
        Put16(file, static_cast<std::uint16_t>(v));
        samples.data.push_back(static_cast<float>(v) / 32768.0f);
    }
    std::ofstream(path, std::ios::binary) << file;
    return samples;
}

// The WAV loop: 3000 stereo frames (not a whole number of blocks, so it wraps inside blocks), two
// saw waves with no zero sample, so that a frame of the loop never looks like silence.
Samples WriteWavLoop(const fs::path& path) {
    std::vector<std::int16_t> values;
    for (int k = 0; k < 3000; ++k) {
        values.push_back(static_cast<std::int16_t>(2000 + k * 53 % 8000));
        values.push_back(static_cast<std::int16_t>(-1500 - k * 29 % 6000));
    }
    return WriteWav(path, values, 2);
}

// The mixer's output, modelled from audio/CAudio.h: voices that start, and may stop, at known
// frames, and the master volume's changes.
struct MixModel {
    static constexpr int kRamp = CAudio::kRampFrames;
    struct Voice {
        const Samples* sound;
        bool loop;
        long long start;
        long long stop = kNever;
    };
    std::vector<Voice> voices;  // in slot order
    struct Change {
        long long at;
        float to;
    };
    std::vector<Change> master;  // in order, each after the last one's ramp

    static float Ramp(float from, float to, long long k) {
        return from + ((to - from) * static_cast<float>(k + 1)) / static_cast<float>(kRamp);
    }
    float Master(long long n) const {
        float m = 1;
        for (const Change& c : master) {
            if (n >= c.at) {
                m = n - c.at < kRamp ? Ramp(m, c.to, n - c.at) : c.to;
            }
        }
        return m;
    }
    float At(long long n, int c) const {
        const float m = Master(n);
        float sum = 0;
        for (const Voice& v : voices) {
            const long long k = n - v.start;
            if (k < 0 || (!v.loop && k >= v.sound->Frames()) || n - v.stop >= kRamp) {
                continue;
            }
            const float g = n < v.stop ? 1.0f : Ramp(1, 0, n - v.stop);
            sum += (v.sound->At(k % v.sound->Frames(), c) * g) * m;
        }
        return sum >= 1 ? 1.0f : sum <= -1 ? -1.0f : sum;
    }
};

// What the disk driver wrote: stereo float frames.
struct Output {
    std::vector<float> data;
    long long Frames() const { return static_cast<long long>(data.size() / 2); }

    // The first frame from `from` on that differs from the model, or Frames().
    long long FirstDifference(const MixModel& model, long long from) const {
        for (long long n = from; n < Frames(); ++n) {
            for (int c = 0; c < 2; ++c) {
                if (data[static_cast<std::size_t>(2 * n + c)] != model.At(n, c)) {
                    return n;
                }
            }
        }
        return Frames();
    }
    std::string Describe(const MixModel& model, long long n) const {
        char text[200];
        std::snprintf(
            text, sizeof text, "frame %lld (block %lld + %lld): (%.9g, %.9g), want (%.9g, %.9g)", n,
            n / kBlock, n % kBlock, static_cast<double>(data[static_cast<std::size_t>(2 * n)]),
            static_cast<double>(data[static_cast<std::size_t>(2 * n + 1)]),
            static_cast<double>(model.At(n, 0)), static_cast<double>(model.At(n, 1)));
        return text;
    }
};

// The status lines as the example prints them.
struct Status {
    int voices = 0;
    int level = 10;
    std::string wav;  // the loops' lines
    std::string ogg;
    std::string noSound;

    // Rows kStatusTop ... 359 of the window.
    Image Picture() const {
        std::vector<CColor> pixels(640 * (360 - kStatusTop));
        CCanvas canvas(pixels.data(), 640, 360 - kStatusTop);
        canvas.Clear(CColor(0, 0, 0, 255));
        const std::string text = "voices " + std::to_string(voices) + ", volume " +
                                 std::to_string(level * 10) + "%\n" + wav + "\n" + ogg;
        canvas.Print(8, 296 - kStatusTop, text.c_str(), CColor(255, 255, 255, 255));
        canvas.Print(8, 335 - kStatusTop, noSound.c_str(), CColor(255, 80, 80, 255));
        Image image{canvas.width, canvas.height, {}};
        for (const CColor p : pixels) {
            image.rgb.push_back(p.Argb() & 0xFFFFFFu);
        }
        return image;
    }
};

Image Bottom(const Image& grab) {
    Image part{grab.width, grab.height - kStatusTop, {}};
    part.rgb.assign(grab.rgb.begin() + static_cast<std::ptrdiff_t>(kStatusTop) * grab.width,
                    grab.rgb.end());
    return part;
}

class Sound : public OnXServer {
protected:
    Folder folder{"trisel-sound-"};
    Status status;

    // Starts the program with `args` and the environment changed by `audioEnv` too, in `folder`
    // when one is named (through env -C, which runs it in the same process, so that its window is
    // found by its process id), then shows frames past its window's taking the focus.
    void Launch(const std::vector<std::string>& args, const std::vector<std::string>& audioEnv,
                const fs::path& in = {}) {
        StartServer();
        std::vector<std::string> argv = {Example()};
        if (!Launcher().empty()) {
            argv.insert(argv.begin(), Launcher());
        }
        if (!in.empty()) {
            argv.insert(argv.begin(), {"env", "-C", in.string()});
        }
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<std::string> env = OnXDisplay(server->Display());
        env.insert(env.end(), audioEnv.begin(), audioEnv.end());
        Start(argv, env);
        window = view->WaitForWindow(program->Pid(), 10s);
        ASSERT_NE(window, 0u) << "no window within 10 s; the program: " << program->Describe();
        ASSERT_TRUE(ExpectShows("at the start").has_value());
        EXPECT_EQ(view->NetWmName(window), "Trisel sound");
        EXPECT_EQ(view->Size(window), std::make_pair(640, 360));
        // SDL drops a key press within 10 ms of the window's taking the focus, which with no
        // window manager it does itself as it shows, maybe after the first picture: a notch toward
        // the user and one back, each seen, show frames past that.
        ASSERT_NO_FATAL_FAILURE(Xdotool({"click", "5"}));
        status.level = 9;
        ASSERT_TRUE(ExpectShows("after a first notch toward the user").has_value());
        ASSERT_NO_FATAL_FAILURE(Xdotool({"click", "4"}));
        status.level = 10;
        ASSERT_TRUE(ExpectShows("after a first notch away from the user").has_value());
    }

    void Xdotool(std::vector<std::string> args) {
        args.insert(args.begin(), XDOTOOL);
        RunOnServer(args);
    }

    // Grabs the window until its status lines are `status`'s, for up to 5 s; gives that grab.
    // SDL may replace its first window while it sets up the renderer, so a window that went away
    // is looked up again.
    std::optional<Image> ExpectShows(const std::string& when) {
        const Image want = status.Picture();
        std::string last;
        const auto statusDifference = [&](const Image& seen) {
            return seen.height == 360 ? Difference(Bottom(seen), want)
                                      : "a grab " + std::to_string(seen.height) + " rows high";
        };
        if (std::optional<Image> seen = GrabUntil(5s, last, statusDifference)) {
            return seen;
        }
        ADD_FAILURE() << "the window " << when
                      << " did not show its status within 5 s; last grab: " << last
                      << "; the program: " << program->Describe();
        return std::nullopt;
    }
};

// The reason the kit's Open gives with `driver` as SDL's audio driver, from a child process.
std::string OpenError(const std::string& driver) {
    Process child = Process::Fork([&] {
        setenv("SDL_AUDIODRIVER", driver.c_str(), 1);
        setenv("SDL_AUDIO_DRIVER", driver.c_str(), 1);  // SDL 2's layer over SDL 3
        std::string error;
        std::fputs(audio.Open(&error) ? "opened" : error.c_str(), stdout);
        std::fflush(stdout);
        audio.Close();
    });
    if (!child.Wait(10s)) {
        return "the child did not end";
    }
    return child.Output();
}

// The frames the disk driver has written to `raw` so far (stereo floats), 0 before the file is
// there.
long long Written(const fs::path& raw) {
    std::error_code error;
    const std::uintmax_t bytes = fs::file_size(raw, error);
    return error ? 0 : static_cast<long long>(bytes / 8);
}

// One session: a note alone, the WAV loop with a wheel notch and a note over it, then stopped, a
// note at the new volume, the Ogg loop on and off; the file holds exactly what the model says,
// every frame from the first to the last.
TEST_F(Sound, PlaysExactlyWhatItsKeysAndWheelAsk) {
    const fs::path wavPath = folder.Path() / "loop.wav";
    const fs::path oggPath = folder.Path() / "loop.ogg";
    const fs::path raw = folder.Path() / "out.raw";
    const Samples wav = WriteWavLoop(wavPath);
    {
        // The Ogg file's source: a second of a 220 Hz tone with its octave, mono.
        std::vector<std::int16_t> values;
        for (int k = 0; k < kRate; ++k) {
            const double t = k / static_cast<double>(kRate);
            values.push_back(static_cast<std::int16_t>(std::lround(
                6000 * std::sin(2 * kPi * 220 * t) + 3000 * std::sin(2 * kPi * 440 * t))));
        }
        WriteWav(folder.Path() / "source.wav", values, 1);
        Process oggenc(
            {OGGENC, "-Q", "-o", oggPath.string(), (folder.Path() / "source.wav").string()}, {});
        ASSERT_TRUE(oggenc.Wait(30s)) << "oggenc did not finish";
        ASSERT_TRUE(oggenc.Exited() && oggenc.ExitCode() == 0) << "oggenc " << oggenc.Describe();
    }
    std::string error;
    const CSound oggSound = CSound::Load(oggPath.c_str(), &error);
    ASSERT_EQ(error, "") << "the Ogg file does not load";
    ASSERT_EQ(oggSound.Rate(), kRate);
    Samples ogg;
    ogg.channels = oggSound.Channels();
    ogg.data.assign(
        oggSound.Samples(),
        oggSound.Samples() + static_cast<std::ptrdiff_t>(oggSound.Frames()) * ogg.channels);
    const Samples noteA = Note(261.63);
    const Samples noteJ = Note(493.88);

    // In the scratch folder, the loops named as files there.
    status.wav = "W loop.wav: stopped";
    status.ogg = "O loop.ogg: stopped";
    std::vector<std::string> environment = {"SDL_DISKAUDIODELAY"};  // paced at about real time
    for (const auto& [name, value] : harness::DiskAudioEnvironment(raw.string())) {
        environment.push_back(name + "=" + value);
    }
    ASSERT_NO_FATAL_FAILURE(Launch({"loop.wav", "loop.ogg"}, environment, folder.Path()));

    // Each step waits for the window to show it; the sound's own ends are seen the same way.
    const auto press = [&](const std::string& key, const std::string& when) {
        ASSERT_NO_FATAL_FAILURE(Xdotool({"key", key}));
        ASSERT_TRUE(ExpectShows(when).has_value());
    };
    // Waits until the driver has written `frames` more frames than when the window last showed a
    // step, `shown`: the device's own time, however slowly a loaded machine runs its thread. A
    // step starts within two blocks of the frames written when it shows (the block being mixed,
    // then the next), and the file may lag the device by part of a block; four blocks more cover
    // both.
    const auto playFor = [&](long long shown, long long frames, const std::string& what) {
        const auto deadline = Clock::now() + 60s;
        while (Written(raw) < shown + frames + 4 * kBlock && Clock::now() < deadline) {
            std::this_thread::sleep_for(10ms);
        }
        ASSERT_GE(Written(raw), shown + frames + 4 * kBlock)
            << "the driver did not write " << frames << " frames " << what << " within 60 s";
    };
    status.voices = 1;
    ASSERT_NO_FATAL_FAILURE(press("a", "while A's note plays"));
    status.voices = 0;
    ASSERT_TRUE(ExpectShows("after A's note").has_value());

    status.voices = 1;
    status.wav = "W loop.wav: playing";
    ASSERT_NO_FATAL_FAILURE(press("w", "with the WAV loop"));
    ASSERT_NO_FATAL_FAILURE(playFor(Written(raw), wav.Frames(), "of the WAV loop"));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"click", "5"}));
    status.level = 9;
    ASSERT_TRUE(ExpectShows("after a notch toward the user").has_value());
    ASSERT_NO_FATAL_FAILURE(playFor(Written(raw), MixModel::kRamp, "of the notch's ramp"));
    status.voices = 2;
    ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "j"}));
    ASSERT_TRUE(ExpectShows("while J's note plays over the loop").has_value());
    // The README's picture, once the note's attack (480 frames) is over; it plays for half a
    // second.
    ASSERT_NO_FATAL_FAILURE(playFor(Written(raw), 480, "of J's attack"));
    const std::optional<Image> both = ExpectShows("still while J's note plays over the loop");
    ASSERT_TRUE(both.has_value());
    fs::create_directories(fs::path(SOUND_PICTURE).parent_path());
    WritePng(SOUND_PICTURE, *both);
    status.voices = 1;
    ASSERT_TRUE(ExpectShows("after J's note").has_value());
    status.voices = 0;
    status.wav = "W loop.wav: stopped";
    ASSERT_NO_FATAL_FAILURE(press("w", "after the WAV loop's stop"));

    status.voices = 1;
    ASSERT_NO_FATAL_FAILURE(press("j", "while J's note plays alone"));
    status.voices = 0;
    ASSERT_TRUE(ExpectShows("after J's note alone").has_value());

    status.voices = 1;
    status.ogg = "O loop.ogg: playing";
    ASSERT_NO_FATAL_FAILURE(press("o", "with the Ogg loop"));
    ASSERT_NO_FATAL_FAILURE(playFor(Written(raw), ogg.Frames(), "of the Ogg loop"));
    status.voices = 0;
    status.ogg = "O loop.ogg: stopped";
    ASSERT_NO_FATAL_FAILURE(press("o", "after the Ogg loop's stop"));
    ASSERT_NO_FATAL_FAILURE(playFor(Written(raw), MixModel::kRamp, "of the stop's ramp"));

    ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "Escape"}));
    ExpectCleanEnd("Escape");

    std::ifstream in(raw, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size() % (8 * kBlock), 0u) << "the file does not hold whole blocks";
    Output out;
    out.data.resize(bytes.size() / 4);
    std::memcpy(out.data.data(), bytes.data(), bytes.size());

    // The events in the order the keys made them, each found where the output first differs from
    // the model of what came before; it must lie in the block that begins the event (a voice, or
    // a change, starts with the first frame of a block), and from there the model must hold.
    MixModel model;
    long long cursor = 0;
    std::vector<long long> at;
    const auto next = [&](const std::string& what, const std::function<void(long long)>& apply) {
        const long long d = out.FirstDifference(model, cursor);
        ASSERT_LT(d, out.Frames()) << what << ": not in the file";
        cursor = d - d % kBlock;
        at.push_back(cursor);
        apply(cursor);
        const long long e = out.FirstDifference(model, cursor);
        ASSERT_GT(e, d) << what << ", starting at frame " << cursor << ": "
                        << out.Describe(model, d);
    };
    // What each step adds to the model, from the frame `n` it starts at.
    const auto playA = [&](long long n) { model.voices.push_back({&noteA, false, n}); };
    const auto playJ = [&](long long n) { model.voices.push_back({&noteJ, false, n}); };
    const auto loopWav = [&](long long n) { model.voices.push_back({&wav, true, n}); };
    const auto loopOgg = [&](long long n) { model.voices.push_back({&ogg, true, n}); };
    const auto notch = [&](long long n) { model.master.push_back({n, 0.9f}); };
    ASSERT_NO_FATAL_FAILURE(next("A's note", playA));
    ASSERT_GT(at[0], 0) << "no silent block before the first sound";
    ASSERT_NO_FATAL_FAILURE(next("the WAV loop", loopWav));
    ASSERT_NO_FATAL_FAILURE(next("the notch", notch));
    ASSERT_NO_FATAL_FAILURE(next("J's note over the loop", playJ));
    ASSERT_NO_FATAL_FAILURE(
        next("the WAV loop's stop", [&](long long n) { model.voices[1].stop = n; }));
    ASSERT_NO_FATAL_FAILURE(next("J's note alone", playJ));
    ASSERT_NO_FATAL_FAILURE(next("the Ogg loop", loopOgg));
    ASSERT_NO_FATAL_FAILURE(
        next("the Ogg loop's stop", [&](long long n) { model.voices.back().stop = n; }));
    const long long end = out.FirstDifference(model, cursor);
    EXPECT_EQ(end, out.Frames()) << "after the last event: " << out.Describe(model, end);

    // What the session was meant to show: the WAV loop went round (wrapping inside a block)
    // before the notch, the notch's ramp ran before J's note, the note ended before the stop,
    // the Ogg loop went round.
    EXPECT_GT(at[2] - at[1], wav.Frames()) << "the WAV loop did not wrap before the notch";
    EXPECT_GE(at[3] - at[2], MixModel::kRamp);
    EXPECT_GT(at[4] - at[3], noteJ.Frames());
    EXPECT_GT(at[7] - at[6], ogg.Frames()) << "the Ogg loop did not wrap before its stop";
}

// With no audio device (SDL told to use a driver that does not exist) it runs, draws, takes its
// keys and wheel, says why there is no sound, and ends with status 0 when its window is closed.
// Without arguments it looks for its loops beside its executable, where there are none.
TEST_F(Sound, RunsSilentlyAndSaysWhyWithoutADevice) {
    const std::string reason = OpenError("bogus");
    ASSERT_EQ(reason.rfind("cannot open audio: ", 0), 0u) << reason;
    // The reasons its loops give: beside its executable there are none; through a launcher (which
    // writes the executable's folder another way) it is given two files that are not there.
    const bool named = !Launcher().empty();
    const fs::path where = named ? folder.Path() : fs::canonical(Example()).parent_path();
    const auto line = [&](const char* key, const char* name) {
        const std::string path = (where / name).string();
        std::string error;
        EXPECT_TRUE(CSound::Load(path.c_str(), &error).Empty()) << path;
        return std::string(key) + " " + path + ": " + error;
    };
    status.wav = line("W", "loop.wav");
    status.ogg = line("O", "loop.ogg");
    status.noSound = "no sound: " + reason;
    std::vector<std::string> args;
    if (named) {
        args = {(where / "loop.wav").string(), (where / "loop.ogg").string()};
    }
    ASSERT_NO_FATAL_FAILURE(Launch(args, {"SDL_AUDIODRIVER=bogus", "SDL_AUDIO_DRIVER=bogus"}));

    ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "a", "w", "o"}));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"click", "--repeat", "3", "--delay", "30", "5"}));
    status.level = 7;
    ASSERT_TRUE(ExpectShows("after keys and three notches").has_value());
    view->RequestClose(window);
    ExpectCleanEnd("its window was closed");
}

}  // namespace

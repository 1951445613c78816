// Sound: a small keyboard instrument. Built on the installed trisel kit, it uses the kit's audio:
// sounds made in code and loaded from files, played, looped and stopped by the mixer, the master
// volume, and the mixer's latest output drawn as a waveform.
//
// Usage: sound [loop.wav [loop.ogg]]. Without arguments it loads loop.wav and loop.ogg from the
// folder of its executable. Any WAV and Ogg Vorbis files do; a file that does not load leaves its
// key silent and its reason on the screen (the tests make both files, see below).
//
// What it does, exactly (tests/e2e/test_sound.cpp checks it on a virtual X display, through SDL's
// disk audio driver, which writes what the mixer puts out to a file):
// - The window is titled "Trisel sound" and is 640 x 360. At the start it opens the audio with the
//   default options (48000 frames a second, blocks of 1024 frames) and loads the two files.
// - The notes: keys A S D F G H J K (by scancode) play the scale of C major from middle C, at
//   f = 261.63, 293.66, 329.63, 349.23, 392.00, 440.00, 493.88, 523.25 Hz. Each note is a mono
//   sound at 48000 frames a second, made once at the start, kNoteFrames = 24000 frames (half a
//   second) long; its frame k is, computed in double precision and rounded to float once:
//     p = k * f / 48000, less its whole part (p - floor(p));
//     w = 16 * p * (0.5 - p) for p < 0.5, else -16 * (p - 0.5) * (1 - p)   (a parabolic sine);
//     e = min(1, k / 480, (24000 - k) / 12000)   (a 10 ms attack, a quarter-second release);
//     sample = 0.25 * e * w.
//   A press plays the note once more as a new voice (volume 1, centred), whatever already plays.
// - The loops: W starts the WAV file's sound looping (volume 1, centred) when it does not play,
//   and stops it (the mixer's ramp to silence) when it does; O does the same for the Ogg file's.
// - The wheel: the master volume is level / 10 with level 0 ... 10, starting at 10; each notch
//   away from the user adds one, toward the user takes one away, held within 0 ... 10.
// - Escape or closing the window ends the program, status 0, nothing printed.
// - Each frame: take the input of the last sys.Update() as above, draw, present, wait 20 ms,
//   sys.Update(). The picture, on black: the key help in grey at (8, 8); the last block the mixer
//   put out (audio.Recent) as two waveforms, the right channel in orange under the left one in
//   green, sample s of frame i of n at (i * 640 / n, 160 - int(s * 120)), joined by lines; under
//   it, at (8, 296), in white, "voices N, volume V%" (audio.PlayingCount(), level * 10) and one
//   line per loop file, "W <file>: playing", "stopped" or the reason it did not load (<file> as
//   given or found); and when there is no sound, in red (255, 80, 80) at (8, 335), "no sound: "
//   and why (Open's reason, or "the audio device was lost").
// - On a machine without an audio device everything above still runs, silently.
#include <SDL.h>  // may rename main for SDL's entry convention

#include <audio/CAudio.h>
#include <audio/CSound.h>
#include <screen/CScreen.h>
#include <system/CSystem.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr int kRate = 48000;
constexpr int kNoteFrames = 24000;
constexpr int kNotes = 8;
constexpr double kFrequencies[kNotes] = {261.63, 293.66, 329.63, 349.23,
                                         392.00, 440.00, 493.88, 523.25};
constexpr SDL_Scancode kNoteKeys[kNotes] = {SDL_SCANCODE_A, SDL_SCANCODE_S, SDL_SCANCODE_D,
                                            SDL_SCANCODE_F, SDL_SCANCODE_G, SDL_SCANCODE_H,
                                            SDL_SCANCODE_J, SDL_SCANCODE_K};
constexpr int kWaveMiddle = 160;  // the waveform's zero line
constexpr int kWaveHeight = 120;  // its pixels for a sample of 1
constexpr Uint32 kFrameWaitMs = 20;

const CColor kGrey(160, 160, 160);
const CColor kGreen(0, 230, 120);
const CColor kOrange(255, 160, 0);
const CColor kRed(255, 80, 80);

// The note at `f` Hz, as the header comment says.
CSound MakeNote(double f) {
    CSound note(kNoteFrames, 1, kRate);
    float* samples = note.Samples();
    for (int k = 0; k < kNoteFrames; ++k) {
        double p = k * f / kRate;
        p -= std::floor(p);
        const double w = p < 0.5 ? 16 * p * (0.5 - p) : -16 * (p - 0.5) * (1 - p);
        const double e = std::min({1.0, k / 480.0, (24000 - k) / 12000.0});
        samples[k] = static_cast<float>(0.25 * e * w);
    }
    return note;
}

// A sound file that a key loops.
struct Loop {
    SDL_Scancode key;
    const char* label;
    std::string path;
    CSound sound;
    std::string error;  // why it did not load
    int voice = 0;

    void Load() { sound = CSound::Load(path.c_str(), &error); }
    void Toggle() {
        if (audio.IsPlaying(voice)) {
            audio.Stop(voice);
            voice = 0;
        } else {
            voice = audio.Play(sound, {1, 0, true});
        }
    }
    std::string Status() const {
        const std::string state = !error.empty()           ? error
                                  : audio.IsPlaying(voice) ? "playing"
                                                           : "stopped";
        return std::string(label) + " " + path + ": " + state;
    }
};

// The file `name` in the folder of the executable.
std::string BesideExecutable(const char* name) {
    char* base = SDL_GetBasePath();
    std::string path = base != nullptr ? base : "";
    SDL_free(base);
    return path + name;
}

// The last block put out, channel `c` of it.
void DrawWaveform(const float* recent, int n, int c, CColor colour) {
    for (int i = 1; i < n; ++i) {
        screen.Line((i - 1) * kWidth / n,
                    kWaveMiddle - static_cast<int>(recent[2 * (i - 1) + c] * kWaveHeight),
                    i * kWidth / n, kWaveMiddle - static_cast<int>(recent[2 * i + c] * kWaveHeight),
                    colour);
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    screen.Open("Trisel sound", kWidth, kHeight);
    screen.CreateBuffer();
    std::string noSound;
    if (!audio.Open(&noSound)) {
        noSound = "no sound: " + noSound;
    }

    std::vector<CSound> notes;
    for (const double f : kFrequencies) {
        notes.push_back(MakeNote(f));
    }
    Loop loops[2] = {
        {SDL_SCANCODE_W, "W", argc > 1 ? argv[1] : BesideExecutable("loop.wav"), {}, {}},
        {SDL_SCANCODE_O, "O", argc > 2 ? argv[2] : BesideExecutable("loop.ogg"), {}, {}},
    };
    for (Loop& loop : loops) {
        loop.Load();
    }
    int level = 10;

    for (;;) {
        if (sys.QuitRequested() || sys.KeyPressed(SDL_SCANCODE_ESCAPE)) {
            break;
        }
        for (int i = 0; i < kNotes; ++i) {
            if (sys.KeyPressed(kNoteKeys[i])) {
                audio.Play(notes[static_cast<std::size_t>(i)]);
            }
        }
        for (Loop& loop : loops) {
            if (sys.KeyPressed(loop.key)) {
                loop.Toggle();
            }
        }
        const int wanted = std::clamp(level + std::clamp(sys.wheelY, -10, 10), 0, 10);
        if (wanted != level) {
            level = wanted;
            audio.SetVolume(static_cast<float>(level) / 10.0f);
        }
        if (noSound.empty() && !audio.IsOpen()) {
            noSound = "no sound: the audio device was lost";
        }

        screen.Clear(CColor::Black);
        CCanvas canvas = screen.Canvas();
        canvas.Print(8, 8,
                     "A S D F G H J K  notes    W  WAV loop    O  Ogg loop\n"
                     "wheel  volume             Esc  quit",
                     kGrey);
        static float recent[2 * CAudio::kRecentFrames];
        const int n = audio.Recent(recent, audio.BufferFrames());
        DrawWaveform(recent, n, 1, kOrange);
        DrawWaveform(recent, n, 0, kGreen);
        const std::string status = "voices " + std::to_string(audio.PlayingCount()) + ", volume " +
                                   std::to_string(level * 10) + "%\n" + loops[0].Status() + "\n" +
                                   loops[1].Status();
        canvas.Print(8, 296, status.c_str(), CColor::White);
        canvas.Print(8, 335, noSound.c_str(), kRed);
        screen.Present();
        sys.Delay(kFrameWaitMs);
        sys.Update();
    }
    audio.Close();
    screen.Close();
    return 0;
}

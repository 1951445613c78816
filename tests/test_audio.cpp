// CAudio: the mixer as exact tables, run into memory (no device), then the real device on SDL's
// disk driver, a device that is lost while it plays and a machine without one. The fixtures use
// samples and gains that are sums of few powers of two, so that every value the mixer's formula
// gives is exact and the tables can say it plainly.
#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "audio/CAudio.h"
#include "audio/CSound.h"
#include "harness/CountedNew.h"
#include "harness/DiskAudio.h"

namespace {

constexpr int kRate = 48000;

// A sound whose every sample is `value`.
CSound Constant(int frames, float value, int channels = 1, int rate = kRate) {
    CSound sound(frames, channels, rate);
    std::fill_n(sound.Samples(), frames * channels, value);
    return sound;
}

// A mono sound whose frame i is f(i).
template <typename F>
CSound Made(int frames, F f, int rate = kRate) {
    CSound sound(frames, 1, rate);
    for (int i = 0; i < frames; ++i) {
        sound.Samples()[i] = f(i);
    }
    return sound;
}

// The mixer alone, at kRate, run by the test.
class Mixer : public ::testing::Test {
protected:
    CAudio mixer;

    void SetUp() override {
        CAudio::Options options;
        options.device = false;
        std::string error;
        ASSERT_TRUE(mixer.Open(options, &error)) << error;
    }

    // The next `frames` frames, mixed in blocks of `block`: left at 2n, right at 2n + 1.
    std::vector<float> Render(int frames, int block = 1024) {
        std::vector<float> out(2 * static_cast<std::size_t>(frames), -7.0f);
        for (int done = 0; done < frames; done += block) {
            mixer.Mix(out.data() + 2 * done, std::min(block, frames - done));
        }
        return out;
    }
};

// Every frame of `got` equal to (left(n), right(n)), or the first that is not.
template <typename L, typename R>
::testing::AssertionResult Frames(const std::vector<float>& got, L left, R right) {
    for (std::size_t n = 0; n < got.size() / 2; ++n) {
        const float l = left(static_cast<int>(n));
        const float r = right(static_cast<int>(n));
        if (got[2 * n] != l || got[2 * n + 1] != r) {
            return ::testing::AssertionFailure()
                   << "frame " << n << " is (" << got[2 * n] << ", " << got[2 * n + 1]
                   << "), expected (" << l << ", " << r << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

// Every frame of `got` equal to (left, right).
::testing::AssertionResult Steady(const std::vector<float>& got, float left, float right) {
    const auto l = [left](int) { return left; };
    const auto r = [right](int) { return right; };
    return Frames(got, l, r);
}

::testing::AssertionResult Silent(const std::vector<float>& got) {
    return Steady(got, 0, 0);
}

// Gains ------------------------------------------------------------------------------------------

struct GainCase {
    const char* name;
    int channels;
    float left, right;  // the sound's samples (right unused for mono)
    float volume, pan, master;
    float wantLeft, wantRight;
};

// Read after the master's ramp (kRampFrames), when every gain holds still.
const GainCase kGainCases[] = {
    {"mono goes to both channels", 1, 0.5f, 0, 1, 0, 1, 0.5f, 0.5f},
    {"stereo keeps its sides", 2, 0.25f, -0.5f, 1, 0, 1, 0.25f, -0.5f},
    {"volume scales both", 1, 0.5f, 0, 0.5f, 0, 1, 0.25f, 0.25f},
    {"volume above 1 amplifies", 2, 0.25f, -0.125f, 3, 0, 1, 0.75f, -0.375f},
    {"pan to the left scales the right", 1, 0.5f, 0, 1, -0.5f, 1, 0.5f, 0.25f},
    {"pan to the right scales the left", 1, 0.5f, 0, 1, 0.75f, 1, 0.125f, 0.5f},
    {"pan -1 is the left alone", 2, 0.5f, 0.5f, 1, -1, 1, 0.5f, 0},
    {"pan 1 is the right alone", 2, 0.5f, 0.5f, 1, 1, 1, 0, 0.5f},
    {"pan beyond 1 is 1", 1, 0.5f, 0, 1, 9, 1, 0, 0.5f},
    {"pan NaN is 0", 1, 0.5f, 0, 1, std::nanf(""), 1, 0.5f, 0.5f},
    {"master scales after the voice", 1, 0.5f, 0, 0.5f, 0, 0.5f, 0.125f, 0.125f},
    {"volume and pan and master together", 2, 0.5f, -0.5f, 0.5f, 0.5f, 0.25f, 0.03125f, -0.0625f},
    {"volume below 0 is silence", 1, 0.5f, 0, -1, 0, 1, 0, 0},
    {"volume NaN is silence", 1, 0.5f, 0, std::nanf(""), 0, 1, 0, 0},
    {"master below 0 is silence", 1, 0.5f, 0, 1, 0, -2, 0, 0},
    {"the sum is clamped to 1", 1, 1, 0, 4, 0, 1, 1, 1},
    {"the sum is clamped to -1", 2, -0.75f, -0.5f, 2, 0, 1, -1, -1},
};

void PrintTo(const GainCase& c, std::ostream* os) {
    *os << c.name;
}

class Gains : public Mixer, public ::testing::WithParamInterface<GainCase> {};

TEST_P(Gains, SteadyValue) {
    const GainCase& c = GetParam();
    CSound sound(4096, c.channels, kRate);
    for (int i = 0; i < 4096; ++i) {
        sound.Samples()[i * c.channels] = c.left;
        if (c.channels == 2) {
            sound.Samples()[i * 2 + 1] = c.right;
        }
    }
    mixer.SetVolume(c.master);
    CPlayOptions options;
    options.volume = c.volume;
    options.pan = c.pan;
    ASSERT_GT(mixer.Play(sound, options), 0);
    const std::vector<float> out = Render(1024);
    const std::vector<float> held(out.begin() + 2 * CAudio::kRampFrames, out.end());
    EXPECT_TRUE(Steady(held, c.wantLeft, c.wantRight));
}

INSTANTIATE_TEST_SUITE_P(Mixer, Gains, ::testing::ValuesIn(kGainCases), [](const auto& param) {
    std::string name = param.param.name;
    for (char& ch : name) {
        ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    }
    return name;
});

// Voices are summed first, the master applied to each, and the sum clamped once at the end.
TEST_F(Mixer, TheMasterComesBeforeTheOneClampAtTheEnd) {
    mixer.SetVolume(0.5f);
    EXPECT_TRUE(Silent(Render(CAudio::kRampFrames)));  // the master's ramp, with nothing playing
    const CSound up = Constant(600, 0.75f);
    const CSound down = Constant(600, -0.75f);
    for (const CSound* sound : {&up, &up, &up, &up, &down, &down}) {
        ASSERT_GT(mixer.Play(*sound), 0);
    }
    // At master 0.5 the partial sums run 0.375, 0.75, 1.125, 1.5, 1.125, 0.75: the result is 0.75
    // only when the master applies to each voice and the clamp waits for the whole sum.
    // Clamping as it goes gives 0.25; the master after the clamp gives 0.5.
    EXPECT_TRUE(Steady(Render(600), 0.75f, 0.75f));
}

TEST_F(Mixer, VoicesAreAddedInSlotOrderBeforeTheClamp) {
    // 1 + 1 - 1 is 1 only when the clamp waits for the whole sum; clamping as it goes gives 0.
    ASSERT_GT(mixer.Play(Constant(8, 1)), 0);
    ASSERT_GT(mixer.Play(Constant(8, 1)), 0);
    ASSERT_GT(mixer.Play(Constant(8, -1)), 0);
    EXPECT_TRUE(Steady(Render(8), 1.0f, 1.0f));
}

// Timing, ends and loops -------------------------------------------------------------------------

TEST_F(Mixer, ASoundAtTheMixersRatePlaysSampleForSampleAcrossBlocks) {
    const CSound sound = Made(3000, [](int i) { return static_cast<float>(i + 1) / 4096; });
    Render(37);  // the voice starts with the next block, wherever the device is
    const int id = mixer.Play(sound);
    ASSERT_GT(id, 0);
    std::vector<float> out;
    for (int block : {1, 7, 100, 1024, 1500, 400}) {
        const std::vector<float> part = Render(block, block);
        out.insert(out.end(), part.begin(), part.end());
    }
    ASSERT_EQ(out.size(), 2u * 3032);
    EXPECT_TRUE(Frames(
        out, [](int n) { return n < 3000 ? static_cast<float>(n + 1) / 4096 : 0.0f; },
        [](int n) { return n < 3000 ? static_cast<float>(n + 1) / 4096 : 0.0f; }));
    EXPECT_FALSE(mixer.IsPlaying(id));
    EXPECT_EQ(mixer.PlayingCount(), 0);
}

TEST_F(Mixer, ALoopedSoundWrapsSampleExactly) {
    const CSound sound = Made(5, [](int i) { return static_cast<float>(i + 1) / 8; });
    CPlayOptions loop;
    loop.loop = true;
    const int id = mixer.Play(sound, loop);
    const std::vector<float> out = Render(1003, 13);
    EXPECT_TRUE(Frames(
        out, [](int n) { return static_cast<float>(n % 5 + 1) / 8; },
        [](int n) { return static_cast<float>(n % 5 + 1) / 8; }));
    EXPECT_TRUE(mixer.IsPlaying(id));
}

TEST_F(Mixer, AOneFrameLoopHoldsItsSample) {
    CPlayOptions loop;
    loop.loop = true;
    ASSERT_GT(mixer.Play(Constant(1, 0.25f), loop), 0);
    EXPECT_TRUE(Steady(Render(50, 3), 0.25f, 0.25f));
}

// Ramps ------------------------------------------------------------------------------------------

// Frame k of a ramp from g0 to g1, as the header gives it.
float RampAt(float g0, float g1, int k) {
    return g0 + ((g1 - g0) * static_cast<float>(k + 1)) / static_cast<float>(CAudio::kRampFrames);
}

TEST_F(Mixer, StopRampsToSilenceOver256FramesThenEnds) {
    const int id = mixer.Play(Constant(4000, 1));
    Render(10);
    mixer.Stop(id);
    EXPECT_FALSE(mixer.IsPlaying(id));
    const std::vector<float> out = Render(400, 64);
    // Frame 0 of the ramp is 255/256, frame 127 is 1/2, frame 255 is 0: the gain never jumps.
    EXPECT_EQ(out[0], 255.0f / 256);
    EXPECT_EQ(out[2 * 127], 0.5f);
    EXPECT_EQ(out[2 * 255], 0.0f);
    EXPECT_TRUE(Frames(
        out, [](int n) { return n < 256 ? RampAt(1, 0, n) : 0.0f; },
        [](int n) { return n < 256 ? RampAt(1, 0, n) : 0.0f; }));
    // The voice has ended: its slot is free again for the 32 a full mixer holds.
    std::vector<int> ids;
    for (int v = 0; v < CAudio::kVoices; ++v) {
        ids.push_back(mixer.Play(Constant(10, 0)));
    }
    EXPECT_GT(ids.back(), 0);
}

TEST_F(Mixer, AStopBeforeTheFirstFrameIsSilentAtOnce) {
    const int id = mixer.Play(Constant(4000, 1));
    mixer.Stop(id);
    EXPECT_TRUE(Silent(Render(300)));
}

TEST_F(Mixer, VolumeRampsFromTheGainLastPutOut) {
    const int id = mixer.Play(Constant(4000, 0.5f));
    Render(5);
    mixer.SetVolume(id, 0.25f);
    const std::vector<float> first = Render(100);  // 100 frames into the ramp from 1 to 0.25
    const float reached = RampAt(1, 0.25f, 99);
    mixer.SetVolume(id, 1);  // a new ramp from where the first one was
    const std::vector<float> second = Render(300);
    EXPECT_TRUE(Frames(
        first, [](int n) { return 0.5f * RampAt(1, 0.25f, n); },
        [](int n) { return 0.5f * RampAt(1, 0.25f, n); }));
    EXPECT_TRUE(Frames(
        second, [&](int n) { return 0.5f * (n < 256 ? RampAt(reached, 1, n) : 1.0f); },
        [&](int n) { return 0.5f * (n < 256 ? RampAt(reached, 1, n) : 1.0f); }));
    EXPECT_TRUE(mixer.IsPlaying(id));
}

TEST_F(Mixer, PanRampsEachSideOnItsOwn) {
    const int id = mixer.Play(Constant(4000, 0.5f, 2));
    Render(1);
    mixer.SetPan(id, 0.5f);  // the left goes from 1 to 0.5, the right stays at 1
    EXPECT_TRUE(Frames(
        Render(300), [](int n) { return 0.5f * (n < 256 ? RampAt(1, 0.5f, n) : 0.5f); },
        [](int) { return 0.5f; }));
}

TEST_F(Mixer, MasterVolumeRampsTheWholeMix) {
    ASSERT_GT(mixer.Play(Constant(4000, 0.5f)), 0);
    Render(3);
    mixer.SetVolume(0.0f);
    EXPECT_EQ(mixer.Volume(), 0.0f);
    EXPECT_TRUE(Frames(
        Render(300), [](int n) { return 0.5f * (n < 256 ? RampAt(1, 0, n) : 0.0f); },
        [](int n) { return 0.5f * (n < 256 ? RampAt(1, 0, n) : 0.0f); }));
}

// Resampling -------------------------------------------------------------------------------------

struct RateCase {
    int rate;
    bool loop;
};

void PrintTo(const RateCase& c, std::ostream* os) {
    *os << c.rate << (c.loop ? " looped" : " once");
}

// Sounds at rates whose positions fall on quarters of a frame, so that every interpolated sample
// (on a ramp s[i] = (i + 1) / 64) is exact: output frame k is at k * rate / 48000.
class Rates : public Mixer, public ::testing::WithParamInterface<RateCase> {};

TEST_P(Rates, PositionsAreExactAndTheEndIsHeldOrWrapped) {
    const RateCase c = GetParam();
    const int frames = 9;
    // Stereo, the right channel the left's negative.
    CSound sound(frames, 2, c.rate);
    for (int i = 0; i < frames; ++i) {
        sound.Samples()[2 * i] = static_cast<float>(i + 1) / 64;
        sound.Samples()[2 * i + 1] = -static_cast<float>(i + 1) / 64;
    }
    CPlayOptions options;
    options.loop = c.loop;
    ASSERT_GT(mixer.Play(sound, options), 0);
    const std::vector<float> got = Render(200, 11);
    auto sample = [&](long long i) { return static_cast<double>(i % frames + 1) / 64; };
    auto want = [&](int k) {
        const long long scaled = static_cast<long long>(k) * c.rate;  // position * 48000
        const long long i = scaled / kRate;
        const double t = static_cast<double>(scaled % kRate) / kRate;
        if (!c.loop && i >= frames) {
            return 0.0f;  // ended
        }
        const double a = sample(i);
        const double b = c.loop || i % frames < frames - 1 ? sample(i + 1) : a;
        return static_cast<float>(a + (b - a) * t);
    };
    EXPECT_TRUE(Frames(got, want, [&](int k) { return -want(k); }));
}

INSTANTIATE_TEST_SUITE_P(
    Mixer, Rates,
    ::testing::Values(RateCase{12000, false}, RateCase{24000, false}, RateCase{36000, false},
                      RateCase{60000, false}, RateCase{72000, false}, RateCase{96000, false},
                      RateCase{12000, true}, RateCase{36000, true}, RateCase{60000, true}),
    [](const auto& param) {
        return std::to_string(param.param.rate) + (param.param.loop ? "_looped" : "_once");
    });

TEST_F(Mixer, AResampledSoundLastsExactlyItsDurationWithoutDrift) {
    // 44100 frames a second for 2 s: exactly 96000 frames out at 48000, however long.
    ASSERT_GT(mixer.Play(Constant(88200, 0.5f, 2, 44100)), 0);
    const std::vector<float> out = Render(96100);
    EXPECT_TRUE(Frames(
        out, [](int n) { return n < 96000 ? 0.5f : 0.0f; },
        [](int n) { return n < 96000 ? 0.5f : 0.0f; }));
}

// Voices -----------------------------------------------------------------------------------------

TEST_F(Mixer, ThirtyTwoVoicesPlayAndTheThirtyThirdIsRefused) {
    const CSound sound = Constant(100, 1.0f / 64);
    std::vector<int> ids;
    for (int v = 0; v < CAudio::kVoices; ++v) {
        ids.push_back(mixer.Play(sound));
        ASSERT_GT(ids.back(), 0) << "voice " << v;
        if (v > 0) {
            ASSERT_GT(ids[v], ids[v - 1]);
        }
    }
    EXPECT_EQ(mixer.Play(sound), 0);
    EXPECT_EQ(mixer.PlayingCount(), CAudio::kVoices);
    EXPECT_TRUE(Frames(
        Render(120), [](int n) { return n < 100 ? 0.5f : 0.0f; },
        [](int n) { return n < 100 ? 0.5f : 0.0f; }));
    // All ended: each slot takes a new voice, with an id never given before.
    const int next = mixer.Play(sound);
    EXPECT_GT(next, ids.back());
    for (int id : ids) {
        EXPECT_FALSE(mixer.IsPlaying(id));
    }
}

TEST_F(Mixer, StopAllRampsEveryVoiceDown) {
    const int a = mixer.Play(Constant(1000, 0.25f));
    const int b = mixer.Play(Constant(1000, 0.25f, 2));
    Render(1);
    mixer.StopAll();
    EXPECT_FALSE(mixer.IsPlaying(a));
    EXPECT_FALSE(mixer.IsPlaying(b));
    EXPECT_TRUE(Frames(
        Render(300), [](int n) { return n < 256 ? 0.25f * RampAt(1, 0, n) * 2 : 0.0f; },
        [](int n) { return n < 256 ? 0.25f * RampAt(1, 0, n) * 2 : 0.0f; }));
}

TEST_F(Mixer, AnEmptySoundOrUnknownIdsChangeNothing) {
    EXPECT_EQ(mixer.Play(CSound()), 0);
    const int id = mixer.Play(Constant(500, 0.5f));
    for (int unknown : {0, -1, id + 1, 1 << 30}) {
        mixer.Stop(unknown);
        mixer.SetVolume(unknown, 0);
        mixer.SetPan(unknown, 1);
        EXPECT_FALSE(mixer.IsPlaying(unknown));
    }
    EXPECT_TRUE(Steady(Render(500), 0.5f, 0.5f));
}

// Lifetimes --------------------------------------------------------------------------------------

TEST_F(Mixer, ASoundDestroyedWhileItPlaysKeepsPlaying) {
    auto sound =
        std::make_unique<CSound>(Made(300, [](int i) { return static_cast<float>(i) / 512; }));
    ASSERT_GT(mixer.Play(*sound), 0);
    Render(100);
    sound.reset();  // a use after free would show here (the sanitizer build) or in the values
    const std::vector<float> rest = Render(250);
    EXPECT_TRUE(Frames(
        rest, [](int n) { return n < 200 ? static_cast<float>(n + 100) / 512 : 0.0f; },
        [](int n) { return n < 200 ? static_cast<float>(n + 100) / 512 : 0.0f; }));
}

TEST_F(Mixer, WritingASoundThatPlaysDoesNotChangeWhatPlays) {
    CSound sound = Constant(200, 0.25f);
    ASSERT_GT(mixer.Play(sound), 0);
    std::fill_n(sound.Samples(), 200, 0.75f);  // the sound's own copy from now on
    EXPECT_EQ(sound.Samples()[199], 0.75f);
    EXPECT_TRUE(Steady(Render(200), 0.25f, 0.25f));
    ASSERT_GT(mixer.Play(sound), 0);
    EXPECT_TRUE(Steady(Render(200), 0.75f, 0.75f));
}

TEST_F(Mixer, AnEndedVoiceLetsGoOfItsSamplesAtTheNextPlay) {
    CSound sound = Constant(10, 0.5f);
    const float* own = sound.Samples();
    ASSERT_GT(mixer.Play(sound), 0);
    EXPECT_NE(sound.Samples(), own) << "a voice holds the samples: writing must copy them";
    own = sound.Samples();
    ASSERT_GT(mixer.Play(sound), 0);
    Render(20);  // the voice ends
    ASSERT_GT(mixer.Play(Constant(1, 0)), 0);
    EXPECT_EQ(sound.Samples(), own) << "the ended voice still holds the samples";
}

// The stream -------------------------------------------------------------------------------------

TEST_F(Mixer, QueuedFramesMixWithTheVoicesAndAnUnderrunIsSilence) {
    std::vector<float> stream;
    for (int n = 0; n < 300; ++n) {
        stream.push_back(static_cast<float>(n) / 1024);
        stream.push_back(-static_cast<float>(n) / 1024);
    }
    ASSERT_TRUE(mixer.Queue(stream.data(), 100));
    ASSERT_TRUE(mixer.Queue(stream.data() + 200, 200));
    EXPECT_EQ(mixer.QueuedFrames(), 300);
    ASSERT_GT(mixer.Play(Constant(1000, 0.5f)), 0);
    const std::vector<float> first = Render(120, 50);
    EXPECT_EQ(mixer.QueuedFrames(), 180);
    const std::vector<float> rest = Render(400, 50);
    EXPECT_EQ(mixer.QueuedFrames(), 0);
    EXPECT_TRUE(Frames(
        first, [](int n) { return 0.5f + static_cast<float>(n) / 1024; },
        [](int n) { return 0.5f - static_cast<float>(n) / 1024; }));
    EXPECT_TRUE(Frames(
        rest,
        [](int n) { return n + 120 < 300 ? 0.5f + static_cast<float>(n + 120) / 1024 : 0.5f; },
        [](int n) { return n + 120 < 300 ? 0.5f - static_cast<float>(n + 120) / 1024 : 0.5f; }));
}

// The voices and the stream are summed first and clamped once: voices over full scale that the
// stream brings back are not cut on the way.
TEST_F(Mixer, TheStreamJoinsTheSumBeforeTheOneClamp) {
    ASSERT_GT(mixer.Play(Constant(100, 0.75f)), 0);
    ASSERT_GT(mixer.Play(Constant(100, 0.75f)), 0);
    const std::vector<float> stream(2 * 100, -0.75f);
    ASSERT_TRUE(mixer.Queue(stream.data(), 100));
    const auto sum = [](int) { return 0.75f + 0.75f - 0.75f; };
    EXPECT_TRUE(Frames(Render(100), sum, sum));
}

TEST_F(Mixer, QueueIsAllOrNothingAndWrapsAroundItsRing) {
    std::vector<float> block(2 * 40000);
    for (std::size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<float>(i % 256) / 256;
    }
    ASSERT_TRUE(mixer.Queue(block.data(), 40000));
    EXPECT_FALSE(mixer.Queue(block.data(), CAudio::kQueueFrames - 40000 + 1));
    EXPECT_EQ(mixer.QueuedFrames(), 40000);
    EXPECT_FALSE(mixer.Queue(nullptr, 5));
    EXPECT_FALSE(mixer.Queue(block.data(), -1));
    EXPECT_TRUE(mixer.Queue(block.data(), 0));
    Render(30000);
    ASSERT_TRUE(mixer.Queue(block.data(), 40000));  // runs past the ring's end
    const std::vector<float> out = Render(50000);
    for (int n = 0; n < 50000; ++n) {
        const std::size_t i = n < 10000 ? 2 * static_cast<std::size_t>(n + 30000)
                                        : 2 * static_cast<std::size_t>(n - 10000);
        ASSERT_EQ(out[2 * n], block[i]) << "frame " << n;
        ASSERT_EQ(out[2 * n + 1], block[i + 1]) << "frame " << n;
    }
}

TEST_F(Mixer, RecentGivesTheLatestFramesOldestFirst) {
    ASSERT_GT(mixer.Play(Made(5000, [](int i) { return static_cast<float>(i) / 8192; })), 0);
    std::vector<float> recent(2 * 100);
    EXPECT_EQ(mixer.Recent(recent.data(), 100), 0);
    Render(30);
    EXPECT_EQ(mixer.Recent(recent.data(), 100), 30);
    EXPECT_EQ(recent[0], 0.0f);
    EXPECT_EQ(recent[2 * 29], 29.0f / 8192);
    Render(4970);
    ASSERT_EQ(mixer.Recent(recent.data(), 100), 100);
    EXPECT_EQ(recent[0], 4900.0f / 8192);
    EXPECT_EQ(recent[2 * 99 + 1], 4999.0f / 8192);
}

TEST_F(Mixer, MixingAllocatesNothing) {
    // Every path of the mixer at once: voices at the mixer's rate and another, looped and not,
    // ramps of a voice and of the master, the stream, an underrun and voices ending.
    CPlayOptions loop;
    loop.loop = true;
    const CSound a = Constant(3000, 0.25f, 2);
    const CSound b = Constant(700, 0.125f, 1, 44100);
    const int id = mixer.Play(a, loop);
    ASSERT_GT(mixer.Play(b), 0);
    ASSERT_GT(mixer.Play(b, loop), 0);
    std::vector<float> stream(2 * 500, 0.0625f);
    ASSERT_TRUE(mixer.Queue(stream.data(), 500));
    std::vector<float> out(2 * 1024);
    const long long before = harness::allocations.load();
    mixer.Mix(out.data(), 1024);
    const long long afterFirst = harness::allocations.load();
    mixer.SetVolume(id, 0.5f);
    mixer.SetVolume(0.5f);
    const long long changed = harness::allocations.load();
    for (int block = 0; block < 8; ++block) {
        mixer.Mix(out.data(), 1024);
    }
    EXPECT_EQ(afterFirst - before, 0);
    EXPECT_EQ(harness::allocations.load() - changed, 0);
}

// Closed -----------------------------------------------------------------------------------------

TEST(AudioClosed, EveryCallIsAQuietNoOp) {
    CAudio closed;
    for (int round = 0; round < 2; ++round) {
        EXPECT_FALSE(closed.IsOpen());
        EXPECT_EQ(closed.Play(Constant(10, 1)), 0);
        float frame[2] = {1, 1};
        EXPECT_FALSE(closed.Queue(frame, 1));
        EXPECT_EQ(closed.QueuedFrames(), 0);
        EXPECT_EQ(closed.PlayingCount(), 0);
        closed.Stop(1);
        closed.StopAll();
        closed.SetVolume(0.5f);
        std::vector<float> out(64, 3.0f);
        closed.Mix(out.data(), 32);
        EXPECT_EQ(out, std::vector<float>(64, 0.0f));
        closed.Close();
        closed.Close();
    }
}

TEST(AudioClosed, BadOptionsAreRefusedWithAReason) {
    CAudio mixer;
    for (auto [rate, buffer] : {std::pair{0, 1024}, {384001, 1024}, {48000, 0}, {48000, 32769}}) {
        CAudio::Options options;
        options.rate = rate;
        options.bufferFrames = buffer;
        options.device = false;
        std::string error;
        EXPECT_FALSE(mixer.Open(options, &error)) << rate << " " << buffer;
        EXPECT_EQ(error.rfind("cannot open audio: ", 0), 0u) << error;
        EXPECT_FALSE(mixer.IsOpen());
    }
}

TEST_F(Mixer, CloseForgetsTheVoicesAndTheQueue) {
    const int id = mixer.Play(Constant(1000, 1));
    float frame[2] = {1, 1};
    ASSERT_TRUE(mixer.Queue(frame, 1));
    mixer.Close();
    EXPECT_FALSE(mixer.IsPlaying(id));
    EXPECT_EQ(mixer.Play(Constant(10, 1)), 0);
    CAudio::Options options;
    options.device = false;
    ASSERT_TRUE(mixer.Open(options));
    EXPECT_EQ(mixer.QueuedFrames(), 0);
    EXPECT_TRUE(Silent(Render(100)));
    EXPECT_GT(mixer.Play(Constant(10, 1)), id);  // ids are never given twice in a run
}

// The real device, on SDL's drivers --------------------------------------------------------------

namespace fs = std::filesystem;

// A file name of this test's own in the system's temporary folder, removed at the end.
struct TempFile {
    fs::path path =
        fs::temp_directory_path() /
        ("trisel-audio-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
         ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".raw");
    ~TempFile() {
        std::error_code ignored;
        fs::remove(path, ignored);
    }
};

std::vector<float> ReadFloats(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    std::vector<float> floats(bytes.size() / sizeof(float));
    std::memcpy(floats.data(), bytes.data(), floats.size() * sizeof(float));
    return floats;
}

// SDL's disk driver writes what the device takes, here the mixer's own format: the blocks of
// silence it writes before the device starts are dropped, then the sound must follow sample for
// sample, and silence after it.
TEST(AudioDevice, TheDiskDriverGetsExactlyTheMixedSamples) {
    TempFile file;
    harness::UseDiskAudio(file.path.string());
    CAudio device;
    CAudio::Options options;
    options.bufferFrames = 512;
    std::string error;
    ASSERT_TRUE(device.Open(options, &error)) << error;
    ASSERT_TRUE(device.IsOpen());
    const CSound sound = Made(3000, [](int i) { return 1 - static_cast<float>(i) / 4096; });
    const int id = device.Play(sound);
    ASSERT_GT(id, 0);
    for (int wait = 0; wait < 300 && device.IsPlaying(id); ++wait) {
        SDL_Delay(10);
    }
    ASSERT_FALSE(device.IsPlaying(id)) << "the sound did not end within 3 s";
    SDL_Delay(50);
    device.Close();
    const std::vector<float> written = ReadFloats(file.path);
    std::size_t first = 0;
    while (first < written.size() && written[first] == 0) {
        ++first;
    }
    ASSERT_LT(first, written.size()) << "nothing but silence was written";
    EXPECT_EQ(first % (2 * 512), 0u) << "the sound does not start at a block's start";
    ASSERT_GE(written.size() - first, 2u * 3000);
    for (int n = 0; n < 3000; ++n) {
        const float want = 1 - static_cast<float>(n) / 4096;
        ASSERT_EQ(written[first + 2 * n], want) << "frame " << n;
        ASSERT_EQ(written[first + 2 * n + 1], want) << "frame " << n;
    }
    for (std::size_t i = first + 2 * 3000; i < written.size(); ++i) {
        ASSERT_EQ(written[i], 0.0f) << "sample " << i << " after the sound";
    }
}

TEST(AudioDevice, NoDeviceMeansFalseWithSdlsReasonAndQuietNoOps) {
    harness::UseNoAudio();
    CAudio device;
    std::string error;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const bool opened = device.Open(&error);
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(opened);
    EXPECT_FALSE(device.IsOpen());
    EXPECT_GT(error.size(), std::string("cannot open audio: ").size()) << error;
    EXPECT_EQ(error.rfind("cannot open audio: ", 0), 0u) << error;
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
    EXPECT_EQ(device.Play(Constant(10, 1)), 0);
    device.Close();
}

#ifndef _WIN32
// /dev/full refuses the disk driver's first write, and SDL takes that as the device gone, as
// when a headset is unplugged: the mixer stops, IsOpen turns false, the program goes on.
TEST(AudioDevice, ADeviceLostWhileItPlaysTurnsIsOpenFalse) {
    SDL_version v;
    SDL_GetVersion(&v);
    if (v.major != 2 || v.minor > 26) {
        // Seen on Debian 13's SDL 2.32 and unstable's SDL 2 over SDL 3: their disk driver goes on
        // writing after a write failed, so nothing here loses the device.
        GTEST_SKIP() << "SDL " << int{v.major} << "." << int{v.minor} << "." << int{v.patch}
                     << "'s disk driver does not take a failed write as a lost device";
    }
    harness::UseDiskAudio("/dev/full");
    CAudio device;
    std::string error;
    ASSERT_TRUE(device.Open(&error)) << error;
    for (int wait = 0; wait < 300 && device.IsOpen(); ++wait) {
        SDL_Delay(10);
    }
    EXPECT_FALSE(device.IsOpen()) << "still open 3 s after the device was lost";
    EXPECT_EQ(device.Play(Constant(10, 1)), 0);
    device.Close();
    device.Close();
}
#endif

}  // namespace

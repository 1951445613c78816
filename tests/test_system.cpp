#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "SdlQueueTest.h"
#include "system/CSystem.h"

// Runs on SDL's dummy video driver; events are pushed into SDL's real queue.
namespace {

class System : public SdlQueueTest {
protected:
    static void Push(Uint32 type) {
        SDL_Event e{};
        e.type = type;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    static void PushMotion(int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        e.motion.xrel = 1000;  // relative motion must not be taken for the position
        e.motion.yrel = 1000;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
};

TEST_F(System, StartsWithNoQuitAndThePointerAtTheOrigin) {
    EXPECT_FALSE(system.QuitRequested());
    EXPECT_EQ(system.mouseX, 0);
    EXPECT_EQ(system.mouseY, 0);
    EXPECT_FALSE(system.Poll()) << "took an event from an empty queue";
    EXPECT_FALSE(system.QuitRequested());
}

TEST_F(System, PollTakesExactlyOneEventPerCall) {
    Push(SDL_KEYDOWN);
    Push(SDL_USEREVENT);
    Push(SDL_QUIT);
    ASSERT_EQ(Queued(), 3);
    EXPECT_TRUE(system.Poll());
    EXPECT_EQ(Queued(), 2);
    EXPECT_FALSE(system.QuitRequested()) << "a key press ended the program";
    EXPECT_TRUE(system.Poll());
    EXPECT_EQ(Queued(), 1);
    EXPECT_FALSE(system.QuitRequested()) << "a user event ended the program";
    EXPECT_TRUE(system.Poll());
    EXPECT_EQ(Queued(), 0);
    EXPECT_TRUE(system.QuitRequested());
    EXPECT_FALSE(system.Poll());  // the request is never taken back
    EXPECT_TRUE(system.QuitRequested());
}

// Motion and button events carry the pointer's position; nothing else moves it.
TEST_F(System, PointerEventsRecordThePositionOfTheLatestEventTaken) {
    PushMotion(10, 20);
    PushMotion(630, 470);
    Push(SDL_KEYDOWN);
    SDL_Event press{};
    press.type = SDL_MOUSEBUTTONDOWN;
    press.button.button = SDL_BUTTON_LEFT;
    press.button.x = 3;
    press.button.y = 4;
    ASSERT_EQ(SDL_PushEvent(&press), 1);
    system.Poll();
    EXPECT_EQ(system.mouseX, 10);
    EXPECT_EQ(system.mouseY, 20);
    system.Poll();
    EXPECT_EQ(system.mouseX, 630);
    EXPECT_EQ(system.mouseY, 470);
    system.Poll();  // a key press is not motion
    EXPECT_EQ(system.mouseX, 630);
    EXPECT_EQ(system.mouseY, 470);
    system.Poll();  // a button press is where the pointer was
    EXPECT_EQ(system.mouseX, 3);
    EXPECT_EQ(system.mouseY, 4);
    EXPECT_FALSE(system.QuitRequested());
}

TEST_F(System, StopwatchGrowsWithRealTimeAndRestarts) {
    system.Start();
    const Uint64 started = system.startCount;
    const float atStart = system.ElapsedMs();
    EXPECT_GE(atStart, 0.0f);
    system.Delay(30);
    const float later = system.ElapsedMs();
    EXPECT_GE(later, 30.0f);
    EXPECT_GT(later, atStart);
    EXPECT_EQ(system.startCount, started) << "ElapsedMs changed the start";
    system.Start();
    EXPECT_LT(system.ElapsedMs(), later) << "Start did not restart the measurement";
}

TEST_F(System, BeforeAnyStartTheStopwatchCountsFromTheCounterOrigin) {
    const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
    const double before = static_cast<double>(SDL_GetPerformanceCounter()) * 1000.0 / frequency;
    const double elapsed = static_cast<double>(system.ElapsedMs());
    const double after = static_cast<double>(SDL_GetPerformanceCounter()) * 1000.0 / frequency;
    // The tick count is rounded to 24 significant bits on the way.
    EXPECT_GE(elapsed, before * (1.0 - 1.0 / (1 << 23)));
    EXPECT_LE(elapsed, after * (1.0 + 1.0 / (1 << 23)));
}

// The stopwatch's arithmetic, to the bit: the tick count rounded to single precision, scaled by
// 1000 in double precision, divided by the frequency in double precision, rounded once more. The
// large counts are ones where skipping the pass through single precision, or scaling in single
// precision, gives another float. At 25.6 kHz, 6,553,613 ticks are exactly 256,000.5078125 ms,
// halfway between the floats 256,000.5 and 256,000.515625: the tie goes to the even one, while
// dividing before scaling lands a double's step above it and rounds up.
TEST(StopwatchArithmetic, FollowsItsRoundingPointsToTheBit) {
    struct Case {
        Uint64 ticks, frequency;
    };
    const Case cases[] = {
        {0, 1000000000},
        {1, 1000000000},
        {16777216, 1000000000},
        {16777217, 1000},
        {5013885015, 1000000000},
        {4400622857, 3579545},
        {6553613, 25600},
        {0xFFFFFFFFFFFFFFFFu, 1000000000},  // a wrapped difference is a huge unsigned count
    };
    for (const Case& c : cases) {
        const auto rounded = static_cast<double>(static_cast<float>(c.ticks));
        const auto want = static_cast<float>(rounded * 1000.0 / static_cast<double>(c.frequency));
        EXPECT_EQ(CSystem::TicksToMs(c.ticks, c.frequency), want)
            << c.ticks << " ticks at " << c.frequency << " per second";
    }
    // The table's large rows really do tell the pass through single precision apart.
    EXPECT_NE(CSystem::TicksToMs(5013885015, 1000000000),
              static_cast<float>(5013885015.0 * 1000.0 / 1e9));
    EXPECT_NE(CSystem::TicksToMs(4400622857, 3579545),
              static_cast<float>(static_cast<double>(static_cast<float>(4400622857u) * 1000.0f) /
                                 3579545.0));
    EXPECT_NE(
        CSystem::TicksToMs(6553613, 25600),
        static_cast<float>(static_cast<double>(static_cast<float>(6553613)) / 25600.0 * 1000.0));
    EXPECT_EQ(CSystem::TicksToMs(6553613, 25600), 256000.5f) << "the tie not rounded to even";
    EXPECT_EQ(CSystem::TicksToMs(16777217, 1000), 16777216.0f) << "not rounded to 24 bits";
}

// The same rule for counters faster than single precision can hold (it keeps 24 significant
// bits, so 2,419,200,123 Hz would become 2,419,200,000): the frequency must reach the division
// whole. Each row is one where a frequency rounded to single precision gives another float.
TEST(StopwatchArithmetic, AFrequencySinglePrecisionCannotHoldIsUsedWhole) {
    struct Case {
        Uint64 ticks, frequency;
    };
    const Case cases[] = {
        {1, 2419200123},
        {806400041, 2419200123},      // a third of a second
        {2419200123, 2419200123},     // one second, just under 1000 ms
        {16934400866, 2419200123},    // seven seconds
        {8709120442800, 2419200123},  // an hour
        {16777217, 16777217},         // the first frequency single precision cannot hold
        {10000016896, 10000000019},   // above 2^32 Hz
    };
    // The documented rule, one rounding at a time.
    const auto rule = [](Uint64 ticks, double frequency) {
        const volatile float count = static_cast<float>(ticks);
        const volatile double scaled = static_cast<double>(count) * 1000.0;
        const volatile double ms = scaled / frequency;
        return static_cast<float>(ms);
    };
    const auto hex = [](float f) {
        char text[32];
        std::snprintf(text, sizeof text, "%a", static_cast<double>(f));
        return std::string(text);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ticks) + " ticks at " + std::to_string(c.frequency) +
                     " per second");
        const float want = rule(c.ticks, static_cast<double>(c.frequency));
        const float viaFloat = rule(c.ticks, static_cast<double>(static_cast<float>(c.frequency)));
        ASSERT_NE(want, viaFloat) << "this row does not tell a rounded frequency apart";
        EXPECT_EQ(hex(CSystem::TicksToMs(c.ticks, c.frequency)), hex(want));
    }
}

}  // namespace

#pragma once

#include <gtest/gtest.h>

#include <SDL.h>

#include "system/CSystem.h"

// The events waiting in SDL's queue.
inline int Queued() {
    return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
}

// A test of CSystem on SDL's real event queue, in-process: SDL started before each test with its
// queue empty, and shut down after. For test programs linked with harness/DummyVideo.cpp, so that
// SDL runs on its dummy video driver. (A GoogleTest fixture, so it lives beside the unit tests
// rather than in harness/, whose code the tools link too.)
class SdlQueueTest : public ::testing::Test {
protected:
    CSystem system;

    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO), 0) << SDL_GetError();
        // Whatever the driver queued while starting up is no event of the test's.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override { SDL_Quit(); }
};

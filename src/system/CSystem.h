#pragma once

#include <SDL.h>

// The program's waits, input and time. Input is fed by Poll, one event per call.
struct CSystem {
    int mouseX = 0;  // pointer position in window pixels, from the last mouse-motion event taken
    int mouseY = 0;
    bool quit = false;      // set once a quit event has been taken; never reset
    Uint64 startCount = 0;  // performance counter at the last Start; 0 before the first Start

    // Waits ms milliseconds.
    void Delay(Uint32 ms);
    bool QuitRequested() const { return quit; }
    // Takes at most one event from SDL's queue: a quit event sets the quit request, mouse motion
    // records the pointer position, every other event is consumed and ignored. True when it took
    // an event, false when the queue was empty; `while (sys.Poll()) {}` empties the queue.
    bool Poll();

    // Starts the stopwatch.
    void Start();
    // Milliseconds since the last Start; before any Start, since the counter's origin. The tick
    // count passes through single precision, so a count above 2^24 ticks keeps only 24 significant
    // bits.
    float ElapsedMs() const;
    // The stopwatch's arithmetic: `ticks` of a counter running at `frequency` ticks per second, in
    // milliseconds. The count is rounded to single precision first, scaled by 1000 in double
    // precision, divided by the frequency and rounded to single precision.
    static float TicksToMs(Uint64 ticks, Uint64 frequency);
};

extern CSystem sys;

#pragma once

#include "draw/CColor.h"
#include "math/CVector2.h"

constexpr const char* kTitle = "Trisel 7";
constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr CColor kBackground(0, 0, 0, 255);
constexpr unsigned kFrameWaitMs = 20;
constexpr int kFramesPerDepth = 50;
constexpr int kMaxDepth = 5;

// The depth schedule, one call per frame: true when this frame redraws. The first frame redraws;
// after that every kFramesPerDepth-th frame raises depthLimit by one and asks for a redraw on the
// next frame, until depthLimit reaches kMaxDepth. From then on the counter stands still, so a run
// of any length neither overflows it nor redraws again.
bool AdvanceSchedule(int& frameCounter);

// Clears the pixel array to the background and draws the picture for the current depthLimit.
void Redraw(const CVector2& a, const CVector2& b);

// Redraws or advances the schedule, then presents.
void ShowFrame(int& frameCounter, const CVector2& a, const CVector2& b);

// One frame after the quit test: redraw or advance the schedule, present, wait, then take every
// pending event.
void RunFrame(int& frameCounter, const CVector2& a, const CVector2& b);

// Takes every pending event through sys.Update (a new input frame). A quit among the events is
// acted on at the next quit test; no other input changes what the program does.
void TakePendingEvents();

// Runs frames, testing for a quit request before each, until the user asks to quit. The segment
// a-b is what every redraw subdivides. Needs an open screen with a pixel array.
void RunFrameLoop(const CVector2& a, const CVector2& b);

// Runs the frame loop until the user asks to quit, then `finish`, whose result is the program's
// exit status. On the desktop that is RunFrameLoop, then finish's result returned.
// A page in a browser tab shows nothing and takes no input until it gets control back, so there
// the frames run on the page's timer, each 20 ms after the end of the one before, the events of
// the wait taken at the start of the next; RunToEnd returns 0 at once, before the first frame.
// The quit test ends the run with finish's status as the process's exit status.
int RunToEnd(const CVector2& a, const CVector2& b, int (*finish)());

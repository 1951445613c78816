#pragma once

#include "math/CVector2.h"

// The depth at which Subdivide stops cutting and draws. Only the frame loop changes it.
extern int depthLimit;

// Draws, in opaque white on `screen`, the segment from a to b cut into thirds with the middle
// third dropped, each outer third treated the same way, until `depth` reaches depthLimit. Draws
// 2^(depthLimit - depth) pieces from a toward b; a call at or past the limit draws its segment
// whole. Points become pixels by truncation toward zero and must lie inside the pixel array.
void Subdivide(CVector2 a, CVector2 b, int depth);

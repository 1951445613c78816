#pragma once

// Moved: this header is <draw/CColor.h> since 2.2. The old path forwards to it in every
// 2.x release and goes away in 3.0.
#include "draw/CColor.h"

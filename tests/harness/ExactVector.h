#pragma once

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "math/CVector2.h"

// The vector's operations written from their single-precision definitions in a way no compiler
// flag can change: each product is stored through a volatile float, which rounds it to single
// precision and leaves the compiler nothing to fuse with the sum that follows.
namespace exact {

inline float Mul(float a, float b) {
    volatile float product = a * b;
    return product;
}
inline float Dot(CVector2 v, CVector2 o) {
    const float xx = Mul(v.x, o.x);
    const float yy = Mul(v.y, o.y);
    return xx + yy;
}
inline float Cross(CVector2 v, CVector2 o) {
    const float xy = Mul(v.x, o.y);
    const float yx = Mul(v.y, o.x);
    return xy - yx;
}
inline float LengthSquared(CVector2 v) {
    return Dot(v, v);
}

inline unsigned Bits(float f) {
    unsigned u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}
inline std::string Hex(float f) {
    char text[32];
    std::snprintf(text, sizeof text, "%a", static_cast<double>(f));
    return text;
}

}  // namespace exact

// Compiled with floating-point contraction allowed (-ffp-contract=fast, and -mfma on x86): the
// way a caller may well build. The vector's results must not change with it.
#include <gtest/gtest.h>

#include "math/CVector2.h"
#include "support/ExactVector.h"

namespace {

// Operands whose products are inexact and where a fused multiply-add changes the result.
const CVector2 kV(-0x1.66af38p+0f, 0x1.4e4c24p-1f);
const CVector2 kO(0x1.326a74p+2f, 0x1.69d0ap+1f);

bool CpuHasFma() {
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("fma");
#else
    return true;  // elsewhere the instruction set has it and -mfma is not needed
#endif
}

// Whether this file's own a * b - c * d is fused: if not, the test below proves nothing.
bool ThisFileContracts() {
    volatile float x = kV.x, y = kV.y, ox = kO.x, oy = kO.y;
    const float a = x, b = y, c = ox, d = oy;
    return a * d - b * c != exact::Cross(kV, kO);
}

TEST(VectorUnderContraction, ResultsAreTheSinglePrecisionFormulas) {
    if (!CpuHasFma()) {
        GTEST_SKIP() << "this CPU has no fused multiply-add, so a caller's build cannot fuse";
    }
    if (!ThisFileContracts()) {
        GTEST_SKIP() << "the compiler did not fuse a * b - c * d here despite -ffp-contract=fast";
    }
    EXPECT_EQ(exact::Bits(kV.Cross(kO)), exact::Bits(exact::Cross(kV, kO)));
    EXPECT_EQ(exact::Bits(kV.Dot(kO)), exact::Bits(exact::Dot(kV, kO)));
    EXPECT_EQ(exact::Bits(kV.LengthSquared()), exact::Bits(exact::LengthSquared(kV)));
    EXPECT_EQ(kV.Cross(kV), 0.0f) << "a vector crossed with itself is exactly 0";
    const CVector2 l(0x1.aacce8p+1f, 0x1.cbd05ap+1f);
    EXPECT_EQ(exact::Bits(l.LengthSquared()), exact::Bits(exact::LengthSquared(l)));
}

}  // namespace

// Compiled with floating-point contraction allowed (-ffp-contract=fast, and -mfma on x86): the
// way a caller may well build. The vector's results must not change with it.
#include <gtest/gtest.h>

#include "harness/ExactVector.h"
#include "math/CVector2.h"

namespace {

// Operands whose products are inexact and where a fused multiply-add changes the result. They are
// read through volatile so that the compiler cannot work the results out while compiling.
volatile float gOperands[] = {-0x1.66af38p+0f, 0x1.4e4c24p-1f, 0x1.326a74p+2f,
                              0x1.69d0ap+1f,   0x1.aacce8p+1f, 0x1.cbd05ap+1f};
const CVector2 kV(gOperands[0], gOperands[1]);
const CVector2 kO(gOperands[2], gOperands[3]);

bool CpuHasFma() {
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("fma");
#else
    return true;  // elsewhere the instruction set has it and -mfma is not needed
#endif
}

// The references, kept out of line: inlined, their products would be shared with the calls under
// test, and a product with two uses is never fused.
struct Expected {
    float cross, crossBack, dot, lengthSquared;
};
[[gnu::noinline]] Expected Reference(CVector2 v, CVector2 o) {
    return {exact::Cross(v, o), exact::Cross(o, v), exact::Dot(v, o), exact::LengthSquared(v)};
}

// Whether this file's own a * b - c * d is fused: if not, the test below proves nothing.
bool ThisFileContracts() {
    const float a = gOperands[0], b = gOperands[1], c = gOperands[2], d = gOperands[3];
    return a * d - b * c != Reference(kV, kO).cross;
}

TEST(VectorUnderContraction, ResultsAreTheSinglePrecisionFormulas) {
    if (!CpuHasFma()) {
        GTEST_SKIP() << "this CPU has no fused multiply-add, so a caller's build cannot fuse";
    }
    if (!ThisFileContracts()) {
        GTEST_SKIP() << "the compiler did not fuse a * b - c * d here despite -ffp-contract=fast";
    }
    const Expected want = Reference(kV, kO);
    EXPECT_EQ(exact::Bits(kV.Cross(kO)), exact::Bits(want.cross));
    EXPECT_EQ(exact::Bits(kO.Cross(kV)), exact::Bits(want.crossBack));
    EXPECT_EQ(exact::Bits(kV.Dot(kO)), exact::Bits(want.dot));
    EXPECT_EQ(exact::Bits(kV.LengthSquared()), exact::Bits(want.lengthSquared));
    EXPECT_EQ(kV.Cross(kV), 0.0f) << "a vector crossed with itself is exactly 0";
    const CVector2 l(gOperands[4], gOperands[5]);
    EXPECT_EQ(exact::Bits(l.LengthSquared()), exact::Bits(Reference(l, l).lengthSquared));
}

}  // namespace

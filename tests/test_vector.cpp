#include <gtest/gtest.h>

#include <cmath>

#include "math/CVector2.h"

namespace {

constexpr float kHalfPi = 1.57079632679489661923f;

TEST(Vector, LengthsProductsAndAngleOfThreeFour) {
    const CVector2 v(3.0f, 4.0f);
    EXPECT_EQ(v.LengthSquared(), 25.0f);
    EXPECT_EQ(v.Length(), 5.0f);
    EXPECT_EQ(v.Dot(CVector2(1.0f, 0.0f)), 3.0f);
    EXPECT_EQ(v.Cross(CVector2(1.0f, 0.0f)), -4.0f);
    EXPECT_EQ(v.Angle(), static_cast<float>(std::atan2(4.0, 3.0)));
    EXPECT_EQ(CVector2(0.0f, 0.0f).Angle(), 0.0f);
    EXPECT_EQ(CVector2(-1.0f, 0.0f).Angle(), static_cast<float>(std::atan2(0.0, -1.0)));
}

TEST(Vector, ArithmeticOperatorsAndTheirCompoundForms) {
    const CVector2 a(1.5f, -2.0f);
    const CVector2 b(0.25f, 4.0f);
    struct Case {
        const char* what;
        CVector2 got;
        CVector2 want;
    };
    CVector2 plus = a, minus = a, times = a, over = a, scaled = a;
    plus += b;
    minus -= b;
    times *= 3.0f;
    over /= 4.0f;
    scaled.Scale(b);
    const Case cases[] = {
        {"a + b", a + b, {1.75f, 2.0f}},   {"a += b", plus, {1.75f, 2.0f}},
        {"a - b", a - b, {1.25f, -6.0f}},  {"a -= b", minus, {1.25f, -6.0f}},
        {"-a", -a, {-1.5f, 2.0f}},         {"a * 3", a * 3.0f, {4.5f, -6.0f}},
        {"a *= 3", times, {4.5f, -6.0f}},  {"a / 4", a / 4.0f, {0.375f, -0.5f}},
        {"a /= 4", over, {0.375f, -0.5f}}, {"a.Scale(b)", scaled, {0.375f, -8.0f}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got.x, c.want.x) << c.what;
        EXPECT_EQ(c.got.y, c.want.y) << c.what;
    }
    // Compound operators hand back the vector itself, so they chain.
    CVector2 chained(1.0f, 1.0f);
    (chained += b) *= 2.0f;
    EXPECT_EQ(chained.x, 2.5f);
    EXPECT_EQ(chained.y, 10.0f);
}

TEST(Vector, NormalizeGivesUnitLengthInSinglePrecision) {
    CVector2 v(3.0f, 4.0f);
    v.Normalize();
    EXPECT_EQ(v.x, 3.0f / 5.0f);
    EXPECT_EQ(v.y, 4.0f / 5.0f);
    CVector2 zero(0.0f, 0.0f);
    zero.Normalize();
    EXPECT_TRUE(std::isnan(zero.x) && std::isnan(zero.y));
}

TEST(Vector, SetAngleKeepsTheLength) {
    CVector2 v(2.0f, 0.0f);
    v.SetAngle(kHalfPi);
    EXPECT_NEAR(v.x, 0.0f, 1e-6f);
    EXPECT_EQ(v.y, 2.0f);
    CVector2 w(3.0f, 4.0f);
    w.SetAngle(2.0f * kHalfPi);  // pointing left
    EXPECT_FLOAT_EQ(w.x, -5.0f);
    EXPECT_NEAR(w.y, 0.0f, 1e-5f);
}

// A positive angle turns +x toward +y: clockwise on a screen whose y axis points down.
TEST(Vector, RotateTurnsClockwiseOnTheScreen) {
    struct Case {
        CVector2 from;
        float angle;
        CVector2 want;
    };
    const Case cases[] = {
        {{1.0f, 0.0f}, kHalfPi, {0.0f, 1.0f}},   // right turns to down
        {{0.0f, 1.0f}, kHalfPi, {-1.0f, 0.0f}},  // down turns to left
        {{0.0f, 1.0f}, -kHalfPi, {1.0f, 0.0f}},  // a negative angle turns back
        {{3.0f, 4.0f}, 2.0f * kHalfPi, {-3.0f, -4.0f}},
    };
    for (const Case& c : cases) {
        CVector2 v = c.from;
        v.Rotate(c.angle);
        EXPECT_NEAR(v.x, c.want.x, 1e-6f) << c.from.x << "," << c.from.y << " by " << c.angle;
        EXPECT_NEAR(v.y, c.want.y, 1e-6f) << c.from.x << "," << c.from.y << " by " << c.angle;
    }
}

// The picture's thirds must come out exact, or the truncated columns shift by one.
TEST(Vector, ThirdsOfTheSegmentAreExact) {
    const CVector2 d = CVector2(639.0f, 240.0f) - CVector2(0.0f, 240.0f);
    EXPECT_EQ(d.x, 639.0f);
    EXPECT_EQ(d.y, 0.0f);
    const CVector2 first = (d * 1.0f) / 3.0f;
    const CVector2 second = (d * 2.0f) / 3.0f;
    EXPECT_EQ(first.x, 213.0f);
    EXPECT_EQ(first.y, 0.0f);
    EXPECT_EQ(second.x, 426.0f);
    EXPECT_EQ(second.y, 0.0f);
}

}  // namespace

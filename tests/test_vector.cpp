#include <gtest/gtest.h>

#include <cmath>

#include "harness/ExactVector.h"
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

// The zero vector has no one angle: the signs of its zeros choose among atan2's four answers.
TEST(Vector, AngleOfTheZeroVectorFollowsTheSignsOfItsZeros) {
    const float pi = static_cast<float>(3.14159265358979323846);
    struct Case {
        CVector2 v;
        float angle;
    };
    const Case cases[] = {
        {{+0.0f, +0.0f}, +0.0f},
        {{+0.0f, -0.0f}, -0.0f},
        {{-0.0f, +0.0f}, pi},
        {{-0.0f, -0.0f}, -pi},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(exact::Hex(c.v.Angle()), exact::Hex(c.angle))
            << "(" << exact::Hex(c.v.x) << ", " << exact::Hex(c.v.y) << ")";
    }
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

// Operands where every product is inexact, and where fusing one product into the sum (a
// multiply-add) would change the single-precision result; found by a search over random floats.
struct Pair {
    CVector2 v, o;
};
// clang-format off
const Pair kRagged[] = {
    {{-0x1.66af38p+0f, 0x1.4e4c24p-1f}, {0x1.326a74p+2f, 0x1.69d0ap+1f}},
    {{0x1.706392p-2f, 0x1.22c10cp+1f}, {0x1.ac1002p+0f, -0x1.def1ap-3f}},
    {{-0x1.5db3d4p-1f, 0x1.fa7dbep-3f}, {-0x1.4105fp+0f, -0x1.c8fd6p+1f}},
    {{-0x1.e86cfcp+0f, 0x1.77dcd4p+3f}, {0x1.979c3p+0f, -0x1.4ade3p+3f}},
    {{0x1.aacce8p+1f, 0x1.cbd05ap+1f}, {-0x1.258a24p-2f, 0x1.56732ep-1f}},
};
// clang-format on

TEST(Vector, ProductsAndLengthsAreTheSinglePrecisionFormulasToTheBit) {
    for (const Pair& p : kRagged) {
        const CVector2 v = p.v, o = p.o;
        SCOPED_TRACE("v = (" + exact::Hex(v.x) + ", " + exact::Hex(v.y) + "), o = (" +
                     exact::Hex(o.x) + ", " + exact::Hex(o.y) + ")");
        EXPECT_EQ(exact::Bits(v.Dot(o)), exact::Bits(exact::Dot(v, o)));
        EXPECT_EQ(exact::Bits(v.Cross(o)), exact::Bits(exact::Cross(v, o)));
        EXPECT_EQ(exact::Bits(o.Cross(v)), exact::Bits(exact::Cross(o, v)));
        EXPECT_EQ(v.Cross(v), 0.0f) << "a vector crossed with itself is exactly 0";
        EXPECT_EQ(exact::Bits(v.LengthSquared()), exact::Bits(exact::LengthSquared(v)));
        EXPECT_EQ(exact::Bits(o.LengthSquared()), exact::Bits(exact::LengthSquared(o)));
        // Length: the square root, taken in double, of the single-precision x*x + y*y.
        const float length =
            static_cast<float>(std::sqrt(static_cast<double>(exact::LengthSquared(v))));
        EXPECT_EQ(exact::Bits(v.Length()), exact::Bits(length));
        // Normalize divides each component by that one length.
        CVector2 n = v;
        n.Normalize();
        EXPECT_EQ(exact::Bits(n.x), exact::Bits(v.x / length));
        EXPECT_EQ(exact::Bits(n.y), exact::Bits(v.y / length));
        // Angle: atan2 in double of the components, rounded once.
        EXPECT_EQ(exact::Bits(v.Angle()),
                  exact::Bits(static_cast<float>(
                      std::atan2(static_cast<double>(v.y), static_cast<double>(v.x)))));
        // Component-wise operations: one rounding each.
        CVector2 scaled = v;
        scaled.Scale(o);
        EXPECT_EQ(exact::Bits(scaled.x), exact::Bits(exact::Mul(v.x, o.x)));
        EXPECT_EQ(exact::Bits(scaled.y), exact::Bits(exact::Mul(v.y, o.y)));
        EXPECT_EQ(exact::Bits((v * o.x).y), exact::Bits(exact::Mul(v.y, o.x)));
        EXPECT_EQ(exact::Bits((v / o.y).x), exact::Bits(v.x / o.y));
        EXPECT_EQ(exact::Bits((v + o).x), exact::Bits(v.x + o.x));
        EXPECT_EQ(exact::Bits((v - o).y), exact::Bits(v.y - o.y));
    }
}

// SetAngle: cos and sin of the angle in double, times the single-precision length in double,
// rounded once. Rotate: cos and sin rounded to single precision first, then c*x - s*y and
// s*x + c*y in single precision from the old components.
TEST(Vector, SetAngleAndRotateFollowTheirRoundingPointsToTheBit) {
    const float angles[] = {0.5f, -2.75f, 1.0e-3f, 3.0f, kHalfPi};
    for (const Pair& p : kRagged) {
        for (const float angle : angles) {
            const CVector2 v = p.v;
            SCOPED_TRACE("v = (" + exact::Hex(v.x) + ", " + exact::Hex(v.y) + "), angle " +
                         exact::Hex(angle));
            const double a = static_cast<double>(angle);

            CVector2 pointed = v;
            pointed.SetAngle(angle);
            const auto length = static_cast<double>(v.Length());
            EXPECT_EQ(exact::Bits(pointed.x),
                      exact::Bits(static_cast<float>(std::cos(a) * length)));
            EXPECT_EQ(exact::Bits(pointed.y),
                      exact::Bits(static_cast<float>(std::sin(a) * length)));

            CVector2 turned = v;
            turned.Rotate(angle);
            const auto c = static_cast<float>(std::cos(a));
            const auto s = static_cast<float>(std::sin(a));
            const float cx = exact::Mul(c, v.x), sy = exact::Mul(s, v.y);
            const float sx = exact::Mul(s, v.x), cy = exact::Mul(c, v.y);
            EXPECT_EQ(exact::Bits(turned.x), exact::Bits(cx - sy));
            EXPECT_EQ(exact::Bits(turned.y), exact::Bits(sx + cy));
        }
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

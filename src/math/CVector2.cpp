/*
 * Does float arithmetic on a 2D vector, with Length, Normalize and SetAngle all resting on
 * LengthSquared, and widens to double around the square root and trigonometric calls.
 */
#include "math/CVector2.h"

#include <cmath>

CVector2 CVector2::operator+(const CVector2& o) const {
    return {x + o.x, y + o.y};
}

CVector2 CVector2::operator-(const CVector2& o) const {
    return {x - o.x, y - o.y};
}

CVector2 CVector2::operator-() const {
    return {-x, -y};
}

CVector2 CVector2::operator*(float s) const {
    return {x * s, y * s};
}

CVector2 CVector2::operator/(float s) const {
    return {x / s, y / s};
}

CVector2& CVector2::operator+=(const CVector2& o) {
    x += o.x;
    y += o.y;
    return *this;
}

CVector2& CVector2::operator-=(const CVector2& o) {
    x -= o.x;
    y -= o.y;
    return *this;
}

CVector2& CVector2::operator*=(float s) {
    x *= s;
    y *= s;
    return *this;
}

CVector2& CVector2::operator/=(float s) {
    x /= s;
    y /= s;
    return *this;
}

void CVector2::Scale(const CVector2& o) {
    x *= o.x;
    y *= o.y;
}

float CVector2::LengthSquared() const {
    return x * x + y * y;
}

float CVector2::Dot(const CVector2& o) const {
    return x * o.x + y * o.y;
}

// Signed: (1, 0) with (0, 1) gives 1, and swapping the operands gives -1.
float CVector2::Cross(const CVector2& o) const {
    return x * o.y - y * o.x;
}

float CVector2::Length() const {
    return static_cast<float>(std::sqrt(static_cast<double>(LengthSquared())));
}

// Radians from -pi to pi; atan2 takes y first, so (0, 1) gives about 1.57.
float CVector2::Angle() const {
    return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
}

void CVector2::SetAngle(float angle) {
    // Taken before x and y are overwritten, so the turned vector keeps its length.
    const auto length = static_cast<double>(Length());
    x = static_cast<float>(std::cos(static_cast<double>(angle)) * length);
    y = static_cast<float>(std::sin(static_cast<double>(angle)) * length);
}

void CVector2::Normalize() {
    const float length = Length();
    x /= length;
    y /= length;
}

void CVector2::Rotate(float angle) {
    const auto c = static_cast<float>(std::cos(static_cast<double>(angle)));
    const auto s = static_cast<float>(std::sin(static_cast<double>(angle)));
    // The y line needs x from before the turn: (1, 0) by a quarter turn becomes about (0, 1), but
    // with the new x it would collapse to about (0, 0).
    const float oldX = x;
    x = c * x - s * y;
    y = s * oldX + c * y;
}

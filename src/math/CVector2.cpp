#include "math/CVector2.h"

#include <cmath>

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

float CVector2::Length() const {
    return static_cast<float>(std::sqrt(static_cast<double>(LengthSquared())));
}

float CVector2::Angle() const {
    return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
}

void CVector2::SetAngle(float angle) {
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
    const float oldX = x;
    x = c * x - s * y;
    y = s * oldX + c * y;
}

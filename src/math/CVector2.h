#pragma once

// A point or direction in the plane, in single precision. In pixel terms x grows to the right
// and y downward. Every result is rounded to single precision. Nothing checks its input: dividing
// by zero or normalising the zero vector gives IEEE infinities or NaNs.
//
// The operations are compiled out of line, in the library, without contraction of a * b + c into
// a fused multiply-add: a caller's flags (-mfma, -march=native, -ffp-contract=fast, or simply
// compiling for a target whose compiler contracts by default) cannot change a result.
struct CVector2 {
    float x = 0.0f;
    float y = 0.0f;

    CVector2() = default;
    CVector2(float x_, float y_) : x(x_), y(y_) {}

    CVector2 operator+(const CVector2& o) const;
    CVector2 operator-(const CVector2& o) const;
    CVector2 operator-() const;
    CVector2 operator*(float s) const;
    CVector2 operator/(float s) const;

    CVector2& operator+=(const CVector2& o);
    CVector2& operator-=(const CVector2& o);
    CVector2& operator*=(float s);
    CVector2& operator/=(float s);

    // Component-wise product, in place.
    void Scale(const CVector2& o);

    float LengthSquared() const;
    float Length() const;
    float Dot(const CVector2& o) const;
    // The z of the 3D cross product: positive when o lies clockwise of this on the screen.
    float Cross(const CVector2& o) const;

    // atan2(y, x) in radians, in [-pi, pi] (pi rounded to single precision). The zero vector's
    // angle follows the signs of its zeros as atan2's does: (x, y) = (+0, +0) gives +0, (+0, -0)
    // gives -0, (-0, +0) gives pi and (-0, -0) gives -pi.
    float Angle() const;
    // Points the vector at `angle` radians, keeping its length.
    void SetAngle(float angle);
    // Scales the vector to length 1.
    void Normalize();
    // Turns the vector by `angle` radians: a positive angle turns from +x toward +y, which on the
    // screen, with y downward, is clockwise.
    void Rotate(float angle);
};

#pragma once
// Rotation quaternion x, y, z, w (16 packed bytes; identity (0, 0, 0, 1)).
// Products are Hamilton products and a * b applies b first; a rotation q turns
// a vector v into q v q^-1. Euler angles are radians applied about z, then x,
// then y, i.e. the quaternion qy * qx * qz.
//
// Normalize and Lerp divide without a zero check (hot paths feed them unit or
// near-unit quaternions); NormalizeSafe is for values from outside.
#include <cmath>

#include "Runtime/MathTypes/Matrix3x3.h"
#include "Runtime/MathTypes/Vector3.h"

struct Quaternionf
{
    float x, y, z, w;

    constexpr Quaternionf() : x(0.0f), y(0.0f), z(0.0f), w(1.0f) {}
    constexpr Quaternionf(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}

    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }
    float* GetPtr() { return &x; }
    const float* GetPtr() const { return &x; }

    friend constexpr bool operator==(const Quaternionf& a, const Quaternionf& b)
    {
        return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
    }
    friend constexpr bool operator!=(const Quaternionf& a, const Quaternionf& b) { return !(a == b); }

    static constexpr Quaternionf identity() { return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f); }
};

static_assert(sizeof(Quaternionf) == 16, "Quaternionf is four packed floats");

// Component-wise arithmetic (4-vector algebra, not rotation composition).
inline Quaternionf operator+(const Quaternionf& a, const Quaternionf& b)
{
    return Quaternionf(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w);
}
inline Quaternionf operator-(const Quaternionf& a, const Quaternionf& b)
{
    return Quaternionf(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w);
}
inline Quaternionf operator-(const Quaternionf& a)
{
    return Quaternionf(-a.x, -a.y, -a.z, -a.w);
}
inline Quaternionf operator*(const Quaternionf& a, float s)
{
    return Quaternionf(a.x * s, a.y * s, a.z * s, a.w * s);
}
inline Quaternionf operator*(float s, const Quaternionf& a)
{
    return a * s;
}
inline Quaternionf operator/(const Quaternionf& a, float s)
{
    return Quaternionf(a.x / s, a.y / s, a.z / s, a.w / s);
}

inline float Dot(const Quaternionf& a, const Quaternionf& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
inline float SqrMagnitude(const Quaternionf& q)
{
    return Dot(q, q);
}
inline float Magnitude(const Quaternionf& q)
{
    return std::sqrt(SqrMagnitude(q));
}

// The Hamilton product a * b.
inline Quaternionf QuaternionProduct(const Quaternionf& a, const Quaternionf& b)
{
    return Quaternionf(
        a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
        a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}
inline Quaternionf operator*(const Quaternionf& a, const Quaternionf& b)
{
    return QuaternionProduct(a, b);
}

inline Quaternionf QuaternionConjugate(const Quaternionf& q)
{
    return Quaternionf(-q.x, -q.y, -q.z, q.w);
}

// No zero check.
inline Quaternionf Normalize(const Quaternionf& q)
{
    return q / Magnitude(q);
}

// Shorter than 0.00001 gives the identity.
inline Quaternionf NormalizeSafe(const Quaternionf& q)
{
    float length = Magnitude(q);
    if (length < 0.00001f)
        return Quaternionf::identity();
    return q / length;
}

// Normalised linear blend along the shorter arc (b is negated when a . b < 0).
inline Quaternionf Lerp(const Quaternionf& a, const Quaternionf& b, float t)
{
    Quaternionf target = Dot(a, b) < 0.0f ? -b : b;
    return Normalize(a + (target - a) * t);
}

// axis must be unit length.
inline Quaternionf AxisAngleToQuaternion(const Vector3f& axis, float angle)
{
    float halfAngle = angle * 0.5f;
    float s = std::sin(halfAngle);
    return Quaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(halfAngle));
}

// q v q^-1 for a unit quaternion q.
Vector3f RotateVectorByQuat(const Quaternionf& q, const Vector3f& v);

// Spherical interpolation along the shorter arc; at cosines of 0.95 or more the
// normalised linear blend. t = 1 gives b or -b, whichever is nearer to a.
Quaternionf QuaternionSlerp(const Quaternionf& a, const Quaternionf& b, float t);

Quaternionf QuaternionFromEuler(const Vector3f& euler);
// Angles wrapped once into [0, 2 pi); see Matrix3x3f::ExtractEuler for the poles.
Vector3f EulerFromQuaternion(const Quaternionf& q);

// The rotation matrix of a unit quaternion.
Matrix3x3f QuaternionToMatrix3x3(const Quaternionf& q);
// A rotation matrix to a unit quaternion (Shoemake's method, then normalised).
Quaternionf MatrixToQuaternion(const Matrix3x3f& m);

// The rotation turning the unit vector from into the unit vector to.
Quaternionf QuaternionFromToUnit(const Vector3f& from, const Vector3f& to);
// As QuaternionFromToUnit for vectors of any length; a nearly zero vector gives the identity.
Quaternionf QuaternionFromTo(const Vector3f& from, const Vector3f& to);

namespace Quaternion
{
// The rotation whose z axis points along forward with y towards up. False, with
// out untouched, when no such rotation can be built (see LookRotationToMatrix).
bool LookRotation(const Vector3f& forward, const Vector3f& up, Quaternionf& out);
} // namespace Quaternion

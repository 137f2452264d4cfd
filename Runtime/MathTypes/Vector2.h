/*
 * Defines the vector with its in-place operators and constants, then the free functions that build
 * new values from it; Magnitude rests on SqrMagnitude, which rests on Dot.
 */
#pragma once
// Two-component float vector. Plain value type: 8 bytes, x then y, no padding,
// so arrays of it can be handed to the graphics device and to scripts as they are.
#include <cmath>

#include "Runtime/MathTypes/FloatConversion.h"

struct Vector2f
{
    float x, y;

    constexpr Vector2f() : x(0.0f), y(0.0f) {}
    constexpr Vector2f(float inX, float inY) : x(inX), y(inY) {}

    // Counts floats from x, so it depends on y following directly. i must be 0 or 1 and is not
    // checked.
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    Vector2f& operator+=(const Vector2f& v)
    {
        x += v.x;
        y += v.y;
        return *this;
    }
    Vector2f& operator-=(const Vector2f& v)
    {
        x -= v.x;
        y -= v.y;
        return *this;
    }
    Vector2f& operator*=(float s)
    {
        x *= s;
        y *= s;
        return *this;
    }
    // There is no zero test: dividing by 0 gives infinities or NaNs.
    Vector2f& operator/=(float s)
    {
        x /= s;
        y /= s;
        return *this;
    }

    // Exact comparison without tolerance: 0 equals -0, and a vector holding a NaN differs even
    // from itself.
    friend constexpr bool operator==(const Vector2f& a, const Vector2f& b)
    {
        return a.x == b.x && a.y == b.y;
    }
    friend constexpr bool operator!=(const Vector2f& a, const Vector2f& b) { return !(a == b); }

    // The class is still incomplete here, so members of its own type can only be declared; the
    // constexpr definitions follow it.
    static const float infinity;
    static const Vector2f infinityVec;
    static const Vector2f zero;
    static const Vector2f xAxis;
    static const Vector2f yAxis;
};

// Being inline, these definitions can appear in each source file that includes the header.
inline constexpr float Vector2f::infinity = kFloatInfinity;
inline constexpr Vector2f Vector2f::infinityVec{kFloatInfinity, kFloatInfinity};
inline constexpr Vector2f Vector2f::zero{0.0f, 0.0f};
inline constexpr Vector2f Vector2f::xAxis{1.0f, 0.0f};
inline constexpr Vector2f Vector2f::yAxis{0.0f, 1.0f};

static_assert(sizeof(Vector2f) == 8, "Vector2f is two packed floats");

inline Vector2f operator+(const Vector2f& a, const Vector2f& b)
{
    return Vector2f(a.x + b.x, a.y + b.y);
}
inline Vector2f operator-(const Vector2f& a, const Vector2f& b)
{
    return Vector2f(a.x - b.x, a.y - b.y);
}
inline Vector2f operator-(const Vector2f& a)
{
    return Vector2f(-a.x, -a.y);
}
inline Vector2f operator*(const Vector2f& a, float s)
{
    return Vector2f(a.x * s, a.y * s);
}
inline Vector2f operator*(float s, const Vector2f& a)
{
    return Vector2f(a.x * s, a.y * s);
}
inline Vector2f operator/(const Vector2f& a, float s)
{
    return Vector2f(a.x / s, a.y / s);
}

inline float Dot(const Vector2f& a, const Vector2f& b)
{
    return a.x * b.x + a.y * b.y;
}
// Enough for comparing lengths, without the square root.
inline float SqrMagnitude(const Vector2f& v)
{
    return Dot(v, v);
}
// For (3, 4) this is the root of 25, so 5. Very large components overflow to infinity when
// squared.
inline float Magnitude(const Vector2f& v)
{
    return std::sqrt(SqrMagnitude(v));
}
// Multiplies per component: (2, 3) and (4, 5) give (8, 15), where Dot gives 23.
inline Vector2f Scale(const Vector2f& a, const Vector2f& b)
{
    return Vector2f(a.x * b.x, a.y * b.y);
}

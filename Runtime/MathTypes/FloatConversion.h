#pragma once
// Float constants and the degree/radian conversions. The conversions are
// evaluated in single precision in a fixed order: saved data and game code
// were produced with exactly these roundings, so do not "simplify" them into
// a single multiplication.
#include <cmath>
#include <limits>

inline constexpr float kPI = 3.14159265358979323846f;
// The float nearest pi / 2 (1.5707964f).
inline constexpr float kHalfPI = 1.57079632679489661923f;
// The float nearest 2 pi (6.2831855f).
inline constexpr float kTwoPI = 6.28318530717958647692f;
inline constexpr float kFloatInfinity = std::numeric_limits<float>::infinity();

// (x / 360 + x / 360) * pi
inline float DegreesToRadians(float x)
{
    float f = x / 360.0f;
    return (f + f) * kPI;
}

// (x * 0.5 / pi) * 360
inline float RadiansToDegrees(float x)
{
    return (x * 0.5f / kPI) * 360.0f;
}

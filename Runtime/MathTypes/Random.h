#pragma once
// XorShift128: the engine's four-word xorshift generator, and the draws built
// on it. The scripting API keeps one instance, the particle systems three.
// An instance is not guarded: each belongs to one thread (the main thread).
#include <cmath>

#include "Runtime/MathTypes/Vector3.h"
#include "Runtime/Utilities/BaseTypes.h"

struct XorShift128
{
    UInt32 x = 0, y = 0, z = 0, w = 0;

    XorShift128() = default;
    explicit XorShift128(UInt32 seed) { SetSeed(seed); }

    void SetSeed(UInt32 seed)
    {
        x = seed;
        y = x * 1812433253u + 1u;
        z = y * 1812433253u + 1u;
        w = z * 1812433253u + 1u;
    }

    UInt32 Next()
    {
        const UInt32 t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    }
};

// The low 23 bits of a draw over 8388607: 0 .. 1 with both ends reachable.
inline float RandomUnitFloat(XorShift128& random)
{
    const float kScale = 1.0f / 8388607.0f;
    return static_cast<float>(random.Next() & 0x7FFFFFu) * kScale;
}

// (1 - t) * max + t * min; reversed or negative ranges are taken as they are.
inline float RandomRange(XorShift128& random, float min, float max)
{
    const float t = RandomUnitFloat(random);
    return (1.0f - t) * max + t * min;
}

// a + (draw mod (b - a)) for a < b, a - (draw mod (a - b)) for a > b, and a
// without a draw when they are equal; the spans are taken unsigned.
inline int RandomRangeInt(XorShift128& random, int a, int b)
{
    if (a < b)
        return static_cast<int>(static_cast<UInt32>(a) + random.Next() % (static_cast<UInt32>(b) - static_cast<UInt32>(a)));
    if (a > b)
        return static_cast<int>(static_cast<UInt32>(a) - random.Next() % (static_cast<UInt32>(a) - static_cast<UInt32>(b)));
    return a;
}

inline Vector3f RandomOnUnitSphere(XorShift128& random)
{
    const float z = RandomRange(random, -1.0f, 1.0f);
    const float angle = RandomRange(random, 0.0f, 6.2831855f);
    const float r = std::sqrt(1.0f - z * z);
    return Vector3f(r * std::cos(angle), r * std::sin(angle), z);
}

inline Vector3f RandomInsideUnitSphere(XorShift128& random)
{
    const Vector3f p = RandomOnUnitSphere(random);
    return p * std::pow(RandomUnitFloat(random), 0.33333334f);
}

inline Vector3f RandomInsideEllipsoid(XorShift128& random, const Vector3f& halfAxes)
{
    return Scale(RandomInsideUnitSphere(random), halfAxes);
}

// A point between the inner fraction and the whole of the ellipsoid.
inline Vector3f RandomInEllipsoidShell(XorShift128& random, const Vector3f& halfAxes, float innerFraction)
{
    const Vector3f p = RandomOnUnitSphere(random);
    const float k = std::pow(RandomRange(random, innerFraction, 1.0f), 0.33333334f);
    return Vector3f(p.x * halfAxes.x * k, p.y * halfAxes.y * k, p.z * halfAxes.z * k);
}

#pragma once
// Small numeric helpers of the legacy particle system: the sideways offset of
// a stretched particle's quad (the x and y of a cross product, normalised and
// scaled).
#include <cmath>

#include "Runtime/MathTypes/Color.h"
#include "Runtime/MathTypes/Vector2.h"
#include "Runtime/MathTypes/Vector3.h"
#include "Runtime/Utilities/BaseTypes.h"

// LerpColorRGBA32, the colour blend, lives in Color.h.

// Length 1, or (0, 0) for the zero vector; no epsilon (a NaN length stays NaN).
inline Vector2f NormalizeXY(const Vector2f& v)
{
    const float s = v.x * v.x + v.y * v.y;
    const float k = s != 0.0f ? 1.0f / std::sqrt(s) : 0.0f;
    return Vector2f(v.x * k, v.y * k);
}

// The x and y of a x b, normalised, times scale; (0, 0) when they are both 0.
inline Vector2f ScaledCrossXY(const Vector3f& a, const Vector3f& b, float scale)
{
    const Vector2f n = NormalizeXY(Vector2f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z));
    return Vector2f(n.x * scale, n.y * scale);
}

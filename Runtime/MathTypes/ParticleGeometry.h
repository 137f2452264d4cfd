#pragma once
// Small numeric helpers of the legacy particle system: blending two 32-bit
// colours by an integer weight, and the sideways offset of a stretched
// particle's quad (the x and y of a cross product, normalised and scaled).
#include <cmath>
#include <cstring>

#include "Runtime/MathTypes/Color.h"
#include "Runtime/MathTypes/Vector2.h"
#include "Runtime/MathTypes/Vector3.h"
#include "Runtime/Utilities/BaseTypes.h"

// Each channel a + floor(t * (b - a) / 256), t in 0..256: t = 0 gives a, 256
// gives b, and the result never leaves the range between the two. The channels
// go two at a time through one 32-bit word (bytes 0 and 2, then 1 and 3); the
// borrows of negative differences vanish under the masks.
inline ColorRGBA32 LerpColorRGBA32(const ColorRGBA32& a, const ColorRGBA32& b, UInt32 t)
{
    UInt32 wa, wb;
    std::memcpy(&wa, &a, 4);
    std::memcpy(&wb, &b, 4);
    const UInt32 evenA = wa & 0x00FF00FFu, evenB = wb & 0x00FF00FFu;
    const UInt32 oddA = (wa >> 8) & 0x00FF00FFu, oddB = (wb >> 8) & 0x00FF00FFu;
    const UInt32 even = (evenA + (((evenB - evenA) * t) >> 8)) & 0x00FF00FFu;
    const UInt32 odd = ((oddA + (((oddB - oddA) * t) >> 8)) & 0x00FF00FFu) << 8;
    const UInt32 word = even | odd;
    ColorRGBA32 result;
    std::memcpy(&result, &word, 4);
    return result;
}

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

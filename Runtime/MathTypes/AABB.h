#pragma once
// Axis-aligned box as centre and extent (half the size along each axis),
// serialized as "m_Center" then "m_Extent" (24 packed bytes).
#include "Runtime/MathTypes/Vector3.h"

struct AABB
{
    Vector3f m_Center;
    Vector3f m_Extent;

    constexpr AABB() {}
    constexpr AABB(const Vector3f& center, const Vector3f& extent) : m_Center(center), m_Extent(extent) {}

    Vector3f GetMin() const { return m_Center - m_Extent; }
    Vector3f GetMax() const { return m_Center + m_Extent; }

    friend bool operator==(const AABB& a, const AABB& b)
    {
        return a.m_Center == b.m_Center && a.m_Extent == b.m_Extent;
    }
    friend bool operator!=(const AABB& a, const AABB& b) { return !(a == b); }
};

static_assert(sizeof(AABB) == 24, "AABB is two packed Vector3f");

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

// An accumulating box: min and max, empty (min +inf, max -inf) after Init.
struct MinMaxBox
{
    Vector3f m_Min;
    Vector3f m_Max;

    void Init()
    {
        m_Min = Vector3f(kFloatInfinity, kFloatInfinity, kFloatInfinity);
        m_Max = Vector3f(-kFloatInfinity, -kFloatInfinity, -kFloatInfinity);
    }
    void Encapsulate(const Vector3f& p)
    {
        m_Min = Vector3f(p.x < m_Min.x ? p.x : m_Min.x, p.y < m_Min.y ? p.y : m_Min.y, p.z < m_Min.z ? p.z : m_Min.z);
        m_Max = Vector3f(p.x > m_Max.x ? p.x : m_Max.x, p.y > m_Max.y ? p.y : m_Max.y, p.z > m_Max.z ? p.z : m_Max.z);
    }
    void ToAABB(AABB& out) const
    {
        out.m_Center = (m_Min + m_Max) * 0.5f;
        out.m_Extent = (m_Max - m_Min) * 0.5f;
    }
};

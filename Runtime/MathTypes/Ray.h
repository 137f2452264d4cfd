#pragma once
// A half-line: origin and direction, 24 packed bytes (scripts read the record
// by layout). The direction is normally of unit length; nothing here enforces
// it, so whoever builds a ray from outside data normalises first.
#include "Runtime/MathTypes/Vector3.h"

struct Ray
{
    Vector3f m_Origin;
    Vector3f m_Direction;

    Ray() = default;
    Ray(const Vector3f& origin, const Vector3f& direction) : m_Origin(origin), m_Direction(direction) {}

    const Vector3f& GetOrigin() const { return m_Origin; }
    const Vector3f& GetDirection() const { return m_Direction; }
};

static_assert(sizeof(Ray) == 24, "Ray is two packed Vector3f");

#pragma once
// Conversions between the engine's math types and the physics kit's.
#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/MathTypes/Matrix4x4.h"
#include "Runtime/MathTypes/Quaternion.h"
#include "Runtime/MathTypes/Ray.h"
#include "Runtime/MathTypes/Vector3.h"

inline PhysicsKit::Vec3 ToKit(const Vector3f& v)
{
    return PhysicsKit::Vec3{v.x, v.y, v.z};
}
inline Vector3f FromKit(const PhysicsKit::Vec3& v)
{
    return Vector3f(v.x, v.y, v.z);
}
inline PhysicsKit::Quat ToKit(const Quaternionf& q)
{
    return PhysicsKit::Quat{q.x, q.y, q.z, q.w};
}
inline Quaternionf FromKit(const PhysicsKit::Quat& q)
{
    return Quaternionf(q.x, q.y, q.z, q.w);
}
inline PhysicsKit::Ray ToKit(const Ray& ray)
{
    return PhysicsKit::Ray{ToKit(ray.m_Origin), ToKit(ray.m_Direction)};
}

// Rotation rows from the upper-left 3x3, translation from the last column.
inline PhysicsKit::Mat34 MatrixToNxMat34(const Matrix4x4f& m)
{
    PhysicsKit::Mat34 pose;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            pose.m[r][c] = m.Get(r, c);
    pose.t = PhysicsKit::Vec3{m.Get(0, 3), m.Get(1, 3), m.Get(2, 3)};
    return pose;
}

PhysicsKit::Mat34 PoseFromPositionRotation(const Vector3f& position, const Quaternionf& rotation);

// Rotation, translation and the last element finite; the bottom row's first three are not examined.
bool IsFiniteMatrix(const Matrix4x4f& m);

/*
 * Moves centre-and-extent boxes between spaces and tests them against points, spheres, planes and
 * other boxes. A transform treats the centre as a point and runs the extent through absolute
 * matrix terms, so the result is the axis-aligned box around the transformed one and may be looser
 * than the shape inside. The sphere test builds on the squared point distance, the frustum test on
 * the plane loop. Nothing here keeps state, and only EncapsulateAABB edits its argument.
 */
#include "Runtime/GfxDevice/opengles/AABBUtility.h"

#include <algorithm>
#include <cmath>

namespace
{
// Column-major rotation matrix of a quaternion, products in single precision.
Matrix3x3f RotationMatrix(const Quaternionf& q)
{
    // Expects a unit quaternion; nothing divides by its length, and another length would not give
    // a rotation. A quarter turn about z, (0, 0, 0.707, 0.707), makes the first column about (0,
    // 1, 0), so x maps to y.
    const float x2 = q.x * 2.0f, y2 = q.y * 2.0f, z2 = q.z * 2.0f;
    const float data[9] = {
        1.0f - (q.y * y2 + q.z * z2), q.x * y2 + q.w * z2,          q.x * z2 - q.w * y2,
        q.x * y2 - q.w * z2,          1.0f - (q.x * x2 + q.z * z2), q.y * z2 + q.w * x2,
        q.x * z2 + q.w * y2,          q.y * z2 - q.w * x2,          1.0f - (q.x * x2 + q.y * y2),
    };
    return Matrix3x3f(data);
}

Vector3f MultiplyVector(const Matrix3x3f& m, const Vector3f& v)
{
    return Vector3f(m.Get(0, 0) * v.x + m.Get(0, 1) * v.y + m.Get(0, 2) * v.z,
                    m.Get(1, 0) * v.x + m.Get(1, 1) * v.y + m.Get(1, 2) * v.z,
                    m.Get(2, 0) * v.x + m.Get(2, 1) * v.y + m.Get(2, 2) * v.z);
}

// Absolute terms give the farthest reach of the eight corners. Extent (1, 1, 0) turned 45 degrees
// about z becomes 0.707 + 0.707 = 1.414 on x and y.
Vector3f MultiplyAbsolute(const Matrix3x3f& m, const Vector3f& e)
{
    return Vector3f(
        std::fabs(m.Get(0, 0) * e.x) + std::fabs(m.Get(0, 1) * e.y) + std::fabs(m.Get(0, 2) * e.z),
        std::fabs(m.Get(1, 0) * e.x) + std::fabs(m.Get(1, 1) * e.y) + std::fabs(m.Get(1, 2) * e.z),
        std::fabs(m.Get(2, 0) * e.x) + std::fabs(m.Get(2, 1) * e.y) + std::fabs(m.Get(2, 2) * e.z));
}
} // namespace

AABB TransformAABB(const AABB& box, const Matrix4x4f& matrix)
{
    AABB result;
    const Vector3f& c = box.m_Center;
    for (int r = 0; r < 3; ++r)
    {
        result.m_Center[r] =
            matrix.Get(r, 0) * c.x + matrix.Get(r, 1) * c.y + matrix.Get(r, 2) * c.z + matrix.Get(r, 3);
        result.m_Extent[r] = std::fabs(matrix.Get(r, 0) * box.m_Extent.x) +
                             std::fabs(matrix.Get(r, 1) * box.m_Extent.y) +
                             std::fabs(matrix.Get(r, 2) * box.m_Extent.z);
    }
    return result;
}

AABB TransformAABBByMatrix3x3(const AABB& box, const Matrix3x3f& matrix)
{
    return AABB(MultiplyVector(matrix, box.m_Center), MultiplyAbsolute(matrix, box.m_Extent));
}

AABB TransformAABBByRotation(const AABB& box, const Quaternionf& rotation, const Vector3f& position)
{
    const Matrix3x3f m = RotationMatrix(rotation);
    Vector3f center = MultiplyVector(m, box.m_Center);
    center += position;
    return AABB(center, MultiplyAbsolute(m, box.m_Extent));
}

AABB InverseTransformAABBByRotation(const AABB& box, const Quaternionf& rotation, const Vector3f& position)
{
    // The conjugate inverts a unit quaternion only. Position comes off before the rotation, the
    // reverse of the forward order; a round trip restores the centre, but the extent can grow both
    // ways.
    const Matrix3x3f m = RotationMatrix(Quaternionf(-rotation.x, -rotation.y, -rotation.z, rotation.w));
    Vector3f local = box.m_Center;
    local -= position;
    return AABB(MultiplyVector(m, local), MultiplyAbsolute(m, box.m_Extent));
}

void EncapsulateAABB(AABB& box, const Vector3f& point)
{
    Vector3f minimum = box.GetMin(), maximum = box.GetMax();
    for (int i = 0; i < 3; ++i)
    {
        minimum[i] = std::min(minimum[i], point[i]);
        maximum[i] = std::max(maximum[i], point[i]);
    }
    for (int i = 0; i < 3; ++i)
    {
        box.m_Center[i] = (minimum[i] + maximum[i]) * 0.5f;
        box.m_Extent[i] = (maximum[i] - minimum[i]) * 0.5f;
    }
}

float SqrDistanceToAABB(const Vector3f& point, const AABB& box)
{
    float sum = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        const float v = point[i] - box.m_Center[i];
        const float e = box.m_Extent[i];
        // An axis on which the point lies within the box adds nothing, so a point inside gives 0.
        if (v < -e)
            sum += (v + e) * (v + e);
        else if (v > e)
            sum += (v - e) * (v - e);
    }
    return sum;
}

bool IntersectSphereAABB(const AABB& box, const Sphere& sphere)
{
    return SqrDistanceToAABB(sphere.center, box) < sphere.radius * sphere.radius;
}

bool IntersectAABBPlaneBounds(const AABB& box, const Plane* planes, int count)
{
    const Vector3f& c = box.m_Center;
    const Vector3f& e = box.m_Extent;
    for (int i = 0; i < count; ++i)
    {
        const Vector3f& n = planes[i].normal;
        const float distance = n.x * c.x + n.y * c.y + n.z * c.z + planes[i].distance;
        const float radius = e.x * std::fabs(n.x) + e.y * std::fabs(n.y) + e.z * std::fabs(n.z);
        // The box is rejected when even its corner farthest along the normal is behind the plane.
        // With no planes the answer is true.
        if (distance + radius < 0.0f)
            return false;
    }
    return true;
}

bool IntersectAABBFrustum(const AABB& box, const Plane planes[6])
{
    return IntersectAABBPlaneBounds(box, planes, 6);
}

bool IntersectAABBAABB(const AABB& a, const AABB& b)
{
    for (int i = 0; i < 3; ++i)
    {
        // Written as a negated less-than so that a NaN counts as no overlap.
        if (!(std::fabs(b.m_Center[i] - a.m_Center[i]) < a.m_Extent[i] + b.m_Extent[i]))
            return false;
    }
    return true;
}

UInt32 NextPowerOfTwo(UInt32 v)
{
    // Smears the top bit downwards: 5 becomes 4, then 7, then 8. Subtracting first keeps 8 at 8.
    // Values above 0x80000000 wrap to 0.
    v -= 1;
    v |= v >> 16;
    v |= v >> 8;
    v |= v >> 4;
    v |= v >> 2;
    v |= v >> 1;
    return v + 1;
}

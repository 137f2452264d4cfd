/*
 * Checks the bounding box helpers against values worked out by hand: transforms and their inverse,
 * growing to a point, distances, overlap tests and plane culling, plus rounding up to a power of
 * two. Most cases start from one box centred at the origin with extent 1, so it spans -1..1 on
 * each axis. The overlap cases sit just on either side of the limit to pin down what happens when
 * shapes merely touch.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/opengles/AABBUtility.h"

namespace
{
// The tolerance covers float trigonometry and expected values rounded to five decimals.
void ExpectNear(const Vector3f& expected, const Vector3f& actual)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-4f);
    EXPECT_NEAR(expected.y, actual.y, 1e-4f);
    EXPECT_NEAR(expected.z, actual.z, 1e-4f);
}

const AABB kUnitBox(Vector3f(0, 0, 0), Vector3f(1, 1, 1));

TEST(AABBTransforms, RotationWidensTheExtent)
{
    // A 45 degree turn about y gives x and z extents of cos 45 + sin 45 = 1.41421, while y keeps
    // 1. The centre is at the origin, so just the offset moves it.
    const Quaternionf turn = AxisAngleToQuaternion(Vector3f::yAxis, 0.78539816f);
    const AABB rotated = TransformAABBByRotation(kUnitBox, turn, Vector3f(5, 0, 0));
    ExpectNear(Vector3f(1.41421f, 1.0f, 1.41421f), rotated.m_Extent);
    ExpectNear(Vector3f(5, 0, 0), rotated.m_Center);

    Matrix4x4f matrix;
    matrix.SetTRS(Vector3f(5, 0, 0), turn, Vector3f::one);
    const AABB viaMatrix = TransformAABB(kUnitBox, matrix);
    ExpectNear(rotated.m_Extent, viaMatrix.m_Extent);
    ExpectNear(rotated.m_Center, viaMatrix.m_Center);
    // A 3x3 matrix carries no translation, so the extent alone is compared.
    ExpectNear(rotated.m_Extent, TransformAABBByMatrix3x3(kUnitBox, QuaternionToMatrix3x3(turn)).m_Extent);
}

TEST(AABBTransforms, InverseRotationUndoesThePlacement)
{
    // A quarter turn maps the axes onto each other, so the box does not widen and can be restored:
    // centre (1, 2, 3) goes to (8, 1, 3) with extent (2, 1, 3), and back.
    const Quaternionf turn = AxisAngleToQuaternion(Vector3f::zAxis, 1.5707964f);
    const AABB box(Vector3f(1, 2, 3), Vector3f(1, 2, 3));
    const AABB placed = TransformAABBByRotation(box, turn, Vector3f(10, 0, 0));
    const AABB back = InverseTransformAABBByRotation(placed, turn, Vector3f(10, 0, 0));
    ExpectNear(box.m_Center, back.m_Center);
    ExpectNear(box.m_Extent, back.m_Extent);
}

TEST(AABBTransforms, EncapsulateGrowsToThePoint)
{
    AABB box = kUnitBox;
    // On x the range -1..1 becomes -1..3, centre 1 and extent 2; on z it becomes -2..1, centre
    // -0.5 and extent 1.5.
    EncapsulateAABB(box, Vector3f(3, 0, -2));
    ExpectNear(Vector3f(1, 0, -0.5f), box.m_Center);
    ExpectNear(Vector3f(2, 1, 1.5f), box.m_Extent);
    // The origin is already inside, so nothing changes.
    EncapsulateAABB(box, Vector3f(0, 0, 0));
    ExpectNear(Vector3f(2, 1, 1.5f), box.m_Extent);
}

TEST(AABBTests, DistancesAndOverlaps)
{
    EXPECT_EQ(0.0f, SqrDistanceToAABB(Vector3f(0.5f, -0.5f, 0.9f), kUnitBox));
    EXPECT_EQ(4.0f, SqrDistanceToAABB(Vector3f(3, 0, 0), kUnitBox));
    // The point is 2 outside on x, 1 outside on y and level with the face on z: 4 + 1 + 0 = 5.
    EXPECT_EQ(5.0f, SqrDistanceToAABB(Vector3f(-3, -2, 1), kUnitBox));

    struct SphereCase
    {
        Sphere sphere;
        bool intersects;
    };
    // The nearest face is 2 away, so radius 2 merely touches and does not count, while 2.01 does.
    for (const SphereCase& c :
         {SphereCase{{Vector3f(3, 0, 0), 2.0f}, false}, SphereCase{{Vector3f(3, 0, 0), 2.01f}, true},
          SphereCase{{Vector3f(0, 0, 0), 0.1f}, true}})
        EXPECT_EQ(c.intersects, IntersectSphereAABB(kUnitBox, c.sphere)) << c.sphere.radius;

    struct BoxCase
    {
        float distance;
        bool intersects;
    };
    // Two extents of 1 touch at distance 2, which is not an overlap.
    for (const BoxCase& c :
         {BoxCase{2.0f, false}, BoxCase{1.999f, true}, BoxCase{-1.999f, true}, BoxCase{2.5f, false}})
        EXPECT_EQ(c.intersects,
                  IntersectAABBAABB(kUnitBox, AABB(Vector3f(c.distance, 0, 0), Vector3f(1, 1, 1))))
            << c.distance;
}

TEST(AABBTests, PlaneBoundsRejectBoxesWhollyOutside)
{
    // Six planes of the box -5..5 on every axis, normals pointing in.
    Plane planes[6] = {{Vector3f(1, 0, 0), 5},  {Vector3f(-1, 0, 0), 5}, {Vector3f(0, 1, 0), 5},
                       {Vector3f(0, -1, 0), 5}, {Vector3f(0, 0, 1), 5},  {Vector3f(0, 0, -1), 5}};
    struct Case
    {
        Vector3f center;
        bool visible;
    };
    // At x = 5.9 the box starts at 4.9 and reaches inside; at 6.1 it starts at 5.1 and is wholly
    // beyond the plane.
    for (const Case& c :
         {Case{Vector3f(0, 0, 0), true}, Case{Vector3f(5.9f, 0, 0), true}, Case{Vector3f(6.1f, 0, 0), false},
          Case{Vector3f(0, -6.5f, 0), false}, Case{Vector3f(5.5f, 5.5f, 5.5f), true}})
        EXPECT_EQ(c.visible, IntersectAABBFrustum(AABB(c.center, Vector3f(1, 1, 1)), planes)) << c.center.x;
    // With 0 as the last argument none of the planes rejects even a box far outside.
    EXPECT_TRUE(IntersectAABBPlaneBounds(AABB(Vector3f(100, 0, 0), Vector3f(1, 1, 1)), planes, 0));
}

TEST(AABBTests, NextPowerOfTwo)
{
    // Zero stays zero, and the last case reaches the highest power of two that 32 bits can hold.
    const UInt32 cases[][2] = {
        {0, 0}, {1, 1}, {2, 2}, {3, 4}, {512, 512}, {513, 1024}, {0x40000001, 0x80000000}};
    for (const auto& c : cases)
        EXPECT_EQ(c[1], NextPowerOfTwo(c[0])) << c[0];
}
} // namespace

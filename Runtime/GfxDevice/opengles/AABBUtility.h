#pragma once
// Box transforms and overlap tests shared by culling, light selection,
// physics and the renderers, on centre-and-extent boxes (AABB). A plane is a
// normal and a distance: p lies on its positive side when
// dot(normal, p) + distance >= 0. All arithmetic is single precision.
#include "Runtime/MathTypes/AABB.h"
#include "Runtime/MathTypes/Matrix3x3.h"
#include "Runtime/MathTypes/Matrix4x4.h"
#include "Runtime/MathTypes/Quaternion.h"
#include "Runtime/Utilities/BaseTypes.h"

struct Plane
{
    Vector3f normal;
    float distance;
};

struct Sphere
{
    Vector3f center;
    float radius;
};

// Centre transformed as a point; extent through the absolute upper 3x3.
AABB TransformAABB(const AABB& box, const Matrix4x4f& matrix);
AABB TransformAABBByMatrix3x3(const AABB& box, const Matrix3x3f& matrix);
AABB TransformAABBByRotation(const AABB& box, const Quaternionf& rotation, const Vector3f& position);
// The inverse of TransformAABBByRotation's placement: rotated by the conjugate about -position.
AABB InverseTransformAABBByRotation(const AABB& box, const Quaternionf& rotation, const Vector3f& position);
// Grows the box to contain the point.
void EncapsulateAABB(AABB& box, const Vector3f& point);

float SqrDistanceToAABB(const Vector3f& point, const AABB& box);
// Touching does not count.
bool IntersectSphereAABB(const AABB& box, const Sphere& sphere);
// False when the box lies wholly on the negative side of one plane;
// conservative near corners where it crosses several.
bool IntersectAABBPlaneBounds(const AABB& box, const Plane* planes, int count);
bool IntersectAABBFrustum(const AABB& box, const Plane planes[6]);
// Boxes that only touch do not intersect.
bool IntersectAABBAABB(const AABB& a, const AABB& b);

// The smallest power of two not below v (0 gives 0).
UInt32 NextPowerOfTwo(UInt32 v);

/*
 * Represents a capsule in the physics kit, built from a local radius, a full height, a centre and
 * an axis. GetScaledRadiusAndHeight turns the local sizes into what the kit takes, and Create,
 * ScaleChanged, the setters and GetBounds share it so that they agree. The kit capsule runs along
 * its own Y, so the axis is expressed purely as an extra rotation that is multiplied into each
 * pose. Sizes go into the shape itself, while centre and direction take effect through the pose
 * update in TransformChanged.
 */
#include "Runtime/Dynamics/CapsuleCollider.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Dynamics/KitTypes.h"
#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Utilities/LogAssert.h"

IMPLEMENT_CLASS(CapsuleCollider)
IMPLEMENT_OBJECT_SERIALIZE(CapsuleCollider)

namespace
{
// Floor for the sizes given to the kit, so that a zero scale or a flat object does not produce a
// zero dimension.
const float kMinimumSize = 1e-5f;
const float kPi = 3.14159265358979f;
} // namespace

CapsuleCollider::CapsuleCollider(BaseAllocator* allocator, ObjectCreationMode mode)
    : Collider(allocator, mode), m_Radius(0.5f), m_Height(1.0f), m_Direction(1)
{
}

void CapsuleCollider::Reset()
{
    Super::Reset();
    m_Radius = 0.5f;
    m_Height = 1.0f;
    m_Direction = 1;
    m_Center = Vector3f(0, 0, 0);
}

void CapsuleCollider::ResetWithContext()
{
    AABB bounds;
    if (GetGameObject() != nullptr && CalculateLocalAABB(*GetGameObject(), bounds))
    {
        // The height is measured along Y and the radius covers the wider of the two other axes: an
        // extent of (1, 2, 0.5) gives radius 1 and height 4.
        SetRadius(std::max(bounds.m_Extent.x, bounds.m_Extent.z));
        SetHeight(bounds.m_Extent.y * 2.0f);
        SetCenter(bounds.m_Center);
    }
    else
    {
        SetRadius(0.5f);
        SetHeight(1.0f);
        SetCenter(Vector3f(0, 0, 0));
    }
}

void CapsuleCollider::AwakeAfterLoad(int mode)
{
    if (m_Shape != nullptr)
    {
        // SetRadius leaves the cylinder length of the shape alone, so SetHeight is needed as well
        // to bring the loaded size fully into it.
        SetRadius(m_Radius);
        SetHeight(m_Height);
        SetCenter(m_Center);
        SetDirection(m_Direction);
    }
    Super::AwakeAfterLoad(mode);
}

std::pair<float, float> CapsuleCollider::GetScaledRadiusAndHeight() const
{
    const Vector3f s = GetTransform().GetWorldScaleLossy();
    const float radius = m_Radius * std::max(std::fabs(s.x), std::fabs(s.z));
    const float height = std::max(std::fabs(m_Height * s.y), kMinimumSize);
    // The caps take one radius at each end. Radius 0.5 and height 2 under scale (2, 3, 1) become
    // radius 1 and height 6, which leaves a cylinder of 4. When the caps use up the whole height,
    // the cylinder falls to the floor value and the shape is practically a sphere.
    const float cylinder = std::max(height - 2.0f * radius, kMinimumSize);
    return {std::max(radius, kMinimumSize), cylinder};
}

Quaternionf CapsuleCollider::GetDirectionRotation() const
{
    if (m_Direction == 0)
        return AxisAngleToQuaternion(Vector3f(0, 0, 1), kPi / 2.0f);
    if (m_Direction == 2)
        return AxisAngleToQuaternion(Vector3f(1, 0, 0), kPi / 2.0f);
    // Y, and any value other than 0 or 2, gets a half turn about X. That swaps the two caps and
    // leaves the capsule looking the same.
    return AxisAngleToQuaternion(Vector3f(1, 0, 0), kPi);
}

Matrix4x4f CapsuleCollider::GetWorldMatrix() const
{
    Transform& transform = GetTransform();
    Matrix4x4f m;
    // The matrix carries no scale: scale enters through the transformed centre here and through
    // the sizes from GetScaledRadiusAndHeight.
    m.SetTR(transform.TransformPoint(m_Center), transform.GetRotation() * GetDirectionRotation());
    return m;
}

void CapsuleCollider::Create(const Rigidbody* ignore)
{
    Cleanup();
    const auto [radius, height] = GetScaledRadiusAndHeight();
    PhysicsKit::ShapeDesc desc;
    desc.type = PhysicsKit::kShapeCapsule;
    desc.radius = radius;
    desc.height = height;
    FinalizeCreate(desc, true, ignore);
}

void CapsuleCollider::ScaleChanged()
{
    if (m_Shape == nullptr)
        return;
    const auto [radius, height] = GetScaledRadiusAndHeight();
    m_Shape->setRadius(radius);
    m_Shape->setHeight(height);
}

bool CapsuleCollider::GetRelativeMatrix(Transform&, Transform& bodyTransform, Matrix4x4f& out)
{
    // GetWorldMatrix is used in place of the base class helper because the pose must include the
    // direction rotation.
    MultiplyMatrices4x4_VFP(bodyTransform.GetWorldToLocalMatrixNoScale(), GetWorldMatrix(), out);
    if (!IsFiniteMatrix(out))
    {
        LogMessage("Invalid parameter because it was infinity or nan.", 0, "Runtime/Dynamics/CapsuleCollider", 242,
                   kError, 0, 0);
        // On false the caller does not use the matrix, so no infinite or nan pose reaches the kit.
        return false;
    }
    return true;
}

void CapsuleCollider::SetGlobalPoseFromTransform()
{
    if (m_Shape == nullptr)
        return;
    // The actor is moved rather than the shape. That fits a collider without a rigid body, whose
    // actor holds just this shape; on a body's actor it would move the whole body.
    Transform& transform = GetTransform();
    // Position and turn in one pose: each pose change re-places the actor in the world.
    m_Shape->getActor().setGlobalPose(
        PoseFromPositionRotation(transform.TransformPoint(m_Center), transform.GetRotation() * GetDirectionRotation()));
}

void CapsuleCollider::TransformChanged(int changeMask)
{
    CommonTransformChanged(changeMask, true);
}

AABB CapsuleCollider::GetBounds()
{
    const auto [radius, height] = GetScaledRadiusAndHeight();
    const Matrix4x4f m = GetWorldMatrix();
    Vector3f top, bottom;
    // The two points are the cap centres, and the box around them grows by the radius on every
    // side. An upright capsule at the origin with radius 1 and cylinder 4 has centres at y -2 and
    // 2 and an extent of (1, 3, 1). It is worked out from the transform, so a deferred pose does
    // not matter here.
    m.TransformPoint3x4(Vector3f(0, height / 2.0f, 0), top);
    m.TransformPoint3x4(Vector3f(0, -height / 2.0f, 0), bottom);
    const Vector3f lo(std::min(top.x, bottom.x), std::min(top.y, bottom.y), std::min(top.z, bottom.z));
    const Vector3f hi(std::max(top.x, bottom.x), std::max(top.y, bottom.y), std::max(top.z, bottom.z));
    return AABB((lo + hi) * 0.5f, (hi - lo) * 0.5f + Vector3f(radius, radius, radius));
}

void CapsuleCollider::SetRadius(float radius)
{
    if (radius != m_Radius)
        m_Radius = radius;
    if (m_Shape == nullptr)
        return;
    // Only the radius: the cylinder keeps its height until the next height, scale or rebuild.
    m_Shape->setRadius(GetScaledRadiusAndHeight().first);
    UpdateRigidbodyMass();
}

void CapsuleCollider::SetHeight(float height)
{
    if (height != m_Height)
        m_Height = height;
    if (m_Shape == nullptr)
        return;
    m_Shape->setHeight(GetScaledRadiusAndHeight().second);
    UpdateRigidbodyMass();
}

void CapsuleCollider::SetCenter(const Vector3f& center)
{
    if (!(center == m_Center))
        m_Center = center;
    if (m_Shape != nullptr)
        TransformChanged(int(0x80000003u));
}

void CapsuleCollider::SetDirection(int direction)
{
    // The value is stored without a range check. The collider bit makes the mass update run even
    // when the body sits on the same object, where a plain move would skip it.
    m_Direction = direction;
    TransformChanged(kColliderChangedBit);
}

PhysicsKit::CCDSkeleton* CapsuleCollider::CreateCCDSkeleton(float scale)
{
    PhysicsKit::SDK* sdk = GetPhysicsSDK();
    if (sdk == nullptr)
        return nullptr;
    const float r = m_Radius * scale;
    const float e = m_Height * 0.5f * scale;
    // Point 0 is the lower tip, 1 to 4 the lower ring, 5 to 8 the upper ring and 9 the upper tip.
    // With radius 0.5, height 2 and scale 0.5 the rings lie at y -0.5 and 0.5 and the tips at
    // -0.75 and 0.75.
    const Vector3f points[10] = {Vector3f(0, -r - e, 0), Vector3f(-r, -e, 0), Vector3f(0, -e, -r), Vector3f(r, -e, 0),
                                 Vector3f(0, -e, r),     Vector3f(-r, e, 0),  Vector3f(0, e, -r),  Vector3f(r, e, 0),
                                 Vector3f(0, e, r),      Vector3f(0, r + e, 0)};
    Vector3f transformed[10];
    Matrix4x4f m;
    m.SetTR(m_Center, GetDirectionRotation());
    m.TransformPoints3x4(points, transformed, 10);
    PhysicsKit::SimpleTriangleMesh mesh;
    for (const Vector3f& p : transformed)
        mesh.points.push_back(ToKit(p));
    // Sixteen triangles: four under the lower ring, eight between the rings and four over the
    // upper ring.
    mesh.triangles = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1, 1, 5, 6, 1, 6, 2, 2, 6, 7, 2, 7, 3,
                      3, 7, 8, 3, 8, 4, 4, 8, 5, 4, 5, 1, 9, 6, 5, 9, 7, 6, 9, 8, 7, 9, 5, 8};
    return sdk->createCCDSkeleton(mesh);
}

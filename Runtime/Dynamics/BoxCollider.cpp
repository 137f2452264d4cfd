/*
 * Represents a box in the physics kit, kept as a local centre and a full size. Create turns the
 * size into scaled half extents and hands the descriptor to FinalizeCreate in the base class,
 * which places the shape. The centre does not enter the descriptor: it reaches the kit through the
 * pose, in GetRelativeMatrix or SetGlobalPoseFromTransform. The setters store first and then
 * update a live shape, so they also work before a shape exists.
 */
#include "Runtime/Dynamics/BoxCollider.h"

#include <cmath>

#include "Runtime/Dynamics/KitTypes.h"
#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/TransferFunctions.h"

IMPLEMENT_CLASS(BoxCollider)
IMPLEMENT_OBJECT_SERIALIZE(BoxCollider)

// The sizes start at their defaults too, so that a box never builds from unset values.
BoxCollider::BoxCollider(BaseAllocator* allocator, ObjectCreationMode mode)
    : Collider(allocator, mode), m_Center(0, 0, 0), m_Size(1, 1, 1)
{
}

void BoxCollider::Reset()
{
    Super::Reset();
    m_Center = Vector3f(0, 0, 0);
    m_Size = Vector3f(1, 1, 1);
}

void BoxCollider::ResetWithContext()
{
    AABB bounds;
    if (GetGameObject() != nullptr && CalculateLocalAABB(*GetGameObject(), bounds))
    {
        // The bounds hold half sizes, so an extent of (1, 2, 3) becomes a size of (2, 4, 6).
        SetSize(bounds.m_Extent * 2.0f);
        SetCenter(bounds.m_Center);
    }
    else
    {
        SetSize(Vector3f(1, 1, 1));
        SetCenter(Vector3f(0, 0, 0));
    }
}

void BoxCollider::AwakeAfterLoad(int mode)
{
    if (m_Shape != nullptr)
    {
        // The fields already hold the loaded values, so here the setters only push them into the
        // existing shape.
        SetSize(m_Size);
        SetCenter(m_Center);
    }
    Super::AwakeAfterLoad(mode);
}

Vector3f BoxCollider::GetScaledExtents() const
{
    const Vector3f scale = GetTransform().GetWorldScaleLossy();
    // The absolute value keeps a mirrored axis from giving a negative extent: size 2 with scale -3
    // gives 3.
    return Vector3f(std::fabs(scale.x * m_Size.x * 0.5f), std::fabs(scale.y * m_Size.y * 0.5f),
                    std::fabs(scale.z * m_Size.z * 0.5f));
}

void BoxCollider::Create(const Rigidbody* ignore)
{
    Cleanup();
    PhysicsKit::ShapeDesc desc;
    desc.type = PhysicsKit::kShapeBox;
    desc.dimensions = ToKit(GetScaledExtents());
    FinalizeCreate(desc, true, ignore);
}

void BoxCollider::ScaleChanged()
{
    if (m_Shape != nullptr)
        m_Shape->setDimensions(ToKit(GetScaledExtents()));
}

bool BoxCollider::GetRelativeMatrix(Transform& transform, Transform& bodyTransform, Matrix4x4f& out)
{
    return GetRelativeMatrixWithCenter(transform, bodyTransform, m_Center, out, 150);
}

void BoxCollider::SetGlobalPoseFromTransform()
{
    SetGlobalPoseWithCenter(m_Center);
}

void BoxCollider::TransformChanged(int changeMask)
{
    CommonTransformChanged(changeMask, true);
}

void BoxCollider::SetSize(const Vector3f& size)
{
    if (!(size == m_Size))
        m_Size = size;
    if (m_Shape == nullptr)
        return;
    m_Shape->setDimensions(ToKit(GetScaledExtents()));
    UpdateRigidbodyMass();
}

void BoxCollider::SetCenter(const Vector3f& center)
{
    if (!(center == m_Center))
        m_Center = center;
    if (m_Shape != nullptr)
        TransformChanged(int(0x80000003u));
}

PhysicsKit::CCDSkeleton* BoxCollider::CreateCCDSkeleton(float scale)
{
    PhysicsKit::SDK* sdk = GetPhysicsSDK();
    if (sdk == nullptr)
        return nullptr;
    const Vector3f h = m_Size * (0.5f * scale);
    PhysicsKit::SimpleTriangleMesh mesh;
    for (int i = 0; i < 8; ++i)
    {
        // Bit 2 of the index picks -x, bit 1 picks +y and bit 0 picks +z, so corner 5 is (-x, -y,
        // +z). The triangle table depends on this numbering.
        const Vector3f corner(i < 4 ? h.x : -h.x, (i == 0 || i == 1 || i == 4 || i == 5) ? -h.y : h.y,
                              (i % 2 == 0) ? -h.z : h.z);
        mesh.points.push_back(ToKit(corner + m_Center));
    }
    // Twelve triangles, two to a face; the first two cover the +x face, corners 0 to 3.
    mesh.triangles = {0, 1, 3, 0, 3, 2, 3, 7, 6, 3, 6, 2, 1, 5, 7, 1, 7, 3,
                      4, 6, 7, 4, 7, 5, 1, 0, 4, 5, 1, 4, 4, 0, 2, 4, 2, 6};
    return sdk->createCCDSkeleton(mesh);
}

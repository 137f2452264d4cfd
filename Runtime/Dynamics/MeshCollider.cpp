/*
 * Builds a collider shape from a mesh and tracks who must free the kit mesh under it. Create tears
 * down the old shape, picks a shared or private kit mesh and passes it to CreateFromKitMesh; the
 * setters, scale changes and loading lead back to Create. m_UsesSharedCookedMesh records the
 * choice and tells Cleanup whether to release the kit mesh, so it must match the current shape.
 */
#include "Runtime/Dynamics/MeshCollider.h"

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/TransferFunctions.h"

namespace
{
void OnMeshDeletedMessage(Object* receiver, int, const MessageData&)
{
    static_cast<MeshCollider*>(receiver)->OnMeshDeleted();
}
} // namespace

IMPLEMENT_CLASS_WITH_CALLBACKS(MeshCollider, &MeshCollider::InitializeClass, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(MeshCollider)

void MeshCollider::InitializeClass()
{
    // A change of the mesh's data does not rebuild the shape: only its deletion is handled.
    RegisterMessageCallback(ClassID_MeshCollider, kDidModifyMeshDelete, &OnMeshDeletedMessage, 0);
}

MeshCollider::MeshCollider(BaseAllocator* allocator, ObjectCreationMode mode)
    : Collider(allocator, mode), m_SmoothSphereCollisions(false), m_Convex(false), m_UsesSharedCookedMesh(false),
      m_CookedMeshID(0), m_MeshNode(this)
{
}

MeshCollider::~MeshCollider()
{
    // Releases a private kit mesh too, should the collider die with its shape.
    MeshCollider::Cleanup();
}

void MeshCollider::Reset()
{
    Super::Reset();
    // Only a collider with no mesh assigned takes one from the mesh filter beside it; an assigned
    // mesh survives the reset.
    if (GetGameObject() != nullptr && m_Mesh.GetInstanceID() == 0)
    {
        if (auto* filter = static_cast<MeshFilter*>(FindComponentOfClass(*GetGameObject(), ClassID_MeshFilter)))
        {
            const PPtr<Mesh> mesh = filter->GetSharedMesh();
            if (mesh != m_Mesh)
            {
                m_Mesh = mesh;
                if (IsActive())
                    Create(nullptr);
            }
        }
    }
    m_SmoothSphereCollisions = false;
    m_Convex = false;
}

// Recovers the kit mesh from the shape, as the collider keeps no handle of its own; call it before
// Collider::Cleanup.
CookedKitMesh MeshCollider::ShapeKitMesh() const
{
    CookedKitMesh kit;
    if (m_Shape != nullptr)
    {
        kit.convex = m_Shape->getConvexMesh();
        kit.triangles = m_Shape->getTriangleMesh();
    }
    return kit;
}

void MeshCollider::AwakeAfterLoad(int mode)
{
    // Loaded fields are compared with what the living shape was built from, and only a difference
    // causes a rebuild.
    if (m_Shape != nullptr)
    {
        if (m_Convex != (m_Shape->getType() == PhysicsKit::kShapeConvex))
            SetConvex(m_Convex);
        // SetConvex goes through Create, which can end without a shape, for example when the mesh
        // has no vertices.
        if (m_Shape != nullptr)
        {
            const bool smooth = (m_Shape->getMeshFlags() & PhysicsKit::kMeshSmoothSphereCollisions) != 0;
            if (m_SmoothSphereCollisions != smooth)
                SetSmoothSphereCollisions(m_SmoothSphereCollisions);
            SetSharedMesh(m_Mesh.GetInstanceID());
        }
    }
    Super::AwakeAfterLoad(mode);
}

void MeshCollider::Create(const Rigidbody* ignore)
{
    if (m_Shape != nullptr)
        MeshCollider::Cleanup();
    Mesh* mesh = m_Mesh;
    // The ID is remembered only once a shape was built: a mesh that is still
    // empty (filled later and assigned again) must not block the next assignment.
    m_CookedMeshID = 0;
    if (mesh == nullptr)
        return;
    if (mesh->GetCollisionTriangles().size() <= 2 || mesh->GetCollisionVertexCount() == 0)
        return;
    Matrix4x4f scale;
    const int kind = GetTransform().GetScaleMatrix(scale);
    CookedKitMesh kit;
    if ((kind & (Transform::kUniformScaleTransform | Transform::kNonUniformScaleTransform)) != 0 ||
        mesh->IsCollisionMeshDirty())
    {
        // Set before the shape exists, because the failure branch below and a later Cleanup read
        // it to decide on the release.
        m_UsesSharedCookedMesh = false;
        kit = mesh->CreateNxMesh(m_Convex, scale, kind);
    }
    else
    {
        m_UsesSharedCookedMesh = true;
        if (m_Convex)
            kit.convex = mesh->GetSharedNxConvexMesh();
        else
            kit.triangles = mesh->GetSharedNxTriangleMesh();
    }
    if (kit.IsNull())
        return;
    mesh->GetObjectUsers().PushBack(m_MeshNode);
    CreateFromKitMesh(kit, ignore);
    if (m_Shape != nullptr)
        m_CookedMeshID = mesh->GetInstanceID();
    else if (!m_UsesSharedCookedMesh)
        Mesh::ReleaseNxMesh(kit); // the kit refused the shape: the private mesh has no owner
}

void MeshCollider::CreateFromKitMesh(const CookedKitMesh& mesh, const Rigidbody* ignore)
{
    if (mesh.IsNull())
        return;
    PhysicsKit::ShapeDesc desc;
    if (m_Convex)
    {
        desc.type = PhysicsKit::kShapeConvex;
        desc.convexMesh = mesh.convex;
    }
    else
    {
        desc.type = PhysicsKit::kShapeMesh;
        desc.triangleMesh = mesh.triangles;
    }
    desc.meshFlags = m_SmoothSphereCollisions ? uint32_t(PhysicsKit::kMeshSmoothSphereCollisions) : 0u;
    FinalizeCreate(desc, true, ignore);
}

void MeshCollider::ScaleChanged()
{
    Create(nullptr);
}

void MeshCollider::Cleanup()
{
    // Unlinked even without a shape, since Create links the node before the kit can refuse the
    // shape.
    m_MeshNode.RemoveFromList();
    if (m_Shape == nullptr)
        return;
    // The handles are read first because they come from the shape, and a private kit mesh is
    // released only after the shape using it is gone.
    const CookedKitMesh kit = ShapeKitMesh();
    Collider::Cleanup();
    if (!m_UsesSharedCookedMesh)
        Mesh::ReleaseNxMesh(kit);
}

// Calls Collider::Cleanup instead of its own Cleanup, so the kit mesh, the user-list node and
// m_UsesSharedCookedMesh carry over to the new shape. Nothing is cooked again, so a new scale or
// mesh must go through Create.
void MeshCollider::ReCreate()
{
    if (m_Shape == nullptr)
        return;
    const CookedKitMesh kit = ShapeKitMesh();
    Collider::Cleanup();
    CreateFromKitMesh(kit, nullptr);
}

void MeshCollider::TransformChanged(int changeMask)
{
    CommonTransformChanged(changeMask, false);
}

void MeshCollider::SetSharedMesh(SInt32 meshInstanceID)
{
    if (meshInstanceID == m_CookedMeshID)
        return;
    m_Mesh.SetInstanceID(meshInstanceID);
    if (IsActive())
        Create(nullptr);
}

void MeshCollider::SetConvex(bool convex)
{
    m_Convex = convex;
    if (m_Shape != nullptr)
        Create(nullptr);
}

void MeshCollider::SetSmoothSphereCollisions(bool smooth)
{
    m_SmoothSphereCollisions = smooth;
    if (m_Shape != nullptr)
        Create(nullptr);
}

void MeshCollider::OnMeshDeleted()
{
    Cleanup();
}

#pragma once
// MeshCollider: a shape made from a Mesh, a kit triangle mesh or, when
// convex, the kit's hull of its points. On an unscaled transform the shape
// uses the mesh's shared kit mesh; with scale, or when the mesh changed after
// its shared kit mesh was made, the collider cooks a private kit mesh with the
// scale built into the points and releases it with the shape.
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Utilities/LinkedList.h"

class MeshCollider : public Collider
{
    REGISTER_DERIVED_CLASS(MeshCollider, Collider)
    DECLARE_OBJECT_SERIALIZE()
public:
    MeshCollider(BaseAllocator* allocator, ObjectCreationMode mode);
    ~MeshCollider() override;

    static void InitializeClass();

    void Reset() override;
    void AwakeAfterLoad(int mode) override;
    void Create(const Rigidbody* ignore) override;
    void ScaleChanged() override;
    void Cleanup() override;
    void ReCreate() override;
    void TransformChanged(int changeMask) override;

    // Assigning the mesh the shape already came from does nothing.
    void SetSharedMesh(SInt32 meshInstanceID);
    PPtr<Mesh> GetSharedMesh() const { return m_Mesh; }
    void SetConvex(bool convex);
    bool GetConvex() const { return m_Convex; }
    void SetSmoothSphereCollisions(bool smooth);
    bool GetSmoothSphereCollisions() const { return m_SmoothSphereCollisions; }
    bool UsesSharedCookedMesh() const { return m_UsesSharedCookedMesh; }
    SInt32 GetCookedMeshID() const { return m_CookedMeshID; }

    void CreateFromKitMesh(const CookedKitMesh& mesh, const Rigidbody* ignore);
    void OnMeshDeleted();

private:
    CookedKitMesh ShapeKitMesh() const;

    bool m_SmoothSphereCollisions;
    bool m_Convex;
    bool m_UsesSharedCookedMesh;
    PPtr<Mesh> m_Mesh;
    SInt32 m_CookedMeshID;
    ListNode<Object> m_MeshNode;
};

template <class TransferFunction> void MeshCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_SmoothSphereCollisions, "m_SmoothSphereCollisions");
    transfer.Transfer(m_Convex, "m_Convex");
    transfer.Align();
    transfer.Transfer(m_Mesh, "m_Mesh");
}

#pragma once
// Collider: the base of every collision shape. A collider owns at most one kit
// shape. With an active Rigidbody on its game object or the nearest ancestor
// carrying one, the shape sits on that body's actor with a pose relative to the
// body's transform (scale never enters a pose: the sizes carry it); otherwise
// the collider makes a static actor of its own. The shape's user data is the
// collider, its group the game object's layer.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/MathTypes/AABB.h"
#include "Runtime/MathTypes/Matrix4x4.h"
#include "Runtime/MathTypes/Ray.h"
#include "Runtime/Dynamics/PhysicsManager.h"

namespace PhysicsKit
{
class Shape;
struct ShapeDesc;
struct RaycastHit;
struct CCDSkeleton;
}
class Rigidbody;
class Transform;
struct RaycastHit;

enum
{
    // Colliders pass this bit to their own TransformChanged when their centre or direction changes.
    kColliderChangedBit = static_cast<int>(0x80000000u),
};

class Collider : public Zorva::Component
{
    REGISTER_DERIVED_ABSTRACT_CLASS(Collider, Zorva::Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    Collider(BaseAllocator* allocator, ObjectCreationMode mode);
    ~Collider() override;

    static void InitializeClass();

    void AwakeAfterLoad(int mode) override;
    void OnMessageMaskChanged(UInt32 mask) override;
    void Deactivate(int mode) override;

    virtual void SetEnabled(bool enabled);
    virtual AABB GetBounds();
    // Builds the shape; the rigidbody given is not attached to (it is going away).
    virtual void Create(const Rigidbody* ignore) = 0;
    virtual void ScaleChanged() = 0;
    virtual void Cleanup();
    virtual void ReCreate();
    virtual bool GetRelativeMatrix(Transform& transform, Transform& bodyTransform, Matrix4x4f& out);
    virtual void TransformChanged(int changeMask);
    virtual void SetGlobalPoseFromTransform();
    virtual PhysicsKit::CCDSkeleton* CreateCCDSkeleton(float scale) { return nullptr; }

    bool GetEnabled() const { return m_Enabled; }
    bool GetIsTrigger() const { return m_IsTrigger; }
    void SetIsTrigger(bool trigger);
    void SetMaterial(PPtr<PhysicMaterial> material);
    UInt16 GetMaterialIndex() const { return 0; }

    bool Raycast(const Ray& ray, float distance, RaycastHit& hit);

    // A static collider's moves reach the kit once, before the world or the
    // collider's own shape is next read: an object moved many times in a
    // frame re-places its shape only once.
    static void SyncDeferredPoses();
    bool IsPoseDeferred() const { return m_PoseDeferred; }
    // The rigidbody whose actor carries the shape, or null.
    Rigidbody* GetRigidbody() const;
    PhysicsKit::Shape* GetShape() const { return m_Shape; }

    Rigidbody* FindNewAttachedRigidbody(const Rigidbody* ignore);
    void UpdateRigidbodyMass();
    PhysicsKit::Shape* CreateShapeIfNeeded();
    void RecreateIfEnabled(const Rigidbody* ignore);
    void LayersChanged();

protected:
    void FinalizeCreate(PhysicsKit::ShapeDesc& desc, bool setMaterial, const Rigidbody* ignore);
    // Box, capsule and mesh colliders after the base handling.
    void CommonTransformChanged(int changeMask, bool massOnColliderBit);
    bool GetRelativeMatrixWithCenter(Transform& transform, Transform& bodyTransform, const Vector3f& center,
                                     Matrix4x4f& out, int line);
    void SetGlobalPoseWithCenter(const Vector3f& center);
    Transform& GetTransform() const;
    void DeferPose();
    // The collider's own pose before its shape is read alone.
    void SyncOwnPose();
    void ForgetDeferredPose();

    PPtr<PhysicMaterial> m_Material;
    PhysicsKit::Shape* m_Shape;
    bool m_IsTrigger;
    bool m_Enabled;
    bool m_PoseDeferred = false;
};

template <class TransferFunction> void Collider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Material, "m_Material", 2048);
    transfer.Transfer(m_IsTrigger, "m_IsTrigger", 2048);
    transfer.Transfer(m_Enabled, "m_Enabled", 257);
    transfer.Align();
}

// The hit record of the scripts from the kit's hit.
void ConvertRaycastHit(const PhysicsKit::RaycastHit& hit, RaycastHit& out);

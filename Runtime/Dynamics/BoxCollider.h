#pragma once
// BoxCollider: a box of m_Size (full edge lengths) around m_Center, both in
// the transform's local space; the kit box takes the half extents scaled by
// the transform's lossy scale.
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/MathTypes/Vector3.h"

class BoxCollider : public Collider
{
    REGISTER_DERIVED_CLASS(BoxCollider, Collider)
    DECLARE_OBJECT_SERIALIZE()
public:
    BoxCollider(BaseAllocator* allocator, ObjectCreationMode mode);

    void Reset() override;
    void ResetWithContext() override;
    void AwakeAfterLoad(int mode) override;
    void Create(const Rigidbody* ignore) override;
    void ScaleChanged() override;
    bool GetRelativeMatrix(Transform& transform, Transform& bodyTransform, Matrix4x4f& out) override;
    void TransformChanged(int changeMask) override;
    void SetGlobalPoseFromTransform() override;
    PhysicsKit::CCDSkeleton* CreateCCDSkeleton(float scale) override;

    void SetSize(const Vector3f& size);
    const Vector3f& GetSize() const { return m_Size; }
    void SetCenter(const Vector3f& center);
    const Vector3f& GetCenter() const { return m_Center; }
    Vector3f GetScaledExtents() const;

private:
    Vector3f m_Center;
    Vector3f m_Size;
};

template <class TransferFunction> void BoxCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Align();
    transfer.Transfer(m_Size, "m_Size", 2048);
    transfer.Transfer(m_Center, "m_Center");
}

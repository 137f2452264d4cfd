#pragma once
// CapsuleCollider: a capsule of m_Radius and full height m_Height (caps
// included) along the local axis m_Direction (0 X, 1 Y, 2 Z) around m_Center.
// The transform's Y scale scales the height and the larger of X and Z the
// radius, whatever the direction; the kit capsule takes the radius and the
// height of the cylinder between the cap centres, along its own Y.
#include <utility>

#include "Runtime/Dynamics/Collider.h"
#include "Runtime/MathTypes/Quaternion.h"
#include "Runtime/MathTypes/Vector3.h"

class CapsuleCollider : public Collider
{
    REGISTER_DERIVED_CLASS(CapsuleCollider, Collider)
    DECLARE_OBJECT_SERIALIZE()
public:
    CapsuleCollider(BaseAllocator* allocator, ObjectCreationMode mode);

    void Reset() override;
    void ResetWithContext() override;
    void AwakeAfterLoad(int mode) override;
    AABB GetBounds() override;
    void Create(const Rigidbody* ignore) override;
    void ScaleChanged() override;
    bool GetRelativeMatrix(Transform& transform, Transform& bodyTransform, Matrix4x4f& out) override;
    void TransformChanged(int changeMask) override;
    void SetGlobalPoseFromTransform() override;
    PhysicsKit::CCDSkeleton* CreateCCDSkeleton(float scale) override;

    void SetRadius(float radius);
    float GetRadius() const { return m_Radius; }
    void SetHeight(float height);
    float GetHeight() const { return m_Height; }
    void SetDirection(int direction);
    int GetDirection() const { return m_Direction; }
    void SetCenter(const Vector3f& center);
    const Vector3f& GetCenter() const { return m_Center; }

    // (radius, cylinder height), never below 1e-5.
    std::pair<float, float> GetScaledRadiusAndHeight() const;
    Matrix4x4f GetWorldMatrix() const;
    Quaternionf GetDirectionRotation() const;

private:
    float m_Radius;
    float m_Height;
    int m_Direction;
    Vector3f m_Center;
};

template <class TransferFunction> void CapsuleCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Align();
    transfer.Transfer(m_Radius, "m_Radius", 2048);
    transfer.Transfer(m_Height, "m_Height", 2048);
    transfer.Transfer(m_Direction, "m_Direction");
    transfer.Transfer(m_Center, "m_Center");
}

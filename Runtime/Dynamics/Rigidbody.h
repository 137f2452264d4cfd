#pragma once
// Rigidbody: makes its game object a simulated body. It owns one kit actor
// with a body, onto which the colliders of its game object and of the
// descendants attach their shapes. While the game object is active the actor
// lives in the main scene and the physics manager writes its pose back after
// each fixed step; while inactive it waits, with its state, in the inactive
// scene. Transform changes made by scripts or animations reach the actor.
// Without the kit's SDK there is no actor: setters only store, getters read zero.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/MathTypes/Quaternion.h"
#include "Runtime/MathTypes/Vector3.h"
#include "Runtime/Utilities/LinkedList.h"

namespace PhysicsKit
{
class Actor;
}
struct InterpolationNode;

class Rigidbody : public Zorva::Component
{
    REGISTER_DERIVED_CLASS(Rigidbody, Zorva::Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    enum Interpolation
    {
        kNoInterpolation = 0,
        kInterpolate = 1,
        kExtrapolate = 2,
    };

    Rigidbody(BaseAllocator* allocator, ObjectCreationMode mode);
    ~Rigidbody() override;

    static void InitializeClass();

    void AwakeAfterLoad(int mode) override;
    void Reset() override;
    void OnMessageMaskChanged(UInt32 mask) override;
    void Deactivate(int mode) override;

    // Places the actor in the main scene (active) or the inactive one, carrying its state over.
    void Create(bool active);
    void ReleaseActor(bool recreateColliders);
    void TransformChanged(int changeMask);
    void UpdateInterpolationNode();
    void UpdateDepthOrder();
    void UpdatePoseFromTransform();
    void UpdateMassDistribution();

    void SetMass(float mass);
    void SetDrag(float drag);
    void SetAngularDrag(float drag);
    void SetUseGravity(bool use);
    void SetIsKinematic(bool kinematic);
    void SetConstraints(int constraints);
    void SetCollisionDetectionMode(int mode);
    void SetInterpolation(int interpolation);

    float GetStoredMass() const { return m_Mass; }
    float GetDrag() const { return m_Drag; }
    float GetAngularDrag() const { return m_AngularDrag; }
    bool GetUseGravity() const { return m_UseGravity; }
    int GetConstraints() const { return m_Constraints; }
    int GetCollisionDetectionMode() const { return m_CollisionDetection; }
    int GetInterpolation() const { return m_Interpolate; }

    bool IsKinematic() const;
    bool IsSleeping() const;
    Vector3f GetPosition() const;
    Quaternionf GetRotation() const;
    Vector3f GetVelocity() const;
    Vector3f GetAngularVelocity() const;
    float GetMass() const;
    void SetVelocity(const Vector3f& velocity);
    void SetAngularVelocity(const Vector3f& velocity);
    void SetPosition(const Vector3f& position);
    void SetRotation(const Quaternionf& rotation);

    void AddForce(const Vector3f& force, int mode);
    void AddRelativeForce(const Vector3f& force, int mode);
    void AddTorque(const Vector3f& torque, int mode);
    void AddRelativeTorque(const Vector3f& torque, int mode);

    PhysicsKit::Actor* GetActor() const { return m_Actor; }
    bool IsInMainScene() const { return m_InMainScene; }
    bool IsTransformDriven() const { return m_TransformDriven != 0; }
    InterpolationNode* GetInterpolationNode() const { return m_InterpolationNode; }
    ListNode<Rigidbody>& GetDepthNode() { return m_DepthNode; }

private:
    ListNode<Rigidbody> m_DepthNode;
    PhysicsKit::Actor* m_Actor;
    float m_Mass;
    float m_Drag;
    float m_AngularDrag;
    bool m_InMainScene;
    bool m_UseGravity;
    bool m_IsKinematic;
    int m_Constraints;
    int m_CollisionDetection;
    int m_AppliedCollisionDetection;
    UInt8 m_Interpolate;
    UInt32 m_TransformDriven;
    InterpolationNode* m_InterpolationNode;
};

template <class TransferFunction> void Rigidbody::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Mass, "m_Mass", 2048);
    transfer.Transfer(m_Drag, "m_Drag", 2048);
    transfer.Transfer(m_AngularDrag, "m_AngularDrag", 2048);
    transfer.Transfer(m_UseGravity, "m_UseGravity", 2048);
    transfer.Transfer(m_IsKinematic, "m_IsKinematic");
    transfer.Transfer(m_Interpolate, "m_Interpolate");
    transfer.Align();
    transfer.Transfer(m_Constraints, "m_Constraints", 1);
    transfer.Transfer(m_CollisionDetection, "m_CollisionDetection");
}

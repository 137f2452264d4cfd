#pragma once
// Joints: Joint holds what every joint shares (anchor and axis in the game
// object's local space, break force and torque, the connected body, none for
// the world) and owns the kit joint while the component is active and
// created; HingeJoint is the revolute joint with optional limits, motor and
// spring (angles in degrees here, radians in the kit). A broken joint is
// reported to scripts and destroyed by the physics manager's delivery.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/MathTypes/Vector3.h"

namespace PhysicsKit
{
class Joint;
struct RevoluteJointDesc;
}
class Rigidbody;

struct JointLimits
{
    float min = 0.0f;
    float minBounce = 0.0f;
    float minHardness = 0.0f; // not stored
    float max = 0.0f;
    float maxBounce = 0.0f;
    float maxHardness = 0.0f; // not stored

    static const char* GetTypeString() { return "JointLimits"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(min, "min", 2048);
        transfer.Transfer(max, "max", 2048);
        transfer.Transfer(minBounce, "minBounce", 2048);
        transfer.Transfer(maxBounce, "maxBounce", 2048);
    }
};

struct JointSpring
{
    float spring = 0.0f;
    float damper = 0.0f;
    float targetPosition = 0.0f; // degrees

    static const char* GetTypeString() { return "JointSpring"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(spring, "spring", 2048);
        transfer.Transfer(damper, "damper", 2048);
        transfer.Transfer(targetPosition, "targetPosition", 2048);
    }
};

struct JointMotor
{
    float targetVelocity = 0.0f; // degrees a second
    float force = 0.0f;
    SInt32 freeSpin = 0;

    static const char* GetTypeString() { return "JointMotor"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(targetVelocity, "targetVelocity", 2048);
        transfer.Transfer(force, "force");
        transfer.Transfer(freeSpin, "freeSpin", 256);
    }
};

namespace Zorva
{
class Joint : public Zorva::Component
{
    REGISTER_DERIVED_ABSTRACT_CLASS(Joint, Zorva::Component)
public:
    enum FrameParts
    {
        kAxes = 1,
        kAnchors = 2,
        kAnchorsAndAxes = 3,
    };

    Joint(BaseAllocator* allocator, ObjectCreationMode mode);
    ~Joint() override;

    void AwakeAfterLoad(int mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void Deactivate(int mode) override;

    virtual void SetAxis(const Vector3f& axis) = 0;
    virtual void SetAnchor(const Vector3f& anchor) = 0;
    // The anchor, axis and normal in world space.
    virtual void CalculateGlobalHingeSpace(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const;
    // Makes or updates the kit joint.
    virtual void Create() = 0;

    void Cleanup();
    // The kit released the joint itself (it broke).
    void ForgetKitJoint() { m_Joint = nullptr; }
    PhysicsKit::Joint* GetKitJoint() const { return m_Joint; }

    const Vector3f& GetAnchor() const { return m_Anchor; }
    const Vector3f& GetAxis() const { return m_Axis; }
    float GetBreakForce() const { return m_BreakForce; }
    float GetBreakTorque() const { return m_BreakTorque; }
    void SetBreakForce(float force);
    void SetBreakTorque(float torque);
    Rigidbody* GetConnectedBody() const;
    void SetConnectedBody(Rigidbody* body);

protected:
    // Break values, user data and the two actors; frames when they are due.
    void SetupDesc(PhysicsKit::RevoluteJointDesc& desc);
    void CalculateFrames(PhysicsKit::RevoluteJointDesc& desc, int parts) const;
    // Reads the kit joint's descriptor, recomputes some of its frames, loads it back.
    void UpdateFrames(int parts);

    PhysicsKit::Joint* m_Joint;
    Vector3f m_Anchor;
    Vector3f m_Axis;
    bool m_FramesComputed;
    float m_BreakForce;
    float m_BreakTorque;
    PPtr<Rigidbody> m_ConnectedBody;
};

class HingeJoint : public Joint
{
    REGISTER_DERIVED_CLASS(HingeJoint, Joint)
    DECLARE_OBJECT_SERIALIZE()
public:
    HingeJoint(BaseAllocator* allocator, ObjectCreationMode mode);

    void SetAxis(const Vector3f& axis) override;
    void SetAnchor(const Vector3f& anchor) override;
    void Create() override;

    const JointLimits& GetLimits() const { return m_Limits; }
    const JointSpring& GetSpring() const { return m_Spring; }
    const JointMotor& GetMotor() const { return m_Motor; }
    bool GetUseLimits() const { return m_UseLimits; }
    bool GetUseMotor() const { return m_UseMotor; }
    bool GetUseSpring() const { return m_UseSpring; }
    // Each stores and updates an existing kit joint.
    void SetLimits(const JointLimits& limits);
    void SetSpring(const JointSpring& spring);
    void SetMotor(const JointMotor& motor);
    void SetUseLimits(bool use);
    void SetUseMotor(bool use);
    void SetUseSpring(bool use);
    // The kit joint's angle (degrees) and rate (degrees a second); 0 without one.
    float GetAngle() const;
    float GetVelocity() const;

private:
    void UpdateIfCreated();

    JointLimits m_Limits;
    JointSpring m_Spring;
    JointMotor m_Motor;
    bool m_UseLimits;
    bool m_UseMotor;
    bool m_UseSpring;
};
} // namespace Zorva

template <class TransferFunction> void Zorva::HingeJoint::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_ConnectedBody, "m_ConnectedBody", 2048);
    transfer.Transfer(m_Anchor, "m_Anchor", 2048);
    transfer.Transfer(m_Axis, "m_Axis", 2048);
    transfer.Transfer(m_UseSpring, "m_UseSpring");
    transfer.Align();
    transfer.Transfer(m_Spring, "m_Spring");
    transfer.Transfer(m_UseMotor, "m_UseMotor");
    transfer.Align();
    transfer.Transfer(m_Motor, "m_Motor");
    transfer.Transfer(m_UseLimits, "m_UseLimits");
    transfer.Align();
    transfer.Transfer(m_Limits, "m_Limits");
    transfer.Transfer(m_BreakForce, "m_BreakForce");
    transfer.Transfer(m_BreakTorque, "m_BreakTorque");
}

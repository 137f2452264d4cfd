/*
 * Keeps a kit joint in line with the settings of a joint component. HingeJoint::Create is the main
 * path: it starts from the live joint's description, overwrites motor, limits, spring and flags,
 * lets SetupDesc fill in actors and frames, then loads the result back or makes a new joint. Axis
 * and anchor changes take the shorter way through UpdateFrames. Cleanup releases the kit joint and
 * may run at any time, even within SetupDesc.
 */
#include "Runtime/Dynamics/Joint.h"

#include <cmath>
#include <limits>

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/Dynamics/KitTypes.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/MathTypes/AABB.h"
#include "Runtime/Serialize/TransferFunctions.h"

namespace
{
const float kLargestFloat = std::numeric_limits<float>::max();

float Radians(float degrees)
{
    // 180 degrees give 180 / 360 * 2 * pi = pi.
    return degrees / 360.0f * 2.0f * float(M_PI);
}
float Degrees(float radians)
{
    return radians / (2.0f * float(M_PI)) * 360.0f;
}
float FiniteOrLargest(float value)
{
    // The default break limits are infinite; the kit is given the largest finite float in their
    // place.
    return std::isinf(value) ? kLargestFloat : value;
}
Transform* TransformOf(Zorva::Component& component)
{
    Zorva::GameObject* gameObject = component.GetGameObject();
    return gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
}
} // namespace

namespace Zorva
{
IMPLEMENT_CLASS(Joint)
IMPLEMENT_CLASS(HingeJoint)
IMPLEMENT_OBJECT_SERIALIZE(HingeJoint)

Joint::Joint(BaseAllocator* allocator, ObjectCreationMode mode)
    : Zorva::Component(allocator, mode), m_Joint(nullptr), m_Anchor(0, 0, 0), m_Axis(1, 0, 0), m_FramesComputed(false),
      m_BreakForce(std::numeric_limits<float>::infinity()), m_BreakTorque(std::numeric_limits<float>::infinity())
{
}

Joint::~Joint()
{
    Cleanup();
}

void Joint::Cleanup()
{
    if (m_Joint == nullptr)
        return;
    // Once the SDK is gone the joint must not be touched, so the pointer is merely dropped.
    if (GetPhysicsSDK() != nullptr)
        m_Joint->getScene().releaseJoint(*m_Joint);
    m_Joint = nullptr;
}

void Joint::AwakeAfterLoad(int mode)
{
    Super::AwakeAfterLoad(mode);
    if (IsActive())
        Create();
    else
        Cleanup();
}

void Joint::Deactivate(int mode)
{
    Super::Deactivate(mode);
    Cleanup();
}

void Joint::CheckConsistency()
{
    Super::CheckConsistency();
    Zorva::GameObject* gameObject = GetGameObject();
    Rigidbody* connected = m_ConnectedBody;
    // A joint cannot tie a body to itself, so such a reference is cleared.
    if (connected != nullptr && gameObject != nullptr && connected == gameObject->QueryComponent<Rigidbody>())
        m_ConnectedBody = PPtr<Rigidbody>();
}

void Joint::Reset()
{
    Super::Reset();
    m_Anchor = Vector3f(0, 0, 0);
    AABB bounds;
    // The anchor goes to the top of the local bounds: centre y 0.5 and extent y 1 give (0, 1.5,
    // 0). X and z stay 0 even for bounds off centre, and without bounds the anchor is the origin.
    if (Zorva::GameObject* gameObject = GetGameObject())
        if (CalculateLocalAABB(*gameObject, bounds))
            m_Anchor = Vector3f(0, bounds.m_Center.y + bounds.m_Extent.y, 0);
    m_Axis = Vector3f(1, 0, 0);
}

Rigidbody* Joint::GetConnectedBody() const
{
    return m_ConnectedBody;
}

void Joint::SetConnectedBody(Rigidbody* body)
{
    m_ConnectedBody = PPtr<Rigidbody>(body);
    // An active component gets its joint here even if it had none, whereas the break setters only
    // update an existing one.
    if (m_Joint != nullptr || IsActive())
        Create();
}

void Joint::SetBreakForce(float force)
{
    m_BreakForce = force;
    if (m_Joint != nullptr)
        Create();
}

void Joint::SetBreakTorque(float torque)
{
    m_BreakTorque = torque;
    if (m_Joint != nullptr)
        Create();
}

void Joint::CalculateGlobalHingeSpace(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const
{
    // An axis shorter than about 0.003 has no usable direction, so the x axis replaces it.
    Vector3f a = SqrMagnitude(m_Axis) < 1e-5f ? Vector3f(1, 0, 0) : m_Axis;
    // Needs a game object with a Transform; Create returns early without a game object.
    Transform& transform = *TransformOf(const_cast<Joint&>(*this));
    anchor = transform.TransformPoint(m_Anchor);
    // The normal is square to the axis and to the line from anchor to origin: anchor (0, 1, 0)
    // with axis (1, 0, 0) gives (0, 0, 1).
    Vector3f n = Cross(-m_Anchor, a);
    OrthoNormalize(a, n);
    axis = transform.TransformDirection(a);
    normal = transform.TransformDirection(n);
}

void Joint::CalculateFrames(PhysicsKit::RevoluteJointDesc& desc, int parts) const
{
    Vector3f anchor, axis, normal;
    CalculateGlobalHingeSpace(anchor, axis, normal);
    Transform* own = TransformOf(const_cast<Joint&>(*this));
    Rigidbody* connectedBody = m_ConnectedBody;
    Transform* connected = connectedBody != nullptr ? TransformOf(*connectedBody) : nullptr;
    for (int slot = 0; slot < 2; ++slot)
    {
        // Without a connected body the second slot has no transform, and its frame stays in world
        // space.
        Transform* t = slot == 0 ? own : connected;
        if ((parts & kAnchors) != 0)
            desc.localAnchor[slot] =
                ToKit(t != nullptr ? t->InverseTransformDirection(anchor - t->GetPosition()) : anchor);
        if ((parts & kAxes) != 0)
        {
            desc.localNormal[slot] = ToKit(t != nullptr ? Normalize(t->InverseTransformDirection(normal)) : normal);
            desc.localAxis[slot] = ToKit(t != nullptr ? Normalize(t->InverseTransformDirection(axis)) : axis);
        }
    }
}

void Joint::SetupDesc(PhysicsKit::RevoluteJointDesc& desc)
{
    desc.maxForce = FiniteOrLargest(m_BreakForce);
    desc.maxTorque = FiniteOrLargest(m_BreakTorque);
    // BrokenJointMessage casts this back to Zorva::Joint, so it must be stored as that base
    // pointer.
    desc.userData = this;

    Rigidbody* own = GetGameObject()->QueryComponent<Rigidbody>();
    PhysicsKit::Actor* first = nullptr;
    if (own != nullptr)
    {
        // The body must exist before its actor can be taken, and the actor must match the
        // transform because the frames are computed from transforms.
        own->Create(true);
        own->UpdatePoseFromTransform();
        first = own->GetActor();
    }
    const bool firstChanged = desc.actor[0] != first;
    desc.actor[0] = first;

    PhysicsKit::Actor* second = nullptr;
    Rigidbody* connected = m_ConnectedBody;
    // An inactive connected body is treated like none: the second actor stays null.
    if (connected != nullptr && connected->IsActive())
    {
        connected->Create(true);
        connected->UpdatePoseFromTransform();
        second = connected->GetActor();
    }
    const bool secondChanged = desc.actor[1] != second;
    desc.actor[1] = second;

    // A live joint is not moved to other actors. Releasing it makes the test below recompute the
    // frames and makes Create build a new joint.
    if (secondChanged || firstChanged)
        Cleanup();
    // Otherwise the saved frames stay, so changing the motor of a half-turned hinge does not make
    // its present pose the new zero angle.
    if (!m_FramesComputed || m_Joint == nullptr)
    {
        CalculateFrames(desc, kAnchorsAndAxes);
        m_FramesComputed = true;
    }
}

void Joint::UpdateFrames(int parts)
{
    // Without a live joint the stored anchor or axis simply waits for the next Create.
    if (m_Joint == nullptr || !IsActive())
        return;
    PhysicsKit::RevoluteJointDesc desc;
    m_Joint->saveToDesc(desc);
    // Only the parts asked for are recomputed; the others keep their saved values.
    CalculateFrames(desc, parts);
    m_Joint->loadFromDesc(desc);
}

HingeJoint::HingeJoint(BaseAllocator* allocator, ObjectCreationMode mode)
    : Joint(allocator, mode), m_UseLimits(false), m_UseMotor(false), m_UseSpring(false)
{
}

void HingeJoint::SetAxis(const Vector3f& axis)
{
    m_Axis = axis;
    UpdateFrames(kAxes);
}

void HingeJoint::SetAnchor(const Vector3f& anchor)
{
    m_Anchor = anchor;
    UpdateFrames(kAnchors);
}

void HingeJoint::Create()
{
    PhysicsKit::Scene* scene = GetPhysicsScene();
    // Without its rigid body (the requirement bypassed) a joint has nothing to hold.
    if (scene == nullptr || GetGameObject() == nullptr || GetGameObject()->QueryComponent<Rigidbody>() == nullptr)
        return;
    PhysicsKit::RevoluteJointDesc desc;
    // Starting from the live description lets SetupDesc compare actors and keep the existing
    // frames.
    if (m_Joint != nullptr && m_Joint->getType() == PhysicsKit::kJointRevolute)
        m_Joint->saveToDesc(desc);

    desc.motor.velTarget = Radians(m_Motor.targetVelocity);
    desc.motor.maxForce = m_Motor.force;
    desc.motor.freeSpin = m_Motor.freeSpin != 0;

    desc.limit.low = PhysicsKit::JointLimitDesc{Radians(m_Limits.min), m_Limits.minBounce, 0.0f};
    desc.limit.high = PhysicsKit::JointLimitDesc{Radians(m_Limits.max), m_Limits.maxBounce, 0.0f};
    // Whole entries are swapped, so each bounce stays with its angle: min 90 and max -45 become
    // low -45 and high 90.
    if (desc.limit.low.value > desc.limit.high.value)
        std::swap(desc.limit.low, desc.limit.high);

    desc.spring.spring = m_Spring.spring;
    desc.spring.damper = m_Spring.damper;
    desc.spring.targetValue = Radians(m_Spring.targetPosition);

    // Values are passed on even when their feature is off; the flags alone switch it.
    desc.flags = (m_UseLimits ? PhysicsKit::kRevoluteLimitEnabled : 0u) |
                 (m_UseMotor ? PhysicsKit::kRevoluteMotorEnabled : 0u) |
                 (m_UseSpring ? PhysicsKit::kRevoluteSpringEnabled : 0u);

    SetupDesc(desc);
    // Test m_Joint only after SetupDesc, which may have released it.
    if (m_Joint != nullptr)
        m_Joint->loadFromDesc(desc);
    else
        m_Joint = scene->createJoint(desc);
}

void HingeJoint::UpdateIfCreated()
{
    // With no joint the setting is only stored, and the next Create picks it up.
    if (m_Joint != nullptr)
        Create();
}

void HingeJoint::SetLimits(const JointLimits& limits)
{
    m_Limits = limits;
    UpdateIfCreated();
}
void HingeJoint::SetSpring(const JointSpring& spring)
{
    m_Spring = spring;
    UpdateIfCreated();
}
void HingeJoint::SetMotor(const JointMotor& motor)
{
    m_Motor = motor;
    UpdateIfCreated();
}
void HingeJoint::SetUseLimits(bool use)
{
    m_UseLimits = use;
    UpdateIfCreated();
}
void HingeJoint::SetUseMotor(bool use)
{
    m_UseMotor = use;
    UpdateIfCreated();
}
void HingeJoint::SetUseSpring(bool use)
{
    m_UseSpring = use;
    UpdateIfCreated();
}

float HingeJoint::GetAngle() const
{
    // The kit measures in radians; without a joint the angle reads 0.
    return m_Joint != nullptr ? Degrees(m_Joint->getAngle()) : 0.0f;
}

float HingeJoint::GetVelocity() const
{
    return m_Joint != nullptr ? Degrees(m_Joint->getVelocity()) : 0.0f;
}
} // namespace Zorva

// Hinge joints over Bullet's six-degree spring constraint with one free
// angular axis, and their breaking.
#include <algorithm>
#include <cmath>
#include <limits>

#include "Platform/PhysicsKit/PhysicsKitInternal.h"

namespace PhysicsKit
{
using internal::FromBt;
using internal::ToBt;

namespace
{
bool Finite(float v)
{
    return std::isfinite(v);
}
bool Finite(const Vec3& v)
{
    return Finite(v.x) && Finite(v.y) && Finite(v.z);
}
float Dot(const Vec3& a, const Vec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
bool Unit(const Vec3& v)
{
    return Finite(v) && std::fabs(Dot(v, v) - 1.0f) < 1e-3f;
}

// The joint frame: x along the axis, y along the normal, origin at the anchor.
btTransform Frame(const Vec3& anchor, const Vec3& axis, const Vec3& normal)
{
    const btVector3 x = ToBt(axis).normalized();
    btVector3 y = ToBt(normal);
    // Takes out the normal's part along x, so the basis is orthogonal though isValid lets the two
    // be up to 1e-3 off a right angle. A normal parallel to the axis would leave nothing to
    // normalise.
    y = (y - x * x.dot(y)).normalized();
    const btVector3 z = x.cross(y);
    // The matrix constructor reads row by row, so x, y and z end up as its columns; getVelocity
    // takes the axis back from column 0.
    btMatrix3x3 basis(x.x(), y.x(), z.x(), x.y(), y.y(), z.y(), x.z(), y.z(), z.z());
    return btTransform(basis, ToBt(anchor));
}

// Bullet's frame of an actor: its centre of mass for bodies, its pose for static actors.
btTransform BulletFrameOf(const Actor& actor)
{
    if (actor.isDynamic())
        return actor.impl()->massFrame;
    return btTransform::getIdentity();
}
} // namespace

// The first actor must be dynamic, since Build takes its body without asking. The second may be
// null, which ties the hinge to the world, or static.
bool RevoluteJointDesc::isValid() const
{
    if (actor[0] == nullptr || !actor[0]->isDynamic() || actor[0] == actor[1])
        return false;
    if (actor[1] != nullptr && &actor[1]->getScene() != &actor[0]->getScene())
        return false;
    for (int i = 0; i < 2; ++i)
        if (!Finite(localAnchor[i]) || !Unit(localAxis[i]) || !Unit(localNormal[i]) ||
            std::fabs(Dot(localAxis[i], localNormal[i])) > 1e-3f)
            return false;
    const float values[] = {limit.low.value, limit.low.restitution, limit.low.hardness, limit.high.value,
                            limit.high.restitution, limit.high.hardness, motor.velTarget, motor.maxForce,
                            spring.spring, spring.damper, spring.targetValue};
    for (float v : values)
        if (!Finite(v))
            return false;
    // Infinity passes here, unlike in the values above: no finite force exceeds it, so BreakJoints
    // leaves such a joint whole.
    if (!(maxForce > 0.0f) || !(maxTorque > 0.0f) || std::isnan(maxForce) || std::isnan(maxTorque))
        return false;
    return limit.low.value <= limit.high.value;
}

// Expects a descriptor that isValid has accepted. The joint enters itself in its actors' lists
// here, and Unlink takes it out again; the scene's own list is kept by createJoint and
// releaseJoint.
Joint::Joint(Scene& scene, const RevoluteJointDesc& desc)
    : userData(desc.userData), m_Scene(&scene), m_Desc(desc), m_Impl(std::make_unique<Impl>())
{
    for (Actor* actor : m_Desc.actor)
        if (actor != nullptr)
            actor->m_Joints.push_back(this);
    Build();
}

Joint::~Joint()
{
    Unlink();
}

// May run twice, as for a joint that broke and is then deleted: the first run leaves the
// constraint and both actors null, so the second finds nothing to undo.
void Joint::Unlink()
{
    if (m_Impl->constraint != nullptr)
    {
        // The world holds a plain pointer to the constraint, so it must let go before the
        // constraint is destroyed.
        m_Scene->impl()->world.removeConstraint(m_Impl->constraint.get());
        m_Impl->constraint.reset();
    }
    for (Actor*& actor : m_Desc.actor)
    {
        if (actor == nullptr)
            continue;
        auto& joints = actor->m_Joints;
        joints.erase(std::remove(joints.begin(), joints.end(), this), joints.end());
        actor = nullptr;
    }
    m_State = kJointBroken;
}

// Makes the whole constraint anew from the descriptor, for a new joint as for a changed one. Needs
// the first actor to be set, so it must not run after Unlink.
void Joint::Build()
{
    Actor& first = *m_Desc.actor[0];
    Actor* second = m_Desc.actor[1];
    btRigidBody* bodyB = second != nullptr && second->isDynamic() ? second->impl()->body : nullptr;
    // Bullet places a body by its centre of mass, so the anchor is moved into that frame: with the
    // centre at x = 0.5 and no rotation, an anchor at x = 2 becomes 1.5.
    const btTransform frameA =
        BulletFrameOf(first).inverse() * Frame(m_Desc.localAnchor[0], m_Desc.localAxis[0], m_Desc.localNormal[0]);
    // With no second actor this frame is used as it is, so the second anchor, axis and normal are
    // then in world coordinates.
    btTransform frameB = Frame(m_Desc.localAnchor[1], m_Desc.localAxis[1], m_Desc.localNormal[1]);
    if (bodyB != nullptr)
        frameB = BulletFrameOf(*second).inverse() * frameB;
    else if (second != nullptr)
        frameB = second->impl()->pose * frameB; // a static actor stays where it is
    // The fixed body stands at the world's origin, so a frame relative to it is a world frame.
    btRigidBody& b = bodyB != nullptr ? *bodyB : btTypedConstraint::getFixedBody();
    // The old constraint leaves the world before the assignment below destroys it.
    if (m_Impl->constraint != nullptr)
        m_Scene->impl()->world.removeConstraint(m_Impl->constraint.get());
    m_Impl->constraint = std::make_unique<btGeneric6DofSpring2Constraint>(*first.impl()->body, b, frameA, frameB);
    btGeneric6DofSpring2Constraint& c = *m_Impl->constraint;
    // Axes 0 to 2 are the shifts and 3 to 5 the turns about x, y and z. Equal limits lock an axis,
    // so all but axis 3, the hinge's own, are held at zero.
    for (int i = 0; i < 3; ++i)
        c.setLimit(i, 0.0f, 0.0f);
    c.setLimit(4, 0.0f, 0.0f);
    c.setLimit(5, 0.0f, 0.0f);
    if ((m_Desc.flags & kRevoluteLimitEnabled) != 0)
        c.setLimit(3, m_Desc.limit.low.value, m_Desc.limit.high.value);
    else
        c.setLimit(3, 1.0f, -1.0f); // free
    // With limits enabled, PrepareJoints overwrites this with the bounce of the nearer limit.
    c.setBounce(3, m_Desc.limit.low.restitution);
    const bool motor = (m_Desc.flags & kRevoluteMotorEnabled) != 0;
    c.enableMotor(3, motor);
    if (motor)
    {
        c.setTargetVelocity(3, m_Desc.motor.velTarget);
        c.setMaxMotorForce(3, m_Desc.motor.maxForce);
    }
    const bool spring = (m_Desc.flags & kRevoluteSpringEnabled) != 0;
    c.enableSpring(3, spring);
    if (spring)
    {
        c.setStiffness(3, m_Desc.spring.spring);
        c.setDamping(3, m_Desc.spring.damper);
        c.setEquilibriumPoint(3, m_Desc.spring.targetValue);
    }
    // Cleared so that BreakJoints does not read the forces of the constraint just replaced. Bullet
    // writes to this address while solving, so the feedback has to live as long as the constraint.
    m_Impl->feedback = btJointFeedback();
    c.setJointFeedback(&m_Impl->feedback);
    c.enableFeedback(true);
    c.setUserConstraintPtr(this);
    // The second argument turns off collisions between the two bodies the constraint links.
    m_Scene->impl()->world.addConstraint(&c, true);
    // A sleeping body would not be solved and would ignore the new constraint.
    first.impl()->body->activate(true);
    if (bodyB != nullptr)
        bodyB->activate(true);
}

// A broken joint has lost its actors, so it must not reach Build.
void Joint::UpdateFrames()
{
    if (m_State == kJointSimulating)
        Build();
}

// The actors have to stay the same, as only the constructor enters the joint in their lists. On
// false the joint is left as it was.
bool Joint::loadFromDesc(const RevoluteJointDesc& desc)
{
    if (m_State != kJointSimulating || !desc.isValid() || desc.actor[0] != m_Desc.actor[0] ||
        desc.actor[1] != m_Desc.actor[1])
        return false;
    m_Desc = desc;
    userData = desc.userData;
    Build();
    return true;
}

float Joint::getAngle() const
{
    if (m_Impl->constraint == nullptr)
        return 0.0f;
    // Bullet caches the angle, so it is worked out again from where the bodies are now.
    m_Impl->constraint->calculateTransforms();
    return m_Impl->constraint->getAngle(0);
}

float Joint::getVelocity() const
{
    if (m_Impl->constraint == nullptr)
        return 0.0f;
    const btGeneric6DofSpring2Constraint& c = *m_Impl->constraint;
    // The hinge axis is column 0 of the first body's joint frame, turned into world space by that
    // body's rotation.
    const btVector3 axis = c.getRigidBodyA().getWorldTransform().getBasis() * c.getFrameOffsetA().getBasis().getColumn(0);
    // The second body's spin relative to the first: 5 and 2 about the axis give 3.
    return (c.getRigidBodyB().getAngularVelocity() - c.getRigidBodyA().getAngularVelocity()).dot(axis);
}

void Actor::UpdateJointFrames()
{
    // Walks a copy, so a change to the actor's list on the way does not upset the loop.
    for (Joint* joint : std::vector<Joint*>(m_Joints))
        joint->UpdateFrames();
}

Joint* Scene::createJoint(const RevoluteJointDesc& desc)
{
    // isValid comes first because it rules out a null first actor before HasActor is asked.
    if (!desc.isValid() || !HasActor(desc.actor[0]) || (desc.actor[1] != nullptr && !HasActor(desc.actor[1])))
    {
        m_SDK->reportError("Joint: the descriptor is not valid.", __LINE__);
        return nullptr;
    }
    Joint* joint = new Joint(*this, desc);
    m_Joints.push_back(joint);
    return joint;
}

// A joint that is not in this scene's list is left alone. Deleting it runs Unlink, which frees its
// actors and constraint.
void Scene::releaseJoint(Joint& joint)
{
    auto it = std::find(m_Joints.begin(), m_Joints.end(), &joint);
    if (it == m_Joints.end())
        return;
    m_Joints.erase(it);
    delete &joint;
}

// The bounce of the limit the hinge is nearer to.
void Scene::PrepareJoints()
{
    for (Joint* joint : m_Joints)
    {
        btGeneric6DofSpring2Constraint* c = joint->impl()->constraint.get();
        if (c == nullptr || (joint->m_Desc.flags & kRevoluteLimitEnabled) == 0)
            continue;
        const JointLimitPairDesc& limit = joint->m_Desc.limit;
        const float middle = 0.5f * (limit.low.value + limit.high.value);
        // Limits of -1 and 0.5 have their middle at -0.25, so an angle of -0.4 takes the low
        // limit's bounce. The middle itself counts as high.
        c->setBounce(3, joint->getAngle() < middle ? limit.low.restitution : limit.high.restitution);
    }
}

// Bullet's own breaking is by impulse and unreported: the joints read their
// force and torque of the step instead.
void Scene::BreakJoints()
{
    // Gathered first, because releaseJoint erases from the list this loop walks.
    std::vector<std::pair<Joint*, float>> broken;
    for (Joint* joint : m_Joints)
    {
        if (joint->impl()->constraint == nullptr)
            continue;
        const btJointFeedback& feedback = joint->impl()->feedback;
        const float force = feedback.m_appliedForceBodyA.length();
        const float torque = feedback.m_appliedTorqueBodyA.length();
        // Force is tested before torque, and the value that went over its maximum is the one
        // reported.
        if (force > joint->m_Desc.maxForce)
            broken.emplace_back(joint, force);
        else if (torque > joint->m_Desc.maxTorque)
            broken.emplace_back(joint, torque);
    }
    for (auto& [joint, impulse] : broken)
    {
        // By the time of the report the joint is already broken and has no actors. If the report
        // returns false, the joint stays in the scene's list without a constraint, and later
        // passes skip it.
        joint->Unlink();
        if (m_Notify != nullptr && m_Notify->onJointBreak(impulse, *joint))
            releaseJoint(*joint);
    }
}
} // namespace PhysicsKit

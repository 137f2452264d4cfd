/*
 * Tests that a constant force pushes and turns the rigidbody on its own object, along world or
 * body axes, and does nothing when the body is kinematic or the force is disabled or inactive. The
 * fixture attaches body, box and force in that order. Its Steps helper runs the fixed-update pass
 * before each physics step, because the component applies its force in that pass and the step
 * turns it into motion.
 */
#include <cmath>

#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/Dynamics/ConstantForce.h"
#include "Runtime/Dynamics/Tests/PhysicsTestSupport.h"
#include "Runtime/MathTypes/Quaternion.h"

namespace
{
class ConstantForceTest : public PhysicsTest
{
protected:
    ConstantForce& Pushed(const char* name, const Vector3f& position = Vector3f(0, 0, 0))
    {
        Zorva::GameObject& gameObject = NewGameObject(name, position);
        Attach<Rigidbody>(gameObject);
        Attach<BoxCollider>(gameObject);
        return Attach<ConstantForce>(gameObject);
    }
    // The fixed-update pass, then the physics step, as a frame runs them.
    void Steps(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            // Stepping the manager alone would leave the forces out, as they are added in this
            // pass.
            GetFixedBehaviourManager()->RunPass();
            m_Manager->FixedStep();
        }
    }
    static Rigidbody& BodyOf(Zorva::Component& component)
    {
        // The result is dereferenced unchecked, so the component's object must have a body.
        return *component.GetGameObject()->QueryComponent<Rigidbody>();
    }
};
} // namespace

TEST_F(ConstantForceTest, AnUpwardForceAboveGravityLiftsAUnitMass)
{
    ConstantForce& force = Pushed("balloon");
    force.m_Force = Vector3f(0, 10, 0);
    ASSERT_FLOAT_EQ(BodyOf(force).GetMass(), 1.0f);
    Steps(50);
    const Vector3f position = TransformOf(force).GetPosition();
    // The net acceleration is 10 - 9.81 = 0.19. Over 50 steps of 0.02 s, one second, that lifts a
    // unit mass by a little over 0.095.
    EXPECT_GT(position.y, 0.09f);
    EXPECT_LT(position.y, 0.10f);
    EXPECT_NEAR(position.x, 0.0f, 1e-5f);
}

// With the body turned a quarter about x, its local z is the world's -y.
TEST_F(ConstantForceTest, ARelativeForceFollowsTheBodysTurnAndAWorldForceDoesNot)
{
    struct Case
    {
        Vector3f force, relativeForce;
        Vector3f direction;
    };
    const Case cases[] = {
        {Vector3f(0, 0, 5), Vector3f(0, 0, 0), Vector3f(0, 0, 1)},
        {Vector3f(0, 0, 0), Vector3f(0, 0, 5), Vector3f(0, -1, 0)},
    };
    float x = 0.0f;
    for (const Case& c : cases)
    {
        // Bodies from earlier passes stay in the scene, so each one starts five units further
        // along x.
        const Vector3f start(x += 5.0f, 0, 0);
        ConstantForce& force = Pushed("turned", start);
        Rigidbody& body = BodyOf(force);
        body.SetUseGravity(false);
        TransformOf(force).SetRotation(AxisAngleToQuaternion(Vector3f(1, 0, 0), float(M_PI) / 2.0f));
        force.m_Force = c.force;
        force.m_RelativeForce = c.relativeForce;
        Steps(10);
        // Only the direction is compared; the distance depends on mass and time.
        const Vector3f moved = Normalize(TransformOf(force).GetPosition() - start);
        EXPECT_NEAR(Magnitude(moved - c.direction), 0.0f, 1e-3f) << c.direction.y;
        force.SetEnabled(false);
        // Together with switching the force off, this stops the body before the next pass steps
        // the scene again.
        body.SetIsKinematic(true);
    }
}

TEST_F(ConstantForceTest, TorquesTurnTheBodyAboutTheirAxes)
{
    ConstantForce& force = Pushed("spun");
    BodyOf(force).SetUseGravity(false);
    force.m_Torque = Vector3f(0, 1, 0);
    Steps(5);
    const Vector3f w = BodyOf(force).GetAngularVelocity();
    // The speed depends on the box's inertia, so only the axis and sense of the turn are pinned
    // down.
    EXPECT_GT(w.y, 0.1f);
    EXPECT_NEAR(w.x, 0.0f, 1e-4f);
    EXPECT_NEAR(w.z, 0.0f, 1e-4f);
}

TEST_F(ConstantForceTest, KinematicDisabledOrInactiveNothingMoves)
{
    enum Kind
    {
        kKinematic,
        kDisabled,
        kInactive,
    };
    float x = 0.0f;
    for (Kind kind : {kKinematic, kDisabled, kInactive})
    {
        const Vector3f start(x += 5.0f, 0, 0);
        ConstantForce& force = Pushed("still", start);
        Rigidbody& body = BodyOf(force);
        body.SetUseGravity(false);
        force.m_Force = Vector3f(0, 100, 0);
        force.m_RelativeTorque = Vector3f(0, 100, 0);
        if (kind == kKinematic)
            body.SetIsKinematic(true);
        if (kind == kDisabled)
            force.SetEnabled(false);
        if (kind == kInactive)
            force.GetGameObject()->Deactivate(kDeactivateFromScript);
        // A kinematic body does not take the force out of the manager: its pass still runs but has
        // no effect. Disabling or deactivating does remove it.
        EXPECT_EQ(force.IsAddedToManager(), kind == kKinematic) << kind;
        Steps(10);
        // Compared exactly, so even a slight drift fails.
        EXPECT_EQ(TransformOf(force).GetPosition(), start) << kind;
        if (kind != kInactive)
            EXPECT_EQ(body.GetAngularVelocity(), Vector3f(0, 0, 0)) << kind;
        force.GetGameObject()->Deactivate(kDeactivateFromScript);
    }
}

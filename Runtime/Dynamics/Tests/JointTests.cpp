/*
 * Tests the hinge joint: its limits, motor, anchoring, connected body, breaking and saving. The
 * fixture puts a body, a box and a hinge on one object and creates the joint; the tests then
 * change it through its setters. They check the result either by reading the kit joint's desc back
 * or by stepping the scene and watching the body move. The component speaks in degrees and the
 * kit's desc in radians.
 */
#include <cmath>
#include <limits>

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/InstanceID.h"
#include "Runtime/Dynamics/Joint.h"
#include "Runtime/Dynamics/Tests/PhysicsTestSupport.h"
#include "Runtime/Serialize/TransferUtility.h"

using Zorva::HingeJoint;

namespace
{
class JointTest : public PhysicsTest
{
protected:
    // A unit box body with a hinge (not yet awake: the caller sets it up first).
    HingeJoint& Hinge(const char* name, const Vector3f& position, const Vector3f& anchor, const Vector3f& axis)
    {
        Zorva::GameObject& gameObject = NewGameObject(name, position);
        Attach<Rigidbody>(gameObject);
        Attach<BoxCollider>(gameObject);
        HingeJoint& hinge = Attach<HingeJoint>(gameObject);
        // Anchor and axis are set before Create, which builds the joint from them.
        hinge.SetAnchor(anchor);
        hinge.SetAxis(axis);
        hinge.Create();
        return hinge;
    }
    static Rigidbody& BodyOf(Zorva::Component& component)
    {
        return *component.GetGameObject()->QueryComponent<Rigidbody>();
    }
};
} // namespace

TEST_F(JointTest, LimitsGivenTheWrongWayRoundAreSwappedWithTheirBounces)
{
    struct Case
    {
        float min, max, minBounce, maxBounce;
        float low, high, lowBounce, highBounce;
    };
    // Limits 30 and -30 with bounces 0.1 and 0.2 become low -30 with 0.2 and high 30 with 0.1, so
    // each bounce stays with its angle. Limits already in order pass unchanged.
    const Case cases[] = {
        {30, -30, 0.1f, 0.2f, -30, 30, 0.2f, 0.1f},
        {-30, 30, 0.1f, 0.2f, -30, 30, 0.1f, 0.2f},
        {-10, 90, 0.0f, 0.5f, -10, 90, 0.0f, 0.5f},
    };
    HingeJoint& hinge = Hinge("door", Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 1, 0));
    hinge.SetUseLimits(true);
    for (const Case& c : cases)
    {
        JointLimits limits;
        limits.min = c.min;
        limits.max = c.max;
        limits.minBounce = c.minBounce;
        limits.maxBounce = c.maxBounce;
        hinge.SetLimits(limits);
        // The joint is fetched anew after the setter and not kept across passes, so the check
        // holds even if a change replaces it.
        ASSERT_NE(hinge.GetKitJoint(), nullptr);
        PhysicsKit::RevoluteJointDesc desc;
        hinge.GetKitJoint()->saveToDesc(desc);
        const float toRadians = float(M_PI) / 180.0f;
        EXPECT_NEAR(desc.limit.low.value, c.low * toRadians, 1e-6f) << c.min;
        EXPECT_NEAR(desc.limit.high.value, c.high * toRadians, 1e-6f) << c.min;
        EXPECT_EQ(desc.limit.low.restitution, c.lowBounce) << c.min;
        EXPECT_EQ(desc.limit.high.restitution, c.highBounce) << c.min;
        // The flags are compared as a whole, so a motor or spring bit set by mistake would fail as
        // well.
        EXPECT_EQ(desc.flags, UInt32(PhysicsKit::kRevoluteLimitEnabled));
    }
    // And the limits hold: a motor pushing past 30 degrees stops there.
    JointMotor motor;
    motor.targetVelocity = 180.0f;
    motor.force = 100.0f;
    JointLimits limits;
    limits.min = 30.0f;
    limits.max = -30.0f;
    hinge.SetLimits(limits);
    hinge.SetMotor(motor);
    hinge.SetUseMotor(true);
    BodyOf(hinge).SetUseGravity(false);
    // Unhindered, 180 degrees a second for 50 steps of 0.02 s would turn the hinge by up to 180
    // degrees, so an angle near 30 is the limit's doing.
    FixedSteps(50);
    // The absolute value leaves open which way the motor turns.
    EXPECT_NEAR(std::fabs(hinge.GetAngle()), 30.0f, 2.0f);
}

TEST_F(JointTest, AMotorOf360DegreesASecondTurnsTheHingeAtTwoPiRadians)
{
    HingeJoint& hinge = Hinge("wheel", Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 1, 0));
    JointMotor motor;
    motor.targetVelocity = 360.0f;
    motor.force = 50.0f;
    hinge.SetMotor(motor);
    hinge.SetUseMotor(true);
    FixedSteps(50);
    const Vector3f w = BodyOf(hinge).GetAngularVelocity();
    // 360 degrees a second is 2 pi radians a second. The tolerance is five per cent, and the 18
    // degrees allowed below is the same share of 360.
    EXPECT_NEAR(std::fabs(w.y), 2.0f * float(M_PI), 0.05f * 2.0f * float(M_PI));
    EXPECT_NEAR(w.x, 0.0f, 1e-2f);
    EXPECT_NEAR(w.z, 0.0f, 1e-2f);
    EXPECT_NEAR(std::fabs(hinge.GetVelocity()), 360.0f, 18.0f);
}

// A pendulum hanging from a world anchor keeps its anchor and swings in its plane.
TEST_F(JointTest, WithoutAConnectedBodyTheAxisAndAnchorAreFixedInTheWorld)
{
    // The body is at x 1 and its anchor at local x -1, so the hinge point is the world's origin.
    HingeJoint& hinge = Hinge("pendulum", Vector3f(1, 0, 0), Vector3f(-1, 0, 0), Vector3f(0, 0, 1));
    Rigidbody& body = BodyOf(hinge);
    FixedSteps(40);
    Transform& transform = TransformOf(body);
    // Carries the local anchor back into the world after the swing; if the joint held, it is still
    // at the origin.
    const Vector3f anchor = transform.TransformPoint(Vector3f(-1, 0, 0));
    EXPECT_NEAR(Magnitude(anchor - Vector3f(0, 0, 0)), 0.0f, 0.02f);
    EXPECT_LT(transform.GetPosition().y, -0.5f) << "it swung down";
    EXPECT_NEAR(transform.GetPosition().z, 0.0f, 1e-3f);
    // The body may turn only about the hinge's axis, so its local z must still point along the
    // world's z.
    const Vector3f axis = transform.TransformDirection(Vector3f(0, 0, 1));
    EXPECT_NEAR(axis.z, 1.0f, 1e-3f);
}

TEST_F(JointTest, AConnectedBodyThatIsItsOwnIsClearedByTheConsistencyCheck)
{
    HingeJoint& hinge = Hinge("self", Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(1, 0, 0));
    Zorva::GameObject& other = NewGameObject("other", Vector3f(3, 0, 0));
    Rigidbody& otherBody = Attach<Rigidbody>(other);
    struct Case
    {
        Rigidbody* connected;
        Rigidbody* afterCheck;
    };
    // The first case connects the hinge to the body on its own object, and the check clears it.
    // Another body, or none at all, is left alone.
    const Case cases[] = {{&BodyOf(hinge), nullptr}, {&otherBody, &otherBody}, {nullptr, nullptr}};
    for (const Case& c : cases)
    {
        hinge.SetConnectedBody(c.connected);
        hinge.CheckConsistency();
        EXPECT_EQ(hinge.GetConnectedBody(), c.afterCheck);
    }
}

TEST_F(JointTest, ABreakForceExceededGivesOnJointBreakAndTheJointIsGoneInTheSameStep)
{
    struct Case
    {
        float breakForce;
        bool breaks;
    };
    // Infinity and the largest float both hold, as does 1000, far above the body's weight of about
    // 9.81 N. Only the limit of 1 lies below it.
    const Case cases[] = {
        {std::numeric_limits<float>::infinity(), false},
        {std::numeric_limits<float>::max(), false},
        {1000.0f, false},
        {1.0f, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.breakForce);
        // The log is static and outlives each pass, so it is emptied before the next case counts
        // its entries.
        ReportRecorder::log.clear();
        HingeJoint& hinge = Hinge("hanging", Vector3f(0, 0, 0), Vector3f(0, 0.5f, 0), Vector3f(1, 0, 0));
        Attach<ReportRecorder>(*hinge.GetGameObject());
        hinge.SetBreakForce(c.breakForce);
        // The step may destroy the hinge, so its ID and the references to its object and transform
        // are taken first. After FixedSteps the hinge reference must not be used.
        const SInt32 jointID = hinge.GetInstanceID();
        Zorva::GameObject& gameObject = *hinge.GetGameObject();
        Transform& transform = TransformOf(hinge);
        const PhysicsKit::Scene& scene = *GetPhysicsScene();
        // Also shows that the joint of the previous case is gone.
        EXPECT_EQ(scene.getNbJoints(), 1);
        FixedSteps(1);
        EXPECT_EQ(InstanceIDToObject(jointID) == nullptr, c.breaks);
        EXPECT_EQ(scene.getNbJoints(), c.breaks ? 0 : 1);
        // An assert, because the first entry is read below only if it exists.
        ASSERT_EQ(ReportRecorder::log.size(), c.breaks ? 1u : 0u);
        if (c.breaks)
        {
            EXPECT_EQ(ReportRecorder::log[0].message, "OnJointBreak");
            // Holding a 1 kg body against gravity takes about 9.81 N.
            EXPECT_GT(ReportRecorder::log[0].value, c.breakForce);
            EXPECT_LT(ReportRecorder::log[0].value, 50.0f);
        }
        // The report must come once only; further steps add none.
        FixedSteps(20);
        EXPECT_EQ(ReportRecorder::log.size(), c.breaks ? 1u : 0u);
        if (!c.breaks)
            EXPECT_NEAR(transform.GetPosition().y, 0.0f, 0.02f) << "still held";
        else
            EXPECT_LT(transform.GetPosition().y, -0.5f) << "falling";
        // The scene is shared by all cases, so the object must go before the next one counts
        // joints.
        DestroyObjectAndComponents(&gameObject, true);
    }
}

TEST_F(JointTest, TheHingeRoundTripsThroughSaveAndLoad)
{
    HingeJoint& hinge = Hinge("saved", Vector3f(0, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1));
    JointLimits limits;
    limits.min = -20;
    limits.max = 40;
    limits.minBounce = 0.25f;
    limits.maxBounce = 0.5f;
    limits.minHardness = 7; // not stored
    hinge.SetLimits(limits);
    JointMotor motor{90, 3, 1};
    hinge.SetMotor(motor);
    JointSpring spring{5, 1, 10};
    hinge.SetSpring(spring);
    hinge.SetUseSpring(true);
    hinge.SetBreakForce(250);

    // The copy is made by class ID and has no game object. It is compared by its fields alone and
    // destroyed at the end.
    auto* copy = static_cast<HingeJoint*>(CreateObjectFromClassID(ClassID_HingeJoint, 0, nullptr, kCreateObjectDefault));
    std::vector<UInt8> buffer;
    WriteObjectToVector(hinge, buffer, 0);
    ReadObjectFromVector(*copy, buffer, 0);
    EXPECT_EQ(copy->GetAnchor(), Vector3f(0, 1, 0));
    EXPECT_EQ(copy->GetAxis(), Vector3f(0, 0, 1));
    EXPECT_EQ(copy->GetLimits().min, -20);
    EXPECT_EQ(copy->GetLimits().max, 40);
    EXPECT_EQ(copy->GetLimits().minBounce, 0.25f);
    EXPECT_EQ(copy->GetLimits().maxBounce, 0.5f);
    // The hinge was given 7, but the field is not saved, so the copy keeps its default of 0.
    EXPECT_EQ(copy->GetLimits().minHardness, 0.0f);
    EXPECT_EQ(copy->GetMotor().targetVelocity, 90);
    EXPECT_EQ(copy->GetMotor().force, 3);
    EXPECT_EQ(copy->GetMotor().freeSpin, 1);
    EXPECT_EQ(copy->GetSpring().targetPosition, 10);
    EXPECT_TRUE(copy->GetUseSpring());
    // The motor has values but was never switched on, so the flag is saved apart from them.
    EXPECT_FALSE(copy->GetUseMotor());
    EXPECT_EQ(copy->GetBreakForce(), 250);
    // The break torque was never set. Its default is infinity, which must survive the trip through
    // the buffer.
    EXPECT_TRUE(std::isinf(copy->GetBreakTorque()));
    DestroyObject(copy);
}

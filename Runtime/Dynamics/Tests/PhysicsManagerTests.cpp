/*
 * Checks the physics manager, bodies and colliders against the kit actors, scene and parameters
 * behind them. Settings cases build the manager's stored bytes by hand, read them in and compare
 * what the kit then holds. Simulation cases attach components to fresh game objects, run fixed
 * steps and compare transforms with bodies. The float settings sit in the SDK's parameters, so a
 * case that depends on one gives it a known value first. The expected bytes follow the stored
 * field order, so a change of layout has to be made here too.
 */
#include <cmath>
#include <limits>

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/DeviceInput/Tests/ManagerTestSupport.h"
#include "Runtime/Dynamics/Tests/PhysicsTestSupport.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Scripting/ScriptingValueTypes.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// The manager's stored form, written by hand.
ManagerBytes ManagerSettings(float bounce, float sleep, float sleepAngular, float maxAngular, float penetration,
                             int iterations, const std::vector<UInt32>& rows)
{
    // Nothing in the bytes names a field. Two floats swapped here would still read without an
    // error and land in each other's setting.
    ManagerBytes bytes;
    bytes.Float(0).Float(-9.81f).Float(0); // gravity
    bytes.Int(0).Int(0);                    // default material
    // Gravity takes 12 bytes and the default material 8, so these five floats fill bytes 20 to 39,
    // the range that FloatSettingsLiveInTheKitParameters compares with a tolerance.
    bytes.Float(bounce).Float(sleep).Float(sleepAngular).Float(maxAngular).Float(penetration);
    bytes.Int(iterations);
    // The flag sits at byte 44 and three zero bytes pad it, so the row count starts at byte 48.
    bytes.Byte(1).Byte(0).Byte(0).Byte(0); // ray casts hit triggers, aligned
    bytes.Int(int(rows.size()));
    for (UInt32 row : rows)
        bytes.Int(int(row));
    return bytes;
}

TEST_F(PhysicsTest, ResetGivesTheDefaults)
{
    // Gravity, a layer row and a kit parameter are moved off their defaults, so Reset has to put
    // them back. The skin width is changed in the SDK itself, which shows that Reset writes to the
    // kit and not just to its own fields.
    m_Manager->SetGravity(Vector3f(1, 2, 3));
    m_Manager->SetLayerCollisionRow(4, 0);
    GetPhysicsSDK()->setParameter(PhysicsKit::kParamSkinWidth, 0.5f);
    m_Manager->Reset();
    EXPECT_EQ(m_Manager->GetGravity(), Vector3f(0, -9.81f, 0));
    EXPECT_EQ(m_Manager->GetSolverIterationCount(), 6);
    EXPECT_TRUE(m_Manager->GetRaycastsHitTriggers());
    for (int row = 0; row < 32; ++row)
        for (int column = 0; column < 32; ++column)
            ASSERT_TRUE(m_Manager->GetLayerCollisionBit(row, column)) << row << "," << column;
    EXPECT_FLOAT_EQ(GetPhysicsSDK()->getParameter(PhysicsKit::kParamSkinWidth), 0.01f);
}

TEST_F(PhysicsTest, FloatSettingsLiveInTheKitParameters)
{
    const std::vector<UInt32> rows(32, 0xFFFFFFFFu);
    struct Case
    {
        int iterations;
        int storedIterations;
    };
    // The iteration count is held between 1 and 100: 7 stays 7, 0 becomes 1 and 250 becomes 100.
    // The order matters, since the bytes expected further down carry the 100 that the last case
    // leaves behind.
    for (const Case& c : {Case{7, 7}, Case{0, 1}, Case{250, 100}})
    {
        std::vector<UInt8> bytes = ManagerSettings(2.0f, 0.15f, 0.5f, 9.0f, 0.02f, c.iterations, rows).bytes;
        ReadObjectFromVector(*m_Manager, bytes, 0);
        EXPECT_EQ(m_Manager->GetSolverIterationCount(), c.storedIterations);
    }
    PhysicsKit::SDK& sdk = *GetPhysicsSDK();
    // The bounce threshold reaches the kit with its sign turned, 2 as -2. The two sleep velocities
    // go in squared, 0.15 as 0.0225 and 0.5 as 0.25. The other two pass through unchanged.
    const struct
    {
        int parameter;
        float value;
    } parameters[] = {{PhysicsKit::kParamBounceThreshold, -2.0f},
                      {PhysicsKit::kParamSleepLinearVelocitySquared, 0.0225f},
                      {PhysicsKit::kParamSleepAngularVelocitySquared, 0.25f},
                      {PhysicsKit::kParamMaxAngularVelocity, 9.0f},
                      {PhysicsKit::kParamSkinWidth, 0.02f}};
    for (const auto& p : parameters)
        EXPECT_FLOAT_EQ(sdk.getParameter(p.parameter), p.value) << p.parameter;

    // Writing reads them back from the kit.
    std::vector<UInt8> written;
    WriteObjectToVector(*m_Manager, written, 0);
    const std::vector<UInt8> expected = ManagerSettings(2.0f, 0.15f, 0.5f, 9.0f, 0.02f, 100, rows).bytes;
    ASSERT_EQ(written.size(), expected.size());
    // The sleep values come back as roots of the squares in the kit and may differ in the last
    // bits, so the five floats are compared by nearness and not byte for byte.
    for (size_t offset = 20; offset < 40; offset += 4)
    {
        float got, want;
        std::memcpy(&got, &written[offset], 4);
        std::memcpy(&want, &expected[offset], 4);
        EXPECT_NEAR(got, want, 1e-6f) << offset;
    }
}

TEST_F(PhysicsTest, OnlyTheRowOfTheSmallerLayerCounts)
{
    // Bit c of row r says whether layers r and c collide, and a pair is looked up in the row of
    // its smaller layer. Clearing bit 5 of row 3 therefore parts layers 3 and 5 in both orders,
    // while layers 2 and 4 still collide because bit 4 of row 2 is set.
    std::vector<UInt32> rows(32, 0xFFFFFFFFu);
    rows[3] &= ~(1u << 5);
    rows[4] &= ~(1u << 2); // the mirror of row 2, bit 4: ignored
    std::vector<UInt8> bytes = ManagerSettings(2, 0.15f, 0.14f, 7, 0.01f, 6, rows).bytes;
    ReadObjectFromVector(*m_Manager, bytes, 0);
    m_Manager->AwakeAfterLoad(0);
    const struct
    {
        UInt16 a, b;
        bool collide;
    } cases[] = {{3, 5, false}, {5, 3, false}, {2, 4, true}, {3, 4, true}, {0, 31, true}};
    for (const auto& c : cases)
        EXPECT_EQ(GetPhysicsScene()->getGroupCollisionFlag(c.a, c.b), c.collide) << c.a << "," << c.b;
}

TEST_F(PhysicsTest, ADefaultBodyFallsUnderGravity)
{
    Zorva::GameObject& ball = NewGameObject("Ball");
    Rigidbody& body = Attach<Rigidbody>(ball);
    Attach<CapsuleCollider>(ball).Reset();
    EXPECT_FLOAT_EQ(body.GetMass(), 1.0f);
    EXPECT_FLOAT_EQ(body.GetAngularDrag(), 0.05f);
    // Fifty steps of 0.02 s make one second. The exact fall is 9.81 / 2 = 4.905, and adding up
    // velocity step by step gives 9.81 * 0.0004 * 1275, about 5.003. The bounds below admit both.
    FixedSteps(50);
    const float y = TransformOf(body).GetPosition().y;
    EXPECT_GT(y, -5.01f);
    EXPECT_LT(y, -4.90f);
    EXPECT_FLOAT_EQ(body.GetPosition().y, y);
}

TEST_F(PhysicsTest, InterpolationShowsThePoseBetweenTheLastTwoSteps)
{
    // The first pass expects a blend of the last two poses. In the second the body is moved after
    // the last step, and the transform must then show the pose that step gave, neither a blend nor
    // the height ten units up.
    for (bool scriptMovesIt : {false, true})
    {
        Zorva::GameObject& ball = NewGameObject("Ball");
        Rigidbody& body = Attach<Rigidbody>(ball);
        body.SetInterpolation(Rigidbody::kInterpolate);
        ASSERT_NE(body.GetInterpolationNode(), nullptr);
        // With steps of 0.02 s the last fixed time before 0.05 is 0.04, so t comes to about 0.01 /
        // 0.02 = 0.5.
        m_Time->SetTime(0.05);
        Vector3f before, after;
        while (m_Time->StepFixedTime())
        {
            // Both poses are taken anew around each step, so after the loop they hold the last
            // two, which are the ones the blend runs between.
            before = body.GetPosition();
            m_Manager->FixedStep();
            after = body.GetPosition();
        }
        if (scriptMovesIt)
            body.SetPosition(after + Vector3f(0, 10, 0));
        m_Manager->Interpolate();
        const float t = (float(m_Time->GetCurTime()) - float(m_Time->GetFixedTime())) / m_Time->GetFixedDeltaTime();
        // Near 0 or 1 the blend would equal one of the two poses, and the comparison could not
        // tell interpolation from a plain copy.
        ASSERT_GT(t, 0.2f);
        ASSERT_LT(t, 0.8f);
        const Vector3f expected = scriptMovesIt ? after : before + t * (after - before);
        EXPECT_NEAR(TransformOf(body).GetPosition().y, expected.y, 1e-5f) << scriptMovesIt;
        DeleteGameObjectAndComponents(ball);
        // The clock goes back so that the second pass has fixed steps to run again. With none,
        // before and after would never be filled.
        m_Time->ResetTime();
    }
}

TEST_F(PhysicsTest, ParentBodiesAreWrittenBeforeTheirChildren)
{
    Zorva::GameObject& parent = NewGameObject("Parent", Vector3f(0, 0, 0));
    Rigidbody& parentBody = Attach<Rigidbody>(parent);
    Zorva::GameObject& child = NewGameObject("Child", Vector3f(3, 0, 0), &TransformOf(parentBody));
    Rigidbody& childBody = Attach<Rigidbody>(child);
    // Without gravity the child's body stays at height 0 while the parent falls about 9.81 *
    // 0.0004 * 55 = 0.22 in ten steps. A child dragged along by the parent's transform would miss
    // the 1e-5 tolerance by far.
    childBody.SetUseGravity(false);
    FixedSteps(10);
    // Written in the other order, the parent's write would carry the child along after it.
    EXPECT_NEAR(TransformOf(childBody).GetPosition().y, childBody.GetPosition().y, 1e-5f);
    EXPECT_NEAR(TransformOf(childBody).GetPosition().y, 0.0f, 1e-5f);
    EXPECT_LT(TransformOf(parentBody).GetPosition().y, -0.1f);
}

TEST_F(PhysicsTest, AKinematicBodyMovedByItsTransformPushes)
{
    Zorva::GameObject& pusher = NewGameObject("Pusher", Vector3f(-2, 0, 0));
    Rigidbody& kinematic = Attach<Rigidbody>(pusher);
    kinematic.SetIsKinematic(true);
    Attach<BoxCollider>(pusher).Reset();
    Zorva::GameObject& crate = NewGameObject("Crate", Vector3f(0, 0, 0));
    Rigidbody& pushed = Attach<Rigidbody>(crate);
    pushed.SetUseGravity(false);
    Attach<BoxCollider>(crate).Reset();
    // The pusher goes from -2 to 0.5 in moves of 0.05 and meets the crate when its centre passes
    // -1. Both boxes are one unit wide, so at the end its front face is at 1.0 and the crate's
    // centre near 1.5. The limit of 1.2 leaves room for some overlap.
    for (int i = 1; i <= 50; ++i)
    {
        TransformOf(kinematic).SetPosition(Vector3f(-2.0f + 0.05f * float(i), 0, 0));
        m_Manager->FixedStep();
        // Checked after each step, because a step that wrote the body's pose back late would undo
        // the move just made through the transform.
        ASSERT_NEAR(TransformOf(kinematic).GetPosition().x, -2.0f + 0.05f * float(i), 1e-5f);
    }
    EXPECT_GT(TransformOf(pushed).GetPosition().x, 1.2f);
}

TEST_F(PhysicsTest, TriggerOnlyBodiesKeepThePlainMass)
{
    Zorva::GameObject& zone = NewGameObject("Zone");
    Rigidbody& body = Attach<Rigidbody>(zone);
    body.SetMass(3.0f);
    // The collider sits two units above the body on a child object, so a centre of mass that took
    // the trigger into account would show at once as a height other than 0.
    Zorva::GameObject& child = NewGameObject("Offset", Vector3f(0, 2, 0), &TransformOf(body));
    BoxCollider& trigger = Attach<BoxCollider>(child);
    trigger.Reset();
    trigger.SetIsTrigger(true);
    // The actor is fetched once and read again after the trigger flag changes, so the switch has
    // to work on the same actor. Turning solid moves the centre of mass to the shape at height 2,
    // but the mass stays the 3 that was set.
    PhysicsKit::Actor& actor = *body.GetActor();
    EXPECT_FLOAT_EQ(actor.getMass(), 3.0f);
    EXPECT_FLOAT_EQ(actor.getCMassLocalPosition().y, 0.0f);
    EXPECT_FLOAT_EQ(actor.getMassSpaceInertiaTensor().x, 1.0f);
    // A solid shape: the distribution follows it.
    trigger.SetIsTrigger(false);
    EXPECT_FLOAT_EQ(actor.getMass(), 3.0f);
    EXPECT_NEAR(actor.getCMassLocalPosition().y, 2.0f, 1e-5f);
}

TEST_F(PhysicsTest, ConstraintsKeepOnlyTheFreezeBits)
{
    Rigidbody& body = Attach<Rigidbody>(NewGameObject("Body"));
    // 0x7E covers bits 1 to 6. From 0xFF the bits 1 and 128 drop out, 2 | 16 | 64 lies wholly
    // inside and is kept, and 1 | 128 lies wholly outside and leaves 0.
    const struct
    {
        int value, kept;
    } cases[] = {{0xFF, 0x7E}, {2 | 16 | 64, 2 | 16 | 64}, {1 | 128, 0}};
    for (const auto& c : cases)
    {
        body.SetConstraints(c.value);
        EXPECT_EQ(body.GetConstraints(), c.kept);
        // Reading the actor with the whole mask asks whether any freeze bit is set, so it must
        // agree with a kept value other than 0. The kinematic flag is read through the same call
        // and must stay off whatever bits were passed in.
        EXPECT_EQ(body.GetActor()->readBodyFlag(0x7E) ? 1 : 0, c.kept != 0 ? 1 : 0);
        EXPECT_FALSE(body.GetActor()->readBodyFlag(PhysicsKit::kBodyKinematic));
    }
}

TEST_F(PhysicsTest, ContactWishesChooseTheActorGroup)
{
    // Asking for stay gives group 2, with or without enter and exit. Enter and exit alone give
    // group 1, and an empty mask gives group 0.
    const struct
    {
        UInt32 mask;
        UInt16 group;
    } cases[] = {{kSupportsCollisionStay, 2}, {kSupportsCollisionEnterExit, 1},
                 {kSupportsCollisionStay | kSupportsCollisionEnterExit, 2}, {0, 0}};
    for (const auto& c : cases)
    {
        Zorva::GameObject& dynamic = NewGameObject("Body");
        Rigidbody& body = Attach<Rigidbody>(dynamic);
        Zorva::GameObject& ground = NewGameObject("Ground");
        BoxCollider& box = Attach<BoxCollider>(ground);
        box.Reset();
        // The box is switched off and on before its group is read, so the group has to reach a
        // shape that has been through a disable and an enable.
        box.SetEnabled(false);
        box.SetEnabled(true);
        for (Zorva::GameObject* gameObject : {&dynamic, &ground})
        {
            // Setting the mask just stores a number in the listener. The refresh afterwards is
            // what lets the object take it up, so the two must stay in this order.
            Attach<ContactListener>(*gameObject).mask = c.mask;
            gameObject->RefreshSupportedMessages();
        }
        EXPECT_EQ(body.GetActor()->getGroup(), c.group) << c.mask;
        EXPECT_EQ(box.GetShape()->getActor().getGroup(), c.group) << c.mask;
    }
}

TEST_F(PhysicsTest, RaysFindCollidersOnTheirLayers)
{
    Zorva::GameObject& far = NewGameObject("Far", Vector3f(0, 0, 5000));
    far.SetLayer(8);
    Attach<BoxCollider>(far).Reset();
    const float inf = std::numeric_limits<float>::infinity();
    // The box is one unit deep and centred at 5000, so its near face is at 4999.5: a ray of 5000
    // reaches it and one of 4000 does not. The mask has one bit for each layer, and the box is on
    // layer 8, so ~(1 << 8) leaves out just that layer. An infinite distance is valid.
    const struct
    {
        float distance;
        int mask;
        bool hit;
    } cases[] = {{inf, -1, true}, {inf, 1 << 8, true}, {inf, ~(1 << 8), false}, {inf, 0, false},
                 {5000.0f, -1, true}, {4000.0f, -1, false}};
    for (const auto& c : cases)
    {
        RaycastHit hit = {};
        const bool found = m_Manager->Raycast(Ray(Vector3f(0, 0, 0), Vector3f(0, 0, 1)), c.distance, hit, c.mask);
        EXPECT_EQ(found, c.hit) << c.distance << " " << c.mask;
        EXPECT_EQ(m_Manager->RaycastAny(Ray(Vector3f(0, 0, 0), Vector3f(0, 0, 1)), c.distance, c.mask), c.hit);
        if (found)
        {
            EXPECT_NEAR(hit.m_Distance, 4999.5f, 1e-2f);
            EXPECT_EQ(hit.m_Collider, static_cast<Object*>(far.QueryComponent<BoxCollider>()));
        }
    }
}

TEST_F(PhysicsTest, ADistanceOfZeroFindsNothingAndLogs)
{
    // The box lies straight ahead on the ray, so a miss can come from the distance alone.
    Attach<BoxCollider>(NewGameObject("Box", Vector3f(0, 0, 3))).Reset();
    for (float distance : {0.0f, -2.0f})
    {
        // A new capture for each distance starts the count from zero, so each refused ray must log
        // exactly once.
        LogCapture log;
        RaycastHit hit = {};
        EXPECT_FALSE(m_Manager->Raycast(Ray(Vector3f(0, 0, 0), Vector3f(0, 0, 1)), distance, hit, -1));
        EXPECT_EQ(log.Count(), 1u) << distance;
    }
}

TEST_F(PhysicsTest, AnEmptySceneIsReplacedAfterALevelLoad)
{
    auto* settings = static_cast<BuildSettings*>(CreateDefaultGameManager(ClassID_BuildSettings));
    SetGameManager(kBuildSettings, settings);
    // What is left in the scene decides whether it is replaced: the box of the first case keeps
    // the old one. The version decides the continuous collision parameter of a replaced scene, 1
    // for 3.4.0f5 and 0 for 2.6.1f3.
    const struct
    {
        const char* version;
        bool leaveABox;
        bool replaced;
        float continuous;
    } cases[] = {{"3.4.0f5", true, false, 0.0f}, {"3.4.0f5", false, true, 1.0f}, {"2.6.1f3", false, true, 0.0f}};
    for (const auto& c : cases)
    {
        ManagerBytes bytes;
        bytes.Int(0).Int(0).Int(0).String(c.version).String("");
        ReadObjectFromVector(*settings, bytes.bytes, 0);
        ASSERT_EQ(settings->GetVersion(), c.version);
        // The parameter belongs to the SDK and outlives a pass. Without this line the 1 from the
        // second case would still be there in the third, which expects 0.
        GetPhysicsSDK()->setParameter(PhysicsKit::kParamContinuousCollision, 0.0f);
        Zorva::GameObject& box = NewGameObject("Box");
        Attach<BoxCollider>(box).Reset();
        if (!c.leaveABox)
            DeleteGameObjectAndComponents(box);
        // A fresh scene has never been stepped (its address may be the old one's).
        m_Manager->FixedStep();
        ASSERT_GT(GetPhysicsScene()->getStepCount(), 0);
        // Gravity is changed before the unload, so a new scene must take over the manager's
        // current value and not the default of -9.81.
        m_Manager->SetGravity(Vector3f(0, -3, 0));
        m_Manager->OnLevelUnload();
        EXPECT_EQ(GetPhysicsScene()->getStepCount() == 0, c.replaced) << c.version;
        EXPECT_FLOAT_EQ(GetPhysicsScene()->getGravity().y, -3.0f);
        EXPECT_EQ(GetPhysicsSDK()->getParameter(PhysicsKit::kParamContinuousCollision), c.continuous) << c.version;
        // The box kept by the first case has to go before the second, which needs an empty scene.
        if (c.leaveABox)
            DeleteGameObjectAndComponents(box);
    }
}
} // namespace

namespace
{
TEST_F(PhysicsTest, StoredFormsRoundTripInTheirFieldOrder)
{
    ExpectRoundTrip(*m_Manager);
    auto* body = CreateForTests<Rigidbody>();
    body->Reset();
    body->SetMass(2.5f);
    body->SetConstraints(16);
    body->SetInterpolation(Rigidbody::kInterpolate);
    ManagerBytes expected;
    expected.Int(0).Int(0); // the game object
    // The mass of 2.5 comes first and the constraints of 16 follow the four single bytes, which
    // together fill one four-byte slot and keep the next integer aligned.
    expected.Float(2.5f).Float(0.0f).Float(0.05f).Byte(1).Byte(0).Byte(1).Byte(0).Int(16).Int(0);
    EXPECT_EQ(ExpectRoundTrip(*body), expected.bytes);
    // These components belong to no game object, so tear-down, which works through the list of
    // game objects, would not reach them.
    DestroyObject(body);

    auto* box = CreateForTests<BoxCollider>();
    box->Reset();
    box->SetSize(Vector3f(1, 2, 3));
    ManagerBytes boxBytes;
    boxBytes.Int(0).Int(0).Int(0).Int(0).Byte(0).Byte(1).Byte(0).Byte(0); // game object, material, trigger, enabled
    // The size comes first, followed by three floats that are zero after Reset.
    boxBytes.Float(1).Float(2).Float(3).Float(0).Float(0).Float(0);
    EXPECT_EQ(ExpectRoundTrip(*box), boxBytes.bytes);
    DestroyObject(box);

    auto* capsule = CreateForTests<CapsuleCollider>();
    capsule->Reset();
    capsule->SetDirection(2);
    ManagerBytes capsuleBytes;
    capsuleBytes.Int(0).Int(0).Int(0).Int(0).Byte(0).Byte(1).Byte(0).Byte(0);
    // The direction is an integer in the middle of the floats, so writing it as a float would keep
    // the length and still change the bytes.
    capsuleBytes.Float(0.5f).Float(1).Int(2).Float(0).Float(0).Float(0);
    EXPECT_EQ(ExpectRoundTrip(*capsule), capsuleBytes.bytes);
    DestroyObject(capsule);
}
} // namespace

/*
 * Tests how box and capsule colliders turn their fields and the transform's scale into kit shapes,
 * which body they join, and how they react to bad values, disabling and deactivation. The tests
 * set values on the component or transform, then read the kit shape back or cast rays through the
 * manager. A static collider keeps its moves to itself until a query, a step or one of its own
 * reads needs the pose, so the order of moves and reads matters. The last two tests turn to the
 * rigidbody: its velocity across deactivation and its place in the depth lists.
 */
#include <cmath>
#include <limits>

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Dynamics/Tests/PhysicsTestSupport.h"
#include "Runtime/Export/PhysicsScriptingHooks.h"
#include "Runtime/Scripting/ScriptingValueTypes.h"
#include "Tests/Support/LogCapture.h"

namespace
{
TEST_F(PhysicsTest, BoxExtentsCarryTheAbsoluteScale)
{
    // Each half extent is |size * scale| / 2: size (1,2,3) under scale (2,-1,1) gives (1,1,1.5). A
    // negative size counts by its magnitude, and a zero size still makes a shape, only a flat one.
    const struct
    {
        Vector3f size, scale, halfExtents;
    } cases[] = {{{1, 2, 3}, {2, -1, 1}, {1, 1, 1.5f}},
                 {{-2, 1, 1}, {1, 1, 1}, {1, 0.5f, 0.5f}},
                 {{0, 1, 1}, {1, 1, 1}, {0, 0.5f, 0.5f}}};
    for (const auto& c : cases)
    {
        Zorva::GameObject& gameObject = NewGameObject("Box");
        gameObject.QueryComponent<Transform>()->SetLocalScale(c.scale);
        BoxCollider& box = Attach<BoxCollider>(gameObject);
        // Reset comes before SetSize, so that the defaults do not replace the size under test.
        box.Reset();
        box.SetSize(c.size);
        ASSERT_NE(box.GetShape(), nullptr);
        const PhysicsKit::Vec3 got = box.GetShape()->getDimensions();
        EXPECT_FLOAT_EQ(got.x, c.halfExtents.x);
        EXPECT_FLOAT_EQ(got.y, c.halfExtents.y);
        EXPECT_FLOAT_EQ(got.z, c.halfExtents.z);
    }
}

TEST_F(PhysicsTest, CapsuleSizesFollowTheScaleWhateverTheDirection)
{
    // The scale is applied as if the capsule stood along y, whatever its direction: the radius
    // takes the larger of |x| and |z|, the height takes |y|. Direction 2 with height 6 and scale
    // (2,1,3) gives radius 0.5 * 3 = 1.5 and cylinder 6 * 1 - 3 = 3. Direction 0 with height 3
    // leaves 3 - 3 = 0, which becomes the tiny minimum.
    const struct
    {
        float radius, height;
        int direction;
        Vector3f scale;
        float kitRadius, kitHeight;
    } cases[] = {{0.5f, 1, 1, {1, 1, 1}, 0.5f, 1e-5f}, {0.5f, 3, 1, {1, 1, 1}, 0.5f, 2},
                 {0.5f, 3, 0, {2, 1, 3}, 1.5f, 1e-5f}, {0.5f, 6, 2, {2, 1, 3}, 1.5f, 3},
                 {0.5f, 4, 1, {1, -2, 1}, 0.5f, 7}};
    for (const auto& c : cases)
    {
        Zorva::GameObject& gameObject = NewGameObject("Capsule");
        gameObject.QueryComponent<Transform>()->SetLocalScale(c.scale);
        CapsuleCollider& capsule = Attach<CapsuleCollider>(gameObject);
        capsule.SetRadius(c.radius);
        capsule.SetHeight(c.height);
        capsule.SetDirection(c.direction);
        // Rebuilding makes the shape from all three values together. The radius setter alone would
        // leave the cylinder height as it was.
        capsule.ReCreate();
        ASSERT_NE(capsule.GetShape(), nullptr);
        EXPECT_FLOAT_EQ(capsule.GetShape()->getRadius(), c.kitRadius) << c.height;
        EXPECT_FLOAT_EQ(capsule.GetShape()->getHeight(), c.kitHeight) << c.height;
    }
}

TEST_F(PhysicsTest, CapsuleDirectionTurnsTheShape)
{
    // Directions 0, 1 and 2 are x, y and z; an unknown one such as 7 falls back to y.
    const struct
    {
        int direction;
        Vector3f axis;
    } cases[] = {{0, {1, 0, 0}}, {1, {0, 1, 0}}, {2, {0, 0, 1}}, {7, {0, 1, 0}}};
    for (const auto& c : cases)
    {
        CapsuleCollider& capsule = Attach<CapsuleCollider>(NewGameObject("Capsule", Vector3f(0, 0, 0)));
        capsule.SetHeight(4.0f);
        capsule.SetDirection(c.direction);
        capsule.ReCreate();
        PhysicsKit::Vec3 min, max;
        capsule.GetShape()->getWorldBounds(min, max);
        // Height 4 with the default radius 0.5 reaches 2 along the capsule's axis and 0.5 across
        // it.
        EXPECT_NEAR(max.x, c.axis.x != 0 ? 2.0f : 0.5f, 1e-4f) << c.direction;
        EXPECT_NEAR(max.y, c.axis.y != 0 ? 2.0f : 0.5f, 1e-4f) << c.direction;
        EXPECT_NEAR(max.z, c.axis.z != 0 ? 2.0f : 0.5f, 1e-4f) << c.direction;
        const AABB bounds = capsule.GetBounds();
        // The capsule is centred on the origin, so the upper corner of its bounds equals their
        // half extent.
        EXPECT_NEAR(bounds.m_Extent.x, max.x, 1e-4f) << c.direction;
        EXPECT_NEAR(bounds.m_Extent.y, max.y, 1e-4f) << c.direction;
    }
}

TEST_F(PhysicsTest, AStaticColliderMovedManyTimesReachesTheKitOnceAndEveryReadSeesItsLatestPose)
{
    BoxCollider& box = Attach<BoxCollider>(NewGameObject("Moved", Vector3f(0, 0, 0)));
    box.Reset();
    Transform& transform = TransformOf(box);
    // Reads the pose the kit holds now, without handing over a deferred one.
    const auto kitX = [&box]() { return box.GetShape()->getGlobalPose().t.x; };
    // A cast through the manager first hands deferred poses to the kit, so calling this changes
    // the state that kitX and IsPoseDeferred report.
    const auto hitsDownAt = [this](float x) {
        RaycastHit hit;
        return m_Manager->Raycast(Ray(Vector3f(x, 10, 0), Vector3f(0, -1, 0)), 20.0f, hit, -1);
    };
    // Moves between two reads stay with the collider: the kit has not seen any of them.
    transform.SetPosition(Vector3f(50, 0, 0));
    transform.SetPosition(Vector3f(5, 0, 0));
    EXPECT_TRUE(box.IsPoseDeferred());
    EXPECT_FLOAT_EQ(kitX(), 0.0f);
    // A world query sees the last one only.
    EXPECT_TRUE(hitsDownAt(5));
    EXPECT_FALSE(hitsDownAt(50));
    EXPECT_FALSE(hitsDownAt(0));
    EXPECT_FALSE(box.IsPoseDeferred());
    // The collider's own ray and bounds see its move before any world query.
    transform.SetPosition(Vector3f(-7, 0, 0));
    RaycastHit hit;
    EXPECT_TRUE(box.Raycast(Ray(Vector3f(-7, 10, 0), Vector3f(0, -1, 0)), 20.0f, hit));
    // The default box is one unit high and centred at y 0, so a ray from above meets it at 0.5.
    EXPECT_NEAR(hit.m_Point.y, 0.5f, 1e-4f);
    transform.SetPosition(Vector3f(8, 0, 0));
    EXPECT_NEAR(box.GetBounds().m_Center.x, 8.0f, 1e-4f);
    // A new scale sizes the shape at once, around the pose of that moment.
    transform.SetPosition(Vector3f(3, 0, 0));
    transform.SetLocalScale(Vector3f(2, 2, 2));
    EXPECT_FALSE(box.IsPoseDeferred());
    EXPECT_FLOAT_EQ(kitX(), 3.0f);
    // A step finds the ground where it was last put.
    transform.SetLocalScale(Vector3f(4, 1, 4));
    transform.SetPosition(Vector3f(0, -0.5f, 0));
    transform.SetPosition(Vector3f(40, -0.5f, 0));
    transform.SetPosition(Vector3f(0, -0.5f, 0));
    Zorva::GameObject& falling = NewGameObject("Falling", Vector3f(0, 1, 0));
    Attach<Rigidbody>(falling);
    Attach<BoxCollider>(falling).Reset();
    // The box starts with its underside 0.5 above the ground. At 0.02 s a step, 30 steps make 0.6
    // s, and the fall takes about 0.32 s, so it has come to rest with its centre at 0.5.
    FixedSteps(30);
    EXPECT_NEAR(TransformOf(box).GetPosition().y, -0.5f, 1e-4f);
    EXPECT_NEAR(falling.QueryComponent<Transform>()->GetPosition().y, 0.5f, 0.05f);
    // Moved, then gone or disabled before the next read: the read passes them by.
    BoxCollider& gone = Attach<BoxCollider>(NewGameObject("Gone", Vector3f(20, 0, 0)));
    gone.Reset();
    TransformOf(gone).SetPosition(Vector3f(21, 0, 0));
    BoxCollider& disabled = Attach<BoxCollider>(NewGameObject("Disabled", Vector3f(30, 0, 0)));
    disabled.Reset();
    TransformOf(disabled).SetPosition(Vector3f(31, 0, 0));
    disabled.SetEnabled(false);
    // Disabling drops the held move together with the shape, so the next query has nothing left to
    // deliver for this collider.
    EXPECT_FALSE(disabled.IsPoseDeferred());
    DestroyObjectAndComponents(gone.GetGameObject(), true);
    EXPECT_FALSE(hitsDownAt(21));
    EXPECT_FALSE(hitsDownAt(31));
}

TEST_F(PhysicsTest, ACentreUnderScaleOnItsBodyGivesAnUnscaledLocalPose)
{
    Zorva::GameObject& gameObject = NewGameObject("Body", Vector3f(1, 1, 1));
    gameObject.QueryComponent<Transform>()->SetLocalScale(Vector3f(2, 2, 2));
    Rigidbody& body = Attach<Rigidbody>(gameObject);
    BoxCollider& box = Attach<BoxCollider>(gameObject);
    box.Reset();
    box.SetCenter(Vector3f(0, 1, 0));
    ASSERT_EQ(box.GetRigidbody(), &body);
    const PhysicsKit::Mat34 local = box.GetShape()->getLocalPose();
    EXPECT_FLOAT_EQ(local.t.x, 0.0f);
    // The centre is scaled into the body's space: 1 * 2 = 2.
    EXPECT_FLOAT_EQ(local.t.y, 2.0f);
    EXPECT_FLOAT_EQ(local.t.z, 0.0f);
    // The object is not turned, so the rotation part must be the identity. A 2 on the diagonal
    // would mean that the scale had leaked into the pose.
    for (int r = 0; r < 3; ++r)
        EXPECT_FLOAT_EQ(local.m[r][r], 1.0f);
    // The collider bit also updates the body's mass distribution.
    EXPECT_NEAR(body.GetActor()->getCMassLocalPosition().y, 2.0f, 1e-5f);
}

TEST_F(PhysicsTest, TheRadiusSetterAloneKeepsTheCylinderHeight)
{
    CapsuleCollider& capsule = Attach<CapsuleCollider>(NewGameObject("Capsule"));
    capsule.SetHeight(3.0f);
    capsule.ReCreate();
    // Height 3 less two default radii of 0.5 leaves a cylinder of 2.
    ASSERT_FLOAT_EQ(capsule.GetShape()->getHeight(), 2.0f);
    // With the cylinder still at 2, the whole capsule is 4 high for now, although the height field
    // says 3.
    capsule.SetRadius(1.0f);
    EXPECT_FLOAT_EQ(capsule.GetShape()->getRadius(), 1.0f);
    EXPECT_FLOAT_EQ(capsule.GetShape()->getHeight(), 2.0f);
    // The same height is given again and still takes effect: the cylinder is worked out anew from
    // the current radius, 3 - 2 = 1.
    capsule.SetHeight(3.0f);
    EXPECT_FLOAT_EQ(capsule.GetShape()->getHeight(), 1.0f);
}

TEST_F(PhysicsTest, CollidersAttachToTheNearestBodyAbove)
{
    Zorva::GameObject& parent = NewGameObject("Parent", Vector3f(0, 5, 0));
    Rigidbody& body = Attach<Rigidbody>(parent);
    Zorva::GameObject& child = NewGameObject("Child", Vector3f(0, 5, 2), parent.QueryComponent<Transform>());
    BoxCollider& attached = Attach<BoxCollider>(child);
    attached.Reset();
    BoxCollider& lonely = Attach<BoxCollider>(NewGameObject("Static", Vector3f(9, 0, 0)));
    lonely.Reset();
    EXPECT_EQ(attached.GetRigidbody(), &body);
    EXPECT_EQ(lonely.GetRigidbody(), nullptr);
    // The shape's local pose is relative to the body on the parent, not to the child's own
    // transform, so it holds the child's offset of 2 along z.
    EXPECT_FLOAT_EQ(attached.GetShape()->getLocalPose().t.z, 2.0f);
    // What the scripts' attachedRigidbody reads.
    PhysicsScriptingHooks& hooks = GetPhysicsScriptingHooks();
    EXPECT_EQ(hooks.getAttachedRigidbody(attached), static_cast<Object*>(&body));
    EXPECT_EQ(hooks.getAttachedRigidbody(lonely), nullptr);
}

TEST_F(PhysicsTest, NonFiniteSizesAndPosesAreRefused)
{
    const float inf = std::numeric_limits<float>::infinity();
    // Sizes and poses are refused separately, each with its own message: the first two cases have
    // a bad size, the last a good size with an infinite centre.
    const struct
    {
        Vector3f size;
        Vector3f center;
        const char* message;
    } cases[] = {
        {{inf, 1, 1}, {0, 0, 0}, "This collider has some illegal parameters."},
        {{std::nanf(""), 1, 1}, {0, 0, 0}, "This collider has some illegal parameters."},
        {{1, 1, 1}, {inf, 0, 0}, "Invalid parameter because it was infinity or nan."},
    };
    for (const auto& c : cases)
    {
        Zorva::GameObject& parent = NewGameObject("Body");
        // The body sits on the parent, so the box's centre goes into a shape pose relative to that
        // body.
        Attach<Rigidbody>(parent);
        Zorva::GameObject& gameObject = NewGameObject("Box", Vector3f(0, 0, 0), parent.QueryComponent<Transform>());
        BoxCollider& box = Attach<BoxCollider>(gameObject);
        box.Reset();
        // The capture starts after Reset, so it holds only what the values under test log.
        LogCapture log;
        box.SetSize(c.size);
        box.SetCenter(c.center);
        box.ReCreate();
        // Refusal leaves the collider with no shape at all, not with the one Reset had given it,
        // so callers must expect null.
        EXPECT_EQ(box.GetShape(), nullptr) << c.message;
        EXPECT_TRUE(log.Contains(c.message)) << c.message;
    }
}

TEST_F(PhysicsTest, ADisabledColliderToldToRecreateGetsAShape)
{
    BoxCollider& box = Attach<BoxCollider>(NewGameObject("Box"));
    box.Reset();
    box.SetEnabled(false);
    ASSERT_EQ(box.GetShape(), nullptr);
    // The message rebuilds the shape without regard to the enabled flag, which stays off.
    box.GetGameObject()->SendMessageToComponents(kForceRecreateCollider, MessageData());
    EXPECT_NE(box.GetShape(), nullptr);
    box.SetEnabled(false); // unchanged: nothing happens
    EXPECT_NE(box.GetShape(), nullptr);
    // SetEnabled acts only when the flag changes, so the collider has to be switched on before
    // switching it off can remove the shape.
    box.SetEnabled(true);
    box.SetEnabled(false);
    EXPECT_EQ(box.GetShape(), nullptr);
}

TEST_F(PhysicsTest, TriggersTakeRaysWhileTheManagerLetsThem)
{
    // Stands behind the trigger on the same line, so a ray that passed through the trigger would
    // report this box instead.
    BoxCollider& back = Attach<BoxCollider>(NewGameObject("Back", Vector3f(0, 0, 10)));
    back.Reset();
    BoxCollider& trigger = Attach<BoxCollider>(NewGameObject("Trigger", Vector3f(0, 0, 5)));
    trigger.Reset();
    trigger.SetIsTrigger(true);
    RaycastHit hit = {};
    ASSERT_TRUE(m_Manager->Raycast(Ray(Vector3f(0, 0, 0), Vector3f(0, 0, 1)), 100.0f, hit, -1));
    EXPECT_EQ(hit.m_Collider, static_cast<Object*>(&trigger));
    EXPECT_TRUE(trigger.Raycast(Ray(Vector3f(0, 0, 0), Vector3f(0, 0, 1)), std::numeric_limits<float>::infinity(),
                                hit));
    // The near face of the unit box at z 5 is at 5 - 0.5 = 4.5.
    EXPECT_FLOAT_EQ(hit.m_Distance, 4.5f);
}
} // namespace

namespace
{
TEST_F(PhysicsTest, ADeactivatedBodyWaitsWithItsVelocityAndItsColliderComesBack)
{
    Zorva::GameObject& gameObject = NewGameObject("Mover");
    Rigidbody& body = Attach<Rigidbody>(gameObject);
    // Without gravity the velocity alone moves the body: 2 * 0.02 * 5 = 0.2 over five steps.
    body.SetUseGravity(false);
    BoxCollider& box = Attach<BoxCollider>(gameObject);
    box.Reset();
    body.SetVelocity(Vector3f(2, 0, 0));
    FixedSteps(5);
    const float x = TransformOf(body).GetPosition().x;
    ASSERT_NEAR(x, 0.2f, 1e-4f);

    gameObject.Deactivate(kDeactivateFromScript);
    EXPECT_FALSE(body.IsInMainScene());
    EXPECT_EQ(box.GetShape(), nullptr);
    // Both the body's actor and the collider's shape are gone, so the collider has not been left
    // behind as a static actor.
    EXPECT_EQ(GetPhysicsScene()->getNbActors(), 0);
    FixedSteps(5);
    EXPECT_FLOAT_EQ(TransformOf(body).GetPosition().x, x);

    gameObject.Activate();
    EXPECT_TRUE(body.IsInMainScene());
    ASSERT_NE(box.GetShape(), nullptr);
    EXPECT_EQ(box.GetRigidbody(), &body);
    // The velocity has to outlive the time outside the scene. If it were lost, the body would
    // return at rest and the last five steps would add no 0.2.
    EXPECT_NEAR(body.GetVelocity().x, 2.0f, 1e-4f);
    FixedSteps(5);
    EXPECT_NEAR(TransformOf(body).GetPosition().x, x + 0.2f, 1e-4f);
}

TEST_F(PhysicsTest, TooDeepHierarchiesShareTheLastDepthList)
{
    // The depth counts the links above the body. With 62 it is ordered without complaint; from 63
    // on the message is logged.
    const struct
    {
        int depth;
        bool logged;
    } cases[] = {{62, false}, {63, true}, {70, true}};
    for (const auto& c : cases)
    {
        Transform* parent = nullptr;
        for (int depth = 0; depth < c.depth; ++depth)
            parent = NewGameObject("Link", Vector3f(0, 0, 0), parent).QueryComponent<Transform>();
        LogCapture log;
        Rigidbody& body = Attach<Rigidbody>(NewGameObject("Deep", Vector3f(0, 0, 0), parent));
        EXPECT_EQ(log.Contains("Too deep hierarchy to perform rigidbody ordering"), c.logged) << c.depth;
        // Even past the limit the body must be linked into a list, not left out of the ordering.
        EXPECT_TRUE(body.GetDepthNode().IsInList());
    }
}
} // namespace

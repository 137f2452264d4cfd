// Culling of unseen Animation components over the camera tests' scene: a
// camera at the origin looks along +z, so objects at negative z are unseen.
#include "Runtime/Animation/Component/AnimationManager.h"
#include "Runtime/Animation/Component/Tests/AnimationComponentTestSupport.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"

namespace
{
const Vector3f kSeen(0, 0, 10);
const Vector3f kUnseen(0, 0, -10);
// Thirty of these frames make one second.
const double kFrame = 1.0 / 30.0;

// Connects components, scene and manager for the culling tests. The join function links a
// component into the AnimationManager, and the hooks carry what rendering sees back to the
// component. Tests read the outcome from whether the component's manager node is in a list and
// from how far its state's time has moved.
class AnimationCullingTest : public AnimationComponentTest
{
protected:
    void SetUp() override
    {
        AnimationComponentTest::SetUp();
        m_Manager = static_cast<AnimationManager*>(CreateDefaultGameManager(ClassID_AnimationManager));
        SetGameManager(kAnimationManager, m_Manager);
        // The callback looks the manager up through its slot, so the slot has to be filled before
        // any component joins.
        Animation::SetJoinManagerFunction([](Animation&, ListNode<Animation>& node, bool physics) {
            GetAnimationManager().AddAnimation(node, physics);
        });
        SetSceneAnimationHooks(&Hooks());
        NewCamera("camera");
        GetTimeManager()->ResetTime();
    }
    void TearDown() override
    {
        // Components go before the hooks do: their destructors unlink themselves.
        for (SInt32 instanceID : m_GameObjects)
            if (auto* gameObject = dynamic_zorva_cast<Zorva::GameObject>(InstanceIDToObject(instanceID)))
                DeleteGameObjectAndComponents(*gameObject);
        // The base TearDown walks the same list; emptied here, it has nothing left to delete and
        // goes on to the clips.
        m_GameObjects.clear();
        SetSceneAnimationHooks(nullptr);
        Animation::SetJoinManagerFunction(nullptr);
        SetGameManager(kAnimationManager, nullptr);
        DestroyObject(m_Manager);
        AnimationComponentTest::TearDown();
    }

    // The scene is given the address of this table, so it is a static that outlives each test's
    // fixture.
    static const SceneAnimationHooks& Hooks()
    {
        static SceneAnimationHooks hooks = [] {
            SceneAnimationHooks made;
            made.getWorldBounds = [](Animation& a, AABB& bounds) { a.GetWorldCullingBounds(bounds); };
            made.setVisibleByBounds = [](Animation& a, bool visible) { a.SetVisibleByBounds(visible); };
            made.getLayer = [](Animation& a) { return static_cast<int>(a.GetGameObject()->GetLayer()); };
            // This hook can only report a component as seen. Losing sight goes through
            // updateVisibleFromRenderers, which looks at the component's renderers again.
            made.setVisible = [](Animation& a) { a.SetVisibleByRenderers(true); };
            made.updateVisibleFromRenderers = [](Animation& a) { a.UpdateVisibleFromRenderers(); };
            made.removeCullingRenderer = [](Animation& a, Renderer& r) { a.RemoveCullingRenderer(r); };
            return made;
        }();
        return hooks;
    }

    // A looping two-second slide along x of the child "target", so that the
    // animated object's own position is the test's to set.
    AnimationClip& SlideClip()
    {
        AnimationClip& clip = NewClip("slide", kWrapLoop);
        // With slope 1 the target's x equals the time played, so a position can be checked
        // directly against a time.
        AddPositionCurve(clip, "target", {{0.0f, Vector3f(0, 0, 0)}, {2.0f, Vector3f(2, 0, 0)}}, Vector3f(1, 0, 0));
        return clip;
    }

    // The component takes its culling type as if it were loaded with it.
    static void Cull(Animation& animation, int type)
    {
        // The type is set first because waking up is what acts on it.
        animation.SetCullingType(type);
        animation.AwakeAfterLoad(0);
    }

    // One player-loop step at the frame's time: what the last frame did not
    // see expires, the cameras render, then the manager updates.
    void Step(double time)
    {
        ExpireFrame();
        GetTimeManager()->SetTime(time);
        // Renderers moved since the last step must be brought up to date before the cameras
        // render, or they would be tested at their old place.
        Renderer::UpdateDirtyRenderers();
        m_RenderManager->RenderCameras();
        // Coming last, the manager works with the visibility that this frame's render has just
        // reported.
        m_Manager->Update();
    }

    static double SlideTime(Animation& animation) { return animation.GetState("slide")->GetTime(); }

    AnimationManager* m_Manager = nullptr;
};

// A component culled by its renderers stops while unseen, then makes up the missed time in one go
// as soon as it is reported visible.
TEST_F(AnimationCullingTest, RenderersDecideAndTheCatchUpAppliesTheUnseenTime)
{
    AnimationClip& clip = SlideClip();
    Animation& animation = NewAnimation("mover", {&clip});
    Transform& transform = *animation.GetGameObject()->QueryComponent<Transform>();
    transform.SetPosition(kUnseen);
    Transform& target = NewChild(transform, "target");
    // The renderer sits on the animated object itself and not on the sliding child, so only
    // SetPosition moves it in or out of view.
    TestRenderer& renderer = Attach<TestRenderer>(*animation.GetGameObject());
    Renderer::UpdateDirtyRenderers();
    Cull(animation, Animation::kCullingBasedOnRenderers);
    ASSERT_TRUE(animation.Play("slide", Animation::kPlayStopAll));
    // The link goes both ways: the component lists the renderer, and the renderer names the
    // component to notify.
    EXPECT_EQ(animation.GetCullingRenderers(), (std::vector<Renderer*>{&renderer}));
    EXPECT_EQ(renderer.GetCullingAnimation(), &animation);

    // The clock runs to 1.0 while the state stays at 0, which builds up the second that the
    // catch-up has to cover.
    for (int frame = 1; frame <= 30; ++frame)
        Step(frame * kFrame);
    EXPECT_EQ(SlideTime(animation), 0.0) << "an unseen component stands still";
    EXPECT_FALSE(animation.GetManagerNode().IsInList());

    // Called directly, with no render and no manager update, so the jump to 1.0 can only come from
    // this call.
    animation.SetVisibleByRenderers(true);
    EXPECT_NEAR(SlideTime(animation), 1.0, 1e-6) << "the catch-up runs at once with the whole unseen time";
    EXPECT_NEAR(target.GetLocalPosition().x, 1.0f, 1e-4f);
    EXPECT_TRUE(animation.GetManagerNode().IsInList());

    // Its renderer stays unseen: the next report takes the component out again.
    animation.UpdateVisibleFromRenderers();
    EXPECT_FALSE(animation.GetManagerNode().IsInList());

    // The camera sees the renderer: it reports itself visible during the render.
    transform.SetPosition(kSeen);
    Renderer::UpdateDirtyRenderers();
    // The manager is not updated here either, so the move from 1.0 to 1.5 happens during the
    // render.
    GetTimeManager()->SetTime(1.5);
    m_RenderManager->RenderCameras();
    EXPECT_NEAR(SlideTime(animation), 1.5, 1e-6);
    EXPECT_TRUE(animation.GetManagerNode().IsInList());

    // A destroyed culling renderer leaves the list.
    DestroyObjectAndComponents(&renderer, true);
    EXPECT_TRUE(animation.GetCullingRenderers().empty());
}

// A renderer names one culling component only. The first to claim it keeps it, and a later one
// gives up culling and always animates.
TEST_F(AnimationCullingTest, SecondComponentOverTheSameRendererLogsAndAlwaysAnimates)
{
    AnimationClip& clip = SlideClip();
    Animation& top = NewAnimation("Top", {&clip});
    Transform& topTransform = *top.GetGameObject()->QueryComponent<Transform>();
    topTransform.SetPosition(kUnseen);
    Transform& innerTransform = NewChild(topTransform, "Inner");
    TestRenderer& renderer = Attach<TestRenderer>(*innerTransform.GetGameObject());
    Animation& inner = Attach<Animation>(*innerTransform.GetGameObject());
    // NewAnimation would make another game object; this component belongs on the child, below Top
    // and beside the renderer.
    inner.AddClip(&clip);
    Renderer::UpdateDirtyRenderers();

    // Top must claim the renderer before Inner wakes up. In the reverse order Inner would be the
    // one to keep it.
    Cull(top, Animation::kCullingBasedOnRenderers);
    ASSERT_TRUE(top.Play("slide", Animation::kPlayStopAll));
    // Capturing starts after Top is set up, so the single message must come from Inner, which the
    // instance ID confirms.
    LogCapture log;
    Cull(inner, Animation::kCullingBasedOnRenderers);
    ASSERT_TRUE(inner.Play("slide", Animation::kPlayStopAll));

    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Messages()[0].message,
              "Multiple visibility culling animations in the same hierarchy, animation culling for animation "
              "component in Inner will be turned off.");
    EXPECT_EQ(log.Messages()[0].line, 1758);
    EXPECT_EQ(log.Messages()[0].instanceID, inner.GetInstanceID());
    EXPECT_EQ(inner.GetCullingType(), Animation::kCullingAlwaysAnimate);
    EXPECT_TRUE(inner.GetCullingRenderers().empty());
    EXPECT_EQ(top.GetCullingRenderers(), (std::vector<Renderer*>{&renderer}));
    EXPECT_EQ(renderer.GetCullingAnimation(), &top);

    // Both stay out of view. Inner still advances three frames, about 0.1 s, while Top stands at
    // 0. Neither has a "target" child, so only the state times are compared.
    for (int frame = 1; frame <= 3; ++frame)
        Step(frame * kFrame);
    EXPECT_NEAR(SlideTime(inner), 3 * kFrame, 1e-6) << "the second component always animates";
    EXPECT_EQ(SlideTime(top), 0.0);
}

// The box the scene tests, by culling type: the union of the clips' bounds
// (type 2), the user box (type 3), nothing for type 0; moved, rotated and
// scaled by the game object's transform.
TEST_F(AnimationCullingTest, WorldCullingBoundsByType)
{
    // An AABB holds a centre and half sizes, so this box spans 0.5 to 1.5 in x, -1 to 1 in y and
    // -2 to 2 in z.
    const AABB userBox(Vector3f(1, 0, 0), Vector3f(0.5f, 1, 2));
    struct Case
    {
        const char* name;
        int type;
        std::vector<AABB> clipBounds;
        Vector3f position;
        float scale;
        bool turned;
        AABB expected;
    };
    // In the union the boxes span 0 to 2 and -2.5 to -1.5 in x; together -2.5 to 2 gives centre
    // -0.25 and half size 2.25. Scaling by 2 doubles both centre and half sizes. The quarter turn
    // takes the centre from +x to -z and swaps the x and z half sizes. Where there is no box, a
    // box of zero size at the object's position is expected.
    const Case cases[] = {
        {"clip bounds without clips", 2, {}, Vector3f(3, 4, 5), 1.0f, false, AABB(Vector3f(3, 4, 5), Vector3f(0, 0, 0))},
        {"union of two clips", 2, {AABB(Vector3f(1, 0, 0), Vector3f(1, 1, 1)), AABB(Vector3f(-2, 0, 0), Vector3f(0.5f, 0.5f, 0.5f))},
         Vector3f(0, 0, 0), 1.0f, false, AABB(Vector3f(-0.25f, 0, 0), Vector3f(2.25f, 1, 1))},
        {"user box moved", 3, {}, Vector3f(0, 0, 10), 1.0f, false, AABB(Vector3f(1, 0, 10), Vector3f(0.5f, 1, 2))},
        {"user box scaled", 3, {}, Vector3f(0, 0, 0), 2.0f, false, AABB(Vector3f(2, 0, 0), Vector3f(1, 2, 4))},
        {"user box turned a quarter about y", 3, {}, Vector3f(0, 0, 0), 1.0f, true, AABB(Vector3f(0, 0, -1), Vector3f(2, 1, 0.5f))},
        {"always animate has no box", 0, {AABB(Vector3f(1, 0, 0), Vector3f(1, 1, 1))}, Vector3f(7, 0, 0), 1.0f, false,
         AABB(Vector3f(7, 0, 0), Vector3f(0, 0, 0))},
    };
    for (const Case& c : cases)
    {
        std::vector<AnimationClip*> clips;
        for (const AABB& bounds : c.clipBounds)
        {
            // The clips of a case share one name, yet the bounds of each must count towards the
            // union.
            clips.push_back(&NewClip("clip"));
            clips.back()->SetBounds(bounds);
        }
        Animation& animation = NewAnimation(c.name, clips);
        Transform& transform = *animation.GetGameObject()->QueryComponent<Transform>();
        transform.SetPosition(c.position);
        transform.SetLocalScale(Vector3f(c.scale, c.scale, c.scale));
        if (c.turned)
            transform.SetRotation(AxisAngleToQuaternion(Vector3f(0, 1, 0), 1.5707964f));
        animation.SetUserAABB(userBox);
        Cull(animation, c.type);
        AABB bounds;
        animation.GetWorldCullingBounds(bounds);
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_NEAR(bounds.m_Center[axis], c.expected.m_Center[axis], 1e-5f) << c.name << " centre " << axis;
            EXPECT_NEAR(bounds.m_Extent[axis], c.expected.m_Extent[axis], 1e-5f) << c.name << " extent " << axis;
        }
        // Only the two types that are culled by a box are entered in the scene's culling list.
        EXPECT_EQ(animation.IsInSceneCullingList(), c.type == 2 || c.type == 3) << c.name;
    }
}

// No user box is set here, so the component's default box is used and visibility follows the
// object's position alone.
TEST_F(AnimationCullingTest, ZeroUserBoxCullsOnThePosition)
{
    AnimationClip& clip = SlideClip();
    Animation& animation = NewAnimation("boxed", {&clip});
    Transform& transform = *animation.GetGameObject()->QueryComponent<Transform>();
    NewChild(transform, "target");
    transform.SetPosition(kUnseen);
    Cull(animation, Animation::kCullingBasedOnUserBounds);
    ASSERT_TRUE(animation.Play("slide", Animation::kPlayStopAll));
    EXPECT_FALSE(animation.GetManagerNode().IsInList()) << "culled until the scene first sees it";

    // Seen in a frame, it stays visible through the next step's start.
    struct Stage
    {
        Vector3f position;
        bool listed;
    };
    // The fourth stage moves behind the camera but stays listed, because the third frame still saw
    // it. That frame sees nothing, so the fifth step's expiry takes it out. The last position is
    // in front of the camera but 20 up at a distance of 10, outside the view.
    const Stage stages[] = {{kUnseen, false}, {kSeen, true}, {kSeen, true}, {Vector3f(0, 0, -0.5f), true},
                            {Vector3f(0, 0, -0.5f), false}, {Vector3f(0, 20, 10), false}};
    double time = 0.0;
    // The stages share one component and build on each other: the same position is listed in the
    // fourth and not in the fifth, so their order matters.
    for (const Stage& stage : stages)
    {
        transform.SetPosition(stage.position);
        time += kFrame;
        Step(time);
        EXPECT_EQ(animation.GetManagerNode().IsInList(), stage.listed)
            << "at (" << stage.position.x << ", " << stage.position.y << ", " << stage.position.z << ") frame time " << time;
    }
}
} // namespace

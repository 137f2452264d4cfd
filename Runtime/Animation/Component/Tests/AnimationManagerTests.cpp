/*
 * Tests how the animation manager keeps and updates its two lists of components, one advanced per
 * frame and one per fixed step. The fixture puts a real manager in place, lets components join it
 * through the join hook, and replaces the event function with one that records who fired. Tests
 * set the time by hand, call Update, and read the recorded order and the state times. An optional
 * action run from inside an event lets a test change the lists, or destroy a component, in the
 * middle of a pass.
 */
#include <functional>

#include "Runtime/Animation/Component/AnimationManager.h"
#include "Runtime/Animation/Component/Tests/AnimationComponentTestSupport.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"

namespace
{
// Every event fired during a pass, by component, and an optional action run on it.
std::vector<Animation*> gFiredBy;
std::function<void(Animation*)> gOnFire;

// Stands in for the function that calls scripts. The component is recorded before the action runs,
// because the action may destroy it.
void RecordFire(AnimationEvent&, AnimationState&, Animation* animation)
{
    gFiredBy.push_back(animation);
    if (gOnFire)
        gOnFire(animation);
}

class AnimationManagerTest : public AnimationComponentTest
{
protected:
    // The manager is in its slot before any component is made, and the time starts from zero so
    // that the state times can be compared with exact numbers.
    void SetUp() override
    {
        AnimationComponentTest::SetUp();
        m_Manager = static_cast<AnimationManager*>(CreateDefaultGameManager(ClassID_AnimationManager));
        SetGameManager(kAnimationManager, m_Manager);
        // The manager is looked up on each call and not captured, so the hook still works after a
        // test has replaced the manager.
        Animation::SetJoinManagerFunction([](Animation&, ListNode<Animation>& node, bool physics) {
            GetAnimationManager().AddAnimation(node, physics);
        });
        SetFireAnimationEventFunction(&RecordFire);
        gFiredBy.clear();
        gOnFire = nullptr;
        GetTimeManager()->ResetTime();
    }
    // The action goes first because it can hold references to locals of a test that has ended. The
    // hooks and the manager's slot are cleared before the manager is destroyed, so nothing can
    // reach it afterwards.
    void TearDown() override
    {
        gOnFire = nullptr;
        SetFireAnimationEventFunction(nullptr);
        Animation::SetJoinManagerFunction(nullptr);
        SetGameManager(kAnimationManager, nullptr);
        DestroyObject(m_Manager);
        AnimationComponentTest::TearDown();
    }

    // A looping one-second clip with one event early on, so each update from
    // time 0 past 0.01 fires it once.
    AnimationClip& TickClip()
    {
        AnimationClip& clip = NewClip("tick", kWrapLoop);
        AddPositionCurve(clip, "", {{0.0f, Vector3f(0, 0, 0)}, {1.0f, Vector3f(1, 0, 0)}}, Vector3f(1, 0, 0));
        AnimationEvent event;
        // Early enough for the first update of each test to cross it: going from 0 to 0.25 passes
        // 0.01 once. Going on from 0.5 to 0.75 does not pass it again, as the clip has not yet
        // looped.
        event.time = 0.01f;
        event.functionName = "Tick";
        clip.GetEvents().push_back(event);
        return clip;
    }
    // A component playing the clip, joined to the manager through its own registration.
    Animation& Playing(const char* name, AnimationClip& clip, bool physics = false)
    {
        Animation& animation = NewAnimation(name, {&clip});
        // The flag is set before registering because it decides which list the component joins.
        animation.SetAnimatePhysics(physics);
        // Plays by state name, so the clip passed in has to be called tick, as the one from
        // TickClip is.
        EXPECT_TRUE(animation.Play("tick", Animation::kPlayStopAll));
        animation.RegisterWithManager();
        return animation;
    }
    static double StateTime(Animation& animation) { return animation.GetState("tick")->GetTime(); }

    AnimationManager* m_Manager = nullptr;
};

// The physics component is registered between b and c, so the expected order a, b, c also shows
// that it takes no place in the frame list.
TEST_F(AnimationManagerTest, ComponentsJoinTheirListAndUpdateInRegistrationOrderAtTheFrameTime)
{
    AnimationClip& clip = TickClip();
    Animation& a = Playing("a", clip);
    Animation& b = Playing("b", clip);
    Animation& physics = Playing("p", clip, true);
    Animation& c = Playing("c", clip);
    EXPECT_EQ(m_Manager->GetFrameList().Size(), 3);
    EXPECT_EQ(m_Manager->GetPhysicsList().Size(), 1);

    GetTimeManager()->SetTime(0.25);
    m_Manager->Update();
    EXPECT_EQ(gFiredBy, (std::vector<Animation*>{&a, &b, &c}));
    for (Animation* animation : {&a, &b, &c})
        EXPECT_NEAR(StateTime(*animation), 0.25, 1e-9);
    EXPECT_EQ(StateTime(physics), 0.0) << "the physics list waits for a fixed step";
    EXPECT_EQ(m_Manager->GetFrameList().Size(), 3) << "every node is back in the manager's list";

    // Switching the flag moves the component to the other list.
    b.SetAnimatePhysics(true);
    EXPECT_EQ(m_Manager->GetFrameList().Size(), 2);
    EXPECT_EQ(m_Manager->GetPhysicsList().Size(), 2);
}

// Update picks its list by the phase the time manager is in: physics inside a fixed step, frame
// outside one.
TEST_F(AnimationManagerTest, PhysicsListAdvancesOncePerFixedStepWithTheFixedTime)
{
    AnimationClip& clip = TickClip();
    Animation& frame = Playing("frame", clip);
    Animation& physics = Playing("physics", clip, true);
    TimeManager& time = *GetTimeManager();
    const double step = time.GetFixedDeltaTime();
    // Two and a half steps leave room for fixed times 0, 1 and 2. A fourth step would lie past the
    // frame time, so the loop below ends after three.
    time.SetTime(2.5 * step);

    std::vector<double> seen;
    while (time.StepFixedTime())
    {
        m_Manager->Update();
        seen.push_back(StateTime(physics));
        EXPECT_EQ(StateTime(frame), 0.0) << "no frame update inside a fixed step";
    }
    ASSERT_EQ(seen.size(), 3u) << "steps at 0, 1 and 2 fixed deltas";
    // The first step is at time 0 and does not advance the state, so the values seen are 0, one
    // step and two steps.
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_NEAR(seen[i], i * step, 1e-6) << i;

    // The loop has left the fixed phase, so this update takes the frame list to the full 2.5
    // steps, while physics stays at 2.
    m_Manager->Update();
    EXPECT_NEAR(StateTime(frame), 2.5 * step, 1e-6);
    EXPECT_NEAR(StateTime(physics), 2.0 * step, 1e-6) << "the frame phase leaves the physics list alone";
}

// The list starts as first, leaves, destroyed, last. All the changes are made while first is being
// updated, before the pass has come to the others.
TEST_F(AnimationManagerTest, ChangesDuringThePassFollowTheSwapRules)
{
    AnimationClip& clip = TickClip();
    Animation& first = Playing("first", clip);
    Animation& leaves = Playing("leaves", clip);
    Animation& destroyed = Playing("destroyed", clip);
    Animation& last = Playing("last", clip);
    Animation& joiner = NewAnimation("joiner", {&clip});
    ASSERT_TRUE(joiner.Play("tick", Animation::kPlayStopAll));
    // Makes sure the joiner starts outside the lists, whatever its creation or Play did.
    joiner.UnregisterFromManager();
    // Taken now, as the object can't be asked for its ID once it is gone.
    const int destroyedID = destroyed.GetGameObject()->GetInstanceID();

    // The first component's event adds one component, removes the next one and
    // destroys the one after it; the first one then removes itself.
    gOnFire = [&](Animation* animation) {
        // The action runs for each fired event; without this test, last would make the same
        // changes again.
        if (animation != &first)
            return;
        joiner.RegisterWithManager();
        leaves.UnregisterFromManager();
        DeleteGameObjectAndComponents(*destroyed.GetGameObject());
        first.UnregisterFromManager();
    };
    GetTimeManager()->SetTime(0.5);
    m_Manager->Update();
    EXPECT_EQ(InstanceIDToObject(destroyedID), nullptr);
    // Neither the removed nor the destroyed component fires, and the pass still finds its way to
    // last.
    EXPECT_EQ(gFiredBy, (std::vector<Animation*>{&first, &last}));
    EXPECT_EQ(StateTime(leaves), 0.0);
    EXPECT_EQ(StateTime(joiner), 0.0) << "a component joining during the pass waits for the next one";
    EXPECT_NEAR(StateTime(last), 0.5, 1e-9);

    gOnFire = nullptr;
    gFiredBy.clear();
    GetTimeManager()->SetTime(0.75);
    m_Manager->Update();
    // The component first has left the list, and last passed its event in the earlier update.
    EXPECT_EQ(gFiredBy, (std::vector<Animation*>{&joiner})) << "only the joiner crosses its event now";
    EXPECT_NEAR(StateTime(last), 0.75, 1e-9);
    // The joiner missed the update at 0.5, but its state has been playing since time 0. Its first
    // update therefore takes it all the way to 0.75, not just by the 0.25 since the last pass.
    EXPECT_NEAR(StateTime(joiner), 0.75, 1e-9);
}

// An event function destroys the component that fires it at once (its game
// object, or the component alone): the rest of that clip's events never fire,
// nothing touches the freed component and the pass goes on with the others.
TEST_F(AnimationManagerTest, DestroyedAtOnceByItsOwnEventTheUpdateStops)
{
    for (bool wholeObject : {true, false})
    {
        AnimationClip& clip = TickClip();
        AnimationEvent second;
        // Both events lie within the one update from 0 to 0.5, so the second would fire right
        // after the first if the update did not stop.
        second.time = 0.02f;
        second.functionName = "Tock";
        clip.GetEvents().push_back(second);
        Animation& doomed = Playing("doomed", clip);
        Animation& after = Playing("after", clip);
        const SInt32 doomedID = doomed.GetInstanceID();
        gFiredBy.clear();
        gOnFire = [&](Animation* animation) {
            if (animation != &doomed)
                return;
            if (wholeObject)
                DeleteGameObjectAndComponents(*doomed.GetGameObject());
            else
                DestroyObjectAndComponents(&doomed, true);
        };
        GetTimeManager()->SetTime(0.5);
        m_Manager->Update();
        EXPECT_EQ(InstanceIDToObject(doomedID), nullptr) << wholeObject;
        // The doomed component appears once, for its first event, and the other one twice, for
        // both of its events. Only addresses are compared here; the destroyed component is not
        // read.
        EXPECT_EQ(gFiredBy, (std::vector<Animation*>{&doomed, &after, &after})) << wholeObject;
        EXPECT_NEAR(StateTime(after), 0.5, 1e-9) << wholeObject;
        EXPECT_EQ(m_Manager->GetFrameList().Size(), 1) << wholeObject;

        // The action refers to locals of this round, so it is dropped before they go out of scope.
        // The other component is destroyed and the time set back, so that the second round starts
        // with an empty list at time 0.
        gOnFire = nullptr;
        DeleteGameObjectAndComponents(*after.GetGameObject());
        GetTimeManager()->ResetTime();
    }
}

// The components outlive their manager, so their nodes must not stay linked into lists that are
// gone. One component is put in each list to cover both.
TEST_F(AnimationManagerTest, DestroyingTheManagerUnlinksEveryComponent)
{
    AnimationClip& clip = TickClip();
    Animation& frame = Playing("frame", clip);
    Animation& physics = Playing("physics", clip, true);
    ASSERT_TRUE(frame.GetManagerNode().IsInList());
    ASSERT_TRUE(physics.GetManagerNode().IsInList());
    SetGameManager(kAnimationManager, nullptr);
    DestroyObject(m_Manager);
    // TearDown destroys m_Manager, so a fresh manager takes the place of the destroyed one. It
    // starts with no components, and the two nodes are expected to be in no list at all.
    m_Manager = static_cast<AnimationManager*>(CreateDefaultGameManager(ClassID_AnimationManager));
    SetGameManager(kAnimationManager, m_Manager);
    EXPECT_FALSE(frame.GetManagerNode().IsInList());
    EXPECT_FALSE(physics.GetManagerNode().IsInList());
}
} // namespace

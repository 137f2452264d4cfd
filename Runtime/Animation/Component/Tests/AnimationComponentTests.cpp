/*
 * Checks how an Animation component plays, cross-fades, queues, logs failures, registers itself
 * and rebinds, with no player loop running. Each test builds its clips and component through the
 * fixture, issues play calls, then passes absolute times to UpdateAnimation and reads back the
 * states, the queue or the transforms. The times given to one component must therefore rise from
 * call to call. Some effects show right after a play call, while fades, queued starts and the
 * removal of clones are read after an update.
 */
#include <cmath>

#include "Runtime/Animation/Component/Tests/AnimationComponentTestSupport.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Graphics/Transform.h"

namespace
{
using PlayTest = AnimationComponentTest;

// Play on a running state leaves its time at 0.5. After a Stop, the same call rewinds the state to
// 0 and gives it full weight.
TEST_F(PlayTest, PlayKeepsAPlayingStateAndStartsAStoppedOneAtZero)
{
    AnimationClip& walk = NewClip("walk", kWrapLoop);
    AddPositionCurve(walk, "", {{0.0f, Vector3f(0, 0, 0)}, {2.0f, Vector3f(2, 0, 0)}}, Vector3f(1, 0, 0));
    Animation& animation = NewAnimation("walker", {&walk});
    ASSERT_TRUE(animation.Play("walk", Animation::kPlayStopSameLayer));
    animation.UpdateAnimation(0.5);
    AnimationState& state = *animation.GetState("walk");
    EXPECT_NEAR(state.GetTime(), 0.5, 1e-6);
    ASSERT_TRUE(animation.Play("walk", Animation::kPlayStopSameLayer));
    EXPECT_NEAR(state.GetTime(), 0.5, 1e-6);

    // The update at 0.75 lets time pass while the state is off, so the 0 expected below can come
    // neither from the old 0.5 nor from the elapsed time.
    state.Stop();
    animation.UpdateAnimation(0.75);
    ASSERT_TRUE(animation.Play("walk", Animation::kPlayStopSameLayer));
    EXPECT_TRUE(state.IsEnabled());
    EXPECT_EQ(state.GetTime(), 0.0);
    EXPECT_EQ(state.GetWeight(), 1.0f);
}

TEST_F(PlayTest, CrossFadeFadesTheSameLayerOrEveryLayerUnderStopAll)
{
    // Both passes reuse the clip names. Each pass builds its own component, so GetState finds the
    // states of the current pass.
    for (int mode : {int(Animation::kPlayStopSameLayer), int(Animation::kPlayStopAll)})
    {
        AnimationClip& a = NewClip("a", kWrapLoop);
        AnimationClip& b = NewClip("b", kWrapLoop);
        AnimationClip& c = NewClip("c", kWrapLoop);
        Animation& animation = NewAnimation("fader", {&a, &b, &c});
        AnimationState& stateA = *animation.GetState("a");
        AnimationState& stateC = *animation.GetState("c");
        // Layer 1 takes c out of the layer shared by a and b, so c tells the two modes apart.
        stateC.SetLayer(1);
        for (AnimationState* state : {&stateA, &stateC})
        {
            // The states are switched on directly, which makes CrossFade the first play call the
            // component gets.
            state->SetEnabled(true);
            state->SetWeight(1.0f);
        }
        // Update times are offsets from the manager's current time. At 0.15 a fade of 0.3 is
        // halfway, so a has come down from 1 and b has gone up from 0 to meet at 0.5.
        const double start = GetTimeManager()->GetCurTime();
        ASSERT_TRUE(animation.CrossFade("b", 0.3f, mode));
        AnimationState& stateB = *animation.GetState("b");
        animation.UpdateAnimation(start + 0.15);
        EXPECT_NEAR(stateA.GetWeight(), 0.5f, 1e-4f) << mode;
        EXPECT_NEAR(stateB.GetWeight(), 0.5f, 1e-4f) << mode;
        // Slightly more than 0.3, so that rounding cannot leave the fade unfinished. A state that
        // has faded out is also disabled.
        animation.UpdateAnimation(start + 0.31);
        EXPECT_FALSE(stateA.IsEnabled()) << mode;
        EXPECT_EQ(stateB.GetWeight(), 1.0f) << mode;
        // Only the stop-all mode reaches into layer 1; otherwise c runs on at full weight.
        if (mode == Animation::kPlayStopAll)
            EXPECT_FALSE(stateC.IsEnabled());
        else
        {
            EXPECT_TRUE(stateC.IsEnabled());
            EXPECT_EQ(stateC.GetWeight(), 1.0f);
        }
    }
}

TEST_F(PlayTest, CrossFadedOnceClipFadesItselfOutAndKeepsItsLastPose)
{
    AnimationClip& slide = NewClip("slide", kWrapOnce);
    AddPositionCurve(slide, "", {{0.0f, Vector3f(0, 0, 0)}, {1.0f, Vector3f(10, 0, 0)}}, Vector3f(10, 0, 0));
    Animation& animation = NewAnimation("slider", {&slide});
    Transform& transform = *animation.GetGameObject()->QueryComponent<Transform>();
    ASSERT_TRUE(animation.CrossFade("slide", 0.3f, Animation::kPlayStopSameLayer));
    AnimationState& state = *animation.GetState("slide");
    // For a clip that plays once, the fade-in length is kept as the fade-out length too. With one
    // second of keys the fade-out begins at 1 - 0.3 = 0.7.
    EXPECT_EQ(state.GetFadeOutLength(), 0.3f);

    // Frames of 1/8 s: the first frame past 0.7 (at 0.75) starts the fade-out.
    float weightBefore = 0.0f;
    float weightAfter = 0.0f;
    double time = 0.0;
    // The 2.0 limit ends the loop if the state never stops, and the check for exactly 1.0 below
    // then fails. Steps of 0.125 are exact in binary, so the == comparisons on time are reliable.
    while (state.IsEnabled() && time < 2.0)
    {
        time += 0.125;
        animation.UpdateAnimation(time);
        if (time == 0.625)
            weightBefore = state.GetWeight();
        if (time == 0.75)
            weightAfter = state.GetWeight();
        // The lone state drives the transform at full strength even while its weight is below 1:
        // at 0.75 the weight has dropped but x is still 7.5.
        if (time < 1.0)
        {
            EXPECT_NEAR(transform.GetLocalPosition().x, 10.0f * float(time), 1e-3f) << time;
        }
    }
    EXPECT_EQ(weightBefore, 1.0f);
    EXPECT_GT(weightAfter, 0.0f);
    EXPECT_LT(weightAfter, 1.0f);
    EXPECT_FALSE(state.IsEnabled());
    // The eighth frame lands on the clip's end and disables the state within that same update.
    EXPECT_EQ(time, 1.0);
    EXPECT_FLOAT_EQ(transform.GetLocalPosition().x, 10.0f);
}

// A queued play adds a clone of the state, which starts once nothing else holds it back and is
// deleted when it has run out.
TEST_F(PlayTest, QueuedPlayWaitsForTheLoopThenRunsItsCloneWhichIsDeletedAfterwards)
{
    AnimationClip& loop = NewClip("loop", kWrapLoop);
    AnimationClip& once = NewClip("once", kWrapOnce);
    Animation& animation = NewAnimation("queuer", {&loop, &once});
    ASSERT_TRUE(animation.Play("loop", Animation::kPlayStopSameLayer));
    ASSERT_TRUE(animation.Play("once", Animation::kPlayQueue));
    ASSERT_EQ(animation.GetStates().size(), 3u);
    // The clone is appended after the two clip states. The component deletes it later, so this
    // reference must not be used after the update at 4.2.
    AnimationState& clone = *animation.GetStates()[2];
    EXPECT_EQ(clone.GetName(), "once - Queued Clone");
    EXPECT_EQ(clone.GetParentName(), "once");
    EXPECT_EQ(clone.GetCurves(), animation.GetState("once")->GetCurves());
    // A waiting clone does not count as playing. Once it runs, it is reported under its parent's
    // name, although the original state was never started.
    EXPECT_FALSE(animation.IsPlaying("once"));

    // A looping state never finishes by itself, so six updates leave the clone waiting in the
    // queue.
    for (double t = 0.5; t <= 3.0; t += 0.5)
        animation.UpdateAnimation(t);
    EXPECT_FALSE(clone.IsEnabled());
    EXPECT_EQ(animation.GetQueue().size(), 1u);

    animation.GetState("loop")->Stop();
    animation.UpdateAnimation(3.1);
    EXPECT_TRUE(clone.IsEnabled());
    EXPECT_TRUE(animation.IsPlaying("once"));
    EXPECT_TRUE(animation.GetQueue().empty());

    // The clone started in the update at 3.1. By 4.2 it has ended, and the three states are two
    // again.
    animation.UpdateAnimation(4.2);
    EXPECT_FALSE(animation.IsPlaying("once"));
    EXPECT_EQ(animation.GetStates().size(), 2u);
}

TEST_F(PlayTest, PlayWithoutQueueRemovesTheQueuedClonesOfItsLayer)
{
    AnimationClip& loop = NewClip("loop", kWrapLoop);
    AnimationClip& once = NewClip("once", kWrapOnce);
    Animation& animation = NewAnimation("queuer", {&loop, &once});
    ASSERT_TRUE(animation.Play("loop", Animation::kPlayStopSameLayer));
    ASSERT_TRUE(animation.Play("once", Animation::kPlayQueue));
    ASSERT_TRUE(animation.Play("once", Animation::kPlayQueue));
    // Each queued call makes its own clone, even for the same clip: two clip states and two
    // clones.
    ASSERT_EQ(animation.GetStates().size(), 4u);
    ASSERT_TRUE(animation.Play("once", Animation::kPlayStopSameLayer));
    EXPECT_TRUE(animation.GetQueue().empty());
    // The queue is already empty, but the state count is read after an update because clones leave
    // the list during the update's walk.
    animation.UpdateAnimation(0.1);
    EXPECT_EQ(animation.GetStates().size(), 2u);
    EXPECT_TRUE(animation.IsPlaying("once"));
    EXPECT_FALSE(animation.IsPlaying("loop"));

    // Stop empties the queue; its clones could never play again and go with the next walk.
    ASSERT_TRUE(animation.Play("loop", Animation::kPlayStopSameLayer));
    ASSERT_TRUE(animation.Play("once", Animation::kPlayQueue));
    ASSERT_EQ(animation.GetStates().size(), 3u);
    animation.Stop();
    EXPECT_TRUE(animation.GetQueue().empty());
    animation.UpdateAnimation(0.2);
    EXPECT_EQ(animation.GetStates().size(), 2u);
    EXPECT_FALSE(animation.IsAnyPlaying());
}

TEST_F(PlayTest, FailuresLogTheirTextsAndLines)
{
    AnimationClip& walk = NewClip("walk", kWrapLoop);
    Animation& animation = NewAnimation("walker", {&walk});
    Animation& other = NewAnimation("other", {&walk});
    // This state has the same name and clip as the one in the first component, so the calls below
    // can be refused only by checking which component owns it.
    AnimationState& foreign = *other.GetState("walk");
    const std::string notFound =
        "The animation state run could not be played because it couldn't be found!\nPlease attach an animation "
        "clip with the name 'run' or call this function only for existing animations.";
    const std::string notAttached =
        "The animation state walk could not be played because it is not attached to the animation component!\n"
        "You have to provide an animation state that is attached to the same animation component.";
    // Capturing starts after the setup, so only the five failing calls are counted.
    LogCapture log;
    EXPECT_FALSE(animation.Play("run", Animation::kPlayStopSameLayer));
    EXPECT_FALSE(animation.Play("run", Animation::kPlayQueue));
    animation.CrossFade(foreign, 0.0f, 0, true);
    EXPECT_EQ(animation.QueueCrossFade(foreign, 0.0f, false, 0), nullptr);
    // This clip becomes the default without being added to the component, so there is no state to
    // play for it.
    animation.SetClip(&NewClip("elsewhere"));
    EXPECT_FALSE(animation.PlayDefault(Animation::kPlayStopAll));

    // The rows follow the order of the calls above. A null text marks the missing default clip,
    // which is logged as a plain message and not as an error.
    const struct
    {
        const std::string* text;
        int line;
        int mode;
    } expected[] = {{&notFound, 426, kError}, {&notFound, 435, kError}, {&notAttached, 521, kError},
                    {&notAttached, 529, kError}, {nullptr, 405, kLog}};
    // This has to stop the test on a mismatch, since the loop indexes five messages.
    ASSERT_EQ(log.Count(), 5u);
    for (size_t i = 0; i < 5; ++i)
    {
        const CapturedMessage& message = log.Messages()[i];
        if (expected[i].text != nullptr)
            EXPECT_EQ(message.message, *expected[i].text) << i;
        else
            EXPECT_EQ(message.message, "Default clip could not be found in attached animations list.");
        EXPECT_EQ(message.file, "Runtime/Animation/Animation") << i;
        EXPECT_EQ(message.line, expected[i].line) << i;
        EXPECT_EQ(message.mode, expected[i].mode) << i;
        EXPECT_EQ(message.instanceID, animation.GetInstanceID()) << i;
    }
    EXPECT_FALSE(animation.IsAnyPlaying());
}

TEST_F(PlayTest, AwakePlaysTheDefaultClipOverEveryLayer)
{
    AnimationClip& idle = NewClip("idle", kWrapLoop);
    AnimationClip& wave = NewClip("wave", kWrapLoop);
    Animation& animation = NewAnimation("greeter", {&idle, &wave});
    EXPECT_FALSE(animation.IsAnyPlaying());
    animation.SetClip(&idle);
    // Neither setting the default clip nor waking with 0 starts it; waking with 4 does.
    animation.AwakeAfterLoad(0);
    EXPECT_FALSE(animation.IsAnyPlaying());
    animation.AwakeAfterLoad(4);
    EXPECT_TRUE(animation.IsPlaying("idle"));
    EXPECT_FALSE(animation.IsPlaying("wave"));
}

struct JoinRecord
{
    Animation* animation = nullptr;
    bool physics = false;
    int calls = 0;
};
// The join callback captures nothing, so it reports through this global, which is reset before
// each case.
JoinRecord gJoined;

TEST_F(PlayTest, ComponentJoinsTheManagerOnlyWithStatesAndInItsList)
{
    Animation::SetJoinManagerFunction([](Animation& animation, ListNode<Animation>&, bool physics) {
        gJoined.animation = &animation;
        gJoined.physics = physics;
        ++gJoined.calls;
    });
    AnimationClip& idle = NewClip("idle", kWrapLoop);
    const struct
    {
        bool enabled;
        bool physics;
        bool joins;
    } cases[] = {{true, false, true}, {true, true, true}, {false, false, false}};
    for (const auto& c : cases)
    {
        gJoined = JoinRecord();
        Animation& animation = NewAnimation("managed", {&idle});
        animation.SetEnabled(c.enabled);
        animation.SetAnimatePhysics(c.physics);
        // Registering without states does nothing. Creating the states then makes an enabled
        // component join by itself, exactly once.
        animation.RegisterWithManager();
        EXPECT_EQ(gJoined.calls, 0) << "no states yet";
        animation.CreateAnimationStates();
        EXPECT_EQ(gJoined.calls, c.joins ? 1 : 0);
        if (c.joins)
        {
            EXPECT_EQ(gJoined.animation, &animation);
            EXPECT_EQ(gJoined.physics, c.physics);
        }
    }
    // The join function is shared by all components, so leaving it set would carry over into later
    // tests.
    Animation::SetJoinManagerFunction(nullptr);
}

TEST_F(PlayTest, DestroyedTargetCausesARebindAndIsNoLongerBound)
{
    AnimationClip& wave = NewClip("wave", kWrapLoop);
    AddPositionCurve(wave, "arm", {{0.0f, Vector3f(0, 0, 0)}, {1.0f, Vector3f(1, 0, 0)}}, Vector3f(1, 0, 0));
    AddPositionCurve(wave, "", {{0.0f, Vector3f(0, 0, 0)}, {1.0f, Vector3f(0, 2, 0)}}, Vector3f(0, 2, 0));
    Animation& animation = NewAnimation("body", {&wave});
    Transform& root = *animation.GetGameObject()->QueryComponent<Transform>();
    Transform& arm = NewChild(root, "arm");
    // A component above writes the same arm and registers after the body's: the destruction
    // notice reaches the first observer only, which must unbind both.
    AnimationClip& reach = NewClip("reach", kWrapLoop);
    AddPositionCurve(reach, "body/arm", {{0.0f, Vector3f(0, 0, 0)}, {1.0f, Vector3f(0, 0, 3)}}, Vector3f(0, 0, 3));
    Animation& holder = NewAnimation("holder", {&reach});
    // The path "body/arm" resolves from the holder only once the body is its child, so this comes
    // before the first update.
    root.SetParent(holder.GetGameObject()->QueryComponent<Transform>(), 0);
    for (Animation* component : {&animation, &holder})
    {
        ASSERT_TRUE(component->Play(component == &animation ? "wave" : "reach", Animation::kPlayStopSameLayer));
        component->UpdateAnimation(0.25);
        ASSERT_FALSE(component->GetBoundCurves().empty());
        // The bit must be clear here, so that finding it set later can only come from the
        // destruction.
        EXPECT_EQ(component->GetDirty() & Animation::kRebindDirty, 0);
    }
    ASSERT_EQ(animation.GetBoundCurves().size(), 2u);

    DestroyObjectAndComponents(arm.GetGameObject(), true);
    for (Animation* component : {&animation, &holder})
    {
        EXPECT_NE(component->GetDirty() & Animation::kRebindDirty, 0);
        EXPECT_TRUE(component->GetBoundCurves().empty());
    }
    // The holder's only curve pointed at the arm, so its rebind finds no target.
    holder.UpdateAnimation(0.5);
    EXPECT_TRUE(holder.GetBoundCurves().empty());

    // Of the two curves the one on the root is left. It rises 2 per second, which gives y = 1 at
    // 0.5.
    animation.UpdateAnimation(0.5);
    ASSERT_EQ(animation.GetBoundCurves().size(), 1u);
    EXPECT_EQ(animation.GetBoundCurves()[0].targetObject, &root);
    EXPECT_NEAR(root.GetLocalPosition().y, 1.0f, 1e-5f);
    ASSERT_EQ(animation.GetAnimatedTransforms().size(), 1u);
    EXPECT_EQ(animation.GetAnimatedTransforms()[0], &root);
}
} // namespace

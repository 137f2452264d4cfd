// Animation states: time under the five wrap modes, the event cursor, fades,
// the mixing-transform filter, curve arrays, and what clips tell their states.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/Tests/AnimationTestSupport.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// One call of the event function, as the tests compare it. The label is the event's time rounded
// to one decimal, so tests tell events apart by label and need event times that stay distinct
// after rounding.
struct FiredEvent
{
    std::string label;
    double time;
    float wrappedTime;
};
std::vector<FiredEvent> gFired;
// Optional hook that runs inside the firing of an event, while the state's update is still in
// progress. Tests use it to change speed or time in the middle of an update.
std::function<void(AnimationEvent&, AnimationState&)> gOnEvent;

void RecordEvent(AnimationEvent& event, AnimationState& state, Animation*)
{
    // The event is recorded before the hook runs, so the log holds it with the time the state had
    // at that moment, whatever the hook changes afterwards.
    gFired.push_back({FormatString("%.1f", event.time), state.GetTime(), state.GetWrappedTime()});
    if (gOnEvent)
        gOnEvent(event, state);
}

class AnimationStateTest : public AnimationClipTest
{
protected:
    void SetUp() override
    {
        AnimationClipTest::SetUp();
        gFired.clear();
        gOnEvent = nullptr;
        // The event function is a single global, so it is set for one test at a time and taken
        // away again in TearDown. Without it the states' events would reach no recorder.
        SetFireAnimationEventFunction(&RecordEvent);
    }
    void TearDown() override
    {
        SetFireAnimationEventFunction(nullptr);
        gOnEvent = nullptr;
        // The states go before the base class destroys the clips, so a state that leaves its
        // clip's list still finds the clip alive.
        m_States.clear();
        AnimationClipTest::TearDown();
    }

    // A clip over 0..length with events at the given times (a float curve sets the range).
    AnimationClip& ClipWithEvents(float length, const std::vector<float>& events)
    {
        AnimationClip& clip = NewClip("clip");
        AddFloatCurve(clip, 0.0f, length);
        for (float time : events)
            AddEvent(clip, time);
        return clip;
    }
    // Makes a state over the clip at full weight, with its clock starting at 0. The state is not
    // enabled here; tests that check enabling do it themselves. The returned reference stays valid
    // over later calls, because the vector moves only the owning pointers and not the states.
    AnimationState& Play(AnimationClip* clip, int wrapMode)
    {
        m_States.push_back(std::make_unique<AnimationState>());
        AnimationState& state = *m_States.back();
        state.Init("clip", clip, 0.0, wrapMode, false);
        state.SetWeightImmediate(1.0f, false);
        return state;
    }
    std::vector<std::string> FiredLabels() const
    {
        std::vector<std::string> labels;
        for (const FiredEvent& fired : gFired)
            labels.push_back(fired.label);
        return labels;
    }
    // One update per step of the given length; the labels each update fired.
    std::vector<std::vector<std::string>> Run(AnimationState& state, double step, int updates,
                                              std::vector<bool>* stopped = nullptr)
    {
        std::vector<std::vector<std::string>> perUpdate;
        // The clock goes on from the state's last update, so a second Run on the same state
        // continues without a gap. After Init the first step of 0.3 updates to 0.3, the next to
        // 0.6.
        double now = state.GetLastGlobalTime();
        for (int i = 0; i < updates; ++i)
        {
            // The record is emptied before each update, so after Run it holds the last update's
            // events only; the full history is in the returned lists.
            gFired.clear();
            now += step;
            const bool stop = state.UpdateAnimation(now, nullptr);
            // Results are appended and the list is not cleared, so a caller who reuses it for a
            // second run must empty it first.
            if (stopped != nullptr)
                stopped->push_back(stop);
            perUpdate.push_back(FiredLabels());
        }
        return perUpdate;
    }

    std::vector<std::unique_ptr<AnimationState>> m_States;
};

typedef std::vector<std::string> Labels;
} // namespace

TEST_F(AnimationStateTest, InitTakesTheClipsRangeAndStartsAtItsStart)
{
    AnimationClip& clip = ClipWithEvents(2.0f, {0.5f});
    AnimationState& state = Play(&clip, kWrapLoop);
    EXPECT_EQ(state.GetRangeStart(), 0.0f);
    EXPECT_EQ(state.GetRangeEnd(), 2.0f);
    EXPECT_EQ(state.GetName(), "clip");
    EXPECT_TRUE(state.HasFlag(AnimationState::kClipHasEvents));
    // Init does not look up the next event. The cursor is left waiting for a search, as it is
    // after a change of direction.
    EXPECT_EQ(state.GetCursorState(), AnimationState::kCursorNeedsSearch);
    EXPECT_EQ(state.GetDirty(), 3);
    // A loop has no time at which it stops, which is stored as infinity. For a state that plays
    // once, the stop time is the end of the range it runs towards.
    EXPECT_EQ(state.GetStopTime(), std::numeric_limits<float>::infinity());
    EXPECT_EQ(clip.GetStateList().Size(), 1);

    // Without a clip: range (0, 0) and no name.
    AnimationState& orphan = Play(nullptr, kWrapOnce);
    EXPECT_EQ(orphan.GetRangeEnd(), 0.0f);
    EXPECT_EQ(orphan.GetName(), "");
}

TEST_F(AnimationStateTest, WrapTimeUnderEachMode)
{
    // All cases use the range 0 to 2. Ping-pong folds odd cycles back: 2.5 is 0.5 past the end and
    // gives 2 - 0.5 = 1.5, while 4.5 lies in the third cycle, forwards again, and gives 0.5. Loop
    // treats the end as the next start, so 2.0 gives 0, whereas once holds it. The default mode
    // and the unknown mode 3 return the time as it came.
    const struct
    {
        int mode;
        float time;
        float wrapped;
    } cases[] = {
        {kWrapLoop, 2.5f, 0.5f},        {kWrapLoop, -0.5f, 1.5f},      {kWrapPingPong, 2.5f, 1.5f},
        {kWrapPingPong, 4.5f, 0.5f},    {kWrapOnce, 7.0f, 2.0f},       {kWrapClampForever, -1.0f, 0.0f},
        {kWrapDefault, 7.0f, 7.0f},     {3, 7.0f, 7.0f},               {kWrapLoop, 2.0f, 0.0f},
        {kWrapOnce, 1.0f, 1.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(WrapTime(c.time, 0.0f, 2.0f, c.mode), c.wrapped, 1e-6f) << c.mode << " " << c.time;
    // A range without length wraps to its start.
    EXPECT_EQ(WrapTime(3.0f, 1.0f, 1.0f, kWrapLoop), 1.0f);
    // Looping and ping-pong both reduce the time by the range's length, which has no meaning at
    // length 0, so the start is returned instead.
    EXPECT_EQ(WrapTime(3.0f, 1.0f, 1.0f, kWrapPingPong), 1.0f);
}

TEST_F(AnimationStateTest, LoopFiresTheEndOfTheOldCycleThenTheStartOfTheNew)
{
    AnimationState& state = Play(&ClipWithEvents(1.0f, {0.0f, 1.0f}), kWrapLoop);
    // The updates reach 0.3, 0.6, 0.9 and 1.2. The event at 0.0 fires in the first one because
    // playback starts on it. The fourth crosses 1.0, so it finishes the old cycle with "1.0" and
    // then plays the new one from 0.0 to 0.2.
    const auto fired = Run(state, 0.3, 4);
    EXPECT_EQ(fired, (std::vector<Labels>{{"0.0"}, {}, {}, {"1.0", "0.0"}}));
    EXPECT_NEAR(state.GetWrappedTime(), 0.2f, 1e-5f);
    EXPECT_NEAR(state.GetTime(), 1.2, 1e-6);
}

TEST_F(AnimationStateTest, LoopHandlesOneWrapPerUpdate)
{
    AnimationState& state = Play(&ClipWithEvents(1.0f, {0.5f}), kWrapLoop);
    // A step of 2.75 s passes the event three times; only the old cycle's rest and the new cycle fire.
    const auto fired = Run(state, 2.75, 1);
    EXPECT_EQ(fired, (std::vector<Labels>{{"0.5", "0.5"}}));
    EXPECT_NEAR(state.GetWrappedTime(), 0.75f, 1e-6f);

    // Backwards through the start: the start of the old cycle, then the end of the one before.
    AnimationState& back = Play(&ClipWithEvents(1.0f, {0.25f, 0.75f}), kWrapLoop);
    // From 0.5 a step of 0.75 backwards gives -0.25, which wraps to 0.75. The way down passes
    // 0.25, then the new cycle runs from 1.0 to exactly 0.75, and an event at the landing time
    // counts as reached. The labels are 0.25 and 0.75 rounded to one decimal.
    back.SetTime(0.5);
    back.SetSpeed(-1.0f);
    EXPECT_EQ(Run(back, 0.75, 1), (std::vector<Labels>{{"0.2", "0.8"}}));
    EXPECT_NEAR(back.GetWrappedTime(), 0.75f, 1e-6f);
}

TEST_F(AnimationStateTest, OnceStopsInTheUpdateThatPassesTheEnd)
{
    AnimationState& state = Play(&ClipWithEvents(1.0f, {1.0f}), kWrapOnce);
    state.SetEnabled(true);
    std::vector<bool> stopped;
    // The updates reach 0.3, 0.6, 0.9 and 1.2, so only the fourth passes the end at 1.0 and
    // reports the stop.
    const auto fired = Run(state, 0.3, 4, &stopped);
    EXPECT_EQ(stopped, (std::vector<bool>{false, false, false, true}));
    EXPECT_EQ(fired.back(), Labels{"1.0"}); // the event at the end fires in that update
    // Stopping rewinds the time, so the place where playback ended survives only in the stopped
    // time.
    EXPECT_EQ(state.GetStoppedTime(), 1.0f);
    EXPECT_FALSE(state.IsEnabled());
    EXPECT_EQ(state.GetTime(), 0.0); // stopped: back to the start
    EXPECT_EQ(state.GetWeight(), 0.0f);

    // Played backwards from the end, it stops at the start.
    AnimationState& back = Play(&ClipWithEvents(1.0f, {}), kWrapOnce);
    back.SetTime(1.0);
    // The stop time follows the sign of the speed: forwards it is the range's end, backwards its
    // start. From 1.0 the updates reach 0.7, 0.4, 0.1 and -0.2, so again the fourth one stops.
    back.SetSpeed(-1.0f);
    EXPECT_EQ(back.GetStopTime(), 0.0f);
    stopped.clear();
    Run(back, 0.3, 4, &stopped);
    EXPECT_EQ(stopped, (std::vector<bool>{false, false, false, true}));
    EXPECT_EQ(back.GetStoppedTime(), 0.0f);
}

TEST_F(AnimationStateTest, ClampForeverHoldsTheEndAndNeverStops)
{
    AnimationState& state = Play(&ClipWithEvents(1.0f, {}), kWrapClampForever);
    std::vector<bool> stopped;
    Run(state, 0.4, 5, &stopped);
    EXPECT_EQ(stopped, std::vector<bool>(5, false));
    EXPECT_EQ(state.GetWrappedTime(), 1.0f);
    // The unwrapped time goes on to 5 * 0.4 = 2.0 while the wrapped time is held at 1.0.
    EXPECT_NEAR(state.GetTime(), 2.0, 1e-6);
}

TEST_F(AnimationStateTest, PingPongFiresTheEventAtItsTurnOnce)
{
    AnimationState& state = Play(&ClipWithEvents(1.0f, {0.5f, 1.0f}), kWrapPingPong);
    // The fourth update lands on the turn at 1.0 and fires its event; the fifth leaves that point
    // backwards to 0.75 and must not fire it again. The sixth, at time 1.5, meets 0.5 on the way
    // back.
    const auto fired = Run(state, 0.25, 9);
    EXPECT_EQ(fired, (std::vector<Labels>{{}, {"0.5"}, {}, {"1.0"}, {}, {"0.5"}, {}, {}, {}}));
    // Time 2.25 runs forward again from the start.
    EXPECT_NEAR(state.GetWrappedTime(), 0.25f, 1e-6f);
}

TEST_F(AnimationStateTest, PingPongTurningAtTheStartSkipsAnEventLyingThere)
{
    AnimationState& state = Play(&ClipWithEvents(1.0f, {0.0f, 0.5f}), kWrapPingPong);
    // Time 1.25 is 0.75 on the clip. The updates reach 1.75, 2.25 and 2.75, which wrap to 0.25,
    // 0.25 and 0.75. The second one runs down to 0.0 and turns there, so the start's event fires
    // on arrival and is skipped when the clip leaves it forwards.
    state.SetTime(1.25); // odd cycle: the clip runs backwards
    const auto fired = Run(state, 0.5, 3);
    EXPECT_EQ(fired, (std::vector<Labels>{{"0.5"}, {"0.0"}, {"0.5"}}));
}

TEST_F(AnimationStateTest, AnUnknownWrapModeLogsAndRunsUnwrapped)
{
    AnimationState& state = Play(&ClipWithEvents(1.0f, {0.5f}), 3);
    // The capture begins after Init, so the two messages counted below come from the two updates,
    // one from each.
    LogCapture log;
    const auto fired = Run(state, 0.75, 2);
    // The time passes 0.5 in the first update, yet an unknown mode fires no events.
    EXPECT_EQ(fired, (std::vector<Labels>{{}, {}}));
    ASSERT_EQ(log.Count(), 2u);
    EXPECT_EQ(log.Messages()[0].message, "Unknown wrapMode");
    EXPECT_EQ(log.Messages()[0].file, "Runtime/Animation/AnimationState");
    // Path and line are compared as literal values, so changing what the log call reports fails
    // here.
    EXPECT_EQ(log.Messages()[0].line, 516);
    EXPECT_EQ(log.Messages()[0].instanceID, 0);
    EXPECT_EQ(state.GetWrappedTime(), 1.5f);
}

TEST_F(AnimationStateTest, NoEventAheadFiresNothing)
{
    AnimationState& state = Play(&ClipWithEvents(1.0f, {0.25f}), kWrapDefault);
    // Playback starts behind the only event and the default mode does not wrap, so a forward
    // search finds nothing. That result is kept as a cursor state of its own, apart from "needs
    // search".
    state.SetTime(0.5);
    EXPECT_EQ(Run(state, 0.25, 1), (std::vector<Labels>{{}}));
    EXPECT_EQ(state.GetCursorState(), AnimationState::kCursorNotFound);
}

TEST_F(AnimationStateTest, AZeroLengthLoopStaysAtItsStart)
{
    AnimationClip& clip = NewClip();
    // With no curves, the single event makes the range run from 0.5 to 0.5. The start that both
    // modes must hold is therefore 0.5 and not zero.
    AddEvent(clip, 0.5f);
    AnimationState& state = Play(&clip, kWrapLoop);
    ASSERT_EQ(state.GetRangeStart(), state.GetRangeEnd());
    Run(state, 0.3, 3);
    EXPECT_EQ(state.GetWrappedTime(), 0.5f);
    AnimationState& pingPong = Play(&clip, kWrapPingPong);
    Run(pingPong, 0.3, 3);
    EXPECT_EQ(pingPong.GetWrappedTime(), 0.5f);
}

TEST_F(AnimationStateTest, AHandlerThatStopsTheStateHaltsTheCursorOnItsEvent)
{
    AnimationState& state = Play(&ClipWithEvents(1.0f, {0.2f, 0.5f, 0.8f}), kWrapLoop);
    gOnEvent = [](AnimationEvent& event, AnimationState& fired) {
        // Comparing floats with == works here because the event was added with the same literal.
        if (event.time == 0.2f && fired.GetSpeed() != 0.0f)
            fired.SetSpeed(0.0f);
    };
    EXPECT_EQ(Run(state, 0.25, 2), (std::vector<Labels>{{"0.2"}, {}}));
    EXPECT_EQ(state.GetCursorState(), AnimationState::kCursorHalted);
    // The update was heading for 0.25. A halt takes the time back to the event, so nothing after
    // the event counts as played.
    EXPECT_EQ(state.GetWrappedTime(), 0.2f);
    EXPECT_NEAR(state.GetTime(), 0.2, 1e-6);

    // Playing on starts from the next event; the halting one does not fire again.
    gOnEvent = nullptr;
    state.SetSpeed(1.0f);
    EXPECT_EQ(state.GetEventIndex(), 1);
    // From 0.2 the updates reach 0.45, 0.7 and 0.95, so 0.5 and 0.8 fire in the second and third.
    EXPECT_EQ(Run(state, 0.25, 3), (std::vector<Labels>{{}, {"0.5"}, {"0.8"}}));
}

TEST_F(AnimationStateTest, AHandlerThatReversesTheStateTurnsAtItsEvent)
{
    AnimationState& state = Play(&ClipWithEvents(1.0f, {0.2f, 0.5f, 0.8f}), kWrapDefault);
    state.SetTime(0.3);
    gOnEvent = [](AnimationEvent& event, AnimationState& fired) {
        if (event.time == 0.5f && fired.GetSpeed() > 0.0f)
            fired.SetSpeed(-1.0f);
    };
    // The first update heads for 0.6 and is turned at 0.5. The remaining 0.1 is dropped and not
    // played backwards: the second update then goes from 0.5 down to 0.2, where it lands on the
    // first event and fires it.
    EXPECT_EQ(Run(state, 0.3, 2), (std::vector<Labels>{{"0.5"}, {"0.2"}}));
    EXPECT_NEAR(state.GetWrappedTime(), 0.2f, 1e-6f);
}

TEST_F(AnimationStateTest, AHandlerThatSetsTheTimeEndsTheFiring)
{
    AnimationState& state = Play(&ClipWithEvents(1.0f, {0.2f, 0.4f}), kWrapLoop);
    gOnEvent = [](AnimationEvent& event, AnimationState& fired) {
        if (event.time == 0.2f)
            fired.SetTime(0.9);
    };
    // The step would have reached 0.5 and passed the event at 0.4 too. Once the handler sets the
    // time, the rest of the step is given up: 0.4 does not fire and nothing is added to 0.9.
    EXPECT_EQ(Run(state, 0.5, 1), (std::vector<Labels>{{"0.2"}}));
    EXPECT_EQ(state.GetWrappedTime(), 0.9f);
    EXPECT_EQ(state.GetTime(), 0.9);
}

TEST_F(AnimationStateTest, FadesMoveTheWeightAndMayStop)
{
    AnimationState& state = Play(&ClipWithEvents(1.0f, {}), kWrapLoop);
    // A fade to the current weight ends at the next update.
    state.SetWeightImmediate(0.5f, false);
    state.SetWeightTarget(0.5f, 2.0f, false);
    EXPECT_EQ(state.GetFadeSpeed(), 1000.0f);
    Run(state, 0.1, 1);
    EXPECT_EQ(state.GetWeight(), 0.5f);
    EXPECT_FALSE(state.HasFlag(AnimationState::kFading));

    // Two fades towards one target keep the faster rate.
    state.SetWeightTarget(1.0f, 0.5f, false);
    EXPECT_FLOAT_EQ(state.GetFadeSpeed(), 1.0f);
    state.SetWeightTarget(1.0f, 5.0f, false);
    EXPECT_FLOAT_EQ(state.GetFadeSpeed(), 1.0f);
    Run(state, 0.25, 1);
    EXPECT_FLOAT_EQ(state.GetWeight(), 0.75f);

    // A fade out that stops once the weight passes its target (0.75 at -1.5 a second).
    state.SetEnabled(true);
    state.SetWeightTarget(0.0f, 0.5f, true);
    std::vector<bool> stopped;
    // The weight goes 0.75, 0.375, 0. Reaching the target exactly does not stop the state yet; the
    // third update would pass it and reports the stop. The fourth returns false because the state
    // has already stopped.
    Run(state, 0.25, 4, &stopped);
    EXPECT_EQ(stopped, (std::vector<bool>{false, false, true, false}));
    EXPECT_EQ(state.GetWeight(), 0.0f);
    EXPECT_FALSE(state.IsEnabled());

    // Short fades switch at once.
    state.SetWeightImmediate(0.0f, false);
    state.SetWeightTarget(1.0f, 0.0005f, false);
    // One over 0.0005 would be 2000 a second; the rate for short fades is 1000 instead, the same
    // as for a fade without distance.
    EXPECT_FLOAT_EQ(state.GetFadeSpeed(), 1000.0f);
}

TEST_F(AnimationStateTest, StopRewindsAndMarksQueuedClonesForDeletion)
{
    AnimationState& state = Play(&ClipWithEvents(1.0f, {}), kWrapLoop);
    state.SetEnabled(true);
    state.SetFlag(AnimationState::kDeleteWhenStopped, true);
    state.SetTime(0.7);
    // Stop only marks the state. The object stays alive and usable, and deleting it is left to
    // whoever handles the mark.
    state.Stop();
    EXPECT_TRUE(state.HasFlag(AnimationState::kMarkedForDeletion));
    EXPECT_EQ(state.GetTime(), 0.0);
    EXPECT_FALSE(state.IsEnabled());

    // The unstopped-state sample: the stopped time at a weight just above the threshold, then back.
    state.SetWeightImmediate(0.3f, false);
    // Setup and cleanup form a pair: setup puts the weight and the enabled flag aside, and cleanup
    // restores them. Without the second call the state would stay enabled at the sampling weight.
    state.SetupUnstoppedState();
    EXPECT_EQ(state.GetWeight(), 0.0001001f);
    EXPECT_TRUE(state.IsEnabled());
    state.CleanupUnstoppedState();
    EXPECT_EQ(state.GetWeight(), 0.3f);
    EXPECT_FALSE(state.IsEnabled());
}

TEST_F(AnimationStateTest, CurveArraysAreOwnedOrShared)
{
    AnimationState& owner = Play(nullptr, kWrapLoop);
    AnimationState& clone = Play(nullptr, kWrapLoop);
    owner.AllocateCurves(3);
    EXPECT_TRUE(owner.HasFlag(AnimationState::kOwnsCurves));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(owner.GetCurves()[i], nullptr);
    // Both states now hold the same pointer, and only the one with the ownership flag frees it.
    // The owner must therefore outlive the sharer's use of the array.
    clone.ShareCurvesOf(owner);
    EXPECT_EQ(clone.GetCurves(), owner.GetCurves());
    EXPECT_FALSE(clone.HasFlag(AnimationState::kOwnsCurves));
    // The sharer lets go without freeing (the sanitizer build would see a double free).
    clone.ReleaseCurves();
    EXPECT_EQ(clone.GetCurves(), nullptr);
    EXPECT_NE(owner.GetCurves(), nullptr);
}

TEST_F(AnimationStateTest, MixingTransformsFilterByEntryAndDescendants)
{
    Zorva::GameObject& rootObject = NewGameObject("root");
    Zorva::GameObject& childObject = NewGameObject("child");
    Zorva::GameObject& otherObject = NewGameObject("other");
    Transform& root = Attach<Transform>(rootObject);
    Transform& child = Attach<Transform>(childObject);
    Transform& other = Attach<Transform>(otherObject);
    child.SetParent(&root, 0);

    AnimationState& state = Play(nullptr, kWrapLoop);
    // A new state starts dirty, so the flags are cleared to show that adding a transform is what
    // asks for the rebind.
    state.ClearDirty();
    EXPECT_TRUE(state.ShouldMixTransform(&other)); // an empty set animates everything
    state.AddMixingTransform(&root, false);
    EXPECT_EQ(state.GetDirty() & AnimationState::kRebindDirty, AnimationState::kRebindDirty);
    EXPECT_TRUE(state.ShouldMixTransform(&root));
    EXPECT_FALSE(state.ShouldMixTransform(&child));
    state.AddMixingTransform(&root, true); // an existing entry keeps its flag
    EXPECT_FALSE(state.ShouldMixTransform(&child));

    // A fresh state is needed because the first one keeps its entry for the root as not recursive.
    AnimationState& recursive = Play(nullptr, kWrapLoop);
    recursive.AddMixingTransform(&root, true);
    EXPECT_TRUE(recursive.ShouldMixTransform(&root));
    EXPECT_TRUE(recursive.ShouldMixTransform(&child));
    EXPECT_FALSE(recursive.ShouldMixTransform(&other));
    EXPECT_FALSE(recursive.ShouldMixTransform(nullptr));
    // A null transform is matched like any other entry: it is refused while the set holds only the
    // root and accepted once null itself has been added.
    recursive.AddMixingTransform(nullptr, false);
    EXPECT_TRUE(recursive.ShouldMixTransform(nullptr));
}

TEST_F(AnimationStateTest, ClipsTellTheirStatesOfReloadsAndDestruction)
{
    AnimationClip& clip = ClipWithEvents(1.0f, {});
    AnimationState& first = Play(&clip, kWrapLoop);
    AnimationState& second = Play(&clip, kWrapLoop);
    first.ClearDirty();
    // The event goes straight into the clip's list and tells nobody. The states keep their old
    // range of 0 to 1 until AwakeAfterLoad works out the range again, now up to 3.0, and passes it
    // on.
    AddEvent(clip, 3.0f);
    clip.AwakeAfterLoad(1);
    for (AnimationState* state : {&first, &second})
    {
        EXPECT_EQ(state->GetRangeEnd(), 3.0f);
        EXPECT_TRUE(state->HasFlag(AnimationState::kClipHasEvents));
        EXPECT_EQ(state->GetDirty() & AnimationState::kRebindDirty, AnimationState::kRebindDirty);
    }
    // A state that goes leaves the clip's list.
    m_States.erase(m_States.begin() + 1);
    EXPECT_EQ(clip.GetStateList().Size(), 1);

    // Destroying the clip clears the pointer in its states, so they are left without a clip and
    // not with a dangling one.
    DestroyClip(clip);
    EXPECT_EQ(first.GetClip(), nullptr);
    EXPECT_FALSE(first.HasFlag(AnimationState::kClipHasEvents));
    // The state runs on with its old range and fires nothing.
    EXPECT_EQ(first.GetRangeEnd(), 3.0f);
    Run(first, 0.5, 2);
    EXPECT_TRUE(gFired.empty());
}

TEST_F(AnimationStateTest, SpeedChangesOfSignSearchTheCursorAgain)
{
    AnimationState& state = Play(&ClipWithEvents(1.0f, {0.5f}), kWrapOnce);
    // One update is needed to have the cursor searched and valid. At 0.1 the next event forwards
    // is 0.5, and a faster speed keeps that answer; backwards it would be wrong, so a change of
    // sign throws it away.
    Run(state, 0.1, 1);
    EXPECT_EQ(state.GetCursorState(), AnimationState::kCursorValid);
    state.SetSpeed(2.0f);
    EXPECT_EQ(state.GetCursorState(), AnimationState::kCursorValid);
    state.SetSpeed(-1.0f);
    EXPECT_EQ(state.GetCursorState(), AnimationState::kCursorNeedsSearch);
    EXPECT_EQ(state.GetStopTime(), 0.0f);
}

/*
 * Advances the playback of a clip: an update moves the time, wraps it as the mode says, fires the
 * events passed and fades the weight. m_Time runs on unwrapped, while m_WrappedTime is the
 * matching time within the clip. An event cursor, made of a state and m_EventIndex, remembers the
 * next event; setting the time or changing the sign of the speed sends it back to searching. Event
 * handlers may move, stop or reverse the state in the middle of an update, so FireEvents tells
 * UpdateAnimation whether to carry on. Fading comes last and may stop the state.
 */
#include "Runtime/Animation/AnimationState.h"

#include <cmath>
#include <limits>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/BaseClasses/ManagedWrapperHost.h"
#include "Runtime/DeviceInput/TimeManager.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
constexpr float kInfinity = std::numeric_limits<float>::infinity();
// The weight of the one last sample of a stopped state: just above the blending threshold of 0.0001.
constexpr float kUnstoppedWeight = 0.0001001f;

// While this is null, events fire nothing, but the cursor still moves past them.
FireAnimationEventFunction* gFireAnimationEvent = nullptr;

// Zero is a sign of its own, so pausing and resuming both count as a change of direction in
// SetSpeed.
int Sign(float value)
{
    return value > 0.0f ? 1 : (value < 0.0f ? -1 : 0);
}

bool IsOnceOrDefault(int wrapMode)
{
    // The unsigned cast turns negative modes into large numbers, so only 0 and 1 pass.
    return static_cast<unsigned>(wrapMode) <= kWrapOnce;
}
} // namespace

void SetFireAnimationEventFunction(FireAnimationEventFunction* function)
{
    gFireAnimationEvent = function;
}

FireAnimationEventFunction* GetFireAnimationEventFunction()
{
    return gFireAnimationEvent;
}

// Range 1 to 3, time 3.5: loop gives 1.5, ping-pong 2.5, once and clamp-forever 3. Default and
// unknown modes return the time unchanged, even outside the range.
float WrapTime(float time, float start, float end, int wrapMode)
{
    if (time >= start && time < end)
        return time;
    const float length = end - start;
    switch (wrapMode)
    {
    case kWrapLoop:
        // A range of no length has nowhere to wrap to but its start.
        return length > 0.0f ? start + Repeat(time - start, length) : start;
    case kWrapPingPong:
        return length > 0.0f ? start + PingPong(time - start, length) : start;
    case kWrapOnce:
    case kWrapClampForever:
        return time >= end ? end : start;
    default:
        return time;
    }
}

AnimationState::~AnimationState()
{
    m_Clip = nullptr;
    m_MixingTransforms.clear();
    ReleaseCurves();
    m_ClipNode.RemoveFromList();
    // Scripts that still hold the wrapper find no state behind it.
    if (m_WrapperHandle != 0)
    {
        ManagedWrapperHost& host = GetManagedWrapperHost();
        // The wrapper's link is cleared before the handle goes, since the handle is the way to
        // find the wrapper.
        if (ManagedObject* wrapper = host.GetHandleTarget(m_WrapperHandle))
            host.ClearRecordField(wrapper);
        host.FreeHandle(m_WrapperHandle);
        m_WrapperHandle = 0;
    }
}

// Without a clip the name and range keep their earlier values. The speed must be set before
// SetWrapMode, which derives the stop time from its sign.
void AnimationState::Init(const std::string& name, AnimationClip* clip, double globalTime, int wrapMode, bool isClone)
{
    m_CursorFlags = UInt8((m_CursorFlags & ~1) | (isClone ? 1 : 0));
    m_Clip = clip;
    if (clip != nullptr)
    {
        clip->GetRange(m_RangeStart, m_RangeEnd);
        clip->GetStateList().PushBack(m_ClipNode);
        m_Name = name;
        SetFlag(kClipHasEvents, !clip->GetEvents().empty());
    }
    m_EventIndex = -1;
    SetCursorState(kCursorNeedsSearch);
    m_Time = 0.0;
    m_Layer = 0;
    m_LastGlobalTime = globalTime;
    m_Speed = 1.0f;
    // Curve ownership survives so that a later ReleaseCurves still frees the array; the events
    // flag was set just above. Everything else, such as enabled and fading, is cleared.
    m_Flags &= kOwnsCurves | kClipHasEvents;
    m_Weight = 0.0f;
    m_FadeOutLength = 0.0f;
    m_WrappedTime = 0.0f;
    SetWrapMode(wrapMode);
    SetTime(0.0);
    m_Dirty = kRebindDirty | kLayersDirty;
}

void AnimationState::SetWrapMode(int mode)
{
    m_WrapMode = mode;
    m_WrappedTime = WrapTime(static_cast<float>(m_Time), m_RangeStart, m_RangeEnd, mode);
    UpdateStopTime();
}

// Also called by handlers during FireEvents, which recognises the move by the cursor state set
// here.
void AnimationState::SetTime(double time)
{
    m_Time = time;
    m_WrappedTime = WrapTime(static_cast<float>(time), m_RangeStart, m_RangeEnd, m_WrapMode);
    SetCursorState(kCursorNeedsSearch);
}

// The stop time is where the automatic fade-out ends: the range's end when playing forwards, its
// start when playing backwards. Other modes get an infinity, which is never reached. It depends on
// mode, speed and range.
void AnimationState::UpdateStopTime()
{
    if (IsOnceOrDefault(m_WrapMode))
        m_StopTime = m_Speed >= 0.0f ? m_RangeEnd : m_RangeStart;
    else
        m_StopTime = m_Speed >= 0.0f ? kInfinity : -kInfinity;
}

// Which pass through the range a time falls in; odd passes of a ping-pong run backwards. With
// range 0 to 2, time 5 gives 2.5 and so cycle 2.
int AnimationState::CycleIndex(double time) const
{
    const float length = m_RangeEnd - m_RangeStart;
    if (!(length > 0.0f))
        return 0;
    float cycles = static_cast<float>((time - m_RangeStart) / length);
    // The cast truncates towards zero, so negative values are shifted down first: -0.25 becomes
    // about -1.25 and yields cycle -1, not 0.
    if (cycles < 0.0f)
        cycles -= 0.99999994f;
    return static_cast<int>(cycles);
}

void AnimationState::SetSpeed(float speed)
{
    if (GetCursorState() == kCursorHalted && speed != 0.0f)
    {
        // Play on from the event the cursor halted on, without firing it again.
        int direction = Sign(speed);
        // The index follows clip time, which runs against the state's time in odd ping-pong
        // cycles.
        if (m_WrapMode == kWrapPingPong && (CycleIndex(m_Time) & 1) != 0)
            direction = -direction;
        SetCursorState(kCursorValid);
        m_EventIndex += direction;
    }
    else if (Sign(m_Speed) != Sign(speed))
        SetCursorState(kCursorNeedsSearch);
    m_Speed = speed;
    UpdateStopTime();
}

void AnimationState::SetEnabled(bool enabled)
{
    // A state switched on has had no time elapse yet.
    if (enabled && !IsEnabled())
    {
        if (TimeManager* time = GetTimeManager())
            m_LastGlobalTime = time->GetCurTime();
    }
    SetFlag(kEnabled, enabled);
}

void AnimationState::Stop()
{
    // Tested before kEnabled is cleared, so a state that was already off is not marked for
    // deletion.
    if (HasFlag(kEnabled) && HasFlag(kDeleteWhenStopped))
        SetFlag(kMarkedForDeletion, true);
    SetFlag(kEnabled, false);
    SetTime(0.0);
    SetFlag(kFading | kStopWhenFaded, false);
}

// The rate is in weight per second: from 0.25 to 1 over 0.5 seconds it is 1.5. Lengths up to a
// millisecond count as one millisecond, which also avoids dividing by zero.
void AnimationState::SetWeightTarget(float target, float length, bool stopWhenFaded)
{
    const float rate =
        double(length) > 0.001 ? (target - m_Weight) / length : (target - m_Weight) * 1000.0f;
    // Two fades towards one target keep the faster rate.
    const bool sameFade = HasFlag(kFading) && std::fabs(m_TargetWeight - target) < 0.0001f &&
                          std::fabs(m_FadeSpeed) > std::fabs(rate);
    if (!sameFade)
        m_FadeSpeed = rate;
    m_TargetWeight = target;
    SetFlag(kFading, true);
    SetFlag(kStopWhenFaded, stopWhenFaded);
    SetFlag(kAutoFadeOutStarted, false);
    // A fade with (almost) no way to go ends at the next update, in either direction.
    if (std::fabs(m_FadeSpeed) < 0.0001f)
        m_FadeSpeed = 1000.0f;
}

void AnimationState::SetWeightImmediate(float weight, bool stopWhenFaded)
{
    m_Weight = weight;
    SetFlag(kStopWhenFaded, stopWhenFaded);
    SetFlag(kFading | kAutoFadeOutStarted, false);
}

// Takes real elapsed seconds, not scaled by the speed, so a paused state still fades. Returns true
// only when the fade's end stopped the state.
bool AnimationState::UpdateFading(float deltaTime)
{
    if (!HasFlag(kAutoFadeOutStarted) && IsOnceOrDefault(m_WrapMode))
    {
        // With stop time 2 and a fade-out of 0.3, the fade starts once the time is past 1.7.
        if ((m_Speed >= 0.0f && m_Time > double(m_StopTime) - m_FadeOutLength) ||
            (m_Speed < 0.0f && m_Time < double(m_StopTime) + m_FadeOutLength))
        {
            SetWeightTarget(0.0f, m_FadeOutLength, true);
            // Set after SetWeightTarget, which clears this flag; it keeps later updates from
            // starting the fade again.
            SetFlag(kAutoFadeOutStarted, true);
        }
    }
    if (HasFlag(kFading))
    {
        m_Weight += deltaTime * m_FadeSpeed;
        if ((m_FadeSpeed > 0.0f && m_Weight > m_TargetWeight) || (m_FadeSpeed <= 0.0f && m_Weight < m_TargetWeight))
        {
            m_Weight = m_TargetWeight;
            SetFlag(kFading | kAutoFadeOutStarted, false);
            if (HasFlag(kStopWhenFaded))
            {
                // Saved before Stop resets the time, so that SetupUnstoppedState can show the last
                // pose once more.
                m_StoppedTime = m_WrappedTime;
                Stop();
                return true;
            }
        }
    }
    return false;
}

// Fires the events from the cursor up to and including limit, in clip direction. False means that
// a handler moved, reversed or stopped the state, so the caller must not go on to a second
// stretch. A passage turns an event's clip time back into state time.
bool AnimationState::FireEvents(float limit, bool forward, Animation* animation, const Passage& passage)
{
    if (m_Clip == nullptr || m_OwnerDestroyed)
        return true;
    // The search starts from m_WrappedTime, which still holds the time before this update, and
    // takes the nearest event in the direction of play. It relies on the events being in time
    // order.
    if (GetCursorState() == kCursorNeedsSearch)
    {
        const AnimationClip::Events& events = m_Clip->GetEvents();
        const int count = static_cast<int>(events.size());
        int found = -1;
        if (forward)
        {
            for (int i = 0; i < count && found < 0; ++i)
                if (events[i].time >= m_WrappedTime)
                    found = i;
        }
        else
        {
            for (int i = count - 1; i >= 0 && found < 0; --i)
                if (events[i].time <= m_WrappedTime)
                    found = i;
        }
        if (found >= 0)
        {
            m_EventIndex = found;
            SetCursorState(kCursorValid);
        }
        else
            SetCursorState(kCursorNotFound);
    }
    // No event lies ahead (or the cursor is halted): nothing fires.
    if (GetCursorState() != kCursorValid)
        return true;

    const float startSpeed = m_Speed;
    const float startWrappedTime = m_WrappedTime;
    // A handler may destroy or reload the clip: look the events up again after each call.
    while (m_Clip != nullptr && m_EventIndex >= 0 && m_EventIndex < static_cast<int>(m_Clip->GetEvents().size()))
    {
        AnimationEvent& event = m_Clip->GetEvents()[m_EventIndex];
        const float eventTime = event.time;
        if (forward ? eventTime > limit : eventTime < limit)
            return true;
        if (gFireAnimationEvent != nullptr)
            gFireAnimationEvent(event, *this, animation);
        if (m_OwnerDestroyed)
            return true;
        // SetTime and a change of the speed's sign both ask for a search; any other handler leaves
        // the cursor alone and the walk goes on.
        if (GetCursorState() != kCursorNeedsSearch)
        {
            m_EventIndex += forward ? 1 : -1;
            continue;
        }
        // The handler moved the state (set its time, or kept its direction while changing it).
        if (Sign(m_Speed) == Sign(startSpeed) || m_WrappedTime != startWrappedTime)
            return false;
        // The handler only reversed or stopped the playback: the state stands at this event.
        m_WrappedTime = eventTime;
        m_Time = passage(eventTime);
        if (m_Speed == 0.0f)
            SetCursorState(kCursorHalted);
        else
        {
            // Steps back over the event just fired, so that playing the other way does not fire it
            // again at once.
            m_EventIndex += forward ? -1 : 1;
            SetCursorState(kCursorValid);
        }
        return false;
    }
    return true;
}

bool AnimationState::UpdateAnimation(double globalTime, Animation* animation)
{
    const float deltaTime = static_cast<float>(globalTime - m_LastGlobalTime);
    m_LastGlobalTime = globalTime;
    const float delta = deltaTime * m_Speed;
    // Nothing moves at speed zero or without elapsed time, but the fade still gets its update.
    if (delta == 0.0f)
        return UpdateFading(deltaTime);

    const double oldTime = m_Time;
    // Advanced before the events fire, so that a time set by a handler is not overwritten.
    m_Time += delta;
    const float start = m_RangeStart;
    const float end = m_RangeEnd;
    const float length = end - start;
    const bool forward = m_Speed >= 0.0f;
    const float old = m_WrappedTime;
    const float naive = old + delta;
    const bool fire = HasFlag(kClipHasEvents);
    const Passage direct;
    float wrapped = naive;

    switch (m_WrapMode)
    {
    case kWrapLoop:
    {
        if (naive >= end || naive < start)
        {
            const double into = m_Time - start;
            // Computed from the unwrapped double rather than from the float sum: with range 1 to 3
            // and m_Time 6.5, into is 5.5, two whole lengths come off and the result is 2.5.
            wrapped = length > 0.0f ? static_cast<float>(start + (into - std::floor(into / length) * length)) : start;
        }
        if (!fire)
            break;
        // The third value is the state time at which the cycle began: with range 0 to 2, time 5.5
        // and wrapped time 1.5 it is 4.
        Passage oldCycle{true, false, oldTime - (double(old) - start), start, end};
        Passage newCycle{true, false, m_Time - (double(wrapped) - start), start, end};
        if (naive >= end)
        {
            if (FireEvents(end, true, animation, oldCycle))
            {
                // Set by hand because a search would start from the old wrapped time near the end.
                m_EventIndex = 0;
                SetCursorState(kCursorValid);
                FireEvents(wrapped, true, animation, newCycle);
            }
        }
        else if (naive < start)
        {
            if (FireEvents(start, false, animation, oldCycle))
            {
                // The clip is checked again because a handler in the first stretch may have
                // destroyed it; -1 then ends the walk at once.
                m_EventIndex = static_cast<int>(m_Clip != nullptr ? m_Clip->GetEvents().size() : 0) - 1;
                SetCursorState(kCursorValid);
                FireEvents(wrapped, false, animation, newCycle);
            }
        }
        else
            FireEvents(wrapped, forward, animation, oldCycle);
        break;
    }
    case kWrapOnce:
    case kWrapClampForever:
    {
        const float unclamped = static_cast<float>(m_Time);
        wrapped = unclamped < start ? start : (unclamped > end ? end : unclamped);
        // Events at or before the end fire in the update that passes it.
        if (fire)
            FireEvents(unclamped, forward, animation, direct);
        break;
    }
    case kWrapDefault:
        // This mode does not wrap, so the limit is simply the old time plus the step.
        if (fire)
            FireEvents(wrapped, forward, animation, direct);
        break;
    case kWrapPingPong:
    {
        wrapped = length > 0.0f ? start + PingPong(static_cast<float>(m_Time - start), length) : start;
        if (!fire)
            break;
        const int newCycle = CycleIndex(m_Time);
        const int oldCycle = CycleIndex(oldTime);
        // Forward play in an odd cycle, or backward play in an even one, runs the clip backwards.
        const bool clipForward = forward != ((newCycle & 1) != 0);
        auto cyclePassage = [&](int cycle) {
            return Passage{true, (cycle & 1) != 0, double(start) + double(cycle) * length, start, end};
        };
        // From 1.5 to 2.5 in range 0 to 2, the cycle goes from 0 to 1: events fire forwards up to
        // 2, then backwards down to 1.5.
        if (newCycle == oldCycle)
        {
            FireEvents(wrapped, clipForward, animation, cyclePassage(newCycle));
            break;
        }
        const AnimationClip::Events* events = m_Clip != nullptr ? &m_Clip->GetEvents() : nullptr;
        const int count = events != nullptr ? static_cast<int>(events->size()) : 0;
        // The event at the turning point fires once: the second stretch starts past it.
        if (clipForward)
        {
            if (FireEvents(start, false, animation, cyclePassage(oldCycle)))
            {
                m_EventIndex = count > 0 && (*events)[0].time == start ? 1 : 0;
                SetCursorState(kCursorValid);
                FireEvents(wrapped, true, animation, cyclePassage(newCycle));
            }
        }
        else if (FireEvents(end, true, animation, cyclePassage(oldCycle)))
        {
            // With a single event at the end, count - 2 is -1 and the second stretch fires
            // nothing.
            m_EventIndex = count > 0 && (*events)[count - 1].time == end ? count - 2 : count - 1;
            SetCursorState(kCursorValid);
            FireEvents(wrapped, false, animation, cyclePassage(newCycle));
        }
        break;
    }
    default:
        LogMessage("Unknown wrapMode", 0, "Runtime/Animation/AnimationState", 516, kError, 0, 0);
        break;
    }

    // An event handler that moved the state keeps its time.
    if (m_WrappedTime == old)
        m_WrappedTime = wrapped;
    return UpdateFading(deltaTime);
}

// Lends the state its stopped time and a tiny weight for one more sample. Pair each call with
// CleanupUnstoppedState, whose second swap undoes the first; a repeated setup would lose the saved
// weight.
void AnimationState::SetupUnstoppedState()
{
    std::swap(m_WrappedTime, m_StoppedTime);
    m_SavedWeight = m_Weight;
    m_Weight = kUnstoppedWeight;
    SetFlag(kEnabled, true);
}

void AnimationState::CleanupUnstoppedState()
{
    std::swap(m_WrappedTime, m_StoppedTime);
    m_Weight = m_SavedWeight;
    SetFlag(kEnabled, false);
}

void AnimationState::AllocateCurves(int count)
{
    ReleaseCurves();
    // The pointers start as null, and a count of zero or less still gets an array of one.
    m_Curves = new void*[count > 0 ? count : 1]();
    SetFlag(kOwnsCurves, true);
}

void AnimationState::ReleaseCurves()
{
    if (HasFlag(kOwnsCurves))
        delete[] m_Curves;
    // The ownership flag may stay set, since deleting a null array does nothing.
    m_Curves = nullptr;
}

// The array is only borrowed: the other state must keep it for as long as this one uses it.
void AnimationState::ShareCurvesOf(AnimationState& other)
{
    ReleaseCurves();
    m_Curves = other.m_Curves;
    SetFlag(kOwnsCurves, false);
}

void AnimationState::AddMixingTransform(Transform* transform, bool recursive)
{
    const int key = transform != nullptr ? transform->GetInstanceID() : 0;
    m_MixingTransforms.insert(std::make_pair(key, recursive));
    m_Dirty |= kRebindDirty;
}

// An empty list lets every transform through. Entries that are not recursive compare IDs, where 0
// stands for a null transform; recursive ones look up their root, and one that no longer resolves
// matches nothing.
bool AnimationState::ShouldMixTransform(Transform* transform) const
{
    if (m_MixingTransforms.empty())
        return true;
    const int id = transform != nullptr ? transform->GetInstanceID() : 0;
    for (const auto& [entryID, recursive] : m_MixingTransforms)
    {
        if (!recursive)
        {
            if (entryID == id)
                return true;
            continue;
        }
        Transform* root = dynamic_zorva_cast<Transform>(entryID != 0 ? InstanceIDToObject(entryID) : nullptr);
        if (root != nullptr && transform != nullptr && transform->IsChildOf(*root))
            return true;
    }
    return false;
}

// A clip means its contents were replaced, so range and events flag are fetched anew; null means
// the clip is going away, so the states let go of it.
void AnimationState::OnClipChanged(AnimationClip* clip, List<AnimationState>& states)
{
    for (ListNode<AnimationState>* node = states.front(); node != states.end(); node = node->GetNext())
    {
        AnimationState& state = *node->GetData();
        if (clip != nullptr)
        {
            clip->GetRange(state.m_RangeStart, state.m_RangeEnd);
            state.SetFlag(kClipHasEvents, !clip->GetEvents().empty());
        }
        else
        {
            state.m_Clip = nullptr;
            state.SetFlag(kClipHasEvents, false);
        }
        state.m_Dirty |= kRebindDirty;
    }
    if (clip == nullptr)
        states.Clear();
}

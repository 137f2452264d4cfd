#pragma once
// The playing state of one clip on one Animation component: time, speed,
// weight and its fades, wrap mode, layer, the cursor over the clip's events
// and the transforms it may animate. The component owns its states and
// advances the enabled ones once per update with the global time of the
// running phase; scripts reach a state through a managed wrapper whose handle
// the state keeps. Main thread only.
//
// Times: the unwrapped time and the global times are doubles, so long-running
// states keep sub-frame precision; the wrapped time (the time curves are
// sampled at and events are compared with) is a float.
#include <map>
#include <string>

#include "Runtime/Utilities/BaseTypes.h"
#include "Runtime/Utilities/LinkedList.h"

class Animation;
class AnimationClip;
class Transform;
struct AnimationEvent;

class AnimationState
{
public:
    enum Flags
    {
        kFading = 1 << 0,
        kEnabled = 1 << 1,
        kStopWhenFaded = 1 << 2,
        kDeleteWhenStopped = 1 << 3,
        kOwnsCurves = 1 << 4,
        kAutoFadeOutStarted = 1 << 5,
        kMarkedForDeletion = 1 << 6,
        kClipHasEvents = 1 << 7,
    };
    // Event-cursor states, in bits 1-2 of the cursor flags.
    enum CursorState
    {
        kCursorValid = 0,
        kCursorNeedsSearch = 2,
        kCursorNotFound = 4,
        kCursorHalted = 6,
    };
    enum DirtyBits
    {
        kRebindDirty = 1 << 0,
        kLayersDirty = 1 << 1,
    };
    // Maps a clip time of the stretch being fired to the unwrapped time at
    // which the update passed it: the time itself, or the unwrapped start of
    // the cycle plus the way into the cycle (mirrored in ping-pong's odd cycles).
    struct Passage
    {
        bool wrapped = false;
        bool mirrored = false;
        double cycleStart = 0.0;
        float start = 0.0f;
        float end = 0.0f;
        double operator()(float clipTime) const
        {
            if (!wrapped)
                return clipTime;
            return cycleStart + (mirrored ? double(end) - clipTime : double(clipTime) - start);
        }
    };

    AnimationState() = default;
    ~AnimationState();
    AnimationState(const AnimationState&) = delete;
    AnimationState& operator=(const AnimationState&) = delete;

    void Init(const std::string& name, AnimationClip* clip, double globalTime, int wrapMode, bool isClone);

    void SetTime(double time);
    void SetWrapMode(int mode);
    void SetSpeed(float speed);
    void SetEnabled(bool enabled);
    void Stop();
    void SetWeightTarget(float target, float length, bool stopWhenFaded);
    void SetWeightImmediate(float weight, bool stopWhenFaded);
    void SetFadeOutLength(float length) { m_FadeOutLength = length; }
    void SetLayer(int layer)
    {
        m_Layer = layer;
        m_Dirty |= kLayersDirty;
    }
    void AddMixingTransform(Transform* transform, bool recursive);
    bool ShouldMixTransform(Transform* transform) const;

    // Advances the state to the global time: wraps it, fires the events passed
    // and runs the fades. True when the state stopped in this update.
    bool UpdateAnimation(double globalTime, Animation* animation);
    // Fires the events from the cursor up to (forward) or down to limit. True
    // when the firing completed, false when a handler moved the state.
    bool FireEvents(float limit, bool forward, Animation* animation, const Passage& passage);
    bool UpdateFading(float deltaTime);

    // One last sample of a stopped state: its stopped time at a weight just above the blending threshold.
    void SetupUnstoppedState();
    void CleanupUnstoppedState();

    // The per-binding curve array: owned (count null entries), released, or shared with another state.
    void AllocateCurves(int count);
    void ReleaseCurves();
    void ShareCurvesOf(AnimationState& other);
    void** GetCurves() const { return m_Curves; }

    // Installed once as the clips' clip-changed callback.
    static void OnClipChanged(AnimationClip* clip, List<AnimationState>& states);

    // The word where the managed wrapper's runtime handle is kept.
    UInt32& GetWrapperHandle() { return m_WrapperHandle; }

    float GetWeight() const { return m_Weight; }
    void SetWeight(float weight) { m_Weight = weight; }
    float GetWrappedTime() const { return m_WrappedTime; }
    double GetTime() const { return m_Time; }
    double GetLastGlobalTime() const { return m_LastGlobalTime; }
    int GetLayer() const { return m_Layer; }
    float GetSpeed() const { return m_Speed; }
    float GetStopTime() const { return m_StopTime; }
    float GetFadeOutLength() const { return m_FadeOutLength; }
    float GetTargetWeight() const { return m_TargetWeight; }
    float GetFadeSpeed() const { return m_FadeSpeed; }
    float GetStoppedTime() const { return m_StoppedTime; }
    UInt8 GetFlags() const { return m_Flags; }
    bool HasFlag(int flag) const { return (m_Flags & flag) != 0; }
    void SetFlag(int flag, bool on) { m_Flags = on ? UInt8(m_Flags | flag) : UInt8(m_Flags & ~flag); }
    bool IsEnabled() const { return HasFlag(kEnabled); }
    // Set when the owning component was destroyed by an event function during
    // this state's update: no further event fires.
    void MarkOwnerDestroyed() { m_OwnerDestroyed = true; }
    bool IsOwnerDestroyed() const { return m_OwnerDestroyed; }
    bool IsClone() const { return (m_CursorFlags & 1) != 0; }
    int GetCursorState() const { return m_CursorFlags & 6; }
    int GetEventIndex() const { return m_EventIndex; }
    int GetDirty() const { return m_Dirty; }
    void ClearDirty() { m_Dirty = 0; }
    int GetWrapMode() const { return m_WrapMode; }
    float GetRangeStart() const { return m_RangeStart; }
    float GetRangeEnd() const { return m_RangeEnd; }
    AnimationClip* GetClip() const { return m_Clip; }
    const std::string& GetName() const { return m_Name; }
    void SetName(const std::string& name) { m_Name = name; }
    const std::string& GetParentName() const { return m_ParentName; }
    void SetParentName(const std::string& name) { m_ParentName = name; }
    const std::map<int, bool>& GetMixingTransforms() const { return m_MixingTransforms; }

private:
    void SetCursorState(int state) { m_CursorFlags = UInt8((m_CursorFlags & ~6) | state); }
    void UpdateStopTime();
    // The cycle of an unwrapped time: floor((time - start) / length).
    int CycleIndex(double time) const;

    UInt32 m_WrapperHandle = 0;
    void** m_Curves = nullptr;
    float m_Weight = 0.0f;
    float m_WrappedTime = 0.0f;
    double m_Time = 0.0;
    double m_LastGlobalTime = 0.0;
    int m_Layer = 0;
    float m_Speed = 1.0f;
    float m_StopTime = 0.0f;
    float m_FadeOutLength = 0.0f;
    float m_TargetWeight = 0.0f;
    UInt8 m_Flags = 0;
    bool m_OwnerDestroyed = false;
    UInt8 m_CursorFlags = kCursorNeedsSearch;
    int m_EventIndex = -1;
    int m_Dirty = 0;
    int m_WrapMode = 0;
    float m_FadeSpeed = 0.0f;
    float m_StoppedTime = 0.0f;
    float m_SavedWeight = 0.0f;
    float m_RangeStart = 0.0f;
    float m_RangeEnd = 0.0f;
    AnimationClip* m_Clip = nullptr;
    ListNode<AnimationState> m_ClipNode{this};
    std::string m_Name;
    std::string m_ParentName;
    std::map<int, bool> m_MixingTransforms;
};

// Time inside the range after the wrap mode.
float WrapTime(float time, float start, float end, int wrapMode);

// The call of one event's function. Replaceable, so that the event
// dispatch can be installed by the layer that calls scripts (and tests can
// record events); nothing fires while none is installed.
typedef void FireAnimationEventFunction(AnimationEvent& event, AnimationState& state, Animation* animation);
void SetFireAnimationEventFunction(FireAnimationEventFunction* function);
FireAnimationEventFunction* GetFireAnimationEventFunction();

#pragma once
// The game clock (global manager slot 7).
//
// Three time records: the frame clock (dynamic), the fixed-step clock, and the
// active record, a copy of the fixed one while a fixed step runs and of the
// dynamic one otherwise. Every reader of time, delta time and inverse delta
// time reads the active record.
//
// Each frame the player loop calls WaitForFrameInterval, then Update, then
// StepFixedTime in a loop, running one fixed step for every true it answers.
// Game time follows the real clock (GetTimeSinceStartup) while the time scale
// is 1; otherwise each frame advances by the scaled elapsed time and
// re-anchors. A frame advances at most "Maximum Allowed Timestep" (scaled).
// The first frame after ResetTime keeps time 0 with delta 0.02; after a pause
// change the next frame advances by the nominal 0.02 (scaled).
// Main thread only.
#include "Runtime/BaseClasses/GameManager.h"

struct TimeRecord
{
    double m_CurFrameTime = 0.0;
    double m_LastFrameTime = 0.0;
    float m_DeltaTime = 0.0f;
    float m_SmoothDeltaTime = 0.0f;
    float m_InvDeltaTime = 0.0f;
};

class TimeManager : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(TimeManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    TimeManager(BaseAllocator* allocator, ObjectCreationMode mode);

    // Restores the three settings' defaults.
    void Reset() override;
    // Clamps the settings after a load; reading ends with it.
    void CheckConsistency() override;
    void AwakeAfterLoad(int mode) override;

    void ResetTime();
    virtual void Update();
    void SetTime(double time);
    bool StepFixedTime();
    void WaitForFrameInterval(int targetFrameRate);
    void MarkPauseChange() { m_NominalStep = true; }

    // The active record.
    double GetCurTime() const { return m_ActiveTime.m_CurFrameTime; }
    float GetDeltaTime() const { return m_ActiveTime.m_DeltaTime; }
    float GetSmoothDeltaTime() const { return m_ActiveTime.m_SmoothDeltaTime; }
    float GetInvDeltaTime() const { return m_ActiveTime.m_InvDeltaTime; }
    const TimeRecord& GetActiveTime() const { return m_ActiveTime; }
    const TimeRecord& GetDynamicTime() const { return m_DynamicTime; }
    const TimeRecord& GetFixedTimeRecord() const { return m_FixedTime; }

    double GetFixedTime() const { return m_FixedTime.m_CurFrameTime; }
    float GetFixedDeltaTime() const { return m_FixedTime.m_DeltaTime; }
    float GetTimeScale() const { return m_TimeScale; }
    float GetMaximumTimestep() const { return m_MaximumTimestep; }
    bool IsUsingFixedTimeStep() const { return m_InFixedStep; }

    int GetFrameCount() const { return m_FrameCount; }
    int GetUpdateFrameCount() const { return m_UpdateFrameCount; }
    int GetRenderFrameCount() const { return m_RenderFrameCount; }
    void IncreaseRenderFrameCount() { ++m_RenderFrameCount; }

    // Real seconds since the last ResetTime.
    double GetRealtime() const;
    // The real-clock reading the frame-rate wait measures from.
    double GetFrameIntervalReference() const { return m_FrameIntervalReference; }

private:
    void SetDynamicDelta(float delta);

    TimeRecord m_FixedTime; // its delta is the serialized "Fixed Timestep"
    TimeRecord m_DynamicTime;
    TimeRecord m_ActiveTime;
    bool m_FirstFrame = true;
    bool m_NominalStep = true;
    bool m_FirstFixedStep = true;
    int m_FrameCount = 0;
    int m_UpdateFrameCount = 0;
    int m_RenderFrameCount = 0;
    double m_ZeroTime = 0.0;
    double m_StartRealTime = 0.0;
    bool m_InFixedStep = false;
    float m_TimeScale = 1.0f;
    float m_MaximumTimestep = 1.0f / 3.0f;
    double m_FrameIntervalReference = 0.0;
};

// Null until the manager exists.
TimeManager* GetTimeManager();

// 1 / delta, or 1 for deltas too small to invert meaningfully.
float CalcInvDeltaTime(float delta);

template <class TransferFunction> void TimeManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_FixedTime.m_DeltaTime, "Fixed Timestep", 2048);
    transfer.Transfer(m_MaximumTimestep, "Maximum Allowed Timestep", 2048);
    transfer.Transfer(m_TimeScale, "m_TimeScale", 2048);
    if constexpr (TransferFunction::kIsReading)
        CheckConsistency();
}

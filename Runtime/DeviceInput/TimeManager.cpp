/*
 * Turns the real clock into game time in two records, one per frame and one in fixed steps, and
 * copies whichever applies into the active record that readers see. Update moves the frame clock,
 * mostly through SetTime, which also moves the real-time anchor; StepFixedTime then lets the fixed
 * clock catch up one step per call. ResetTime zeroes both clocks and arms the flags that give the
 * first frames their special steps. WaitForFrameInterval paces frames against a reference of its
 * own and leaves game time alone.
 */
#include "Runtime/DeviceInput/TimeManager.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/DeviceInfo.h"

IMPLEMENT_CLASS(TimeManager)
IMPLEMENT_OBJECT_SERIALIZE(TimeManager)

namespace
{
const float kNominalDelta = 0.02f;
const float kDefaultFixedTimestep = 0.02f;
const float kDefaultMaximumTimestep = 1.0f / 3.0f;
// Both the smallest frame step and the smallest invertible delta; compared as a double where the frame is.
const float kMinimumDelta = 0.00001f;
const float kMinimumFixedTimestep = 0.0001f;
const float kMaximumFixedTimestep = 10.0f;
// The wait's poll compares the clock with its earlier value once per this many readings.
const int kStalledClockReadings = 1000;

double RealClock()
{
    return GetTimeSinceStartup();
}
} // namespace

// The bound is exclusive: 0.02 gives 50, while 0.00001 and 0 both give 1, so a zero delta never
// divides.
float CalcInvDeltaTime(float delta)
{
    return delta > kMinimumDelta ? 1.0f / delta : 1.0f;
}

TimeManager::TimeManager(BaseAllocator* allocator, ObjectCreationMode mode)
    : GlobalGameManager(allocator, mode)
{
    // Must be set before ResetTime, which divides by it.
    m_FixedTime.m_DeltaTime = kDefaultFixedTimestep;
    ResetTime();
    // The delayed-call queue runs on this manager's clock (whichever time manager is current).
    DelayedCallClock clock;
    // The lambdas capture nothing and look the manager up at each call, so the queue's clock holds
    // no pointer to this object.
    clock.activeTime = []
    {
        const TimeManager* time = GetTimeManager();
        return time != nullptr ? time->GetCurTime() : 0.0;
    };
    clock.frameCount = []
    {
        const TimeManager* time = GetTimeManager();
        return time != nullptr ? time->GetFrameCount() : 0;
    };
    SetDelayedCallClock(clock);
}

void TimeManager::Reset()
{
    Super::Reset();
    m_FixedTime.m_DeltaTime = kDefaultFixedTimestep;
    m_TimeScale = 1.0f;
    m_MaximumTimestep = kDefaultMaximumTimestep;
}

void TimeManager::CheckConsistency()
{
    Super::CheckConsistency();
    // Also catches NaN, which would stall the fixed-step loop.
    float& fixed = m_FixedTime.m_DeltaTime;
    // The negated test is true for NaN, which therefore becomes 0.0001; 20 becomes 10.
    fixed =
        !(fixed >= kMinimumFixedTimestep) ? kMinimumFixedTimestep : std::min(fixed, kMaximumFixedTimestep);
    // A frame must have room for one fixed step: fixed 0.5 with maximum 0.1 raises the maximum to
    // 0.5.
    if (fixed > m_MaximumTimestep)
        m_MaximumTimestep = fixed;
}

void TimeManager::AwakeAfterLoad(int mode)
{
    Super::AwakeAfterLoad(mode);
    // Loading replaces only the delta, so the values derived from it are rebuilt here.
    m_FixedTime.m_SmoothDeltaTime = m_FixedTime.m_DeltaTime;
    m_FixedTime.m_InvDeltaTime = 1.0f / m_FixedTime.m_DeltaTime;
}

void TimeManager::ResetTime()
{
    m_DynamicTime.m_CurFrameTime = m_DynamicTime.m_LastFrameTime = 0.0;
    m_FixedTime.m_CurFrameTime = m_FixedTime.m_LastFrameTime = 0.0;
    m_FrameCount = 0;
    m_UpdateFrameCount = 0;
    m_FixedTime.m_InvDeltaTime = 1.0f / m_FixedTime.m_DeltaTime;

    // There is no edit mode: the world always plays.
    m_DynamicTime.m_DeltaTime = kNominalDelta;
    m_DynamicTime.m_InvDeltaTime = 1.0f / kNominalDelta;
    m_DynamicTime.m_SmoothDeltaTime = 0.0f;

    m_ActiveTime = m_DynamicTime;
    m_FirstFrame = true;
    // Update uses this up in the second frame, since the first returns before testing it.
    m_NominalStep = true;
    m_FirstFixedStep = true;

    m_ZeroTime = m_StartRealTime = RealClock();
}

void TimeManager::SetDynamicDelta(float delta)
{
    m_DynamicTime.m_DeltaTime = delta;
    m_DynamicTime.m_InvDeltaTime = CalcInvDeltaTime(delta);
    float& smooth = m_DynamicTime.m_SmoothDeltaTime;
    // Zero means no sample yet, so the first delta is taken whole: 0.02, then 0.1, gives 0.036.
    smooth = smooth == 0.0f ? delta : smooth * 0.8f + delta * 0.2f;
}

void TimeManager::Update()
{
    ++m_FrameCount;
    ++m_UpdateFrameCount;
    if (m_FirstFrame)
    {
        m_FirstFrame = false;
        return;
    }
    const double current = m_DynamicTime.m_CurFrameTime;
    if (m_NominalStep)
    {
        m_NominalStep = false;
        SetTime(current + static_cast<float>(m_TimeScale * kNominalDelta));
        return;
    }

    const double real = RealClock() - m_ZeroTime;
    const double elapsed = real - current;
    // The cap applies to real time before scaling: a 2 second frame at scale 0.5 and maximum 1/3
    // advances by 1/6.
    if (elapsed > m_MaximumTimestep)
        SetTime(current + static_cast<float>(m_MaximumTimestep * m_TimeScale));
    else if (elapsed < static_cast<double>(kMinimumDelta))
        SetTime(current + static_cast<double>(kMinimumDelta));
    else if (std::fabs(m_TimeScale - 1.0f) < 0.000001f)
    {
        // The anchor stays put here, so time comes straight from the clock and rounding of the
        // float delta does not build up in it.
        m_DynamicTime.m_LastFrameTime = current;
        m_DynamicTime.m_CurFrameTime = real;
        SetDynamicDelta(static_cast<float>(elapsed));
        m_ActiveTime = m_DynamicTime;
    }
    else
        SetTime(current + static_cast<float>(m_TimeScale * static_cast<float>(elapsed)));
}

void TimeManager::SetTime(double time)
{
    m_DynamicTime.m_LastFrameTime = m_DynamicTime.m_CurFrameTime;
    m_DynamicTime.m_CurFrameTime = time;
    SetDynamicDelta(time == 0.0 ? kNominalDelta : static_cast<float>(time - m_DynamicTime.m_LastFrameTime));
    m_ActiveTime = m_DynamicTime;
    // The next real-time frame continues from here.
    m_ZeroTime = RealClock() - time;
}

bool TimeManager::StepFixedTime()
{
    // Written so that a clock that became NaN (a NaN time scale in the data) ends the loop.
    const bool stepFits =
        m_FixedTime.m_CurFrameTime + m_FixedTime.m_DeltaTime <= m_DynamicTime.m_CurFrameTime;
    // The first step after a reset runs even if it does not fit, and leaves fixed time at 0.
    if (!stepFits && !m_FirstFixedStep)
    {
        // Readers return to the frame clock only here, so callers must loop until false.
        m_ActiveTime = m_DynamicTime;
        m_InFixedStep = false;
        return false;
    }
    m_FixedTime.m_LastFrameTime = m_FixedTime.m_CurFrameTime;
    if (!m_FirstFixedStep)
        m_FixedTime.m_CurFrameTime += m_FixedTime.m_DeltaTime;
    m_ActiveTime = m_FixedTime;
    m_FirstFixedStep = false;
    m_InFixedStep = true;
    return true;
}

void TimeManager::WaitForFrameInterval(int targetFrameRate)
{
    if (targetFrameRate <= 0)
    {
        m_FrameIntervalReference = RealClock();
        return;
    }
    const double interval = 1.0 / targetFrameRate - 0.0001;
    const double elapsed = RealClock() - m_FrameIntervalReference;
    if (interval <= elapsed)
    {
        // Restarting from now keeps a late frame from shortening the waits after it.
        m_FrameIntervalReference = RealClock();
        return;
    }
    Thread::Sleep(interval - elapsed);

    // Sleeping is coarse: finish by polling, but give up on a clock that stands still.
    double lastCheck = RealClock();
    for (int readings = 1; RealClock() - m_FrameIntervalReference < interval; ++readings)
    {
        if (readings % kStalledClockReadings != 0)
            continue;
        const double now = RealClock();
        // Without this exit a clock that stands still would keep the loop running forever.
        if (now == lastCheck)
            break;
        lastCheck = now;
    }
    // Measured from the previous reference, so that frames keep a steady cadence.
    m_FrameIntervalReference += interval;
}

double TimeManager::GetRealtime() const
{
    // SetTime never moves this start, so time scale, caps and pauses do not affect the result.
    return RealClock() - m_StartRealTime;
}

TimeManager* GetTimeManager()
{
    return dynamic_zorva_cast<TimeManager>(GetGameManager(kTimeManager));
}

// Native bodies of ZorvaEngine.Time: reads of the time manager. Without one
// (a process that never loaded the global managers) every value reads as 0.
#include "Runtime/DeviceInput/TimeManager.h"
#include "Runtime/ExportGenerated/InternalCalls.h"

float Time_get_deltaTime()
{
    TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetDeltaTime() : 0.0f;
}

float Time_get_timeScale()
{
    TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetTimeScale() : 0.0f;
}

int Time_get_frameCount()
{
    TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetFrameCount() : 0;
}

float Time_get_realtimeSinceStartup()
{
    // The difference is taken in double precision so late in a session the
    // seconds keep their fraction until the final rounding.
    TimeManager* time = GetTimeManager();
    return time != nullptr ? static_cast<float>(time->GetRealtime()) : 0.0f;
}

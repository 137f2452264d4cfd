// A short run through the engine's core services, printed to the console:
// device information, a job group, text conversion, the log formats, and the
// class registry with the manager table's slots.
#include <cstdio>
#include <cstring>
#include <vector>

#include "Runtime/Utilities/DeviceInfo.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Misc/RegisterAllClasses.h"
#include "Runtime/Threads/JobScheduler.h"
#include "Runtime/Threads/ThreadIdentity.h"
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/UTF8.h"

static void* SquareJob(void* data)
{
    int* value = static_cast<int*>(data);
    *value = *value * *value;
    return nullptr;
}

int main()
{
    ThreadIdentity::RecordMainThread();
    // The player opens the console once its settings exist; the probe has none.
    SetConsoleReadyQuery([] { return true; });

    ConsolePrintf("zorva-probe: core services\n");
    ConsolePrintf("device generation %d, language %d, processors %d, reachability %d\n", GetDeviceGeneration(),
                  GetSystemLanguage(), GetProcessorCount(), GetInternetReachability());
    ConsolePrintf("documents folder %s\n", GetDocumentsFolderPath().c_str());

    CreateJobScheduler();
    JobScheduler* scheduler = GetJobScheduler();
    std::vector<int> values = {1, 2, 3, 4, 5, 6, 7, 8};
    JobScheduler::JobGroupID group = scheduler->BeginGroup();
    for (int& value : values)
        scheduler->SubmitJob(group, &SquareJob, &value, nullptr);
    scheduler->WaitForGroup(group);
    int sum = 0;
    for (int value : values)
        sum += value;
    ConsolePrintf("job group: sum of squares 1..8 = %d\n", sum);
    DestroyJobScheduler();

    std::vector<UInt16> utf16;
    const char* text = "Dravenmoor \xE2\x9C\x93";
    Utf8ToUtf16(text, strlen(text), utf16);
    ConsolePrintf("\"%s\" is %zu UTF-16 units; a GUID: %s\n", text, utf16.size(),
                  GUIDToString(GUID::Generate()).c_str());

    LogMessage("A log line from the probe", 0, __FILE__, __LINE__, kLog, 0, 0);

    RegisterAllClasses();
    InitializeClassRegistry();
    GetManagerTable().FillClassIDs();
    ConsolePrintf("manager slot class IDs:");
    for (int slot = 0; slot < kManagerCount; ++slot)
        ConsolePrintf(" %d", GetManagerTable().classIDs[slot]);
    ConsolePrintf("\n");
    for (int slot = 0; slot < kManagerCount; ++slot)
        ConsolePrintf("  slot %2d %-22s %s\n", slot, GetManagerSlotClassName(slot),
                      GetManagerTable().classIDs[slot] < 0 ? "(not in this build yet)" : "registered");
    CleanupAllClasses();
    return 0;
}

// A short run through the engine's core services, printed to the console:
// device information, a job group, text conversion, the log formats, and the
// class registry with the manager table's slots. Given a data folder
// (zorva-probe <folder>), it then loads the global managers from the
// folder's "mainData" as the player's start-up does and prints the table.
#include <cstdio>
#include <cstring>
#include <vector>

#include "Runtime/Utilities/DeviceInfo.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Classes/InstallSubsystems.h"
#include "Classes/RegisterAllClasses.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Threads/JobScheduler.h"
#include "Runtime/Utilities/ThreadIdentity.h"
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/UTF8.h"

static void* SquareJob(void* data)
{
    int* value = static_cast<int*>(data);
    *value = *value * *value;
    return nullptr;
}

// The player's global-manager loading against a built "mainData"; 0 on success.
static int LoadGlobalManagers(const std::string& dataFolder)
{
    PathNamePersistentManager persistent(2);
    const std::string mainData = AppendPathName(dataFolder, "mainData");
    std::string error = PreloadGlobalManagers(mainData);
    if (error.empty())
        error = PlayerLoadGlobalManagers(mainData);
    if (!error.empty())
    {
        ConsolePrintf("global managers of %s: %s\n", mainData.c_str(), error.c_str());
        CleanupAllObjects();
        return 1;
    }
    ConsolePrintf("global managers of %s:\n", mainData.c_str());
    for (int slot = 0; slot < kManagerCount; ++slot)
    {
        const GameManager* manager = GetGameManager(slot);
        if (manager == nullptr)
        {
            ConsolePrintf("  slot %2d %-22s -\n", slot, GetManagerSlotClassName(slot));
            continue;
        }
        ConsolePrintf("  slot %2d %-22s class %3d  instance %6d  %s\n", slot, manager->GetClassName(),
                      manager->GetClassID(), int(manager->GetInstanceID()),
                      manager->IsPersistent() ? "from mainData" : "default");
    }
    CleanupAllObjects();
    return 0;
}

int main(int argc, char** argv)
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

    InstallAllSubsystemHooks();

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
    const int status = argc > 1 ? LoadGlobalManagers(argv[1]) : 0;
    CleanupAllClasses();
    return status;
}

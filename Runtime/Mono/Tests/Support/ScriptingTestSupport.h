#pragma once
// Fixtures for the script host's tests and benchmark. The runtime starts once
// per process (it cannot start twice) and stays up; each test gets a fresh
// object model, a data folder of its own holding "Managed/ZorvaEngine.dll" and
// "Managed/Assembly-CSharp.dll" (the test scripts) as the engine's current
// directory, and script managers made over that folder.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Platform/Clock.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Mono/MonoManager.h"

class MonoBehaviour;

// Starts the runtime with the test internal calls on first use; true while it is up.
bool EnsureScriptRuntime();
// The object model as start-up sets it up, with the script host's classes.
void SetUpScriptingObjectModel();
void TearDownScriptingObjectModel();

const char* GetBuiltEngineAssemblyPath();
const char* GetBuiltTestAssemblyPath();
// Referrer.dll: references the test scripts (class Referrer, CallLogCount()).
const char* GetBuiltReferrerAssemblyPath();

// For the benchmarks, which all run in one process: the one script manager,
// made on first use over the engine assembly and the test scripts (loaded from
// a temporary data folder that is gone again afterwards), over a fresh object
// model with the script host's classes.
MonoManager& GetBenchmarkScriptManager();
// What the benchmarks leave in the managed heap goes again: the test scripts'
// call log is emptied (its entries and their room), and a class's static
// fields that hold references are set to null.
void ClearScriptCallLog(MonoManager& manager);
// The entries in the test scripts' call log now, for a benchmark's check of the calls it made.
int ScriptCallLogCount(MonoManager& manager);
void ClearStaticReferences(MonoClass* klass);

// Bytes the managed heap has handed out in this process so far, every thread's, collected or not. The
// collector adds a thread's allocations when it refills that thread's free list of a size, a block's worth
// at a time, so a difference of two readings is exact to within a few KB (measured: 1.5 KB over 20,000 GUI
// frames, 6-11 KB over 81,000); count over enough frames that a per-frame allocation outweighs that.
long long ManagedBytesAllocated();
// The bytes the counter above adds for one object of the class: its instance size rounded up to 8.
long long ManagedObjectBytes(MonoClass* klass);

// Raised by the test internal calls: how many of their guard objects were destroyed.
extern int gTestGuardDestructions;

// Records every logged message with its processed stack trace and log type
// while it lives, through the scripts' log callback (which also sees the
// managed exceptions that the log hook of the shared LogCapture does not).
struct RecordedLog
{
    std::string message;
    std::string strippedTrace;
    int logType;
};
class LogRecorder
{
public:
    LogRecorder();
    ~LogRecorder();
    // The first entry whose message contains the fragment, or null.
    const RecordedLog* Find(const std::string& fragment) const;
    std::vector<RecordedLog> entries;
};

class ScriptingTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The engine assembly, an entry the player never loads, the test scripts.
    static std::vector<std::string> DefaultAssemblyNames();
    // A script manager with those names, awoken as after loading (which loads the assemblies).
    MonoManager& CreateManager(const std::vector<std::string>& names = DefaultAssemblyNames());
    // A manager with the names that is not awoken.
    MonoManager& CreateIdleManager(const std::vector<std::string>& names);
    // Writes bytes as Managed/<name> of the data folder.
    void WriteManagedFile(const std::string& name, const std::vector<UInt8>& bytes);

    // A class of the test scripts (global namespace unless given).
    MonoClass* ScriptClass(const char* name, const char* nameSpace = "");
    // A static method of a test class called with the arguments; a managed exception fails the test.
    MonoObject* CallStatic(MonoClass* klass, const char* method, void** arguments, int count);
    std::string CallStaticString(MonoClass* klass, const char* method, void** arguments, int count);
    // A script asset for a class of the test scripts, registered and built.
    MonoScript& CreateScript(const char* className, const char* nameSpace = "");

    std::string m_Folder;
    std::string m_PreviousDirectory;
    std::vector<SInt32> m_Objects; // destroyed at tear-down when still alive, last first
};

// Script behaviours played frame by frame through the player loop on a fixed
// clock, with the global managers a frame needs and a loaded script manager.
class ScriptedFrameTest : public ScriptingTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // One player-loop frame after the clock moved by the seconds.
    void Frame(double seconds = 0.02);
    // An active game object with a Transform, destroyed at tear-down when still alive.
    Zorva::GameObject& NewGameObject(const char* name);
    // A script behaviour of the test class, added as a script's AddComponent would.
    MonoBehaviour& AddBehaviour(Zorva::GameObject& gameObject, const char* className);
    // What the test scripts recorded in CallLog since the last call, comma-separated.
    std::string TakeCallLog();

    FakeTimeSource m_Clock;
    std::unique_ptr<ScopedTimeSource> m_ClockScope;
    std::vector<SInt32> m_GameObjects;
};

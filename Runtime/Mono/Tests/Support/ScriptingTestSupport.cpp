/*
 * Runs the managed runtime and a rebuilt object model underneath the script tests and benchmarks.
 * The runtime starts once and is shared by the process, while each test resets the class registry,
 * copies the built assemblies into a temporary folder and makes that the current directory before
 * a script manager loads from it. Helpers then find classes through the current manager, call
 * their static methods and create script assets, recording object IDs for tear-down. The frame
 * fixture adds a controlled clock and the global managers, then steps the player loop. Benchmarks
 * share one manager and abort on errors.
 */
#include "Runtime/Mono/Tests/Support/ScriptingTestSupport.h"

#include <cstdlib>

#include <mono/metadata/attrdefs.h>
#include <mono/metadata/class.h>
#include <mono/metadata/metadata.h>
#include <mono/metadata/object.h>

#include "PlatformDependent/iPhonePlayer/ScreenManager.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/InstanceID.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/DeviceInput/TimeManager.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerSubsystemHooks.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Classes/InstallSubsystems.h"
#include "Classes/RegisterAllClasses.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptRuntime.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "TestInternalCalls.h"

namespace
{
// The log callback gets no context argument, so it finds its recorder here. There is room for one:
// a second recorder would take over the entries, and the end of either stops the recording.
LogRecorder* gRecorder = nullptr;

void RecordLog(const std::string& message, const std::string& strippedTrace, int logType)
{
    if (gRecorder != nullptr)
        gRecorder->entries.push_back({message, strippedTrace, logType});
}

std::vector<UInt8> ReadBytes(const std::string& path)
{
    std::string text;
    // A failed read is recorded as a test failure without stopping, so the caller still gets
    // whatever bytes there are.
    EXPECT_TRUE(ReadWholeFile(text, path)) << path;
    return std::vector<UInt8>(text.begin(), text.end());
}
} // namespace

LogRecorder::LogRecorder()
{
    // The pointer is set before the callback is installed, and the destructor goes the other way
    // round, so the callback is not left installed without a recorder.
    gRecorder = this;
    SetScriptLogCallback(&RecordLog, false);
}

LogRecorder::~LogRecorder()
{
    SetScriptLogCallback(nullptr, false);
    gRecorder = nullptr;
}

const RecordedLog* LogRecorder::Find(const std::string& fragment) const
{
    // Entries are in the order they were logged. The returned pointer leads into the vector, so a
    // message logged later may move the storage and leave it dangling.
    for (const RecordedLog& entry : entries)
        if (entry.message.find(fragment) != std::string::npos)
            return &entry;
    return nullptr;
}

const char* GetBuiltEngineAssemblyPath()
{
    return ZORVA_ENGINE_ASSEMBLY_PATH;
}

const char* GetBuiltTestAssemblyPath()
{
    return ZORVA_TEST_ASSEMBLY_PATH;
}

const char* GetBuiltReferrerAssemblyPath()
{
    return ZORVA_TEST_REFERRER_ASSEMBLY_PATH;
}

// The host links the non-moving collector's runtime, which exports its collector's counters.
extern "C" size_t GC_get_total_bytes(void);

long long ManagedBytesAllocated()
{
    return static_cast<long long>(GC_get_total_bytes());
}

long long ManagedObjectBytes(MonoClass* klass)
{
    constexpr long long kGranule = 8; // the unit the collector counts in (a 20-byte boxed int counts 24)
    const long long size = mono_class_instance_size(klass);
    // Adding 7 before the division rounds up: 24 bytes give 31 / 8 = 3 units, so 24, while 25 give
    // 32 / 8 = 4 units, so 32. The instance size already includes the object header.
    return (size + kGranule - 1) / kGranule * kGranule;
}

bool EnsureScriptRuntime()
{
    // The static's initialiser runs on the first call and its result is kept, so a failed start is
    // not tried again: later calls return false too.
    static const bool started = []
    {
        const std::string folder = DeleteLastPathNameComponent(GetBuiltEngineAssemblyPath());
        InstallAllSubsystemHooks();
        if (!InitializeScriptRuntime({folder}, folder))
            return false;
        RegisterTestInternalCalls();
        return true;
    }();
    return started;
}

void SetUpScriptingObjectModel()
{
    // This runs again for each test in the same process, hence the reset before the classes are
    // registered anew. FillClassIDs has to have run before ScriptedFrameTest::SetUp, which reads
    // the class IDs of its managers from that table.
    ResetClassRegistryForTests();
    InstallAllSubsystemHooks();
    RegisterAllClasses();
    InitializeClassRegistry();
    GetManagerTable().FillClassIDs();
    BuildMessageIdentifiers();
    InitializeAllClasses();
    BuildMessageHandlers();
    ResetComponentRequirementsForTests();
    RegisterDefaultTagsAndLayers();
}

void TearDownScriptingObjectModel()
{
    CleanupAllClasses();
}

MonoManager& GetBenchmarkScriptManager()
{
    // Whichever manager is current is returned as it is, so the set-up below happens just when
    // there is none.
    if (MonoManager* existing = GetMonoManagerPtr())
        return *existing;
    EnsureScriptRuntime();
    SetUpScriptingObjectModel();
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/zorva-benchmark-XXXXXX";
    const std::string folder = mkdtemp(pattern);
    CreateDirectory(folder + "/Managed");
    // The test assembly is stored under the name of the player's script assembly, the one given to
    // SetAssemblyNames below.
    for (const auto& [from, name] : {std::pair{GetBuiltEngineAssemblyPath(), "ZorvaEngine.dll"},
                                     std::pair{GetBuiltTestAssemblyPath(), "Assembly-CSharp.dll"}})
    {
        std::vector<UInt8> bytes = ReadBytes(from);
        WriteBytesToFile(bytes.data(), int(bytes.size()), folder + "/Managed/" + name);
    }
    const std::string previous = GetCurrentDirectory();
    // The manager loads its assemblies relative to the current directory, so the switch has to
    // surround the loading. The old directory is restored before the folder is deleted, so the
    // process does not stay in a removed one.
    SetCurrentDirectory(folder);
    MonoManager* manager =
        static_cast<MonoManager*>(CreateObjectFromClassID(ClassID_MonoManager, 0, nullptr, kCreateObjectDefault));
    manager->SetAssemblyNames({"ZorvaEngine.dll", "", "Assembly-CSharp.dll"});
    manager->LoadScriptAssemblies(manager->ComputeAssemblyMask());
    SetCurrentDirectory(previous);
    DeleteFileOrDirectory(folder);
    return *manager;
}

void ClearScriptCallLog(MonoManager& manager)
{
    MonoClass* log = manager.FindClassInScriptImages("", "CallLog");
    MonoMethod* reset = log != nullptr ? mono_class_get_method_from_name(log, "Reset", 0) : nullptr;
    MonoObject* exception = nullptr;
    // The comma expression invokes Reset once the method is known to exist, and then tests whether
    // it threw. A benchmark has no test to fail, so a missing class, a missing method or an
    // exception ends the process.
    if (reset == nullptr || (mono_runtime_invoke(reset, nullptr, nullptr, &exception), exception != nullptr))
        abort();
}

int ScriptCallLogCount(MonoManager& manager)
{
    MonoClass* log = manager.FindClassInScriptImages("", "CallLog");
    MonoMethod* count = log != nullptr ? mono_class_get_method_from_name(log, "Count", 0) : nullptr;
    MonoObject* exception = nullptr;
    MonoObject* boxed = count != nullptr ? mono_runtime_invoke(count, nullptr, nullptr, &exception) : nullptr;
    if (boxed == nullptr || exception != nullptr)
        abort();
    // Unboxing gives a pointer into the managed object, so the value is copied out at once.
    return *static_cast<int*>(mono_object_unbox(boxed));
}

void ClearStaticReferences(MonoClass* klass)
{
    MonoVTable* vtable = mono_class_vtable(mono_domain_get(), klass);
    void* iterator = nullptr;
    // The iterator starts as null and is advanced by the runtime. It walks the fields this class
    // declares itself; statics of a base class need a call of their own.
    while (MonoClassField* field = mono_class_get_fields(klass, &iterator))
    {
        // Instance fields and value types are passed over. So are literals: a const string is a
        // static of reference type, but it is a compile-time constant with no storage to set.
        if ((mono_field_get_flags(field) & MONO_FIELD_ATTR_STATIC) == 0 ||
            (mono_field_get_flags(field) & MONO_FIELD_ATTR_LITERAL) != 0 ||
            !mono_type_is_reference(mono_field_get_type(field)))
            continue;
        // For a field of reference type this call takes the object itself, not the address of a
        // variable, so nullptr stores null.
        mono_field_static_set_value(vtable, field, nullptr);
    }
}

void ScriptingTest::SetUp()
{
    ASSERT_TRUE(EnsureScriptRuntime());
    SetUpScriptingObjectModel();
    char pattern[] = "/tmp/zorva-scripting-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_Folder = pattern;
    ASSERT_TRUE(CreateDirectory(m_Folder + "/Managed"));
    // Both files are in place before any manager exists. SetUp makes none, so a test can still
    // replace or add assemblies with WriteManagedFile before it calls CreateManager.
    WriteManagedFile("ZorvaEngine.dll", ReadBytes(GetBuiltEngineAssemblyPath()));
    WriteManagedFile("Assembly-CSharp.dll", ReadBytes(GetBuiltTestAssemblyPath()));
    m_PreviousDirectory = GetCurrentDirectory();
    SetCurrentDirectory(m_Folder);
}

void ScriptingTest::TearDown()
{
    // Last made goes first: behaviours before the scripts they use, and those before the manager,
    // which is created ahead of them. All this has to happen before the object model is taken
    // down.
    for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
        DestroyObject(InstanceIDToObject(*it));
    TearDownScriptingObjectModel();
    SetCurrentDirectory(m_PreviousDirectory);
    DeleteFileOrDirectory(m_Folder);
}

std::vector<std::string> ScriptingTest::DefaultAssemblyNames()
{
    // SetUp writes no file for the middle name, so the list has a gap there and the test scripts
    // stay at index 2.
    return {"ZorvaEngine.dll", "Assembly-ZorvaScript.dll", "Assembly-CSharp.dll"};
}

MonoManager& ScriptingTest::CreateIdleManager(const std::vector<std::string>& names)
{
    Object* object = CreateObjectFromClassID(ClassID_MonoManager, 0, nullptr, kCreateObjectDefault);
    m_Objects.push_back(object->GetInstanceID());
    MonoManager& manager = *static_cast<MonoManager*>(object);
    manager.SetAssemblyNames(names);
    return manager;
}

MonoManager& ScriptingTest::CreateManager(const std::vector<std::string>& names)
{
    MonoManager& manager = CreateIdleManager(names);
    // A manager read from disk would get this call after loading; here it is made by hand, and it
    // is what separates this method from CreateIdleManager.
    manager.AwakeAfterLoad(0);
    return manager;
}

void ScriptingTest::WriteManagedFile(const std::string& name, const std::vector<UInt8>& bytes)
{
    // An ASSERT in a helper leaves just the helper: the test is marked as failed, but its caller
    // carries on.
    ASSERT_TRUE(WriteBytesToFile(bytes.data(), int(bytes.size()), m_Folder + "/Managed/" + name));
}

MonoClass* ScriptingTest::ScriptClass(const char* name, const char* nameSpace)
{
    // With no manager or no such class the test fails and null is returned, which CallStatic
    // accepts and reports in turn.
    MonoManager* manager = GetMonoManagerPtr();
    MonoClass* klass = manager ? manager->FindClassInScriptImages(nameSpace, name) : nullptr;
    EXPECT_NE(klass, nullptr) << nameSpace << "." << name;
    return klass;
}

MonoObject* ScriptingTest::CallStatic(MonoClass* klass, const char* method, void** arguments, int count)
{
    // The lookup goes by name and argument count, so overloads with the same count cannot be told
    // apart.
    MonoMethod* found = klass ? mono_class_get_method_from_name(klass, method, count) : nullptr;
    EXPECT_NE(found, nullptr) << method;
    if (found == nullptr)
        return nullptr;
    MonoObject* exception = nullptr;
    // Passing a place for the exception lets it be reported as a failure here. A null result by
    // itself is no error, since void methods return null as well.
    MonoObject* result = mono_runtime_invoke(found, nullptr, arguments, &exception);
    EXPECT_EQ(exception, nullptr) << method << " threw";
    return result;
}

std::string ScriptingTest::CallStaticString(MonoClass* klass, const char* method, void** arguments, int count)
{
    // The cast is unchecked, so the method called must be one that returns a string.
    return MonoStringToStdString(reinterpret_cast<MonoString*>(CallStatic(klass, method, arguments, count)));
}

MonoScript& ScriptingTest::CreateScript(const char* className, const char* nameSpace)
{
    MonoScript* script = static_cast<MonoScript*>(
        CreateObjectFromClassID(ClassID_MonoScript, 0, nullptr, kCreateObjectDefault));
    m_Objects.push_back(script->GetInstanceID());
    script->SetNames(className, nameSpace, "Assembly-CSharp.dll", false);
    // Needs a current manager, so CreateManager has to come first. The names are set before the
    // script enters the cache and before it is awoken.
    GetMonoManager().GetScriptCache().Register(script);
    script->AwakeAfterLoad(0);
    return *script;
}

void ScriptedFrameTest::SetUp()
{
    ScriptingTest::SetUp();
    CreateManager();
    // The test clock is put in place before the time manager is created and reset, so its time
    // starts from this clock and not from the real one.
    m_ClockScope = std::make_unique<ScopedTimeSource>(m_Clock);
    // The script manager is missing from these slots because CreateManager has already made it.
    for (int slot : {kPlayerSettings, kInputManager, kTimeManager, kDelayedCallManager, kQualitySettings})
        SetGameManager(slot, CreateDefaultGameManager(GetManagerTable().classIDs[slot]));
    InitScreenManager();
    ResetPlayerForTests();
    GetPlayerSubsystemHooks() = PlayerSubsystemHooks();
    GetTimeManager()->ResetTime();
    // The result is dropped on purpose: it empties the log, so a test's first reading holds
    // nothing from before it began.
    TakeCallLog();
}

void ScriptedFrameTest::TearDown()
{
    // Game objects go while the global managers are still there, and the managers go while the
    // test clock is still installed.
    for (SInt32 instanceID : m_GameObjects)
        if (auto* gameObject = dynamic_zorva_cast<Zorva::GameObject>(InstanceIDToObject(instanceID)))
            DestroyObjectAndComponents(gameObject, true);
    DestroyPreloadManager();
    ReleaseScreenManager();
    // The script manager is skipped because its ID is in m_Objects and the base tear-down destroys
    // it, after the scripts. The other slots are cleared so that none keeps a pointer to a
    // destroyed manager.
    for (int slot = 0; slot < kManagerCount; ++slot)
        if (slot != kMonoManager)
            if (GameManager* manager = GetGameManager(slot))
            {
                DestroyObject(manager);
                SetGameManager(slot, nullptr);
            }
    ResetPlayerForTests();
    m_ClockScope.reset();
    ScriptingTest::TearDown();
}

void ScriptedFrameTest::Frame(double seconds)
{
    // The clock moves before the loop runs, so the frame sees the new time: three calls with the
    // default 0.02 put it 0.06 seconds ahead.
    m_Clock.AdvanceSeconds(seconds);
    EXPECT_TRUE(PlayerLoop());
}

Zorva::GameObject& ScriptedFrameTest::NewGameObject(const char* name)
{
    const char* components[] = {"Transform", nullptr};
    Zorva::GameObject* gameObject = CreateGameObjectWithComponents(name, components);
    m_GameObjects.push_back(gameObject->GetInstanceID());
    return *gameObject;
}

MonoBehaviour& ScriptedFrameTest::AddBehaviour(Zorva::GameObject& gameObject, const char* className)
{
    // Each call makes a script asset of its own, even for a class used before. No managed instance
    // is bound by hand here; that is left to the engine. The cast below relies on the class ID
    // passed to AddComponentToGameObject.
    MonoScript& script = CreateScript(className);
    std::string error;
    Zorva::Component* behaviour =
        AddComponentToGameObject(gameObject, ClassID_MonoBehaviour, &script, &error);
    EXPECT_NE(behaviour, nullptr) << error;
    return *static_cast<MonoBehaviour*>(behaviour);
}

std::string ScriptedFrameTest::TakeCallLog()
{
    return CallStaticString(ScriptClass("CallLog"), "Take", nullptr, 0);
}

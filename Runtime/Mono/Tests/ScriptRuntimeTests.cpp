#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "Classes/InstallSubsystems.h"
#include "Runtime/BaseClasses/ComponentScriptHost.h"
#include "Runtime/Mono/RuntimeAdditions.h"
#include "Runtime/Mono/ScriptRuntime.h"
#include "Runtime/Mono/Tests/Support/ScriptingTestSupport.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Tests/Support/ChildRun.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/SecondThread.h"

// Exported by the runtime, not declared in its headers. Entering a GC-safe
// region is a no-op answering null exactly when threads are suspended
// preemptively; the cooperative and hybrid modes answer the thread's cookie.
extern "C" void* mono_threads_enter_gc_safe_region(void** stackdata);
extern "C" void mono_threads_exit_gc_safe_region(void* cookie, void** stackdata);

class ScriptRuntimeTest : public ScriptingTest
{
protected:
    void SetUp() override
    {
        ScriptingTest::SetUp();
        CreateManager();
        m_Types = ScriptClass("TypeProbe", "ZorvaTests");
    }
    MonoClass* TypeOf(const char* method)
    {
        return ClassFromReflectionType(
            reinterpret_cast<MonoReflectionType*>(CallStatic(m_Types, method, nullptr, 0)));
    }

    MonoClass* m_Types = nullptr;
};

TEST_F(ScriptRuntimeTest, StartsOncePerProcess)
{
    EXPECT_TRUE(IsScriptRuntimeInitialized());
    LogCapture log;
    EXPECT_FALSE(InitializeScriptRuntime({"/elsewhere"}, "/elsewhere"));
    EXPECT_TRUE(log.Contains("only once per process"));
    EXPECT_STREQ(mono_domain_get_friendly_name(mono_get_root_domain()), "Zorva Root Domain");
}

// The internal calls are registered without thread-state switches, which is
// sound only under preemptive suspension.
TEST_F(ScriptRuntimeTest, ThreadsAreSuspendedPreemptively)
{
    void* stackdata = nullptr;
    void* cookie = mono_threads_enter_gc_safe_region(&stackdata);
    mono_threads_exit_gc_safe_region(cookie, &stackdata);
    EXPECT_EQ(cookie, nullptr) << "the runtime suspends threads cooperatively (MONO_THREADS_SUSPEND="
                               << (getenv("MONO_THREADS_SUSPEND") ? getenv("MONO_THREADS_SUSPEND") : "unset")
                               << ")";
}

TEST_F(ScriptRuntimeTest, PlatformAssembliesLieInAnAssemblyFolder)
{
    const std::string folder = GetPlatformAssemblyFolders().at(0);
    const struct
    {
        std::string path;
        bool platform;
    } cases[] = {
        {folder + "/ZorvaEngine.dll", true},
        {folder + "/Sub/ZorvaEngine.dll", false},
        {"ZorvaEngine.dll", false},
        {folder + "\\ZorvaEngine.dll", true},
        {folder, false},
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        EXPECT_EQ(IsPlatformAssembly(c.path), c.platform) << c.path;
        EXPECT_NE(log.ConsoleText().find((c.platform ? "Platform assembly: " : "Non platform assembly: ") +
                                         c.path + " (this message is harmless)\n"),
                  std::string::npos);
    }
}

TEST_F(ScriptRuntimeTest, RuntimeAdditionsAnswerUnderTheClassLibrarysNames)
{
    MonoClass* probe = ScriptClass("RuntimeAdditionsProbe", "ZorvaTests");
    EXPECT_EQ(CallStaticString(probe, "HostName", nullptr, 0), "mono");
    // Loading the assemblies switched socket security off.
    EXPECT_FALSE(IsBoxedTrue(CallStatic(probe, "SocketSecurity", nullptr, 0)));
    SetSocketSecurityEnabled(1);
    EXPECT_TRUE(IsBoxedTrue(CallStatic(probe, "SocketSecurity", nullptr, 0)));
    SetSocketSecurityEnabled(0);

    testing::internal::CaptureStdout();
    void* arguments[] = {mono_string_new(mono_domain_get(), "100% %d \xC3\xA9")};
    CallStatic(probe, "Write", arguments, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "100% %d \xC3\xA9");
}

TEST_F(ScriptRuntimeTest, ConsoleOutputOfScriptsGoesToTheEngineConsole)
{
    LogCapture log;
    void* arguments[] = {mono_string_new(mono_domain_get(), "from a script %s")};
    CallStatic(m_Types, "WriteThroughConsole", arguments, 1);
    EXPECT_NE(log.ConsoleText().find("from a script %s!"), std::string::npos);
}

TEST_F(ScriptRuntimeTest, ClassPredicatesTellGenericDefinitionsFromInstances)
{
    MonoClass* definition = mono_class_from_name(mono_get_corlib(), "System.Collections.Generic", "List`1");
    MonoClass* instance = TypeOf("IntList");
    MonoClass* plain = ScriptClass("PlainStart");
    EXPECT_TRUE(ClassIsGeneric(definition));
    EXPECT_FALSE(ClassIsInflated(definition));
    EXPECT_TRUE(ClassIsInflated(instance));
    EXPECT_FALSE(ClassIsGeneric(instance));
    EXPECT_FALSE(ClassIsGeneric(plain));
    EXPECT_FALSE(ClassIsInflated(plain));
    EXPECT_NE(GetListBackingArrayField(MONO_TYPE_GENERICINST, mono_class_get_type(instance)), nullptr);
    EXPECT_EQ(GetListBackingArrayField(MONO_TYPE_CLASS, mono_class_get_type(plain)), nullptr);
}

// The check comes first: no runtime is needed to see it.
TEST(ClassPredicates, AssertOnNull)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(ClassIsInflated(nullptr), "Assertion at class.c:[0-9]+, condition `klass' not met");
    EXPECT_DEATH(ClassIsGeneric(nullptr), "Assertion at class.c:[0-9]+, condition `klass' not met");
}

TEST_F(ScriptRuntimeTest, ManagedMathKeepsDoublePrecisionIntermediates)
{
    float big = 16777216.0f, one = 1.0f;
    void* arguments[] = {&big, &one};
    EXPECT_EQ(*static_cast<float*>(mono_object_unbox(CallStatic(m_Types, "Precision", arguments, 2))), 1.0f);
}

// What adding components asks of the script host.
TEST_F(ScriptRuntimeTest, ComponentHostAnswersFromTheScriptsAndTheirAttributes)
{
    ComponentScriptHost& host = GetComponentScriptHost();
    std::vector<RequiredComponentType> required;
    ASSERT_TRUE(host.GetRequiredComponents(*ToManagedClass(ScriptClass("NeedsCollider")), required));
    ASSERT_EQ(required.size(), 3u);
    EXPECT_EQ(required[0].className, "Collider");
    EXPECT_EQ(required[0].nameSpace, "ZorvaEngine");
    EXPECT_EQ(required[1].klass, nullptr);
    required.clear();
    EXPECT_FALSE(host.GetRequiredComponents(*ToManagedClass(ScriptClass("PlainStart")), required));

    EXPECT_TRUE(host.IsInterface(*ToManagedClass(TypeOf("Marker"))));
    EXPECT_FALSE(host.IsInterface(*ToManagedClass(ScriptClass("PlainStart"))));
    EXPECT_TRUE(host.IsGenericOrInflated(*ToManagedClass(TypeOf("IntList"))));
    EXPECT_EQ(host.ClassForClassID(ClassID_MonoBehaviour),
              ToManagedClass(GetMonoManager().GetClassForClassID(ClassID_MonoBehaviour)));
    EXPECT_TRUE(host.IsSubclassOrSame(*ToManagedClass(ScriptClass("DerivedStart")),
                                      *ToManagedClass(ScriptClass("PlainStart"))));

    MonoScript& script = CreateScript("AbstractBehaviour");
    EXPECT_EQ(host.GetScriptState(script), kScriptTypeClassIsAbstract);
    EXPECT_EQ(host.FindScriptForClassName("AbstractBehaviour"), &script);
}

// The shut-down does what the process exit would lose (the scripts' process-exit
// handlers, the finalisers that flush open files) and no more: it returns at
// once instead of waiting on the runtime's finaliser thread.
TEST_F(ScriptRuntimeTest, ShutdownRaisesProcessExitAndFlushesOpenFilesWithoutWaiting)
{
    void* folder[] = {mono_string_new(mono_domain_get(), m_Folder.c_str())};
    CallStatic(ScriptClass("ExitProbe", "ZorvaTests"), "Prepare", folder, 1);
    const std::string open = m_Folder + "/open.txt";
    const std::string exit = m_Folder + "/exit.txt";
    EXPECT_EQ(GetFileLength(open), 0);
    const auto start = std::chrono::steady_clock::now();
    ShutdownScriptRuntime();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 0.5);
    std::string text;
    EXPECT_TRUE(ReadWholeFile(text, exit));
    EXPECT_EQ(text, "process exit");
    EXPECT_TRUE(ReadWholeFile(text, open));
    EXPECT_EQ(text, "written, never closed");
}

// The runtime's environment changes only while the process runs one thread
// (each case in a child of its own: the test binary may run others). Once a
// second thread runs, preparing changes nothing, and a runtime whose
// environment was not prepared refuses to start rather than change it.
TEST(ScriptRuntimeEnvironment, ChangesOnlyWhileOneThreadRuns)
{
    const struct
    {
        const char* what;
        bool secondThread;
        bool start; // start the runtime instead of only preparing
        std::string expected;
    } cases[] = {
        {"prepared with one thread", false, false, "prepared preemptive 3 16000000"},
        {"prepared with a second thread running", true, false, "refused coop 3 unset"},
        {"started with a second thread running", true, true, "refused coop 3 unset"},
    };
    for (const auto& c : cases)
    {
        const ChildRun run = RunInChild(
            [&]
            {
                setenv("MONO_THREADS_SUSPEND", "coop", 1);
                setenv("GC_MARKERS", "3", 1);
                unsetenv("GC_INITIAL_HEAP_SIZE");
                InstallAllSubsystemHooks();
                std::string said;
                bool done;
                {
                    std::optional<SecondThread> other;
                    if (c.secondThread)
                        other.emplace();
                    if (c.start)
                    {
                        LogCapture log;
                        done = InitializeScriptRuntime({"/elsewhere"}, "/elsewhere");
                        said = log.Contains("another thread runs already") ? "" : " (not said)";
                    }
                    else
                        done = PrepareScriptRuntimeEnvironment();
                }
                const auto value = [](const char* name)
                {
                    const char* text = getenv(name);
                    return std::string(text != nullptr ? text : "unset");
                };
                return std::string(done ? "prepared " : "refused ") + value("MONO_THREADS_SUSPEND") + " " +
                       value("GC_MARKERS") + " " + value("GC_INITIAL_HEAP_SIZE") + said;
            });
        ASSERT_TRUE(run.ended) << c.what << ": " << run.output;
        EXPECT_EQ(run.output, c.expected) << c.what;
    }
}

// Every program that links the runtime has it prepared while it loads, before
// its main: the test binary's main sets no variable of the runtime's.
TEST(ScriptRuntimeEnvironment, IsPreparedBeforeMain)
{
    const char* suspend = getenv("MONO_THREADS_SUSPEND");
    EXPECT_STREQ(suspend != nullptr ? suspend : "unset", "preemptive");
}

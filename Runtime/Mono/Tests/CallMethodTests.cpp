/*
 * Tests how the manager calls managed methods: argument conversion, static calls, calls that
 * cannot be made, exceptions and lookup by name. The managed class CallTarget keeps a text of its
 * last call in static state, which the tests read back to see whether a method ran and with what
 * value. Failures do not reach the native caller as exceptions; they show as a null result and a
 * log entry, so most checks pair the two. The last test covers the search for a source position in
 * a stack trace and needs no runtime.
 */
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/Mono/MonoExceptionLog.h"
#include "Runtime/Mono/Tests/Support/ScriptingTestSupport.h"
#include "Runtime/Scripting/ManagedWrappers.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Tests/Support/LogCapture.h"

class CallMethodTest : public ScriptingTest
{
protected:
    void SetUp() override
    {
        ScriptingTest::SetUp();
        m_Manager = &CreateManager();
        m_Target = ScriptClass("CallTarget");
        m_Instance = mono_object_new(mono_domain_get(), m_Target);
        // The record is static in the managed class and would carry over from an earlier test;
        // once cleared, LastCall gives an empty text until a method runs.
        CallStatic(m_Target, "Forget", nullptr, 0);
    }

    // Mono matches the name and the number of parameters, not their types, so a method without
    // parameters has to be asked for with a count of 0.
    MonoMethod* Method(const char* name, int count = 1)
    {
        return mono_class_get_method_from_name(m_Target, name, count);
    }
    std::string LastCall() { return CallStaticString(m_Target, "Last", nullptr, 0); }
    static MonoObject* BoxInt(int value)
    {
        // Boxing copies the value into a managed object, so the address of the parameter is needed
        // only during this call.
        return mono_value_box(mono_domain_get(), mono_get_int32_class(), &value);
    }
    static MonoObject* BoxFloat(float value)
    {
        return mono_value_box(mono_domain_get(), mono_get_single_class(), &value);
    }

    MonoManager* m_Manager = nullptr;
    MonoClass* m_Target = nullptr;
    MonoObject* m_Instance = nullptr;
};

// A boxed argument of the parameter's own type is passed directly; any other
// goes through the managed invoker, which applies the language's conversions.
TEST_F(CallMethodTest, ConvertsTheArgumentOrFallsBackToTheManagedInvoker)
{
    const struct
    {
        const char* method;
        MonoObject* argument;
        const char* expectedCall;
        bool throughInvoker;
    } cases[] = {
        {"TakeInt", BoxInt(5), "int 5", false},
        {"TakeFloat", BoxFloat(2.5f), "float 2.5", false},
        {"TakeString", reinterpret_cast<MonoObject*>(mono_string_new(mono_domain_get(), "text")),
         "string text", false},
        {"TakeComponent", nullptr, "component", false}, // the argument is filled in below
        {"TakeFloat", BoxInt(3), "float 3", true},      // int widens to float in the invoker
        {"TakeInt", BoxFloat(2.5f), "", true},          // no implicit float to int: the invoker refuses it
    };
    MonoObject* component = mono_object_new(mono_domain_get(), m_Manager->GetCommonClasses().component);
    for (const auto& c : cases)
    {
        // Cleared for each row, since a refused call must leave the text empty and not show the
        // call of the row before.
        CallStatic(m_Target, "Forget", nullptr, 0);
        MonoObject* argument = c.argument ? c.argument : component;
        // A new recorder for each row, so the entries looked at below belong to this call alone.
        LogRecorder recorder;
        m_Manager->CallMethod(nullptr, m_Instance, Method(c.method), argument, nullptr);
        EXPECT_EQ(LastCall(), c.expectedCall) << c.method;
        // A refusal can show in either place: the invoker's frame in the trace or the exception's
        // name in the message. A conversion that succeeds logs nothing, so the rows with an
        // expected call require an empty log.
        bool sawInvoker = false;
        for (const RecordedLog& entry : recorder.entries)
            sawInvoker |= entry.strippedTrace.find("InvokeMember") != std::string::npos ||
                          entry.message.find("MissingMethodException") != std::string::npos;
        if (c.expectedCall[0] == '\0')
            EXPECT_TRUE(sawInvoker) << c.method << ": the invoker's refusal is logged";
        else
            EXPECT_TRUE(recorder.entries.empty()) << c.method;
    }
}

TEST_F(CallMethodTest, StaticMethodsTakeTheClassAndReturnTheResult)
{
    // A static method gets its class and a null instance; the boxed result is unboxed to a pointer
    // to the value.
    MonoObject* result = m_Manager->CallMethod(m_Target, nullptr, Method("Twice"), BoxInt(21), nullptr);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(*static_cast<int*>(mono_object_unbox(result)), 42);
    // Through InvokeStatic: the int argument becomes the float parameter.
    result = m_Manager->CallMethod(m_Target, nullptr, Method("Half"), BoxInt(3), nullptr);
    ASSERT_NE(result, nullptr);
    // 3 is widened to 3.0 and halved to 1.5, which a float holds exactly, so an exact comparison
    // is enough. Had the integer's bits been passed as they were, the result would be close to
    // zero.
    EXPECT_EQ(*static_cast<float*>(mono_object_unbox(result)), 1.5f);
}

TEST_F(CallMethodTest, ReportsCallsThatCannotBeMade)
{
    // The rows follow the order of the checks. A null method is reported first, even with a valid
    // instance. With both class and instance null, the method decides the message: NoArgument
    // misses its instance, the static Twice its class. With a target present, the argument must
    // agree with the parameter count: none for one parameter fails, and so does one for none.
    const struct
    {
        MonoClass* klass;
        MonoObject* instance;
        MonoMethod* method;
        MonoObject* argument;
        const char* message;
    } cases[] = {
        {nullptr, m_Instance, nullptr, nullptr, "Failed to call function because it was null"},
        {nullptr, nullptr, Method("NoArgument", 0), nullptr,
         "Failed to call function NoArgument because the instance was null"},
        {nullptr, nullptr, Method("Twice"), BoxInt(1),
         "Failed to call function Twice because the class was null"},
        {nullptr, m_Instance, Method("TakeInt"), nullptr,
         "Failed to call function TakeInt of class CallTarget\nCalling function TakeInt with no parameters "
         "but the "
         "function requires 1."},
        {nullptr, m_Instance, Method("NoArgument", 0), BoxInt(1),
         "Failed to call function NoArgument of class CallTarget\nCalling function NoArgument with 1 "
         "parameter but "
         "the function requires 0."},
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        EXPECT_EQ(m_Manager->CallMethod(c.klass, c.instance, c.method, c.argument, nullptr), nullptr);
        EXPECT_TRUE(log.Contains(c.message)) << c.message;
    }
    // Still empty after every row: no method ran before its call was refused.
    EXPECT_EQ(LastCall(), "");
}

// The exception is logged with its extracted message and trace and the instance's object; null comes back.
TEST_F(CallMethodTest, ManagedExceptionIsLoggedNotPassedOn)
{
    Object* behaviour = CreateObjectFromClassID(ClassID_MonoBehaviour, 0, nullptr, kCreateObjectDefault);
    m_Objects.push_back(behaviour->GetInstanceID());
    // The bind returns the instance it was given because the new behaviour has no other one yet.
    // It has to come before the call, so that the exception can be logged for that object.
    ASSERT_EQ(BindManagedInstance(m_Instance, behaviour), m_Instance);
    EXPECT_EQ(GetManagedInstanceID(m_Instance), behaviour->GetInstanceID());

    LogRecorder recorder;
    EXPECT_EQ(m_Manager->CallMethod(nullptr, m_Instance, Method("Fail", 0), nullptr, nullptr), nullptr);
    // The recorder is searched by the extracted text, the exception's type and message joined by a
    // colon.
    const RecordedLog* entry = recorder.Find("InvalidOperationException: the script failed");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->logType, 4); // an exception
    // Without debugging information the frames carry no location.
    EXPECT_EQ(entry->strippedTrace.find("CallTarget.Fail ()"), 0u) << entry->strippedTrace;
    EXPECT_EQ(entry->strippedTrace.find("(at "), std::string::npos) << entry->strippedTrace;
}

TEST_F(CallMethodTest, CallByNameWalksBaseClasses)
{
    MonoClass* derived = ScriptClass("DerivedStart");
    MonoObject* instance = mono_object_new(mono_domain_get(), derived);
    LogCapture log;
    m_Manager->CallMethodByName(instance, "Update", nullptr, nullptr); // declared by PlainStart
    m_Manager->CallMethodByName(nullptr, "Update", nullptr, nullptr);
    EXPECT_TRUE(log.Contains("Failed to call function Update because the instance was null"));
    // One entry in total shows that the first call found Update in the base class without
    // complaint, and that only the null instance was reported.
    EXPECT_EQ(log.Count(), 1u);
}

TEST(ExceptionSourcePosition, PrefersAFileInsideTheProject)
{
    // A relative path counts as inside the project, an absolute one when it starts with the
    // project's folder. In the third row the later frame wins because the first lies outside; in
    // the fourth no frame lies inside, so the outside one is taken. A trace without locations
    // gives an empty file and line -1.
    const struct
    {
        const char* trace;
        const char* file;
        int line;
    } cases[] = {
        {"A:B() (at Assets/Game.cs:12)\n", "Assets/Game.cs", 12},
        {"A:B() (at /project/Assets/Game.cs:7)\n", "/project/Assets/Game.cs", 7},
        {"A:B() (at /build/Engine.cs:3)\nC:D() (at Assets/Game.cs:40)\n", "Assets/Game.cs", 40},
        {"A:B() (at /build/Engine.cs:3)\n", "/build/Engine.cs", 3},
        {"A:B()\n", "", -1},
    };
    for (const auto& c : cases)
    {
        std::string file;
        // Starts at 0, so the -1 expected for a trace without locations must be written by the
        // function.
        int line = 0;
        FindSourcePosition(c.trace, "/project/", file, line);
        EXPECT_EQ(file, c.file) << c.trace;
        EXPECT_EQ(line, c.line) << c.trace;
    }
}

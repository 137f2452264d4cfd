// A script coroutine that yields a load operation waits for the operation's
// callback; the managed handle holds and releases its reference.
#include <gtest/gtest.h>

#include "Runtime/ExportGenerated/InternalCalls.h"
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/Tests/Support/ScriptingTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class FakeOperation : public AsyncOperation
{
public:
    bool IsDone() const override { return done; }
    float GetProgress() const override { return done ? 1.0f : 0.0f; }
    bool done = false;
};
} // namespace

class ApplicationAsyncTest : public ScriptedFrameTest
{
protected:
    void SetUp() override
    {
        ScriptedFrameTest::SetUp();
        m_Behaviour = &AddBehaviour(NewGameObject("Waiter"), "LifecycleProbe");
        m_Operation = new FakeOperation();
        m_Handle = NewManagedObject(GetMonoManager().GetCommonClasses().asyncOperation);
        ASSERT_NE(m_Handle, nullptr);
        // The handle takes over the operation's first reference.
        Field(m_Handle) = m_Operation;
        m_Operation->AddRef(); // the test's own, so the operation outlives the handle
    }
    void TearDown() override
    {
        AsyncOperation_InternalDestroy(m_Handle);
        EXPECT_EQ(Field(m_Handle), nullptr);
        EXPECT_EQ(m_Operation->GetReferenceCount(), 1);
        m_Operation->Release();
        ScriptedFrameTest::TearDown();
    }

    static AsyncOperation*& Field(MonoObject* handle)
    {
        return *reinterpret_cast<AsyncOperation**>(reinterpret_cast<char*>(handle) + sizeof(MonoObject));
    }
    // A coroutine whose only step yields the handle: an array's enumerator.
    void StartYieldingTheHandle()
    {
        MonoArray* steps = mono_array_new(mono_domain_get(), mono_get_object_class(), 1);
        mono_array_setref(steps, 0, m_Handle);
        MonoMethod* getEnumerator =
            mono_class_get_method_from_name(mono_get_array_class(), "GetEnumerator", 0);
        MonoObject* enumerator = mono_runtime_invoke(getEnumerator, steps, nullptr, nullptr);
        m_Behaviour->StartCoroutineManaged(enumerator);
    }
    int RunningCoroutines()
    {
        List<Coroutine>& list = m_Behaviour->GetActiveCoroutines();
        int count = 0;
        for (ListNode<Coroutine>* node = list.front(); node != list.end(); node = node->GetNext())
            ++count;
        return count;
    }

    MonoBehaviour* m_Behaviour = nullptr;
    FakeOperation* m_Operation = nullptr;
    MonoObject* m_Handle = nullptr;
};

TEST_F(ApplicationAsyncTest, AYieldedOperationResumesTheCoroutineOnlyThroughItsCallback)
{
    StartYieldingTheHandle();
    EXPECT_TRUE(m_Operation->HasCoroutineCallback());
    EXPECT_EQ(m_Operation->GetReferenceCount(), 3); // handle, test, waiting coroutine
    Frame();
    Frame();
    EXPECT_EQ(RunningCoroutines(), 1);

    m_Operation->done = true;
    m_Operation->InvokeCoroutine();
    EXPECT_EQ(RunningCoroutines(), 0);
    EXPECT_EQ(m_Operation->GetReferenceCount(), 2);
}

TEST_F(ApplicationAsyncTest, ADoneOperationResumesNextFrameAndASecondWaiterIsRefused)
{
    StartYieldingTheHandle();
    LogCapture log;
    StartYieldingTheHandle();
    EXPECT_TRUE(
        log.Contains("This asynchronous operation is already being yielded from another coroutine. An "
                     "asynchronous operation can only be yielded once."));
    Frame();
    EXPECT_EQ(RunningCoroutines(), 1); // the refused one went on the next frame and ended

    m_Operation->done = true;
    m_Operation->InvokeCoroutine();
    EXPECT_EQ(RunningCoroutines(), 0);

    StartYieldingTheHandle();
    EXPECT_FALSE(m_Operation->HasCoroutineCallback());
    EXPECT_EQ(RunningCoroutines(), 1);
    Frame();
    EXPECT_EQ(RunningCoroutines(), 0);
}

// Stopping frees the waiting record at once (it gives back its reference on
// the operation) and withdraws its callback: the operation's completion later
// resumes nothing and logs nothing.
TEST_F(ApplicationAsyncTest, StoppedCoroutineIsReleasedAndTheOperationDoesNotCallItBack)
{
    StartYieldingTheHandle();
    EXPECT_EQ(m_Operation->GetReferenceCount(), 3);
    LogCapture log;
    m_Behaviour->StopAllCoroutines();
    EXPECT_EQ(RunningCoroutines(), 0);
    EXPECT_FALSE(m_Operation->HasCoroutineCallback());
    EXPECT_EQ(m_Operation->GetReferenceCount(), 2);

    m_Operation->done = true;
    m_Operation->InvokeCoroutine();
    Frame();
    EXPECT_EQ(log.Count(), 0u) << (log.Count() ? log.Messages()[0].message : "");
    // The start's managed "Coroutine" object frees the record when it is finalised.
    CallStatic(ScriptClass("CallLog"), "CollectGarbage", nullptr, 0);
}

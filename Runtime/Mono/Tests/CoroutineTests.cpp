#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Platform/RunLoop.h"
#include "Platform/Tests/LocalHttpServer.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/Tests/Support/ScriptingTestSupport.h"
#include "Tests/Support/LogCapture.h"

class CoroutineTest : public ScriptedFrameTest
{
protected:
    // CoroutineProbe.Run(which) on the behaviour.
    void Run(MonoBehaviour& behaviour, const char* which)
    {
        void* arguments[] = {mono_string_new(mono_domain_get(), which)};
        MonoObject* exception = nullptr;
        mono_runtime_invoke(behaviour.FindMethod("Run"), behaviour.GetInstance(), arguments, &exception);
        EXPECT_EQ(exception, nullptr);
    }
};

TEST_F(CoroutineTest, StartAsACoroutineResumesAtEachYieldInstructionsPoint)
{
    AddBehaviour(NewGameObject("Probe"), "StartCoroutineProbe");
    // The queued start runs at the frame's start point, before the fixed step (0.02 s frames
    // on the 0.02 s fixed step: one a frame) and the Update pass.
    Frame();
    EXPECT_EQ(TakeCallLog(), "Start begins,FixedUpdate,Update");
    // WaitForSeconds(0) started in frame 1 resumes in frame 2, after the Update pass.
    Frame();
    EXPECT_EQ(TakeCallLog(), "FixedUpdate,Update,after WaitForSeconds(0)");
    // Null: the next frame; the end of that frame follows within the frame.
    Frame();
    EXPECT_EQ(TakeCallLog(), "FixedUpdate,Update,after null,after end of frame");
    Frame();
    EXPECT_EQ(TakeCallLog(), "FixedUpdate,after fixed update,Update");
}

// Started at a frame's start, at time t: 0.02 s frames reach t + 0.05 in the third frame after.
TEST_F(CoroutineTest, WaitForSecondsResumesOnceItsTimeHasCome)
{
    AddBehaviour(NewGameObject("Probe"), "SecondsProbe");
    Frame();
    EXPECT_EQ(TakeCallLog(), "waits 0.05 s");
    Frame();
    Frame();
    EXPECT_EQ(TakeCallLog(), "");
    Frame();
    EXPECT_EQ(TakeCallLog(), "resumed");
}

// The managed "Coroutine" objects the script dropped are finalised while their
// records still run, and again after the records finished.
TEST_F(CoroutineTest, CollectedCoroutineObjectsLeaveRunningRecordsAlone)
{
    MonoBehaviour& behaviour = AddBehaviour(NewGameObject("Probe"), "CoroutineProbe");
    Run(behaviour, "stop all");
    EXPECT_EQ(TakeCallLog(), "a 0,b 0");
    CallStatic(ScriptClass("CallLog"), "CollectGarbage", nullptr, 0);
    for (int frame = 0; frame < 5; ++frame)
        Frame();
    EXPECT_EQ(TakeCallLog(), "a 1,b 1,a 2,b 2,a 3,b 3,a 4,b 4,a done,b done,waiter of b resumed");
    EXPECT_TRUE(behaviour.GetActiveCoroutines().empty());
    CallStatic(ScriptClass("CallLog"), "CollectGarbage", nullptr, 0);
    Frame();
    EXPECT_EQ(TakeCallLog(), "");
}

TEST_F(CoroutineTest, TrackedReferencesCompareTheirRecords)
{
    EXPECT_EQ(CallStaticString(ScriptClass("Handle"), "Compare", nullptr, 0),
              "True True False True True False True");
}

TEST_F(CoroutineTest, CoroutineThatNeverWaitsRunsInsideItsStart)
{
    MonoBehaviour& behaviour = AddBehaviour(NewGameObject("Probe"), "CoroutineProbe");
    Run(behaviour, "immediate");
    EXPECT_EQ(TakeCallLog(), "immediate ran,returned null");
    EXPECT_TRUE(behaviour.GetActiveCoroutines().empty());
}

TEST_F(CoroutineTest, OnlyOneCoroutineMayWaitForAnother)
{
    MonoBehaviour& behaviour = AddBehaviour(NewGameObject("Probe"), "CoroutineProbe");
    LogCapture log;
    Run(behaviour, "awaited twice");
    EXPECT_EQ(TakeCallLog(), "inner 0");
    EXPECT_TRUE(log.Contains("Another coroutine is already waiting for this coroutine!\nCurrently only one "
                             "coroutine can wait for another coroutine!"));
    Frame();
    EXPECT_EQ(TakeCallLog(), "inner 1");
    // The first waiter resumes at once when the awaited one ends; the second never does.
    Frame();
    EXPECT_EQ(TakeCallLog(), "inner done,first waiter resumed");
    Frame();
    Frame();
    EXPECT_EQ(TakeCallLog(), "");
    EXPECT_TRUE(behaviour.GetActiveCoroutines().empty());
}

TEST_F(CoroutineTest, YieldingAFinishedCoroutineGoesOnAtOnce)
{
    MonoBehaviour& behaviour = AddBehaviour(NewGameObject("Probe"), "CoroutineProbe");
    Run(behaviour, "finished");
    EXPECT_EQ(TakeCallLog(), "short 0");
    Frame();
    EXPECT_EQ(TakeCallLog(), "short done");
    // The same frame: no wait for a coroutine that has finished.
    Frame();
    EXPECT_EQ(TakeCallLog(), "yielding the finished one,went on at once");
}

TEST_F(CoroutineTest, ExceptionEndsTheCoroutineAndIsLogged)
{
    MonoBehaviour& behaviour = AddBehaviour(NewGameObject("Probe"), "CoroutineProbe");
    LogRecorder recorder;
    Run(behaviour, "throws");
    EXPECT_EQ(TakeCallLog(), "before throw");
    Frame();
    EXPECT_NE(recorder.Find("the coroutine failed"), nullptr);
    EXPECT_TRUE(behaviour.GetActiveCoroutines().empty());
    Frame();
    EXPECT_EQ(TakeCallLog(), "");
}

// Stopping releases every record: the waiting one without running again.
TEST_F(CoroutineTest, StopAllAndDeactivationEndEveryCoroutine)
{
    const struct
    {
        const char* how;
    } cases[] = {{"script"}, {"deactivation"}, {"destruction"}};
    for (const auto& c : cases)
    {
        Zorva::GameObject& gameObject = NewGameObject("Probe");
        MonoBehaviour& behaviour = AddBehaviour(gameObject, "CoroutineProbe");
        Run(behaviour, "stop all");
        EXPECT_EQ(TakeCallLog(), "a 0,b 0") << c.how;
        Frame();
        EXPECT_EQ(TakeCallLog(), "a 1,b 1") << c.how;
        EXPECT_EQ(behaviour.GetActiveCoroutines().Size(), 3) << c.how;
        if (std::string(c.how) == "script")
        {
            MonoObject* exception = nullptr;
            mono_runtime_invoke(behaviour.FindMethod("Stop"), behaviour.GetInstance(), nullptr, &exception);
            EXPECT_TRUE(behaviour.GetActiveCoroutines().empty()) << c.how;
        }
        else if (std::string(c.how) == "deactivation")
        {
            gameObject.Deactivate(kDeactivateFromScript);
            EXPECT_TRUE(behaviour.GetActiveCoroutines().empty()) << c.how;
        }
        else
            DestroyObjectAndComponents(&gameObject, true);
        Frame();
        Frame();
        EXPECT_EQ(TakeCallLog(), "") << c.how;
    }
}

// A coroutine waiting for a download is resumed by the download's poll in the
// delayed-call queue. Stopping the coroutines cancels that poll with the
// record's last reference, so the download ending later resumes nothing.
TEST_F(CoroutineTest, StoppedCoroutineWaitingForADownloadStaysStoppedWhenTheDownloadEnds)
{
    LocalHttpServer server(
        [](const HttpTestRequest&)
        {
            HttpTestResponse response;
            response.body = std::string(3000, 'd');
            response.chunkSize = 1000;
            response.chunkDelayMs = 100;
            return response;
        });
    MonoBehaviour& behaviour = AddBehaviour(NewGameObject("Probe"), "DownloadProbe");
    Frame();
    const size_t idle = GetDelayedCallManager()->GetPendingCount();
    void* url[] = {mono_string_new(mono_domain_get(), server.Url("/slow").c_str())};
    MonoObject* exception = nullptr;
    mono_runtime_invoke(behaviour.FindMethod("Fetch"), behaviour.GetInstance(), url, &exception);
    ASSERT_EQ(exception, nullptr);
    EXPECT_EQ(TakeCallLog(), "waiting for the download");
    Frame();
    EXPECT_EQ(behaviour.GetActiveCoroutines().Size(), 1);
    EXPECT_EQ(GetDelayedCallManager()->GetPendingCount(), idle + 1);

    LogCapture log;
    mono_runtime_invoke(behaviour.FindMethod("Stop"), behaviour.GetInstance(), nullptr, &exception);
    EXPECT_TRUE(behaviour.GetActiveCoroutines().empty());
    EXPECT_EQ(GetDelayedCallManager()->GetPendingCount(), idle);

    auto isDone = [&]
    {
        MonoObject* answer =
            mono_runtime_invoke(behaviour.FindMethod("IsDownloadDone"), behaviour.GetInstance(), nullptr, nullptr);
        return answer != nullptr && *static_cast<MonoBoolean*>(mono_object_unbox(answer)) != 0;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!isDone() && std::chrono::steady_clock::now() < deadline)
    {
        RunMainRunLoopOnce();
        Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(isDone());
    for (int frame = 0; frame < 3; ++frame)
        Frame();
    EXPECT_EQ(TakeCallLog(), "");
    EXPECT_EQ(log.Count(), 0u) << (log.Count() ? log.Messages()[0].message : "");
    mono_runtime_invoke(behaviour.FindMethod("Forget"), behaviour.GetInstance(), nullptr, &exception);
    // The dropped managed "Coroutine" object frees the record when it is finalised.
    CallStatic(ScriptClass("CallLog"), "CollectGarbage", nullptr, 0);
}

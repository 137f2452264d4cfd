/*
 * Runs the player loop one frame at a time on a clock that moves only when a test says so, and
 * checks which steps ran, in what order and how often. The fixture empties the manager slots,
 * fills those the tests use, and puts a counting manager in the physics slot. The trace callback
 * and the present hook are lambdas without captures, so they write to globals that setup clears
 * for each test. Frame ties it together: it advances the clock, clears the trace, runs the loop
 * and returns the steps of that frame alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Platform/Clock.h"
#include "Platform/UserDefaults.h"
#include "PlatformDependent/iPhonePlayer/ScreenManager.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/DeviceInput/InputManager.h"
#include "Runtime/DeviceInput/Tests/ManagerTestSupport.h"
#include "Runtime/DeviceInput/TimeManager.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerLevelLoading.h"
#include "Runtime/Misc/PlayerSubsystemHooks.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Tests/Support/LogCapture.h"

namespace
{
enum
{
    ClassID_CountingPhysicsManager = 189,
};

// Stands in the physics manager's slot and counts its loop hooks.
class CountingPhysicsManager : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(CountingPhysicsManager, GlobalGameManager)
public:
    CountingPhysicsManager(BaseAllocator* allocator, ObjectCreationMode mode)
        : GlobalGameManager(allocator, mode)
    {
    }
    void BeforeFixedSteps() override { ++beforeFixedSteps; }
    void FixedStep() override { ++fixedSteps; }
    void AfterFixedSteps() override { ++afterFixedSteps; }
    // The counters are never reset, but each test gets a new manager, so they hold totals since
    // that test began.
    int beforeFixedSteps = 0;
    int fixedSteps = 0;
    int afterFixedSteps = 0;
};
IMPLEMENT_CLASS(CountingPhysicsManager)

std::vector<std::string> gTrace;
int gPresents = 0;

class PlayerLoopTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        // Gives TestRecorder a handler for the quit message, which the quit test relies on to see
        // it arrive.
        SetUpObjectModel(
            [] { RegisterMessageCallback(ClassID_TestRecorder, kOnApplicationQuit, &TestRecorder::RecordMessage); });
        // The class must be registered before the registry is initialised, and the class IDs
        // filled in before the loop below reads them to create the default managers.
        RegisterClass_CountingPhysicsManager();
        InitializeClassRegistry();
        GetManagerTable().FillClassIDs();
        // Starts from empty slots, so that no manager left by another test is picked up.
        for (int slot = 0; slot < kManagerCount; ++slot)
            SetGameManager(slot, nullptr);
        for (int slot : {kPlayerSettings, kInputManager, kTimeManager, kDelayedCallManager, kQualitySettings})
            SetGameManager(slot, CreateDefaultGameManager(GetManagerTable().classIDs[slot]));
        m_Physics = CreateForTests<CountingPhysicsManager>();
        SetGameManager(kPhysicsManager, m_Physics);
        InitScreenManager();

        ResetPlayerForTests();
        GetPlayerSubsystemHooks() = PlayerSubsystemHooks();
        GetPlayerSubsystemHooks().presentFrame = [] { ++gPresents; };
        gPresents = 0;
        gTrace.clear();
        SetPlayerLoopTrace([](const char* step) { gTrace.push_back(step); });
        GetTimeManager()->ResetTime();
    }
    void TearDown() override
    {
        // The trace and the hooks go first, so nothing torn down below can call back into this
        // test.
        SetPlayerLoopTrace(nullptr);
        GetPlayerSubsystemHooks() = PlayerSubsystemHooks();
        DestroyPreloadManager();
        ReleaseScreenManager();
        for (int slot = 0; slot < kManagerCount; ++slot)
            if (GameManager* manager = GetGameManager(slot))
                DestroyObject(manager);
        ResetPlayerForTests();
        ObjectModelTest::TearDown();
    }

    // One frame whose clock moved by the given seconds; answers that frame's trace.
    std::vector<std::string> Frame(double seconds)
    {
        m_Clock.AdvanceSeconds(seconds);
        gTrace.clear();
        // The trace is cleared after the clock moves and before the loop runs. The result is a
        // copy, so a later frame does not change a trace a test still holds.
        EXPECT_TRUE(PlayerLoop());
        return gTrace;
    }
    static int Count(const std::vector<std::string>& trace, const std::string& step)
    {
        return static_cast<int>(std::count(trace.begin(), trace.end(), step));
    }
    // The behaviour keeps the address of the log, so the log must outlive the last frame that runs
    // it.
    TestBehaviour& NewBehaviour(const char* label, std::vector<std::string>& log)
    {
        TestBehaviour& behaviour = Attach<TestBehaviour>(NewGameObject(label));
        behaviour.label = label;
        behaviour.callLog = &log;
        return behaviour;
    }

    // Each source is declared before the scope that refers to it. Members are destroyed in reverse
    // order, so the scope ends while its source still exists.
    FakeTimeSource m_Clock;
    ScopedTimeSource m_ClockScope{m_Clock};
    UserDefaults m_Store{""};
    ScopedStandardUserDefaults m_StoreScope{m_Store};
    CountingPhysicsManager* m_Physics = nullptr;
};
} // namespace

TEST_F(PlayerLoopTest, TheFirstFramePresentsNothingAndEveryLaterFramePresentsOnce)
{
    const std::vector<std::string> first = Frame(0.02);
    EXPECT_EQ(gPresents, 0);
    // Count compares whole strings, so the skipped entry is not also counted as a present on the
    // next line.
    EXPECT_EQ(Count(first, "PlayerPresentFrame skipped"), 1);
    EXPECT_EQ(Count(first, "PlayerPresentFrame"), 0);
    for (int frame = 2; frame <= 4; ++frame)
    {
        const std::vector<std::string> trace = Frame(0.02);
        // The first frame adds nothing, so frame 2 gives a total of 1 and frame 4 a total of 3.
        EXPECT_EQ(gPresents, frame - 1);
        EXPECT_EQ(Count(trace, "PlayerPresentFrame"), 1);
        ASSERT_GE(trace.size(), 2u);
        EXPECT_EQ(trace[1], "PlayerPresentFrame"); // right after the cursor check, before any time passes
    }
}

TEST_F(PlayerLoopTest, AFrameOwingThreeFixedStepsRunsTheFixedBodyThreeTimes)
{
    std::vector<std::string> log;
    NewBehaviour("mover", log);
    Frame(0.02); // the first frame after a reset keeps time 0
    Frame(0.02); // then one nominal step
    // The two warm-up frames have already moved these counters, so the checks below compare
    // differences.
    const int beforeFixed = m_Physics->beforeFixedSteps, fixed = m_Physics->fixedSteps;
    log.clear();

    const std::vector<std::string> trace = Frame(0.06);
    // With a step of 0.02 s, the 0.06 s just added owe three steps.
    EXPECT_EQ(GetPlayerFrameStats().fixedStepCount, 3);
    EXPECT_EQ(m_Physics->beforeFixedSteps - beforeFixed, 1);
    EXPECT_EQ(m_Physics->fixedSteps - fixed, 3);
    // This is a total, not a difference: two warm-up frames and this one make 3, and only by
    // coincidence does that equal the number of fixed steps.
    EXPECT_EQ(m_Physics->afterFixedSteps, 3); // once a frame, whatever the count
    EXPECT_EQ(Count(trace, "FixedBehaviourManager"), 3);
    EXPECT_EQ(Count(trace, "DelayedCallManager::RunDueCalls(1)"), 3);
    // The order matters too: all the fixed calls come before the single per-frame update.
    EXPECT_EQ(log, (std::vector<std::string>{"fixed mover", "fixed mover", "fixed mover", "mover"}));

    // A clock that does not move owes no fixed step.
    Frame(0.0);
    EXPECT_EQ(GetPlayerFrameStats().fixedStepCount, 0);
    // The fourth frame ran no fixed step, yet the hook after the fixed steps was still called
    // once.
    EXPECT_EQ(m_Physics->afterFixedSteps, 4);
}

TEST_F(PlayerLoopTest, ANestedCallIsRefusedAndTheOuterFrameCompletes)
{
    std::vector<std::string> log;
    TestBehaviour& behaviour = NewBehaviour("reentrant", log);
    // The refused call still returns true. A refusal shows only in the logged error and in the
    // steps that are absent from the trace.
    behaviour.onUpdate = [](TestBehaviour&) { EXPECT_TRUE(PlayerLoop()); };
    LogCapture capture;
    const std::vector<std::string> trace = Frame(0.02);

    int refusals = 0;
    for (const CapturedMessage& message : capture.Messages())
        if (message.message == "PlayerLoop called recursively!")
        {
            ++refusals;
            EXPECT_EQ(message.mode, kError);
        }
    EXPECT_EQ(refusals, 1);
    // The first frame after a reset runs one fixed step even though time stays at 0, and the
    // nested call adds no second entry.
    EXPECT_EQ(log, (std::vector<std::string>{"fixed reentrant", "reentrant"}));
    EXPECT_EQ(Count(trace, "UpdateCursorInsideWindow"), 1); // the nested call ran no step
    // The last step of a frame is present, so the outer frame went on to its end after the
    // refusal.
    EXPECT_EQ(trace.back(), "FrameBlockAllocator::Reset");

    // Without the nested call the next frame must log no refusal, which shows that the recursion
    // guard was released.
    behaviour.onUpdate = nullptr;
    capture.Clear();
    Frame(0.02);
    EXPECT_FALSE(capture.Contains("recursively"));
}

TEST_F(PlayerLoopTest, TextFieldFocusGainedDuringTheFrameResetsAllInput)
{
    // Only a change from no focus to focus within the frame drops the held key. In the second case
    // the field had focus already, so the hook changes nothing and the key stays held.
    struct Case
    {
        bool focusBeforeFrame;
        bool keyHeldAfterFrame;
    } cases[] = {{false, false}, {true, true}};
    for (const Case& c : cases)
    {
        InputManager& input = *GetInputManager();
        input.SetTextFieldInput(c.focusBeforeFrame);
        input.SetKeyState(kFirstMouseButtonKeyCode, true);
        GetPlayerSubsystemHooks().repaintGUI = [] { GetInputManager()->SetTextFieldInput(true); };
        Frame(0.02);
        EXPECT_EQ(input.IsKeyHeldOrPressed(kFirstMouseButtonKeyCode), c.keyHeldAfterFrame)
            << c.focusBeforeFrame;
        // Releases the key that the second case leaves held.
        input.SetKeyState(kFirstMouseButtonKeyCode, false);
    }
}

TEST_F(PlayerLoopTest, TargetFrameRate)
{
    // The default quality level syncs to every refresh of the 60 Hz screen, whatever the target.
    SetTargetFrameRate(30);
    EXPECT_EQ(ComputeTargetFrameRate(), 60);

    // Without quality settings there is no sync to the screen, so the requested target decides the
    // rate from here on.
    DestroyObject(GetGameManager(kQualitySettings));
    struct Case
    {
        // A target of -1 gives the upper limit of 1000, 2000 is cut down to it, and 0 comes back
        // as 0.
        int target;
        int expected;
    } cases[] = {{-1, 1000}, {2000, 1000}, {30, 30}, {0, 0}};
    for (const Case& c : cases)
    {
        SetTargetFrameRate(c.target);
        EXPECT_EQ(ComputeTargetFrameRate(), c.expected) << c.target;
    }
}

TEST_F(PlayerLoopTest, QuitSendsOnApplicationQuitAndAScriptMayCancelAnUnforcedQuit)
{
    // A cancel stops only the unforced quit. With force the quit goes through although the script
    // has cleared the flag.
    struct Case
    {
        bool force;
        bool cancel;
        bool quits;
    } cases[] = {{false, true, false}, {true, true, true}, {false, false, true}};
    for (const Case& c : cases)
    {
        Zorva::GameObject& listener = NewGameObject("Listener");
        TestRecorder& recorder = Attach<TestRecorder>(listener);
        bool managersAliveAtMessage = false;
        // The lambda refers to locals of this loop pass, so the listener has to be deleted before
        // the pass ends.
        recorder.onMessage = [&](TestRecorder&, const ReceivedMessage& message)
        {
            managersAliveAtMessage = GetTimeManager() != nullptr && GetInputManager() != nullptr;
            if (c.cancel && message.messageID == kOnApplicationQuit.messageID)
                GetInputManager()->SetShouldQuit(false);
        };
        SetPlayerPause(0);
        EXPECT_EQ(PlayerCleanup(false, c.force), c.quits) << c.force << c.cancel;
        EXPECT_EQ(recorder.MessagesOf(kOnApplicationQuit).size(), 1u);
        EXPECT_TRUE(managersAliveAtMessage);
        EXPECT_EQ(GetPlayerPauseState(), c.quits ? 2 : 0);
        // The flag is false before each call, so finding it true in the last case means
        // PlayerCleanup raised it. It does so before sending the message, or a script's cancel
        // would be overwritten.
        EXPECT_EQ(GetInputManager()->ShouldQuit(), !c.cancel); // a forced quit goes on without the flag
        // Puts the quit flag and the pause state back, since a completed quit leaves the state at
        // 2 and the next case must start from 0.
        GetInputManager()->SetShouldQuit(false);
        SetPlayerPauseStateDirectly(0);
        DeleteGameObjectAndComponents(listener);
    }
}

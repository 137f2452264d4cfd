/*
 * Steps scripted behaviours through their life and compares the exact order in which the engine
 * calls them. Tests add probe scripts to game objects, advance the engine with Frame and read a
 * comma-separated log that the scripts fill. TakeCallLog empties the log as it returns it, so an
 * expected string covers just what happened since the previous read. Messages, scripts that cannot
 * be used, the tie between a behaviour and its managed instance, and the direct-call path are
 * covered too.
 */
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/Tests/Support/ScriptingTestSupport.h"
#include "Runtime/Scripting/ManagedWrappers.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Tests/Support/LogCapture.h"

class MonoBehaviourTest : public ScriptedFrameTest
{
};

TEST_F(MonoBehaviourTest, LifeCycleRunsInTheEnginesOrder)
{
    Zorva::GameObject& gameObject = NewGameObject("Probe");
    MonoBehaviour& behaviour = AddBehaviour(gameObject, "LifecycleProbe");
    // Registration calls OnEnable, and Awake before it.
    EXPECT_EQ(TakeCallLog(), ".ctor,Awake,OnEnable");
    EXPECT_TRUE(behaviour.IsAwake());

    Frame();
    EXPECT_EQ(TakeCallLog(), "Start,Update,LateUpdate");
    Frame();
    EXPECT_EQ(TakeCallLog(), "Update,LateUpdate");

    behaviour.SetEnabled(false);
    EXPECT_EQ(TakeCallLog(), "OnDisable");
    Frame();
    // An empty log shows that the frame made no call on the disabled behaviour; without the Frame
    // above, this would say nothing about updates.
    EXPECT_EQ(TakeCallLog(), "");
    behaviour.SetEnabled(true);
    EXPECT_EQ(TakeCallLog(), "OnEnable");

    // The behaviour was enabled again just before, so destruction has to disable it first:
    // OnDisable comes ahead of OnDestroy. Neither reference may be used after this line.
    DestroyObjectAndComponents(&gameObject, true);
    EXPECT_EQ(TakeCallLog(), "OnDisable,OnDestroy");
    Frame();
    EXPECT_EQ(TakeCallLog(), "");
}

TEST_F(MonoBehaviourTest, MainRunsBeforeStartAndAwakeComesAtOnceWhenAdded)
{
    AddBehaviour(NewGameObject("Probe"), "MainAndStart");
    EXPECT_EQ(TakeCallLog(), "Awake");
    // The queued start runs at the frame's start point even without an Update.
    Frame();
    EXPECT_EQ(TakeCallLog(), "Main,Start");
    Frame();
    EXPECT_EQ(TakeCallLog(), "");
}

TEST_F(MonoBehaviourTest, ScriptThatDestroysItsOwnObjectGetsNoFurtherCallsOfTheStep)
{
    Zorva::GameObject& other = NewGameObject("Other");
    AddBehaviour(other, "LifecycleProbe");
    AddBehaviour(NewGameObject("Destroyer"), "DestroysItselfInUpdate");
    AddBehaviour(NewGameObject("Early"), "DestroysItselfInStart");
    TakeCallLog();

    // The script goes on after its own destruction; the engine calls nothing more on it.
    Frame();
    // Read it by phases. The start step gives Other's Start, then Early's Start and its
    // destruction; the update step gives Other's Update, then Destroyer's; LateUpdate is left to
    // Other alone. Early logs no Update and Destroyer no LateUpdate, because each was gone by
    // then.
    EXPECT_EQ(TakeCallLog(), "Start,Early.Start,Early.OnDestroy,Update,Destroyer.Update,Destroyer.OnDisable,"
                             "Destroyer.OnDestroy,Destroyer after destroy,LateUpdate");
    Frame();
    EXPECT_EQ(TakeCallLog(), "Update,LateUpdate");
}

TEST_F(MonoBehaviourTest, MissingScriptIsReportedAndNeverCalled)
{
    Zorva::GameObject& gameObject = NewGameObject("Holder");
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
        CreateObjectFromClassID(ClassID_MonoBehaviour, 0, nullptr, kCreateObjectDefault));
    LogCapture log;
    gameObject.AttachComponent(*behaviour);
    behaviour->SetScript(PPtr<MonoScript>());
    EXPECT_TRUE(log.Contains("The referenced script on this Behaviour is missing!"));
    EXPECT_EQ(behaviour->GetInstance(), nullptr);
    Frame();
    EXPECT_EQ(TakeCallLog(), "");

    // A script whose class is abstract is reported when the instance would be made.
    log.Clear();
    behaviour->SetScript(PPtr<MonoScript>(&CreateScript("AbstractBehaviour")));
    EXPECT_TRUE(log.Contains("The class in script file named 'AbstractBehaviour' is abstract."));
    EXPECT_EQ(behaviour->GetInstance(), nullptr);
}

TEST_F(MonoBehaviourTest, MessagesReachScriptMethodsWithTheirValue)
{
    Zorva::GameObject& gameObject = NewGameObject("Receiver");
    MonoBehaviour& behaviour = AddBehaviour(gameObject, "MessageProbe");
    TakeCallLog();

    gameObject.SendMessageToComponents(kOnApplicationPause, MessageData::FromBool(true));
    gameObject.SendMessageToComponents(kLevelWasLoaded, MessageData::FromInt(3));
    gameObject.SendMessageToComponents(kOnPreCull, MessageData());
    EXPECT_EQ(TakeCallLog(), "pause True,level 3,pre cull");
    EXPECT_TRUE(gameObject.AnyComponentHandles(kOnPreCull));
    EXPECT_FALSE(gameObject.AnyComponentHandles(kOnPreRender));

    // A disabled behaviour still gets messages, except those that are not sent to disabled ones.
    behaviour.SetEnabled(false);
    gameObject.SendMessageToComponents(kOnPreCull, MessageData());
    gameObject.SendMessageToComponents(kLevelWasLoaded, MessageData::FromInt(4));
    EXPECT_EQ(TakeCallLog(), "level 4");

    // A message method that returns an enumerator runs as a coroutine.
    behaviour.SetEnabled(true);
    gameObject.SendMessageToComponents(kOnBecameVisible, MessageData());
    EXPECT_EQ(TakeCallLog(), "visible");
    // The coroutine's first part logged at once, inside the send; the rest waits for a frame to
    // resume it.
    Frame();
    EXPECT_EQ(TakeCallLog(), "visible next frame");
}

TEST_F(MonoBehaviourTest, CallWithAnArgumentTheMethodDoesNotTakeIsRefused)
{
    MonoBehaviour& behaviour = AddBehaviour(NewGameObject("Receiver"), "MessageProbe");
    TakeCallLog();
    // Boxing copies the value into a managed Int32 object, which is one argument. NoParameters
    // takes none, hence the 1 against 0 in the expected message, and the empty log at the end
    // shows the method was not entered.
    SInt32 value = 1;
    MonoObject* argument = mono_value_box(mono_domain_get(), mono_get_int32_class(), &value);
    LogCapture log;
    EXPECT_EQ(behaviour.InvokeMethod(behaviour.FindMethod("NoParameters"), nullptr, argument), nullptr);
    EXPECT_TRUE(log.Contains("Failed to call function NoParameters of class MessageProbe\nCalling function "
                             "NoParameters with 1 parameter but the function requires 0."));
    EXPECT_EQ(TakeCallLog(), "");
}

TEST_F(MonoBehaviourTest, DestructionReleasesTheInstance)
{
    Zorva::GameObject& gameObject = NewGameObject("Probe");
    MonoBehaviour& behaviour = AddBehaviour(gameObject, "LifecycleProbe");
    MonoObject* instance = behaviour.GetInstance();
    ASSERT_NE(instance, nullptr);
    // The tie runs both ways: the behaviour holds the instance, and the instance stores the native
    // pointer and the ID. Destruction must clear both stored values, since managed code can still
    // hold the instance when the native object is gone.
    EXPECT_EQ(GetManagedCachedPointer(instance), &behaviour);
    EXPECT_EQ(GetManagedInstanceID(instance), behaviour.GetInstanceID());
    DestroyObjectAndComponents(&gameObject, true);
    EXPECT_EQ(GetManagedCachedPointer(instance), nullptr);
    EXPECT_EQ(GetManagedInstanceID(instance), 0);
}

// With direct script calls on, the cached methods and the coroutines' enumerators
// are called through their direct-call thunks: the same calls in the same order.
TEST_F(MonoBehaviourTest, DirectCallsRunTheSameSteps)
{
    // The flag is global, so it is set before the scripts are added and put back at the end; left
    // on, it would change how later tests in the same process call scripts.
    gDirectScriptCallsEnabled = true;
    AddBehaviour(NewGameObject("Probe"), "LifecycleProbe");
    MonoBehaviour& coroutines = AddBehaviour(NewGameObject("Coroutines"), "StartCoroutineProbe");
    EXPECT_NE(coroutines.GetScript()->GetCompiledCode(kMethodUpdate), nullptr);
    EXPECT_EQ(TakeCallLog(), ".ctor,Awake,OnEnable");
    Frame();
    EXPECT_EQ(TakeCallLog(), "Start,Start begins,FixedUpdate,Update,Update,LateUpdate");
    Frame();
    // The resumed coroutine logs after both Updates and before LateUpdate, so even a wait of 0
    // seconds lasts until the next frame.
    EXPECT_EQ(TakeCallLog(), "FixedUpdate,Update,Update,after WaitForSeconds(0),LateUpdate");
    gDirectScriptCallsEnabled = false;
}

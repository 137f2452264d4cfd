// Animation events calling into script behaviours of the animated game object.
#include <mono/metadata/loader.h>
#include <mono/metadata/object.h>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/Component/Animation.h"
#include "Runtime/Animation/Component/AnimationEventCalls.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/Tests/Support/ScriptingTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Start of the message for a Half method whose parameters can't be filled. The class name, a full
// stop and a line break follow it.
const char* const kUnsupported = "Failed to call AnimationEvent Half of class ";

// Sends events straight to FireAnimationEvent, without playing the clip. The script classes each
// have a method called Half that writes to a call log, which the tests then compare.
class AnimationEventCallTest : public ScriptedFrameTest
{
protected:
    // Game objects go before the clips that their components use, and both go before the base
    // takes down the scripting side.
    void TearDown() override
    {
        // Game objects are kept as instance IDs, so one that no longer resolves is skipped instead
        // of being destroyed through a stale pointer.
        for (SInt32 instanceID : m_GameObjects)
            if (auto* gameObject = dynamic_zorva_cast<Zorva::GameObject>(InstanceIDToObject(instanceID)))
                DestroyObjectAndComponents(gameObject, true);
        m_GameObjects.clear();
        for (AnimationClip* clip : m_Clips)
            DestroyObject(clip);
        ScriptedFrameTest::TearDown();
    }

    // An animated game object with the behaviours in order and one state to send events from.
    Animation& Animated(const std::vector<const char*>& classes)
    {
        Zorva::GameObject& gameObject = NewGameObject("animated");
        // Behaviours are added in the order given, and the tests expect them to be called in that
        // order.
        for (const char* name : classes)
            AddBehaviour(gameObject, name);
        std::string error;
        auto* animation =
            static_cast<Animation*>(AddComponentToGameObject(gameObject, ClassID_Animation, nullptr, &error));
        EXPECT_NE(animation, nullptr) << error;
        m_Clip = static_cast<AnimationClip*>(
            CreateObjectFromClassID(ClassID_AnimationClip, 0, nullptr, kCreateObjectDefault));
        m_Clip->SetName("slide");
        m_Clips.push_back(m_Clip);
        animation->AddClip(m_Clip);
        // The states are built from the clips added so far, so this follows AddClip. Tests take
        // GetStates()[0] as the sender, which would not be there without this call.
        animation->CreateAnimationStates();
        return *animation;
    }
    // Each parameter has its own value, so the logged text shows which one was passed. The object
    // reference is left unset, which is what HalfObject logs as null.
    static AnimationEvent HalfEvent()
    {
        AnimationEvent event;
        event.time = 0.5f;
        event.functionName = "Half";
        event.data = "payload";
        event.floatParameter = 2.5f;
        event.intParameter = 7;
        return event;
    }

    AnimationClip* m_Clip = nullptr; // the last one made
    // A test may call Animated several times, and each call replaces m_Clip. This list keeps all
    // of them for TearDown.
    std::vector<AnimationClip*> m_Clips;
};

// The same event goes to six behaviours whose Half methods differ in their parameter. HalfFloat
// must log 2.5 and HalfInt 7 from one and the same record.
TEST_F(AnimationEventCallTest, ArgumentFollowsTheParameterType)
{
    const struct
    {
        const char* behaviour;
        const char* log;
    } cases[] = {
        {"HalfNone", "none"},           {"HalfFloat", "float:2.5"}, {"HalfInt", "int:7"},
        {"HalfString", "string:payload"}, {"HalfEnum", "enum:On"},  {"HalfObject", "object:null"},
    };
    for (const auto& c : cases)
    {
        Animation& animation = Animated({c.behaviour});
        AnimationEvent event = HalfEvent();
        // Created after the setup, so the count of zero covers just the call being tested.
        LogCapture log;
        EXPECT_TRUE(FireAnimationEvent(event, *animation.GetStates()[0], &animation)) << c.behaviour;
        // Taking the call log also empties it, so a case does not see the text of the one before.
        EXPECT_EQ(TakeCallLog(), c.log) << c.behaviour;
        EXPECT_EQ(log.Count(), 0u) << c.behaviour;
    }
    // A reference that resolves reaches the script as its wrapper.
    Animation& animation = Animated({"HalfObject"});
    AnimationEvent event = HalfEvent();
    event.objectReferenceParameter = PPtr<Object>(m_Clip);
    EXPECT_TRUE(FireAnimationEvent(event, *animation.GetStates()[0], &animation));
    EXPECT_EQ(TakeCallLog(), "object:slide");
}

TEST_F(AnimationEventCallTest, BehavioursAreCalledInOrderAndAnUnsupportedSignatureIsLoggedOnce)
{
    // The two classes with unsupported signatures stand between two good ones. HalfStringAgain is
    // reached only if a refused call does not end the loop over the behaviours.
    Animation& animation = Animated({"HalfString", "HalfTwoInts", "HalfVector", "HalfStringAgain"});
    AnimationEvent event = HalfEvent();
    LogCapture log;
    EXPECT_TRUE(FireAnimationEvent(event, *animation.GetStates()[0], &animation));
    EXPECT_EQ(TakeCallLog(), "string:payload,again:payload");
    ASSERT_EQ(log.Count(), 2u);
    const char* classes[] = {"HalfTwoInts", "HalfVector"};
    for (size_t i = 0; i < 2; ++i)
    {
        const CapturedMessage& message = log.Messages()[i];
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. The rest of the message is left open.
        EXPECT_EQ(message.message.rfind(std::string(kUnsupported) + classes[i] + ".\n", 0), 0u) << message.message;
        EXPECT_EQ(message.line, 117);
        EXPECT_EQ(message.file, "Runtime/Animation/AnimationEvent");
    }
}

// The two cases differ in their result: an event without a function name returns true, while an
// inactive game object returns false. Neither reaches the script.
TEST_F(AnimationEventCallTest, InactiveObjectsAndEmptyNamesCallNothing)
{
    Animation& animation = Animated({"HalfNone"});
    AnimationEvent unnamed = HalfEvent();
    unnamed.functionName.clear();
    EXPECT_TRUE(FireAnimationEvent(unnamed, *animation.GetStates()[0], &animation));
    EXPECT_EQ(TakeCallLog(), "");

    AnimationEvent event = HalfEvent();
    animation.GetGameObject()->Deactivate(0);
    EXPECT_FALSE(FireAnimationEvent(event, *animation.GetStates()[0], &animation));
    EXPECT_EQ(TakeCallLog(), "");
}

// HalfEvent takes the event object itself and keeps it. During the call the object finds its
// native record; after the call it must not, because the record may not live as long as the
// script's object.
TEST_F(AnimationEventCallTest, AnEventObjectReachesTheRecordOnlyDuringTheCall)
{
    Animation& animation = Animated({"HalfEvent"});
    AnimationEvent event = HalfEvent();
    EXPECT_TRUE(FireAnimationEvent(event, *animation.GetStates()[0], &animation));
    EXPECT_EQ(TakeCallLog(), "event record:True");
    // The sender is set for the length of the call and cleared on the way out.
    EXPECT_EQ(event.stateSender, nullptr);
    // Asks the script about the event object it kept, now that the call has returned.
    EXPECT_EQ(CallStaticString(ScriptClass("HalfEvent"), "KeptRecord", nullptr, 0), "False");
}

// The script calls DestroyTheClip without arguments, so the clip to destroy is handed over here.
AnimationClip* gClipToDestroy = nullptr;
void DestroyTheClip()
{
    DestroyObject(gClipToDestroy);
    gClipToDestroy = nullptr;
}

// The first handler destroys the clip in the middle of the loop over behaviours.
// FireAnimationEvent has to notice this through the state, whose clip is then null, and return
// without calling HalfString or touching the record.
TEST_F(AnimationEventCallTest, AHandlerThatDestroysTheClipEndsTheCallsAndTheRecordIsNotTouchedAgain)
{
    // The registration lasts for the whole process, so a repeated run of this test must not make
    // it again.
    static bool registered = false;
    if (!registered)
        mono_add_internal_call("HalfDestroysClip::DestroyTheClip",
                               reinterpret_cast<const void*>(&DestroyTheClip));
    registered = true;
    Animation& animation = Animated({"HalfDestroysClip", "HalfString"});
    AnimationState& state = *animation.GetStates()[0];
    gClipToDestroy = m_Clip;
    // The clip made last is the one the script destroys. Left in the list, it would be destroyed a
    // second time in TearDown.
    m_Clips.pop_back();
    // The record stands for one of the clip's own: once the clip is gone, nothing may write to it.
    AnimationEvent event = HalfEvent();
    EXPECT_TRUE(FireAnimationEvent(event, state, &animation));
    EXPECT_EQ(TakeCallLog(), "clip destroyed") << "the next behaviour is not called";
    EXPECT_EQ(state.GetClip(), nullptr);
    // A call that ends normally clears this field, as the test above shows. Finding the state
    // still there proves that nothing was written after the clip went.
    EXPECT_EQ(event.stateSender, &state) << "written after its clip was destroyed";
    event.stateSender = nullptr;
}

// HalfThrows comes first, so the routine's log entry also shows that an exception in one behaviour
// does not keep the next from being called.
TEST_F(AnimationEventCallTest, ExceptionsAreLoggedAndEnumeratorsRunAsCoroutines)
{
    Animation& animation = Animated({"HalfThrows", "HalfRoutine"});
    AnimationEvent event = HalfEvent();
    LogRecorder recorder;
    EXPECT_TRUE(FireAnimationEvent(event, *animation.GetStates()[0], &animation));
    const RecordedLog* entry = recorder.Find("InvalidOperationException: event failed");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->logType, 4);
    EXPECT_EQ(TakeCallLog(), "routine start");
    // The part of the routine up to its first yield ran inside the event call. The rest needs a
    // frame to pass.
    Frame();
    EXPECT_EQ(TakeCallLog(), "routine resumed");
}
} // namespace

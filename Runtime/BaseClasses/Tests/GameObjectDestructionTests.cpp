/*
 * Checks the immediate removal of components and game objects: what is refused and with which
 * message, which callbacks run and in what order, and what is left afterwards.
 * DestroyObjectAndComponents is the main entry; its second argument, when true, skips the check
 * that CheckComponentRemovable makes. DeleteGameObjectAndComponents is the silent way, which runs
 * no callbacks. Pointers dangle once an object is gone, so tests note instance IDs beforehand and
 * ask for those.
 */
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/InstanceID.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/Tests/FakeScriptHost.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Tests/Support/LogCapture.h"

using Zorva::Component;
using Zorva::GameObject;

namespace
{
const char kMultipleTimes[] = "Destroying object multiple times. Don't use DestroyImmediate on the same "
                              "object in OnDisable or OnDestroy.";

class DestroyTest : public ObjectModelTest
{
protected:
    // Looks the ID up instead of touching the object, which may already have been freed.
    bool IsAlive(SInt32 instanceID) { return InstanceIDToObject(instanceID) != nullptr; }
};
} // namespace

TEST_F(DestroyTest, ARequiredComponentCannotBeRemovedWhileItIsTheOnlyOne)
{
    GameObject& gameObject = NewGameObject("Door");
    // The game object starts empty. Adding the joint brings in a Transform at index 0 and the
    // Rigidbody at index 1 ahead of the joint itself.
    AddComponentToGameObject(gameObject, ClassID_HingeJoint, nullptr, nullptr);
    Component* rigidbody = gameObject.GetComponentAtIndex(1);
    const SInt32 rigidbodyID = rigidbody->GetInstanceID();

    LogCapture log;
    DestroyObjectAndComponents(rigidbody, false);
    EXPECT_TRUE(IsAlive(rigidbodyID));
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Messages()[0].message, "Can't remove Rigidbody because HingeJoint depends on it");
    // The error is logged against the component that was to be removed, not against the joint that
    // needs it.
    EXPECT_EQ(log.Messages()[0].instanceID, rigidbodyID);
    EXPECT_EQ(log.Messages()[0].mode, kError);

    // With a second rigid body on the game object the first may go.
    AttachClass(gameObject, ClassID_Rigidbody);
    // A successful check must empty the text, so an old error cannot be taken for a new one.
    std::string error = "stale";
    EXPECT_TRUE(CheckComponentRemovable(*rigidbody, &error));
    EXPECT_EQ(error, "");
    DestroyObjectAndComponents(rigidbody, false);
    EXPECT_FALSE(IsAlive(rigidbodyID));
    // The first rigid body, at index 1, is the one that went; the second had been appended after
    // the joint.
    EXPECT_EQ(ClassNames(gameObject), (std::vector<std::string>{"Transform", "HingeJoint", "Rigidbody"}));
}

TEST_F(DestroyTest, TheTransformGoesOnlyWithoutTheRemovalCheck)
{
    GameObject& gameObject = NewGameObject("Rooted");
    Component& transform = AttachClass(gameObject, ClassID_Transform);
    LogCapture log;
    DestroyObjectAndComponents(&transform, false);
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Messages()[0].message,
              "Can't destroy Transform component. If you want to destroy the game object please call "
              "'Destroy' on the "
              "game object instead. Destroying the transform component is not allowed.");
    EXPECT_EQ(gameObject.GetComponentCount(), 1);

    // With the check skipped the transform goes like any other component, and the log count stays
    // at the one message from before.
    DestroyObjectAndComponents(&transform, true);
    EXPECT_EQ(gameObject.GetComponentCount(), 0);
    EXPECT_EQ(log.Count(), 1u);
}

TEST_F(DestroyTest, ScriptsThatRequireAComponentAreNamedAsDependents)
{
    FakeScriptHost host;
    FakeClass rigidbodyClass{"ZorvaEngine", "Rigidbody"};
    FakeClass helperClass{"", "Helper"};
    FakeClass moverClass{"", "Mover"};
    // Without this the host reports no requirements and the list below is never read.
    moverClass.requiresNothing = false;
    moverClass.required = {&rigidbodyClass, &helperClass};
    // Ties the native class to the fake one, so a requirement written as a script class can be met
    // by an engine component.
    host.engineClasses[ClassID_Rigidbody] = &rigidbodyClass;
    FakeScript helper{"Helper", 0, false, &helperClass};
    FakeScript mover{"Mover", 0, false, &moverClass};
    // A required script class is only known by its class, so the host must be able to find
    // Helper's script through this list.
    host.registeredScripts = {&helper, &mover};

    GameObject& gameObject = NewGameObject("Scripted");
    AddComponentToGameObject(gameObject, ClassID_MonoBehaviour, AsScript(mover), nullptr);
    // Transform, Rigidbody, Helper and Mover: what Mover requires is added before Mover, in the
    // order of its list.
    ASSERT_EQ(gameObject.GetComponentCount(), 4);
    Component& rigidbody = *gameObject.GetComponentAtIndex(1);
    Component& helperBehaviour = *gameObject.GetComponentAtIndex(2);

    std::string error;
    EXPECT_FALSE(CheckComponentRemovable(rigidbody, &error));
    EXPECT_EQ(error, "Can't remove Rigidbody because Mover (Script) depends on it");
    EXPECT_FALSE(CheckComponentRemovable(helperBehaviour, &error));
    EXPECT_EQ(error, "Can't remove Helper (Script) because Mover (Script) depends on it");
    EXPECT_EQ(ComponentDisplayName(helperBehaviour), "Helper (Script)");
    EXPECT_EQ(ComponentDisplayName(rigidbody), "Rigidbody");

    // A second behaviour of the same script class is a twin: one of them may go.
    Component* second = ProduceComponent(gameObject, ClassID_MonoBehaviour, AsScript(helper), nullptr);
    EXPECT_TRUE(CheckComponentRemovable(helperBehaviour, &error));
    // One being destroyed already is refused.
    host.beingDestroyed.insert(second);
    LogCapture log;
    DestroyObjectAndComponents(second, false);
    EXPECT_TRUE(log.Contains(kMultipleTimes));
    // The four from before plus the second Helper: the refused removal took nothing away.
    EXPECT_EQ(gameObject.GetComponentCount(), 5);
}

TEST_F(DestroyTest, RemovalDeactivatesAndAnnouncesBeforeDetaching)
{
    GameObject& gameObject = NewGameObject("Host");
    TestRecorder& recorder = Attach<TestRecorder>(gameObject);
    // A mask other than zero, so the zero checked at the end shows that the removal recomputed it.
    recorder.messageMask = 16;
    gameObject.RefreshSupportedMessages();
    std::vector<std::string> events;
    recorder.onDeactivate = [&](TestRecorder&, int mode)
    { events.push_back("deactivate " + std::to_string(mode)); };
    // Notes whether the game object can still be reached from the callback, which holds only if
    // detaching comes later.
    recorder.onWillBeDestroyed = [&](TestRecorder& self)
    { events.push_back(self.GetGameObject() ? "destroying attached" : "destroying detached"); };
    const SInt32 id = recorder.GetInstanceID();
    DestroyObjectAndComponents(&recorder, false);
    EXPECT_EQ(events, (std::vector<std::string>{"deactivate 2", "destroying attached"}));
    EXPECT_FALSE(IsAlive(id));
    EXPECT_EQ(gameObject.GetComponentCount(), 0);
    EXPECT_EQ(gameObject.GetSupportedMessageMask(), 0u);

    // On an inactive game object there is no deactivation.
    GameObject& inactive = NewGameObject("Inactive", false);
    TestRecorder& quiet = Attach<TestRecorder>(inactive);
    DestroyObjectAndComponents(&quiet, false);
    EXPECT_EQ(inactive.GetComponentCount(), 0);

    // A component on no game object is told and destroyed without checks.
    auto* loose = static_cast<TestRecorder*>(
        CreateObjectFromClassID(ClassID_TestRecorder, 0, nullptr, kCreateObjectDefault));
    int told = 0;
    loose->onWillBeDestroyed = [&](TestRecorder&) { ++told; };
    const SInt32 looseID = loose->GetInstanceID();
    DestroyObjectAndComponents(loose, false);
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(IsAlive(looseID));
}

TEST_F(DestroyTest, AComponentMissingFromItsGameObjectsListIsStillDestroyed)
{
    GameObject& gameObject = NewGameObject("Unlisted");
    // Made without attaching, then pointed at the game object: the component knows its owner, but
    // the owner's list does not contain it.
    auto* stray = static_cast<TestRecorder*>(
        CreateObjectFromClassID(ClassID_TestRecorder, 0, nullptr, kCreateObjectDefault));
    stray->GetGameObjectPtrInternal().SetObject(&gameObject);
    const SInt32 id = stray->GetInstanceID();
    std::string error = "kept";
    // False here comes without a reason: the text is left as it was, unlike a refusal because of a
    // dependent.
    EXPECT_FALSE(CheckComponentRemovable(*stray, &error));
    EXPECT_EQ(error, "kept");

    LogCapture log;
    // Skipping the check lets the removal get as far as the list, where the missing entry is
    // reported but does not stop the destruction.
    DestroyObjectAndComponents(stray, true);
    EXPECT_FALSE(IsAlive(id));
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Messages()[0].message, "Component Removing internal failure");
}

TEST_F(DestroyTest, AComponentThatDestroysItselfEndsTheRemoval)
{
    GameObject& gameObject = NewGameObject("Self");
    TestRecorder& recorder = Attach<TestRecorder>(gameObject);
    // The object is gone when this callback returns, so the removal has to notice that and must
    // not touch the component again.
    recorder.onWillBeDestroyed = [](TestRecorder& self) { DestroyObject(&self); };
    const SInt32 id = recorder.GetInstanceID();
    LogCapture log;
    DestroyObjectAndComponents(&recorder, false);
    EXPECT_FALSE(IsAlive(id));
    EXPECT_EQ(log.Count(), 0u);
    // Not detached: the entry still names the destroyed component.
    ASSERT_EQ(gameObject.GetComponentCount(), 1);
    // Drops the entry by hand, so that nothing which later walks this list meets the dead
    // component.
    gameObject.GetComponentContainerInternal().clear();
}

TEST_F(DestroyTest, RefusedDuringPhysicsCallbacksAndForObjectsOnTheirWayOut)
{
    GameObject& gameObject = NewGameObject("Busy");
    TestRecorder& recorder = Attach<TestRecorder>(gameObject);
    LogCapture log;
    SetImmediateDestructionDisabled(true);
    DestroyObjectAndComponents(&gameObject, false);
    // Switched back at once, since the setting is not tied to this game object and would refuse
    // the removals below as well.
    SetImmediateDestructionDisabled(false);
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Messages()[0].message,
              "Destroying object immediately is not permitted during physics trigger and "
              "contact callbacks. You must use Destroy instead.");
    EXPECT_EQ(log.Messages()[0].instanceID, gameObject.GetInstanceID());
    // The refusal comes before any work is done: the game object has not even been deactivated.
    EXPECT_TRUE(gameObject.IsActive());

    // From inside its own destruction: both the game object and its component are refused.
    log.Clear();
    const SInt32 id = gameObject.GetInstanceID();
    // Runs while the outer removal is under way. Both nested requests must be refused with one
    // message each, and the outer one must still finish.
    recorder.onWillBeDestroyed = [&](TestRecorder& self)
    {
        DestroyObjectAndComponents(&gameObject, false);
        DestroyObjectAndComponents(&self, false);
    };
    DestroyObjectAndComponents(&gameObject, false);
    EXPECT_FALSE(IsAlive(id));
    ASSERT_EQ(log.Count(), 2u);
    EXPECT_EQ(log.Messages()[0].message, kMultipleTimes);
    EXPECT_EQ(log.Messages()[1].message, kMultipleTimes);
    // Null has to be accepted and simply do nothing.
    DestroyObjectAndComponents(nullptr, false);
}

TEST_F(DestroyTest, DeletingSkipsEveryCallback)
{
    GameObject& gameObject = NewGameObject("Collected");
    TestRecorder& recorder = Attach<TestRecorder>(gameObject);
    int calls = 0;
    recorder.onWillBeDestroyed = [&](TestRecorder&) { ++calls; };
    recorder.onDeactivate = [&](TestRecorder&, int) { ++calls; };
    // An entry whose object is not live is skipped.
    GameObject::ComponentPair missing;
    missing.classID = ClassID_BoxCollider;
    missing.component.SetInstanceID(9998);
    gameObject.GetComponentContainerInternal().push_back(missing);
    const SInt32 recorderID = recorder.GetInstanceID();
    const SInt32 id = gameObject.GetInstanceID();
    DeleteGameObjectAndComponents(gameObject);
    // Neither the deactivation nor the destruction callback ran, although the game object was
    // active and both were set.
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(IsAlive(recorderID));
    EXPECT_FALSE(IsAlive(id));
}

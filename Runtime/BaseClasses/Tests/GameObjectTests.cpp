/*
 * Checks the game object itself: activation, layers and tags, the mask of supported messages, the
 * component list, repair after loading, and the serialized form. Most tests attach a TestRecorder,
 * which notes the awakenings, deactivations, messages and mask changes it receives, and then
 * compare those notes with what is expected. Active game objects sit in one of two lists, tagged
 * or untagged, whose order the tests check as well. The last test uses no game object and only
 * stresses the memory behind component lists.
 */
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/InstanceID.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/Tests/SerializationFixtureBytes.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Tests/Support/LogCapture.h"

using Zorva::Component;
using Zorva::GameObject;

namespace
{
class GameObjectTest : public ObjectModelTest
{
};

// Walks from the front until end(), which marks the end and carries no data. The order is kept
// because tests rely on it.
std::vector<GameObject*> ListContents(List<GameObject>& list)
{
    std::vector<GameObject*> contents;
    for (ListNode<GameObject>* node = list.front(); node != list.end(); node = node->GetNext())
        contents.push_back(node->GetData());
    return contents;
}
} // namespace

TEST_F(GameObjectTest, ActivationAwakesAndDeactivatesComponentsOnce)
{
    GameObject& gameObject = NewGameObject("Switch", false);
    TestRecorder& recorder = Attach<TestRecorder>(gameObject);
    // On an inactive game object the first awakening is the default one; on an active one it is
    // the activating one, as for the late component below.
    EXPECT_EQ(recorder.awakeModes, (std::vector<int>{kDefaultAwakeFromLoad, kCreatedOrCopiedAwakeFromLoad}));
    recorder.awakeModes.clear();

    // A component attached by another's awakening is reached in the same pass.
    TestRecorder* late = nullptr;
    // Adds to the component list while Activate is walking it, so that walk cannot rely on an
    // iterator or on a count taken at the start. The null check on `late` limits this to one new
    // component.
    recorder.onAwake = [&](TestRecorder&, int mode)
    {
        if (mode == kActivateAwakeFromLoad && late == nullptr)
            late = static_cast<TestRecorder*>(
                ProduceComponent(gameObject, ClassID_TestRecorder, nullptr, nullptr));
    };
    gameObject.Activate();
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(recorder.awakeModes, std::vector<int>{kActivateAwakeFromLoad});
    // Attached to an active game object (8), produced (4), then reached by the pass (8).
    EXPECT_EQ(late->awakeModes, (std::vector<int>{kActivateAwakeFromLoad, kCreatedOrCopiedAwakeFromLoad,
                                                  kActivateAwakeFromLoad}));
    // Activation links the game object at the back of the untagged list, because its tag was never
    // set.
    EXPECT_EQ(ListContents(GetActiveUntaggedGameObjects()).back(), &gameObject);

    // Activating twice must not awaken anything again, and the second Deactivate below must not be
    // announced either.
    gameObject.Activate();
    EXPECT_EQ(recorder.awakeModes.size(), 1u);
    gameObject.Deactivate(kDeactivateFromScript);
    gameObject.Deactivate(kDeactivateFromScript);
    EXPECT_EQ(recorder.deactivateModes, std::vector<int>{kDeactivateFromScript});
    EXPECT_FALSE(gameObject.GetActiveListNodeInternal().IsInList());
}

TEST_F(GameObjectTest, LayersAndTags)
{
    GameObject& gameObject = NewGameObject("Layered");
    TestRecorder& recorder = Attach<TestRecorder>(gameObject);
    struct Case
    {
        UInt32 layer;
        UInt32 expected;
        // The cases build on each other: both refused values must leave the 31 set by the first.
        // As unsigned, -1 is 4294967295, so it fails the upper limit just as 32 does.
        bool refused;
    } cases[] = {{31, 31, false}, {32, 31, true}, {static_cast<UInt32>(-1), 31, true}, {0, 0, false}};
    for (const Case& c : cases)
    {
        LogCapture log;
        recorder.messages.clear();
        gameObject.SetLayer(c.layer);
        EXPECT_EQ(gameObject.GetLayer(), c.expected) << c.layer;
        // A refused layer is not announced to the components.
        EXPECT_EQ(recorder.MessagesOf(kLayersChanged).size(), c.refused ? 0u : 1u) << c.layer;
        EXPECT_EQ(log.Contains(
                      "A game object can only be in one layer. The layer needs to be in the range [0...31]"),
                  c.refused);
    }

    GameObject& other = NewGameObject("OtherTagged");
    other.SetTag(6);
    recorder.messages.clear();
    gameObject.SetTag(6);
    gameObject.SetTag(6); // the same tag again: still relinked at the back and announced
    EXPECT_EQ(recorder.MessagesOf(kLayersChanged).size(), 2u);
    EXPECT_EQ(ListContents(GetActiveTaggedGameObjects()), (std::vector<GameObject*>{&other, &gameObject}));
    // Setting the tag it already has moves `other` from the front to the back, which changes which
    // object a search finds first.
    other.SetTag(6);
    EXPECT_EQ(ListContents(GetActiveTaggedGameObjects()), (std::vector<GameObject*>{&gameObject, &other}));

    // The search starts at the front of the tagged list, where the previous step left gameObject.
    EXPECT_EQ(FindActiveGameObjectWithTag(6), &gameObject);
    EXPECT_EQ(FindActiveGameObjectWithTag(0), nullptr); // untagged objects are never searched
    std::vector<GameObject*> found;
    FindActiveGameObjectsWithTag(6, found);
    EXPECT_EQ(found.size(), 2u);
    gameObject.Deactivate(kDeactivateFromScript);
    other.Deactivate(kDeactivateFromScript);
    // Deactivated objects leave the list, so their tag alone no longer makes them findable.
    EXPECT_EQ(FindActiveGameObjectWithTag(6), nullptr);
}

TEST_F(GameObjectTest, TheMaskIsComputedLazilyAndAnnouncedOnlyWhenItChanges)
{
    GameObject& gameObject = NewGameObject("Masked");
    TestRecorder& first = Attach<TestRecorder>(gameObject);
    EXPECT_EQ(first.maskChanges, std::vector<UInt32>{0}); // computed for the first time: announced
    first.maskChanges.clear();
    first.messageMask = 2;
    // Changing a component's mask does nothing by itself; the game object has to be told to
    // collect the masks again.
    gameObject.RefreshSupportedMessages();
    EXPECT_EQ(gameObject.GetSupportedMessageMask(), 2u);
    EXPECT_EQ(first.maskChanges, std::vector<UInt32>{2});

    // Bits already present: nothing announced.
    TestRecorder& second = Attach<TestRecorder>(gameObject);
    second.messageMask = 2;
    gameObject.RefreshSupportedMessages();
    EXPECT_EQ(first.maskChanges.size(), 1u);
    // Also shows that attaching the second recorder announced nothing, since its notes were never
    // cleared.
    EXPECT_TRUE(second.maskChanges.empty());

    // Deactivation keeps the stored mask; a refresh while inactive marks it stale.
    gameObject.Deactivate(kDeactivateFromScript);
    EXPECT_EQ(gameObject.GetSupportedMessageMask(), 2u);
    gameObject.RefreshSupportedMessages();
    gameObject.Activate();
    // Brings the stale mask up to date, with 2 as the result again. The next three lines make it
    // stale once more, so that the attach below is what recomputes it.
    EXPECT_EQ(gameObject.UpdateSupportedMessages(), 2u);
    gameObject.Deactivate(kDeactivateFromScript);
    gameObject.RefreshSupportedMessages();
    gameObject.Activate();
    // Stale before the attach: the attach tells every component, although the value is the same.
    first.maskChanges.clear();
    second.maskChanges.clear();
    TestRecorder& third = Attach<TestRecorder>(gameObject);
    EXPECT_EQ(first.maskChanges, std::vector<UInt32>{2});
    EXPECT_EQ(second.maskChanges, std::vector<UInt32>{2});
    EXPECT_EQ(third.maskChanges, std::vector<UInt32>{2});
}

TEST_F(GameObjectTest, AnInactiveGameObjectComputesItsMaskOnlyWhenAsked)
{
    GameObject& gameObject = NewGameObject("Inactive", false);
    TestRecorder& recorder = Attach<TestRecorder>(gameObject);
    recorder.messageMask = 16;
    gameObject.RefreshSupportedMessages();
    // Asking computes the value, 16, but the recorder is not told, as the next line checks.
    EXPECT_EQ(gameObject.GetSupportedMessageMask(), 16u);
    EXPECT_TRUE(recorder.maskChanges.empty());
}

TEST_F(GameObjectTest, ComponentsShareTheirGameObjectsNameAndFlags)
{
    GameObject& gameObject = NewGameObject("Named");
    gameObject.SetFlagBits(5);
    TestRecorder& recorder = Attach<TestRecorder>(gameObject);
    EXPECT_EQ(recorder.GetFlagBits(), 5);
    EXPECT_STREQ(recorder.GetName(), "Named");
    recorder.SetName("Renamed");
    // The component has no name of its own while attached, so the new name lands on the game
    // object.
    EXPECT_STREQ(gameObject.GetName(), "Renamed");
    gameObject.SetFlagBits(8);
    EXPECT_EQ(recorder.GetFlagBits(), 8);

    // Detaching clears the component's link to its owner. From then on its name is that of its
    // class, and setting a name has no effect.
    gameObject.DetachComponentAt(0);
    EXPECT_EQ(recorder.GetGameObject(), nullptr);
    EXPECT_STREQ(recorder.GetName(), "TestRecorder");
    recorder.SetName("Ignored");
    EXPECT_STREQ(gameObject.GetName(), "Renamed");
    // No game object lists it any more, so the test has to destroy it itself.
    DestroyObject(&recorder);

    TestRecorder& kept = Attach<TestRecorder>(gameObject);
    // Forgets the list and the flags without following the entries, so components that may belong
    // to the copied original are left alone.
    gameObject.ResetAfterCopy();
    EXPECT_EQ(gameObject.GetComponentCount(), 0);
    EXPECT_EQ(gameObject.GetFlagBits(), 0);
    EXPECT_EQ(kept.GetGameObject(), &gameObject); // the components are not touched
    // The component's half of the same reset: it drops its link without telling the game object.
    kept.ResetAfterCopy();
    EXPECT_EQ(kept.GetGameObject(), nullptr);
    DestroyObject(&kept);
}

TEST_F(GameObjectTest, FindingComponentsAndTheMainCamera)
{
    GameObject& gameObject = NewGameObject("Cameraman");
    AttachClass(gameObject, ClassID_Transform);
    AttachClass(gameObject, ClassID_BoxCollider);
    Component& capsule = AttachClass(gameObject, ClassID_CapsuleCollider);
    // Counts derived classes too: the box and the capsule are both colliders.
    EXPECT_EQ(gameObject.CountComponentsOfClass(ClassID_Collider), 2);
    EXPECT_EQ(FindComponentOfClass(gameObject, ClassID_CapsuleCollider), &capsule);
    EXPECT_EQ(gameObject.IndexOfComponent(capsule), 2);
    EXPECT_EQ(FindComponentOfClass(gameObject, ClassID_Rigidbody), nullptr);

    EXPECT_EQ(FindMainCamera(), nullptr);
    GameObject& disabledCamera = NewGameObject("Disabled");
    // Tagged first and so met first, but it must be passed over because its camera is disabled.
    static_cast<Behaviour&>(AttachClass(disabledCamera, ClassID_Camera)).SetEnabled(false);
    disabledCamera.SetTag(kMainCameraTag);
    GameObject& main = NewGameObject("Main");
    Zorva::Component& camera = AttachClass(main, ClassID_Camera);
    // An enabled camera is not enough; without the tag its game object is not considered.
    EXPECT_EQ(FindMainCamera(), nullptr); // not tagged yet
    main.SetTag(kMainCameraTag);
    EXPECT_EQ(FindMainCamera(), &camera);
}

namespace
{
// A loaded game object's entries as the file gives them.
void AddEntry(GameObject& gameObject, int classID, SInt32 instanceID)
{
    GameObject::ComponentPair entry;
    entry.classID = classID;
    entry.component.SetInstanceID(instanceID);
    gameObject.GetComponentContainerInternal().push_back(entry);
}
} // namespace

TEST_F(GameObjectTest, LoadCheckRepairsTheComponentList)
{
    GameObject& owner = NewGameObject("Owner");
    TestRecorder& foreign = Attach<TestRecorder>(owner);
    GameObject& loaded = NewGameObject("Loaded", false);
    TestRecorder& own = static_cast<TestRecorder&>(
        *CreateObjectFromClassID(ClassID_TestRecorder, 0, nullptr, kCreateObjectDefault));
    // The link back by ID is what makes this entry valid. The third entry lacks it, as that
    // component names another owner.
    own.GetGameObjectPtrInternal().SetInstanceID(loaded.GetInstanceID());
    AddEntry(loaded, ClassID_TestRecorder, own.GetInstanceID());
    AddEntry(loaded, ClassID_BoxCollider, 4242); // neither live nor loadable
    AddEntry(loaded, ClassID_TestRecorder, foreign.GetInstanceID());

    LogCapture log;
    loaded.CheckConsistency();
    // The two bad entries are gone, and the missing Transform is added at the end rather than at
    // the front.
    EXPECT_EQ(ClassNames(loaded), (std::vector<std::string>{"TestRecorder", "Transform"}));
    // The rejected component is not destroyed, since it still belongs to its real owner; it only
    // gets these flag bits.
    EXPECT_EQ(foreign.GetFlagBits(), Object::kEngineOwnedFlagBits);
    EXPECT_EQ(foreign.GetGameObject(), &owner);
    const char* expected[] = {
        "Component BoxCollider could not be loaded when loading game object. Cleaning up!",
        "Failed to load component (TestRecorder)! Removing it!",
        "Transform component could not be found on game object. Adding one!"};
    ASSERT_EQ(log.Count(), 3u);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(log.Messages()[i].message, expected[i]);
        // Each message names the game object being repaired, not the component at fault.
        EXPECT_EQ(log.Messages()[i].instanceID, loaded.GetInstanceID());
        EXPECT_EQ(log.Messages()[i].mode, kError);
    }
}

TEST_F(GameObjectTest, SerializedFormRoundTripsAndMatchesItsFixture)
{
    GameObject& gameObject = NewGameObject("Hero");
    Component& transform = AttachClass(gameObject, ClassID_Transform);
    Component& recorder = Attach<TestRecorder>(gameObject);
    gameObject.SetLayer(9);
    gameObject.SetTag(6);

    std::vector<UInt8> written;
    WriteObjectToVector(gameObject, written, 0);
    FixtureBytes fixture;
    // The number of entries comes first, then a class ID and a reference for each, then layer,
    // name, a 16-bit tag and one byte for the active state.
    fixture.Int(2)
        .Int(ClassID_Transform)
        .Reference(transform.GetInstanceID())
        .Int(ClassID_TestRecorder)
        .Reference(recorder.GetInstanceID())
        .Int(9)
        .String("Hero")
        .UInt16(6)
        .Byte(1);
    EXPECT_EQ(written, fixture.bytes);

    // Read into a fresh game object: entries hold instance IDs until used.
    GameObject& copy = NewGameObject("", false);
    ReadObjectFromVector(copy, written, 0);
    EXPECT_STREQ(copy.GetName(), "Hero");
    EXPECT_EQ(copy.GetLayer(), 9u);
    EXPECT_EQ(copy.GetTag(), 6);
    EXPECT_TRUE(copy.IsActive());
    // Checked before GetComponentAtIndex is called, because that access is what turns the stored
    // ID into the object.
    EXPECT_FALSE(copy.GetComponentContainerInternal()[1].component.IsResolved());
    EXPECT_EQ(copy.GetComponentAtIndex(1), &recorder);
    std::vector<UInt8> again;
    WriteObjectToVector(copy, again, 0);
    // Writing the copy again must give the same bytes, which shows that reading lost nothing.
    EXPECT_EQ(again, written);
    // The entries name components that belong to gameObject. They go before the copy is
    // deactivated, or the deactivation would reach those components.
    copy.GetComponentContainerInternal().clear();
    copy.Deactivate(kDeactivateFromScript);

    TypeTree root;
    GenerateTypeTree(gameObject, root);
    EXPECT_EQ(root.m_Type, "GameObject");
    EXPECT_EQ(root.m_Version, 3);
    EXPECT_EQ(FindTypeTreeByPath(root.m_Children, "m_Component.Array.data")->m_Type, "pair");
    EXPECT_EQ(FindTypeTreeByPath(root.m_Children, "m_Component.Array.data.first")->m_Type, "SInt32");
    EXPECT_EQ(FindTypeTreeByPath(root.m_Children, "m_Component.Array.data.second")->m_Type,
              "PPtr<Component>");
    // Requires that all of these bits are set and lets others differ.
    EXPECT_EQ(FindTypeTreeByPath(root.m_Children, "m_Component")->m_MetaFlag & 0x10061, 0x10061);
    EXPECT_EQ(FindTypeTreeByPath(root.m_Children, "m_Layer")->m_Type, "UInt32");
    EXPECT_EQ(FindTypeTreeByPath(root.m_Children, "m_IsActive")->m_Type, "UInt8");

    // A component's own form is its game object reference.
    std::vector<UInt8> component;
    // The recorder adds nothing of its own, so the reference is the whole of the data.
    WriteObjectToVector(recorder, component, 0);
    EXPECT_EQ(component, FixtureBytes().Reference(gameObject.GetInstanceID()).bytes);
    TypeTree componentRoot;
    GenerateTypeTree(transform, componentRoot);
    EXPECT_EQ(FindTypeTreeByPath(componentRoot.m_Children, "m_GameObject")->m_Type, "PPtr<GameObject>");

    // Remapping a reference rewrites it; the collector follows it.
    std::set<SInt32> ids;
    CollectPPtrs(gameObject, ids);
    EXPECT_TRUE(ids.count(recorder.GetInstanceID()));
}

// Lists of every pooled size and past it, grown one entry at a time (so each
// moves through the smaller blocks), copied and shrunk, all alive at once: a
// block too small for its list would overwrite a neighbour's entries.
TEST(ComponentListMemoryTest, ListsOfEverySizeKeepTheirEntries)
{
    std::vector<Zorva::GameObject::Container> lists(300);
    for (size_t i = 0; i < lists.size(); ++i)
        for (size_t k = 0; k < 1 + i % 9; ++k)
        {
            Zorva::GameObject::ComponentPair entry;
            entry.classID = static_cast<SInt32>(1000 * i + k);
            entry.component.SetInstanceID(static_cast<SInt32>(2 * (1000 * i + k) + 2));
            lists[i].push_back(entry);
        }
    // Copied before the shrinking, so the copies keep their full size and are checked against it.
    std::vector<Zorva::GameObject::Container> copies = lists;
    for (size_t i = 0; i < lists.size(); i += 2)
    {
        // Halves every other list, rounding down: nine entries become four, and a single entry
        // leaves an empty list. The lists between keep their blocks as neighbours.
        lists[i].resize(lists[i].size() / 2);
        lists[i].shrink_to_fit();
    }
    auto expectEntries = [](const Zorva::GameObject::Container& list, size_t i, size_t count)
    {
        // A failed ASSERT leaves only this lambda, so a list of the wrong size is not read past
        // its end while the remaining lists are still checked.
        ASSERT_EQ(list.size(), count) << "list " << i;
        for (size_t k = 0; k < count; ++k)
        {
            EXPECT_EQ(list[k].classID, static_cast<SInt32>(1000 * i + k)) << "list " << i;
            // The IDs name no real objects, so they are read without trying to resolve them.
            EXPECT_EQ(list[k].component.GetInstanceIDNoResolve(), static_cast<SInt32>(2 * (1000 * i + k) + 2));
        }
    };
    for (size_t i = 0; i < lists.size(); ++i)
    {
        expectEntries(copies[i], i, 1 + i % 9);
        expectEntries(lists[i], i, i % 2 == 0 ? (1 + i % 9) / 2 : 1 + i % 9);
    }
}

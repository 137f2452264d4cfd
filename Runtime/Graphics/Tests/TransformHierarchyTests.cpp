/*
 * Checks how transforms form a hierarchy: changing parents, passing change messages down, finding
 * by path or name, repairing loaded data and destroying subtrees. Tests build small trees with
 * NewTransform, whose optional parent argument links the new transform as the last child, then
 * attach recorders with Listen and compare messages or child lists with exact expected sequences.
 * Order matters among siblings and in the active lists that GameObject::Find follows. The name
 * index and the visit counter are shared by the whole process, so the tests that use them skip or
 * compare differences.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/InstanceID.h"
#include "Runtime/BaseClasses/NotificationManager.h"
#include "Runtime/BaseClasses/Tests/SerializationFixtureBytes.h"
#include "Runtime/Graphics/Tests/TransformTestSupport.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Tests/Support/LogCapture.h"

using Zorva::GameObject;

namespace
{
// A snapshot in sibling order, so one comparison checks both which children there are and their
// order.
std::vector<Transform*> Children(Transform& transform)
{
    std::vector<Transform*> children;
    for (int i = 0; i < transform.GetChildCount(); ++i)
        children.push_back(transform.GetChild(i));
    return children;
}
} // namespace

TEST_F(TransformTest, SetParentKeepsTheWorldPoseAndReportsEachChange)
{
    Transform& oldParent = NewTransform("Old");
    Transform& newParent = NewTransform("New");
    oldParent.SetLocalTRS(Vector3f(1, 2, 3), AxisAngleToQuaternion(Vector3f::yAxis, 0.7f), Vector3f(2, 2, 2));
    newParent.SetLocalTRS(Vector3f(-4, 0, 1), AxisAngleToQuaternion(Vector3f::xAxis, -0.3f),
                          Vector3f(1, 1, 1));
    Transform& child = NewTransform("Child", &oldParent);
    child.SetLocalTRS(Vector3f(0, 1, 0), AxisAngleToQuaternion(Vector3f::zAxis, 0.2f), Vector3f(1, 1, 1));
    const Vector3f position = child.GetPosition();
    const Quaternionf rotation = child.GetRotation();
    // Listening starts only now, so the recorder holds nothing from the set-up above.
    TestRecorder& listener = Listen(child);

    ASSERT_TRUE(child.SetParent(&newParent, Transform::kWorldPositionStays));
    // Keeping the world pose takes several local changes, each with its own message, and 32 comes
    // last. Together the bits 2 | 1 | 11 | 32 make 43, the mask that the plain move below sends at
    // once.
    EXPECT_EQ(Masks(listener), (std::vector<int>{2, 1, 11, 32}));
    ExpectVectorNear(child.GetPosition(), position, 1e-5f);
    ExpectSameRotation(child.GetRotation(), rotation, 1e-5f);
    // The old parent's scale of 2 moves into the child, as the new parent has scale 1.
    ExpectVectorNear(child.GetLocalScale(), Vector3f(2, 2, 2), 1e-5f);
    EXPECT_TRUE(Children(oldParent).empty());
    EXPECT_EQ(Children(newParent), std::vector<Transform*>{&child});
    // The cache is dropped although the world pose is the same.
    EXPECT_FALSE(child.IsMatrixCacheValid());

    // Without the option the local values stay and one message reports everything.
    listener.messages.clear();
    const Vector3f local = child.GetLocalPosition();
    ASSERT_TRUE(child.SetParent(nullptr, 0));
    EXPECT_EQ(Masks(listener), std::vector<int>{43});
    EXPECT_EQ(child.GetLocalPosition(), local);
    EXPECT_EQ(child.GetParent(), nullptr);
    EXPECT_TRUE(Children(newParent).empty());
}

TEST_F(TransformTest, SetParentRefusesCyclesAndMovesToTheEnd)
{
    Transform& root = NewTransform("Root");
    Transform& a = NewTransform("A", &root);
    Transform& b = NewTransform("B", &root);
    Transform& grandchild = NewTransform("G", &a);
    TestRecorder& listener = Listen(root);

    // Either move would make a transform its own ancestor. A refusal must leave the parent, the
    // child lists and the listeners untouched.
    EXPECT_FALSE(root.SetParent(&grandchild, 0));
    EXPECT_FALSE(root.SetParent(&root, 0));
    EXPECT_TRUE(listener.messages.empty());
    EXPECT_EQ(root.GetParent(), nullptr);
    EXPECT_EQ(Children(root), (std::vector<Transform*>{&a, &b}));

    // Setting the parent it already has is not a no-op: it succeeds and moves the child behind its
    // siblings.
    EXPECT_TRUE(a.SetParent(&root, 0));
    EXPECT_EQ(Children(root), (std::vector<Transform*>{&b, &a}));
    EXPECT_EQ(grandchild.GetDepth(), 2);
    EXPECT_EQ(&grandchild.GetRoot(), &root);
    EXPECT_TRUE(grandchild.IsChildOf(root));
    EXPECT_TRUE(grandchild.IsChildOf(grandchild));
    EXPECT_FALSE(root.IsChildOf(grandchild));
    EXPECT_EQ(root.FindChildIndex(&grandchild), root.ChildrenEnd());
}

TEST_F(TransformTest, ChildrenHearTheirParentsChangesWithPositionAdded)
{
    Transform& root = NewTransform("Root");
    Transform& child = NewTransform("Child", &root);
    Transform& grandchild = NewTransform("Grandchild", &child);
    TestRecorder& rootListener = Listen(root);
    TestRecorder& childListener = Listen(child);
    TestRecorder& grandchildListener = Listen(grandchild);
    // Fills the matrix caches, or the later check that the grandchild's cache is invalid could
    // pass without the rotation doing anything.
    root.GetLocalToWorldMatrix();
    grandchild.GetLocalToWorldMatrix();

    root.SetLocalRotation(AxisAngleToQuaternion(Vector3f::xAxis, 1.0f));
    // Rotating the root is change 2. It can swing everything below to a new place, so child and
    // grandchild hear 2 | 1 = 3.
    EXPECT_EQ(Masks(rootListener), std::vector<int>{2});
    EXPECT_EQ(Masks(childListener), std::vector<int>{3});
    EXPECT_EQ(Masks(grandchildListener), std::vector<int>{3});
    EXPECT_FALSE(grandchild.IsMatrixCacheValid());

    // A transform whose game object has no listener sends nothing, but still invalidates.
    Transform& quiet = NewTransform("Quiet", &root);
    EXPECT_EQ(quiet.GetMessageMask(), 0u);
    EXPECT_EQ(child.GetMessageMask(), static_cast<UInt32>(kSupportsTransformChanged));

    // Broadcast: the transform's game object first, then its descendants depth first.
    std::vector<std::string> order;
    for (TestRecorder* r : {&rootListener, &childListener, &grandchildListener})
        r->onMessage = [&order](TestRecorder& self, const ReceivedMessage& m)
        {
            // The same recorders hear transform changes too, so the callback filters by message
            // ID.
            if (m.messageID == kLayersChanged.messageID)
                order.push_back(self.GetName());
        };
    root.BroadcastMessageAny(kLayersChanged, MessageData());
    EXPECT_EQ(order, (std::vector<std::string>{"Root", "Child", "Grandchild"}));
}

TEST_F(TransformTest, FindFollowsRelativePaths)
{
    Transform& root = NewTransform("Root");
    Transform& firstA = NewTransform("a", &root);
    Transform& secondA = NewTransform("a", &root);
    Transform& c = NewTransform("c", &root);
    Transform& bUnderSecond = NewTransform("b", &secondA);
    Transform& player = NewTransform("Player", &firstA);
    Transform& unnamed = NewTransform("", &c);
    Transform& inactive = NewTransform("Sleeping", &c, false);

    // A slash separates steps, and what follows the last slash is a name even when empty: "c/"
    // finds the child named "", while "a/Player/" fails because Player has no such child. ".."
    // goes to the parent and gives null above a root. "..c" is an ordinary name, not a step up.
    struct Case
    {
        Transform* from;
        const char* path;
        Transform* expected;
    } cases[] = {
        {&root, "a", &firstA},
        {&root, "a/b", nullptr}, // only the first "a" is tried
        {&root, "a/Player", &player},
        {&root, "a/Play", nullptr},
        {&root, "a/Player/", nullptr},
        {&root, "c/", &unnamed},
        {&root, "", nullptr},
        {&c, "", &unnamed},
        {&root, "c/Sleeping", &inactive}, // inactive game objects are found too
        {&root, "../c", nullptr},
        {&root, "..", nullptr},
        {&player, "..", &firstA},
        {&player, "../..", &root},
        {&player, "../../c", &c},
        {&bUnderSecond, "../../a", &firstA},
        {&root, "..c", nullptr},
    };
    for (const Case& test : cases)
        EXPECT_EQ(test.from->Find(test.path), test.expected) << test.path;
}

TEST_F(TransformTest, FindStopsPastTwoThousandNestedCalls)
{
    std::vector<Transform*> chain{&NewTransform("n")};
    // The chain holds indices 0 to 2001, so the path with 2001 components does have a target; null
    // there can only come from the limit on nesting.
    for (int i = 0; i < 2001; ++i)
        chain.push_back(&NewTransform("n", chain.back()));
    auto pathOf = [](int components)
    {
        std::string path = "n";
        for (int i = 1; i < components; ++i)
            path += "/n";
        return path;
    };
    EXPECT_EQ(chain[0]->Find(pathOf(2000).c_str()), chain[2000]);
    EXPECT_EQ(chain[0]->Find(pathOf(2001).c_str()), nullptr);
    EXPECT_EQ(chain[1]->Find(pathOf(3).c_str()), chain[4]); // the counter is back to 0
}

TEST_F(TransformTest, GameObjectFindSearchesActiveGameObjectsByName)
{
    Transform& root = NewTransform("Root");
    Transform& nestedRoot = NewTransform("Root", &root);
    Transform& play = NewTransform("Play");
    NewTransform("er", &play);
    Transform& player = NewTransform("Player");
    Transform& tagged = NewTransform("Tagged");
    tagged.GetGameObject()->SetTag(7);
    Transform& sleeping = NewTransform("Sleeping", nullptr, false);
    Transform& child = NewTransform("Child", &sleeping);
    // Find returns a Transform, so an active object without one cannot be a result.
    GameObject& bare = NewGameObject("Bare"); // no Transform
    (void)bare;

    // The outer Root joined the list first and wins the plain name. A longer path needs its first
    // object to be active itself, which is why Sleeping/Child fails although Child alone is found.
    struct Case
    {
        const char* path;
        Transform* expected;
    } cases[] = {
        {"Root", &root},
        {"/Root", &root},
        {"/Root/Root", &nestedRoot},
        {"Root/Root", &nestedRoot},
        {"Player", &player}, // "Play" does not match, nor does its child "er"
        {"Tagged", &tagged},
        {"Sleeping", nullptr},
        {"Sleeping/Child", nullptr},
        {"Child", &child}, // active itself, under an inactive parent
        {"Bare", nullptr},
        {"/", nullptr},
        {"Missing", nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GameObject::Find(c.path), c.expected) << c.path;

    // A root search ignores objects with a parent even when they come first.
    root.GetGameObject()->Deactivate(kDeactivateFromScript);
    // Only this object leaves the active list; its child Root stays active and now answers the
    // plain search, but not the one for a root.
    EXPECT_EQ(GameObject::Find("/Root"), nullptr);
    EXPECT_EQ(GameObject::Find("Root"), &nestedRoot);
}

// The look-up by name keeps the order of the active lists: tagged objects
// first, each list in the order the objects joined it, whatever their
// renames; a name that holds a slash competes with the shorter name.
TEST_F(TransformTest, GameObjectFindKeepsTheActiveListsOrderAcrossNames)
{
    Transform& untaggedTwin = NewTransform("Twin");
    Transform& taggedTwin = NewTransform("Twin");
    taggedTwin.GetGameObject()->SetTag(7);
    Transform& early = NewTransform("Early");
    Transform& same = NewTransform("Same");
    early.GetGameObject()->SetName("Same"); // renamed later, earlier in the list
    Transform& slashed = NewTransform("a/b");
    Transform& slashedChild = NewTransform("c", &slashed);
    Transform& plain = NewTransform("a");
    // This gives a/b/c a second match, from a to b to c, besides the object named a/b with its
    // child c.
    NewTransform("c", &NewTransform("b", &plain));
    Transform& moved = NewTransform("Moved");
    moved.GetGameObject()->SetName("Elsewhere");

    struct Case
    {
        const char* path;
        Transform* expected;
    } cases[] = {
        {"Twin", &taggedTwin},
        {"Same", &early},
        {"Early", nullptr},
        {"a/b/c", &slashedChild}, // "a/b" joined the list before "a"
        {"Moved", nullptr},
        {"Elsewhere", &moved},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GameObject::Find(c.path), c.expected) << c.path;

    // Leaving and joining again puts an object at the back of its list.
    early.GetGameObject()->Deactivate(kDeactivateFromScript);
    EXPECT_EQ(GameObject::Find("Same"), &same);
    early.GetGameObject()->Activate();
    EXPECT_EQ(GameObject::Find("Same"), &same);
    // Clearing the tag puts taggedTwin at the back of the untagged list, behind untaggedTwin.
    // Tagging untaggedTwin then moves it to the list searched first, so it wins both times.
    taggedTwin.GetGameObject()->SetTag(0);
    EXPECT_EQ(GameObject::Find("Twin"), &untaggedTwin);
    untaggedTwin.GetGameObject()->SetTag(7);
    EXPECT_EQ(GameObject::Find("Twin"), &untaggedTwin);
}

// A search by name or tag looks at the objects it can find, not at every
// active one: the same searches among 5,000 other active objects (tagged
// and untagged, as a long wave's hidden figures are) visit no more objects
// than among 50.
TEST_F(TransformTest, SearchesByNameAndTagVisitOnlyWhatTheyCanFind)
{
    const UInt16 kCrowdTag = 9, kWantedTag = 8;
    auto visitsAmong = [&](int crowd)
    {
        for (int i = 0; i < crowd; ++i)
        {
            const std::string name = "Crowd" + std::to_string(crowd) + "_" + std::to_string(i);
            Transform& member = NewTransform(name.c_str());
            if (i % 2 == 0)
                member.GetGameObject()->SetTag(kCrowdTag);
            NewTransform("Body", &member);
        }
        // The first run's objects still exist during the second, so the crowd size keeps the two
        // wanted names apart.
        const std::string wantedName = "Wanted" + std::to_string(crowd);
        Transform& wanted = NewTransform(wantedName.c_str());
        wanted.GetGameObject()->SetTag(kWantedTag);
        // The counter keeps running, so only the difference over the four searches counts.
        const UInt64 before = ActiveSearchVisits();
        EXPECT_EQ(GameObject::Find(wantedName.c_str()), &wanted);
        EXPECT_EQ(GameObject::Find("Missing"), nullptr);
        EXPECT_EQ(FindActiveGameObjectWithTag(kWantedTag), wanted.GetGameObject());
        std::vector<GameObject*> found;
        FindActiveGameObjectsWithTag(kWantedTag, found);
        EXPECT_EQ(found, std::vector<GameObject*>{wanted.GetGameObject()});
        const UInt64 visits = ActiveSearchVisits() - before;
        // Otherwise the next run's tag searches would find this object as well.
        wanted.GetGameObject()->SetTag(0);
        return visits;
    };
    const UInt64 few = visitsAmong(50);
    const UInt64 many = visitsAmong(5000);
    EXPECT_EQ(many, few);
    // At most one visit each for the name, the single tag and the tag list; the missing name costs
    // none.
    EXPECT_LE(many, 3u);
}

// A level switch activates and deactivates every object of two levels: until
// something searches by name, none of them is filed by its name. The first
// search files every active object in the active lists' order, and from then
// on activations and renames are filed as they happen.
using ActiveNameIndexTest = TransformTest;
TEST_F(ActiveNameIndexTest, MadeAtTheFirstSearchByNameInTheActiveListsOrder)
{
    // The index belongs to the process and stays once made, so its creation can be seen only if no
    // earlier test searched by name.
    if (IsActiveNameIndexMade())
        GTEST_SKIP() << "an earlier test of this process searched by name";
    std::vector<Transform*> twins;
    // Names repeat every seven objects: Level5 is held by 5, 12, 19 and so on, Level1 by 1, 8, 15.
    for (int i = 0; i < 200; ++i)
        twins.push_back(&NewTransform(("Level" + std::to_string(i % 7)).c_str()));
    twins[5]->GetGameObject()->SetTag(3); // tagged ones come first
    EXPECT_EQ(FindActiveGameObjectWithTag(3), twins[5]->GetGameObject());
    EXPECT_FALSE(IsActiveNameIndexMade());

    EXPECT_EQ(GameObject::Find("Level5"), twins[5]);
    EXPECT_TRUE(IsActiveNameIndexMade());
    EXPECT_EQ(GameObject::Find("Level1"), twins[1]);
    twins[1]->GetGameObject()->SetName("Renamed");
    // With object 1 renamed, the next holder of Level1 is object 8, as 8 % 7 = 1.
    EXPECT_EQ(GameObject::Find("Level1"), twins[8]);
    EXPECT_EQ(GameObject::Find("Renamed"), twins[1]);
    Transform& late = NewTransform("Late");
    EXPECT_EQ(GameObject::Find("Late"), &late);
}

TEST_F(TransformTest, CheckConsistencyRepairsLoadedTransforms)
{
    Transform& parent = NewTransform("Parent");
    Transform& otherParent = NewTransform("Other");
    Transform& stranger = NewTransform("Stranger", &otherParent);
    Transform& loaded = NewTransform("Loaded");
    Transform& child = NewTransform("Child", &loaded);

    // As read from a file: bad numbers, a child of another parent, a child that
    // cannot be loaded, the real child, and a parent that does not list it.
    FixtureBytes data;
    // The order is game object, rotation (NaN, 0, 0, 2), position (NaN, 2, infinity), scale (1,
    // -infinity, 1), child count 3, the three children and the parent.
    data.Reference(loaded.GetGameObject()->GetInstanceID())
        .Float(std::nanf(""))
        .Float(0)
        .Float(0)
        .Float(2)
        .Float(std::nanf(""))
        .Float(2)
        .Float(INFINITY)
        .Float(1)
        .Float(-INFINITY)
        .Float(1)
        .Int(3)
        .Reference(stranger.GetInstanceID())
        .Reference(9998)
        .Reference(child.GetInstanceID())
        .Reference(parent.GetInstanceID());
    ReadObjectFromVector(loaded, data.bytes, 0);

    LogCapture log;
    loaded.CheckConsistency();
    // Position and scale are mended per component, a non-finite one becoming 0, so the 2 survives.
    // The rotation with its one bad component is replaced as a whole.
    EXPECT_EQ(loaded.GetLocalPosition(), Vector3f(0, 2, 0));
    EXPECT_EQ(loaded.GetLocalScale(), Vector3f(1, 0, 1));
    EXPECT_EQ(loaded.GetLocalRotation(), Quaternionf::identity());
    EXPECT_EQ(Children(loaded), std::vector<Transform*>{&child});
    EXPECT_EQ(Children(parent), std::vector<Transform*>{&loaded});
    EXPECT_EQ(Children(otherParent), std::vector<Transform*>{&stranger});
    // The mended numbers and the link added to the parent's child list are silent; only the two
    // dropped children are logged. The first message carries the stranger's ID, the second the
    // loaded transform's, since 9998 has no object to point to.
    ASSERT_EQ(log.Count(), 2u);
    EXPECT_EQ(log.Messages()[0].message, "CheckConsistency: Transform child has another parent");
    EXPECT_EQ(log.Messages()[0].instanceID, stranger.GetInstanceID());
    EXPECT_EQ(log.Messages()[1].message, "CheckConsistency: Transform child can't be loaded");
    EXPECT_EQ(log.Messages()[1].instanceID, loaded.GetInstanceID());
}

namespace
{
// Collects two kinds of events in one list, so tests can check how the warnings to recorders are
// ordered against the actual destruction.
class HierarchyDestructionTest : public TransformTest
{
protected:
    void SetUp() override
    {
        // The base set-up registers the classes, without which the manager could not be created;
        // TearDown goes the other way round.
        TransformTest::SetUp();
        m_Notifications = static_cast<NotificationManager*>(
            CreateObjectFromClassID(ClassID_NotificationManager, 0, nullptr, kCreateObjectDefault));
        SetGameManager(kNotificationManager, m_Notifications);
    }
    void TearDown() override
    {
        DestroyObject(m_Notifications);
        TransformTest::TearDown();
    }
    // Records, in order, which game object's recorder was told and which was destroyed.
    TestRecorder& Watch(Transform& transform)
    {
        TestRecorder& recorder = Listen(transform);
        const std::string name = transform.GetName();
        recorder.onWillBeDestroyed = [this, name](TestRecorder&) { m_Events.push_back("told " + name); };
        // The destruction callback gets only an object pointer, so the name is kept under the
        // recorder's instance ID.
        m_Names[recorder.GetInstanceID()] = name;
        m_Notifications->AddObserver(kDestroyedComponent, &Destroyed, this, &recorder);
        return recorder;
    }
    // A static function because the observer is a plain function pointer; self is the test passed
    // to AddObserver.
    static void Destroyed(Object* component, void* self)
    {
        auto* test = static_cast<HierarchyDestructionTest*>(self);
        test->m_Events.push_back("destroyed " + test->m_Names[component->GetInstanceID()]);
    }
    NotificationManager* m_Notifications = nullptr;
    std::vector<std::string> m_Events;
    std::map<SInt32, std::string> m_Names;
};
} // namespace

TEST_F(HierarchyDestructionTest, EveryoneIsToldBeforeChildrenAreDestroyedBeforeParents)
{
    Transform& keeper = NewTransform("Keeper");
    Transform& root = NewTransform("Root", &keeper);
    Transform& first = NewTransform("First", &root);
    Transform& second = NewTransform("Second", &root);
    Transform& leaf = NewTransform("Leaf", &first);
    for (Transform* t : {&root, &first, &second, &leaf})
        Watch(*t);
    const SInt32 rootObject = root.GetGameObject()->GetInstanceID();

    DestroyObjectAndComponents(root.GetGameObject(), false);
    // Warnings run depth first from parent to child through the whole subtree; destruction starts
    // only then and goes from the leaves up: Leaf before First, and Root last.
    EXPECT_EQ(m_Events, (std::vector<std::string>{"told Root", "told First", "told Leaf", "told Second",
                                                  "destroyed Leaf", "destroyed First", "destroyed Second",
                                                  "destroyed Root"}));
    EXPECT_EQ(InstanceIDToObject(rootObject), nullptr);
    // Keeper survives, and must no longer list the destroyed root.
    EXPECT_TRUE(Children(keeper).empty());
}

TEST_F(HierarchyDestructionTest, AChildDestroyedEarlierHasLeftTheHierarchy)
{
    Transform& root = NewTransform("Root");
    Transform& first = NewTransform("First", &root);
    Transform& second = NewTransform("Second", &root);
    Watch(root);
    Watch(first);
    Watch(second);

    DestroyObjectAndComponents(first.GetGameObject(), false);
    EXPECT_EQ(Children(root), std::vector<Transform*>{&second});
    // Drops the events of the first destruction, so First showing up again would be noticed.
    m_Events.clear();
    DestroyObjectAndComponents(root.GetGameObject(), false);
    EXPECT_EQ(m_Events,
              (std::vector<std::string>{"told Root", "told Second", "destroyed Second", "destroyed Root"}));
}

/*
 * Checks the intrusive linked list and, after it, the notification manager. The list is a ring
 * closed by a sentinel, so the tests read the contents by walking it and look at the neighbour
 * links of nodes and sentinel directly. The notification tests register a recording callback with
 * a vector as its user data, post or destroy objects, and read from the vectors who was reached.
 * There the user data pointer has two roles: it receives the result, and it is the key by which an
 * observer is removed.
 */
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/NotificationManager.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Utilities/LinkedList.h"

namespace
{
// The node lives inside the item and gets its address, which is how GetData finds the way back
// from a link to the value.
struct Item
{
    int value;
    ListNode<Item> node;
    explicit Item(int v) : value(v), node(this) {}
};

std::vector<int> Values(List<Item>& list)
{
    std::vector<int> values;
    // Ends at the sentinel, not at null; the sentinel carries no item, so GetData must not be used
    // on it.
    for (ListNode<Item>* node = list.front(); node != list.end(); node = node->GetNext())
        values.push_back(node->GetData()->value);
    return values;
}

// Every node's neighbours point back at it.
bool IsConsistent(List<Item>& list)
{
    for (ListNode<Item>* node = list.front(); node != list.end(); node = node->GetNext())
        if (node->GetNext()->GetPrev() != node || node->GetPrev()->GetNext() != node)
            return false;
    // The loop starts from items only, so the sentinel needs its own check. In an empty list this
    // is the only one, and it holds when the sentinel points at itself.
    return list.end()->GetNext()->GetPrev() == list.end();
}
} // namespace

TEST(LinkedListTest, LinkingMovesANodeOutOfItsList)
{
    // Declared before the lists, so the lists are destroyed first, while the nodes they link still
    // exist.
    Item a(1), b(2), c(3);
    List<Item> list, other;
    list.PushBack(a.node);
    list.PushBack(b.node);
    list.PushBack(c.node);
    list.PushBack(a.node); // already in the list: moves to the end
    EXPECT_EQ(Values(list), (std::vector<int>{2, 3, 1}));
    other.PushBack(b.node); // from another list
    // Pushing b into the other list was enough to unlink it here: {2, 3, 1} becomes {3, 1} without
    // a removal by the caller.
    EXPECT_EQ(Values(list), (std::vector<int>{3, 1}));
    EXPECT_EQ(other.Size(), 1);

    List<Item>::Splice(c.node, c.node); // before itself: nothing
    EXPECT_EQ(Values(list), (std::vector<int>{3, 1}));
    // The first argument stays and the second moves in front of it: with {3, 1}, putting a before
    // c gives {1, 3}.
    List<Item>::Splice(c.node, a.node);
    EXPECT_EQ(Values(list), (std::vector<int>{1, 3}));
    List<Item>::Splice(*list.end(), a.node); // before the sentinel: at the end
    EXPECT_EQ(Values(list), (std::vector<int>{3, 1}));

    a.node.RemoveFromList();
    a.node.RemoveFromList(); // twice is once
    EXPECT_FALSE(a.node.IsInList());
    EXPECT_EQ(Values(list), (std::vector<int>{3}));
    EXPECT_TRUE(IsConsistent(list));
}

TEST(LinkedListTest, SwapAppendAllAndClear)
{
    Item a(1), b(2), c(3);
    List<Item> empty, two;
    two.PushBack(a.node);
    two.PushBack(b.node);
    empty.Swap(two);
    EXPECT_EQ(Values(empty), (std::vector<int>{1, 2}));
    EXPECT_TRUE(two.empty());
    // Each list has its own sentinel, so exchanging the links alone is not enough. The side that
    // became empty must point at itself, and the outer nodes on the other side must point at their
    // new list's sentinel.
    EXPECT_EQ(two.end()->GetNext(), two.end());
    EXPECT_EQ(two.end()->GetPrev(), two.end());
    EXPECT_EQ(a.node.GetPrev(), empty.end());
    EXPECT_EQ(b.node.GetNext(), empty.end());

    two.PushBack(c.node);
    // Moves the nodes behind those already present and keeps their order: {3} and {1, 2} give {3,
    // 1, 2}, with the source left empty.
    two.AppendAll(empty);
    EXPECT_EQ(Values(two), (std::vector<int>{3, 1, 2}));
    EXPECT_TRUE(empty.empty());
    EXPECT_TRUE(IsConsistent(two));

    two.Clear();
    // Clearing resets the links of every node, not just the sentinel; otherwise a node would still
    // seem to be in a list.
    for (Item* item : {&a, &b, &c})
    {
        EXPECT_EQ(item->node.GetPrev(), nullptr);
        EXPECT_EQ(item->node.GetNext(), nullptr);
    }
    empty.PushBack(b.node); // linkable again at once
    EXPECT_EQ(Values(empty), (std::vector<int>{2}));
}

namespace
{
class NotificationManagerTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        ObjectModelTest::SetUp();
        m_Manager = static_cast<NotificationManager*>(
            CreateObjectFromClassID(ClassID_NotificationManager, 0, nullptr, kCreateObjectDefault));
        // Installed as the global manager so that notifications posted by the object code itself,
        // such as on destruction, arrive at this instance.
        SetGameManager(kNotificationManager, m_Manager);
    }
    void TearDown() override
    {
        DestroyObject(m_Manager);
        ObjectModelTest::TearDown();
    }
    // Writes 0 when the notification was posted without an object.
    static void Heard(Object* observed, void* userData)
    {
        static_cast<std::vector<SInt32>*>(userData)->push_back(observed ? observed->GetInstanceID() : 0);
    }
    NotificationManager* m_Manager = nullptr;
};
} // namespace

TEST_F(NotificationManagerTest, APostReachesTheFirstObserverOfThatObjectOnly)
{
    EXPECT_EQ(GetNotificationManager(), m_Manager);
    EXPECT_EQ(kDestroyedComponent.notificationID, 0);

    Zorva::GameObject& gameObject = NewGameObject("Observed");
    TestRecorder& watched = Attach<TestRecorder>(gameObject);
    TestRecorder& other = Attach<TestRecorder>(gameObject);
    std::vector<SInt32> first, second, unrelated;
    m_Manager->AddObserver(kDestroyedComponent, &Heard, &first, &watched);
    m_Manager->AddObserver(kDestroyedComponent, &Heard, &second, &watched);
    m_Manager->AddObserver(kDestroyedComponent, &Heard, &unrelated, &other);

    m_Manager->PostNotification(kDestroyedComponent, &watched);
    EXPECT_EQ(first, std::vector<SInt32>{watched.GetInstanceID()});
    // Both vectors watch the same object, yet only the one registered first is called.
    EXPECT_TRUE(second.empty());
    EXPECT_TRUE(unrelated.empty());

    EXPECT_TRUE(m_Manager->RemoveObserver(kDestroyedComponent, &first));
    EXPECT_FALSE(m_Manager->RemoveObserver(kDestroyedComponent, &first));
    // A component's destruction posts the notification about itself.
    const SInt32 watchedID = watched.GetInstanceID();
    // The ID is copied beforehand because the object is gone afterwards, and the component is
    // detached first so that the game object doesn't keep a pointer to it.
    gameObject.DetachComponentAt(gameObject.IndexOfComponent(watched));
    DestroyObject(&watched);
    // With the first observer removed, the second has become the first in line and hears the
    // destruction.
    EXPECT_EQ(second, std::vector<SInt32>{watchedID});
    EXPECT_EQ(first.size(), 1u);
}

// Taking a long wave's observers out one by one looks at each one's own
// records alone, and the others stay in their order.
TEST_F(NotificationManagerTest, RemovingObserversOneByOneLooksAtTheirOwnRecordsOnly)
{
    constexpr int kCount = 3000;
    // Sized in full before registering: the element addresses are the observers' keys and must not
    // move.
    std::vector<std::vector<SInt32>> heard(kCount);
    Zorva::GameObject& gameObject = NewGameObject("Observed");
    TestRecorder& watched = Attach<TestRecorder>(gameObject);
    for (int i = 0; i < kCount; ++i)
        m_Manager->AddObserver(kDestroyedComponent, &Heard, &heard[i], nullptr);
    // The last one watches an object too: both of its records go together.
    m_Manager->AddObserver(kDestroyedComponent, &Heard, &heard[kCount - 1], &watched);

    // The counter runs on over the manager's life, so only differences from this value are
    // compared.
    const uint64_t before = m_Manager->GetRecordsVisitedByRemovals();
    for (int i = 0; i + 1 < kCount; ++i)
    {
        // At i = 1500 the observers 0 to 1499 are gone, so the post must reach number 1500 and no
        // other.
        if (i == kCount / 2)
        {
            m_Manager->PostNotification(kDestroyedComponent, nullptr);
            EXPECT_EQ(heard[i].size(), 1u) << "the first registered of those left";
        }
        ASSERT_TRUE(m_Manager->RemoveObserver(kDestroyedComponent, &heard[i]));
    }
    // 2999 removals of one record each. The last observer has two records, so its removal brings
    // the difference to 2999 + 2 = 3001, which is kCount + 1.
    EXPECT_EQ(m_Manager->GetRecordsVisitedByRemovals() - before, uint64_t(kCount - 1));
    EXPECT_TRUE(m_Manager->RemoveObserver(kDestroyedComponent, &heard[kCount - 1]));
    EXPECT_EQ(m_Manager->GetRecordsVisitedByRemovals() - before, uint64_t(kCount + 1));
    EXPECT_FALSE(m_Manager->RemoveObserver(kDestroyedComponent, &heard[kCount - 1]));
    m_Manager->PostNotification(kDestroyedComponent, nullptr);
    m_Manager->PostNotification(kDestroyedComponent, &watched);
    // Still empty: the post halfway went to another observer, and both later posts came after its
    // removal.
    EXPECT_TRUE(heard[kCount - 1].empty());
}

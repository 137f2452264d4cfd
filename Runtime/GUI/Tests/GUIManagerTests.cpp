// The GUI manager's dispatch over recorded behaviours: the script calls are
// replaced by recorders that set each behaviour's depth during layout and log
// every call as "<event type> <label>" (with "+w" when the call does the windows).
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/ExportGenerated/InternalCalls.h"
#include "Runtime/GUI/GUIManager.h"
#include "Runtime/Mono/MonoBehaviour.h"

namespace
{
// What one behaviour should do when it is called, stored by instance ID. Tests fill it in through
// Add and may change it between events, since the recorders read it afresh on each call.
struct Recorded
{
    std::string label;
    int depth = 1;
    bool usesLayout = true;
    // Event types this behaviour uses.
    std::vector<int> uses;
    // Called during every call of the behaviour.
    std::function<void(const GUIEventRecord&)> during;
};

// Shared by the recorders and the fixture. Access with [] creates a default entry for an unknown
// ID, which would show up in the log with an empty label.
std::map<SInt32, Recorded> gBehaviours;
std::vector<std::string> gLog;
bool gWindowsUse = false;

// Logs before running the callback, so a call is recorded even when the callback destroys
// something. The entry is still read after the callback, so a callback must not erase its own
// entry from the map. The result tells the manager whether the event was used.
bool RecordBehaviourGUI(MonoBehaviour& behaviour, const GUIEventRecord& event, int, int, int doWindows, int)
{
    Recorded& recorded = gBehaviours[behaviour.GetInstanceID()];
    gLog.push_back(std::to_string(event.type) + " " + recorded.label + (doWindows ? "+w" : ""));
    // The depth is reported during layout alone, so the order of the later input and repaint calls
    // shows that the manager kept it from the layout pass.
    if (event.type == kGUIEventLayout)
        GUI_set_depth(recorded.depth);
    if (recorded.during)
        recorded.during(event);
    for (int type : recorded.uses)
        if (type == event.type)
            return true;
    return false;
}

bool RecordUsesLayout(MonoBehaviour& behaviour)
{
    return gBehaviours[behaviour.GetInstanceID()].usesLayout;
}

// Layout and repaint are never reported as used, even with gWindowsUse set, so the flag affects
// input events alone.
bool RecordWindowPass(const GUIEventRecord& event)
{
    gLog.push_back(std::to_string(event.type) + " windows");
    return gWindowsUse && event.type != kGUIEventLayout && event.type != kGUIEventRepaint;
}

bool RecordBeginTab()
{
    gLog.push_back("tab search");
    return true;
}

bool RecordEndTab(int direction)
{
    gLog.push_back("tab end " + std::to_string(direction));
    return true;
}

bool RecordSetKeyboardControl(int id)
{
    gLog.push_back("keyboard " + std::to_string(id));
    return true;
}

// The remaining fields are zero. The fixed position (10, 20) differs from the (5, 6) that the
// queue test gives its move event, so the two can be told apart.
GUIEventRecord Event(int type, int character = 0, int modifiers = 0)
{
    GUIEventRecord event{};
    event.type = type;
    event.character = static_cast<UInt16>(character);
    event.modifiers = modifiers;
    event.mousePosition = Vector2f(10.0f, 20.0f);
    return event;
}

class GUIManagerTest : public ObjectModelTest
{
protected:
    // The globals outlive a fixture, so they are cleared here. Several tests also call SetUp and
    // TearDown by hand to get a fresh manager for each case.
    void SetUp() override
    {
        ObjectModelTest::SetUp();
        InitializeGUIManager();
        GUIDispatchCalls calls;
        calls.behaviourGUI = &RecordBehaviourGUI;
        calls.usesLayout = &RecordUsesLayout;
        calls.windowPass = &RecordWindowPass;
        calls.beginTabControlSearch = &RecordBeginTab;
        calls.endTabControlSearch = &RecordEndTab;
        calls.setKeyboardControl = &RecordSetKeyboardControl;
        GetGUIManager().SetDispatchCalls(calls);
        gLog.clear();
        gBehaviours.clear();
        gWindowsUse = false;
    }

    // Undoes SetUp in reverse. The list nodes go first because they point to the behaviours
    // destroyed after them.
    void TearDown() override
    {
        m_Nodes.clear();
        // A test may already have destroyed a behaviour, and its pointer can then no longer be
        // asked for its ID. The ID saved by Add is looked up instead, and the object is destroyed
        // only if it is still found.
        for (MonoBehaviour* behaviour : m_Made)
            if (InstanceIDToObject(m_IDs[behaviour]) != nullptr)
                DestroyObject(behaviour);
        m_Made.clear();
        m_IDs.clear();
        CleanupGUIManager();
        ObjectModelTest::TearDown();
    }

    // A behaviour in the GUI list with the given label and depth.
    MonoBehaviour& Add(const std::string& label, int depth, bool usesLayout = true)
    {
        auto* behaviour = static_cast<MonoBehaviour*>(
            CreateObjectFromClassID(ClassID_MonoBehaviour, 0, nullptr, kCreateObjectDefault));
        Recorded& recorded = gBehaviours[behaviour->GetInstanceID()];
        recorded.label = label;
        recorded.depth = depth;
        recorded.usesLayout = usesLayout;
        // Each node is allocated on its own so that its address stays the same when the vector
        // grows, as the list links to the node itself.
        m_Nodes.push_back(std::make_unique<ListNode<MonoBehaviour>>(behaviour));
        GetScriptGUIList().PushBack(*m_Nodes.back());
        m_Made.push_back(behaviour);
        m_IDs[behaviour] = behaviour->GetInstanceID();
        return *behaviour;
    }

    // Swapping empties the log, so each expectation sees just the calls made since the previous
    // take.
    static std::vector<std::string> TakeLog()
    {
        std::vector<std::string> log;
        log.swap(gLog);
        return log;
    }

    std::vector<std::unique_ptr<ListNode<MonoBehaviour>>> m_Nodes;
    std::vector<MonoBehaviour*> m_Made;
    std::map<MonoBehaviour*, SInt32> m_IDs;
};

typedef std::vector<std::string> Log;

// The layout pass runs in registration order, d2 then d0. The press then goes to d0, the windows
// and d2, and as nobody uses it the keyboard control is set to 0. The repaint walks the other way,
// so d0 is drawn over d2.
TEST_F(GUIManagerTest, InputReachesLowDepthFirstAndRepaintDrawsItLast)
{
    // Registered highest depth first: the order comes from the depths alone.
    Add("d2", 2);
    Add("d0", 0);
    GetGUIManager().QueueEvent(Event(kGUIEventMouseDown));
    GetGUIManager().ProcessInputEvents();
    EXPECT_EQ(TakeLog(), (Log{"8 windows", "8 d2", "8 d0+w", "0 d0", "0 windows", "0 d2+w", "keyboard 0"}));

    GetGUIManager().Repaint();
    EXPECT_EQ(TakeLog(), (Log{"8 windows", "8 d2", "8 d0+w", "7 windows", "7 d2+w", "7 d0"}));
}

// For input, the window pass comes before the first behaviour of positive depth, or before the
// last behaviour if no depth is positive, and that behaviour gets the "+w". With depths {2, 0, 2,
// 0} the sorted order is b1, b3, b0, b2, so the windows go before b0. In a repaint the window pass
// comes first, the order is reversed and the same behaviour keeps the "+w".
TEST_F(GUIManagerTest, WindowsSitBetweenDepthsInEveryArrangement)
{
    struct Case
    {
        std::vector<int> depths;
        Log input;   // after the layout pass
        Log repaint; // after the layout pass
    };
    const Case cases[] = {
        {{1}, {"1 windows", "1 b0+w"}, {"7 windows", "7 b0+w"}},
        {{0}, {"1 windows", "1 b0+w"}, {"7 windows", "7 b0+w"}},
        {{-1, 0}, {"1 b0", "1 windows", "1 b1+w"}, {"7 windows", "7 b1+w", "7 b0"}},
        {{3, 5}, {"1 windows", "1 b0+w", "1 b1"}, {"7 windows", "7 b1", "7 b0+w"}},
        // Equal depths keep their registration order.
        {{0, 0, 4}, {"1 b0", "1 b1", "1 windows", "1 b2+w"}, {"7 windows", "7 b2+w", "7 b1", "7 b0"}},
        {{2, 0, 2, 0},
         {"1 b1", "1 b3", "1 windows", "1 b0+w", "1 b2"},
         {"7 windows", "7 b2", "7 b0+w", "7 b3", "7 b1"}},
    };
    for (const Case& c : cases)
    {
        SetUp();
        for (size_t i = 0; i < c.depths.size(); ++i)
            Add("b" + std::to_string(i), c.depths[i]);
        GetGUIManager().QueueEvent(Event(kGUIEventMouseUp));
        GetGUIManager().ProcessInputEvents();
        Log input = TakeLog();
        // Drops the layout pass, which logs one window entry and one entry per behaviour: five
        // entries for the case with four depths.
        input.erase(input.begin(), input.begin() + 1 + static_cast<long>(c.depths.size()));
        EXPECT_EQ(input, c.input) << c.depths.size() << " behaviours, first depth " << c.depths[0];
        GetGUIManager().Repaint();
        Log repaint = TakeLog();
        repaint.erase(repaint.begin(), repaint.begin() + 1 + static_cast<long>(c.depths.size()));
        EXPECT_EQ(repaint, c.repaint) << c.depths.size() << " behaviours, first depth " << c.depths[0];
        TearDown();
    }
    // The loop leaves the fixture torn down, but the framework calls TearDown once more after the
    // body, so it needs something to tear down.
    SetUp();
}

// Once d0 uses the press, the log ends at "0 d0": no window pass, no call to d2 and no "keyboard
// 0".
TEST_F(GUIManagerTest, UsedEventStopsTheWalkAndKeepsTheKeyboard)
{
    MonoBehaviour& low = Add("d0", 0);
    Add("d2", 2);
    gBehaviours[low.GetInstanceID()].uses = {kGUIEventMouseDown};
    GetGUIManager().QueueEvent(Event(kGUIEventMouseDown));
    GetGUIManager().ProcessInputEvents();
    EXPECT_EQ(TakeLog(), (Log{"8 windows", "8 d0", "8 d2+w", "0 d0"}));
    EXPECT_TRUE(GetGUIScriptingState().mouseUsed);

    // The windows using it stop the walk before the behaviours of positive depth.
    gBehaviours[low.GetInstanceID()].uses.clear();
    gWindowsUse = true;
    GetGUIManager().QueueEvent(Event(kGUIEventMouseUp));
    GetGUIManager().ProcessInputEvents();
    EXPECT_EQ(TakeLog(), (Log{"8 windows", "8 d0", "8 d2+w", "1 d0", "1 windows"}));
}

// The callback sets the flag in both the drag and the repaint, yet it is still set afterwards only
// in the repaint's case.
TEST_F(GUIManagerTest, MouseUsedSticksOnlyDuringTheRepaint)
{
    MonoBehaviour& behaviour = Add("b", 1);
    gBehaviours[behaviour.GetInstanceID()].during = [](const GUIEventRecord& event) {
        if (event.type != kGUIEventLayout)
            GUIUtility_SetMouseUsed(true);
    };
    GetGUIManager().QueueEvent(Event(kGUIEventMouseDrag));
    GetGUIManager().ProcessInputEvents();
    EXPECT_FALSE(GetGUIScriptingState().mouseUsed);
    GetGUIManager().Repaint();
    EXPECT_TRUE(GetGUIScriptingState().mouseUsed);
    EXPECT_FALSE(GetGUIScriptingState().mouseUsedGuard);

    // Cleared at the start of the next repaint.
    gBehaviours[behaviour.GetInstanceID()].during = nullptr;
    GetGUIManager().Repaint();
    EXPECT_FALSE(GetGUIScriptingState().mouseUsed);
}

// Characters 9 and 25 both start a search, and the direction comes from modifier bit 1 rather than
// from the character: 25 without it still ends with 1, and adding bit 2 changes nothing. When the
// behaviour uses the key, the search is begun but not ended.
TEST_F(GUIManagerTest, TabKeysRunTheTabSearch)
{
    struct Case
    {
        int character;
        int modifiers;
        bool used;
        Log expected; // the tab calls only
    };
    const Case cases[] = {
        {9, 0, false, {"tab search", "tab end 1"}},
        {9, 1, false, {"tab search", "tab end -1"}},
        {25, 0, false, {"tab search", "tab end 1"}},
        {25, 1 | 2, false, {"tab search", "tab end -1"}},
        {9, 1, true, {"tab search"}},
        {'a', 1, false, {}},
    };
    for (const Case& c : cases)
    {
        SetUp();
        MonoBehaviour& behaviour = Add("b", 1);
        if (c.used)
            gBehaviours[behaviour.GetInstanceID()].uses = {kGUIEventKeyDown};
        GetGUIManager().QueueEvent(Event(kGUIEventKeyDown, c.character, c.modifiers));
        GetGUIManager().ProcessInputEvents();
        Log tab;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test that leaves out the behaviour and window entries.
        for (const std::string& line : TakeLog())
            if (line.rfind("tab", 0) == 0)
                tab.push_back(line);
        EXPECT_EQ(tab, c.expected) << "character " << c.character << " modifiers " << c.modifiers;
        TearDown();
    }
    SetUp();
}

// A move is not queued but its position is kept, and the ignored event after it does not overwrite
// that position. The next repaint therefore carries (5, 6).
TEST_F(GUIManagerTest, QueueKeepsPressesAndMovesOnlyReplaceTheLastEvent)
{
    Add("b", 1);
    GUIEventRecord move = Event(kGUIEventMouseMove);
    move.mousePosition = Vector2f(5.0f, 6.0f);
    GetGUIManager().QueueEvent(move);
    GetGUIManager().QueueEvent(Event(kGUIEventIgnore));
    EXPECT_EQ(GetGUIManager().GetQueuedEventCount(), 0u);
    EXPECT_EQ(GetGUIManager().GetLastEvent().mousePosition, Vector2f(5.0f, 6.0f));

    GUIEventRecord record{};
    // The map holds a single behaviour here. The callback keeps a reference to the local record,
    // which later calls overwrite too, so the record is checked right after the repaint.
    gBehaviours.begin()->second.during = [&record](const GUIEventRecord& event) { record = event; };
    GetGUIManager().Repaint();
    EXPECT_EQ(record.type, kGUIEventRepaint);
    EXPECT_EQ(record.mousePosition, Vector2f(5.0f, 6.0f));

    GetGUIManager().QueueEvent(Event(kGUIEventMouseDown));
    GetGUIManager().QueueEvent(Event(kGUIEventMouseUp));
    EXPECT_EQ(GetGUIManager().GetQueuedEventCount(), 2u);
    // Discards the repaint's entries so that the next check covers the two queued events alone.
    TakeLog();
    GetGUIManager().ProcessInputEvents();
    EXPECT_EQ(GetGUIManager().GetQueuedEventCount(), 0u);
    // Each queued event gets its own layout pass, in queue order. The unused press resets the
    // keyboard control, while the unused release does not.
    EXPECT_EQ(TakeLog(), (Log{"8 windows", "8 b+w", "0 windows", "0 b+w", "keyboard 0", "8 windows", "8 b+w",
                              "1 windows", "1 b+w"}));
}

// The behaviour without layout receives the event itself, before the layout pass of the others and
// without "+w". Its depth of 5 plays no part.
TEST_F(GUIManagerTest, BehavioursWithoutLayoutAreCalledAtOnceAndNotSorted)
{
    Add("plain", 5, false);
    Add("laid", 1);
    GetGUIManager().QueueEvent(Event(kGUIEventMouseUp));
    GetGUIManager().ProcessInputEvents();
    EXPECT_EQ(TakeLog(), (Log{"1 plain", "8 windows", "8 laid+w", "1 windows", "1 laid+w"}));

    // With none using layout there is no layout pass and no window pass.
    TearDown();
    SetUp();
    Add("plain", 5, false);
    GetGUIManager().QueueEvent(Event(kGUIEventMouseDown));
    GetGUIManager().ProcessInputEvents();
    // Although the press was not used, no keyboard call follows either.
    EXPECT_EQ(TakeLog(), (Log{"0 plain"}));
}

// The first repaint has no valid owner and picks depth 1. An owner that is among the sorted
// behaviours is kept, even at the greater depth 3.
TEST_F(GUIManagerTest, KeyboardOwnerIsTheLowestDepthUnlessAnOwnerIsSorted)
{
    MonoBehaviour& high = Add("d3", 3);
    MonoBehaviour& low = Add("d1", 1);
    GetGUIManager().Repaint();
    EXPECT_EQ(GetGUIScriptingState().keyboardScriptInstanceID, low.GetInstanceID());
    GUIUtility_SetKeyboardScriptInstanceID(high.GetInstanceID());
    GetGUIManager().Repaint();
    EXPECT_EQ(GetGUIScriptingState().keyboardScriptInstanceID, high.GetInstanceID());
    // An owner that no longer exists gives way to the lowest depth.
    GUIUtility_SetKeyboardScriptInstanceID(123456);
    GetGUIManager().Repaint();
    EXPECT_EQ(GetGUIScriptingState().keyboardScriptInstanceID, low.GetInstanceID());
}

// Both behaviours take part in the layout pass, so d2 is already sorted when d0's callback
// destroys it. The window pass still runs, d2 gets no call, and the press still counts as unused.
TEST_F(GUIManagerTest, BehaviourDestroyedDuringTheWalkIsSkipped)
{
    MonoBehaviour& first = Add("d0", 0);
    MonoBehaviour& second = Add("d2", 2);
    MonoBehaviour* victim = &second;
    gBehaviours[first.GetInstanceID()].during = [victim](const GUIEventRecord& event) {
        if (event.type == kGUIEventMouseDown)
            DestroyObject(victim);
    };
    GetGUIManager().QueueEvent(Event(kGUIEventMouseDown));
    GetGUIManager().ProcessInputEvents();
    EXPECT_EQ(TakeLog(), (Log{"8 windows", "8 d0", "8 d2+w", "0 d0", "0 windows", "keyboard 0"}));
}

// With an empty list the press causes no layout, window or keyboard call, but the flag set
// beforehand is still cleared.
TEST_F(GUIManagerTest, NoBehavioursOnlyClearsMouseUsed)
{
    GetGUIScriptingState().mouseUsed = true;
    GetGUIManager().QueueEvent(Event(kGUIEventMouseDown));
    GetGUIManager().ProcessInputEvents();
    EXPECT_FALSE(GetGUIScriptingState().mouseUsed);
    EXPECT_TRUE(TakeLog().empty());
}

// IDs depend on the sequence of hints since the last reset: asking for 7, 7, 3 again returns the
// same three IDs in the same order.
TEST(GUIIDListTest, SameHintGivesNewIDsAndResetGivesThemAgain)
{
    GUIIDList list{};
    const int first = IDList_CalculateNextFromHintList(&list, 7);
    const int second = IDList_CalculateNextFromHintList(&list, 7);
    const int other = IDList_CalculateNextFromHintList(&list, 3);
    EXPECT_NE(first, second);
    EXPECT_NE(second, other);
    IDList_ResetIdx(&list);
    EXPECT_EQ(IDList_CalculateNextFromHintList(&list, 7), first);
    EXPECT_EQ(IDList_CalculateNextFromHintList(&list, 7), second);
    EXPECT_EQ(IDList_CalculateNextFromHintList(&list, 3), other);

    // Skipping moves to an ID without passing it; a hint out of order gets a new ID.
    IDList_ResetIdx(&list);
    // The skip passes both entries of hint 7 and stops at the entry of hint 3, which the next
    // request still finds. The request for 7 after that no longer finds the earlier two, hence the
    // new ID.
    IDList_Internal_SkipToControlID(&list, other);
    EXPECT_EQ(IDList_CalculateNextFromHintList(&list, 3), other);
    const int late = IDList_CalculateNextFromHintList(&list, 7);
    EXPECT_NE(late, first);
    EXPECT_NE(late, second);
    ReleaseGUIIDList(list);
}
} // namespace

/*
 * Queues input events, gives them to the script behaviours that draw GUI, and runs the same
 * dispatch for the repaint. Mouse events arrive through the sink that InitializeGUIManager sets;
 * apart from plain moves they wait in the queue until ProcessInputEvents. They also leave their
 * state in m_LastEvent, from which Repaint builds its event. DispatchEvent first runs a layout
 * pass that collects depths, then sends the real event in depth order. Scripts are reached through
 * the m_Calls table and report back through the shared GUIScriptingState.
 */
#include "Runtime/GUI/GUIManager.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "PlatformDependent/iPhonePlayer/MouseEmulation.h"
#include "Runtime/BaseClasses/InstanceID.h"
#include "Runtime/DeviceInput/InputManager.h"
#include "Runtime/DeviceInput/TimeManager.h"
#include "Runtime/Mono/MonoBehaviour.h"

namespace
{
std::unique_ptr<GUIManager> gManager;
constexpr size_t kInsertionSortLimit = 32;

// The copy comes from malloc and belongs to the caller, to be released with free; null stays null.
char* DuplicateName(const char* name)
{
    if (name == nullptr)
        return nullptr;
    const size_t size = std::strlen(name) + 1;
    char* copy = static_cast<char*>(std::malloc(size));
    std::memcpy(copy, name, size);
    return copy;
}

GUIEventRecord NewEventRecord()
{
    GUIEventRecord record{};
    record.type = kGUIEventIgnore;
    return record;
}

// The behaviour behind an instance ID while it is alive and still in the GUI list.
MonoBehaviour* LiveGUIBehaviour(SInt32 instanceID)
{
    MonoBehaviour* behaviour = dynamic_zorva_cast<MonoBehaviour>(InstanceIDToObject(instanceID));
    if (behaviour == nullptr || behaviour->IsInScriptGUIList())
        return behaviour;
    // A node of another owner may stand for it.
    List<MonoBehaviour>& list = GetScriptGUIList();
    for (ListNode<MonoBehaviour>* node = list.front(); node != list.end(); node = node->GetNext())
        if (node->GetData() == behaviour)
            return behaviour;
    return nullptr;
}

// A behaviour this dispatch has already found behind the ID, while it is alive: an instance ID never
// stands for an object of another class, so the class is not checked again.
MonoBehaviour* LiveCheckedBehaviour(SInt32 instanceID)
{
    return static_cast<MonoBehaviour*>(InstanceIDToObject(instanceID));
}

bool IsAliveBehaviour(SInt32 instanceID)
{
    return dynamic_zorva_cast<MonoBehaviour>(InstanceIDToObject(instanceID)) != nullptr;
}
} // namespace

OwnedGUIEvent::OwnedGUIEvent() : record(NewEventRecord()) {}

OwnedGUIEvent::OwnedGUIEvent(const GUIEventRecord& event) : record(event)
{
    // The struct copy above shares the source's name pointer; a copy of its own keeps the two from
    // freeing the same string.
    record.commandName = DuplicateName(event.commandName);
}

OwnedGUIEvent& OwnedGUIEvent::operator=(const OwnedGUIEvent& other)
{
    if (this != &other)
        CopyGUIEvent(record, other.record);
    return *this;
}

OwnedGUIEvent::~OwnedGUIEvent()
{
    std::free(record.commandName);
}

void CopyGUIEvent(GUIEventRecord& target, const GUIEventRecord& source)
{
    if (&target == &source)
        return;
    // Copied before the old name is freed, since both records may hold the same pointer. The
    // target's name must be null or come from malloc.
    char* name = DuplicateName(source.commandName);
    std::free(target.commandName);
    target = source;
    target.commandName = name;
}

GUIManager::GUIManager() : m_Calls(GetScriptHostGUIDispatchCalls()) {}

void GUIManager::QueueEvent(const GUIEventRecord& event)
{
    // A move only refreshes the last event, so the next repaint sees the new mouse position;
    // scripts get no event for it.
    if (event.type == kGUIEventMouseMove)
    {
        CopyGUIEvent(m_LastEvent.record, event);
        return;
    }
    if (event.type == kGUIEventIgnore)
        return;
    if (event.type == kGUIEventMouseDown || event.type == kGUIEventMouseUp || event.type == kGUIEventKeyDown)
        if (TimeManager* time = GetTimeManager())
            GetGUIScriptingState().cursorFlashOffset = static_cast<float>(time->GetRealtime());
    CopyGUIEvent(m_LastEvent.record, event);
    m_EventQueue.emplace_back(event);
}

void GUIManager::ProcessInputEvents()
{
    while (!m_EventQueue.empty())
    {
        // The dispatch works on the queued record itself, so it is removed only afterwards. Events
        // queued by a script meanwhile are handled by this same loop.
        DispatchEvent(m_EventQueue.front().record, true);
        m_EventQueue.pop_front();
    }
}

void GUIManager::Repaint()
{
    if (InputManager* input = GetInputManager())
        input->SetTextFieldInput(false);
    OwnedGUIEvent repaint(m_LastEvent);
    repaint.record.type = kGUIEventRepaint;
    DispatchEvent(repaint.record, false);
}

bool GUIManager::WindowPass(const GUIEventRecord& event)
{
    GetGUIScriptingState().didGUIWindowsEatLastEvent = false;
    return m_Calls.windowPass != nullptr && m_Calls.windowPass(event);
}

bool GUIManager::BehaviourGUI(MonoBehaviour& behaviour, const GUIEventRecord& event, int doWindows)
{
    GetGUIScriptingState().currentScriptInstanceID = behaviour.GetInstanceID();
    return m_Calls.behaviourGUI != nullptr && m_Calls.behaviourGUI(behaviour, event, 1, 1, doWindows, 0);
}

void GUIManager::CollectBehaviours()
{
    List<MonoBehaviour>& list = GetScriptGUIList();
    m_Snapshot.clear();
    // IDs rather than pointers are kept, so a behaviour destroyed during the walk is found missing
    // instead of being used after its end.
    for (ListNode<MonoBehaviour>* node = list.front(); node != list.end(); node = node->GetNext())
        m_Snapshot.push_back(node->GetData()->GetInstanceID());
}

void GUIManager::DispatchEvent(GUIEventRecord& event, bool input)
{
    GUIScriptingState& state = GetGUIScriptingState();
    if (GetScriptGUIList().empty())
    {
        state.mouseUsed = false;
        return;
    }

    int direction = 0;
    // Character 9 is the tab. The direction is kept until the end, and the search is finished with
    // it only if nothing used the event.
    if (event.type == kGUIEventKeyDown && (event.character == 9 || event.character == 25))
    {
        direction = (event.modifiers & 1) != 0 ? -1 : 1;
        if (m_Calls.beginTabControlSearch != nullptr)
            m_Calls.beginTabControlSearch();
    }

    // The walk goes over a snapshot: behaviours removed by an earlier call are
    // skipped, and those added during the walk wait for the next event.
    CollectBehaviours();
    m_LayoutIDs.clear();
    m_LayoutIDs.reserve(m_Snapshot.size());
    for (SInt32 instanceID : m_Snapshot)
    {
        MonoBehaviour* behaviour = LiveGUIBehaviour(instanceID);
        if (behaviour == nullptr)
            continue;
        if (m_Calls.usesLayout != nullptr && m_Calls.usesLayout(*behaviour))
        {
            m_LayoutIDs.push_back(instanceID);
            continue;
        }
        // Behaviours without layout get the event here, in list order, and their answer is
        // ignored: they stand outside the depth order and cannot stop the event.
        state.depth = 1;
        state.hasKeyboardControl = false;
        state.currentScriptInstanceID = instanceID;
        if (m_Calls.behaviourGUI != nullptr)
            m_Calls.behaviourGUI(*behaviour, event, 0, 0, 0, 0);
    }
    if (m_LayoutIDs.empty())
        return;

    // Layout pass: every behaviour sets its depth and may claim the keyboard.
    const int ownType = event.type;
    event.type = kGUIEventLayout;
    WindowPass(event);
    m_SortedBehaviours.clear();
    const int remembered = static_cast<int>(m_LayoutIDs.size());
    int k = 0;
    for (SInt32 instanceID : m_LayoutIDs)
    {
        MonoBehaviour* behaviour = LiveCheckedBehaviour(instanceID);
        if (behaviour == nullptr)
            continue;
        ++k;
        // Reset for every behaviour, because the script call may write its depth and keyboard
        // claim into the shared state, from where they are read below; without this, one script's
        // depth would pass to the next.
        state.depth = 1;
        state.hasKeyboardControl = false;
        state.currentScriptInstanceID = instanceID;
        if (m_Calls.behaviourGUI != nullptr)
            m_Calls.behaviourGUI(*behaviour, event, 1, 1, k == remembered ? 1 : 0, 0);
        m_SortedBehaviours.push_back(SortedBehaviour{state.depth, instanceID, state.hasKeyboardControl});
    }
    // A stable sort by depth. A short list is sorted by insertion, which moves an entry only past deeper
    // ones, so equal depths keep their order, and takes no buffer as std::stable_sort does.
    const auto byDepth = [](const SortedBehaviour& a, const SortedBehaviour& b) { return a.depth < b.depth; };
    if (m_SortedBehaviours.size() > kInsertionSortLimit)
        std::stable_sort(m_SortedBehaviours.begin(), m_SortedBehaviours.end(), byDepth);
    else
        for (size_t i = 1; i < m_SortedBehaviours.size(); ++i)
        {
            const SortedBehaviour entry = m_SortedBehaviours[i];
            size_t j = i;
            // With depths A 1, B 0, C 1, B moves in front of A, while C stops behind A because 1 <
            // 1 is false: B, A, C.
            for (; j > 0 && byDepth(entry, m_SortedBehaviours[j - 1]); --j)
                m_SortedBehaviours[j] = m_SortedBehaviours[j - 1];
            m_SortedBehaviours[j] = entry;
        }

    // With no live owner among the sorted behaviours, the lowest depth owns the keyboard.
    bool ownerSorted = false;
    if (IsAliveBehaviour(state.keyboardScriptInstanceID))
        for (const SortedBehaviour& entry : m_SortedBehaviours)
            ownerSorted = ownerSorted || entry.instanceID == state.keyboardScriptInstanceID;
    if (!ownerSorted)
        state.keyboardScriptInstanceID = m_SortedBehaviours.empty() ? 0 : m_SortedBehaviours.front().instanceID;

    event.type = ownType;
    bool used = false;
    const int count = static_cast<int>(m_SortedBehaviours.size());
    if (input)
    {
        bool windowsDone = false;
        // Input goes from the lowest depth up and stops at the first use. Windows come just before
        // the first entry of depth above 0, or before the last entry if there is none. With depths
        // -1, 0 and 2, the first two behaviours are asked, then the windows, then the third with
        // doWindows 1.
        for (int i = 0; i < count && !used; ++i)
        {
            const SortedBehaviour entry = m_SortedBehaviours[i];
            int doWindows = 0;
            if (!windowsDone && (i + 1 == count || entry.depth > 0))
            {
                used = WindowPass(event);
                if (used)
                    break;
                windowsDone = true;
                doWindows = 1;
            }
            if (MonoBehaviour* behaviour = LiveCheckedBehaviour(entry.instanceID))
                used = BehaviourGUI(*behaviour, event, doWindows);
        }
        // A click on nothing drops the keyboard focus.
        if (event.type == kGUIEventMouseDown && !used && m_Calls.setKeyboardControl != nullptr)
            m_Calls.setKeyboardControl(0);
        // Adds up over the events until a repaint clears it, so one used click is not lost behind
        // a later unused one.
        if (event.type == kGUIEventMouseDown || event.type == kGUIEventMouseUp)
            state.mouseUsed = state.mouseUsed || used;
    }
    else
    {
        state.mouseUsedGuard = true;
        state.mouseUsed = false;
        WindowPass(event);
        bool windowsGiven = false;
        // Repaint runs the other way, so the lowest depth is drawn last and lies on top.
        for (int i = count - 1; i >= 0; --i)
        {
            const SortedBehaviour entry = m_SortedBehaviours[i];
            int doWindows = 0;
            // Picks the same entry as the input pass: for depths -1, 0 and 2 the entry of depth 2,
            // whose predecessor is 0; for 1 and 2 the entry of depth 1, at i = 0.
            if (!windowsGiven && (i == 0 || m_SortedBehaviours[i - 1].depth <= 0))
            {
                doWindows = 1;
                windowsGiven = true;
            }
            if (MonoBehaviour* behaviour = LiveCheckedBehaviour(entry.instanceID))
                BehaviourGUI(*behaviour, event, doWindows);
        }
        state.mouseUsedGuard = false;
    }

    if (direction != 0 && !used && m_Calls.endTabControlSearch != nullptr)
        m_Calls.endTabControlSearch(direction);
}

GUIManager* GetGUIManagerPtr()
{
    return gManager.get();
}

GUIManager& GetGUIManager()
{
    // Valid only between InitializeGUIManager and CleanupGUIManager; GetGUIManagerPtr gives null
    // outside that time.
    return *gManager;
}

GUIWindowIDListHolder& GetGUIWindowIDList()
{
    static GUIWindowIDListHolder holder{};
    return holder;
}

GUIEventRecord MakeGUIEventFromMouse(const EmulatedMouseEvent& mouse)
{
    // Zeroed first, so the fields not filled from the mouse, such as character and commandName,
    // are 0 and null.
    GUIEventRecord record{};
    record.type = mouse.type;
    record.mousePosition = mouse.position;
    record.button = mouse.button;
    record.pressure = mouse.pressure;
    record.clickCount = mouse.clickCount;
    return record;
}

namespace
{
void QueueMouseEvent(const EmulatedMouseEvent& mouse, bool)
{
    if (GUIManager* manager = GetGUIManagerPtr())
        manager->QueueEvent(MakeGUIEventFromMouse(mouse));
}
} // namespace

void InitializeGUIManager()
{
    gManager = std::make_unique<GUIManager>();
    GUIScriptingState& state = GetGUIScriptingState();
    state.depth = 1;
    state.mouseUsed = false;
    state.mouseUsedGuard = false;
    state.keyboardScriptInstanceID = 0;
    state.currentScriptInstanceID = 0;
    // Set last, so mouse events arrive only once the manager and the state are ready.
    SetMouseEventSink(&QueueMouseEvent);
}

void CleanupGUIManager()
{
    // Cut off first, so nothing is queued into a manager being destroyed; events still waiting are
    // dropped with it.
    SetMouseEventSink(nullptr);
    gManager.reset();
}

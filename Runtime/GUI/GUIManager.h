#pragma once
// The GUI manager: the native heart of the immediate-mode GUI. It receives the
// mouse events of the input step, and once a frame hands each queued event,
// then one repaint, to the script behaviours that have an OnGUI method. For
// every event it runs a layout pass over the behaviours that use automatic
// layout, sorts them by the GUI depth each set during that pass, and gives the
// event to them in depth order until one uses it, with the GUI windows placed
// between the behaviours of depth <= 0 and those of depth > 0. Drawing runs
// the other way round, so what is drawn last receives input first.
//
// The state that scripts read and write through GUIUtility and GUI lives in
// GetGUIScriptingState(): depth, the mouse-used flag (mouseUsedGuard is true
// while a repaint runs), the keyboard owner and direction, the time of the
// last input (cursorFlashOffset), the window ID list's handle. Main thread only.
#include <deque>
#include <vector>

#include "Runtime/Export/GUIScriptingHooks.h"
#include "Runtime/Mono/GUIIDList.h"
#include "Runtime/Scripting/ScriptingTypes.h"

class MonoBehaviour;
struct EmulatedMouseEvent;

// An event record that owns its command name: copies duplicate it.
struct OwnedGUIEvent
{
    OwnedGUIEvent();
    OwnedGUIEvent(const GUIEventRecord& event);
    OwnedGUIEvent(const OwnedGUIEvent& other) : OwnedGUIEvent(other.record) {}
    OwnedGUIEvent& operator=(const OwnedGUIEvent& other);
    ~OwnedGUIEvent();

    GUIEventRecord record;
};
// Copies the ten fields; the target gets its own duplicate of the command name
// after its old one is freed.
void CopyGUIEvent(GUIEventRecord& target, const GUIEventRecord& source);

// The calls the dispatch makes into script code. The defaults go through the
// script host; tests replace them. A call the script host cannot make (its
// managed method is missing) returns false.
struct GUIDispatchCalls
{
    // The behaviour's GUI call; true when the event ended as used.
    bool (*behaviourGUI)(MonoBehaviour& behaviour, const GUIEventRecord& event, int useLayout, int layoutMode,
                         int doWindows, int skinMode) = nullptr;
    bool (*usesLayout)(MonoBehaviour& behaviour) = nullptr;
    // GUIUtility.BeginGUI then GUI.BeginWindows over the window ID list; true when used.
    bool (*windowPass)(const GUIEventRecord& event) = nullptr;
    bool (*beginTabControlSearch)() = nullptr;
    bool (*endTabControlSearch)(int direction) = nullptr;
    bool (*setKeyboardControl)(int id) = nullptr;
};
// The calls through the script host.
GUIDispatchCalls GetScriptHostGUIDispatchCalls();

class GUIManager
{
public:
    GUIManager();

    // Mouse moves only replace the last event; ignored events are dropped;
    // presses and keys also stamp the time of the last input.
    void QueueEvent(const GUIEventRecord& event);
    // Dispatches every queued event in order.
    void ProcessInputEvents();
    // One repaint event made from the last event received.
    void Repaint();
    void DispatchEvent(GUIEventRecord& event, bool input);

    bool WindowPass(const GUIEventRecord& event);

    void SetDispatchCalls(const GUIDispatchCalls& calls) { m_Calls = calls; }
    const GUIDispatchCalls& GetDispatchCalls() const { return m_Calls; }
    const GUIEventRecord& GetLastEvent() const { return m_LastEvent.record; }
    size_t GetQueuedEventCount() const { return m_EventQueue.size(); }

    struct SortedBehaviour
    {
        int depth;
        SInt32 instanceID;
        bool hasKeyboardControl;
    };
    const std::vector<SortedBehaviour>& GetSortedBehaviours() const { return m_SortedBehaviours; }

private:
    bool BehaviourGUI(MonoBehaviour& behaviour, const GUIEventRecord& event, int doWindows);
    void CollectBehaviours();

    std::deque<OwnedGUIEvent> m_EventQueue;
    OwnedGUIEvent m_LastEvent;
    std::vector<SortedBehaviour> m_SortedBehaviours;
    // Scratch lists of the dispatch, kept to spare their allocation.
    std::vector<SInt32> m_Snapshot;
    std::vector<SInt32> m_LayoutIDs;
    GUIDispatchCalls m_Calls;
};

// Null before InitializeGUIManager and after CleanupGUIManager.
GUIManager* GetGUIManagerPtr();
GUIManager& GetGUIManager();
void InitializeGUIManager();
void CleanupGUIManager();

// The GUI windows' control-ID list, its counter and the handle of the managed
// IDList wrapping it (0 until the script host can make one).
struct GUIWindowIDListHolder
{
    GUIIDList list;
    UInt32 handle;          // pinned
    MonoObject* object;     // the handle's target while it is held
    MonoClass* objectClass; // the IDList class it was made of
};
GUIWindowIDListHolder& GetGUIWindowIDList();
// The managed IDList of the windows, made on first use and again after the
// script assemblies were reloaded; null without the script host.
MonoObject* GetGUIWindowManagedIDList();

// The emulated mouse's event as a GUI event record (the sink of the input step).
GUIEventRecord MakeGUIEventFromMouse(const EmulatedMouseEvent& mouse);

// Fills the player's GUI steps, the clean-up entry, the mouse sink and the
// script behaviours' event hooks.
void InstallGUIHooks();
// The drawing seams (clip texture and projection, GUI textures, the camera's
// GUI layer); called by InstallGUIHooks.
void InstallGUIDrawingHooks();

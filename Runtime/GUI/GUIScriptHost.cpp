// The GUI manager's calls into managed code, the windows' managed ID list and
// the hooks the layers below keep for the GUI.
#include "PlatformDependent/iPhonePlayer/MouseEmulation.h"
#include "Runtime/GUI/GUIManager.h"
#include "Runtime/Misc/PlayerSubsystemHooks.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
// A new managed event; the class's vtable is kept to spare the runtime's lookup on every pass.
MonoObject* NewManagedEvent(MonoClass* eventClass)
{
    // The cache is keyed by the class pointer, so a reload that brings a new event class triggers
    // a fresh lookup. A null vtable is kept too, and the function then answers null until the
    // class changes.
    static MonoClass* cachedClass = nullptr;
    static MonoVTable* cachedVTable = nullptr;
    if (eventClass != cachedClass)
    {
        cachedVTable = mono_class_vtable(mono_domain_get(), eventClass);
        cachedClass = eventClass;
    }
    // The event class is a plain one (never remote): the allocation itself is all that is needed.
    return cachedVTable != nullptr ? mono_object_new_alloc_specific(cachedVTable) : nullptr;
}

// Null when there is no script manager. A non-null answer does not promise that an individual
// class or method was found, so each caller also tests the entries it needs.
const CommonScriptingClasses* Classes()
{
    MonoManager* manager = GetMonoManagerPtr();
    return manager != nullptr ? &manager->GetCommonClasses() : nullptr;
}

bool CallBehaviourGUI(MonoBehaviour& behaviour, const GUIEventRecord& event, int useLayout, int layoutMode,
                      int doWindows, int skinMode)
{
    return behaviour.DoGUI(&event, useLayout != 0, layoutMode, doWindows, skinMode);
}

bool UsesLayout(MonoBehaviour& behaviour)
{
    return behaviour.GetUseGUILayout();
}

// The managed object's first field is used in place as a GUIEventRecord, so the layouts of the two
// must agree.
void CopyEventToManaged(const void* nativeEvent, MonoObject* managedEvent)
{
    GUIEventRecord& target = ManagedFirstField<GUIEventRecord>(managedEvent);
    // CopyGUIEvent frees the target's old command name before it duplicates the source's. Clearing
    // the pointer first leaves it nothing to free.
    target.commandName = nullptr;
    CopyGUIEvent(target, *static_cast<const GUIEventRecord*>(nativeEvent));
}

// A null event counts as ignored, so it can never be taken for a used one.
int ManagedEventType(MonoObject* managedEvent)
{
    return managedEvent != nullptr ? ManagedFirstField<GUIEventRecord>(managedEvent).type : kGUIEventIgnore;
}

// The window pass's opening and input side in one engine call, looked up again when the engine's classes change.
MonoMethod* RunWindowPassMethod(const CommonScriptingClasses& classes)
{
    // The beginGUI pointer serves as the mark of the loaded engine classes: when it differs, the
    // lookup runs again. A null result is cached as well, and CallWindowPass then takes its
    // two-call path without searching on each pass.
    static const void* cachedFor = nullptr;
    static MonoMethod* method = nullptr;
    if (cachedFor != classes.beginGUI)
    {
        MonoManager* manager = GetMonoManagerPtr();
        method = manager != nullptr ? manager->FindEngineMethod("GUIUtility", "RunWindowPass") : nullptr;
        cachedFor = classes.beginGUI;
    }
    return method;
}

// Scripts work on a fresh managed copy, so the caller's event stays unchanged and the answer is
// read from the type the copy ends with. False also stands for a pass that could not be run.
bool CallWindowPass(const GUIEventRecord& event)
{
    const CommonScriptingClasses* classes = Classes();
    if (classes == nullptr || classes->guiEvent == nullptr || classes->beginGUI == nullptr)
        return false;
    MonoObject* idList = GetGUIWindowManagedIDList();
    MonoObject* managedEvent = NewManagedEvent(classes->guiEvent);
    if (managedEvent == nullptr)
        return false;
    CopyEventToManaged(&event, managedEvent);
    int skinMode = 0;
    if (classes->beginWindows != nullptr)
        if (MonoMethod* run = RunWindowPassMethod(*classes))
        {
            // Mono's invoke convention takes value arguments by address and object references as
            // the pointer itself, hence the mix in this array.
            void* arguments[] = {managedEvent, &skinMode, idList};
            InvokeStaticMethod(run, arguments);
            return ManagedEventType(managedEvent) == kGUIEventUsed;
        }
    // The window pass belongs to no behaviour, so the GUI is opened with instance ID 0 and with
    // layout on.
    int instanceID = 0;
    int useLayout = 1;
    void* beginArguments[] = {managedEvent, &skinMode, &instanceID, &useLayout, idList};
    InvokeStaticMethod(classes->beginGUI, beginArguments);
    if (classes->beginWindows != nullptr)
    {
        int last = 0;
        void* windowArguments[] = {managedEvent, &skinMode, idList, &last};
        InvokeStaticMethod(classes->beginWindows, windowArguments);
    }
    return ManagedEventType(managedEvent) == kGUIEventUsed;
}

// The result tells whether the call could be made, not what the search found. The same holds for
// the two functions that follow.
bool CallBeginTabControlSearch()
{
    const CommonScriptingClasses* classes = Classes();
    if (classes == nullptr || classes->beginTabControlSearch == nullptr)
        return false;
    InvokeStaticMethod(classes->beginTabControlSearch, nullptr);
    return true;
}

bool CallEndTabControlSearch(int direction)
{
    const CommonScriptingClasses* classes = Classes();
    if (classes == nullptr || classes->endTabControlSearch == nullptr)
        return false;
    void* arguments[] = {&direction};
    InvokeStaticMethod(classes->endTabControlSearch, arguments);
    return true;
}

bool CallSetKeyboardControl(int id)
{
    const CommonScriptingClasses* classes = Classes();
    if (classes == nullptr || classes->internalSetKeyboardControl == nullptr)
        return false;
    void* arguments[] = {&id};
    InvokeStaticMethod(classes->internalSetKeyboardControl, arguments);
    return true;
}

// The step may run while no manager exists, and then does nothing.
void DispatchGUIEvents()
{
    if (GUIManager* manager = GetGUIManagerPtr())
        manager->ProcessInputEvents();
}

void RepaintGUI()
{
    if (GUIManager* manager = GetGUIManagerPtr())
        manager->Repaint();
}

// The manager goes first, then the handle on the managed wrapper, and last the native list the
// wrapper was built on. The copy of the handle in the scripting state is zeroed as well, so nobody
// reads a freed handle from there. The list is released even if no wrapper was ever made.
void CleanupGUI()
{
    CleanupGUIManager();
    GUIWindowIDListHolder& holder = GetGUIWindowIDList();
    if (holder.handle != 0)
    {
        mono_gchandle_free(holder.handle);
        holder.handle = 0;
        holder.object = nullptr;
        holder.objectClass = nullptr;
        GetGUIScriptingState().windowIDListHandle = 0;
    }
    ReleaseGUIIDList(holder.list);
}
} // namespace

// All six entries are filled, so a table from here holds none of the struct's null defaults.
GUIDispatchCalls GetScriptHostGUIDispatchCalls()
{
    GUIDispatchCalls calls;
    calls.behaviourGUI = &CallBehaviourGUI;
    calls.usesLayout = &UsesLayout;
    calls.windowPass = &CallWindowPass;
    calls.beginTabControlSearch = &CallBeginTabControlSearch;
    calls.endTabControlSearch = &CallEndTabControlSearch;
    calls.setKeyboardControl = &CallSetKeyboardControl;
    return calls;
}

MonoObject* GetGUIWindowManagedIDList()
{
    const CommonScriptingClasses* classes = Classes();
    GUIWindowIDListHolder& holder = GetGUIWindowIDList();
    if (classes == nullptr || classes->idList == nullptr)
        return nullptr;
    // The pinned handle keeps the list where it is: its address is read without the handle. A reload of the
    // script assemblies makes a new IDList class: the wrapper is renewed.
    if (holder.object != nullptr && holder.objectClass == classes->idList)
        return holder.object;
    // The wrapper belongs to a class that is no longer current, so its handle is freed before
    // another is made. Clearing the holder means a failed creation below is tried again at the
    // next call.
    if (holder.handle != 0)
        mono_gchandle_free(holder.handle);
    holder.handle = 0;
    holder.object = nullptr;
    holder.objectClass = nullptr;
    const UInt32 made = CreateNativeBackedObject(&holder.list, classes->idList);
    MonoObject* list = made != 0 ? mono_gchandle_get_target(made) : nullptr;
    if (list != nullptr)
    {
        // The pinned handle is taken while the one from CreateNativeBackedObject still holds the
        // object. Freeing that one first would leave a moment in which the collector could take
        // the list.
        holder.handle = mono_gchandle_new(list, true);
        holder.object = list;
        holder.objectClass = classes->idList;
    }
    if (made != 0)
        mono_gchandle_free(made);
    // The scripting state keeps a copy of the handle, which must change with the holder's; it
    // becomes 0 when no list could be made.
    GetGUIScriptingState().windowIDListHandle = holder.handle;
    return list;
}

void InstallGUIHooks()
{
    PlayerSubsystemHooks& player = GetPlayerSubsystemHooks();
    player.initializeGUIManager = &InitializeGUIManager;
    player.dispatchGUIEvents = &DispatchGUIEvents;
    player.repaintGUI = &RepaintGUI;
    GetEngineCleanupHooks().cleanupGUIManager = &CleanupGUI;

    MonoBehaviourSubsystemHooks& behaviours = GetMonoBehaviourSubsystemHooks();
    behaviours.copyEventToManaged = &CopyEventToManaged;
    behaviours.getManagedEventType = &ManagedEventType;
    // Behaviours get their window list from the same function as CallWindowPass, so both hand
    // scripts the one shared wrapper.
    behaviours.getWindowIDList = &GetGUIWindowManagedIDList;
    behaviours.closeGUIPass = &CloseGUIPassNatively;
    InstallGUIDrawingHooks();
}

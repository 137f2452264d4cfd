#pragma once
// MonoBehaviour: the script component (class 114), also the native side of
// every scriptable object. It holds its script (a MonoScript) and one managed
// instance of the script's class, which is its managed wrapper, and turns the
// engine's life-cycle events, update passes, messages and GUI events into
// calls of the methods the script's method cache holds.
//
// The instance is alive while its m_CachedPointer is set. A script method may
// destroy its own behaviour, so every step that calls several methods keeps
// the instance in a local and tests it between calls, never `this`.
//
// Script exceptions are logged with the instance's ID and never propagate.
// Main thread only; binding and unbinding the instance and the destructor take
// the object registry's lock. The script fields' transfer is in
// MonoBehaviourSerialization.cpp, the coroutines in Coroutine.h.
#include <string>

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/LinkedList.h"

class Coroutine;
class MonoBehaviour;

// The lists the render manager (render-object pass) and the GUI manager (OnGUI
// pass) walk; a behaviour is in them while registered with a script that has
// the method.
List<MonoBehaviour>& GetScriptRenderObjectList();
List<MonoBehaviour>& GetScriptGUIList();

// What script behaviours need of subsystems built later: a camera's image
// filters, the managed "Collision" made from a collision message's data, and
// the copy of the GUI manager's native event into a managed "Event". Null
// entries do nothing (no filter, a null collision, an event left as made).
struct MonoBehaviourSubsystemHooks
{
    void (*addImageFilter)(Zorva::Component& camera, MonoBehaviour& behaviour) = nullptr;
    void (*removeImageFilter)(Zorva::Component& camera, MonoBehaviour& behaviour) = nullptr;
    MonoObject* (*collisionToManaged)(intptr_t collisionData) = nullptr;
    void (*copyEventToManaged)(const void* nativeEvent, MonoObject* managedEvent) = nullptr;
    int (*getManagedEventType)(MonoObject* managedEvent) = nullptr;
    // The ID list of the GUI's in-game windows, for GUI methods called without a behaviour.
    MonoObject* (*getWindowIDList)() = nullptr;
    // The native half of a GUI pass's closing (the ID list's reset, the clip stack's end) for the shown event kind.
    void (*closeGUIPass)(void* idList, int eventType) = nullptr;
};
MonoBehaviourSubsystemHooks& GetMonoBehaviourSubsystemHooks();

class MonoBehaviour : public Behaviour
{
    REGISTER_DERIVED_CLASS(MonoBehaviour, Behaviour)
public:
    MonoBehaviour(BaseAllocator* allocator, ObjectCreationMode mode);
    // Releases the instance and stops the coroutines under the registry lock.
    ~MonoBehaviour() override;

    void AwakeAfterLoad(int mode) override;
    // Calls "Reset" outside play mode.
    void ResetWithContext() override;
    // The game object's name, else m_Name (scriptable objects).
    const char* GetName() const override;
    void SetName(const char* name) override;
    bool IsScriptBehaviour() const override { return true; }

    void VirtualTransfer(TypeTreeBuilder& transfer) override;
    void VirtualTransfer(BinaryWriteTransfer& transfer) override;
    void VirtualTransfer(BinaryReadTransfer& transfer) override;
    void VirtualTransfer(RemapTransfer& transfer) override;

    UInt32 GetMessageMask() override;
    void WillBeDestroyed() override;
    // Stops the coroutines unless the mode is the level load's, then leaves the managers.
    void Deactivate(int mode) override;

    void Update() override;
    void FixedUpdate() override;
    void LateUpdate() override;
    void RegisterWithManager() override;
    void UnregisterFromManager() override;
    // The render manager's pass: "OnRenderObject".
    void RenderObject();
    // One GUI event for "OnGUI"; true when the event was used.
    virtual bool DoGUI(const void* nativeEvent, bool useLayout, int endFlag1, int endFlag2, int skinMode);

    // Assigns the script and (re)creates the instance; a given instance (a
    // scriptable object made by managed code) is bound instead of a new one.
    void SetScript(const PPtr<MonoScript>& script, MonoObject* instance = nullptr);
    PPtr<MonoScript> GetScript() const { return m_Script; }
    // Binds the given instance, or creates one of the script's class and runs its constructor.
    void CreateScriptInstance(MonoObject* instance);
    void ReleaseScriptInstance();
    // Its script is going away: the pending calls are cancelled, the instance released.
    void ReleaseForUnloadedScript();
    // Null script (the unused-asset collection, before the behaviour is read again):
    // releases the instance and forgets the script; else sets up the script's class.
    void ResetScriptInstance(MonoScript* script);

    MonoObject* GetInstance() const { return ToMonoObject(GetManagedWrapper()); }
    bool IsInstanceAlive() const;
    MonoClass* GetScriptClass() const { return m_ScriptClass; }
    int GetScriptType() const { return m_ScriptType; }
    // Whether the GUI manager runs a layout pass for this behaviour's OnGUI.
    bool GetUseGUILayout() const { return m_UseGUILayout; }
    bool IsAwake() const { return m_DidAwake; }
    bool IsBeingDestroyed() const { return m_IsDestroying; }
    // The script's class name (with its namespace for the full form); empty without a script.
    std::string GetScriptClassName() const;
    std::string GetScriptFullClassName() const;

    // The method-table entry, null without an instance.
    MonoMethod* GetMethod(int entry) const { return m_Methods ? m_Methods->GetMethod(entry) : nullptr; }
    // An instance method of the script class or its bases, by name; null without an instance.
    MonoMethod* FindMethod(const char* name) const;
    // Calls the entry without argument when it is set and the game object is active.
    bool CallMethodAtIndex(int entry);
    // mono_runtime_invoke without argument; an exception is logged and returned.
    MonoObject* CallMethod(MonoMethod* method);
    // Calls the method with one argument or none; a returned enumerator becomes a coroutine.
    MonoObject* InvokeMethod(MonoMethod* method, void* compiledCode, MonoObject* argument);
    void CallAwakeIfNeeded();
    void CallStartIfNeeded();
    // The unused-asset collection's question before it unloads the behaviour.
    bool DisableBeforeUnload();

    bool CanHandleMessage(int messageID) const;
    void HandleMessage(int messageID, const MessageData& data);

    void RenderImageFilter(MonoObject* source, MonoObject* destination);
    // Its position in its game object's component list, -1 when absent.
    int GetComponentIndex();
    MonoObject* GetGUIIDList();
    // In the list of behaviours with a GUI method (GetScriptGUIList).
    bool IsInScriptGUIList() const { return m_GUINode.IsInList(); }
    // Calls a GUI method (of the behaviour, or static without one) for one
    // event between GUIUtility.BeginGUI and EndGUI; true when the event was
    // used (its type became 12). False when the GUI's managed classes are missing.
    static bool CallGUIMethod(MonoBehaviour* behaviour, MonoMethod* method, const void* nativeEvent,
                              int skinMode, void** parameters, bool useLayout, int endFlag1, int endFlag2);
    // Coroutines (Coroutine.cpp). From what a script method returned: a
    // coroutine when it is an enumerator and it still waits after its first
    // step, else null.
    Coroutine* StartCoroutineFromResult(MonoMethod* method, MonoObject* result);
    // The script API's start from an enumerator: a managed "Coroutine" while it waits, else null.
    MonoObject* StartCoroutineManaged(MonoObject* enumerator);
    // Cancels the queued continuations and releases every running coroutine.
    void StopAllCoroutines();
    // The running coroutines whose owner is this behaviour.
    List<Coroutine>& GetActiveCoroutines() { return m_ActiveCoroutines; }

private:
    struct GUIState
    {
        void* idList[4];
        UInt32 handle; // the managed "IDList" object, held pinned
        MonoObject* listObject = nullptr; // its address, which the pinned handle keeps
        // The delegate the framing calls the GUI method through (held pinned, so its address stays), with the
        // instance and method it was made for.
        UInt32 guiDelegate = 0;
        MonoObject* delegateObject = nullptr;
        MonoObject* delegateTarget = nullptr;
        MonoMethod* delegateMethod = nullptr;
    };
    // The kept delegate for the GUI method on the instance; null when it cannot be made.
    MonoObject* GetGUIDelegate(MonoObject* instance, MonoMethod* method);

    // Calls the entry whatever the game object's state (scriptable objects).
    void CallEntryInactive(int entry);
    void LogScriptProblem(MonoScript* script, int type);
    void ScheduleAwake();
    void ScheduleStart();
    bool HasStartMethod() const
    {
        return GetMethod(kMethodCoroutineStart) != nullptr || GetMethod(kMethodCoroutineMain) != nullptr;
    }
    // A missing or null instance gives null; conversions for a parameter that cannot take it directly.
    MonoObject* InvokeWithArgument(MonoObject* instance, MonoMethod* method, MonoObject* argument,
                                   MonoObject** exception);
    void DestroyGUIState();

    friend class ScriptFieldTransfer;

    PPtr<MonoScript> m_Script;
    std::string m_Name;
    MonoClass* m_ScriptClass;
    // The script whose method table, compiled code and method map are used; not owned.
    MonoScript* m_Methods;
    List<Coroutine> m_ActiveCoroutines;
    BehaviourListNode m_UpdateNode;
    BehaviourListNode m_FixedUpdateNode;
    BehaviourListNode m_LateUpdateNode;
    ListNode<MonoBehaviour> m_GUINode;
    ListNode<MonoBehaviour> m_RenderObjectNode;
    int m_ScriptType;
    GUIState* m_GUIState;
    bool m_DidAwake;
    bool m_DidStart;
    bool m_UseGUILayout; // read by the GUI manager
    bool m_IsDestroying;
};

// Calls a method without argument: through its compiled code (a direct-call
// thunk) when given, else mono_runtime_invoke. The exception, if any, is handed out.
MonoObject* InvokeWithCompiledCode(MonoMethod* method, void* code, MonoObject* instance,
                                   MonoObject** exception);
// The direct-call thunk of a method while direct script calls are on, else null.
void* GetDirectCallThunk(MonoMethod* method);

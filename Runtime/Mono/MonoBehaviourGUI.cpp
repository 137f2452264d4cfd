// The script behaviour's part of the immediate-mode GUI: one event for
// "OnGUI" between GUIUtility.BeginGUI and EndGUI, and the behaviour's managed
// ID list. The layouts of the native event and ID list are the GUI's, reached
// through MonoBehaviourSubsystemHooks.
#include "Runtime/BaseClasses/InstanceID.h"
#include "Runtime/Mono/GUIIDList.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoExceptionLog.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// A new managed event; the class's vtable is kept to spare the runtime's lookup on every pass.
MonoObject* NewManagedEvent(MonoClass* eventClass)
{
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

// Script methods called without a behaviour (window functions) log under this ID.
const int kStaticGUIInstanceID = -16789;

MonoMethod* EndGUIFromExceptionMethod()
{
    MonoManager* manager = GetMonoManagerPtr();
    return manager ? manager->FindEngineMethod("GUIUtility", "EndGUIFromException") : nullptr;
}

// The framing's single-call form and the delegate maker, looked up again when the engine's classes change.
struct FramingMethods
{
    MonoMethod* runGUI = nullptr;
    MonoMethod* makeDelegate = nullptr;
};

// The waiting closing's event kind in a managed ID list (-1 when none waits); null without the field.
int* PendingCloseType(MonoObject* idList)
{
    // Keyed by the object's vtable, which its header holds and which stands for one class (in this domain):
    // the class is asked for only when that changes.
    static MonoVTable* cachedVTable = nullptr;
    static int offset = 0;
    if (idList->vtable != cachedVTable)
    {
        MonoClassField* field = mono_class_get_field_from_name(mono_object_get_class(idList), "m_CloseType");
        offset = field != nullptr ? static_cast<int>(mono_field_get_offset(field)) : 0;
        cachedVTable = idList->vtable;
    }
    return offset != 0 ? reinterpret_cast<int*>(reinterpret_cast<char*>(idList) + offset) : nullptr;
}

const FramingMethods& GetFramingMethods(const CommonScriptingClasses& classes)
{
    static const void* cachedFor = nullptr;
    static FramingMethods methods;
    if (cachedFor != classes.beginGUI)
    {
        MonoManager* manager = GetMonoManagerPtr();
        methods.runGUI = manager ? manager->FindEngineMethod("GUIUtility", "RunGUI") : nullptr;
        methods.makeDelegate = manager ? manager->FindEngineMethod("GUIUtility", "GUIDelegate") : nullptr;
        cachedFor = classes.beginGUI;
    }
    return methods;
}
} // namespace

MonoObject* MonoBehaviour::GetGUIDelegate(MonoObject* instance, MonoMethod* method)
{
    if (m_GUIState == nullptr)
        m_GUIState = new GUIState();
    GUIState& state = *m_GUIState;
    if (state.guiDelegate != 0 && state.delegateTarget == instance && state.delegateMethod == method)
        return state.delegateObject;
    if (state.guiDelegate != 0)
        mono_gchandle_free(state.guiDelegate);
    state.guiDelegate = 0;
    state.delegateObject = nullptr;
    state.delegateTarget = instance;
    state.delegateMethod = method;
    MonoManager* manager = GetMonoManagerPtr();
    MonoMethod* maker = manager ? GetFramingMethods(manager->GetCommonClasses()).makeDelegate : nullptr;
    if (maker == nullptr)
        return nullptr;
    MonoReflectionMethod* info = mono_method_get_object(mono_domain_get(), method, mono_method_get_class(method));
    void* arguments[] = {instance, info};
    MonoObject* exception = nullptr;
    MonoObject* made = mono_runtime_invoke(maker, nullptr, arguments, &exception);
    if (exception != nullptr || made == nullptr)
        return nullptr;
    // Pinned: the delegate stays where it is, and it holds the instance, whose address then stays its own
    // while compared above.
    state.guiDelegate = mono_gchandle_new(made, true);
    state.delegateObject = made;
    return made;
}

bool MonoBehaviour::DoGUI(const void* nativeEvent, bool useLayout, int endFlag1, int endFlag2, int skinMode)
{
    MonoObject* instance = GetInstance();
    if (instance == nullptr || GetMethod(kMethodGUI) == nullptr)
        return false;
    CallStartIfNeeded();
    if (GetManagedCachedPointer(instance) == nullptr)
        return false;
    return CallGUIMethod(this, GetMethod(kMethodGUI), nativeEvent, skinMode, nullptr, useLayout, endFlag1,
                         endFlag2);
}

bool MonoBehaviour::CallGUIMethod(MonoBehaviour* behaviour, MonoMethod* method, const void* nativeEvent,
                                  int skinMode, void** parameters, bool useLayout, int endFlag1, int endFlag2)
{
    if (method == nullptr)
        return false;
    // A delegate kept for the method was made for a parameterless one.
    const bool keptDelegate = behaviour != nullptr && behaviour->m_GUIState != nullptr &&
                              behaviour->m_GUIState->guiDelegate != 0 && behaviour->m_GUIState->delegateMethod == method;
    if (parameters == nullptr && !keptDelegate && mono_signature_get_param_count(mono_method_signature(method)) != 0)
    {
        ErrorString("Trying to call input method with no parameters but method requires parameters");
        return false;
    }
    MonoObject* instance = nullptr;
    int instanceID = kStaticGUIInstanceID;
    MonoObject* idList = nullptr;
    MonoBehaviourSubsystemHooks& hooks = GetMonoBehaviourSubsystemHooks();
    if (behaviour != nullptr)
    {
        instance = behaviour->GetInstance();
        if (instance == nullptr)
            return false;
        instanceID = behaviour->GetInstanceID();
        idList = behaviour->GetGUIIDList();
    }
    else if (hooks.getWindowIDList != nullptr)
        idList = hooks.getWindowIDList();

    MonoManager* manager = GetMonoManagerPtr();
    const CommonScriptingClasses* classes = manager ? &manager->GetCommonClasses() : nullptr;
    if (classes == nullptr || classes->guiEvent == nullptr || classes->beginGUI == nullptr ||
        classes->endGUI == nullptr)
        return false;
    MonoObject* managedEvent = NewManagedEvent(classes->guiEvent);
    if (managedEvent == nullptr)
        return false;
    if (hooks.copyEventToManaged != nullptr)
        hooks.copyEventToManaged(nativeEvent, managedEvent);

    // BeginGUI takes its layout flag as an int.
    int layout = useLayout ? 1 : 0;
    MonoObject* exception = nullptr;
    // A behaviour's parameterless GUI method: the framing and the call in one engine call.
    MonoMethod* runGUI = behaviour != nullptr && parameters == nullptr ? GetFramingMethods(*classes).runGUI : nullptr;
    if (MonoObject* onGUI = runGUI != nullptr ? behaviour->GetGUIDelegate(instance, method) : nullptr)
    {
        int engineCloses = hooks.closeGUIPass != nullptr && idList != nullptr ? 1 : 0;
        void* arguments[] = {onGUI,  managedEvent, &skinMode, &instanceID,   &layout,
                             idList, &endFlag1,    &endFlag2, &engineCloses};
        mono_runtime_invoke(runGUI, nullptr, arguments, &exception);
        // The framing reached its closing: its native half follows (nothing else ran since).
        if (engineCloses != 0)
        {
            int* closeType = PendingCloseType(idList);
            if (closeType != nullptr && *closeType != -1)
            {
                const int type = *closeType;
                *closeType = -1;
                hooks.closeGUIPass(ManagedFirstField<void*>(idList), type);
            }
        }
        if (exception == nullptr)
            return hooks.getManagedEventType != nullptr && hooks.getManagedEventType(managedEvent) == 12;
    }
    else
    {
        void* beginArguments[] = {managedEvent, &skinMode, &instanceID, &layout, idList};
        InvokeStaticMethod(classes->beginGUI, beginArguments);
        mono_runtime_invoke(method, instance, parameters, &exception);
    }
    if (exception != nullptr)
    {
        MonoMethod* endFromException = EndGUIFromExceptionMethod();
        void* arguments[] = {exception};
        MonoObject* handled = endFromException ? InvokeStaticMethod(endFromException, arguments) : nullptr;
        if (!IsBoxedTrue(handled))
        {
            LogMonoException(reinterpret_cast<MonoException*>(exception), instanceID, "");
            return false;
        }
    }
    else
    {
        void* endArguments[] = {&endFlag1, &endFlag2, idList};
        InvokeStaticMethod(classes->endGUI, endArguments);
    }
    return hooks.getManagedEventType != nullptr && hooks.getManagedEventType(managedEvent) == 12;
}

MonoObject* MonoBehaviour::GetGUIIDList()
{
    if (m_GUIState == nullptr)
        m_GUIState = new GUIState();
    // The pinned handle keeps the list where it is: its address is read without the handle.
    MonoObject* held = m_GUIState->listObject;
    if (held != nullptr && ManagedFirstField<void*>(held) != nullptr)
        return held;
    if (m_GUIState->handle != 0)
    {
        mono_gchandle_free(m_GUIState->handle);
        m_GUIState->handle = 0;
        m_GUIState->listObject = nullptr;
        if (dynamic_zorva_cast<MonoBehaviour>(InstanceIDToObject(GetInstanceID())) != this)
            ErrorString("dynamic_instanceID_cast<MonoBehaviour*> (GetInstanceID()) != this");
        ErrorString(FormatString("GUI ID List is invalid. Recreating GUI ID List: %s class: %s", GetName(),
                                 GetScriptClassName().c_str()));
    }
    MonoManager* manager = GetMonoManagerPtr();
    MonoClass* idListClass = manager ? manager->GetCommonClasses().idList : nullptr;
    if (idListClass == nullptr)
        return nullptr;
    const UInt32 made = CreateNativeBackedObject(m_GUIState, idListClass);
    MonoObject* list = made != 0 ? mono_gchandle_get_target(made) : nullptr;
    if (list != nullptr)
    {
        m_GUIState->handle = mono_gchandle_new(list, true);
        m_GUIState->listObject = list;
    }
    if (made != 0)
        mono_gchandle_free(made);
    return list;
}

void MonoBehaviour::DestroyGUIState()
{
    if (m_GUIState == nullptr)
        return;
    if (m_GUIState->handle != 0)
    {
        if (MonoObject* held = m_GUIState->listObject)
            ManagedFirstField<void*>(held) = nullptr;
        mono_gchandle_free(m_GUIState->handle);
    }
    if (m_GUIState->guiDelegate != 0)
        mono_gchandle_free(m_GUIState->guiDelegate);
    ReleaseGUIIDList(*reinterpret_cast<GUIIDList*>(m_GUIState->idList));
    delete m_GUIState;
    m_GUIState = nullptr;
}

// The script behaviour's life: its instance, registration with the managers,
// the update passes, deactivation and destruction.
#include "Runtime/Mono/MonoBehaviour.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/InstanceID.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoExceptionLog.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ManagedWrappers.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Utilities/LogAssert.h"

// Ties a native behaviour to a managed instance of its script's class and turns engine events into
// calls on that instance. Setting or resetting a script goes through CreateScriptInstance, which
// binds the instance and then sets m_Methods, the table that later calls look up. Registration
// reads that table to decide which manager lists the behaviour joins, so a change of script on a
// registered behaviour unregisters with the old table and registers with the new one. Awake and
// start can be reached from several places, and m_DidAwake and m_DidStart keep them to a single
// run. Releasing the instance clears its native pointer, which later steps test before they touch
// the behaviour again.
void RegisterMonoBehaviourMessageHandler();
IMPLEMENT_CLASS_WITH_CALLBACKS(MonoBehaviour, &RegisterMonoBehaviourMessageHandler, nullptr)

namespace
{
const int kScriptWarningMode = kScriptingWarning; // 512

// Runs later than it was queued, so CallAwakeIfNeeded tests the state again: a behaviour that
// became inactive or lost its instance meanwhile is left alone.
void DelayedAwake(Object* object, void*)
{
    static_cast<MonoBehaviour*>(object)->CallAwakeIfNeeded();
}

// Its address is also the key by which UnregisterFromManager finds and cancels a queued start.
void DelayedStart(Object* object, void*)
{
    static_cast<MonoBehaviour*>(object)->CallStartIfNeeded();
}

// Reads just the managed object, not the behaviour, so it can be asked after a script call that
// may have deleted the behaviour.
inline bool IsAlive(MonoObject* instance)
{
    return instance != nullptr && GetManagedCachedPointer(instance) != nullptr;
}

// For these types the add and remove entries are called straight from AwakeAfterLoad,
// WillBeDestroyed and DisableBeforeUnload, not from the manager registration.
bool IsScriptableObjectType(int type)
{
    return type == kScriptTypeScriptableObjectDerived || type == kScriptTypeEditorScriptableObjectDerived;
}

// Behaviours are also read on the loading thread, where a script is found by the threaded look-up.
MonoScript* ResolveScript(const PPtr<MonoScript>& script)
{
    // ID 0 means that no script is assigned and skips the look-up. Callers get null for both an
    // unassigned and a missing script.
    return script.GetInstanceID() == 0
               ? nullptr
               : dynamic_zorva_cast<MonoScript>(InstanceIDToObjectAnyThread(script.GetInstanceID()));
}
} // namespace

List<MonoBehaviour>& GetScriptRenderObjectList()
{
    // Built on the first call, so the list is usable whatever the order in which other files'
    // static objects are set up.
    static List<MonoBehaviour> list;
    return list;
}

List<MonoBehaviour>& GetScriptGUIList()
{
    static List<MonoBehaviour> list;
    return list;
}

MonoBehaviourSubsystemHooks& GetMonoBehaviourSubsystemHooks()
{
    static MonoBehaviourSubsystemHooks hooks;
    return hooks;
}

// The nodes carry `this`, so a manager walking its list gets back to the behaviour. None is in a
// list yet, and with m_Methods null GetMethod returns null until an instance is created.
MonoBehaviour::MonoBehaviour(BaseAllocator* allocator, ObjectCreationMode mode)
    : Behaviour(allocator, mode), m_ScriptClass(nullptr), m_Methods(nullptr), m_UpdateNode(this),
      m_FixedUpdateNode(this), m_LateUpdateNode(this), m_GUINode(this), m_RenderObjectNode(this),
      m_ScriptType(kScriptTypeNotInitialized), m_GUIState(nullptr), m_DidAwake(false), m_DidStart(false),
      m_UseGUILayout(true), m_IsDestroying(false)
{
}

MonoBehaviour::~MonoBehaviour()
{
    {
        // ReleaseScriptInstance takes this lock again while it is held here, so the lock has to
        // allow nesting on one thread.
        ObjectRegistryLock lock;
        ReleaseScriptInstance();
        StopAllCoroutines();
    }
    DestroyGUIState();
    // The nodes are members of this object. A list that still held one after this point would lead
    // its walker into freed memory.
    m_UpdateNode.RemoveFromList();
    m_FixedUpdateNode.RemoveFromList();
    m_LateUpdateNode.RemoveFromList();
    m_GUINode.RemoveFromList();
    m_RenderObjectNode.RemoveFromList();
    m_ActiveCoroutines.Clear();
}

bool MonoBehaviour::IsInstanceAlive() const
{
    return IsAlive(GetInstance());
}

const char* MonoBehaviour::GetName() const
{
    // The returned pointer belongs to the game object or to m_Name; in the second case it holds
    // until the next SetName or the behaviour's destruction.
    if (Zorva::GameObject* gameObject = GetGameObject())
        return gameObject->GetName();
    return m_Name.c_str();
}

void MonoBehaviour::SetName(const char* name)
{
    // A null name empties m_Name, because a std::string cannot be assigned from null. The game
    // object receives the pointer as it is.
    if (Zorva::GameObject* gameObject = GetGameObject())
        gameObject->SetName(name);
    else
        m_Name = name ? name : "";
}

std::string MonoBehaviour::GetScriptClassName() const
{
    MonoScript* script = m_Script.Resolve();
    return script ? script->GetClassName() : std::string();
}

std::string MonoBehaviour::GetScriptFullClassName() const
{
    MonoScript* script = m_Script.Resolve();
    return script ? script->GetFullClassName() : std::string();
}

MonoMethod* MonoBehaviour::FindMethod(const char* name) const
{
    return GetInstance() != nullptr && m_Methods != nullptr ? m_Methods->FindMethod(name) : nullptr;
}

// ---------------------------------------------------------------------------
// The instance.

void MonoBehaviour::SetScript(const PPtr<MonoScript>& script, MonoObject* instance)
{
    // An unchanged script keeps its present instance, and `instance` is not bound on this path. A
    // new behaviour given a null script also ends here, since both references are null, and in
    // play mode it gets the warning.
    if (script == m_Script)
    {
        if (IsInPlayMode() && ResolveScript(script) == nullptr)
            LogMessage("The referenced script on this Behaviour is missing!", 0, __FILE__, __LINE__,
                       kScriptWarningMode, GetInstanceID(), 0);
        return;
    }
    m_Script = script;
    // Unregistering must come before the instance is replaced: it calls the old script's remove
    // entries through m_Methods, which CreateScriptInstance overwrites. It does not read m_Script,
    // so assigning that first does no harm.
    const bool registered = IsAddedToManager();
    if (registered)
        UnregisterFromManager();
    CreateScriptInstance(instance);
    if (registered)
        RegisterWithManager();
}

void MonoBehaviour::LogScriptProblem(MonoScript* script, int type)
{
    std::string message;
    // The null test has to be first, as the later branches read the script's name. The type alone
    // would not do, because a null script arrives with kScriptTypeNotInitialized.
    if (script == nullptr)
        message = "The referenced script on this Behaviour is missing!";
    else if (type == kScriptTypeClassNotFound)
        message = FormatString("The class defined in script file named '%s' does not match the file name!",
                               script->GetName());
    else if (type == kScriptTypeNothingDerived)
        message = "The class defined in the script is not derived from MonoBehaviour or ScriptableObject!";
    else if (type == kScriptTypeClassIsAbstract)
        message =
            FormatString("The class in script file named '%s' is abstract. Change script to be not abstract!",
                         script->GetClassName().c_str());
    else if (type == kScriptTypeNotInitialized)
        message = FormatString("The class in script file named '%s' is not yet initialized!",
                               script->GetClassName().c_str());
    // A type without a branch above logs nothing, for example kScriptTypeMonoBehaviourDerived with
    // a null class.
    if (!message.empty())
        LogMessageString(message, 0, __FILE__, __LINE__, kScriptWarningMode, GetInstanceID(), 0);
}

// Ends in one of two states: an instance bound and m_Methods set, or m_Methods null, so that
// GetMethod finds nothing and the life-cycle calls do nothing.
void MonoBehaviour::CreateScriptInstance(MonoObject* instance)
{
    // Drops the old instance together with its class, method table and GUI state, so an early
    // return below cannot leave the old script's methods callable.
    ReleaseScriptInstance();
    MonoScript* script = ResolveScript(m_Script);
    const int type = script ? script->GetScriptType() : kScriptTypeNotInitialized;
    m_ScriptClass = script ? script->GetClass() : nullptr;
    const bool usable = script != nullptr && script->GetClass() != nullptr &&
                        (type == kScriptTypeMonoBehaviourDerived || IsScriptableObjectType(type));
    if (!usable)
    {
        if (IsInPlayMode())
            LogScriptProblem(script, type);
        // The type is kept although there is no instance, so GetScriptType can still tell, say, an
        // abstract class from a missing script.
        m_ScriptType = script ? type : kScriptTypeNotInitialized;
        return;
    }
    m_ScriptType = type;

    if (instance != nullptr)
        BindManagedInstance(instance, this);
    else
    {
        MonoObject* created = mono_object_new(mono_domain_get(), m_ScriptClass);
        if (created == nullptr)
            return;
        // Binding precedes the constructor, so script code that runs in it finds its native
        // object, and the ID passed along on the next line is already set.
        BindManagedInstance(created, this);
        RunDefaultConstructorLogged(created, GetManagedInstanceID(created));
    }
    // Set last: while the constructor runs GetMethod still returns null, so no table entry can be
    // called on a half-built instance.
    m_Methods = script;
}

// Can be repeated, as a second call finds neither instance nor handle. A handle may outlast its
// target, in which case GetInstance gives null and the handle alone is dropped.
void MonoBehaviour::ReleaseScriptInstance()
{
    if (MonoObject* instance = GetInstance())
    {
        ObjectRegistryLock lock;
        ManagedEngineObjectLayout& fields = EngineObjectFields(instance);
        // Managed code may still hold a reference to this object. Clearing the ID and the pointer
        // is what makes it count as destroyed there and makes IsAlive return false here.
        fields.m_InstanceID = 0;
        fields.m_CachedPointer = nullptr;
        BindManagedWrapper(nullptr);
    }
    else if (GetGCHandle() != 0)
        BindManagedWrapper(nullptr);
    // The GUI state pins a delegate made for this instance, which would otherwise keep the
    // instance from being collected.
    DestroyGUIState();
    m_ScriptClass = nullptr;
    m_Methods = nullptr;
    m_ScriptType = kScriptTypeNotInitialized;
}

void MonoBehaviour::ReleaseForUnloadedScript()
{
    if (GetInstance() == nullptr)
        return;
    // Queued calls are cancelled before the release, the delayed awake and start among them. The
    // list nodes and m_Script stay: an update pass that still reaches the behaviour finds no
    // instance and returns.
    if (DelayedCallManager* calls = GetDelayedCallManager())
        calls->CancelAllForObject(PPtr<Object>(this));
    ReleaseScriptInstance();
}

void MonoBehaviour::ResetScriptInstance(MonoScript* script)
{
    if (script == nullptr)
    {
        // The behaviour is read again from its file next, and that read assigns the script anew.
        ReleaseScriptInstance();
        m_Script = PPtr<MonoScript>();
        return;
    }
    // Unlike SetScript there is no test for an equal script, so passing the current one rebuilds
    // its instance.
    m_Script = PPtr<MonoScript>(script);
    const bool registered = IsAddedToManager();
    if (registered)
        UnregisterFromManager();
    CreateScriptInstance(nullptr);
    if (registered)
        RegisterWithManager();
}

// ---------------------------------------------------------------------------
// Awake, start and the passes.

void MonoBehaviour::AwakeAfterLoad(int mode)
{
    // The script decides what GetMessageMask returns, so the game object's view of its supported
    // messages is renewed now that the script is in place.
    if (Zorva::GameObject* gameObject = GetGameObject())
        gameObject->RefreshSupportedMessages();
    Super::AwakeAfterLoad(mode);

    MonoObject* instance = GetInstance();
    // Tested after the base call, because a registration made during it may already have run Awake
    // through RegisterWithManager.
    if (IsAlive(instance) && !m_DidAwake && IsActive())
    {
        if (mode & (kCreatedOrCopiedAwakeFromLoad | kActivateAwakeFromLoad))
            CallAwakeIfNeeded();
        else
            ScheduleAwake();
    }
    else if (IsAlive(instance) && !m_DidAwake && IsScriptableObjectType(m_ScriptType))
    {
        // Set before the calls, so a nested load of the same object does not wake it twice. Here
        // the add entry comes before Awake; for an active behaviour RegisterWithManager does it
        // the other way round.
        m_DidAwake = true;
        CallEntryInactive(kMethodAddToManager);
        if (IsAlive(instance))
            CallEntryInactive(kMethodAwake);
    }
    // Skipped for data just read from disk and for behaviour scripts without a game object.
    // IsAlive stands before GetMethod because the calls above may have destroyed the behaviour.
    if ((mode & kDidLoadFromDisk) == 0 && IsAlive(instance) &&
        GetMethod(kMethodValidateProperties) != nullptr &&
        !(m_ScriptType == kScriptTypeMonoBehaviourDerived && GetGameObject() == nullptr))
        CallEntryInactive(kMethodValidateProperties);
}

void MonoBehaviour::ScheduleAwake()
{
    if (DelayedCallManager* calls = GetDelayedCallManager())
        calls->ScheduleCall(&DelayedAwake, PPtr<Object>(this), -1000.0f, nullptr, 0.0f, nullptr,
                            DelayedCallManager::kRunFixedFrameRate |
                                DelayedCallManager::kRunDynamicFrameRate |
                                DelayedCallManager::kRunStartupFrame);
}

// Start has two triggers, this queued call and the first pass that reaches the behaviour.
// Whichever comes second finds m_DidStart set. The queued call serves scripts that have a start
// method but no update method.
void MonoBehaviour::ScheduleStart()
{
    if (DelayedCallManager* calls = GetDelayedCallManager())
        calls->ScheduleCall(&DelayedStart, PPtr<Object>(this), -10.0f, nullptr, 0.0f, nullptr,
                            DelayedCallManager::kRunFixedFrameRate |
                                DelayedCallManager::kRunDynamicFrameRate |
                                DelayedCallManager::kRunStartupFrame);
}

void MonoBehaviour::CallAwakeIfNeeded()
{
    // An inactive behaviour returns with m_DidAwake still false, so a later activation can wake
    // it.
    if (m_DidAwake || GetInstance() == nullptr || !IsActive())
        return;
    // Set before the call, so an Awake that toggles its own object does not enter itself again,
    // and one that throws is not repeated.
    m_DidAwake = true;
    CallMethodAtIndex(kMethodAwake);
}

void MonoBehaviour::CallStartIfNeeded()
{
    if (m_DidStart)
        return;
    // Set even when the script has neither start method, which makes later passes return at once.
    m_DidStart = true;
    MonoObject* instance = GetInstance();
    // InvokeMethod is used, not CallMethodAtIndex, because a start method may return an enumerator
    // that has to go on as a coroutine.
    if (MonoMethod* main = GetMethod(kMethodCoroutineMain))
        InvokeMethod(main, m_Methods->GetCompiledCode(kMethodCoroutineMain), nullptr);
    // The first method may have destroyed the behaviour, so only the local may be read before
    // GetMethod touches `this` again.
    if (!IsAlive(instance))
        return;
    if (MonoMethod* start = GetMethod(kMethodCoroutineStart))
        InvokeMethod(start, m_Methods->GetCompiledCode(kMethodCoroutineStart), nullptr);
}

void MonoBehaviour::Update()
{
    MonoObject* instance = GetInstance();
    if (instance == nullptr)
        return;
    // Start runs ahead of the first update even if the queued start has not come yet, and it may
    // destroy the behaviour, hence the test that follows.
    CallStartIfNeeded();
    if (IsAlive(instance))
        CallMethodAtIndex(kMethodUpdate);
}

void MonoBehaviour::FixedUpdate()
{
    MonoObject* instance = GetInstance();
    if (instance == nullptr)
        return;
    // If the fixed pass reaches the behaviour before Update does, start runs here and the call in
    // Update does nothing.
    CallStartIfNeeded();
    if (IsAlive(instance))
        CallMethodAtIndex(kMethodFixedUpdate);
}

void MonoBehaviour::LateUpdate()
{
    MonoObject* instance = GetInstance();
    if (instance == nullptr)
        return;
    CallStartIfNeeded();
    if (IsAlive(instance))
        CallMethodAtIndex(kMethodLateUpdate);
}

void MonoBehaviour::RenderObject()
{
    MonoObject* instance = GetInstance();
    if (instance == nullptr)
        return;
    // A script whose sole pass is this one still gets its start before it first renders.
    CallStartIfNeeded();
    if (IsAlive(instance))
        CallMethodAtIndex(kMethodRenderObject);
}

// False covers a missing entry, a missing instance, an inactive behaviour and a thrown exception
// alike. The method's own result is dropped, so an enumerator returned here starts no coroutine.
bool MonoBehaviour::CallMethodAtIndex(int entry)
{
    MonoMethod* method = GetMethod(entry);
    MonoObject* instance = GetInstance();
    if (method == nullptr || instance == nullptr || !IsActive())
        return false;
    MonoObject* exception = nullptr;
    InvokeWithCompiledCode(method, m_Methods->GetCompiledCode(entry), instance, &exception);
    if (exception != nullptr)
        LogMonoException(reinterpret_cast<MonoException*>(exception), GetManagedInstanceID(instance), "");
    return exception == nullptr;
}

// Leaves out the IsActive test of CallMethodAtIndex, because the remove and destroy entries must
// also reach objects that are already inactive.
void MonoBehaviour::CallEntryInactive(int entry)
{
    if (MonoMethod* method = GetMethod(entry))
        CallMethod(method);
}

// The result is the exception, not what the method returned, so null means either success or that
// there was nothing to call.
MonoObject* MonoBehaviour::CallMethod(MonoMethod* method)
{
    MonoObject* instance = GetInstance();
    if (instance == nullptr || method == nullptr)
        return nullptr;
    MonoObject* exception = nullptr;
    mono_runtime_invoke(method, instance, nullptr, &exception);
    if (exception != nullptr)
        LogMonoException(reinterpret_cast<MonoException*>(exception), GetManagedInstanceID(instance), "");
    return exception;
}

// ---------------------------------------------------------------------------
// Registration.

void MonoBehaviour::RegisterWithManager()
{
    MonoObject* instance = GetInstance();
    if (instance == nullptr)
        return;
    if (HasStartMethod() && IsAlive(instance))
        ScheduleStart();
    if (!IsAlive(instance))
        return;
    const int order = m_Methods ? m_Methods->GetExecutionOrder() : 0;
    // A node joins a list only if the script has the matching method. These joins come before the
    // script calls below, so an UnregisterFromManager made from inside those calls finds the nodes
    // and removes them.
    if (GetMethod(kMethodUpdate) != nullptr && GetBehaviourManager() != nullptr)
        GetBehaviourManager()->AddBehaviour(m_UpdateNode, order);
    if (GetMethod(kMethodFixedUpdate) != nullptr && GetFixedBehaviourManager() != nullptr)
        GetFixedBehaviourManager()->AddBehaviour(m_FixedUpdateNode, order);
    if (GetMethod(kMethodLateUpdate) != nullptr && GetLateBehaviourManager() != nullptr)
        GetLateBehaviourManager()->AddBehaviour(m_LateUpdateNode, order);
    if (GetMethod(kMethodRenderObject) != nullptr)
        GetScriptRenderObjectList().PushBack(m_RenderObjectNode);

    if (GetMethod(kMethodAddToManager) != nullptr)
    {
        // Awake has to come before the add entry. It may destroy or disable the behaviour, and
        // IsAlive is asked first because GetEnabled reads `this`.
        CallAwakeIfNeeded();
        if (!IsAlive(instance) || !GetEnabled())
            return;
        CallMethodAtIndex(kMethodAddToManager);
        if (!IsAlive(instance))
            return;
    }
    MonoBehaviourSubsystemHooks& hooks = GetMonoBehaviourSubsystemHooks();
    // The filter goes to a camera on the same game object; without one, nothing is added.
    if (GetMethod(kMethodRenderImageFilter) != nullptr && hooks.addImageFilter != nullptr)
        if (Zorva::GameObject* gameObject = GetGameObject())
            if (Zorva::Component* camera = FindComponentOfClass(*gameObject, ClassID_Camera))
                hooks.addImageFilter(*camera, *this);
    if (GetMethod(kMethodGUI) != nullptr)
        GetScriptGUIList().PushBack(m_GUINode);
}

void MonoBehaviour::UnregisterFromManager()
{
    // Done before the instance test, so a behaviour whose instance is already released still
    // leaves the lists.
    m_UpdateNode.RemoveFromList();
    m_FixedUpdateNode.RemoveFromList();
    m_LateUpdateNode.RemoveFromList();
    m_GUINode.RemoveFromList();
    m_RenderObjectNode.RemoveFromList();
    MonoObject* instance = GetInstance();
    if (instance == nullptr)
        return;
    MonoBehaviourSubsystemHooks& hooks = GetMonoBehaviourSubsystemHooks();
    if (GetMethod(kMethodRenderImageFilter) != nullptr && hooks.removeImageFilter != nullptr)
        if (Zorva::GameObject* gameObject = GetGameObject())
            if (Zorva::Component* camera = FindComponentOfClass(*gameObject, ClassID_Camera))
                hooks.removeImageFilter(*camera, *this);
    if (!IsAlive(instance))
        return;
    // The add entry runs only after Awake, so a behaviour that never woke gets no remove call to
    // answer it.
    if (m_DidAwake && GetMethod(kMethodRemoveFromManager) != nullptr)
        CallEntryInactive(kMethodRemoveFromManager);
    if (!IsAlive(instance))
        return;
    if (m_DidAwake && GetMethod(kMethodRemoveFromManagerInternal) != nullptr)
        CallEntryInactive(kMethodRemoveFromManagerInternal);
    // CallStartIfNeeded does not test whether the behaviour is enabled, so a start left in the
    // queue would run on a disabled one. Registering again queues it anew.
    if (IsAlive(instance) && HasStartMethod())
        if (DelayedCallManager* calls = GetDelayedCallManager())
            calls->CancelMatching(PPtr<Object>(this), &DelayedStart, nullptr, nullptr);
}

// ---------------------------------------------------------------------------
// Deactivation and destruction.

void MonoBehaviour::Deactivate(int mode)
{
    if (mode != kDeactivateForLevelLoad)
        StopAllCoroutines();
    Super::Deactivate(mode);
}

void MonoBehaviour::WillBeDestroyed()
{
    // Reached when the script's own destroy code destroys the same object again. The nested call
    // is refused, so the entries below do not run twice.
    if (m_IsDestroying)
    {
        ErrorStringObject("DestroyImmediate should not be called on the same game object when destroying a "
                          "MonoBehaviour",
                          GetInstanceID());
        return;
    }
    m_IsDestroying = true;
    MonoObject* instance = GetInstance();
    // A behaviour that never woke is destroyed without a call into its script.
    if (instance == nullptr || !m_DidAwake)
        return;
    if (IsScriptableObjectType(m_ScriptType))
    {
        // Answers the add entry called in AwakeAfterLoad. Either remove entry may destroy the
        // object, so the instance is tested between the steps.
        CallEntryInactive(kMethodRemoveFromManager);
        if (IsAlive(instance))
            CallEntryInactive(kMethodRemoveFromManagerInternal);
    }
    if (IsAlive(instance) && GetMethod(kMethodOnDestroy) != nullptr)
        CallEntryInactive(kMethodOnDestroy);
}

// True means the caller still has a behaviour to unload, also when there was nothing to call.
// False means a remove entry destroyed it on the way.
bool MonoBehaviour::DisableBeforeUnload()
{
    MonoObject* instance = GetInstance();
    if (m_Script.Resolve() == nullptr || instance == nullptr)
        return true;
    if (IsScriptableObjectType(m_ScriptType))
    {
        CallEntryInactive(kMethodRemoveFromManager);
        if (IsAlive(instance))
            CallEntryInactive(kMethodRemoveFromManagerInternal);
    }
    return IsAlive(instance);
}

void MonoBehaviour::ResetWithContext()
{
    MonoObject* instance = GetInstance();
    if (instance == nullptr || IsInPlayMode())
        return;
    // Walks from the instance's own class towards its bases and calls the first parameterless
    // instance method found. A static Reset does not end the walk.
    for (MonoClass* klass = mono_object_get_class(instance); klass; klass = mono_class_get_parent(klass))
        if (MonoMethod* reset = mono_class_get_method_from_name(klass, "Reset", 0);
            reset != nullptr && mono_signature_is_instance(mono_method_signature(reset)))
        {
            CallMethod(reset);
            return;
        }
}

UInt32 MonoBehaviour::GetMessageMask()
{
    if (GetInstance() == nullptr)
        return 0;
    // A negative ID has to be refused before the addition: with -1 the sum would be the table slot
    // just before the message entries.
    auto has = [&](const MessageIdentifier& message)
    { return message.messageID >= 0 && GetMethod(kMethodMessageBase + message.messageID) != nullptr; };
    UInt32 mask = 0;
    // Enter and exit share one bit, so a script with just one of them is announced for both.
    // HandleMessage then ignores the message that has no method.
    if (has(kOnCollisionEnter) || has(kOnCollisionExit))
        mask |= kSupportsCollisionEnterExit;
    if (has(kOnCollisionStay))
        mask |= kSupportsCollisionStay;
    if (has(kOnWillRenderObject))
        mask |= kSupportsWillRenderObject;
    return mask;
}

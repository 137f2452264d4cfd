/*
 * Runs script coroutines from their start to their release. The two start functions build a record
 * and take its first step; Step calls MoveNext, reads the yielded value and lets HandleYield
 * register the next resumption. That comes back through Continue, or through ResumeWaiter when the
 * awaited coroutine finishes. Each registered resumption holds a reference which its cleanup
 * drops, so a record with nothing left to wait for reaches 0 in Release and ends there.
 * StopAllCoroutines cancels the resumptions and cuts the links of one behaviour's records.
 */
#include "Runtime/Mono/Coroutine.h"

#include <cstring>

#include "PlatformDependent/iPhonePlayer/WWW.h"
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoExceptionLog.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// The last release of a record and the managed object's finaliser decide
// between them who frees it.
Mutex& OwnershipLock()
{
    // Release calls itself for a waiter while it holds this lock, so the mutex has to let the same
    // thread enter again.
    static Mutex lock;
    return lock;
}

enum
{
    // Timed waits use this mask too, with their seconds as the delay.
    kNextFrameMask = DelayedCallManager::kRunDynamicFrameRate | DelayedCallManager::kWaitForNextFrame, // 0xA
};

// A class missing from the cache matches nothing, so such a value falls through to the later
// cases. The object must not be null.
bool IsInstanceOf(MonoObject* object, MonoClass* klass)
{
    return klass != nullptr && IsSubclassOrSame(mono_object_get_class(object), klass);
}

// The log's context object; 0 once the coroutine is stopped or its owner has no managed instance.
int OwnerInstanceID(const Coroutine& coroutine)
{
    MonoObject* instance = coroutine.m_Behaviour ? coroutine.m_Behaviour->GetInstance() : nullptr;
    return instance ? GetManagedInstanceID(instance) : 0;
}

// Takes a reference for the queued call, which its cleanup releases.
void Schedule(Coroutine* coroutine, float seconds, int mask)
{
    DelayedCallManager* calls = GetDelayedCallManager();
    // Without a queued call no reference is taken either, so the record ends when its present
    // holders let go.
    if (calls == nullptr || coroutine->m_Behaviour == nullptr)
        return;
    ++coroutine->m_RefCount;
    calls->ScheduleCall(&Coroutine::Continue, PPtr<Object>(coroutine->m_Behaviour), seconds, coroutine, 0.0f,
                        &Coroutine::Release, mask);
}

// Returns false both at the end and on an exception; the caller tells them apart by the exception,
// which is therefore cleared first.
bool MoveNext(Coroutine* coroutine, MonoObject** exception)
{
    *exception = nullptr;
    MonoObject* enumerator = coroutine->m_CoroutineEnumerator;
    if (coroutine->m_MoveNextCode != nullptr)
    {
        // The direct thunk hands back a plain boolean and reports a throw through its extra last
        // argument.
        typedef MonoBoolean (*Thunk)(MonoObject*, MonoException**);
        MonoException* thrown = nullptr;
        const MonoBoolean more = reinterpret_cast<Thunk>(coroutine->m_MoveNextCode)(enumerator, &thrown);
        *exception = reinterpret_cast<MonoObject*>(thrown);
        return thrown == nullptr && more != 0;
    }
    MonoObject* result = mono_runtime_invoke(coroutine->m_MoveNext, enumerator, nullptr, exception);
    // The runtime's invoke returns the boolean boxed. The exception is tested first, since the
    // result means nothing after a throw.
    return *exception == nullptr && result != nullptr &&
           *static_cast<MonoBoolean*>(mono_object_unbox(result)) != 0;
}

// Step 3: the enumerator finished; the coroutine waiting for it goes on at once.
void ResumeWaiter(Coroutine* coroutine)
{
    Coroutine* waiter = coroutine->m_ContinueWhenFinished;
    if (waiter == nullptr)
        return;
    // Both links are cut before the waiter steps, because that step may set up a new wait and
    // write the same fields.
    coroutine->m_ContinueWhenFinished = nullptr;
    waiter->m_WaitingFor = nullptr;
    if (waiter->m_Behaviour != nullptr)
        Coroutine::Step(waiter);
    // Drops the reference WaitForCoroutine took. It comes after the step, which needs the waiter
    // alive.
    Coroutine::Release(waiter);
}

void WaitForCoroutine(Coroutine* coroutine, Coroutine* awaited)
{
    // A finished record can still be read here because the managed object that was yielded keeps
    // it allocated. The waiter steps at once, nested in its current step, without a reference for
    // a wait.
    if (awaited->m_DoneRunning)
    {
        Coroutine::Continue(coroutine->m_Behaviour, coroutine);
        return;
    }
    // There is room for one waiter. If A waits for C and B then yields C, B is logged and gets no
    // resumption, so it doesn't run on after C.
    if (awaited->m_ContinueWhenFinished != nullptr)
    {
        LogMessage(
            "Another coroutine is already waiting for this coroutine!\nCurrently only one coroutine can "
            "wait for another coroutine!",
            0, __FILE__, __LINE__, kLog, OwnerInstanceID(*coroutine), 0);
        return;
    }
    // The links point both ways so that whichever record ends or is stopped first can clear the
    // other's pointer.
    awaited->m_ContinueWhenFinished = coroutine;
    coroutine->m_WaitingFor = awaited;
    // The reference is on the waiter, not on the awaited coroutine. ResumeWaiter, Release or
    // StopAllCoroutines gives it back, whichever cuts the link.
    ++coroutine->m_RefCount;
}

// The download calls the continuation once done and releases the reference taken here.
void WaitForDownload(Coroutine* coroutine, WWW& download)
{
    ++coroutine->m_RefCount;
    CallWhenDone(download, &Coroutine::Continue, coroutine->m_Behaviour, coroutine, &Coroutine::Release);
}

void WaitForOperation(Coroutine* coroutine, AsyncOperation* operation)
{
    if (operation->IsDone())
    {
        Schedule(coroutine, 0.0f, kNextFrameMask);
        return;
    }
    // An operation has one callback slot. A second coroutine doesn't wait for the load but goes on
    // in the next frame.
    if (operation->HasCoroutineCallback())
    {
        LogMessage(
            "This asynchronous operation is already being yielded from another coroutine. An asynchronous "
            "operation can only be yielded once.",
            0, __FILE__, __LINE__, kError, OwnerInstanceID(*coroutine), 0);
        Schedule(coroutine, 0.0f, kNextFrameMask);
        return;
    }
    // Held by the callback and given back through the Release passed as its cleanup.
    ++coroutine->m_RefCount;
    operation->SetCoroutineCallback(&Coroutine::Continue, coroutine->m_Behaviour->GetInstanceID(), coroutine,
                                    &Coroutine::Release);
    // Yielding the same operation again keeps the reference already held. Otherwise the new one is
    // taken before the old one is dropped.
    if (coroutine->m_AsyncOperation != operation)
    {
        operation->AddRef();
        if (coroutine->m_AsyncOperation != nullptr)
            coroutine->m_AsyncOperation->Release();
        coroutine->m_AsyncOperation = operation;
    }
}

// Step 6: when the next step runs, by the value the step yielded.
void HandleYield(Coroutine* coroutine, MonoObject* value)
{
    MonoManager* manager = GetMonoManagerPtr();
    // Without a manager there are no cached classes to test against, so the value is treated like
    // null.
    if (value == nullptr || manager == nullptr)
    {
        Schedule(coroutine, 0.0f, kNextFrameMask);
        return;
    }
    // The native data is read from the first field of the managed object, so those classes must
    // keep it there: a WaitForSeconds holding 2.5 is queued with a delay of 2.5 seconds. A
    // coroutine, download or operation whose native pointer is null fails its test and ends in the
    // last branch, the next frame.
    const CommonScriptingClasses& classes = manager->GetCommonClasses();
    if (IsInstanceOf(value, classes.waitForSeconds))
        Schedule(coroutine, ManagedFirstField<float>(value), kNextFrameMask);
    else if (IsInstanceOf(value, classes.waitForFixedUpdate))
        Schedule(coroutine, 0.0f, DelayedCallManager::kRunFixedFrameRate);
    else if (IsInstanceOf(value, classes.waitForEndOfFrame))
        Schedule(coroutine, 0.0f, DelayedCallManager::kEndOfFrame);
    else if (IsInstanceOf(value, classes.coroutine) && ManagedFirstField<Coroutine*>(value) != nullptr)
        WaitForCoroutine(coroutine, ManagedFirstField<Coroutine*>(value));
    else if (IsInstanceOf(value, classes.www) && ManagedFirstField<WWW*>(value) != nullptr)
        WaitForDownload(coroutine, *ManagedFirstField<WWW*>(value));
    else if (IsInstanceOf(value, classes.asyncOperation) && ManagedFirstField<AsyncOperation*>(value) != nullptr)
        WaitForOperation(coroutine, ManagedFirstField<AsyncOperation*>(value));
    else
        Schedule(coroutine, 0.0f, kNextFrameMask);
}
} // namespace

// The count of 1 belongs to the start function, which releases it after the first step.
Coroutine::Coroutine()
    : m_CoroutineEnumerator(nullptr), m_CoroutineEnumeratorGCHandle(0), m_CoroutineMethod(nullptr),
      m_MoveNext(nullptr), m_Current(nullptr), m_CoroutineMethodCode(nullptr), m_MoveNextCode(nullptr),
      m_CurrentCode(nullptr), m_Behaviour(nullptr), m_RefCount(1), m_IsReferencedByMono(false),
      m_DoneRunning(false), m_ContinueWhenFinished(nullptr), m_WaitingFor(nullptr), m_AsyncOperation(nullptr),
      m_Node(this)
{
}

// No cleanup of its own: Release has already given up the GC handle, the operation and the list
// entry before a record is deleted.
Coroutine::~Coroutine() = default;

bool Coroutine::FindEnumeratorMethods(MonoClass* klass, MonoMethod*& moveNext, MonoMethod*& current)
{
    moveNext = nullptr;
    current = nullptr;
    // An explicit implementation carries its interface as a prefix.
    // "System.Collections.IEnumerator.get_Current" has 42 characters and the suffix 11, so the
    // comparison starts at 31.
    static const char kCurrentSuffix[] = "get_Current";
    const size_t suffixLength = sizeof(kCurrentSuffix) - 1;
    // Goes from the class up to its bases and keeps the first match of each, so a derived method
    // wins over an inherited one.
    for (MonoClass* walk = klass; walk != nullptr && (moveNext == nullptr || current == nullptr);
         walk = mono_class_get_parent(walk))
    {
        // A null iterator starts the method list afresh for each class.
        void* iterator = nullptr;
        while (MonoMethod* method = mono_class_get_methods(walk, &iterator))
        {
            // Both methods are called on the enumerator, so static ones can't serve.
            if (!mono_signature_is_instance(mono_method_signature(method)))
                continue;
            const char* name = mono_method_get_name(method);
            const size_t length = std::strlen(name);
            if (moveNext == nullptr && std::strcmp(name, "MoveNext") == 0)
                moveNext = method;
            else if (current == nullptr && length >= suffixLength &&
                     std::strcmp(name + length - suffixLength, kCurrentSuffix) == 0)
                current = method;
        }
    }
    return moveNext != nullptr && current != nullptr;
}

void Coroutine::Step(Coroutine* coroutine)
{
    // Script code may stop this very coroutine during the call; this reference keeps the record
    // valid until the count has been read.
    ++coroutine->m_RefCount;
    MonoObject* exception = nullptr;
    const bool more = MoveNext(coroutine, &exception);
    // Must be read before Release, which may delete the record. In a first step the start holds 1
    // and this step 1, so 2 is read and the step goes on; 1 means that nobody else holds it.
    const int countBeforeRelease = coroutine->m_RefCount;
    Release(coroutine);
    if (countBeforeRelease == 1)
        return; // stopped during the call, and gone
    // Nothing is scheduled after a throw, so the coroutine ends. One waiting for it isn't stepped;
    // Release later drops its reference.
    if (exception != nullptr)
    {
        LogMonoException(reinterpret_cast<MonoException*>(exception), OwnerInstanceID(*coroutine), "");
        return;
    }
    if (!more)
    {
        ResumeWaiter(coroutine);
        return;
    }
    // Stopped during the call but still held by someone: the yielded value no longer matters.
    if (coroutine->m_Behaviour == nullptr)
        return;

    MonoObject* value = nullptr;
    // The current value may be read only after MoveNext has returned true.
    if (coroutine->m_CurrentCode != nullptr)
    {
        typedef MonoObject* (*Thunk)(MonoObject*, MonoException**);
        MonoException* thrown = nullptr;
        value = reinterpret_cast<Thunk>(coroutine->m_CurrentCode)(coroutine->m_CoroutineEnumerator, &thrown);
        exception = reinterpret_cast<MonoObject*>(thrown);
    }
    else
        value =
            mono_runtime_invoke(coroutine->m_Current, coroutine->m_CoroutineEnumerator, nullptr, &exception);
    // Ends the coroutine just as a throw from MoveNext does.
    if (exception != nullptr)
    {
        LogMonoException(reinterpret_cast<MonoException*>(exception), OwnerInstanceID(*coroutine), "");
        return;
    }
    HandleYield(coroutine, value);
}

void Coroutine::Continue(Object* object, void* userData)
{
    Coroutine* coroutine = static_cast<Coroutine*>(userData);
    // A stopped coroutine has no behaviour and so fails this test as well.
    if (object != nullptr && object == static_cast<Object*>(coroutine->m_Behaviour))
        Step(coroutine);
    else
        ErrorString("Coroutine continue failure");
}

void Coroutine::Release(void* userData)
{
    Coroutine* coroutine = static_cast<Coroutine*>(userData);
    Mutex::AutoLock lock(OwnershipLock());
    if (--coroutine->m_RefCount > 0)
        return;
    // Set while the record may live on for its managed object, so that a later yield of it
    // continues at once instead of waiting.
    coroutine->m_DoneRunning = true;
    // A waiter is still linked only if this coroutine ended without ResumeWaiter, by a throw or a
    // stop. It isn't stepped, and losing this reference may end it too, and so on along a chain.
    if (Coroutine* waiter = coroutine->m_ContinueWhenFinished)
    {
        coroutine->m_ContinueWhenFinished = nullptr;
        waiter->m_WaitingFor = nullptr;
        Release(waiter);
    }
    // Otherwise the awaited coroutine would later resume a deleted record.
    if (coroutine->m_WaitingFor != nullptr)
    {
        coroutine->m_WaitingFor->m_ContinueWhenFinished = nullptr;
        coroutine->m_WaitingFor = nullptr;
    }
    coroutine->m_Node.RemoveFromList();
    if (AsyncOperation* operation = coroutine->m_AsyncOperation)
    {
        // Another coroutine may have registered on the operation since; its callback must stay.
        if (operation->GetCoroutineUserData() == coroutine)
            operation->SetCoroutineCallback(nullptr, 0, nullptr, nullptr);
        operation->Release();
        coroutine->m_AsyncOperation = nullptr;
    }
    if (coroutine->m_CoroutineEnumeratorGCHandle != 0)
    {
        // From here on the collector may take the enumerator, so the raw pointer is cleared with
        // the handle.
        mono_gchandle_free(coroutine->m_CoroutineEnumeratorGCHandle);
        coroutine->m_CoroutineEnumeratorGCHandle = 0;
        coroutine->m_CoroutineEnumerator = nullptr;
    }
    // With a managed object left, the record stays allocated at count 0 until ReleaseFromManaged
    // deletes it.
    if (!coroutine->m_IsReferencedByMono)
        delete coroutine;
}

void Coroutine::ReleaseFromManaged(Coroutine* coroutine)
{
    Mutex::AutoLock lock(OwnershipLock());
    if (coroutine == nullptr || !coroutine->m_IsReferencedByMono)
        return;
    // Still in use: only the flag is cleared, and the last Release then deletes the record.
    if (coroutine->m_RefCount != 0)
    {
        coroutine->m_IsReferencedByMono = false;
        return;
    }
    // Release unlinks a record when it reaches 0, so a node still in a list breaks that rule and
    // is reported.
    if (coroutine->m_Node.IsInList())
        ErrorString("coroutine->m_Node.is_attached()");
    coroutine->m_Node.RemoveFromList();
    delete coroutine;
}

// ---------------------------------------------------------------------------
// The behaviour's side.

namespace
{
Coroutine* CreateCoroutine(MonoBehaviour& owner, MonoObject* enumerator, MonoMethod* method,
                           MonoMethod* moveNext, MonoMethod* current)
{
    Coroutine* coroutine = new Coroutine();
    coroutine->m_CoroutineEnumerator = enumerator;
    // The handle is pinned: it keeps the enumerator alive and in place, as the record also stores
    // its raw address.
    coroutine->m_CoroutineEnumeratorGCHandle = mono_gchandle_new(enumerator, true);
    coroutine->m_CoroutineMethod = method;
    coroutine->m_MoveNext = moveNext;
    coroutine->m_Current = current;
    coroutine->m_CoroutineMethodCode = GetDirectCallThunk(method);
    coroutine->m_MoveNextCode = GetDirectCallThunk(moveNext);
    coroutine->m_CurrentCode = GetDirectCallThunk(current);
    coroutine->m_Behaviour = &owner;
    // StopAllCoroutines finds the record through this list.
    owner.GetActiveCoroutines().PushBack(coroutine->m_Node);
    return coroutine;
}

MonoClass* ReturnClass(MonoMethod* method)
{
    MonoType* type = method ? mono_signature_get_return_type(mono_method_signature(method)) : nullptr;
    return type ? mono_class_from_mono_type(type) : nullptr;
}
} // namespace

Coroutine* MonoBehaviour::StartCoroutineFromResult(MonoMethod* method, MonoObject* result)
{
    MonoManager* manager = GetMonoManagerPtr();
    MonoClass* returnClass = ReturnClass(method);
    // The declared return type must be exactly IEnumerator; a method declared with a type derived
    // from it starts nothing, whatever it returned.
    if (result == nullptr || manager == nullptr || returnClass == nullptr ||
        returnClass != manager->GetCommonClasses().iEnumerator)
        return nullptr;
    MonoMethod* moveNext;
    MonoMethod* current;
    if (!Coroutine::FindEnumeratorMethods(mono_object_get_class(result), moveNext, current))
    {
        LogMessageString(FormatString("Coroutine '%s' couldn't be started!", mono_method_get_name(method)), 0,
                         __FILE__, __LINE__, kLog, GetInstanceID(), 0);
        return nullptr;
    }
    Coroutine* coroutine = CreateCoroutine(*this, result, method, moveNext, current);
    Coroutine::Step(coroutine);
    // Read before the start's reference goes. After a first step that yielded null it is 2, start
    // and queued call, and the record is returned; at 1 the coroutine is over and Release ends it.
    const int count = coroutine->m_RefCount;
    Coroutine::Release(coroutine);
    return count > 1 ? coroutine : nullptr;
}

MonoObject* MonoBehaviour::StartCoroutineManaged(MonoObject* enumerator)
{
    if (!IsActive())
    {
        ErrorStringObject(
            FormatString("Coroutine couldn't be started because the the game object '%s' is inactive!",
                         GetName()),
            GetInstanceID());
        return nullptr;
    }
    MonoMethod* moveNext;
    MonoMethod* current;
    if (!Coroutine::FindEnumeratorMethods(mono_object_get_class(enumerator), moveNext, current))
    {
        LogMessage("Coroutine couldn't be started!", 0, __FILE__, __LINE__, kLog, GetInstanceID(), 0);
        return nullptr;
    }
    Coroutine* coroutine = CreateCoroutine(*this, enumerator, nullptr, moveNext, current);
    Coroutine::Step(coroutine);
    MonoManager* manager = GetMonoManagerPtr();
    MonoClass* coroutineClass = manager ? manager->GetCommonClasses().coroutine : nullptr;
    // Null goes back to the script if the coroutine already ended in its first step. Without the
    // managed class it goes back too, though a pending coroutine still runs on.
    if (coroutine->m_RefCount <= 1 || coroutineClass == nullptr)
    {
        Coroutine::Release(coroutine);
        return nullptr;
    }
    // The pending resumption still holds the record, so it survives this.
    Coroutine::Release(coroutine);
    // From now on reaching 0 no longer deletes the record; that falls to the managed object's
    // finaliser.
    coroutine->m_IsReferencedByMono = true;
    MonoObject* handle = mono_object_new(mono_domain_get(), coroutineClass);
    // The same first field that HandleYield reads when a script yields this object.
    ManagedFirstField<Coroutine*>(handle) = coroutine;
    return handle;
}

void MonoBehaviour::StopAllCoroutines()
{
    if (m_ActiveCoroutines.empty())
        return;
    // The cleanups of the cancelled calls release the references they held,
    // also those of downloads being waited for.
    if (DelayedCallManager* calls = GetDelayedCallManager())
        calls->CancelForObjectAndCallback(PPtr<Object>(this), &Coroutine::Continue, &WWW::PollCoroutineCallback);
    // Records whose last reference went with a cancelled call have already left the list; those
    // still here are waiting otherwise or are inside a step.
    while (!m_ActiveCoroutines.empty())
    {
        Coroutine* coroutine = m_ActiveCoroutines.front()->GetData();
        coroutine->m_Node.RemoveFromList();
        // Tells a step in progress to stop after MoveNext, and makes a late Continue fail its
        // owner test.
        coroutine->m_Behaviour = nullptr;
        if (Coroutine* awaited = coroutine->m_WaitingFor)
        {
            // The awaited coroutine runs on and merely loses its waiter. The release comes last
            // because it may delete the record.
            awaited->m_ContinueWhenFinished = nullptr;
            coroutine->m_WaitingFor = nullptr;
            Coroutine::Release(coroutine);
        }
        else if (AsyncOperation* operation = coroutine->m_AsyncOperation)
        {
            // The operation's callback holds the wait's reference; its cleanup
            // releases it, and the operation will not call back.
            if (operation->GetCoroutineUserData() == coroutine)
                operation->CancelCoroutine();
        }
    }
}

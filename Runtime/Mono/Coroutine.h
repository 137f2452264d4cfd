#pragma once
// Coroutine: the native record of a script coroutine, an enumerator that the
// engine advances step by step. The value each step yields decides when the
// next one runs: null the next frame, "WaitForSeconds" after its seconds,
// "WaitForFixedUpdate" at the next fixed step, "WaitForEndOfFrame" at the end
// of this frame, another coroutine when that one has finished, a "WWW" or an
// "AsyncOperation" when its download or load is done; anything else the next
// frame. Waits are entries of the delayed-call manager keyed by the
// owner (a download's wait checks its completion once a frame), a link to the
// awaited coroutine, or the load operation's callback.
//
// A record is reference counted: it starts at 1 (the start's reference), each
// pending resumption holds one (a queued call, a wait on another coroutine)
// and a running step one more. At 0 it is finished and freed, unless a managed
// "Coroutine" object still refers to it: the object's finaliser frees it then.
//
// Main thread only, except ReleaseFromManaged, which the runtime's finaliser
// thread calls; the count's last release and that call share one lock.
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/LinkedList.h"

class AsyncOperation;
class MonoBehaviour;
class Object;

class Coroutine
{
public:
    Coroutine();
    ~Coroutine();
    Coroutine(const Coroutine&) = delete;
    Coroutine& operator=(const Coroutine&) = delete;

    // Advances the enumerator once and arranges the next step.
    static void Step(Coroutine* coroutine);
    // A delayed call's callback: steps the coroutine when the object is still its owner.
    static void Continue(Object* object, void* userData);
    // Drops one reference; the record is finished at 0.
    static void Release(void* userData);
    // The managed "Coroutine" object's finaliser.
    static void ReleaseFromManaged(Coroutine* coroutine);

    // The enumerator's MoveNext and get_Current (explicit interface forms
    // included), walking the class and its bases; false when either is missing.
    static bool FindEnumeratorMethods(MonoClass* klass, MonoMethod*& moveNext, MonoMethod*& current);

    MonoObject* m_CoroutineEnumerator;
    UInt32 m_CoroutineEnumeratorGCHandle;
    MonoMethod* m_CoroutineMethod; // null when started from an enumerator
    MonoMethod* m_MoveNext;
    MonoMethod* m_Current;
    void* m_CoroutineMethodCode;
    void* m_MoveNextCode;
    void* m_CurrentCode;
    MonoBehaviour* m_Behaviour; // the owner; null once stopped
    int m_RefCount;
    bool m_IsReferencedByMono;
    bool m_DoneRunning;
    Coroutine* m_ContinueWhenFinished; // the one coroutine waiting for this one
    Coroutine* m_WaitingFor;
    AsyncOperation* m_AsyncOperation; // the last operation yielded, with a reference on it
    ListNode<Coroutine> m_Node;
};

#pragma once
// A reference-counted handle of a background load. Scripts may hold one and
// wait on it from a coroutine: when the operation completes, the coroutine's
// callback runs with the behaviour that started it, if that still exists.
#include <atomic>

#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/BaseTypes.h"

class Object;

class AsyncOperation
{
public:
    typedef void CoroutineCallback(Object* object, void* userData);
    typedef void CleanupFunction(void* userData);

    AsyncOperation() = default;
    virtual ~AsyncOperation();
    AsyncOperation(const AsyncOperation&) = delete;
    AsyncOperation& operator=(const AsyncOperation&) = delete;

    virtual bool IsDone() const = 0;
    virtual float GetProgress() const = 0;
    virtual int GetPriority() const { return 0; }
    virtual void SetPriority(int) {}

    void AddRef();
    // True when this dropped the last reference and the operation was deleted.
    bool Release();
    int GetReferenceCount() const;

    // All null clears the registration; object 0 means no object.
    void SetCoroutineCallback(CoroutineCallback* callback, SInt32 objectInstanceID, void* userData,
                              CleanupFunction* cleanup);
    // Calls the callback when its object still exists, then the cleanup; clears both.
    void InvokeCoroutine();
    // Calls only the cleanup; clears both.
    void CancelCoroutine();
    bool HasCoroutineCallback() const { return m_Callback != nullptr; }
    // The user data of the registered callback; null when none is registered.
    void* GetCoroutineUserData() const { return m_Callback != nullptr ? m_UserData : nullptr; }

private:
    mutable Mutex m_ReferenceLock;
    int m_References = 1;
    CoroutineCallback* m_Callback = nullptr;
    CleanupFunction* m_Cleanup = nullptr;
    void* m_UserData = nullptr;
    SInt32 m_CallbackObject = 0;
};

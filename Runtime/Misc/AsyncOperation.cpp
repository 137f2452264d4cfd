/*
 * Shares a background load through a locked count that starts at 1 for its creator, and ends a
 * coroutine registration by either InvokeCoroutine or CancelCoroutine, each passing the user data
 * to the cleanup.
 */
#include "Runtime/Misc/AsyncOperation.h"

#include "Runtime/BaseClasses/PPtr.h"

AsyncOperation::~AsyncOperation() = default;

void AsyncOperation::AddRef()
{
    Mutex::AutoLock lock(m_ReferenceLock);
    ++m_References;
}

bool AsyncOperation::Release()
{
    bool last;
    {
        // The inner scope gives up the lock before the delete below, which destroys the mutex
        // itself.
        Mutex::AutoLock lock(m_ReferenceLock);
        last = --m_References == 0;
    }
    if (last)
        delete this;
    return last;
}

int AsyncOperation::GetReferenceCount() const
{
    Mutex::AutoLock lock(m_ReferenceLock);
    return m_References;
}

// An earlier registration is overwritten without running its cleanup.
void AsyncOperation::SetCoroutineCallback(CoroutineCallback* callback, SInt32 objectInstanceID, void* userData,
                                          CleanupFunction* cleanup)
{
    m_Callback = callback;
    m_CallbackObject = objectInstanceID;
    m_UserData = userData;
    m_Cleanup = cleanup;
}

void AsyncOperation::InvokeCoroutine()
{
    if (m_Callback == nullptr)
        return;
    CoroutineCallback* callback = m_Callback;
    CleanupFunction* cleanup = m_Cleanup;
    void* userData = m_UserData;
    const SInt32 objectID = m_CallbackObject;
    // Cleared before the call, and only locals are used from here on, so the callback may register
    // anew or drop the last reference.
    SetCoroutineCallback(nullptr, 0, nullptr, nullptr);
    if (Object* object = PPtr<Object>::FromInstanceID(objectID).Resolve())
        callback(object, userData);
    if (cleanup != nullptr)
        cleanup(userData);
}

void AsyncOperation::CancelCoroutine()
{
    if (m_Callback == nullptr)
        return;
    CleanupFunction* cleanup = m_Cleanup;
    void* userData = m_UserData;
    SetCoroutineCallback(nullptr, 0, nullptr, nullptr);
    if (cleanup != nullptr)
        cleanup(userData);
}

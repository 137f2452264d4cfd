#pragma once
// One pointer-sized value per thread over a POSIX key. Engine instances are
// static objects: the key is made during static initialisation and deleted at exit.
// Header-only so that the log sink (which uses one) needs no link to this library.
#include <pthread.h>

#include "Runtime/Utilities/LogAssert.h"

class ThreadSpecificValue
{
public:
    ThreadSpecificValue()
    {
        int rc = pthread_key_create(&m_Key, nullptr);
        if (rc != 0)
            LogMessage("rc != 0", rc, __FILE__, __LINE__, kError, 0, 0);
    }
    ~ThreadSpecificValue()
    {
        int rc = pthread_key_delete(m_Key);
        if (rc != 0)
            LogMessage("rc != 0", rc, __FILE__, __LINE__, kError, 0, 0);
    }
    ThreadSpecificValue(const ThreadSpecificValue&) = delete;
    ThreadSpecificValue& operator=(const ThreadSpecificValue&) = delete;

    void* GetValue() const { return pthread_getspecific(m_Key); }
    void SetValue(void* value) { pthread_setspecific(m_Key, value); }

private:
    pthread_key_t m_Key;
};

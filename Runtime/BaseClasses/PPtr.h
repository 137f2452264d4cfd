#pragma once
// Object references.
//
// PPtr<T> holds an instance ID; in files it is stored as (file ID, path ID).
// Resolving finds the live object or has the persistent manager load it.
// LazyObjectPtr<T> is one word: an odd value is an unresolved instance ID
// tagged with bit 0 (every instance ID is even), an even value the object's
// address or 0; the first use resolves it and stores the address.
#include <cstdint>
#include <string>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/InstanceID.h"

// The registered name of T for "PPtr<...>" type names, built once per class.
template<class T>
const char* PPtrTypeString()
{
    static const std::string name = std::string("PPtr<").append(T::GetClassStringStatic()).append(">");
    return name.c_str();
}

template<class T>
class PPtr
{
public:
    PPtr() = default;
    PPtr(const T* object) : m_InstanceID(object ? object->GetInstanceID() : 0) {}
    static PPtr FromInstanceID(SInt32 instanceID)
    {
        PPtr p;
        p.m_InstanceID = instanceID;
        return p;
    }

    SInt32 GetInstanceID() const { return m_InstanceID; }
    void SetInstanceID(SInt32 instanceID) { m_InstanceID = instanceID; }

    // Null for ID 0; else the live object, else the one loaded on demand. An
    // object of another class than T answers null.
    T* Resolve() const
    {
        if (m_InstanceID == 0)
            return nullptr;
        Object* object = InstanceIDToObject(m_InstanceID);
        if (object == nullptr)
            object = LoadPersistentObject(m_InstanceID);
        return dynamic_zorva_cast<T>(object);
    }
    operator T*() const { return Resolve(); }
    T* operator->() const { return Resolve(); }
    T& operator*() const { return *Resolve(); }

    bool operator==(const PPtr& other) const { return m_InstanceID == other.m_InstanceID; }
    bool operator!=(const PPtr& other) const { return m_InstanceID != other.m_InstanceID; }
    bool IsNull() const { return Resolve() == nullptr; }

    static const char* GetTypeString() { return PPtrTypeString<T>(); }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferPPtr(m_InstanceID);
    }

private:
    SInt32 m_InstanceID = 0;
};

template<class T>
class LazyObjectPtr
{
public:
    LazyObjectPtr() = default;
    explicit LazyObjectPtr(T* object) : m_Word(reinterpret_cast<uintptr_t>(object)) {}

    void SetInstanceID(SInt32 instanceID)
    {
        m_Word = instanceID == 0 ? 0 : (static_cast<uintptr_t>(static_cast<UInt32>(instanceID)) | 1u);
    }
    void SetObject(T* object) { m_Word = reinterpret_cast<uintptr_t>(object); }

    T* Resolve()
    {
        if (m_Word & 1u)
        {
            const SInt32 instanceID = static_cast<SInt32>(static_cast<UInt32>(m_Word & ~uintptr_t(1)));
            m_Word = reinterpret_cast<uintptr_t>(PPtr<T>::FromInstanceID(instanceID).Resolve());
        }
        return reinterpret_cast<T*>(m_Word);
    }
    bool IsResolved() const { return (m_Word & 1u) == 0; }

private:
    uintptr_t m_Word = 0;
};

#pragma once
// A LazyObjectPtr field that is serialized as a "PPtr<T>": game objects and
// components refer to each other through these words, so that a loaded game
// object and its components can name each other before all of them exist.
// Reading stores the instance ID (resolved on first use); writing and the
// reference visitor see the instance ID of whatever the word holds.
#include <bit>

#include "Runtime/BaseClasses/PPtr.h"

template <class T> class LazyPPtr : public LazyObjectPtr<T>
{
public:
    LazyPPtr() = default;
    explicit LazyPPtr(T* object) : LazyObjectPtr<T>(object) {}

    // The instance ID without resolving: the tagged ID, or the addressed object's ID.
    SInt32 GetInstanceIDNoResolve() const
    {
        static_assert(sizeof(LazyObjectPtr<T>) == sizeof(uintptr_t), "a reference word is one word");
        const uintptr_t word = std::bit_cast<uintptr_t>(static_cast<const LazyObjectPtr<T>&>(*this));
        if (word & 1u)
            return static_cast<SInt32>(static_cast<UInt32>(word & ~uintptr_t(1)));
        return word == 0 ? 0 : reinterpret_cast<const T*>(word)->GetInstanceID();
    }

    static const char* GetTypeString() { return PPtrTypeString<T>(); }

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        const SInt32 current = GetInstanceIDNoResolve();
        SInt32 instanceID = current;
        transfer.TransferPPtr(instanceID);
        if constexpr (TransferFunction::kIsReading)
            this->SetInstanceID(instanceID);
        else if constexpr (TransferFunction::kIsRemapPPtrTransfer)
        {
            // An unchanged reference keeps its resolved address.
            if (instanceID != current)
                this->SetInstanceID(instanceID);
        }
    }
};

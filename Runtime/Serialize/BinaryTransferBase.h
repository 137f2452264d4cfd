#pragma once
// What the binary reader and writer share: every field goes straight to its
// value kind (no names, no flags are stored), and versions and meta flags are
// only the type-tree builder's concern.
#include "Runtime/Serialize/SerializationMetaFlags.h"
#include "Runtime/Serialize/SerializeTraits.h"

template<class Derived>
class BinaryTransferBase
{
public:
    static constexpr bool kIsRemapPPtrTransfer = false;
    static constexpr bool kIsTypeTreeBuilder = false;

    int GetFlags() const { return m_Options; }

    template<class T>
    void Transfer(T& data, const char*, int = kNoTransferFlags)
    {
        SerializeTraits<T>::Transfer(data, static_cast<Derived&>(*this));
    }
    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char*, int metaFlags = kNoTransferFlags)
    {
        Transfer(data, name, metaFlags);
    }
    void SetVersion(int) {}
    void AddMetaFlag(int) {}

protected:
    int m_Options = 0;
};

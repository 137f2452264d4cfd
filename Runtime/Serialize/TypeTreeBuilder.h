#pragma once
// Builds the TypeTree of an object by running its transfer routine: one node
// per field with its type name, byte size, flags and offset inside the object.
#include <string>
#include <type_traits>

#include "Runtime/Serialize/SerializationMetaFlags.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TypeTree.h"

class TypeTreeBuilder
{
public:
    static constexpr bool kIsReading = false;
    static constexpr bool kIsWriting = false;
    static constexpr bool kIsRemapPPtrTransfer = false;
    static constexpr bool kIsTypeTreeBuilder = true;

    // objectData/objectSize: the object whose fields are described; fields that
    // lie inside it get their byte offset. Null for a free-standing value.
    TypeTreeBuilder(TypeTree& root, int options, const void* objectData = nullptr, int objectSize = 0);

    int GetFlags() const { return m_Options; }
    bool IsReading() const { return false; }
    bool IsWriting() const { return false; }

    template <class T> void Transfer(T& data, const char* name, int metaFlags = kNoTransferFlags)
    {
        BeginTypeTreeNode(name, SerializeTraits<T>::GetTypeString(), &data, metaFlags);
        SerializeTraits<T>::Transfer(data, *this);
        EndTypeTreeNode();
    }

    // Transfer with an explicit type name (for the "SInt32"/"UInt32" spellings).
    template <class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName,
                                int metaFlags = kNoTransferFlags)
    {
        BeginTypeTreeNode(name, typeName, &data, metaFlags);
        SerializeTraits<T>::Transfer(data, *this);
        EndTypeTreeNode();
    }

    template <class T> void TransferBasicData(T&) { m_Current->m_ByteSize = sizeof(T); }

    template <class Container> void TransferSTLStyleArray(Container& data)
    {
        typedef typename Container::value_type Element;
        Element element{};
        BeginTypeTreeArray("Array", "Array", &data, kNoTransferFlags);
        Transfer(element, "data");
        EndTypeTreeNodeVariable();
        if (kIsOneByteElement<Element>)
            AlignTypeTreeNode();
    }

    template<class Map>
    void TransferSTLStyleMap(Map& data)
    {
        std::pair<typename Map::key_type, typename Map::mapped_type> element{};
        BeginTypeTreeArray("Array", "Array", &data, kNoTransferFlags);
        Transfer(element, "data");
        EndTypeTreeNodeVariable();
    }

    // A reference: the "PPtr<...>" node is open; its stored form is two SInt32.
    void TransferPPtr(SInt32& instanceID);

    void TransferTypelessData(UInt32& byteCount, const char* name, int metaFlags = kNoTransferFlags);
    void TransferTypelessDataBytes(UInt32 byteCount, void* data);

    void Align() { AlignTypeTreeNode(); }
    void SetVersion(int version) { m_Current->m_Version = version; }
    // Adds flags to the open node (the compound kinds mark themselves this way).
    void AddMetaFlag(int flags) { m_Current->m_MetaFlag |= flags; }

    void BeginTypeTreeNode(const char* name, const char* typeName, const void* data, int metaFlags);
    void EndTypeTreeNode();
    void EndTypeTreeNodeVariable();
    void BeginTypeTreeArray(const char* name, const char* typeName, const void* data, int metaFlags);
    void AlignTypeTreeNode();

private:
    TypeTree& m_Root;
    TypeTree* m_Current;
    int m_Options;
    const char* m_ObjectData;
    int m_ObjectSize;
    int m_NodeCount;
    bool m_TypelessDataPending;
};

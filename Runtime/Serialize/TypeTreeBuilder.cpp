/*
 * Turns nested begin and end calls into a tree of TypeTree nodes. m_Current is the open node: a
 * begin appends a child and moves down to it, and an end adds the closed node's size to its father
 * and moves back up, so each begin needs its end. A size of -1 means variable and spreads to every
 * ancestor as the nodes close.
 */
#include "Runtime/Serialize/TypeTreeBuilder.h"

TypeTreeBuilder::TypeTreeBuilder(TypeTree& root, int options, const void* objectData, int objectSize)
    : m_Root(root), m_Current(nullptr), m_Options(options),
      m_ObjectData(static_cast<const char*>(objectData)), m_ObjectSize(objectSize), m_NodeCount(0),
      m_TypelessDataPending(false)
{
}

void TypeTreeBuilder::BeginTypeTreeNode(const char* name, const char* typeName, const void* data,
                                        int metaFlags)
{
    TypeTree* node;
    if (m_Current == nullptr)
    {
        node = &m_Root;
        node->m_Father = nullptr;
        node->m_MetaFlag = metaFlags;
    }
    else
    {
        m_Current->m_Children.emplace_back();
        node = &m_Current->m_Children.back();
        node->m_Father = m_Current;
        // A child inherits its father's flags, except the any-child-aligns flag, which travels
        // upwards when nodes close.
        node->m_MetaFlag = (metaFlags | m_Current->m_MetaFlag) & ~kAnyChildUsesAlignBytesFlag;
    }
    node->m_Name = name;
    node->m_Type = typeName;
    node->m_ByteSize = 0;
    node->m_IsArray = 0;
    node->m_Index = m_NodeCount++;
    m_Current = node;

    const char* field = static_cast<const char*>(data);
    // Pointers outside the object, such as those to a temporary array element, are given no
    // offset.
    if (m_ObjectData != nullptr && field != nullptr && field >= m_ObjectData &&
        field < m_ObjectData + m_ObjectSize)
        node->m_ByteOffset = static_cast<SInt32>(field - m_ObjectData);
    node->m_DirectPtr = const_cast<void*>(data);
}

void TypeTreeBuilder::EndTypeTreeNode()
{
    TypeTree* closing = m_Current;
    TypeTree* father = closing->m_Father;
    // The root has no father and stays the open node after its end.
    if (father == nullptr)
        return;
    if (closing->m_ByteSize == -1 || father->m_ByteSize == -1)
        father->m_ByteSize = -1;
    else
        father->m_ByteSize += closing->m_ByteSize;
    if (closing->m_MetaFlag & kAnyChildUsesAlignBytesFlag)
        father->m_MetaFlag |= kAnyChildUsesAlignBytesFlag;
    m_Current = father;
}

void TypeTreeBuilder::EndTypeTreeNodeVariable()
{
    // Replaces the sum of the children: a 4-byte size plus a 4-byte element would otherwise give
    // 8.
    m_Current->m_ByteSize = -1;
    EndTypeTreeNode();
}

void TypeTreeBuilder::BeginTypeTreeArray(const char* name, const char* typeName, const void* data,
                                         int metaFlags)
{
    // Leaves the array node open after its size child; the caller adds the element node and ends
    // the array with EndTypeTreeNodeVariable.
    BeginTypeTreeNode(name, typeName, nullptr, metaFlags);
    m_Current->m_IsArray = 1;
    SInt32 size = 0;
    BeginTypeTreeNode("size", "SInt32", nullptr, kNoTransferFlags);
    TransferBasicData(size);
    EndTypeTreeNode();
}

void TypeTreeBuilder::AlignTypeTreeNode()
{
    if (m_Current->m_Children.empty())
        return;
    // The flag goes on the child closed last, so call this after that child's end.
    m_Current->m_Children.back().m_MetaFlag |= kAlignBytesFlag;
    m_Current->m_MetaFlag |= kAnyChildUsesAlignBytesFlag;
}

void TypeTreeBuilder::TransferPPtr(SInt32& instanceID)
{
    // Both are locals, so the pointers recorded for them must not outlive this call.
    SInt32 fileID = 0;
    SInt32 pathID = 0;
    TransferWithTypeString(fileID, "m_FileID", "SInt32");
    TransferWithTypeString(pathID, "m_PathID", "SInt32");
    // The stored words are not the instance ID field itself.
    m_Current->m_Children.back().m_DirectPtr = nullptr;
    std::prev(m_Current->m_Children.end(), 2)->m_DirectPtr = nullptr;
    (void)instanceID;
}

void TypeTreeBuilder::TransferTypelessData(UInt32&, const char* name, int metaFlags)
{
    BeginTypeTreeArray(name, "TypelessData", nullptr, metaFlags);
    UInt8 element = 0;
    BeginTypeTreeNode("data", "UInt8", nullptr, kNoTransferFlags);
    TransferBasicData(element);
    EndTypeTreeNode();
    m_TypelessDataPending = true;
    EndTypeTreeNodeVariable();
    // The array is closed by now, so it is the last child and receives the flag.
    AlignTypeTreeNode();
}

void TypeTreeBuilder::TransferTypelessDataBytes(UInt32, void*)
{
    m_TypelessDataPending = false;
}

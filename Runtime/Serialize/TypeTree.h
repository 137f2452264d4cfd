#pragma once
// The description of one object's serialized fields: a tree with one node per
// field, in transfer order, built on demand by TypeTreeBuilder.
#include <list>
#include <string>

#include "Runtime/Utilities/BaseTypes.h"

class TypeTree
{
public:
    typedef std::list<TypeTree> TypeTreeList;

    TypeTree() = default;
    // A node owns its children; copying a tree re-links the copies' fathers.
    TypeTree(const TypeTree& other);
    TypeTree& operator=(const TypeTree& other);

    // Back to a fresh node (no children, no names, sizes and offsets unset).
    void Reset();

    TypeTreeList m_Children;
    TypeTree* m_Father = nullptr;
    std::string m_Type;
    std::string m_Name;
    SInt32 m_ByteSize = -1; // -1: variable size
    SInt32 m_Index = -1;    // running number in build order, root 0
    SInt32 m_IsArray = 0;
    SInt32 m_Version = 1;
    SInt32 m_MetaFlag = 0;
    SInt32 m_ByteOffset = -1; // offset inside the object, -1 when the field lies outside it
    void* m_DirectPtr = nullptr;

private:
    void RelinkChildren();
};

// The node at a path of field names joined by '.', searched among the given
// children (normally a root's); each part takes the first child of that exact name.
const TypeTree* FindTypeTreeByPath(const TypeTree::TypeTreeList& children, const std::string& path);

// Field name, type, sizes, flags and offsets of every node, one line each, indented by depth.
std::string DumpTypeTree(const TypeTree& tree);

/*
 * Copies, resets, searches and prints the tree of nodes that describes an object's fields. Nodes
 * hold their children by value and children point back to their father, so both copy operations
 * finish with RelinkChildren.
 */
#include "Runtime/Serialize/TypeTree.h"

#include "Runtime/Utilities/LogAssert.h"

TypeTree::TypeTree(const TypeTree& other)
    : m_Children(other.m_Children), m_Father(nullptr), m_Type(other.m_Type), m_Name(other.m_Name),
      m_ByteSize(other.m_ByteSize), m_Index(other.m_Index), m_IsArray(other.m_IsArray),
      m_Version(other.m_Version), m_MetaFlag(other.m_MetaFlag), m_ByteOffset(other.m_ByteOffset),
      m_DirectPtr(other.m_DirectPtr)
{
    RelinkChildren();
}

// Leaves m_Father alone, because this node keeps its place in its own tree whatever content it
// receives.
TypeTree& TypeTree::operator=(const TypeTree& other)
{
    if (this == &other)
        return *this;
    m_Children = other.m_Children;
    m_Type = other.m_Type;
    m_Name = other.m_Name;
    m_ByteSize = other.m_ByteSize;
    m_Index = other.m_Index;
    m_IsArray = other.m_IsArray;
    m_Version = other.m_Version;
    m_MetaFlag = other.m_MetaFlag;
    m_ByteOffset = other.m_ByteOffset;
    m_DirectPtr = other.m_DirectPtr;
    RelinkChildren();
    return *this;
}

// One level is enough: each child was itself copied by the constructor or assignment above, which
// relinked its own children.
void TypeTree::RelinkChildren()
{
    for (TypeTree& child : m_Children)
        child.m_Father = this;
}

void TypeTree::Reset()
{
    *this = TypeTree();
    // Needed because the assignment does not touch the father.
    m_Father = nullptr;
}

// Walks down one level per part: "text.Array.size" finds text, then Array among its children, then
// size. The result points into the given tree and lasts only as long as that node.
const TypeTree* FindTypeTreeByPath(const TypeTree::TypeTreeList& children, const std::string& path)
{
    const TypeTree::TypeTreeList* level = &children;
    const TypeTree* found = nullptr;
    size_t start = 0;
    while (true)
    {
        const size_t dot = path.find('.', start);
        const std::string part =
            path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        found = nullptr;
        for (const TypeTree& child : *level)
        {
            if (child.m_Name == part)
            {
                found = &child;
                break;
            }
        }
        // A miss ends the search at once; later siblings with the same name as an earlier part are
        // not tried.
        if (found == nullptr || dot == std::string::npos)
            return found;
        level = &found->m_Children;
        start = dot + 1;
    }
}

// Prints a node before its children, two spaces deeper per level.
static void DumpNode(const TypeTree& node, int depth, std::string& out)
{
    out += std::string(depth * 2, ' ');
    out += FormatString("%s %s size %d index %d array %d version %d flags 0x%x offset %d\n",
                        node.m_Type.c_str(), node.m_Name.c_str(), node.m_ByteSize, node.m_Index,
                        node.m_IsArray, node.m_Version, node.m_MetaFlag, node.m_ByteOffset);
    for (const TypeTree& child : node.m_Children)
        DumpNode(child, depth + 1, out);
}

std::string DumpTypeTree(const TypeTree& tree)
{
    std::string out;
    DumpNode(tree, 0, out);
    return out;
}

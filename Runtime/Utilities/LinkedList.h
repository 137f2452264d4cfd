#pragma once
// The engine's intrusive doubly linked list. Objects embed a ListNode<T> and
// link themselves into lists owned by managers, so linking, unlinking and
// moving never allocate.
//
// A List<T> is a sentinel node; the list is circular through it (an empty
// list's sentinel points to itself both ways). A node is in at most one list:
// linking a node that is in a list unlinks it first, and a node in no list has
// both pointers null. Code that may unlink the current node while iterating
// takes its next pointer first. No locks: a list belongs to one thread.
#include "Runtime/Utilities/BaseTypes.h"

template <class T> class List;

template <class T> class ListNode
{
public:
    explicit ListNode(T* data = nullptr) : m_Prev(nullptr), m_Next(nullptr), m_Data(data) {}
    // Leaving a list on destruction keeps the neighbours valid.
    ~ListNode() { RemoveFromList(); }
    ListNode(const ListNode&) = delete;
    ListNode& operator=(const ListNode&) = delete;

    bool IsInList() const { return m_Prev != nullptr; }
    // Joins the neighbours and clears both pointers; nothing when in no list.
    void RemoveFromList()
    {
        if (!IsInList())
            return;
        m_Prev->m_Next = m_Next;
        m_Next->m_Prev = m_Prev;
        m_Prev = nullptr;
        m_Next = nullptr;
    }

    T* GetData() const { return m_Data; }
    void SetData(T* data) { m_Data = data; }
    ListNode* GetPrev() const { return m_Prev; }
    ListNode* GetNext() const { return m_Next; }

    // Links this node right before the position (which must be in a list).
    void InsertBefore(ListNode& position)
    {
        RemoveFromList();
        m_Prev = position.m_Prev;
        m_Next = &position;
        m_Prev->m_Next = this;
        position.m_Prev = this;
    }

private:
    friend class List<T>;
    ListNode* m_Prev;
    ListNode* m_Next;
    T* m_Data;
};

template <class T> class List
{
public:
    typedef ListNode<T> Node;

    List() { MakeEmpty(); }
    // Unlinks every node so none keeps pointing at a dead sentinel.
    ~List() { Clear(); }
    List(const List&) = delete;
    List& operator=(const List&) = delete;

    bool empty() const { return m_Root.m_Next == &m_Root; }
    Node* front() const { return m_Root.m_Next; }
    Node* back() const { return m_Root.m_Prev; }
    // The sentinel: iteration from front() stops when it reaches end().
    Node* end() { return &m_Root; }
    const Node* end() const { return &m_Root; }

    void PushBack(Node& node) { node.InsertBefore(m_Root); }

    // Every node leaves with null pointers, ready to be linked again; owners are untouched.
    void Clear()
    {
        Node* node = m_Root.m_Next;
        while (node != &m_Root)
        {
            Node* next = node->m_Next;
            node->m_Prev = nullptr;
            node->m_Next = nullptr;
            node = next;
        }
        MakeEmpty();
    }

    // Moves every node of other, in order, to the back of this list.
    void AppendAll(List& other)
    {
        while (!other.empty())
            PushBack(*other.front());
    }

    // Links node right before position; before a sentinel means at the end.
    static void Splice(Node& position, Node& node)
    {
        if (&position == &node)
            return;
        node.InsertBefore(position);
    }

    void Swap(List& other)
    {
        Node* prev = m_Root.m_Prev;
        Node* next = m_Root.m_Next;
        m_Root.m_Prev = other.m_Root.m_Prev;
        m_Root.m_Next = other.m_Root.m_Next;
        other.m_Root.m_Prev = prev;
        other.m_Root.m_Next = next;
        RepairAfterSwap(other);
        other.RepairAfterSwap(*this);
    }

    int Size() const
    {
        int count = 0;
        for (const Node* node = m_Root.m_Next; node != &m_Root; node = node->m_Next)
            ++count;
        return count;
    }

private:
    void MakeEmpty()
    {
        m_Root.m_Prev = &m_Root;
        m_Root.m_Next = &m_Root;
    }
    // After the exchange: an empty list points at the other sentinel; nodes point back at the old one.
    void RepairAfterSwap(List& other)
    {
        if (m_Root.m_Next == &other.m_Root)
            MakeEmpty();
        else
        {
            m_Root.m_Next->m_Prev = &m_Root;
            m_Root.m_Prev->m_Next = &m_Root;
        }
    }

    Node m_Root;
};

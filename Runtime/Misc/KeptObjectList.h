#pragma once
// The instance IDs kept through level switches, in ascending order, each once.
// Scripts keep every material they make, and each new run-time ID is the lowest
// yet: a sorted array took each one in at its front and moved every kept ID
// along. Here a new ID, or the removal of one, leaves the others where they
// are, so keeping many live objects costs each new one a lookup only.
#include <set>

#include "Runtime/Utilities/BaseTypes.h"

class KeptObjectList
{
public:
    typedef std::set<SInt32>::const_iterator const_iterator;

    void Insert(SInt32 instanceID) { m_IDs.insert(instanceID); }
    bool Contains(SInt32 instanceID) const { return m_IDs.count(instanceID) != 0; }
    // Drops the IDs the predicate picks; answers how many went.
    template <class Predicate> std::size_t EraseIf(Predicate drop) { return std::erase_if(m_IDs, drop); }
    void Clear() { m_IDs.clear(); }
    std::size_t Size() const { return m_IDs.size(); }

    const_iterator begin() const { return m_IDs.begin(); }
    const_iterator end() const { return m_IDs.end(); }

private:
    std::set<SInt32> m_IDs;
};

/*
 * Picks the ID that replaces a reference: flags that bypass the table come first, then the table,
 * then the rules for missing IDs.
 */
#include "Runtime/Serialize/RemapTransfer.h"

#include <algorithm>

SInt32 RemapFunctorVectorMap::GenerateInstanceID(SInt32 instanceID, int metaFlags)
{
    if ((metaFlags & kRemapToNullOnRequest) && (m_Flags & kAllowRemapToNull))
        return 0;
    if (metaFlags & kRemapPassThrough)
        return instanceID;

    // The binary search needs m_Table sorted by its first members.
    auto it =
        std::lower_bound(m_Table.begin(), m_Table.end(), instanceID,
                         [](const std::pair<SInt32, SInt32>& entry, SInt32 id) { return entry.first < id; });
    if (it != m_Table.end() && it->first == instanceID)
        return it->second;

    if (metaFlags & kRemapToNullWhenMissing)
        return 0;
    if ((m_Flags & kClearNonPersistentReferences) && (m_HasPathName == nullptr || !m_HasPathName(instanceID)))
        return 0;
    return instanceID;
}

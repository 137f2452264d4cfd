/*
 * Manages blocks of consecutive view IDs: the granting side records an owner for each batch, and
 * the receiving side turns batches into ranges and draws single IDs from them. Clear sets the
 * batch size used to convert between batch and ID, and drops all earlier grants.
 * TakeBatchesToRequest weighs free and pending IDs against the minimum, and a batch fed in lowers
 * the pending count again.
 */
#include "Runtime/Network/NetworkViewIDAllocator.h"

#include <algorithm>

#include "Runtime/Utilities/LogAssert.h"

bool NetworkViewIDAllocator::Clear(UInt32 batchSize, UInt32 minimumFreeIDs, SInt32 serverPlayer, SInt32 ownPlayer)
{
    // Tested before any field changes, since FindOwner and TakeBatchesToRequest divide by the
    // batch size.
    if (batchSize == 0)
    {
        ErrorString("View ID batches of size 0 are refused");
        return false;
    }
    m_BatchSize = batchSize;
    m_MinimumFreeIDs = minimumFreeIDs;
    m_ServerPlayer = serverPlayer;
    m_OwnPlayer = ownPlayer;
    m_BatchOwners.clear();
    m_ReceivedBatches.clear();
    m_AvailableRanges.clear();
    m_PendingBatchRequests = 0;
    return true;
}

bool NetworkViewIDAllocator::BatchFits(UInt32 batch) const
{
    // Widened to 64 bits so the product cannot wrap. With a size of 50, batch 10737417 ends at
    // 536870899 and fits, while the next ends at 536870949, past the limit of 536870911.
    const UInt64 last = (static_cast<UInt64>(batch) + 1) * m_BatchSize - 1;
    return last <= NetworkViewID::kMaxAllocatedID;
}

UInt32 NetworkViewIDAllocator::AllocateBatch(SInt32 player)
{
    const UInt32 batch = static_cast<UInt32>(m_BatchOwners.size());
    if (!BatchFits(batch))
    {
        ErrorString(FormatString("View ID batch %u would pass the largest view ID; no batch for player %d", batch,
                                 player));
        return kInvalidBatch;
    }
    m_BatchOwners.push_back(player);
    return batch;
}

bool NetworkViewIDAllocator::FeedAvailableBatch(UInt32 batch)
{
    if (!BatchFits(batch))
    {
        ErrorString(FormatString("View ID batch %u would pass the largest view ID and is ignored", batch));
        return false;
    }
    m_ReceivedBatches.push_back(batch);
    m_AvailableRanges.push_back({batch * m_BatchSize, m_BatchSize});
    if (m_PendingBatchRequests > 0)
        --m_PendingBatchRequests;
    return true;
}

SInt32 NetworkViewIDAllocator::FindOwner(const NetworkViewID& viewID) const
{
    if (viewID.IsSceneID())
        return m_ServerPlayer;
    const UInt32 batch = viewID.GetIndex() / m_BatchSize;
    // With no batch received, the grant table answers; otherwise an ID outside the received
    // batches is taken to be the server's.
    if (m_ReceivedBatches.empty())
        return batch < m_BatchOwners.size() ? m_BatchOwners[batch] : -1;
    const bool own = std::find(m_ReceivedBatches.begin(), m_ReceivedBatches.end(), batch) != m_ReceivedBatches.end();
    return own ? m_OwnPlayer : m_ServerPlayer;
}

NetworkViewID NetworkViewIDAllocator::AllocateViewID()
{
    while (!m_AvailableRanges.empty())
    {
        auto lowest = std::min_element(m_AvailableRanges.begin(), m_AvailableRanges.end(),
                                       [](const AvailableRange& a, const AvailableRange& b) { return a.first < b.first; });
        if (lowest->count == 0)
        {
            m_AvailableRanges.erase(lowest);
            continue;
        }
        const UInt32 id = lowest->first;
        ++lowest->first;
        if (--lowest->count == 0)
            m_AvailableRanges.erase(lowest);
        // ID 0 is used up and the loop goes on, so batch 0 of size 50 yields 1 to 49.
        if (id != 0)
            return NetworkViewID::Allocated(id);
    }
    return NetworkViewID();
}

UInt32 NetworkViewIDAllocator::GetAvailableIDCount() const
{
    UInt32 count = 0;
    for (const AvailableRange& range : m_AvailableRanges)
        count += range.first == 0 ? range.count - 1 : range.count;
    return count;
}

UInt32 NetworkViewIDAllocator::TakeBatchesToRequest()
{
    const UInt64 expected = GetAvailableIDCount() + static_cast<UInt64>(m_PendingBatchRequests) * m_BatchSize;
    if (expected >= m_MinimumFreeIDs)
        return 0;
    // Rounds up: 30 free, none pending, a minimum of 100 and a size of 50 give 119 / 50 = 2
    // batches.
    const UInt32 batches = static_cast<UInt32>((m_MinimumFreeIDs - expected + m_BatchSize - 1) / m_BatchSize);
    m_PendingBatchRequests += static_cast<SInt32>(batches);
    return batches;
}

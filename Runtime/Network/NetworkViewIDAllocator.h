#pragma once
// Batches of allocated view IDs and their owners. The server grants batches of
// consecutive IDs to players (AllocateBatch) and remembers who owns each; a
// client records the batches it was fed and hands single IDs out of them
// (AllocateViewID). Batch b covers b * batch size to (b + 1) * batch size - 1.
//
// Batches that would carry IDs beyond what a view ID can encode, and a batch
// size of 0, are refused with an error line.
#include <vector>

#include "Runtime/Network/NetworkViewID.h"
#include "Runtime/Utilities/BaseTypes.h"

class NetworkViewIDAllocator
{
public:
    static constexpr UInt32 kInvalidBatch = 0xFFFFFFFF;

    NetworkViewIDAllocator() { Clear(50, 100, 0, -1); }

    // Stores the four values and forgets every batch. A batch size of 0 is
    // refused (false): the allocator then keeps its previous batch size.
    bool Clear(UInt32 batchSize, UInt32 minimumFreeIDs, SInt32 serverPlayer, SInt32 ownPlayer);

    // Server: the next batch index, now owned by the player; kInvalidBatch when
    // that batch would pass the largest encodable ID.
    UInt32 AllocateBatch(SInt32 player);
    // Client: records a granted batch and makes its IDs available; false when
    // the batch passes the largest encodable ID.
    bool FeedAvailableBatch(UInt32 batch);
    // The player who owns the view ID, or -1 when none is recorded.
    SInt32 FindOwner(const NetworkViewID& viewID) const;

    // Takes the lowest available ID; ID 0 (the "none" value) is never handed
    // out. The none value when nothing is available.
    NetworkViewID AllocateViewID();
    // IDs that AllocateViewID can still hand out.
    UInt32 GetAvailableIDCount() const;
    // How many more batches to ask for so that, once every request is answered,
    // at least the minimum of free IDs is at hand. Counts them as requested.
    UInt32 TakeBatchesToRequest();

    UInt32 GetBatchSize() const { return m_BatchSize; }
    UInt32 GetMinimumFreeIDs() const { return m_MinimumFreeIDs; }
    SInt32 GetPendingBatchRequests() const { return m_PendingBatchRequests; }
    SInt32 GetOwnPlayer() const { return m_OwnPlayer; }
    SInt32 GetServerPlayer() const { return m_ServerPlayer; }

private:
    struct AvailableRange
    {
        UInt32 first;
        UInt32 count;
    };
    bool BatchFits(UInt32 batch) const;

    std::vector<SInt32> m_BatchOwners;
    std::vector<UInt32> m_ReceivedBatches;
    std::vector<AvailableRange> m_AvailableRanges;
    UInt32 m_BatchSize = 50;
    UInt32 m_MinimumFreeIDs = 100;
    SInt32 m_PendingBatchRequests = 0;
    SInt32 m_OwnPlayer = -1;
    SInt32 m_ServerPlayer = 0;
};

// View identifiers: the compressed bit forms as exact bit patterns, read-back,
// short streams, text forms and the type tree; the allocator's owners, its
// refusals and single-ID hand-out.
#include <gtest/gtest.h>

#include "Platform/NetworkKit/BitStream.h"
#include "Runtime/Network/NetworkViewID.h"
#include "Runtime/Network/NetworkViewIDAllocator.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Tests/Support/LogCapture.h"

using RakNet::BitStream;

// Writes each ID behind one marker bit, compares the raw bits and reads the ID back. The rows sit
// on both sides of each limit where the form changes from 16 to 32 bits or the ID stops being
// encodable.
TEST(NetworkViewID, CompressedFormsAndReadBack)
{
    const struct
    {
        NetworkViewID id;
        // Zero marks an ID that cannot be encoded.
        size_t bits;
        // The first bit written is the highest. Short forms are 00, a 4-bit prefix and a 10-bit
        // scene ID, or 01 and a 14-bit allocated ID. Long forms are 100, a 15-bit prefix and a
        // 14-bit scene ID, or 101 and a 29-bit allocated ID. Scene(0x3FF, 16) needs five prefix
        // bits, so it takes the long form: 0x80000000 + (16 << 14) + 0x3FF = 0x800403FF.
        UInt32 pattern;
    } cases[] = {
        {NetworkViewID::Allocated(0), 16, 0x4000},
        {NetworkViewID::Allocated(0x3FFF), 16, 0x7FFF},
        {NetworkViewID::Allocated(0x4000), 32, 0xA0004000},
        {NetworkViewID::Allocated(0x1FFFFFFF), 32, 0xBFFFFFFF},
        {NetworkViewID::Allocated(0x20000000), 0, 0},
        {NetworkViewID::Scene(0x3FF, 15), 16, 0x3FFF},
        {NetworkViewID::Scene(0x3FF, 16), 32, 0x800403FF},
        {NetworkViewID::Scene(0x400, 0), 32, 0x80000400},
        {NetworkViewID::Scene(0x3FFF, 0x7FFF), 32, 0x9FFFFFFF},
        {NetworkViewID::Scene(0x4000, 0), 0, 0},
        {NetworkViewID::Scene(5, 0x8000), 0, 0},
    };
    for (const auto& c : cases)
    {
        const std::string name = c.id.ToString();
        EXPECT_EQ(c.id.IsEncodable(), c.bits != 0) << name;
        BitStream stream;
        stream.Write1(); // a field before, to see that later fields do not shift
        c.id.Write(stream);
        // An unencodable ID must write nothing, which leaves the marker alone in the stream.
        ASSERT_EQ(stream.GetNumberOfBitsUsed(), 1 + c.bits) << name;
        if (c.bits == 0)
            continue;
        bool marker = false;
        UInt32 pattern = 0;
        // The marker is read first, which puts the read position at the start of the ID.
        ASSERT_TRUE(stream.ReadBit(marker) && stream.ReadBits(pattern, static_cast<UInt32>(c.bits))) << name;
        EXPECT_EQ(pattern, c.pattern) << name;

        // Rewinds to just behind the marker for the second reading.
        ASSERT_TRUE(stream.SetReadOffset(1));
        // Starts from values that match no row, so a field Read leaves unset shows up.
        NetworkViewID read(9, 9, 9);
        ASSERT_TRUE(read.Read(stream)) << name;
        EXPECT_EQ(read, c.id) << name;
        EXPECT_EQ(stream.GetNumberOfUnreadBits(), 0u) << name;
    }
}

TEST(NetworkViewID, ShortStreamsAndTheReservedForm)
{
    const struct
    {
        const char* name;
        // Sent from the highest of the given bits down: 0x5 in three bits is 1, 0, 1.
        UInt32 leading;
        UInt32 leadingBits;
        // Chosen so that a form is one bit short or just complete: 3 + 28 is 31 of the 32 bits the
        // long form needs, 3 + 60 is 63 of 64 for the reserved one.
        UInt32 padding; // zero bits after the leading bits
        bool ok;
        NetworkViewID expected;
    } cases[] = {
        {"15 bits", 0x1, 2, 13, false, NetworkViewID()},
        {"1, 0 then 29 bits", 0x5, 3, 28, false, NetworkViewID()},
        {"1, 0 then 30 bits", 0x5, 3, 29, true, NetworkViewID::Allocated(0)},
        {"1, 1 then 61 bits", 0x7, 3, 60, false, NetworkViewID()},
        {"1, 1 then 62 bits, allocated", 0x7, 3, 61, true, NetworkViewID::Allocated(0)},
        {"1, 1 then 62 bits, scene", 0x6, 3, 61, true, NetworkViewID::Scene(0)},
    };
    for (const auto& c : cases)
    {
        BitStream stream;
        stream.WriteBits(c.leading, c.leadingBits);
        for (UInt32 i = 0; i < c.padding; ++i)
            stream.Write0();
        // A failed read must reset the ID to its default, so it starts from other values.
        NetworkViewID read(3, 4, 5);
        EXPECT_EQ(read.Read(stream), c.ok) << c.name;
        EXPECT_EQ(read, c.expected) << c.name;
    }
    // The reserved form reads nothing after its kind bit.
    BitStream stream;
    stream.WriteBits(0x7, 3);
    for (int i = 0; i < 62; ++i)
        stream.Write1();
    NetworkViewID read;
    ASSERT_TRUE(read.Read(stream));
    // The bits after the kind must be present, as the 61-bit row shows, yet they are not consumed.
    EXPECT_EQ(stream.GetReadOffset(), 3u);
}

TEST(NetworkViewID, TextEqualityAndTypeTree)
{
    EXPECT_EQ(NetworkViewID::Scene(7, 2).ToString(), "SceneID: 7 Level Prefix: 2");
    EXPECT_EQ(NetworkViewID::Allocated(12).ToString(), "AllocatedID: 12");
    // The arguments are prefix, ID and type. Type 2 is not the scene type 1, so the text is that
    // of an allocated ID and leaves out the prefix 4.
    EXPECT_EQ(NetworkViewID(4, 12, 2).ToString(), "AllocatedID: 12");

    const NetworkViewID base(1, 2, 1);
    // Each differs from the base in exactly one field, so equality has to compare all three.
    const NetworkViewID others[] = {NetworkViewID(0, 2, 1), NetworkViewID(1, 3, 1), NetworkViewID(1, 2, 0)};
    for (const NetworkViewID& other : others)
    {
        EXPECT_FALSE(base == other) << other.ToString();
        EXPECT_TRUE(base != other) << other.ToString();
    }
    NetworkViewID prefixed = NetworkViewID::Scene(2);
    prefixed.SetLevelPrefix(1);
    EXPECT_EQ(prefixed, base);
    EXPECT_TRUE(NetworkViewID().IsNone());

    TypeTree root;
    NetworkViewID id;
    TypeTreeBuilder builder(root, 0);
    builder.Transfer(id, "viewID");
    EXPECT_EQ(root.m_Type, "NetworkViewID");
    std::vector<std::string> fields;
    for (const TypeTree& child : root.m_Children)
        fields.push_back(child.m_Name + ":" + child.m_Type);
    // The level prefix is not among the serialized fields, so a stored ID does not carry it.
    EXPECT_EQ(fields, (std::vector<std::string>{"m_ID:UInt32", "m_Type:UInt32"}));
}

TEST(NetworkViewIDAllocator, Owners)
{
    struct Probe
    {
        NetworkViewID id;
        SInt32 owner;
    };
    NetworkViewIDAllocator fresh;
    NetworkViewIDAllocator server;
    // Takes the player and returns the batch number, counted from 0. With the default size of 50,
    // player 5 gets IDs 0 to 49 and player 6 gets 50 to 99.
    EXPECT_EQ(server.AllocateBatch(5), 0u);
    EXPECT_EQ(server.AllocateBatch(6), 1u);
    NetworkViewIDAllocator client;
    ASSERT_TRUE(client.Clear(50, 100, 0, 3));
    // Batch 2 of size 50 covers IDs 100 to 149, which then belong to the client's own player 3.
    ASSERT_TRUE(client.FeedAvailableBatch(2));

    const struct
    {
        const char* name;
        // A reference, so the allocators above must outlive the table.
        const NetworkViewIDAllocator& allocator;
        std::vector<Probe> probes;
    } cases[] = {
        {"fresh", fresh, {{NetworkViewID::Allocated(1), -1}, {NetworkViewID::Scene(1), 0}}},
        {"server",
         server,
         {{NetworkViewID::Allocated(0), 5},
          {NetworkViewID::Allocated(49), 5},
          {NetworkViewID::Allocated(50), 6},
          {NetworkViewID::Allocated(99), 6},
          {NetworkViewID::Allocated(100), -1},
          {NetworkViewID::Scene(60, 2), 0}}},
        {"client",
         client,
         {{NetworkViewID::Allocated(99), 0},
          {NetworkViewID::Allocated(100), 3},
          {NetworkViewID::Allocated(149), 3},
          {NetworkViewID::Allocated(150), 0},
          {NetworkViewID::Allocated(0), 0}}},
    };
    // An allocated ID outside the known batches gives -1 on the server but 0 on the client. Scene
    // IDs give 0 whatever their number: Scene(60, 2) is not taken for player 6's allocated 60.
    for (const auto& c : cases)
        for (const Probe& probe : c.probes)
            EXPECT_EQ(c.allocator.FindOwner(probe.id), probe.owner) << c.name << " " << probe.id.ToString();
}

TEST(NetworkViewIDAllocator, RefusesBatchSizeZeroAndUnencodableBatches)
{
    LogCapture log;
    NetworkViewIDAllocator allocator;
    EXPECT_FALSE(allocator.Clear(0, 10, 0, 1));
    // A refused Clear leaves the earlier settings in place and logs once.
    EXPECT_EQ(allocator.GetBatchSize(), 50u);
    EXPECT_EQ(allocator.GetOwnPlayer(), -1);
    EXPECT_EQ(log.Count(), 1u);

    // Batch size 2^28: batch 1 ends at 0x1FFFFFFF, batch 2 would pass it.
    ASSERT_TRUE(allocator.Clear(0x10000000, 0, 0, -1));
    EXPECT_EQ(allocator.AllocateBatch(1), 0u);
    EXPECT_EQ(allocator.AllocateBatch(2), 1u);
    EXPECT_EQ(allocator.AllocateBatch(3), NetworkViewIDAllocator::kInvalidBatch);
    // The last encodable ID still falls in batch 1, so it belongs to player 2; the refused third
    // request changed nothing.
    EXPECT_EQ(allocator.FindOwner(NetworkViewID::Allocated(0x1FFFFFFF)), 2);
    EXPECT_EQ(log.Count(), 2u);

    NetworkViewIDAllocator client;
    ASSERT_TRUE(client.Clear(50, 0, 0, 4));
    // 0x1FFFFFFF / 50 is 10737418. The batch before it ends at 536870899, within the limit of
    // 536870911, but batch 10737418 would run to 536870949 and is refused although it starts below
    // the limit.
    EXPECT_TRUE(client.FeedAvailableBatch(0x1FFFFFFF / 50 - 1));
    EXPECT_FALSE(client.FeedAvailableBatch(0x1FFFFFFF / 50));
    // Here the batch number times 50 no longer fits 32 bits, and the refusal must still hold.
    EXPECT_FALSE(client.FeedAvailableBatch(0xFFFFFFFF));
    EXPECT_EQ(log.Count(), 4u);
    EXPECT_EQ(client.FindOwner(NetworkViewID::Allocated(0x1FFFFFFF / 50 * 50)), 0);
    // Only the accepted batch is counted.
    EXPECT_EQ(client.GetAvailableIDCount(), 50u);
}

TEST(NetworkViewIDAllocator, HandsOutSingleIDsAndAsksForBatches)
{
    NetworkViewIDAllocator client;
    ASSERT_TRUE(client.Clear(3, 5, 0, 1));
    // Nothing available: two batches (6 IDs) reach the minimum of 5.
    EXPECT_TRUE(client.AllocateViewID().IsNone());
    EXPECT_EQ(client.TakeBatchesToRequest(), 2u);
    // The two requests just taken are pending and cover the shortage, so nothing more is asked
    // for.
    EXPECT_EQ(client.TakeBatchesToRequest(), 0u);
    EXPECT_EQ(client.GetPendingBatchRequests(), 2);

    ASSERT_TRUE(client.FeedAvailableBatch(4));
    ASSERT_TRUE(client.FeedAvailableBatch(0));
    // Each batch that arrives settles one pending request.
    EXPECT_EQ(client.GetPendingBatchRequests(), 0);
    // Batch 0 holds 0 to 2, but ID 0 is never handed out.
    EXPECT_EQ(client.GetAvailableIDCount(), 5u);
    // Lower IDs come first although batch 4, with IDs 12 to 14, was fed before batch 0.
    const UInt32 expected[] = {1, 2, 12, 13, 14};
    for (UInt32 id : expected)
    {
        const NetworkViewID taken = client.AllocateViewID();
        EXPECT_EQ(taken, NetworkViewID::Allocated(id));
        // Handing an ID out does not change its owner.
        EXPECT_EQ(client.FindOwner(taken), 1);
    }
    EXPECT_TRUE(client.AllocateViewID().IsNone());
    EXPECT_EQ(client.GetAvailableIDCount(), 0u);
    // With no IDs left and no request pending, the shortage is two batches again.
    EXPECT_EQ(client.TakeBatchesToRequest(), 2u);
}

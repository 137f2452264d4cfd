// The three kinds of packed bit vector: their exact bytes for hand-checked
// inputs, and what unpacking gives back.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Utilities/PackedBitVector.h"

TEST(PackedFloatVectorTest, PacksLinearlyBetweenTheExtremes)
{
    const float values[] = {0.0f, 0.5f, 1.0f};
    PackedFloatVector packed;
    packed.PackFloats(values, 3, 8, false);
    EXPECT_EQ(packed.GetRange(), 1.0f);
    EXPECT_EQ(packed.GetStart(), 0.0f);
    EXPECT_EQ(packed.GetBitSize(), 8);
    // 0.5 * 255 = 127.5 truncates to 127.
    EXPECT_EQ(packed.GetData(), (std::vector<UInt8>{0x00, 0x7F, 0xFF}));
    float out[3];
    // A count of -1 unpacks everything from the first index to the end.
    packed.UnpackFloats(out, 0, -1);
    EXPECT_EQ(out[0], 0.0f);
    // Truncation loses up to one step, so 0.5 comes back as 127/255, about 0.498.
    EXPECT_FLOAT_EQ(out[1], 127.0f / 255.0f);
    EXPECT_EQ(out[2], 1.0f);
}

TEST(PackedFloatVectorTest, ItemsStraddleBytesAndAPartialUnpackMatchesTheFullOne)
{
    const float two[] = {0.0f, 1.0f};
    PackedFloatVector wide;
    // Two items of 20 bits make 40 bits, exactly five bytes. The zero item fills bytes 0 and 1 and
    // the low half of byte 2; the other item takes the rest.
    wide.PackFloats(two, 2, 20, false);
    ASSERT_EQ(wide.GetData().size(), 5u);
    // The second item (all ones) starts at bit 4 of byte 2.
    EXPECT_EQ(wide.GetData()[2], 0xF0);
    EXPECT_EQ(wide.GetData()[4], 0xFF);

    std::vector<float> values;
    for (int i = 0; i < 41; ++i)
        values.push_back(std::sin(float(i)) * 3.0f);
    PackedFloatVector packed;
    packed.PackFloats(values.data(), int(values.size()), 7, false);
    std::vector<float> all(values.size()), part(30);
    packed.UnpackFloats(all.data(), 0, -1);
    // Item 5 starts at bit 3 of byte 4; 30 items cross several groups of eight.
    packed.UnpackFloats(part.data(), 5, 30);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(part[i], all[5 + i]) << i;
    // The values lie between -3 and 3, so the range is at most 6 and one 7-bit step at most 6/127,
    // which bounds the truncation error.
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_NEAR(all[i], values[i], 6.0f / 127.0f) << i;
}

TEST(PackedFloatVectorTest, ARangePastTheItemsReadsNothing)
{
    const float values[] = {0.0f, 1.0f, 2.0f, 3.0f};
    PackedFloatVector packed;
    packed.PackFloats(values, 4, 8, false);
    // A request that runs past the end is refused whole, not shortened: first 3 with count 2 would
    // need five items, so even item 3 is not read. In the last row first + count does not fit in a
    // signed 32-bit int, so a bounds check that simply adds them would overflow.
    const struct
    {
        int first, count, read;
    } cases[] = {{0, -1, 4}, {1, 3, 3}, {4, -1, 0}, {3, 2, 0}, {5, -1, 0}, {-1, 1, 0}, {2, 0x7FFFFFFF, 0}};
    for (const auto& c : cases)
    {
        // The filler -7 lies outside the packed range, so a slot written by mistake is noticed.
        // The packed values 0 to 3 fall on the exact codes 0, 85, 170 and 255, which is why they
        // can be compared for equality.
        std::vector<float> out(8, -7.0f);
        packed.UnpackFloats(out.data(), c.first, c.count);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(out[i], i < c.read ? values[c.first + i] : -7.0f) << c.first << "+" << c.count << " item " << i;
    }
}

TEST(PackedFloatVectorTest, DegenerateRangesAndBitSizes)
{
    const struct
    {
        std::vector<float> values;
        int bits;
        bool adjust;
        int storedBits;
    } cases[] = {
        {{2.5f, 2.5f, 2.5f}, 8, false, 8},  // range 0: every item 0, reads back as the start
        {{2.5f, 2.5f}, 8, true, 0},         // range 0 with the adjustment: no bits left
        {{0.0f, 1.0f, 3.0f}, 40, false, 32}, // capped at 32; the signed mask packs every item as 0
        {{0.0f, 3.0f}, 6, true, 8},         // a range of 3 adds two bits
        {{0.0f, 0.5f}, 6, true, 5},         // a range of 0.5 takes one away
    };
    for (const auto& c : cases)
    {
        PackedFloatVector packed;
        packed.PackFloats(c.values.data(), int(c.values.size()), c.bits, c.adjust);
        EXPECT_EQ(packed.GetBitSize(), c.storedBits) << c.bits;
        EXPECT_TRUE(packed.HasConsistentData());
        std::vector<float> out(c.values.size());
        packed.UnpackFloats(out.data(), 0, -1);
        // Exact values are checked only where every item must read back as the start: a range of
        // zero, or the 32-bit row whose items all pack as 0. In these rows the first value is also
        // the minimum. The other two rows check just the bit size and consistency.
        if (c.storedBits == 32 || c.values[0] == c.values.back())
        {
            for (float v : out)
                EXPECT_EQ(v, c.values[0]) << c.bits;
        }
    }
}

TEST(PackedIntVectorTest, BitSizeFollowsTheLargestValue)
{
    const UInt32 small[] = {0, 5, 3};
    PackedIntVector packed;
    packed.PackInts(small, 3);
    EXPECT_EQ(packed.GetBitSize(), 3);
    // The largest value, 5, needs three bits. Items fill from the low bit up: 5 << 3 is 0x28 and 3
    // << 6 is 0xC0, together 0xE8. The third item's top bit, a 0, lands in the second byte.
    EXPECT_EQ(packed.GetData(), (std::vector<UInt8>{0xE8, 0x00}));
    UInt32 out[3];
    packed.UnpackInts(out);
    EXPECT_EQ(out[1], 5u);
    EXPECT_EQ(out[2], 3u);

    const struct
    {
        UInt32 maximum;
        int bits;
    } sizes[] = {{0, 0}, {1, 1}, {255, 8}, {256, 9}, {0xFFFFFFFFu, 32}};
    // The same vector is packed again for each row, so a new pack has to replace the earlier bit
    // size and data.
    for (const auto& s : sizes)
    {
        const UInt32 values[] = {0, s.maximum};
        packed.PackInts(values, 2);
        EXPECT_EQ(packed.GetBitSize(), s.bits) << s.maximum;
        UInt32 back[2];
        packed.UnpackInts(back);
        EXPECT_EQ(back[1], s.maximum);
    }

    // By the same rule 1000 needs ten bits, so the second item occupies bits 10 to 19 and spans
    // bytes 1 and 2.
    const UInt16 shorts[] = {7, 1000};
    packed.PackInts(shorts, 2);
    UInt16 backShorts[2];
    packed.UnpackInts(backShorts);
    EXPECT_EQ(backShorts[1], 1000);

    PackedIntVector empty;
    empty.PackInts(static_cast<const UInt32*>(nullptr), 0);
    EXPECT_EQ(empty.GetBitSize(), 0);
    EXPECT_TRUE(empty.GetData().empty());
}

TEST(PackedQuatVectorTest, IdentityHasItsExactBytes)
{
    const float identity[] = {0, 0, 0, 1};
    PackedQuatVector packed;
    packed.PackQuats(identity, 1);
    // Read as a little-endian word the bytes are 0x7FDFF7FB. Bits 0-2 hold 3, meaning w is left
    // out and not negative; the next 9 bits hold 255 for x, and 10 bits each for y and z hold 511.
    EXPECT_EQ(packed.GetData(), (std::vector<UInt8>{0xFB, 0xF7, 0xDF, 0x7F}));
    float out[4];
    packed.UnpackQuats(out);
    // Zero falls halfway between two codes and truncates down: 255/511 * 2 - 1 is about -0.00196,
    // and 511/1023 * 2 - 1 about -0.00098. w is rebuilt as the square root of 1 minus the other
    // squares, hence slightly below 1.
    EXPECT_NEAR(out[0], -0.00196f, 1e-5f);
    EXPECT_NEAR(out[1], -0.00098f, 1e-5f);
    EXPECT_NEAR(out[2], -0.00098f, 1e-5f);
    EXPECT_NEAR(out[3], 0.999997f, 1e-6f);
}

TEST(PackedQuatVectorTest, LargestComponentIsLeftOutAndRebuilt)
{
    const struct
    {
        float q[4];
        // The low two bits give the index of the omitted component, and 4 is added when that
        // component is negative, so that its sign can be restored after the square root.
        int header; // bits 0-2 of the first byte
    } cases[] = {
        {{0.5f, 0.5f, 0.5f, 0.5f}, 0},         // a tie leaves out x
        {{0.1f, -0.9f, 0.3f, 0.3f}, 1 | 4},    // y, negative
        {{0.0f, 0.6f, -0.8f, 0.0f}, 2 | 4},    // z, negative
        {{0.3f, 0.1f, 0.1f, -0.94339f}, 3 | 4}, // w, negative
    };
    for (const auto& c : cases)
    {
        PackedQuatVector packed;
        packed.PackQuats(c.q, 1);
        EXPECT_EQ(packed.GetData()[0] & 7, c.header);
        float out[4];
        packed.UnpackQuats(out);
        // The tolerance sits just above one step of a 9-bit component, 2/511 or about 0.0039.
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(out[i], c.q[i], 0.004f) << c.header << " component " << i;
    }
}

TEST(PackedBitVectorTest, DataSizeIsTheExactCeilingEvenForHugeVectors)
{
    // Items times bits, divided by eight and rounded up: 9 bits take 2 bytes. Further down,
    // 16777217 * 9 is 150994953 bits, or 18874369.125 bytes, so 18874370.
    EXPECT_EQ(PackedBitVectorDataSize(3, 2), 1u);
    EXPECT_EQ(PackedBitVectorDataSize(3, 3), 2u);
    EXPECT_EQ(PackedBitVectorDataSize(0, 32), 0u);
    // Beyond 2^24 bits a single-precision product would round.
    EXPECT_EQ(PackedBitVectorDataSize(16777217u, 9), 18874370u);
    // 2^31 items of 32 bits are 2^36 bits or 2^33 bytes, so both the product and the result need
    // 64 bits.
    EXPECT_EQ(PackedBitVectorDataSize(0x80000000u, 32), 0x200000000ull);
}

// The kit's bit stream: exact bytes of writes (most significant bit first,
// big-endian), reads back in the same order, and reads that would pass the
// end failing without moving or writing anything.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <functional>
#include <vector>

#include "Platform/NetworkKit/BitStream.h"
#include "Platform/NetworkKit/StringCompressor.h"

using RakNet::BitStream;

namespace
{
// Copies the bytes in use, with a partly filled last byte taken whole. The expected arrays below
// therefore also pin the unused low bits of that byte to zero: three bits 1, 0, 1 come back as
// 0xA0.
std::vector<unsigned char> Bytes(const BitStream& stream)
{
    return std::vector<unsigned char>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
}
} // namespace

// Each case writes into a fresh stream, and the bit count is checked apart from the bytes, because
// the bytes alone cannot tell three written bits from eight.
TEST(BitStream, WritesMostSignificantBitFirstAndBigEndian)
{
    const unsigned char twoBytes[] = {0xFF, 0x01};
    // Eleven bits are one whole byte and three more. Right-aligned input holds those three at the
    // low end of its last byte (0x05 is 101), left-aligned input at the high end (0xA0 is 101 then
    // zeros), so both must produce 0xAB, 0xA0.
    const unsigned char rightAligned[] = {0xAB, 0x05};
    const unsigned char leftAligned[] = {0xAB, 0xA0};
    const struct
    {
        const char* name;
        std::function<void(BitStream&)> write;
        size_t bits;
        // Worked through for "bits then uint16": 101 followed by 0001 0010 0011 0100 regroups as
        // 10100010 01000110 100, which is 0xA2, 0x46, 0x80. In the last case 0x1F3 gives up only
        // its low four bits, 0011, and a width of zero adds nothing, so 0x30 and a count of 4
        // remain.
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"markers", [](BitStream& s) { s.Write1(); s.Write0(); s.Write1(); }, 3, {0xA0}},
        {"bits then uint16", [](BitStream& s) { s.WriteBits(0x5, 3); s.Write(uint16_t(0x1234)); }, 19,
         {0xA2, 0x46, 0x80}},
        {"uint32", [](BitStream& s) { s.Write(uint32_t(0x01020304)); }, 32, {0x01, 0x02, 0x03, 0x04}},
        {"float", [](BitStream& s) { s.Write(1.0f); }, 32, {0x3F, 0x80, 0x00, 0x00}},
        {"int64", [](BitStream& s) { s.Write(int64_t(-2)); }, 64, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}},
        {"unaligned bytes", [&](BitStream& s) { s.Write0(); s.Write(twoBytes, 2); }, 17, {0x7F, 0x80, 0x80}},
        {"bytes right-aligned", [&](BitStream& s) { s.WriteBits(rightAligned, 11, true); }, 11, {0xAB, 0xA0}},
        {"bytes left-aligned", [&](BitStream& s) { s.WriteBits(leftAligned, 11, false); }, 11, {0xAB, 0xA0}},
        {"address: inverted IPv4 word, then the port",
         [](BitStream& s) { s.Write(RakNet::SystemAddress::FromHostOrder(0x7F000001, 0x1234)); }, 48,
         {0x80, 0xFF, 0xFF, 0xFE, 0x12, 0x34}},
        {"low bits of a wider value", [](BitStream& s) { s.WriteBits(0x1F3, 4); s.WriteBits(0xFFFFFFFF, 0); }, 4,
         {0x30}},
    };
    for (const auto& c : cases)
    {
        BitStream stream;
        c.write(stream);
        EXPECT_EQ(stream.GetNumberOfBitsUsed(), c.bits) << c.name;
        EXPECT_EQ(Bytes(stream), c.bytes) << c.name;
    }
}

// The single bit written first pushes every later value off the byte boundary, so the round trip
// exercises the shifting paths and not plain byte copies. Reads must follow the order and widths
// of the writes, since the stream stores no types.
TEST(BitStream, ReadsBackWhatWasWritten)
{
    const unsigned char block[] = {0x12, 0x34, 0x56};
    const unsigned char partial[] = {0xC3, 0x06};
    BitStream out;
    out.Write(true);
    out.Write(uint8_t(0xA5));
    out.Write(int16_t(-300));
    out.Write(uint32_t(0xDEADBEEF));
    out.Write(int32_t(-7));
    out.Write(uint64_t(0x0123456789ABCDEFull));
    out.Write(-2.5f);
    out.Write(block, 3);
    out.WriteBits(0x2AB, 10);
    out.WriteBits(partial, 11, true);
    out.Write(RakNet::SystemAddress::FromHostOrder(0xC0A80105, 50005));

    // The reader borrows the writer's bytes instead of copying them, so `out` must stay alive and
    // unchanged while `in` is used. It is given whole bytes, 35 here for 278 written bits, which
    // is why two bits are left over at the end.
    BitStream in(out.GetData(), static_cast<uint32_t>(out.GetNumberOfBytesUsed()), false);
    bool flag = false;
    uint8_t byte = 0;
    int16_t shortValue = 0;
    uint32_t word = 0;
    int32_t negative = 0;
    uint64_t wide = 0;
    float real = 0;
    unsigned char readBlock[3] = {};
    uint32_t tenBits = 0;
    unsigned char readPartial[2] = {};
    RakNet::SystemAddress address;
    // Set before the read to show that the index does not travel: the address takes 48 bits, IP
    // and port, and the 3 must still be there afterwards.
    address.systemIndex = 3;
    // The chain stops at the first failing read, so no later value is taken from a wrong position.
    ASSERT_TRUE(in.Read(flag) && in.Read(byte) && in.Read(shortValue) && in.Read(word) && in.Read(negative) &&
                in.Read(wide) && in.Read(real) && in.Read(readBlock, 3) && in.ReadBits(tenBits, 10) &&
                in.ReadBits(readPartial, 11, true) && in.Read(address));
    EXPECT_TRUE(flag);
    EXPECT_EQ(byte, 0xA5);
    EXPECT_EQ(shortValue, -300);
    EXPECT_EQ(word, 0xDEADBEEFu);
    EXPECT_EQ(negative, -7);
    EXPECT_EQ(wide, 0x0123456789ABCDEFull);
    EXPECT_EQ(real, -2.5f);
    EXPECT_EQ(std::vector<unsigned char>(readBlock, readBlock + 3), std::vector<unsigned char>(block, block + 3));
    EXPECT_EQ(tenBits, 0x2ABu);
    EXPECT_EQ(readPartial[0], 0xC3);
    // The last three of the eleven bits, 110, come back at the low end of the byte because the
    // read is right-aligned as the write was.
    EXPECT_EQ(readPartial[1], 0x06);
    EXPECT_EQ(address.ToString(), "192.168.1.5:50005");
    EXPECT_EQ(address.systemIndex, 3);
    // Only the padding of the last byte is left.
    EXPECT_EQ(in.GetNumberOfUnreadBits(), out.GetNumberOfBytesUsed() * 8 - out.GetNumberOfBitsUsed());
}

TEST(BitStream, ReadPastTheEndFailsWithoutMovingOrWriting)
{
    const struct
    {
        const char* name;
        size_t bitsAvailable;
        // Returns the read's own result and folds the destination into the second argument so that
        // an untouched destination gives 7 again. For three bytes that is 7 + 7 + 7 - 14, and for
        // the address 7 + 7 - 7.
        std::function<bool(BitStream&, uint32_t&)> read;
    } cases[] = {
        {"bit from nothing", 0, [](BitStream& s, uint32_t& v) { bool b = true; bool ok = s.ReadBit(b); v = b ? 7 : 0; return ok; }},
        {"uint16 from 15 bits", 15, [](BitStream& s, uint32_t& v) { uint16_t x = 7; bool ok = s.Read(x); v = x; return ok; }},
        {"uint32 from 31 bits", 31, [](BitStream& s, uint32_t& v) { return s.Read(v); }},
        {"uint64 from 63 bits", 63, [](BitStream& s, uint32_t& v) { uint64_t x = 7; bool ok = s.Read(x); v = uint32_t(x); return ok; }},
        {"float from 8 bits", 8, [](BitStream& s, uint32_t& v) { float x = 7; bool ok = s.Read(x); v = uint32_t(x); return ok; }},
        {"three bytes from 23 bits", 23, [](BitStream& s, uint32_t& v) {
             unsigned char b[3] = {7, 7, 7}; bool ok = s.Read(b, 3); v = b[0] + b[1] + b[2] - 14; return ok; }},
        {"14 bits from 13", 13, [](BitStream& s, uint32_t& v) { return s.ReadBits(v, 14); }},
        {"bit array past end", 10, [](BitStream& s, uint32_t& v) {
             unsigned char b[2] = {7, 0}; bool ok = s.ReadBits(b, 11, true); v = b[0]; return ok; }},
        {"address from 47 bits", 47, [](BitStream& s, uint32_t& v) {
             auto a = RakNet::SystemAddress::FromHostOrder(7, 7); bool ok = s.Read(a); v = a.port + a.GetHostOrderAddress() - 7; return ok; }},
        {"skip past end", 5, [](BitStream& s, uint32_t& v) { return s.IgnoreBits(6); }},
    };
    for (const auto& c : cases)
    {
        BitStream stream;
        // One bit more than the case offers is written and then consumed. The failing read thus
        // starts at offset 1, and a failure that rewound to the start would not pass for one that
        // left the offset alone.
        for (size_t i = 0; i < c.bitsAvailable + 1; ++i)
            stream.Write1();
        bool first = false;
        ASSERT_TRUE(stream.ReadBit(first));
        uint32_t value = 7;
        EXPECT_FALSE(c.read(stream, value)) << c.name;
        EXPECT_EQ(value, 7u) << c.name;
        EXPECT_EQ(stream.GetReadOffset(), 1u) << c.name;
    }
    BitStream stream;
    stream.Write0();
    // The stream holds one bit. Offset 1, just behind it, is a valid position with nothing left to
    // read, while 2 lies outside.
    EXPECT_FALSE(stream.SetReadOffset(2));
    EXPECT_TRUE(stream.SetReadOffset(1));
}

TEST(BitStream, BorrowedBytesAreCopiedBeforeAWrite)
{
    const unsigned char packet[] = {0x80, 0x01};
    BitStream stream(packet, 2, false);
    // Pointer comparison: until something is written the stream works directly on the caller's
    // array.
    EXPECT_EQ(stream.GetData(), packet);
    // All 16 borrowed bits count as used, so the new byte is appended behind them and does not
    // overwrite the first.
    stream.Write(uint8_t(0x42));
    EXPECT_NE(stream.GetData(), packet);
    EXPECT_EQ(Bytes(stream), (std::vector<unsigned char>{0x80, 0x01, 0x42}));
    EXPECT_EQ(packet[0], 0x80);
    EXPECT_EQ(packet[1], 0x01);
    uint32_t all = 0;
    // Writing did not move the read position. The read starts at bit 0 and crosses from the
    // formerly borrowed bytes into the new one.
    ASSERT_TRUE(stream.ReadBits(all, 24));
    EXPECT_EQ(all, 0x800142u);

    stream.Reset();
    EXPECT_EQ(stream.GetNumberOfBitsUsed(), 0u);
    // After the reset the next write begins at the first bit again, with nothing left of the three
    // earlier bytes.
    stream.Write1();
    EXPECT_EQ(Bytes(stream), (std::vector<unsigned char>{0x80}));
}

// Every width from every bit of a byte, against the bits read one at a time;
// the last readable bit is reached exactly.
TEST(BitStream, ReadBitsFromAnyOffsetAndWidth)
{
    const unsigned char bytes[] = {0xA5, 0x3C, 0xF0, 0x0F, 0x96, 0x69, 0x81, 0x7E};
    // Reference reader for one bit: the upper part of the position picks the byte and the lower
    // three bits count down from its top. Position 10 is byte 1 (0x3C) shifted right by 5, which
    // gives 1.
    const auto bit = [&](uint32_t at) { return (bytes[at >> 3] >> (7 - (at & 7))) & 1u; };
    // Sixteen start offsets cover every position in two neighbouring bytes, and widths run from
    // nothing to a full word. Offset 7 with width 32 touches five bytes, the widest span a single
    // read can need.
    for (uint32_t offset = 0; offset < 16; ++offset)
        for (uint32_t width = 0; width <= 32 && offset + width <= 64; ++width)
        {
            BitStream stream(bytes, sizeof(bytes), false);
            ASSERT_TRUE(stream.IgnoreBits(offset));
            uint32_t expected = 0;
            for (uint32_t i = 0; i < width; ++i)
                expected = (expected << 1) | bit(offset + i);
            // Starts as garbage so that a read of width 0 is seen to store 0 and not to leave the
            // old value.
            uint32_t value = 0xDEADBEEF;
            ASSERT_TRUE(stream.ReadBits(value, width)) << offset << " " << width;
            EXPECT_EQ(value, expected) << offset << " " << width;
            EXPECT_EQ(stream.GetReadOffset(), offset + width);
        }
    BitStream stream(bytes, sizeof(bytes), false);
    // Leaves exactly 24 of the 64 bits: the next read ends on the last one, and a further single
    // bit must fail.
    ASSERT_TRUE(stream.IgnoreBits(40));
    uint32_t value = 0;
    EXPECT_TRUE(stream.ReadBits(value, 24));
    EXPECT_EQ(value, 0x69817Eu);
    EXPECT_FALSE(stream.ReadBits(value, 1));
}

TEST(StringCompressor, CountThenBytesFromAnyBitAndCheckedReads)
{
    RakNet::StringCompressor& codec = *RakNet::StringCompressor::Instance();
    BitStream out;
    // Shifts all that follows by one bit. The 16-bit count 2 and "hi" then appear as 0x80, 0x01,
    // 0x34, 0x34 and the top bit of the fifth byte.
    out.Write1();
    ASSERT_TRUE(codec.EncodeString("hi", 4096, &out));
    // The size bounds what is written: "abcdef" in 4 bytes keeps "abc".
    ASSERT_TRUE(codec.EncodeString(std::string("abcdef"), 4, &out));
    // Language 1 is refused, and the byte comparison that follows shows that the refusal wrote
    // nothing.
    EXPECT_FALSE(codec.EncodeString("x", 10, &out, 1));
    EXPECT_EQ(Bytes(out), (std::vector<unsigned char>{0x80, 0x01, 0x34, 0x34, 0x80, 0x01, 0xB0, 0xB1, 0x31, 0x80}));

    bool bit = false;
    out.ReadBit(bit);
    char buffer[8];
    ASSERT_TRUE(codec.DecodeString(buffer, sizeof(buffer), &out));
    EXPECT_STREQ(buffer, "hi");
    // Longer than the buffer: read whole, cut to fit.
    std::string text;
    // The size includes room for a terminator even for a std::string, so 3 keeps "ab". The third
    // character is still consumed, otherwise the unread count would not reach 0.
    ASSERT_TRUE(codec.DecodeString(&text, 3, &out));
    EXPECT_EQ(text, "ab");
    EXPECT_EQ(out.GetNumberOfUnreadBits(), 0u);

    // A count past the bytes, a missing count and another language fail without moving the stream.
    const struct
    {
        std::vector<unsigned char> bytes;
        // The last refused case has complete, well-formed bytes, so its language is the sole
        // reason for the refusal.
        int language;
    } refused[] = {{{0x00, 0x05, 'a', 'b'}, 0}, {{0x00}, 0}, {{0x00, 0x01, 'a'}, 3}};
    for (const auto& c : refused)
    {
        BitStream in(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), false);
        // Old text in the buffer shows that a failed decode empties it, so a caller cannot mistake
        // stale text for a result.
        std::strcpy(buffer, "old");
        EXPECT_FALSE(codec.DecodeString(buffer, sizeof(buffer), &in, c.language));
        EXPECT_STREQ(buffer, "");
        EXPECT_EQ(in.GetReadOffset(), 0u);
    }
}

/*
 * Packs values into a byte buffer bit by bit and takes them out again in the same order, with no
 * padding between them. The writers append at the end of the used bits and the readers move a
 * separate read offset, so both can work on one stream. Multi-bit values pass through the two
 * 32-bit routines WriteBits and ReadBits, with a shortcut for byte runs that start on a byte
 * boundary. An owned buffer holds exactly the bytes that the used bits need, and the writers rely
 * on this. The reader must ask for the same types in the same order, as the stream stores no type
 * marks.
 */
#include "Platform/NetworkKit/BitStream.h"

#include <cassert>
#include <cstring>

namespace RakNet
{

BitStream::BitStream(const unsigned char* data, uint32_t lengthInBytes, bool copyData)
    : m_BitsUsed(static_cast<size_t>(lengthInBytes) * 8)
{
    // With no bytes, data is not looked at, so it may be null; the stream then starts as an empty
    // owned one.
    if (lengthInBytes == 0)
        return;
    if (copyData)
        m_Buffer.assign(data, data + lengthInBytes);
    else
        m_Borrowed = data;
}

void BitStream::Reset()
{
    m_Buffer.clear();
    m_Borrowed = nullptr;
    m_BitsUsed = 0;
    m_ReadOffset = 0;
}

void BitStream::MakeOwned()
{
    // Each writer calls this before it touches m_Buffer. The read offset stays valid, because the
    // copy has the same bytes in the same places.
    if (m_Borrowed == nullptr)
        return;
    m_Buffer.assign(m_Borrowed, m_Borrowed + GetNumberOfBytesUsed());
    m_Borrowed = nullptr;
}

void BitStream::AppendBit(bool bit)
{
    MakeOwned();
    // On a byte boundary no started byte is left, so a zero one is added. Bit 10, for example,
    // goes to byte 1 with mask 0x80 >> 2 = 0x20.
    if ((m_BitsUsed & 7) == 0)
        m_Buffer.push_back(0);
    if (bit)
        m_Buffer[m_BitsUsed >> 3] |= static_cast<unsigned char>(0x80u >> (m_BitsUsed & 7));
    ++m_BitsUsed;
}

void BitStream::Write0()
{
    AppendBit(false);
}

void BitStream::Write1()
{
    AppendBit(true);
}

void BitStream::Write(bool value)
{
    AppendBit(value);
}

void BitStream::Write(uint64_t value)
{
    WriteBits(static_cast<uint32_t>(value >> 32), 32);
    WriteBits(static_cast<uint32_t>(value), 32);
}

void BitStream::Write(float value)
{
    uint32_t bits;
    // Copies the raw bit pattern, so the reader gets back exactly the same float, with no
    // rounding.
    std::memcpy(&bits, &value, sizeof(bits));
    WriteBits(bits, 32);
}

void BitStream::Write(const void* bytes, uint32_t length)
{
    const unsigned char* input = static_cast<const unsigned char*>(bytes);
    // On a boundary the buffer ends exactly at the write position, so the bytes can be appended
    // whole. Otherwise each one straddles two bytes and is split by WriteBits.
    if ((m_BitsUsed & 7) == 0)
    {
        MakeOwned();
        m_Buffer.insert(m_Buffer.end(), input, input + length);
        m_BitsUsed += static_cast<size_t>(length) * 8;
        return;
    }
    for (uint32_t i = 0; i < length; ++i)
        WriteBits(input[i], 8);
}

void BitStream::WriteBits(uint32_t value, uint32_t bits)
{
    assert(bits <= 32);
    if (bits == 0)
        return;
    MakeOwned();
    // Drops higher bits that the caller left in value. At 32 there is nothing to drop, and a shift
    // by 32 would be undefined.
    if (bits < 32)
        value &= (1u << bits) - 1;
    // New bytes start at zero, which lets the loop below merge its pieces with OR.
    m_Buffer.resize((m_BitsUsed + bits + 7) / 8, 0);
    uint32_t remaining = bits;
    while (remaining > 0)
    {
        // Each turn fills what is left of the current byte. Writing the 5 bits 10110 at offset 6
        // finds space 2 and puts 10 there, then puts 110 at the top of the next byte as 0xC0.
        const uint32_t space = 8 - static_cast<uint32_t>(m_BitsUsed & 7);
        const uint32_t take = space < remaining ? space : remaining;
        const uint32_t chunk = (value >> (remaining - take)) & ((1u << take) - 1);
        m_Buffer[m_BitsUsed >> 3] |= static_cast<unsigned char>(chunk << (space - take));
        m_BitsUsed += take;
        remaining -= take;
    }
}

void BitStream::WriteBits(const unsigned char* input, uint32_t bits, bool rightAligned)
{
    const uint32_t wholeBytes = bits / 8;
    Write(input, wholeBytes);
    const uint32_t rest = bits % 8;
    if (rest == 0)
        return;
    // Read only when a partial byte exists, since input need not reach any further than its whole
    // bytes.
    const uint32_t last = input[wholeBytes];
    WriteBits(rightAligned ? last : last >> (8 - rest), rest);
}

bool BitStream::ReadBit(bool& bit)
{
    if (GetNumberOfUnreadBits() < 1)
        return false;
    bit = BitAt(m_ReadOffset);
    ++m_ReadOffset;
    return true;
}

bool BitStream::ReadBits(uint32_t& value, uint32_t bits)
{
    assert(bits <= 32);
    if (GetNumberOfUnreadBits() < bits)
        return false;
    // Returns early because an empty stream may have no data to point at.
    if (bits == 0)
    {
        value = 0;
        return true;
    }
    // The bytes that hold the bits (at most five), most significant bit first;
    // all of them lie within the stream, since that many bits are unread.
    const unsigned char* data = GetData() + (m_ReadOffset >> 3);
    // Five bits at offset 6 give skip 6 and 2 bytes; the 16-bit window is shifted right by 16 - 6
    // - 5 = 5 and masked with 31. The window and mask have 64 bits because 7 skipped bits plus 32
    // wanted ones span 5 bytes.
    const uint32_t skip = static_cast<uint32_t>(m_ReadOffset & 7);
    const uint32_t byteCount = (skip + bits + 7) / 8;
    uint64_t window = 0;
    for (uint32_t i = 0; i < byteCount; ++i)
        window = (window << 8) | data[i];
    window >>= byteCount * 8 - skip - bits;
    value = static_cast<uint32_t>(window & ((uint64_t(1) << bits) - 1));
    m_ReadOffset += bits;
    return true;
}

bool BitStream::ReadBits(unsigned char* output, uint32_t bits, bool rightAligned)
{
    // Checked for the total, so the reads below cannot fail and their results need no test.
    if (GetNumberOfUnreadBits() < bits)
        return false;
    const uint32_t wholeBytes = bits / 8;
    Read(output, wholeBytes);
    const uint32_t rest = bits % 8;
    if (rest != 0)
    {
        uint32_t last = 0;
        ReadBits(last, rest);
        output[wholeBytes] = static_cast<unsigned char>(rightAligned ? last : last << (8 - rest));
    }
    return true;
}

bool BitStream::Read(void* bytes, uint32_t length)
{
    const size_t bits = static_cast<size_t>(length) * 8;
    if (GetNumberOfUnreadBits() < bits)
        return false;
    unsigned char* output = static_cast<unsigned char*>(bytes);
    if ((m_ReadOffset & 7) == 0)
    {
        // An empty stream's data may be null, which memcpy must not be given even for zero bytes.
        if (length > 0)
            std::memcpy(output, GetData() + (m_ReadOffset >> 3), length);
        m_ReadOffset += bits;
        return true;
    }
    for (uint32_t i = 0; i < length; ++i)
    {
        uint32_t byte = 0;
        ReadBits(byte, 8);
        output[i] = static_cast<unsigned char>(byte);
    }
    return true;
}

bool BitStream::Read(uint8_t& value)
{
    uint32_t bits;
    if (!ReadBits(bits, 8))
        return false;
    value = static_cast<uint8_t>(bits);
    return true;
}

bool BitStream::Read(int8_t& value)
{
    uint8_t bits;
    if (!Read(bits))
        return false;
    value = static_cast<int8_t>(bits);
    return true;
}

bool BitStream::Read(uint16_t& value)
{
    uint32_t bits;
    if (!ReadBits(bits, 16))
        return false;
    value = static_cast<uint16_t>(bits);
    return true;
}

bool BitStream::Read(int16_t& value)
{
    uint16_t bits;
    if (!Read(bits))
        return false;
    value = static_cast<int16_t>(bits);
    return true;
}

bool BitStream::Read(int32_t& value)
{
    uint32_t bits;
    if (!ReadBits(bits, 32))
        return false;
    value = static_cast<int32_t>(bits);
    return true;
}

bool BitStream::Read(uint64_t& value)
{
    // Checked for both halves at once; otherwise a stream with 40 bits left would lose 32 of them
    // before the second half failed.
    if (GetNumberOfUnreadBits() < 64)
        return false;
    uint32_t high = 0;
    uint32_t low = 0;
    ReadBits(high, 32);
    ReadBits(low, 32);
    value = (static_cast<uint64_t>(high) << 32) | low;
    return true;
}

bool BitStream::Read(int64_t& value)
{
    uint64_t bits;
    if (!Read(bits))
        return false;
    value = static_cast<int64_t>(bits);
    return true;
}

bool BitStream::Read(float& value)
{
    uint32_t bits;
    if (!ReadBits(bits, 32))
        return false;
    std::memcpy(&value, &bits, sizeof(value));
    return true;
}

void BitStream::Write(const SystemAddress& address)
{
    WriteBits(~address.GetHostOrderAddress(), 32);
    WriteBits(address.port, 16);
}

bool BitStream::Read(SystemAddress& address)
{
    if (GetNumberOfUnreadBits() < 48)
        return false;
    uint32_t inverted = 0;
    uint32_t port = 0;
    ReadBits(inverted, 32);
    ReadBits(port, 16);
    // The index is not in the stream, so the caller's value is carried over the assignment that
    // replaces the whole address.
    const uint16_t index = address.systemIndex;
    address = SystemAddress::FromHostOrder(~inverted, static_cast<uint16_t>(port));
    address.systemIndex = index;
    return true;
}

bool BitStream::IgnoreBits(uint32_t bits)
{
    if (GetNumberOfUnreadBits() < bits)
        return false;
    m_ReadOffset += bits;
    return true;
}

bool BitStream::SetReadOffset(size_t bitOffset)
{
    // The end itself is allowed and leaves nothing to read. Keeping the offset at or below the
    // used bits matters, because the unread count is an unsigned subtraction that would otherwise
    // wrap to a huge number.
    if (bitOffset > m_BitsUsed)
        return false;
    m_ReadOffset = bitOffset;
    return true;
}

} // namespace RakNet

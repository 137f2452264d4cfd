#pragma once
// The network kit's bit stream: bits are written and read most significant bit
// first, multi-byte numbers travel big-endian (network byte order).
//
// A stream either owns a growable buffer (writing, or a copied packet) or
// reads a borrowed packet in place; a write to a borrowed stream first copies
// the bytes into a buffer of its own. Every read checks the bits left and, when
// too few remain, fails without moving the read position or touching the
// output: no read ever passes the end of the data.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Platform/NetworkKit/RakNetTypes.h"

namespace RakNet
{

class BitStream
{
public:
    BitStream() = default;
    // Reads (and may extend) lengthInBytes bytes of data; copyData false reads
    // them in place, and the bytes must then outlive the stream's reads.
    BitStream(const unsigned char* data, uint32_t lengthInBytes, bool copyData);
    BitStream(const BitStream&) = delete;
    BitStream& operator=(const BitStream&) = delete;

    // Empties the stream (keeps the owned buffer's capacity).
    void Reset();
    void ResetReadPointer() { m_ReadOffset = 0; }

    void Write0();
    void Write1();
    void Write(bool value);
    void Write(uint8_t value) { WriteBits(value, 8); }
    void Write(int8_t value) { WriteBits(static_cast<uint8_t>(value), 8); }
    void Write(uint16_t value) { WriteBits(value, 16); }
    void Write(int16_t value) { WriteBits(static_cast<uint16_t>(value), 16); }
    void Write(uint32_t value) { WriteBits(value, 32); }
    void Write(int32_t value) { WriteBits(static_cast<uint32_t>(value), 32); }
    void Write(uint64_t value);
    void Write(int64_t value) { Write(static_cast<uint64_t>(value)); }
    void Write(float value);
    // 48 bits: the IPv4 address word (as a number, 127.0.0.1 = 0x7F000001)
    // with every bit inverted, then the port.
    void Write(const SystemAddress& address);
    // The bytes as they are, from the current bit position (no alignment).
    void Write(const void* bytes, uint32_t length);
    // The low `bits` bits of value (0 to 32), the highest of them first.
    void WriteBits(uint32_t value, uint32_t bits);
    // `bits` bits taken from input: whole bytes first, then, of a last partial
    // byte, its low bits when rightAligned and its high bits otherwise.
    void WriteBits(const unsigned char* input, uint32_t bits, bool rightAligned);

    bool ReadBit(bool& bit);
    bool Read(bool& value) { return ReadBit(value); }
    bool Read(uint8_t& value);
    bool Read(int8_t& value);
    bool Read(uint16_t& value);
    bool Read(int16_t& value);
    bool Read(uint32_t& value) { return ReadBits(value, 32); }
    bool Read(int32_t& value);
    bool Read(uint64_t& value);
    bool Read(int64_t& value);
    bool Read(float& value);
    bool Read(SystemAddress& address);
    bool Read(void* bytes, uint32_t length);
    // Reads `bits` bits (0 to 32) into the low bits of value, the rest zero.
    bool ReadBits(uint32_t& value, uint32_t bits);
    // The mirror of the byte-array WriteBits: a partial last byte lands in its
    // low bits when rightAligned, its high bits otherwise; unused bits are zero.
    bool ReadBits(unsigned char* output, uint32_t bits, bool rightAligned);
    bool IgnoreBits(uint32_t bits);

    size_t GetNumberOfBitsUsed() const { return m_BitsUsed; }
    size_t GetNumberOfBytesUsed() const { return (m_BitsUsed + 7) / 8; }
    size_t GetNumberOfUnreadBits() const { return m_BitsUsed - m_ReadOffset; }
    size_t GetReadOffset() const { return m_ReadOffset; }
    // Moves the read position; a position past the written bits is refused.
    bool SetReadOffset(size_t bitOffset);
    // The written bytes; the unused bits of the last byte are zero.
    const unsigned char* GetData() const { return m_Borrowed ? m_Borrowed : m_Buffer.data(); }

private:
    void MakeOwned();
    void AppendBit(bool bit);
    bool BitAt(size_t offset) const { return (GetData()[offset >> 3] >> (7 - (offset & 7))) & 1; }

    std::vector<unsigned char> m_Buffer;
    const unsigned char* m_Borrowed = nullptr;
    size_t m_BitsUsed = 0;
    size_t m_ReadOffset = 0;
};

} // namespace RakNet

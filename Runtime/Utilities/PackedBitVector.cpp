#include "Runtime/Utilities/PackedBitVector.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <cmath>
#include <limits>

namespace
{
UInt32 BitMask(int bitSize)
{
    return bitSize >= 32 ? 0xFFFFFFFFu : (1u << bitSize) - 1u;
}

// Items are moved a byte at a time (at most five bytes for 32 bits at any
// bit offset), not a bit at a time: expanding a mesh reads a few hundred
// thousand items.
class BitWriter
{
public:
    explicit BitWriter(std::vector<UInt8>& data) : m_Data(data) {}
    void Write(UInt32 value, int bitSize)
    {
        if (bitSize <= 0)
            return;
        const size_t byte = m_Bit >> 3;
        const int shift = static_cast<int>(m_Bit & 7);
        const UInt64 bits = UInt64(value & BitMask(bitSize)) << shift;
        const size_t bytes = size_t(shift + bitSize + 7) >> 3;
        for (size_t k = 0; k < bytes; ++k)
            m_Data[byte + k] |= UInt8(bits >> (8 * k));
        m_Bit += size_t(bitSize);
    }

private:
    std::vector<UInt8>& m_Data;
    size_t m_Bit = 0;
};

// Reads stop at the end of the data: bits past it read as zero.
class BitReader
{
public:
    BitReader(const std::vector<UInt8>& data, size_t firstBit) : m_Data(data.data()), m_Size(data.size()), m_Bit(firstBit)
    {
    }
    UInt32 Read(int bitSize)
    {
        if (bitSize <= 0)
            return 0;
        const size_t byte = m_Bit >> 3;
        const int shift = static_cast<int>(m_Bit & 7);
        if constexpr (std::endian::native == std::endian::little)
        {
            // Away from the end, one unaligned load holds every bit of the item.
            if (byte + 8 <= m_Size)
            {
                UInt64 window;
                std::memcpy(&window, m_Data + byte, 8);
                m_Bit += size_t(bitSize);
                return UInt32(window >> shift) & BitMask(bitSize);
            }
        }
        size_t bytes = size_t(shift + bitSize + 7) >> 3;
        if (byte >= m_Size)
            bytes = 0;
        else if (bytes > m_Size - byte)
            bytes = m_Size - byte;
        UInt64 window = 0;
        for (size_t k = 0; k < bytes; ++k)
            window |= UInt64(m_Data[byte + k]) << (8 * k);
        m_Bit += size_t(bitSize);
        return UInt32(window >> shift) & BitMask(bitSize);
    }

    // count items in a row. Eight items of b bits take exactly b bytes, so
    // within each group of eight the items sit at the same byte offsets and
    // shifts: the eight loads of a group are independent of each other.
    void ReadMany(UInt32* out, size_t count, int bitSize)
    {
        size_t i = 0;
        if constexpr (std::endian::native == std::endian::little)
        {
            if (bitSize > 0 && bitSize <= 32)
            {
                const UInt32 mask = BitMask(bitSize);
                const size_t first = m_Bit & 7, b = size_t(bitSize);
                // Spelled out so that the offsets and shifts stay in registers.
                const size_t o0 = first >> 3, o1 = (first + b) >> 3, o2 = (first + 2 * b) >> 3,
                             o3 = (first + 3 * b) >> 3, o4 = (first + 4 * b) >> 3, o5 = (first + 5 * b) >> 3,
                             o6 = (first + 6 * b) >> 3, o7 = (first + 7 * b) >> 3;
                const int s0 = int(first & 7), s1 = int((first + b) & 7), s2 = int((first + 2 * b) & 7),
                          s3 = int((first + 3 * b) & 7), s4 = int((first + 4 * b) & 7), s5 = int((first + 5 * b) & 7),
                          s6 = int((first + 6 * b) & 7), s7 = int((first + 7 * b) & 7);
                auto item = [mask](const UInt8* at, int shift)
                {
                    UInt64 window;
                    std::memcpy(&window, at, 8);
                    return UInt32(window >> shift) & mask;
                };
                size_t byte = m_Bit >> 3;
                for (; i + 8 <= count && byte + o7 + 8 <= m_Size; i += 8, byte += b)
                {
                    const UInt8* group = m_Data + byte;
                    out[i] = item(group + o0, s0);
                    out[i + 1] = item(group + o1, s1);
                    out[i + 2] = item(group + o2, s2);
                    out[i + 3] = item(group + o3, s3);
                    out[i + 4] = item(group + o4, s4);
                    out[i + 5] = item(group + o5, s5);
                    out[i + 6] = item(group + o6, s6);
                    out[i + 7] = item(group + o7, s7);
                }
                m_Bit += i * size_t(bitSize);
            }
        }
        for (; i < count; ++i)
            out[i] = Read(bitSize);
    }

private:
    const UInt8* m_Data;
    size_t m_Size;
    size_t m_Bit;
};

// float(bits) / divisor + start for each item, four lanes at a time: lane
// by lane the same single-precision operations as the scalar form, so the
// results are identical. Items are below 2^31, where the signed conversion
// gives the same float as the unsigned one.
void ConvertItems(const UInt32* bits, int count, float divisor, float start, float* out)
{
    typedef float Float4 __attribute__((vector_size(16)));
    typedef SInt32 Int4 __attribute__((vector_size(16)));
    const Float4 divisors = {divisor, divisor, divisor, divisor};
    const Float4 starts = {start, start, start, start};
    int i = 0;
    for (; i + 4 <= count; i += 4)
    {
        Int4 items;
        std::memcpy(&items, bits + i, sizeof(items));
        const Float4 values = __builtin_convertvector(items, Float4) / divisors + starts;
        std::memcpy(out + i, &values, sizeof(values));
    }
    for (; i < count; ++i)
        out[i] = float(static_cast<SInt32>(bits[i])) / divisor + start;
}

// A float truncated toward zero to an unsigned integer; negative and NaN give 0.
UInt32 TruncateToUnsigned(float value)
{
    if (!(value > 0.0f))
        return 0;
    if (value >= 4294967296.0f)
        return 0xFFFFFFFFu;
    return static_cast<UInt32>(value);
}
} // namespace

size_t PackedBitVectorDataSize(UInt32 count, int bitSize)
{
    // The exact ceiling of count * bitSize / 8 (the single-precision form rounds for huge vectors).
    return static_cast<size_t>((UInt64(count) * UInt64(std::max(bitSize, 0)) + 7) / 8);
}

void PackedFloatVector::PackFloats(const float* values, int count, int bitSize, bool adjustBitSize)
{
    count = std::max(count, 0);
    float maximum = -std::numeric_limits<float>::infinity();
    float minimum = std::numeric_limits<float>::infinity();
    for (int i = 0; i < count; ++i)
    {
        maximum = std::max(maximum, values[i]);
        minimum = std::min(minimum, values[i]);
    }
    m_Range = maximum - minimum;
    m_Start = minimum;

    if (adjustBitSize)
    {
        const float adjusted = float(bitSize) + std::ceil(std::log2(m_Range));
        // A range of zero (or none at all) adds minus infinity: no bits are left.
        bitSize = std::isfinite(adjusted) && adjusted > 0.0f ? static_cast<int>(std::min(adjusted, 32.0f)) : 0;
    }
    bitSize = std::clamp(bitSize, 0, 32);
    m_BitSize = static_cast<UInt8>(bitSize);
    m_NumItems = static_cast<UInt32>(count);
    m_Data.assign(PackedBitVectorDataSize(m_NumItems, bitSize), 0);

    const float inverseRange = 1.0f / m_Range;
    const float scale = float(static_cast<SInt32>(BitMask(bitSize)));
    BitWriter writer(m_Data);
    for (int i = 0; i < count; ++i)
    {
        float t = (values[i] - m_Start) * inverseRange;
        if (t < 0.0f)
            t = 0.0f;
        else if (t > 1.0f)
            t = 1.0f;
        writer.Write(TruncateToUnsigned(scale * t) & BitMask(bitSize), bitSize);
    }
}

void PackedFloatVector::UnpackFloats(float* out, int first, int count) const
{
    const int bitSize = m_BitSize;
    // A range that does not lie inside the items reads nothing.
    const SInt64 available = m_NumItems;
    if (first < 0 || first > available)
        return;
    if (count < 0)
        count = static_cast<int>(std::min<SInt64>(available - first, 0x7FFFFFFF));
    else if (SInt64(first) + count > available)
        return;
    if (bitSize == 0)
    {
        // Without bits the start is all the vector says.
        std::fill_n(out, count, m_Start);
        return;
    }
    const float inverseRange = 1.0f / m_Range;
    const float divisor = float(static_cast<SInt32>(BitMask(bitSize))) * inverseRange;
    const float start = m_Start;
    BitReader reader(m_Data, size_t(first) * size_t(bitSize));
    // Items are gathered a block at a time so that the conversion loop, which
    // holds the divisions, runs without the reader in it (and vectorises).
    const int kBlock = 256;
    UInt32 bits[kBlock];
    for (int done = 0; done < count; done += kBlock)
    {
        const int block = std::min(kBlock, count - done);
        reader.ReadMany(bits, size_t(block), bitSize);
        float* target = out + done;
        if (bitSize < 32)
            ConvertItems(bits, block, divisor, start, target);
        else
        {
            for (int i = 0; i < block; ++i)
                target[i] = float(bits[i]) / divisor + start;
        }
    }
}

template <class T> void PackedIntVector::Pack(const T* values, int count)
{
    count = std::max(count, 0);
    UInt32 maximum = 0;
    for (int i = 0; i < count; ++i)
        maximum = std::max<UInt32>(maximum, values[i]);
    const float bits = std::ceil(std::log2(float(UInt64(maximum) + 1)));
    m_BitSize = static_cast<UInt8>(bits);
    m_NumItems = static_cast<UInt32>(count);
    m_Data.assign(PackedBitVectorDataSize(m_NumItems, m_BitSize), 0);
    BitWriter writer(m_Data);
    for (int i = 0; i < count; ++i)
        writer.Write(UInt32(values[i]) & BitMask(m_BitSize), m_BitSize);
}

template <class T> void PackedIntVector::Unpack(T* out) const
{
    const int bitSize = std::min<int>(m_BitSize, 32);
    BitReader reader(m_Data, 0);
    const size_t kBlock = 256;
    UInt32 bits[kBlock];
    for (size_t done = 0; done < m_NumItems; done += kBlock)
    {
        const size_t block = std::min<size_t>(kBlock, m_NumItems - done);
        reader.ReadMany(bits, block, bitSize);
        for (size_t i = 0; i < block; ++i)
            out[done + i] = static_cast<T>(bits[i]);
    }
}

void PackedIntVector::PackInts(const UInt32* values, int count)
{
    Pack(values, count);
}
void PackedIntVector::PackInts(const UInt16* values, int count)
{
    Pack(values, count);
}
void PackedIntVector::UnpackInts(UInt32* out) const
{
    Unpack(out);
}
void PackedIntVector::UnpackInts(UInt16* out) const
{
    Unpack(out);
}

void PackedQuatVector::PackQuats(const float* quaternions, int count)
{
    count = std::max(count, 0);
    m_NumItems = static_cast<UInt32>(count);
    m_Data.assign(PackedBitVectorDataSize(m_NumItems, 32), 0);
    BitWriter writer(m_Data);
    for (int i = 0; i < count; ++i)
    {
        const float* q = quaternions + 4 * i;
        int largest = 0;
        for (int c = 1; c < 4; ++c)
        {
            if (std::fabs(q[c]) > std::fabs(q[largest]))
                largest = c;
        }
        writer.Write(UInt32(largest) | (q[largest] < 0.0f ? 4u : 0u), 3);
        for (int c = 0; c < 4; ++c)
        {
            if (c == largest)
                continue;
            const int bitSize = c == (largest + 1) % 4 ? 9 : 10;
            float m = (q[c] + 1.0f) * 0.5f;
            if (m < 0.0f)
                m = 0.0f;
            else if (m > 1.0f)
                m = 1.0f;
            writer.Write(TruncateToUnsigned(float(BitMask(bitSize)) * m), bitSize);
        }
    }
}

void PackedQuatVector::UnpackQuats(float* out) const
{
    BitReader reader(m_Data, 0);
    for (UInt32 i = 0; i < m_NumItems; ++i)
    {
        float* q = out + 4 * size_t(i);
        const UInt32 header = reader.Read(3);
        const int largest = static_cast<int>(header & 3u);
        float sum = 0.0f;
        for (int c = 0; c < 4; ++c)
        {
            if (c == largest)
                continue;
            const int bitSize = c == (largest + 1) % 4 ? 9 : 10;
            const UInt32 bits = reader.Read(bitSize);
            const float value = static_cast<float>(double(bits) / (double(BitMask(bitSize)) * 0.5) - 1.0);
            q[c] = value;
            sum += value * value;
        }
        q[largest] = std::sqrt(1.0f - sum);
        if (header & 4u)
            q[largest] = -q[largest];
    }
}

/*
 * Sizes the bit set in 32-bit words and keeps the bits past its end clear, so whole words can be
 * compared or scanned. HighestBit stands alone and works on a single word.
 */
#include "Runtime/BaseClasses/DynamicBitSet.h"

void DynamicBitSet::Init(UInt32 bitCount)
{
    m_BitCount = bitCount;
    m_Words.assign((bitCount + 31) / 32, 0u);
}

void DynamicBitSet::Resize(UInt32 bitCount, bool fillValue)
{
    if (bitCount == m_BitCount)
        return;
    const UInt32 oldBitCount = m_BitCount;
    const UInt32 oldWordCount = static_cast<UInt32>(m_Words.size());
    const UInt32 newWordCount = (bitCount + 31) / 32;
    m_Words.resize(newWordCount, fillValue ? ~0u : 0u);
    m_BitCount = bitCount;
    if (bitCount > oldBitCount && oldWordCount > 0)
    {
        // The rest of the old last word takes the fill value too.
        const UInt32 end = oldWordCount * 32 < bitCount ? oldWordCount * 32 : bitCount;
        // The vector fills only new words. Growing 40 bits to 70 sets bits 40 to 63 here.
        for (UInt32 n = oldBitCount; n < end; ++n)
            Assign(n, fillValue);
    }
    ClearUnusedHighBits();
}

void DynamicBitSet::ClearUnusedHighBits()
{
    const UInt32 used = m_BitCount & 31;
    // With 40 bits, used is 8 and the mask 0xFF. When used is 0 the last word is full, and the
    // mask would wipe it.
    if (used != 0 && !m_Words.empty())
        m_Words.back() &= (1u << used) - 1u;
}

int HighestBit(UInt32 x)
{
    static const int kLastFour[16] = {-1, 0, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3};
    int base = 0;
    if (x & 0xFFFF0000u)
    {
        base += 16;
        x >>= 16;
    }
    if (x & 0xFF00u)
    {
        base += 8;
        x >>= 8;
    }
    if (x & 0xF0u)
    {
        base += 4;
        x >>= 4;
    }
    // For 0x500, base becomes 8 and x becomes 5, so the result is 8 + 2 = 10.
    const int last = kLastFour[x];
    return last < 0 ? -1 : base + last;
}

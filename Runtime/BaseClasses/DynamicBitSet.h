#pragma once
// A bit set whose size is chosen at run time: bit n lives in word n / 32 at bit n % 32.
#include <vector>

#include "Runtime/Utilities/BaseTypes.h"

class DynamicBitSet
{
public:
    DynamicBitSet() = default;
    explicit DynamicBitSet(UInt32 bitCount) { Init(bitCount); }

    // All bits cleared.
    void Init(UInt32 bitCount);
    // Keeps the leading bits; new bits take the fill value. Unused high bits of
    // the last word stay clear.
    void Resize(UInt32 bitCount, bool fillValue);

    bool Test(UInt32 n) const { return (m_Words[n >> 5] >> (n & 31)) & 1u; }
    void Set(UInt32 n) { m_Words[n >> 5] |= 1u << (n & 31); }
    void Clear(UInt32 n) { m_Words[n >> 5] &= ~(1u << (n & 31)); }
    void Assign(UInt32 n, bool value) { value ? Set(n) : Clear(n); }

    UInt32 GetBitCount() const { return m_BitCount; }
    UInt32 GetWordCount() const { return static_cast<UInt32>(m_Words.size()); }
    const UInt32* GetWords() const { return m_Words.data(); }

private:
    void ClearUnusedHighBits();
    UInt32 m_BitCount = 0;
    std::vector<UInt32> m_Words;
};

// Index of the highest set bit; -1 for 0.
int HighestBit(UInt32 x);

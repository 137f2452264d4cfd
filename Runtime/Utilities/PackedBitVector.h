#pragma once
// Bit-packed arrays of numbers, stored under the one type name
// "PackedBitVector" in three kinds: floats quantised linearly between a start
// and start + range, unsigned integers, and unit quaternions in 32 bits each.
//
// The encodings are bit-exact (data written by one implementation reads back
// identically in another): stream bit n is bit n % 8 of byte n / 8, items
// follow each other low bit first without padding, and the order of the float
// operations below is part of the results.
//
// Vectors read from files may hold fewer data bytes than their item count and
// bit size need: the unpacking never reads past the data (missing bits read as
// zero), and HasConsistentData tells a caller whether the data is whole.
#include <vector>

#include "Runtime/Utilities/BaseTypes.h"

// Bytes needed for count items of bitSize bits.
size_t PackedBitVectorDataSize(UInt32 count, int bitSize);

class PackedFloatVector
{
public:
    // Replaces the content: range and start from the values' extremes; with
    // adjustBitSize the bit size grows by ceil(log2(range)); at most 32 bits.
    void PackFloats(const float* values, int count, int bitSize, bool adjustBitSize);
    // count items from item first (-1: to the end); a range past the items
    // reads nothing.
    void UnpackFloats(float* out, int first, int count) const;

    UInt32 GetNumItems() const { return m_NumItems; }
    float GetRange() const { return m_Range; }
    float GetStart() const { return m_Start; }
    int GetBitSize() const { return m_BitSize; }
    const std::vector<UInt8>& GetData() const { return m_Data; }
    bool HasConsistentData() const { return m_BitSize <= 32 && m_Data.size() >= PackedBitVectorDataSize(m_NumItems, m_BitSize); }

    static const char* GetTypeString() { return "PackedBitVector"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.TransferWithTypeString(m_NumItems, "m_NumItems", "UInt32");
        transfer.Transfer(m_Range, "m_Range");
        transfer.Transfer(m_Start, "m_Start");
        transfer.Transfer(m_Data, "m_Data");
        transfer.Transfer(m_BitSize, "m_BitSize");
        transfer.Align();
    }

private:
    UInt32 m_NumItems = 0;
    float m_Range = 0.0f;
    float m_Start = 0.0f;
    UInt8 m_BitSize = 0;
    std::vector<UInt8> m_Data;
};

class PackedIntVector
{
public:
    // Replaces the content; the bit size is that of the largest value.
    void PackInts(const UInt32* values, int count);
    void PackInts(const UInt16* values, int count);
    // Every item; out holds GetNumItems() values.
    void UnpackInts(UInt32* out) const;
    void UnpackInts(UInt16* out) const;

    UInt32 GetNumItems() const { return m_NumItems; }
    int GetBitSize() const { return m_BitSize; }
    const std::vector<UInt8>& GetData() const { return m_Data; }
    bool HasConsistentData() const { return m_BitSize <= 32 && m_Data.size() >= PackedBitVectorDataSize(m_NumItems, m_BitSize); }

    static const char* GetTypeString() { return "PackedBitVector"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.TransferWithTypeString(m_NumItems, "m_NumItems", "UInt32");
        transfer.Transfer(m_Data, "m_Data");
        transfer.Transfer(m_BitSize, "m_BitSize");
        transfer.Align();
    }

private:
    template <class T> void Pack(const T* values, int count);
    template <class T> void Unpack(T* out) const;

    UInt32 m_NumItems = 0;
    UInt8 m_BitSize = 0;
    std::vector<UInt8> m_Data;
};

class PackedQuatVector
{
public:
    // Quaternions as four floats x, y, z, w each; 32 bits per quaternion.
    void PackQuats(const float* quaternions, int count);
    // Every item: four floats per quaternion.
    void UnpackQuats(float* out) const;

    UInt32 GetNumItems() const { return m_NumItems; }
    const std::vector<UInt8>& GetData() const { return m_Data; }
    bool HasConsistentData() const { return m_Data.size() >= PackedBitVectorDataSize(m_NumItems, 32); }

    static const char* GetTypeString() { return "PackedBitVector"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.TransferWithTypeString(m_NumItems, "m_NumItems", "UInt32");
        transfer.Transfer(m_Data, "m_Data");
        transfer.Align();
    }

private:
    UInt32 m_NumItems = 0;
    std::vector<UInt8> m_Data;
};

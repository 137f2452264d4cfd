#pragma once
// Potentially-visible-set data of a level: the level's space is cut into cells
// by a k-d tree, and a bit matrix says which static objects (columns) and which
// box-tree regions are visible from each cell (rows). The encoded bit stream
// ("m_PVSData" of the scene) is decoded once into one owned block; culling
// then only asks it questions.
//
// The stream comes from a level file, so the decoder trusts nothing: every
// field is checked against the stream's length before it is read, code trees
// hold at most 512 nodes, node children must lie inside their tree and the
// cell tree must be free of cycles. Any failure drops the whole block; size-2
// symbols that mark bits outside the matrix are ignored.
#include <cstddef>
#include <memory>

#include "Runtime/MathTypes/Vector3.h"
#include "Runtime/Utilities/BaseTypes.h"

// Bits from successive bytes, least significant bit of each byte first; a
// field's first bit is its least significant one. Reading past the end fails
// (and keeps failing) instead of inventing bits.
class PVSBitReader
{
public:
    PVSBitReader(const UInt8* data, size_t size) : m_Data(data), m_SizeBits(size * 8) {}

    // n from 0 to 32; false (out untouched) when fewer than n bits are left.
    bool Read(int n, UInt32& out);
    bool ReadFloat(float& out);
    size_t BitsLeft() const { return m_SizeBits - m_Position; }
    size_t SizeBits() const { return m_SizeBits; }

private:
    const UInt8* m_Data;
    size_t m_SizeBits;
    size_t m_Position = 0;
};

// A decoded k-d tree node: word 0 holds the axis in its top 2 bits (3 for a
// leaf) and child A in its low 30 bits; word 1 holds child B or the leaf value.
struct PVSNode
{
    UInt32 axisAndChildA;
    UInt32 childBOrValue;
    float split;

    bool IsLeaf() const { return (axisAndChildA >> 30) == 3; }
    int Axis() const { return int(axisAndChildA >> 30); }
    UInt32 ChildA() const { return axisAndChildA & 0x3FFFFFFFu; }
};

class PVSData
{
public:
    struct Deleter
    {
        void operator()(PVSData* data) const;
    };
    typedef std::unique_ptr<PVSData, Deleter> Owner;

    // Bytes of the block the stream decodes into (header record plus tables); only the
    // header record when the version is not 5; 0 when the header itself is unreadable or
    // names tables larger than the stream can describe.
    static size_t ComputeSize(const UInt8* data, size_t size);
    // Allocates and decodes; null, with the reason in *error, for a malformed stream.
    static Owner Create(const UInt8* data, size_t size, const char** error);

    // -1 outside the volume (or without a cell tree), else the cell of the k-d tree's leaf.
    int FindCell(const Vector3f& point) const;
    bool IsVisible(UInt32 index, UInt32 cell) const;
    // E for a cell out of range; else the number of PVS objects visible from the cell.
    int CountVisible(int cell) const;
    // Fills out (room for CountVisible(cell) entries) with object-table entries.
    void GetVisibleObjects(int cell, int* out) const;
    bool IsBoxVisible(int cell, const Vector3f& minimum, const Vector3f& maximum) const;

    int GetObjectCount() const { return int(m_ObjectCount); }
    int GetCellCount() const { return int(m_CellCount); }
    const float* GetVolume() const { return m_Volume; }

private:
    PVSData() = default;
    bool Decode(const UInt8* data, size_t size, const char** error);
    // The object questions of one cell by object rather than by column: bit i of a row's
    // words is IsVisible(i, any cell of that row), for i below min(E, C). Derived once after
    // decoding, beside the block, when it stays below kMaxRowObjectBits; else null.
    void BuildRowObjects();
    const UInt64* RowObjects(int cell) const;

    std::unique_ptr<UInt64[]> m_RowObjects;
    UInt32 m_RowWords = 0;

    SInt32* m_CellToRow = nullptr;
    SInt32* m_ObjectToColumn = nullptr;
    PVSNode* m_CellTree = nullptr;
    PVSNode* m_BoxTree = nullptr;
    UInt32* m_ObjectTable = nullptr;
    UInt8* m_Matrix = nullptr;
    float m_Volume[6] = {};
    UInt32 m_Width = 0;       // W: object columns
    UInt32 m_Height = 0;      // R: cell rows
    UInt32 m_ObjectCount = 0; // C: length of the object-to-column map
    UInt32 m_CellCount = 0;   // D: length of the cell-to-row map
    UInt32 m_Unused = 0;      // G
    UInt32 m_TableSize = 0;   // E: length of the object index table
    UInt32 m_CellNodes = 0;   // F
    UInt32 m_BoxNodes = 0;    // H
};

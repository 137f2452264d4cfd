/*
 * Packs a hand-filled description of a stream into bits, lowest bit first. Encode sends its
 * sections through one shared PVSBitWriter, so the position of a field depends on the widths of
 * all fields before it. For the matrix, WriteSquare walks a square from the top down, Digit
 * classifies the quadrants, and WriteSymbol emits the path to the resulting symbol in the tree
 * that WriteTree wrote earlier. Values go out as given, without checks against each other, so a
 * test can state widths or child links that do not fit the data.
 */
#pragma once
// Writes visibility-data streams for tests: the header, the two index maps,
// the object table, the bit matrix as a quadtree over three 8-bit code trees,
// the volume and the two k-d trees. Fields can be set by hand to make the
// malformed streams the decoder must refuse.
#include <cstring>
#include <vector>

#include "Runtime/Utilities/BaseTypes.h"

struct PVSBitWriter
{
    std::vector<UInt8> bytes;
    size_t bit = 0;

    // Appends the low n bits of value and drops the higher ones; n must not exceed 64. Write(5, 3)
    // on an empty writer gives the byte 0x05, and the next write starts at bit 3 of that byte.
    void Write(UInt64 value, int n)
    {
        for (int i = 0; i < n; ++i, ++bit)
        {
            if ((bit >> 3) >= bytes.size())
                bytes.push_back(0);
            if ((value >> i) & 1)
                bytes[bit >> 3] |= UInt8(1u << (bit & 7));
        }
    }
    void Float(float f)
    {
        UInt32 v;
        // Copies the bit pattern, so 1.0f goes out as 0x3F800000.
        std::memcpy(&v, &f, 4);
        Write(v, 32);
    }
};

struct PVSTestNode
{
    bool leaf;
    UInt32 value; // leaf value
    UInt32 a, b;  // children of an inner node
    int axis;
    float split;

    static PVSTestNode Leaf(UInt32 value) { return {true, value, 0, 0, 0, 0.0f}; }
    static PVSTestNode Inner(int axis, float split, UInt32 a, UInt32 b) { return {false, 0, a, b, axis, split}; }
};

struct PVSTestStream
{
    UInt32 version = 5;
    // Written in 5 bits itself, so 31 is the largest width the stream can state.
    int fieldWidth = 16; // w
    int W = 0, R = 0;
    std::vector<int> cellToRow;      // -1: absent
    std::vector<int> objectToColumn; // -1: absent
    int mapWidth = 8;
    int g = 8;
    std::vector<UInt32> objectTable;
    // With W and R above zero it needs R rows of at least W entries, because Bit indexes it
    // directly.
    std::vector<std::vector<int>> matrix; // R rows of W bits
    bool treePresent[3] = {true, true, true};
    // At least 1 for a tree that is present: WriteTree stops at a range of one leaf.
    int treeLeaves[3] = {256, 256, 256}; // 257 leaves make a 513-node tree
    float volume[6] = {-10, -10, -10, 10, 10, 10};
    std::vector<PVSTestNode> cellTree, boxTree;
    int truncateBytes = 0; // bytes cut off the end
    int extraMarks2x2 = 0; // OR'ed into every 2x2 symbol: marks outside the matrix

    std::vector<UInt8> Encode() const
    {
        PVSBitWriter out;
        out.Write(0xDEADBEEF, 32);
        out.Write(version, 16);
        out.Write(UInt64(fieldWidth), 5);
        out.Write(UInt64(W), fieldWidth);
        out.Write(UInt64(R), fieldWidth);
        out.Write(objectToColumn.size(), fieldWidth);
        out.Write(cellToRow.size(), fieldWidth);
        out.Write(objectTable.size(), 32);
        out.Write(cellTree.size(), 32);
        out.Write(0, 32);
        out.Write(boxTree.size(), 32);
        WriteMap(out, cellToRow);
        WriteMap(out, objectToColumn);
        out.Write(UInt64(g), 6);
        for (UInt32 entry : objectTable)
            out.Write(entry, g);
        // An empty matrix writes neither the tree presence bits nor symbols.
        if (W * R > 0)
        {
            for (int t = 0; t < 3; ++t)
            {
                out.Write(treePresent[t] ? 1 : 0, 1);
                if (treePresent[t])
                    WriteTree(out, 0, treeLeaves[t]);
            }
            // The smallest power of two, from 2 up, that covers both dimensions: W = 5 and R = 3
            // give 8.
            int side = 2;
            while (side < W || side < R)
                side *= 2;
            WriteSquare(out, 0, 0, side);
        }
        for (float v : volume)
            out.Float(v);
        WriteNodes(out, cellTree);
        if (!boxTree.empty())
            WriteNodes(out, boxTree);
        std::vector<UInt8> bytes = out.bytes;
        // Cutting as many bytes as there are, or more, gives an empty stream.
        bytes.resize(bytes.size() > size_t(truncateBytes) ? bytes.size() - size_t(truncateBytes) : 0);
        return bytes;
    }

private:
    // Positions past the right or bottom edge read as 0, so a 2x2 block may hang over it.
    int Bit(int x, int y) const { return x < W && y < R ? matrix[size_t(y)][size_t(x)] : 0; }

    static void WriteMap(PVSBitWriter& out, const std::vector<int>& map)
    {
        out.Write(8, 5);
        for (int v : map)
        {
            out.Write(v >= 0 ? 1 : 0, 1);
            if (v >= 0)
                out.Write(UInt64(v), 8);
        }
    }
    // Leaves lo..hi-1 in pre-order; bit 1 = inner node, its first subtree holds the lower symbols.
    static void WriteTree(PVSBitWriter& out, int lo, int hi)
    {
        if (hi - lo == 1)
        {
            out.Write(0, 1);
            // Symbol 256 of a 257-leaf tree is stored as 0.
            out.Write(UInt64(lo & 0xFF), 8);
            return;
        }
        const int mid = (lo + hi) / 2;
        out.Write(1, 1);
        WriteTree(out, lo, mid);
        WriteTree(out, mid, hi);
    }
    // Halves the range exactly as WriteTree does, with 1 for the lower half. Among 256 leaves,
    // symbol 3 becomes 1,1,1,1,1,1,0,0; a single-leaf tree takes no bits.
    void WriteSymbol(PVSBitWriter& out, int tree, int symbol) const
    {
        int lo = 0, hi = treeLeaves[tree];
        while (hi - lo > 1)
        {
            const int mid = (lo + hi) / 2;
            out.Write(symbol < mid ? 1 : 0, 1);
            (symbol < mid ? hi : lo) = mid;
        }
    }
    // 0: nothing set, 1: everything inside set, 2: mixed.
    int Digit(int x, int y, int n) const
    {
        // Cells outside the matrix are skipped, so they cannot turn a full square into a mixed
        // one. A square wholly outside leaves both flags at their start values, which is why any
        // is tested first.
        bool any = false, all = true;
        for (int yy = y; yy < y + n && yy < R; ++yy)
            for (int xx = x; xx < x + n && xx < W; ++xx)
            {
                if (Bit(xx, yy))
                    any = true;
                else
                    all = false;
            }
        return !any ? 0 : all ? 1 : 2;
    }
    void WriteSquare(PVSBitWriter& out, int x, int y, int n) const
    {
        if (x >= W || y >= R)
            return;
        if (n == 2)
        {
            WriteSymbol(out, 0,
                        extraMarks2x2 | Bit(x, y) | Bit(x + 1, y) << 1 | Bit(x, y + 1) << 2 | Bit(x + 1, y + 1) << 3);
            return;
        }
        const int h = n / 2;
        const int corners[4][2] = {{x + h, y + h}, {x, y + h}, {x + h, y}, {x, y}};
        int digits[4], symbol = 0;
        // Counting down makes corners[0] the lowest base-3 digit. With only the origin quadrant
        // mixed, the symbol is 2 * 27 = 54.
        for (int q = 3; q >= 0; --q)
        {
            digits[q] = Digit(corners[q][0], corners[q][1], h);
            symbol = symbol * 3 + digits[q];
        }
        WriteSymbol(out, n == 4 ? 1 : 2, symbol);
        // Empty and full quadrants are complete with their digit; mixed ones follow in corner
        // order.
        for (int q = 0; q < 4; ++q)
            if (digits[q] == 2)
                WriteSquare(out, corners[q][0], corners[q][1], h);
    }
    static void WriteNodes(PVSBitWriter& out, const std::vector<PVSTestNode>& nodes)
    {
        for (const PVSTestNode& node : nodes)
        {
            // A leaf takes 33 bits, an inner node 99.
            out.Write(node.leaf ? 1 : 0, 1);
            if (node.leaf)
            {
                out.Write(node.value, 32);
                continue;
            }
            out.Write(node.a, 32);
            out.Write(node.b, 32);
            out.Write(UInt64(node.axis), 2);
            out.Float(node.split);
        }
    }
};

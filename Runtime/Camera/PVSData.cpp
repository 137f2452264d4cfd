/*
 * Unpacks a bit-packed visibility stream into one heap block and answers from it which objects can
 * be seen from which cell. Create sizes the block from the header and builds a PVSData at its
 * start; Decode then lays the tables out behind it, reads them in stream order and checks both
 * trees. Queries map a cell to a row and an object index to a column, and test bit row * width +
 * column. FindCell supplies the cell number. For a cell out of range the listing, counting and box
 * queries treat everything as visible, while IsVisible answers false.
 */
#include "Runtime/Camera/PVSData.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace
{
const UInt32 kVersion = 5;
// A binary tree with one leaf for each of the 256 possible 8-bit symbols has 511 nodes, so 512 is
// enough for any code without repeated symbols.
const int kMaxCodeTreeNodes = 512;
// Deeper k-d trees than this are taken as malformed: real levels stay far below it, and
// the bound keeps the box search's stack fixed.
const int kMaxTreeDepth = 256;
// The matrix is not bounded by the stream's length (one-leaf code trees read no bits),
// so its size has a cap of its own: 2^30 bits.
const UInt64 kMaxMatrixBits = UInt64(1) << 30;
// The per-row object bitsets are a speed-up: levels whose would be larger go without.
const UInt64 kMaxRowObjectBits = UInt64(1) << 27;

// w is the bit width in which W, R, C and D are stored. It is read from 5 bits, so it is at most
// 31 and those four stay below 2^31. W and R are the matrix width and height, C and D the lengths
// of the object and cell maps, E the object table's length, F and H the node counts of the cell
// and box trees.
struct Header
{
    UInt32 version = 0, w = 0, W = 0, R = 0, C = 0, D = 0, E = 0, F = 0, G = 0, H = 0;
};

// Fields 1 to 11. Null when they read and their counts fit the stream, else the reason.
const char* ReadHeader(PVSBitReader& reader, Header& h)
{
    UInt32 ignored;
    if (!reader.Read(32, ignored) || !reader.Read(16, h.version))
        return "truncated header";
    // Checked before anything else is read, because the fields that follow are known only for this
    // version.
    if (h.version != kVersion)
        return "unsupported version";
    if (!reader.Read(5, h.w) || !reader.Read(int(h.w), h.W) || !reader.Read(int(h.w), h.R) ||
        !reader.Read(int(h.w), h.C) || !reader.Read(int(h.w), h.D) || !reader.Read(32, h.E) ||
        !reader.Read(32, h.F) || !reader.Read(32, h.G) || !reader.Read(32, h.H))
        return "truncated header";
    // Each map entry takes at least one bit and each node at least 33: a count the rest
    // of the stream cannot hold is a lie, and must not size an allocation.
    const UInt64 left = reader.BitsLeft();
    // The sum is made in 64 bits so that it cannot wrap. Both maps come out of the same remaining
    // bits, so they must fit together and not just singly.
    if (h.C > left || h.D > left || UInt64(h.C) + h.D > left)
        return "map sizes exceed the stream";
    // 33 bits is a leaf, the smaller node: one flag and a 32-bit value. Widening before the
    // product keeps a count near 2^32 from wrapping to a small number.
    if (UInt64(h.F) * 33 > left || UInt64(h.H) * 33 > left)
        return "tree sizes exceed the stream";
    // The width of a table entry comes later in the stream, so this is only a rough bound; Decode
    // checks the exact product once it has the width.
    if (h.E > left)
        return "object table exceeds the stream";
    if (UInt64(h.W) * h.R > kMaxMatrixBits)
        return "matrix too large";
    return nullptr;
}

// Rounds up to a multiple of 16, for example 100 to 112, so the tables behind the record start
// aligned. Decode uses the same figure as its offset.
size_t HeaderRecordSize()
{
    return (sizeof(PVSData) + 15) & ~size_t(15);
}

// The terms must match the pointer steps in Decode, and 12 must stay the size of a PVSNode. The
// bit matrix is rounded up to whole bytes: 10 by 3 is 30 bits, so 4 bytes. It comes last, where
// its odd length cannot misalign the 4-byte tables.
size_t TablesSize(const Header& h)
{
    return 4 * size_t(h.D) + 4 * size_t(h.C) + 12 * size_t(h.F) + 12 * size_t(h.H) + 4 * size_t(h.E) +
           size_t((UInt64(h.W) * h.R + 7) / 8);
}

// Only the second subtree needs an index, since the first one starts at the very next node.
struct CodeNode
{
    UInt16 second;
    UInt8 symbol;
    bool leaf;
};

struct CodeTree
{
    CodeNode nodes[kMaxCodeTreeNodes];
    int count = 0;
    bool present = false;
};

// Pre-order: bit 1 = inner node (first subtree follows at once, then the second).
bool ReadCodeSubtree(PVSBitReader& reader, CodeTree& tree, int depth)
{
    // Tested before the node is taken, so the array is never written past its end, however the
    // stream branches.
    if (tree.count >= kMaxCodeTreeNodes || depth > kMaxCodeTreeNodes)
        return false;
    // The index is kept because the count moves on while the subtrees are read.
    const int index = tree.count++;
    UInt32 bit;
    if (!reader.Read(1, bit))
        return false;
    CodeNode& node = tree.nodes[index];
    if (bit == 0)
    {
        UInt32 symbol;
        if (!reader.Read(8, symbol))
            return false;
        node.leaf = true;
        node.symbol = UInt8(symbol);
        node.second = 0;
        return true;
    }
    node.leaf = false;
    node.symbol = 0;
    if (!ReadCodeSubtree(reader, tree, depth + 1))
        return false;
    // Only now, with the first subtree read, does the count point to where the second begins. With
    // a root and two leaves the count is 2 here, so the root's second child is node 2.
    tree.nodes[index].second = UInt16(tree.count);
    return ReadCodeSubtree(reader, tree, depth + 1);
}

// Walks from the root, one stream bit per inner node. A tree that is a single leaf gives its
// symbol without reading a bit. Both branches lead to a higher index, so the walk ends without a
// step limit.
bool DecodeSymbol(PVSBitReader& reader, const CodeTree& tree, UInt32& symbol)
{
    if (!tree.present)
        return false;
    int node = 0;
    while (!tree.nodes[node].leaf)
    {
        UInt32 bit;
        if (!reader.Read(1, bit))
            return false;
        node = bit ? node + 1 : tree.nodes[node].second;
    }
    symbol = tree.nodes[node].symbol;
    return true;
}

// Fills the matrix from a square block that is split into quarters. Code tree 0 serves blocks of
// side 2, tree 1 those of side 4 and tree 2 all larger ones. The matrix must be zeroed beforehand,
// because only set bits are written.
struct QuadtreeDecoder
{
    PVSBitReader& reader;
    const CodeTree* trees;
    UInt8* matrix;
    UInt64 W, R;

    void Set(UInt64 x, UInt64 y)
    {
        // The square is often larger than the matrix, so cells outside it are dropped; without the
        // test x = W would land in the next row.
        if (x < W && y < R)
        {
            // Rows follow each other without padding, lowest bit first: with W = 10, cell (3, 1)
            // is bit 13, which is bit 5 of byte 1.
            const UInt64 bit = y * W + x;
            matrix[bit >> 3] |= UInt8(1u << (bit & 7));
        }
    }

    void Fill(UInt64 x, UInt64 y, UInt64 n)
    {
        // Cuts the block at the matrix edge: with W = 5, a block at x = 4 of side 4 fills column 4
        // only. A block that starts outside gives empty loops.
        const UInt64 xEnd = std::min(x + n, W), yEnd = std::min(y + n, R);
        for (UInt64 yy = y; yy < yEnd; ++yy)
            for (UInt64 xx = x; xx < xEnd; ++xx)
                Set(xx, yy);
    }

    bool Decode(UInt64 x, UInt64 y, UInt64 n)
    {
        // A block wholly outside the matrix has no symbol in the stream, so it must return before
        // reading or all later reads would be out of step.
        if (x >= W || y >= R)
            return true;
        UInt32 symbol;
        if (!DecodeSymbol(reader, trees[n == 2 ? 0 : n == 4 ? 1 : 2], symbol))
            return false;
        if (n == 2)
        {
            // The low four bits are the four cells: symbol 9 = 1 + 8 sets (x, y) and (x + 1, y +
            // 1).
            if (symbol & 1) Set(x, y);
            if (symbol & 2) Set(x + 1, y);
            if (symbol & 4) Set(x, y + 1);
            if (symbol & 8) Set(x + 1, y + 1);
            return true;
        }
        const UInt64 h = n / 2;
        // The symbol holds one base-3 digit per quarter, lowest first: 0 is empty, 1 is full, 2 is
        // split further. Symbol 5 = 2 + 1 * 3 descends into (x + h, y + h) and fills (x, y + h).
        // Descending reads the stream at once, so the order of the corners is part of the format.
        const UInt64 corners[4][2] = {{x + h, y + h}, {x, y + h}, {x + h, y}, {x, y}};
        for (int q = 0; q < 4; ++q, symbol /= 3)
        {
            const UInt32 digit = symbol % 3;
            if (digit == 1)
                Fill(corners[q][0], corners[q][1], h);
            else if (digit == 2 && !Decode(corners[q][0], corners[q][1], h))
                return false;
        }
        return true;
    }
};

bool ReadIndexMap(PVSBitReader& reader, SInt32* out, UInt32 count)
{
    // Five bits give a width of at most 31, so a value that is present never turns negative and
    // cannot be mistaken for the -1 of an absent entry.
    UInt32 width;
    if (!reader.Read(5, width))
        return false;
    for (UInt32 i = 0; i < count; ++i)
    {
        UInt32 present, value = 0;
        if (!reader.Read(1, present) || (present && !reader.Read(int(width), value)))
            return false;
        out[i] = present ? SInt32(value) : -1;
    }
    return true;
}

bool ReadNodes(PVSBitReader& reader, PVSNode* out, UInt32 count)
{
    for (UInt32 i = 0; i < count; ++i)
    {
        UInt32 leaf;
        if (!reader.Read(1, leaf))
            return false;
        if (leaf)
        {
            UInt32 value;
            if (!reader.Read(32, value))
                return false;
            // A leaf has 3 in the top two bits, where an inner node keeps its axis, and carries
            // its value in the field used for child B.
            out[i] = PVSNode{3u << 30, value, 0.0f};
            continue;
        }
        UInt32 a, b, axis;
        float split;
        if (!reader.Read(32, a) || !reader.Read(32, b) || !reader.Read(2, axis) || !reader.ReadFloat(split))
            return false;
        // Child A is cut to 30 bits so that it cannot spill into the axis: axis 1 with child 5 is
        // stored as 0x40000005.
        out[i] = PVSNode{(axis << 30) | (a & 0x3FFFFFFFu), b, split};
    }
    return true;
}

// Every node reachable from node 0 is reached once (no loops, no shared subtrees, which
// would make the box search exponential), children lie inside the tree and no path is
// deeper than kMaxTreeDepth. zeroIsNone: a child index of 0 means "no child" (box tree).
bool CheckTree(const PVSNode* nodes, UInt32 count, bool zeroIsNone)
{
    if (count == 0)
        return true;
    std::vector<UInt8> seen(count, 0);
    std::vector<std::pair<UInt32, int>> stack{{0u, 0}};
    // The root counts as reached from the start, so a child that points back to it is caught as a
    // loop.
    seen[0] = 1;
    while (!stack.empty())
    {
        const auto [index, depth] = stack.back();
        stack.pop_back();
        const PVSNode& node = nodes[index];
        if (node.IsLeaf())
            continue;
        // The root has depth 0, so an inner node at depth 256 fails while a leaf there still
        // passes.
        if (depth >= kMaxTreeDepth)
            return false;
        for (UInt32 child : {node.ChildA(), node.childBOrValue})
        {
            if (zeroIsNone && child == 0)
                continue;
            if (child >= count || seen[child])
                return false;
            // Marked when pushed, not when popped, so a node that names the same child twice fails
            // on the second.
            seen[child] = 1;
            stack.push_back({child, depth + 1});
        }
    }
    return true;
}
} // namespace

// Takes bits lowest first. The length is checked before anything moves, so a failed read leaves
// both the position and the output as they were. Reading 0 bits succeeds and gives 0.
bool PVSBitReader::Read(int n, UInt32& out)
{
    if (n < 0 || n > 32 || BitsLeft() < size_t(n))
        return false;
    UInt32 value = 0;
    for (int i = 0; i < n;)
    {
        const size_t byte = m_Position >> 3;
        const int offset = int(m_Position & 7);
        // Takes what is left of the current byte or of the request, whichever is less. Six bits
        // from position 5 are the top three bits of byte 0, then the low three of byte 1 placed at
        // bit 3.
        const int take = std::min(8 - offset, n - i);
        const UInt32 bits = (UInt32(m_Data[byte]) >> offset) & ((1u << take) - 1);
        value |= bits << i;
        i += take;
        m_Position += size_t(take);
    }
    out = value;
    return true;
}

bool PVSBitReader::ReadFloat(float& out)
{
    UInt32 bits;
    if (!Read(32, bits))
        return false;
    // The bits are copied as they are, so infinities and not-a-number can come out of a stream.
    std::memcpy(&out, &bits, sizeof(out));
    return true;
}

// The object was built in place in memory from calloc, so delete would not match. The destructor
// runs first because it releases the row bitsets, which are an allocation of their own.
void PVSData::Deleter::operator()(PVSData* data) const
{
    if (data == nullptr)
        return;
    data->~PVSData();
    std::free(data);
}

// The size of the block Create needs, or 0 when the header cannot be read or its counts are
// refused. For another version only the record itself is counted.
size_t PVSData::ComputeSize(const UInt8* data, size_t size)
{
    PVSBitReader reader(data, size);
    UInt32 ignored, version;
    if (!reader.Read(32, ignored) || !reader.Read(16, version))
        return 0;
    if (version != kVersion)
        return HeaderRecordSize();
    PVSBitReader again(data, size);
    Header h;
    if (ReadHeader(again, h) != nullptr)
        return 0;
    return HeaderRecordSize() + TablesSize(h);
}

// Gives an empty owner on failure. The error pointer may be null and is written only on failure,
// so a caller should not read it after success without setting it first.
PVSData::Owner PVSData::Create(const UInt8* data, size_t size, const char** error)
{
    const char* reason = "truncated header";
    PVSBitReader reader(data, size);
    Header h;
    if (const char* headerError = ReadHeader(reader, h))
    {
        if (error != nullptr)
            *error = headerError;
        return Owner();
    }
    const size_t bytes = ComputeSize(data, size);
    void* memory = std::calloc(1, bytes);
    if (memory == nullptr)
    {
        if (error != nullptr)
            *error = "out of memory";
        return Owner();
    }
    // Ownership is taken before decoding, so the early return below frees the block through the
    // deleter.
    Owner block(new (memory) PVSData());
    if (!block->Decode(data, size, &reason))
    {
        if (error != nullptr)
            *error = reason;
        return Owner();
    }
    return block;
}

// Needs a non-null error and a block of ComputeSize bytes starting at this object. The reads
// follow the stream's field order; moving one shifts all that come after it.
bool PVSData::Decode(const UInt8* data, size_t size, const char** error)
{
    PVSBitReader reader(data, size);
    Header h;
    if ((*error = ReadHeader(reader, h)) != nullptr)
        return false;
    m_Width = h.W;
    m_Height = h.R;
    m_ObjectCount = h.C;
    m_CellCount = h.D;
    m_Unused = h.G;
    m_TableSize = h.E;
    m_CellNodes = h.F;
    m_BoxNodes = h.H;

    // Lays the tables out in the order TablesSize counted them. With D = 3 and C = 5 the column
    // map starts 12 bytes in and the cell tree at 32.
    UInt8* p = reinterpret_cast<UInt8*>(this) + HeaderRecordSize();
    m_CellToRow = reinterpret_cast<SInt32*>(p);
    p += 4 * size_t(h.D);
    m_ObjectToColumn = reinterpret_cast<SInt32*>(p);
    p += 4 * size_t(h.C);
    m_CellTree = reinterpret_cast<PVSNode*>(p);
    p += 12 * size_t(h.F);
    m_BoxTree = reinterpret_cast<PVSNode*>(p);
    p += 12 * size_t(h.H);
    m_ObjectTable = reinterpret_cast<UInt32*>(p);
    p += 4 * size_t(h.E);
    m_Matrix = p;

    *error = "truncated stream";
    if (!ReadIndexMap(reader, m_CellToRow, h.D) || !ReadIndexMap(reader, m_ObjectToColumn, h.C))
        return false;
    UInt32 g;
    // Six bits can hold up to 63, but one read gives at most 32 bits, hence the limit below.
    if (!reader.Read(6, g))
        return false;
    if (g > 32)
    {
        *error = "object index width above 32 bits";
        return false;
    }
    // Checked once for the whole table, which is why the reads in the loop need no check of their
    // own.
    if (UInt64(h.E) * g > reader.BitsLeft())
        return false;
    for (UInt32 i = 0; i < h.E; ++i)
        reader.Read(int(g), m_ObjectTable[i]);

    // An empty matrix has neither code trees nor quadtree in the stream; the volume follows
    // directly.
    if (UInt64(h.W) * h.R > 0)
    {
        std::memset(m_Matrix, 0, size_t((UInt64(h.W) * h.R + 7) / 8));
        std::unique_ptr<CodeTree[]> trees(new CodeTree[3]);
        for (int t = 0; t < 3; ++t)
        {
            UInt32 present;
            if (!reader.Read(1, present))
                return false;
            trees[t].present = present != 0;
            if (present && !ReadCodeSubtree(reader, trees[t], 0))
            {
                *error = trees[t].count >= kMaxCodeTreeNodes ? "code tree of more than 512 nodes" : "truncated stream";
                return false;
            }
        }
        // The smallest power of two that covers both dimensions, starting at 2, the smallest
        // block: 5 by 3 gives 8. It is 64 bits wide so that doubling cannot wrap.
        UInt64 side = 2;
        while (side < h.W || side < h.R)
            side *= 2;
        QuadtreeDecoder quadtree{reader, trees.get(), m_Matrix, h.W, h.R};
        if (!quadtree.Decode(0, 0, side))
        {
            *error = "bad quadtree (truncated, or a code tree marked absent)";
            return false;
        }
    }

    // Six floats: the three minimum coordinates, then the three maximum ones, as FindCell and
    // IsBoxVisible index them.
    for (float& value : m_Volume)
        if (!reader.ReadFloat(value))
            return false;
    if (!ReadNodes(reader, m_CellTree, h.F) || (h.H > 0 && !ReadNodes(reader, m_BoxTree, h.H)))
        return false;
    if (!CheckTree(m_CellTree, h.F, false) || !CheckTree(m_BoxTree, h.H, true))
    {
        *error = "bad k-d tree (a child outside the tree, a loop, a shared or too deep subtree)";
        return false;
    }
    *error = nullptr;
    BuildRowObjects();
    return true;
}

// Turns the matrix, which is ordered by column, into one bitset per row ordered by object index,
// so listing a cell can skip 64 objects at a time. It must run after the matrix and the object map
// are decoded.
void PVSData::BuildRowObjects()
{
    // An index is used in both the object map and the object table, so only those present in both
    // count.
    const UInt32 objects = std::min(m_TableSize, m_ObjectCount);
    m_RowWords = (objects + 63) / 64;
    // Leaving here keeps the bitsets null, which sends the queries down their slower loop with the
    // same results.
    if (m_Height == 0 || m_RowWords == 0 || UInt64(m_Height) * m_RowWords * 64 > kMaxRowObjectBits)
        return;
    // The trailing parentheses zero the words; below, bits are only ever set.
    m_RowObjects.reset(new UInt64[size_t(m_Height) * m_RowWords]());
    for (UInt32 row = 0; row < m_Height; ++row)
    {
        UInt64* words = &m_RowObjects[size_t(row) * m_RowWords];
        const UInt64 base = UInt64(row) * m_Width;
        for (UInt32 i = 0; i < objects; ++i)
        {
            const UInt32 column = UInt32(m_ObjectToColumn[i]);
            if (column >= m_Width) // negative entries wrap above any width
                continue;
            const UInt64 bit = base + column;
            // Object 70 goes to word 1, bit 6.
            if ((m_Matrix[bit >> 3] >> (bit & 7)) & 1)
                words[i >> 6] |= UInt64(1) << (i & 63);
        }
    }
}

// Needs the bitsets to exist and the cell to be in range; both callers check this first. Null
// means that the cell has no row.
const UInt64* PVSData::RowObjects(int cell) const
{
    const SInt32 row = m_CellToRow[cell];
    if (row < 0 || UInt32(row) >= m_Height)
        return nullptr;
    return &m_RowObjects[size_t(row) * m_RowWords];
}

// Walks from the root to a leaf and gives its value as the cell, or -1 outside the volume, whose
// faces count as inside.
int PVSData::FindCell(const Vector3f& point) const
{
    // Written as a negated "inside" test so that a not-a-number coordinate fails it and gives -1.
    for (int axis = 0; axis < 3; ++axis)
        if (!(m_Volume[axis] <= point[axis] && point[axis] <= m_Volume[axis + 3]))
            return -1;
    if (m_CellNodes == 0)
        return -1;
    // The tree was checked at decode; the bound still keeps any walk finite.
    UInt32 index = 0;
    for (UInt32 steps = 0; steps <= m_CellNodes; ++steps)
    {
        // The split is added, so it holds the plane's position negated: a plane at 4 is stored as
        // -4. A point at 3 gives -1 and goes to child A, as does one exactly on the plane.
        const PVSNode& node = m_CellTree[index];
        if (node.IsLeaf())
            return SInt32(node.childBOrValue);
        // Not-a-number sums go to child B.
        index = point[node.Axis()] + node.split <= 0.0f ? node.ChildA() : node.childBOrValue;
        if (index >= m_CellNodes)
            return -1;
    }
    return -1;
}

// Takes an index into the object map, not an object number from the table. A negative cell cast to
// unsigned lands above the count and is refused.
bool PVSData::IsVisible(UInt32 index, UInt32 cell) const
{
    if (index >= m_ObjectCount || cell >= m_CellCount)
        return false;
    const SInt32 column = m_ObjectToColumn[index];
    const SInt32 row = m_CellToRow[cell];
    if (column < 0 || row < 0 || UInt32(column) >= m_Width || UInt32(row) >= m_Height)
        return false;
    const UInt64 bit = UInt64(row) * m_Width + UInt32(column);
    return (m_Matrix[bit >> 3] >> (bit & 7)) & 1;
}

// Gives the number of entries GetVisibleObjects writes for the same cell, so it can size the
// buffer. Any change to what one of them counts must be made in both.
int PVSData::CountVisible(int cell) const
{
    if (cell < 0 || UInt32(cell) >= m_CellCount)
        return int(m_TableSize);
    const SInt32 row = m_CellToRow[cell];
    if (row < 0 || UInt32(row) >= m_Height)
        return 0;
    if (m_RowObjects)
    {
        const UInt64* words = RowObjects(cell);
        int count = 0;
        for (UInt32 w = 0; w < m_RowWords; ++w)
            count += __builtin_popcountll(words[w]);
        return count;
    }
    const UInt64 base = UInt64(row) * m_Width;
    const UInt32 end = std::min(m_TableSize, m_ObjectCount);
    int count = 0;
    for (UInt32 i = 0; i < end; ++i)
    {
        const UInt32 column = UInt32(m_ObjectToColumn[i]);
        if (column < m_Width) // negative entries wrap above any width
        {
            const UInt64 bit = base + column;
            count += (m_Matrix[bit >> 3] >> (bit & 7)) & 1;
        }
    }
    return count;
}

// The buffer must have room for CountVisible(cell) entries; no count or end mark is written. Both
// paths list the objects by rising table index.
void PVSData::GetVisibleObjects(int cell, int* out) const
{
    if (cell < 0 || UInt32(cell) >= m_CellCount)
    {
        for (UInt32 i = 0; i < m_TableSize; ++i)
            out[i] = int(m_ObjectTable[i]);
        return;
    }
    const SInt32 row = m_CellToRow[cell];
    if (row < 0 || UInt32(row) >= m_Height)
        return;
    if (m_RowObjects)
    {
        const UInt64* words = RowObjects(cell);
        for (UInt32 w = 0; w < m_RowWords; ++w)
            for (UInt64 bits = words[w]; bits != 0; bits &= bits - 1)
                *out++ = int(m_ObjectTable[w * 64 + UInt32(__builtin_ctzll(bits))]);
        return;
    }
    const UInt64 base = UInt64(row) * m_Width;
    const UInt32 end = std::min(m_TableSize, m_ObjectCount);
    for (UInt32 i = 0; i < end; ++i)
    {
        const UInt32 column = UInt32(m_ObjectToColumn[i]);
        if (column < m_Width)
        {
            const UInt64 bit = base + column;
            if ((m_Matrix[bit >> 3] >> (bit & 7)) & 1)
                *out++ = int(m_ObjectTable[i]);
        }
    }
}

// Answers true whenever the data cannot tell: no valid cell, no box tree, or a box that reaches
// outside the volume.
bool PVSData::IsBoxVisible(int cell, const Vector3f& minimum, const Vector3f& maximum) const
{
    if (cell < 0 || UInt32(cell) >= m_CellCount || m_BoxNodes == 0)
        return true;
    for (int axis = 0; axis < 3; ++axis)
        if (minimum[axis] < m_Volume[axis] || maximum[axis] > m_Volume[axis + 3])
            return true;
    // Each bound is halved before adding, so two very large coordinates do not overflow in the
    // sum.
    const Vector3f centre(0.5f * maximum.x + 0.5f * minimum.x, 0.5f * maximum.y + 0.5f * minimum.y,
                          0.5f * maximum.z + 0.5f * minimum.z);
    const Vector3f half(maximum.x - centre.x, maximum.y - centre.y, maximum.z - centre.z);
    // Depth-first, child A before child B; the first visible leaf answers. The tree's depth
    // was bounded at decode, so one pending sibling per level fits the fixed stack.
    UInt32 stack[kMaxTreeDepth + 2];
    int top = 0;
    stack[top++] = 0;
    while (top > 0)
    {
        const PVSNode& node = m_BoxTree[stack[--top]];
        if (node.IsLeaf())
        {
            // The leaf's value is an object index. One that is out of range counts as not visible,
            // and the search goes on.
            if (IsVisible(node.childBOrValue, UInt32(cell)))
                return true;
            continue;
        }
        const int axis = node.Axis();
        // The signed distance of the box centre from the plane. For a box from 2 to 6, centre 4
        // and half 2, a plane at 5 gives -1 and both sides are searched; a plane at 7 gives -3 and
        // only child A is.
        const float s = centre[axis] + node.split;
        // Child B is pushed first so that A comes off the stack first. Index 0 means there is no
        // child.
        if (s > -half[axis] && node.childBOrValue != 0)
            stack[top++] = node.childBOrValue;
        if (s < half[axis] && node.ChildA() != 0)
            stack[top++] = node.ChildA();
    }
    return false;
}

/*
 * Grows strips by walking from triangle to triangle over links found by sorting edges. Init has to
 * succeed first: it fills the triangle records, and an empty record list makes Compute give up.
 * Compute picks the start triangles, BuildBestStrip runs TrackStrip twice per candidate and pushes
 * the winner's vertices and length into two growable arrays, and ConnectAllStrips reads those
 * arrays back in step. Done flags last across strips, while candidate marks count only for the
 * current stamp.
 */
#include "Runtime/MathTypes/TriangleStripBuilder.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <numeric>

// Sorts indices, not keys: one pass per byte, lowest byte first, each pass stable. The returned
// pointer is into m_Order, whose buffer trades places with m_Scratch after a pass, so an earlier
// answer cannot be kept across calls.
const uint32_t* RadixSort::Sort(const uint32_t* keys, uint32_t count, bool signedKeys)
{
    // An order left by a sort of another count would name keys that are not
    // there; start again from 0, 1, 2, ... then.
    if (count > m_Order.size())
    {
        m_Order.resize(count);
        m_Scratch.resize(count);
        std::iota(m_Order.begin(), m_Order.end(), 0u);
    }
    else if (count != m_PreviousCount)
    {
        std::iota(m_Order.begin(), m_Order.begin() + count, 0u);
    }
    m_PreviousCount = count;
    if (count == 0)
        return m_Order.data();

    uint32_t histogram[4][256];
    std::memset(histogram, 0, sizeof(histogram));
    // Byte counts do not depend on the order of the keys, so one read of the keys serves all four
    // passes.
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t key = keys[i];
        for (int byte = 0; byte < 4; ++byte)
            ++histogram[byte][(key >> (byte * 8)) & 0xFF];
    }

    bool sorted = true;
    // Checks the keys through the order left by the last sort. If they already ascend, that order
    // is the answer and ties stay as they were.
    for (uint32_t i = 1; i < count && sorted; ++i)
    {
        uint32_t previous = keys[m_Order[i - 1]], current = keys[m_Order[i]];
        sorted = signedKeys ? static_cast<int32_t>(previous) <= static_cast<int32_t>(current)
                            : previous <= current;
    }
    if (sorted)
        return m_Order.data();

    for (int byte = 0; byte < 4; ++byte)
    {
        const uint32_t* counts = histogram[byte];
        int firstUsed = 0;
        // Stops within the table because count is at least 1 here, so some bucket is not zero.
        while (counts[firstUsed] == 0)
            ++firstUsed;
        // All keys share this byte, so the pass would not change the order.
        if (counts[firstUsed] == count)
            continue;

        uint32_t offset[256];
        if (byte == 3 && signedKeys)
        {
            // Negative keys (top byte 128..255) come first.
            offset[128] = 0;
            // With the keys -1 and 5 the top bytes are 255 and 0: offset[255] is 0 and offset[0]
            // becomes 1, so -1 lands before 5.
            for (int b = 129; b < 256; ++b)
                offset[b] = offset[b - 1] + counts[b - 1];
            offset[0] = offset[255] + counts[255];
            for (int b = 1; b < 128; ++b)
                offset[b] = offset[b - 1] + counts[b - 1];
        }
        else
        {
            offset[0] = 0;
            for (int b = 1; b < 256; ++b)
                offset[b] = offset[b - 1] + counts[b - 1];
        }

        for (uint32_t i = 0; i < count; ++i)
        {
            uint32_t index = m_Order[i];
            // Each bucket's offset moves on by one per index placed. Reading in the current order
            // keeps equal bytes in the order of the earlier passes, which the whole sort depends
            // on.
            m_Scratch[offset[(keys[index] >> (byte * 8)) & 0xFF]++] = index;
        }
        std::swap(m_Order, m_Scratch);
    }
    return m_Order.data();
}

GrowableIntArray::Block* GrowableIntArray::NewBlock(uint32_t capacity)
{
    Block* block = new Block{nullptr, nullptr, 0, capacity};
    // The values are requested without throwing so that the block header can be freed before
    // bad_alloc is raised.
    block->values = new (std::nothrow) uint32_t[capacity / 4];
    if (block->values == nullptr)
    {
        delete block;
        throw std::bad_alloc();
    }
    return block;
}

GrowableIntArray::GrowableIntArray(uint32_t firstBlockBytes)
{
    // Rounds the size down to whole 4-byte values with a minimum of one: 10 becomes 8, and 3
    // becomes 4.
    m_First = m_Last = NewBlock(std::max<uint32_t>(firstBlockBytes & ~3u, 4));
}

GrowableIntArray::~GrowableIntArray()
{
    for (Block* block = m_First; block != nullptr;)
    {
        Block* next = block->next;
        delete[] block->values;
        delete block;
        block = next;
    }
}

void GrowableIntArray::Push(uint32_t value)
{
    if (m_Last->used + 4 > m_Last->capacity)
    {
        // After Clear a later block may still hang on the chain. It is reused, and its old fill
        // count has to be reset. When NewBlock throws, m_Last has not moved and the array is
        // unchanged.
        Block* block = m_Last->next;
        if (block == nullptr)
            block = m_Last->next = NewBlock(m_Last->capacity * 2);
        block->used = 0;
        m_Last = block;
    }
    m_Last->values[m_Last->used / 4] = value;
    m_Last->used += 4;
}

uint32_t GrowableIntArray::GetSize() const
{
    uint32_t bytes = 0;
    // Stops after m_Last, not at the end of the chain, because blocks kept by Clear still hold old
    // fill counts.
    for (const Block* block = m_First; block != m_Last->next; block = block->next)
        bytes += block->used;
    return bytes / 4;
}

uint32_t GrowableIntArray::Back() const
{
    // Push moves to another block only when it writes a value there at once, so m_Last is not
    // empty unless the whole array is.
    return m_Last->values[m_Last->used / 4 - 1];
}

void GrowableIntArray::Clear()
{
    // Blocks after the first stay allocated and are reused by later pushes.
    m_First->used = 0;
    m_Last = m_First;
}

const uint32_t* GrowableIntArray::Flatten()
{
    m_Flat.resize(GetSize());
    Flatten(m_Flat.data());
    return m_Flat.data();
}

void GrowableIntArray::Flatten(uint32_t* destination) const
{
    for (const Block* block = m_First; block != m_Last->next; block = block->next)
    {
        std::memcpy(destination, block->values, block->used);
        destination += block->used / 4;
    }
}

// Matches the two vertices in either order and answers the lowest edge number that fits, or -1.
// For a triangle with a repeated vertex such as (5, 5, 7), the pair 5, 7 gives edge 1, though edge
// 2 has the same ends.
int TriangleStripBuilder::FindEdge(const AdjacentTriangle& triangle, uint32_t a, uint32_t b)
{
    const uint32_t p = triangle.vertex[0], q = triangle.vertex[1], r = triangle.vertex[2];
    if ((p == a && q == b) || (p == b && q == a))
        return 0;
    if ((p == a && r == b) || (p == b && r == a))
        return 1;
    if ((q == a && r == b) || (q == b && r == a))
        return 2;
    return -1;
}

bool TriangleStripBuilder::EdgeStartsAt(const AdjacentTriangle& triangle, int edge, uint32_t a)
{
    // Walking p -> q -> r -> p: edge 0 runs p to q, edge 1 r to p, edge 2 q to r.
    static const int kEdgeStart[3] = {0, 2, 1};
    return triangle.vertex[kEdgeStart[edge]] == a;
}

// The edge number tells which corner is left over: edge 0 leaves r, edge 1 leaves q, edge 2 leaves
// p.
uint32_t TriangleStripBuilder::OppositeVertex(const AdjacentTriangle& triangle, uint32_t a, uint32_t b)
{
    switch (FindEdge(triangle, a, b))
    {
    case 0:
        return triangle.vertex[2];
    case 1:
        return triangle.vertex[1];
    default:
        // Edges handed in always belong to the triangle, so this is edge 2.
        return triangle.vertex[0];
    }
}

bool TriangleStripBuilder::Init(uint32_t triangleCount, const uint32_t* indices)
{
    m_Triangles.clear();
    // The index of a triangle must fit the 30 low bits of a link. The same limit keeps
    // triangleCount * 3 within 32 bits.
    if (triangleCount == 0 || indices == nullptr || triangleCount > kLinkTriangleMask)
        return false;

    try
    {
        const uint32_t edgeCount = triangleCount * 3;
        m_Triangles.resize(triangleCount);
        std::vector<uint32_t> edgeSmaller(edgeCount), edgeLarger(edgeCount), edgeTriangle(edgeCount);
        for (uint32_t t = 0; t < triangleCount; ++t)
        {
            AdjacentTriangle& triangle = m_Triangles[t];
            for (int k = 0; k < 3; ++k)
            {
                triangle.vertex[k] = indices[t * 3 + k];
                triangle.link[k] = kOpenEdge;
            }
            static const int kEdgeVertices[3][2] = {{0, 1}, {0, 2}, {1, 2}};
            for (int e = 0; e < 3; ++e)
            {
                uint32_t a = triangle.vertex[kEdgeVertices[e][0]], b = triangle.vertex[kEdgeVertices[e][1]];
                edgeSmaller[t * 3 + e] = std::min(a, b);
                edgeLarger[t * 3 + e] = std::max(a, b);
                edgeTriangle[t * 3 + e] = t;
            }
        }

        // Ordered by (larger, smaller, triangle): shared edges end up side by side.
        RadixSort sorter;
        // Least significant key first, all with one sorter, since each sort starts from the order
        // of the one before. Swapping these calls would scatter equal edges.
        sorter.Sort(edgeTriangle.data(), edgeCount, true);
        sorter.Sort(edgeSmaller.data(), edgeCount, true);
        const uint32_t* order = sorter.Sort(edgeLarger.data(), edgeCount, true);

        for (uint32_t i = 0; i < edgeCount;)
        {
            const uint32_t first = order[i];
            uint32_t end = i + 1;
            while (end < edgeCount && edgeSmaller[order[end]] == edgeSmaller[first] &&
                   edgeLarger[order[end]] == edgeLarger[first])
                ++end;

            // A triangle with three equal corners also ends here, as its three edges are the same
            // pair.
            if (end - i > 2)
            {
                m_Triangles.clear();
                return false;
            }
            if (end - i == 2)
            {
                const uint32_t t0 = edgeTriangle[first], t1 = edgeTriangle[order[i + 1]];
                const uint32_t a = edgeSmaller[first], b = edgeLarger[first];
                int e0 = FindEdge(m_Triangles[t0], a, b);
                int e1 = FindEdge(m_Triangles[t1], a, b);
                if (e0 < 0 || e1 < 0)
                {
                    m_Triangles.clear();
                    return false;
                }
                // Neighbours wound alike run their shared edge in opposite
                // directions. Across an edge both run the same way, a strip would
                // turn one of the two triangles over, so that edge stays open.
                if (EdgeStartsAt(m_Triangles[t0], e0, a) != EdgeStartsAt(m_Triangles[t1], e1, a))
                {
                    // Triangles (0, 1, 2) and (2, 1, 3) share 1-2, which runs 1 to 2 in the first
                    // and 2 to 1 in the second. The first stores 1 in link[2] (triangle 1, edge
                    // 0), the second 0x80000000 in link[0] (triangle 0, edge 2).
                    m_Triangles[t0].link[e0] = t1 | (static_cast<uint32_t>(e1) << kLinkEdgeShift);
                    m_Triangles[t1].link[e1] = t0 | (static_cast<uint32_t>(e0) << kLinkEdgeShift);
                }
            }
            i = end;
        }
    }
    catch (const std::bad_alloc&)
    {
        // Leaves no half-linked records behind, so a later Compute answers false.
        m_Triangles.clear();
        return false;
    }
    return true;
}

// Writes a and b, then one vertex per triangle, so the answer is the triangle count plus 2. From
// (0, 1, 2) linked to (2, 1, 3) with a = 0 and b = 1 it writes 0, 1, 2, 3 and returns 4. The start
// triangle itself is not tested for being taken, which the second pass of BuildBestStrip relies
// on.
uint32_t TriangleStripBuilder::TrackStrip(uint32_t triangle, uint32_t a, uint32_t b, uint32_t* vertices,
                                          uint32_t* triangles)
{
    uint32_t vertexCount = 0, triangleCount = 0;
    vertices[vertexCount++] = a;
    vertices[vertexCount++] = b;
    for (;;)
    {
        const AdjacentTriangle& current = m_Triangles[triangle];
        uint32_t c = OppositeVertex(current, a, b);
        vertices[vertexCount++] = c;
        triangles[triangleCount++] = triangle;
        // Marking before moving on keeps a ring of triangles from being walked twice, and so ends
        // the loop.
        m_CandidateMark[triangle] = m_CandidateStamp;

        // The next window of a strip shares its two newest vertices, so the walk can leave only
        // across edge (b, c).
        int edge = FindEdge(current, b, c);
        if (edge < 0 || current.link[edge] == kOpenEdge)
            break;
        uint32_t next = current.link[edge] & kLinkTriangleMask;
        if (IsTaken(next))
            break;
        triangle = next;
        a = b;
        b = c;
    }
    return vertexCount;
}

// Tries a strip through each edge of start, keeps the longest, marks its triangles done and stores
// it. The answer is the number of triangles covered, at least 1, which moves Compute's loop
// forward.
uint32_t TriangleStripBuilder::BuildBestStrip(uint32_t start)
{
    const AdjacentTriangle& startTriangle = m_Triangles[start];
    const uint32_t p = startTriangle.vertex[0], q = startTriangle.vertex[1], r = startTriangle.vertex[2];
    const uint32_t startEdges[3][2] = {{p, q}, {r, p}, {q, r}};

    std::vector<uint32_t>* vertices = m_CandidateVertices;
    std::vector<uint32_t>* triangles = m_CandidateTriangles;
    uint32_t length[3], firstPass[3];
    int best = 0;
    for (int k = 0; k < 3; ++k)
    {
        // A fresh stamp stands for a fresh copy of the done flags.
        ++m_CandidateStamp;
        uint32_t* v = vertices[k].data();
        uint32_t* t = triangles[k].data();

        uint32_t f = TrackStrip(start, startEdges[k][0], startEdges[k][1], v, t);
        // Reversed, the first pass ends in the start triangle, ready to be extended at its other
        // end.
        std::reverse(v, v + f);
        std::reverse(t, t + f - 2);
        // Continue past the start triangle in the other direction.
        uint32_t g = TrackStrip(start, v[f - 3], v[f - 2], v + f - 3, t + f - 3);
        length[k] = f + g - 3;
        firstPass[k] = f;
        // On a tie the earlier edge stays, which keeps the result repeatable.
        if (length[k] > length[best])
            best = k;
    }

    uint32_t* v = vertices[best].data();
    uint32_t stripLength = length[best];
    // Taken before the winding fix, because a repeated vertex adds no real triangle.
    const uint32_t covered = stripLength - 2;
    for (uint32_t i = 0; i < covered; ++i)
        m_Done[triangles[best][i]] = 1;

    // An odd first pass leaves every triangle reversed: flip the strip back.
    if (firstPass[best] & 1)
    {
        if (stripLength == 3 || stripLength == 4)
        {
            // Swapping the middle vertices turns both windows over but keeps their vertex sets: 0,
            // 1, 2, 3 gives (0, 1, 2) and (2, 1, 3), while 0, 2, 1, 3 gives (0, 2, 1) and (1, 2,
            // 3).
            std::swap(v[1], v[2]);
        }
        else
        {
            std::reverse(v, v + stripLength);
            // Reversal alone turns the windings only when the length is odd. As the first pass is
            // odd here, an odd difference means an even length, and repeating the first vertex
            // shifts each triangle by one position to make up for it.
            if ((stripLength - firstPass[best]) & 1)
            {
                std::copy_backward(v, v + stripLength, v + stripLength + 1);
                ++stripLength;
            }
        }
    }

    for (uint32_t i = 0; i < stripLength; ++i)
        m_StripIndices.Push(v[i]);
    m_StripLengths.Push(stripLength);
    return covered;
}

void TriangleStripBuilder::ConnectAllStrips()
{
    m_JoinedStrip.clear();
    uint32_t total = 0;
    const uint32_t* strip = m_StripIndices.Flatten();
    const uint32_t* lengths = m_StripLengths.Flatten();
    for (uint32_t s = 0; s < m_StripCount; ++s)
    {
        const uint32_t* begin = strip;
        uint32_t length = lengths[s];
        // Advances by the stored length before any vertex is dropped below, so the next strip's
        // start is not affected.
        strip += length;
        if (s > 0)
        {
            const uint32_t before = total;
            // Repeating the last vertex and the next first one makes the windows across the seam
            // degenerate. Joining 0, 1, 2 with 5, 6, 7 gives 0, 1, 2, 2, 5, 5, 5, 6, 7, where the
            // extra 5 puts the second strip at position 6.
            m_JoinedStrip.push_back(m_JoinedStrip.back());
            m_JoinedStrip.push_back(begin[0]);
            total += 2;
            // Keep the strip's first triangle on an even position.
            if (before & 1)
            {
                // A strip that opens with a repeated vertex can lose one copy instead of gaining
                // another. What remains starts on an odd position, as it did within its own strip.
                if (begin[0] == begin[1])
                {
                    ++begin;
                    --length;
                }
                else
                {
                    m_JoinedStrip.push_back(begin[0]);
                    ++total;
                }
            }
        }
        m_JoinedStrip.insert(m_JoinedStrip.end(), begin, begin + length);
        total += length;
    }
    m_JoinedLength = total;
}

bool TriangleStripBuilder::Compute(TriangleStripResult& result)
{
    const uint32_t triangleCount = static_cast<uint32_t>(m_Triangles.size());
    if (triangleCount == 0)
        return false;

    try
    {
        m_Done.assign(triangleCount, 0);
        // Marks start at 0 and the stamp is raised before each candidate, so no triangle looks
        // taken at first.
        m_CandidateMark.assign(triangleCount, 0);
        m_CandidateStamp = 0;
        // Room for the longest strip plus the vertex a winding fix may repeat.
        for (int k = 0; k < 3; ++k)
        {
            m_CandidateVertices[k].assign(triangleCount + 5, 0);
            m_CandidateTriangles[k].assign(triangleCount + 2, 0);
        }
        m_StripIndices.Clear();
        m_StripLengths.Clear();
        m_StripCount = 0;

        std::vector<uint32_t> connectivity(triangleCount);
        for (uint32_t t = 0; t < triangleCount; ++t)
        {
            uint32_t linked = 0;
            for (int e = 0; e < 3; ++e)
                linked += m_Triangles[t].link[e] != kOpenEdge ? 1 : 0;
            // From 0 to 3 linked neighbours. Sorting these upwards starts strips at poorly linked
            // triangles, which are easily left stranded otherwise; equal counts keep list order.
            connectivity[t] = linked;
        }
        RadixSort sorter;
        const uint32_t* order = sorter.Sort(connectivity.data(), triangleCount, true);

        uint32_t covered = 0, next = 0;
        while (covered < triangleCount)
        {
            // Done flags are only set during this loop, so next never has to go back.
            while (next < triangleCount && m_Done[order[next]])
                ++next;
            if (next == triangleCount)
                break;
            covered += BuildBestStrip(order[next]);
            ++m_StripCount;
        }

        ConnectAllStrips();
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }

    result.stripCount = 1;
    // Points at the builder's own members, so another Compute overwrites what an earlier result
    // refers to.
    result.stripLengths = &m_JoinedLength;
    result.stripIndices = m_JoinedStrip.data();
    return true;
}

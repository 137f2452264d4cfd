#pragma once
// Turns an indexed triangle list into triangle strips and joins them into one
// strip with degenerate triangles, keeping every triangle's winding.
//
// Init links the triangles across their shared edges and fails when an edge is
// shared by more than two triangles (the mesh then stays a list). Neighbours
// wound in opposite senses are not linked, so no triangle is turned over.
// Compute grows strips greedily, starting each from the least connected
// triangle not yet used, tries all three edges of the start triangle, grows in
// both directions, and joins the strips. The same list always gives the same strip.
#include <cstdint>
#include <vector>

// Stable LSD radix sort of 32-bit keys that answers an order (key indices in
// ascending key order). The order survives between sorts of the same number of
// keys and ties keep it, so sorting by several keys is done least significant
// key first.
class RadixSort
{
public:
    RadixSort() : m_PreviousCount(0) {}

    // Keys compare as signed 32-bit numbers when signedKeys is set. The
    // answer stays valid until the next Sort.
    const uint32_t* Sort(const uint32_t* keys, uint32_t count, bool signedKeys);

private:
    std::vector<uint32_t> m_Order;
    std::vector<uint32_t> m_Scratch;
    uint32_t m_PreviousCount;
};

// A growable array of 32-bit values held as a chain of blocks: the first block
// has the capacity given at creation, each further block twice the capacity of
// the one before. Growing never moves what was pushed; Flatten copies the
// blocks in order into one buffer.
class GrowableIntArray
{
public:
    explicit GrowableIntArray(uint32_t firstBlockBytes = 4096);
    ~GrowableIntArray();
    GrowableIntArray(const GrowableIntArray&) = delete;
    GrowableIntArray& operator=(const GrowableIntArray&) = delete;

    // Throws std::bad_alloc when a new block cannot be had.
    void Push(uint32_t value);
    // The number of values pushed.
    uint32_t GetSize() const;
    // The last value pushed; the array must not be empty.
    uint32_t Back() const;
    // Forgets the values, keeping the first block.
    void Clear();
    // All values in order, in a buffer of the array's own (replacing one
    // flattened before), or into the caller's buffer of GetSize() values.
    const uint32_t* Flatten();
    void Flatten(uint32_t* destination) const;

private:
    struct Block
    {
        Block* next;
        uint32_t* values;
        uint32_t used;     // bytes
        uint32_t capacity; // bytes
    };
    static Block* NewBlock(uint32_t capacity);

    Block* m_First;
    Block* m_Last;
    std::vector<uint32_t> m_Flat;
};

// What Compute hands back; the pointers live as long as the builder.
struct TriangleStripResult
{
    uint32_t stripCount;
    const uint32_t* stripLengths;
    const uint32_t* stripIndices;
};

class TriangleStripBuilder
{
public:
    TriangleStripBuilder() : m_StripCount(0) {}

    // indices holds 3 * triangleCount vertex indices. False when there are no
    // triangles or they cannot be linked (an edge of three or more triangles).
    bool Init(uint32_t triangleCount, const uint32_t* indices);
    // The single joined strip; false without a successful Init.
    bool Compute(TriangleStripResult& result);

private:
    enum
    {
        kOpenEdge = 0xFFFFFFFFu,
        kLinkTriangleMask = 0x3FFFFFFFu,
        kLinkEdgeShift = 30
    };

    // Edge 0 = (p, q), edge 1 = (p, r), edge 2 = (q, r). A link is kOpenEdge or
    // the neighbour's index with the neighbour's edge number in bits 30-31.
    struct AdjacentTriangle
    {
        uint32_t vertex[3];
        uint32_t link[3];
    };

    static int FindEdge(const AdjacentTriangle& triangle, uint32_t a, uint32_t b);
    static uint32_t OppositeVertex(const AdjacentTriangle& triangle, uint32_t a, uint32_t b);
    // Whether the edge, followed in the triangle's winding order, leaves from a.
    static bool EdgeStartsAt(const AdjacentTriangle& triangle, int edge, uint32_t a);

    bool IsTaken(uint32_t triangle) const
    {
        return m_Done[triangle] != 0 || m_CandidateMark[triangle] == m_CandidateStamp;
    }
    uint32_t TrackStrip(uint32_t triangle, uint32_t a, uint32_t b, uint32_t* vertices, uint32_t* triangles);
    uint32_t BuildBestStrip(uint32_t start);
    void ConnectAllStrips();

    std::vector<AdjacentTriangle> m_Triangles;
    // Triangles in a finished strip.
    std::vector<uint8_t> m_Done;
    // Triangles taken by the candidate being grown: those whose mark equals the stamp.
    std::vector<uint32_t> m_CandidateMark;
    uint32_t m_CandidateStamp = 0;
    // Per start-edge candidate: its strip vertices and the triangles it covers.
    std::vector<uint32_t> m_CandidateVertices[3];
    std::vector<uint32_t> m_CandidateTriangles[3];

    GrowableIntArray m_StripIndices;
    GrowableIntArray m_StripLengths;
    uint32_t m_StripCount;
    std::vector<uint32_t> m_JoinedStrip;
    uint32_t m_JoinedLength = 0;
};

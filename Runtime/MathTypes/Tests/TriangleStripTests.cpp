/*
 * Tests conversion between triangle lists and strips, and the RadixSort and GrowableIntArray
 * helpers. Exact tables pin small inputs, while larger meshes go through TriangleListToStrip and
 * back and are compared as canonical triangle sets, since stripping may reorder triangles and
 * rotate their corners. Failure cases check that the destination keeps its old contents. The
 * builder is also driven directly, where Init has to succeed before Compute can.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "Runtime/MathTypes/TriangleStrip.h"
#include "Runtime/MathTypes/TriangleStripBuilder.h"

namespace
{
typedef std::vector<uint32_t> Indices;

// Triangles rotated to start at their smallest index (winding kept), sorted.
std::vector<std::array<uint32_t, 3>> CanonicalTriangles(const Indices& list)
{
    std::vector<std::array<uint32_t, 3>> triangles;
    // One or two leftover indices at the end are ignored, as the list-to-strip conversion does.
    for (size_t i = 0; i + 2 < list.size(); i += 3)
    {
        std::array<uint32_t, 3> t = {list[i], list[i + 1], list[i + 2]};
        // Rotation keeps the cyclic order, so {3, 2, 1} becomes {1, 3, 2} and stays distinct from
        // {1, 2, 3}. Sorting the corners instead would hide a flipped triangle.
        std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
        triangles.push_back(t);
    }
    // Duplicates are kept, so a triangle emitted twice still makes the comparison fail.
    std::sort(triangles.begin(), triangles.end());
    return triangles;
}

Indices StripToList(const Indices& strip)
{
    // Indices are narrowed to 16 bits, so test meshes must stay below 65536 vertices; the 33x7
    // grid has 34 * 8 = 272.
    std::vector<uint16_t> strip16(strip.begin(), strip.end());
    Indices list;
    StripToTriangleList(strip16.data(), static_cast<int>(strip16.size()), list);
    return list;
}

// A grid of quads, two consistently wound triangles each.
Indices Grid(uint32_t width, uint32_t height)
{
    Indices list;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
        {
            // A row has width + 1 vertices. Grid(1, 1) gives a, b, c, d = 0, 1, 2, 3 and the list
            // {0, 1, 2, 2, 1, 3}, whose shared edge runs 1 to 2 in one triangle and 2 to 1 in the
            // other.
            uint32_t a = y * (width + 1) + x, b = a + 1, c = a + width + 1, d = c + 1;
            list.insert(list.end(), {a, b, c, c, b, d});
        }
    return list;
}

// A closed cube of 8 shared corners: every edge has two triangles.
Indices Cube()
{
    // Twelve triangles, two per face, share 18 edges, so this mesh has no open border.
    return {0, 2, 1, 1, 2, 3, 4, 5, 6, 6, 5, 7, 0, 1, 4, 4, 1, 5,
            2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 5, 3, 7};
}

TEST(MathTriangleStrip, StripToTriangleList)
{
    struct Case
    {
        const char* name;
        Indices strip;
        Indices list;
    };
    // In "joined strips" the windows at positions 1 to 5 each repeat an index and vanish. The
    // second triangle starts at position 6, which is even, so it keeps its order as {5, 3, 4}.
    const Case cases[] = {
        {"one triangle", {0, 1, 2}, {0, 1, 2}},
        {"odd triangle swaps its first two", {0, 1, 2, 3}, {0, 1, 2, 2, 1, 3}},
        {"degenerate window", {0, 1, 1, 2}, {}},
        {"too short", {0, 1}, {}},
        {"joined strips", {2, 0, 1, 1, 5, 5, 5, 3, 4}, {2, 0, 1, 5, 3, 4}},
        {"fan-like strip", {0, 1, 2, 3, 4}, {0, 1, 2, 2, 1, 3, 2, 3, 4}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(StripToList(c.strip), c.list) << c.name;
        std::vector<uint16_t> strip16(c.strip.begin(), c.strip.end());
        int count = static_cast<int>(c.strip.size());
        EXPECT_EQ(CountTrianglesInStrip(strip16.data(), count), static_cast<int>(c.list.size() / 3))
            << c.name;
        EXPECT_EQ(CountTrianglesInStrip(c.strip.data(), count), static_cast<int>(c.list.size() / 3))
            << c.name;
    }

    // The repeated 2 removes the windows at positions 1 and 2. The one at position 3 is odd, so
    // {2, 3, 4} comes out as {3, 2, 4}.
    const uint16_t strip[] = {0, 1, 2, 2, 3, 4};
    EXPECT_EQ(CountTrianglesInStrip(strip, 6), 2);

    // Conversion to a list appends, so the three old entries must survive.
    Indices existing = {9, 9, 9};
    StripToTriangleList(strip, 6, existing);
    EXPECT_EQ(existing, (Indices{9, 9, 9, 0, 1, 2, 3, 2, 4}));
}

TEST(MathTriangleStrip, ListToStripKnownResults)
{
    struct Case
    {
        const char* name;
        Indices list;
        Indices strip;
    };
    const Case cases[] = {
        {"one triangle keeps its winding", {0, 1, 2}, {2, 0, 1}},
        // Edges (0, 1) and (1, 2) both give 4 vertices; the first tried wins.
        {"two triangles sharing an edge", {0, 1, 2, 2, 1, 3}, {3, 2, 1, 0}},
        // The second strip starts on an odd position, so its first index is repeated.
        {"two separate triangles", {0, 1, 2, 3, 4, 5}, {2, 0, 1, 1, 5, 5, 5, 3, 4}},
        {"trailing indices ignored", {0, 1, 2, 7, 8}, {2, 0, 1}},
    };
    for (const Case& c : cases)
    {
        // The old content must be gone afterwards: success replaces the strip, unlike the
        // appending conversion to a list.
        Indices strip = {42};
        ASSERT_TRUE(TriangleListToStrip(c.list.data(), static_cast<int>(c.list.size()), strip)) << c.name;
        EXPECT_EQ(strip, c.strip) << c.name;
    }
}

TEST(MathTriangleStrip, ListToStripFailuresLeaveDestination)
{
    struct Case
    {
        const char* name;
        Indices list;
    };
    // The first two lists put three triangles on one edge, which the conversion refuses. The last
    // two hold fewer than three indices and are turned down before any index is read.
    const Case cases[] = {
        {"three triangles on one edge", {0, 1, 2, 1, 0, 3, 0, 1, 4}},
        {"edge shared inside a larger mesh", {0, 1, 2, 2, 1, 3, 1, 2, 4, 5, 6, 7}},
        {"no triangles", {}},
        {"fewer than three indices", {0, 1}},
    };
    for (const Case& c : cases)
    {
        Indices strip = {7, 8, 9};
        EXPECT_FALSE(TriangleListToStrip(c.list.data(), static_cast<int>(c.list.size()), strip)) << c.name;
        EXPECT_EQ(strip, (Indices{7, 8, 9})) << c.name;
    }
}

TEST(MathTriangleStrip, ListStripRoundTripKeepsTrianglesAndWinding)
{
    // A fixed seed repeats the same shuffles on each run, so a failure can be reproduced.
    std::mt19937 rng(5);
    Indices soup;
    for (uint32_t t = 0; t < 40; ++t)
    {
        // Each triangle has three corners of its own, so no edge is shared and the strip must join
        // 40 separate pieces.
        Indices corners = {t * 3, t * 3 + 1, t * 3 + 2};
        std::shuffle(corners.begin(), corners.end(), rng);
        soup.insert(soup.end(), corners.begin(), corners.end());
    }
    // Every other quad of a grid turned over: neighbours across the seams are wound oppositely.
    Indices mixed = Grid(6, 4);
    // Twelve indices are two quads, and swapping the first two corners of both triangles turns a
    // quad over. With six quads per row, columns 0, 2 and 4 are turned in each row, so windings
    // clash between horizontal neighbours.
    for (size_t i = 0; i < mixed.size(); i += 12)
    {
        std::swap(mixed[i], mixed[i + 1]);
        std::swap(mixed[i + 3], mixed[i + 4]);
    }
    struct Case
    {
        const char* name;
        Indices list;
    };
    const Case cases[] = {
        {"shared edge running the same way", {0, 1, 2, 1, 2, 3}},
        {"grid with turned-over quads", mixed},
        {"1x1 grid", Grid(1, 1)},
        {"grid 2x3", Grid(2, 3)},
        {"grid 10x10", Grid(10, 10)},
        {"grid 33x7", Grid(33, 7)},
        {"closed cube", Cube()},
        {"separate triangles", soup},
    };
    for (const Case& c : cases)
    {
        Indices strip;
        ASSERT_TRUE(TriangleListToStrip(c.list.data(), static_cast<int>(c.list.size()), strip)) << c.name;
        // Both sides are made canonical because the strip may visit triangles in another order and
        // start them at another corner.
        EXPECT_EQ(CanonicalTriangles(StripToList(strip)), CanonicalTriangles(c.list)) << c.name;
        EXPECT_EQ(CountTrianglesInStrip(strip.data(), static_cast<int>(strip.size())),
                  static_cast<int>(c.list.size() / 3))
            << c.name;
    }

    // Connected meshes gain from stripping: far fewer indices than the list.
    Indices grid = Grid(10, 10), strip;
    ASSERT_TRUE(TriangleListToStrip(grid.data(), static_cast<int>(grid.size()), strip));
    // The list has 10 * 10 * 6 = 600 indices, so the strip must stay under 300, joins included.
    EXPECT_LT(strip.size(), grid.size() / 2);
}

TEST(MathTriangleStrip, BuilderIsDeterministic)
{
    Indices grid = Grid(12, 9), first, second;
    ASSERT_TRUE(TriangleListToStrip(grid.data(), static_cast<int>(grid.size()), first));
    ASSERT_TRUE(TriangleListToStrip(grid.data(), static_cast<int>(grid.size()), second));
    EXPECT_EQ(first, second);

    TriangleStripBuilder builder;
    TriangleStripResult result;
    EXPECT_FALSE(builder.Compute(result)) << "no adjacency yet";
    // Init takes the number of triangles, not of indices.
    ASSERT_TRUE(builder.Init(static_cast<uint32_t>(grid.size() / 3), grid.data()));
    ASSERT_TRUE(builder.Compute(result));
    ASSERT_EQ(result.stripCount, 1u);
    // Driving the builder by hand must give the same single strip as TriangleListToStrip, which
    // wraps these same calls.
    EXPECT_EQ(Indices(result.stripIndices, result.stripIndices + result.stripLengths[0]), first);
}

TEST(MathRadixSort, OrdersAreStableAndSigned)
{
    struct Case
    {
        const char* name;
        std::vector<int32_t> keys;
        bool signedKeys;
        Indices order;
    };
    // Expected values are positions in the key array, not sorted keys: for {5, -1, 3} the order
    // {1, 2, 0} names -1, 3, 5.
    const Case cases[] = {
        {"signed", {5, -1, 3}, true, {1, 2, 0}},
        {"ties keep their order", {2, 2, 1}, true, {2, 0, 1}},
        {"already sorted", {-7, 0, 0, 9}, true, {0, 1, 2, 3}},
        {"negatives of every size", {-1, -65536, 1 << 30, -(1 << 30), 0}, true, {3, 1, 0, 4, 2}},
        {"unsigned puts the top bit last", {static_cast<int32_t>(0x80000000u), 1}, false, {1, 0}},
        {"signed puts the top bit first", {1, static_cast<int32_t>(0x80000000u)}, true, {1, 0}},
        {"multi-byte keys", {0x0102, 0x0201, 0x0101, 0x0202}, true, {2, 0, 1, 3}},
    };
    for (const Case& c : cases)
    {
        RadixSort sorter;
        // Conversion to unsigned keeps the bit pattern, so -1 becomes 0xFFFFFFFF; the signedKeys
        // flag alone decides how the top bit sorts.
        std::vector<uint32_t> keys(c.keys.begin(), c.keys.end());
        const uint32_t* order = sorter.Sort(keys.data(), static_cast<uint32_t>(keys.size()), c.signedKeys);
        EXPECT_EQ(Indices(order, order + keys.size()), c.order) << c.name;
    }
}

TEST(MathRadixSort, SortsBySeveralKeysLeastSignificantFirst)
{
    // (major, minor) pairs; sorting by minor, then by major, orders by (major, minor).
    const uint32_t minor[] = {3, 1, 2, 1, 0};
    const uint32_t major[] = {1, 1, 0, 0, 1};
    RadixSort sorter;
    // The sorter carries its order into the next call. Sorting by minor gives 4, 1, 3, 2, 0; the
    // stable sort by major then moves 3 and 2 to the front and leaves 4, 1, 0 behind them.
    sorter.Sort(minor, 5, true);
    const uint32_t* order = sorter.Sort(major, 5, true);
    EXPECT_EQ(Indices(order, order + 5), (Indices{3, 2, 4, 1, 0}));

    // A shorter sort after a longer one must not reuse indices of missing keys.
    const uint32_t shorter[] = {9, 8, 7};
    order = sorter.Sort(shorter, 3, true);
    EXPECT_EQ(Indices(order, order + 3), (Indices{2, 1, 0}));
}

TEST(MathGrowableIntArray, BlocksKeepValuesInOrder)
{
    // An 8-byte first block: pushes spill into blocks of 16, 32 and 64 bytes.
    GrowableIntArray array(8);
    // The first three blocks hold 2 + 4 + 8 = 14 values, so 20 pushes reach into the fourth.
    for (uint32_t i = 0; i < 20; ++i)
    {
        array.Push(i * 7);
        EXPECT_EQ(array.Back(), i * 7);
    }
    ASSERT_EQ(array.GetSize(), 20u);
    // The two Flatten calls must return the same pointer, or this range would be invalid.
    Indices flat(array.Flatten(), array.Flatten() + 20);
    for (uint32_t i = 0; i < 20; ++i)
        EXPECT_EQ(flat[i], i * 7) << i;

    Indices copy(20);
    // This overload writes into the caller's memory, which needs room for GetSize() values.
    array.Flatten(copy.data());
    EXPECT_EQ(copy, flat);

    // Cleared and refilled past its first block again: only the new values count.
    array.Clear();
    EXPECT_EQ(array.GetSize(), 0u);
    for (uint32_t i = 0; i < 5; ++i)
        array.Push(100 + i);
    EXPECT_EQ(Indices(array.Flatten(), array.Flatten() + array.GetSize()), (Indices{100, 101, 102, 103, 104}));
}

TEST(MathTriangleStrip, StripifyAndDestripifyNames)
{
    Indices list = {0, 1, 2, 3, 4, 5}, strip = {9};
    EXPECT_EQ(Stripify(list.data(), 6, strip), 1);
    EXPECT_EQ(strip, (Indices{2, 0, 1, 1, 5, 5, 5, 3, 4}));
    Indices triangles;
    Destripify(strip.data(), int(strip.size()), triangles);
    EXPECT_EQ(triangles, (Indices{2, 0, 1, 5, 3, 4}));
    Indices threeOnAnEdge = {0, 1, 2, 1, 0, 3, 0, 1, 4};
    // Failure returns 0 and leaves the strip from the first call in place, as the next check
    // shows.
    EXPECT_EQ(Stripify(threeOnAnEdge.data(), 9, strip), 0);
    EXPECT_EQ(strip, (Indices{2, 0, 1, 1, 5, 5, 5, 3, 4}));
}
} // namespace

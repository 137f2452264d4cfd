/*
 * Converts triangle strips to lists and back, and counts the triangles in a strip. The strip
 * readers slide a three-index window and skip those with a repeated index; the reverse direction
 * goes through TriangleStripBuilder and accepts a single strip.
 */
#include "Runtime/MathTypes/TriangleStrip.h"

#include <cstddef>

#include "Runtime/MathTypes/TriangleStripBuilder.h"

namespace
{
template <typename Index> int CountTriangles(const Index* strip, int count)
{
    int triangles = 0;
    for (int i = 0; i + 2 < count; ++i)
    {
        Index a = strip[i], b = strip[i + 1], c = strip[i + 2];
        if (a != b && a != c && b != c)
            ++triangles;
    }
    return triangles;
}
} // namespace

int CountTrianglesInStrip(const uint16_t* strip, int count)
{
    return CountTriangles(strip, count);
}

int CountTrianglesInStrip(const uint32_t* strip, int count)
{
    return CountTriangles(strip, count);
}

namespace
{
template <typename Index> void AppendStripTriangles(const Index* strip, int count, std::vector<uint32_t>& list)
{
    // Reserves for the upper bound of one triangle per index; the test keeps a negative count from
    // turning into a huge size.
    if (count > 0)
        list.reserve(list.size() + 3 * static_cast<size_t>(count));
    for (int i = 0; i + 2 < count; ++i)
    {
        uint32_t a = strip[i], b = strip[i + 1], c = strip[i + 2];
        if (a == b || a == c || b == c)
            continue;
        // Winding alternates along a strip. Skipped windows still advance i, so parity follows the
        // position, not the triangles emitted.
        if (i & 1)
            list.insert(list.end(), {b, a, c});
        else
            list.insert(list.end(), {a, b, c});
    }
}
} // namespace

void StripToTriangleList(const uint16_t* strip, int count, std::vector<uint32_t>& list)
{
    AppendStripTriangles(strip, count, list);
}

void Destripify(const uint32_t* strip, int count, std::vector<uint32_t>& list)
{
    AppendStripTriangles(strip, count, list);
}

bool TriangleListToStrip(const uint32_t* indices, int count, std::vector<uint32_t>& strip)
{
    if (count < 3)
        return false;
    TriangleStripBuilder builder;
    // The division drops one or two trailing indices.
    if (!builder.Init(static_cast<uint32_t>(count / 3), indices))
        return false;
    TriangleStripResult result;
    if (!builder.Compute(result) || result.stripCount != 1)
        return false;
    // The destination is written after the last check, so a failure leaves it unchanged.
    strip.assign(result.stripIndices, result.stripIndices + result.stripLengths[0]);
    return true;
}

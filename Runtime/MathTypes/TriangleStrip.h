#pragma once
// Conversion between triangle strips and triangle lists. Meshes store strips
// with 16-bit indices; strips are joined with degenerate triangles (windows
// with a repeated index), which carry no area and are skipped when converting
// back. Triangle i of a strip is (s[i], s[i+1], s[i+2]) for even i and
// (s[i+1], s[i], s[i+2]) for odd i, so windings survive the round trip.
#include <cstdint>
#include <vector>

// The windows of three consecutive indices whose three indices all differ
// (0 for fewer than 3 indices).
int CountTrianglesInStrip(const uint16_t* strip, int count);
int CountTrianglesInStrip(const uint32_t* strip, int count);

// Appends the strip's non-degenerate triangles to list (which is not cleared).
void StripToTriangleList(const uint16_t* strip, int count, std::vector<uint32_t>& list);

// Builds one strip from count / 3 triangles. On success strip is replaced by it
// and the answer is true; when the triangles cannot be stripped (an edge shared
// by three triangles, no triangles) strip is left as it was and the answer is false.
bool TriangleListToStrip(const uint32_t* indices, int count, std::vector<uint32_t>& strip);

// The same two conversions under the names the mesh code uses. Destripify
// appends the strip's non-degenerate triangles to list; Stripify answers 1 and
// replaces strip when the count / 3 triangles make exactly one joined strip,
// else 0 with strip unchanged.
inline void Destripify(const uint16_t* strip, int count, std::vector<uint32_t>& list)
{
    StripToTriangleList(strip, count, list);
}
void Destripify(const uint32_t* strip, int count, std::vector<uint32_t>& list);
inline int Stripify(const uint32_t* indices, int count, std::vector<uint32_t>& strip)
{
    return TriangleListToStrip(indices, count, strip) ? 1 : 0;
}

/*
 * Transforms interleaved vertices by one matrix and writes them as a packed stream.
 * TransformVerticesStrided derives a layout and a number of copied words from which channel
 * pointers are null, then calls the table entry compiled for that pair, so its loop tests no
 * pointers. Channel sets that the table cannot express go to TransformVerticesStridedGeneric,
 * which tests each optional pointer for every vertex. Both routes write the channels in the same
 * order without padding.
 */
#include "Runtime/MathTypes/StridedVertexTransform.h"

#include <cstring>

namespace
{
// Column-major storage: m[12] to m[14] hold the translation. The bottom row is not read, so there
// is no divide by w.
inline void TransformPoint(const float (&m)[16], const float* in, float* out)
{
    const float x = in[0], y = in[1], z = in[2];
    out[0] = m[12] + m[0] * x + m[4] * y + m[8] * z;
    out[1] = m[13] + m[1] * x + m[5] * y + m[9] * z;
    out[2] = m[14] + m[2] * x + m[6] * y + m[10] * z;
}

inline void TransformDirection(const float (&m)[16], const float* in, float* out)
{
    const float x = in[0], y = in[1], z = in[2];
    out[0] = m[0] * x + m[4] * y + m[8] * z;
    out[1] = m[1] * x + m[5] * y + m[9] * z;
    out[2] = m[2] * x + m[6] * y + m[10] * z;
}

// Layout and Words are template arguments, so the channel choices below are settled at compile
// time. The loop ends by address, which needs a positive stride whenever begin lies below end.
template <int Layout, int Words>
void TransformStrided(const UInt8* begin, const UInt8* end, const UInt8* copySource, const Matrix4x4f& matrix,
                      UInt8* output, int stride, const UInt8* tangent)
{
    // A local copy cannot alias the output, so the float writes below do not force the elements to
    // be read again for each vertex.
    float m[16];
    std::memcpy(m, matrix.m_Data, sizeof(m));
    // Output is written through a float pointer and must be aligned for float. The sources are
    // read with memcpy and may have any alignment.
    float* out = reinterpret_cast<float*>(output);
    for (const UInt8* source = begin; source < end; source += stride)
    {
        float in[3];
        std::memcpy(in, source, sizeof(in));
        TransformPoint(m, in, out);
        out += 3;
        if constexpr (Layout != kStridedXYZ)
        {
            std::memcpy(in, source + 12, sizeof(in));
            TransformDirection(m, in, out);
            out += 3;
        }
        if constexpr (Words > 0)
        {
            // Colours and UVs move as raw bits in one block. With Words at 0 this branch is not
            // compiled, so copySource may then be null.
            std::memcpy(out, copySource, Words * 4);
            out += Words;
            copySource += stride;
        }
        if constexpr (Layout == kStridedXYZNT)
        {
            float t[4];
            std::memcpy(t, tangent, sizeof(t));
            TransformDirection(m, t, out);
            out[3] = t[3];
            out += 4;
            tangent += stride;
        }
    }
}

} // namespace

#define ZORVA_STRIDED_ROW(layout)                                                                               \
    {                                                                                                           \
        &TransformStrided<layout, 0>, &TransformStrided<layout, 1>, &TransformStrided<layout, 2>,              \
            &TransformStrided<layout, 3>, &TransformStrided<layout, 4>, &TransformStrided<layout, 5>           \
    }
// Indexed [layout][words], so the rows must keep the order of the enum values. The last column, 5,
// is colour (1) plus both UV sets (2 + 2).
StridedTransformRoutine* const StridedTransformTable[kStridedLayoutCount][kStridedMaxCopiedWords + 1] = {
    ZORVA_STRIDED_ROW(kStridedXYZ), ZORVA_STRIDED_ROW(kStridedXYZN), ZORVA_STRIDED_ROW(kStridedXYZNT)};
#undef ZORVA_STRIDED_ROW

void TransformVerticesStrided(const void* position, const void* normal, const void* color, const void* uv0,
                              const void* uv1, const void* tangent, void* output, const Matrix4x4f& matrix,
                              int count, int stride)
{
    if (count <= 0)
        return;
    // Colour with second UVs counts 3 words, but a block of 3 read from the colour would run into
    // whatever follows it, not the second UVs. A tangent without a normal would select kStridedXYZ
    // and be dropped.
    if ((color && uv1 && !uv0) || (tangent && !normal))
    {
        TransformVerticesStridedGeneric(position, normal, color, uv0, uv1, tangent, output, matrix, count, stride);
        return;
    }
    // Colour and first UVs give 1 + 2 = 3 words read from the colour pointer; second UVs alone
    // give 2 words read from uv1. The given channels must therefore follow each other without
    // gaps.
    const int words = (color ? 1 : 0) + (uv0 ? 2 : 0) + (uv1 ? 2 : 0);
    const void* copySource = color ? color : (uv0 ? uv0 : uv1);
    const int layout = normal ? (tangent ? kStridedXYZNT : kStridedXYZN) : kStridedXYZ;
    const UInt8* begin = static_cast<const UInt8*>(position);
    StridedTransformTable[layout][words](begin, begin + count * stride, static_cast<const UInt8*>(copySource), matrix,
                                         static_cast<UInt8*>(output), stride, static_cast<const UInt8*>(tangent));
}

// Each channel advances its own pointer, so offsets between channels do not matter. A null channel
// takes no output bytes; with all six given, a vertex takes 12 + 12 + 4 + 8 + 8 + 16 = 60.
void TransformVerticesStridedGeneric(const void* position, const void* normal, const void* color, const void* uv0,
                                     const void* uv1, const void* tangent, void* output, const Matrix4x4f& matrix,
                                     int count, int stride)
{
    const UInt8* p = static_cast<const UInt8*>(position);
    const UInt8* n = static_cast<const UInt8*>(normal);
    const UInt8* c = static_cast<const UInt8*>(color);
    const UInt8* t0 = static_cast<const UInt8*>(uv0);
    const UInt8* t1 = static_cast<const UInt8*>(uv1);
    const UInt8* t = static_cast<const UInt8*>(tangent);
    UInt8* out = static_cast<UInt8*>(output);
    for (int i = 0; i < count; ++i)
    {
        Vector3f in, result;
        std::memcpy(&in, p, 12);
        matrix.TransformPoint3x4(in, result);
        std::memcpy(out, &result, 12);
        out += 12;
        p += stride;
        if (n)
        {
            std::memcpy(&in, n, 12);
            matrix.TransformDirection(in, result);
            std::memcpy(out, &result, 12);
            out += 12;
            n += stride;
        }
        if (c)
        {
            std::memcpy(out, c, 4);
            out += 4;
            c += stride;
        }
        if (t0)
        {
            std::memcpy(out, t0, 8);
            out += 8;
            t0 += stride;
        }
        if (t1)
        {
            std::memcpy(out, t1, 8);
            out += 8;
            t1 += stride;
        }
        if (t)
        {
            float w;
            std::memcpy(&in, t, 12);
            std::memcpy(&w, t + 12, 4);
            matrix.TransformDirection(in, result);
            std::memcpy(out, &result, 12);
            std::memcpy(out + 12, &w, 4);
            out += 16;
            t += stride;
        }
    }
}

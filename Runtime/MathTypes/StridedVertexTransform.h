#pragma once
// Transforms of interleaved vertices by one matrix into packed output, for the
// dynamic batching of small meshes. The source is one record per vertex,
// stride bytes apart, holding the mesh channels in channel order; each
// channel pointer points at its data in the first vertex, null for a channel
// that is not wanted. The output vertex holds, each only when its pointer was
// given: position (3 floats, by the whole matrix), normal (3 floats, by the
// upper 3x3), colour (4 bytes), first UVs (8 bytes), second UVs (8 bytes),
// tangent (xyz by the upper 3x3, w copied). Nothing is renormalised and
// colour bytes keep their stored order. Pure functions, any thread.
#include "Runtime/MathTypes/Matrix4x4.h"
#include "Runtime/Utilities/BaseTypes.h"

// position must not be null. Picks one of the routines below by layout, or the
// generic form when the copied words are not contiguous in the stream (colour
// and second UVs without first UVs) or a tangent comes without a normal. The
// normal, when given, must lie 12 bytes after the position.
void TransformVerticesStrided(const void* position, const void* normal, const void* color, const void* uv0,
                              const void* uv1, const void* tangent, void* output, const Matrix4x4f& matrix,
                              int count, int stride);
// The same result for any combination of channels.
void TransformVerticesStridedGeneric(const void* position, const void* normal, const void* color, const void* uv0,
                                     const void* uv1, const void* tangent, void* output, const Matrix4x4f& matrix,
                                     int count, int stride);

// One routine per layout and number of 32-bit words copied after the
// transformed position (and normal): reads the position at the source, the
// normal 12 bytes after it, the words at the copy source and the tangent at its
// own source, all advancing by stride, while the source is below the end.
typedef void StridedTransformRoutine(const UInt8* begin, const UInt8* end, const UInt8* copySource,
                                     const Matrix4x4f& matrix, UInt8* output, int stride, const UInt8* tangent);

enum StridedTransformLayout
{
    kStridedXYZ = 0,
    kStridedXYZN = 1,
    kStridedXYZNT = 2,
    kStridedLayoutCount = 3,
    kStridedMaxCopiedWords = 5,
};

extern StridedTransformRoutine* const StridedTransformTable[kStridedLayoutCount][kStridedMaxCopiedWords + 1];

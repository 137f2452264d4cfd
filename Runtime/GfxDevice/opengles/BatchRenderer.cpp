/*
 * Collects mesh draws that share a pass and supplies the routines that merge their geometry. Add
 * queues an instance or draws it directly, and Flush passes the queue to the renderer hooks as one
 * single or one multiple draw. The append functions are separate from that queue: one copies index
 * ranges into the process-wide index buffer, the other writes transformed vertices and rebased
 * indices through the caller's cursors. Both go through AppendIndices, which keeps joined strips
 * correctly wound. The last pass is not drawn until somebody calls Flush, since the destructor
 * only frees the array.
 */
#include "Runtime/GfxDevice/opengles/BatchRenderer.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCaps.h"
#include "Runtime/MathTypes/StridedVertexTransform.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
BatchIndexBuffer gBatchIndexBuffer;

// Reads one channel of consecutive vertices, interleaved or as its own array.
struct ChannelReader
{
    // Null marks a channel the source does not supply; TransformVertex then skips it.
    const UInt8* data = nullptr;
    int step = 0;

    const UInt8* At(int vertex) const { return data + vertex * step; }
};

// The bytes of a skipped channel stay unwritten in out. Sources are read through memcpy, so they
// may have any alignment.
void TransformVertex(const Matrix4x4f& xform, const ChannelReader (&sources)[kGfxChannelCount],
                     const int (&offsets)[kGfxChannelCount], int vertex, UInt8* out)
{
    if (sources[kGfxChannelVertex].data)
    {
        Vector3f position;
        std::memcpy(&position, sources[kGfxChannelVertex].At(vertex), sizeof(position));
        xform.TransformPoint3x4(position, *reinterpret_cast<Vector3f*>(out + offsets[kGfxChannelVertex]));
    }
    if (sources[kGfxChannelNormal].data)
    {
        Vector3f normal;
        std::memcpy(&normal, sources[kGfxChannelNormal].At(vertex), sizeof(normal));
        xform.TransformDirection(normal, *reinterpret_cast<Vector3f*>(out + offsets[kGfxChannelNormal]));
    }
    if (sources[kGfxChannelColor].data)
    {
        const UInt8* color = sources[kGfxChannelColor].At(vertex);
        UInt8* destination = out + offsets[kGfxChannelColor];
        std::memcpy(destination, color, 4);
        // Swaps the first and third bytes: (10, 20, 30, 40) is stored as (30, 20, 10, 40).
        if (gGraphicsCaps.needsToSwizzleVertexColors)
        {
            destination[0] = color[2];
            destination[2] = color[0];
        }
    }
    for (int channel = kGfxChannelTexCoord0; channel <= kGfxChannelTexCoord1; ++channel)
    {
        if (sources[channel].data)
            std::memcpy(out + offsets[channel], sources[channel].At(vertex), 8);
    }
    if (sources[kGfxChannelTangent].data)
    {
        float tangent[4];
        std::memcpy(tangent, sources[kGfxChannelTangent].At(vertex), sizeof(tangent));
        Vector3f direction;
        xform.TransformDirection(Vector3f(tangent), direction);
        float* destination = reinterpret_cast<float*>(out + offsets[kGfxChannelTangent]);
        destination[0] = direction.x;
        destination[1] = direction.y;
        destination[2] = direction.z;
        // The fourth component is not part of the direction, so it passes through untransformed.
        destination[3] = tangent[3];
    }
}

// Indices of one sub-mesh, rebased by delta; strips joined to what was written before.
int AppendIndices(UInt16* out, const UInt16* source, int count, bool strip, bool joinStrip, int delta)
{
    // Returns the number of indices written, at most count + 3: two for the join and one for an
    // odd length. Rebased values are cut to 16 bits, so index plus delta has to stay within 0 to
    // 65535.
    int written = 0;
    if (strip && joinStrip && count > 0)
    {
        // Reads the index just before out, so joinStrip may be set only when something was already
        // written there. A strip ending in 3 followed by one starting with 4 gives 3, 3, 4, 4.
        out[written] = out[written - 1];
        ++written;
        out[written++] = static_cast<UInt16>(source[0] + delta);
    }
    for (int i = 0; i < count; ++i)
        out[written++] = static_cast<UInt16>(source[i] + delta);
    // Keeps the running total even. A joined strip of 5 adds 2 + 5 + 1 = 8 indices, so the
    // following strip again starts at an even position and its triangles face the same way.
    if (strip && (count & 1))
    {
        out[written] = out[written - 1];
        ++written;
    }
    return written;
}
} // namespace

BatchRenderer::BatchRenderer() : m_Instances(nullptr), m_Count(0), m_Capacity(0), m_Pass(nullptr) {}

BatchRenderer::~BatchRenderer()
{
    delete[] m_Instances;
}

void BatchRenderer::Add(Renderer* renderer, int subsetIndex, const Tintlore::Pass* pass,
                        const Matrix4x4f& xform, int xformType)
{
    // Must run before m_Pass is overwritten, because Flush draws the queued instances with the old
    // value.
    if (pass != m_Pass)
        Flush();
    m_Pass = pass;

    const RendererDrawHooks& hooks = GetRendererDrawHooks();
    const bool texGen = gGfxDevice && (gGfxDevice->HasTexGenPosition() || gGfxDevice->HasTexGenNormal());
    if (texGen || hooks.getRendererType(*renderer) != kRendererTypeMesh)
    {
        // The matrix has to be set first; the render hook is not given one.
        hooks.applyObjectMatrix(xform, xformType);
        hooks.render(*renderer, subsetIndex, pass);
        return;
    }

    // Doubling takes the capacity through 1, 2, 4, 8, so a long run of adds copies the array only
    // rarely.
    if (m_Count == m_Capacity)
    {
        const int capacity = m_Capacity ? m_Capacity * 2 : 1;
        BatchInstance* grown = new BatchInstance[capacity];
        std::copy(m_Instances, m_Instances + m_Count, grown);
        delete[] m_Instances;
        m_Instances = grown;
        m_Capacity = capacity;
    }
    m_Instances[m_Count++] = BatchInstance{xform, renderer, subsetIndex, xformType};
}

void BatchRenderer::Reserve(int capacity)
{
    // Grows to exactly the requested size and never shrinks. Queued instances are copied over, so
    // this may be called in the middle of a run.
    if (capacity <= m_Capacity)
        return;
    BatchInstance* grown = new BatchInstance[capacity];
    std::copy(m_Instances, m_Instances + m_Count, grown);
    delete[] m_Instances;
    m_Instances = grown;
    m_Capacity = capacity;
}

void BatchRenderer::Flush()
{
    if (m_Count == 0)
        return;
    const RendererDrawHooks& hooks = GetRendererDrawHooks();
    // A lone instance needs its matrix applied here. For several, the hook receives the whole
    // array with the matrices in it.
    if (m_Count == 1)
    {
        const BatchInstance& instance = m_Instances[0];
        hooks.applyObjectMatrix(instance.xform, instance.xformType);
        hooks.renderSingle(*instance.renderer, instance.subsetIndex, m_Pass);
    }
    else
    {
        hooks.renderMultiple(m_Instances, m_Count, m_Pass);
    }
    // Only the count is cleared; the array is kept for the next run. The queue must stay intact
    // until the hook has returned, as the hook reads it in place.
    m_Count = 0;
    m_Pass = nullptr;
}

BatchIndexBuffer& EnsureBatchIndexBuffer()
{
    // Allocates on first use, 12,288 indices. A later call leaves indexCount as it is, so starting
    // a new batch means resetting the count outside this function.
    if (!gBatchIndexBuffer.indices)
    {
        gBatchIndexBuffer.indices = new UInt16[BatchIndexBuffer::kCapacityBytes / 2];
        gBatchIndexBuffer.indexCount = 0;
    }
    return gBatchIndexBuffer;
}

void FreeBatchIndexBuffer()
{
    delete[] gBatchIndexBuffer.indices;
    // Clearing the pointer lets the next EnsureBatchIndexBuffer allocate again and makes a second
    // free harmless.
    gBatchIndexBuffer.indices = nullptr;
    gBatchIndexBuffer.indexCount = 0;
}

int AppendBatchIndices(BatchIndexBuffer& buffer, const SubMesh& subMesh, const void* indexData)
{
    const bool strip = subMesh.isTriStrip != 0;
    const int count = static_cast<int>(subMesh.indexCount);
    // Reserves for the worst case of AppendIndices, even for plain triangles. With 12,000 indices
    // stored, 285 more just fit (12,288 x 2 = 24,576 bytes) and 286 are refused.
    if ((buffer.indexCount + count + 3) * 2 > BatchIndexBuffer::kCapacityBytes)
    {
        AssertString("AppendBatchIndices: the batch index buffer is full");
        return 0;
    }
    const UInt16* source =
        reinterpret_cast<const UInt16*>(static_cast<const UInt8*>(indexData) + subMesh.firstByte);
    // Delta is 0 because the meshes share one vertex buffer and their indices already point into
    // it.
    buffer.indexCount +=
        AppendIndices(buffer.indices + buffer.indexCount, source, count, strip, buffer.indexCount > 0, 0);
    return static_cast<int>(subMesh.vertexCount);
}

void AppendBatchGeometry(UInt8*& vertexCursor, UInt16*& indexCursor, int& baseVertex, int& indexCount,
                         const Matrix4x4f& xform, Mesh& mesh, int subMeshIndex,
                         const VertexChannelAssigns& channels, int stride)
{
    const MeshDrawHooks& hooks = GetMeshDrawHooks();
    const UInt32 wanted = channels.GetSourceMap();
    UInt32 missing = 0;
    VBO* vbo = hooks.getSharedVBO(mesh, wanted, missing);
    if (!vbo)
        return;
    VertexStreamData streams;
    const int sourceStride = vbo->MapVertexStreamForRead(streams);
    const SubMesh& subMesh = hooks.getSubMesh(mesh, subMeshIndex);
    // Mapping has already happened, so this exit must unmap and report the read just like the
    // normal one.
    if (!streams.indices)
    {
        vbo->UnmapVertexStream();
        vbo->AfterBatchRead();
        return;
    }

    const UInt16* indices =
        reinterpret_cast<const UInt16*>(static_cast<const UInt8*>(streams.indices) + subMesh.firstByte);
    // Moves the sub-mesh's indices from its own vertex range to the place its vertices get in the
    // chunk. With baseVertex 100 and firstVertex 40, index 42 becomes 102.
    const int delta = baseVertex - static_cast<int>(subMesh.firstVertex);
    const int written = AppendIndices(indexCursor, indices, static_cast<int>(subMesh.indexCount),
                                      subMesh.isTriStrip != 0, baseVertex != 0 && indexCount > 0, delta);

    ChannelReader sources[kGfxChannelCount];
    int offsets[kGfxChannelCount] = {};
    int offset = 0;
    for (int channel = 0; channel < kGfxChannelCount; ++channel)
    {
        if (!(wanted & (1u << channel)))
            continue;
        offsets[channel] = offset;
        // Advances even when the source lacks the channel, so the later channels keep the
        // positions the chunk layout gives them.
        offset += ShaderChannelSize(channel);
        if (!streams.channels[channel])
        {
            ConsolePrintf("chns: %d req: %d\n", 1 << channel, wanted);
            continue;
        }
        // A source stride of 0 means separate arrays, each packed at its channel's own size.
        const int step = sourceStride ? sourceStride : ShaderChannelSize(channel);
        sources[channel].data =
            static_cast<const UInt8*>(streams.channels[channel]) + subMesh.firstVertex * step;
        sources[channel].step = step;
    }
    // One interleaved stream holding every wanted channel: the strided transform
    // (its colours are already in the device's byte order).
    bool interleaved = sourceStride != 0 && offset == stride;
    // A single wanted channel without data rules out the strided path; the per-vertex path can
    // skip it.
    for (int channel = 0; channel < kGfxChannelCount; ++channel)
        if ((wanted & (1u << channel)) && !sources[channel].data)
            interleaved = false;
    if (interleaved)
        TransformVerticesStrided(sources[kGfxChannelVertex].data, sources[kGfxChannelNormal].data,
                                 sources[kGfxChannelColor].data, sources[kGfxChannelTexCoord0].data,
                                 sources[kGfxChannelTexCoord1].data, sources[kGfxChannelTangent].data, vertexCursor,
                                 xform, static_cast<int>(subMesh.vertexCount), sourceStride);
    else
        for (UInt32 vertex = 0; vertex < subMesh.vertexCount; ++vertex)
            TransformVertex(xform, sources, offsets, vertex, vertexCursor + vertex * stride);

    // The cursors move only after the vertices are written, because the loop above addresses them
    // from the old vertexCursor.
    indexCursor += written;
    indexCount += written;
    vertexCursor += subMesh.vertexCount * stride;
    baseVertex += static_cast<int>(subMesh.vertexCount);
    vbo->UnmapVertexStream();
    vbo->AfterBatchRead();
}

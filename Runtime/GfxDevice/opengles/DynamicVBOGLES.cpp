// The device's per-frame vertex buffer: chunks live in client memory that only
// grows, and are drawn straight from it.
#include <cstdlib>

#include "Platform/Clock.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/VBOGLES.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Both capacities are in bytes; 8,096 bytes hold 4,048 indices.
const int kInitialVertexCapacity = 32768;
const int kInitialIndexCapacity = 8096;

int ChannelMaskStride(UInt32 channelMask)
{
    // The channels are interleaved without gaps, so the stride is the sum of their sizes: channels
    // of 12 and 4 bytes give 16.
    int stride = 0;
    for (int channel = 0; channel < kGfxChannelCount; ++channel)
    {
        if (channelMask & (1u << channel))
            stride += ShaderChannelSize(channel);
    }
    return stride;
}

// Grows a block to exactly the size; false (block kept) when it cannot be had.
bool GrowBlock(UInt8*& block, int& capacity, int bytes)
{
    if (bytes <= capacity)
        return true;
    // The result goes to a separate pointer because a failed realloc leaves the old block
    // allocated. On success the block may have moved, so addresses taken from it earlier are no
    // longer valid.
    void* grown = std::realloc(block, bytes);
    if (!grown)
        return false;
    block = static_cast<UInt8*>(grown);
    capacity = bytes;
    return true;
}
} // namespace

DynamicGLESVBO::DynamicGLESVBO()
    : m_ChunkChannels(), m_QuadIndices(nullptr),
      m_VertexMemory(static_cast<UInt8*>(std::malloc(kInitialVertexCapacity))),
      m_VertexCapacity(kInitialVertexCapacity),
      m_IndexMemory(static_cast<UInt8*>(std::malloc(kInitialIndexCapacity))),
      m_IndexCapacity(kInitialIndexCapacity), m_RenderMode(kDrawIndexedTriangles)
{
    // A capacity of 0 makes the next GetChunk try again, since realloc on a null block allocates a
    // new one.
    if (!m_VertexMemory)
        m_VertexCapacity = 0;
    if (!m_IndexMemory)
        m_IndexCapacity = 0;
}

DynamicGLESVBO::~DynamicGLESVBO()
{
    // The two blocks come from malloc and realloc and need free; the quad list comes from new[].
    std::free(m_VertexMemory);
    std::free(m_IndexMemory);
    delete[] m_QuadIndices;
}

// Hands out memory for one chunk, to be followed by ReleaseChunk and then DrawChunk. A chunk
// starts at the beginning of the block, so a new one overwrites the last. After a false return the
// writing flag is cleared again and the index pointer, if asked for, is null.
bool DynamicGLESVBO::GetChunk(UInt32 channelMask, UInt32 maxVertices, UInt32 maxIndices, int renderMode,
                              void** outVertices, void** outIndices)
{
    m_IsWriting = true;
    m_RenderMode = renderMode;
    m_LastChunkChannels = channelMask;
    m_LastChunkStride = ChannelMaskStride(channelMask);
    if (outIndices)
        *outIndices = nullptr;

    // The shared quad index list has 16-bit indices for 16,380 quads; more cannot be drawn.
    if (renderMode == kDrawQuads && maxVertices > kMaxDynamicQuadVertices)
    {
        ErrorString(FormatString("Dynamic vertex buffer: %u quad vertices requested, at most %d can be drawn",
                                 maxVertices, kMaxDynamicQuadVertices));
        m_IsWriting = false;
        return false;
    }

    // A request for 0 vertices still reserves room for 8.
    const size_t vertexBytes = static_cast<size_t>(maxVertices ? maxVertices : 8) * m_LastChunkStride;
    // For strides that are multiples of 4, this rounds up to a multiple of 8: 3 vertices of 12
    // bytes take 36, padded to 40.
    const size_t paddedBytes = vertexBytes % 8 ? vertexBytes + 4 : vertexBytes;
    // Capacities are ints, so larger sizes are refused before the cast could overflow.
    if (paddedBytes > 0x7FFFFFFF ||
        !GrowBlock(m_VertexMemory, m_VertexCapacity, static_cast<int>(paddedBytes)))
    {
        m_IsWriting = false;
        return false;
    }
    *outVertices = m_VertexMemory;
    // These modes take no indices from the caller: strips are drawn in vertex order and quads use
    // the shared list.
    if (maxIndices == 0 || renderMode == kDrawTriangleStrip || renderMode == kDrawQuads)
        return true;

    const size_t indexBytes = static_cast<size_t>(maxIndices) * 2;
    if (indexBytes > 0x7FFFFFFF || !GrowBlock(m_IndexMemory, m_IndexCapacity, static_cast<int>(indexBytes)))
    {
        m_IsWriting = false;
        return false;
    }
    if (outIndices)
        *outIndices = m_IndexMemory;
    return true;
}

void DynamicGLESVBO::ReleaseChunk(UInt32 actualVertices, UInt32 actualIndices)
{
    m_IsWriting = false;
    m_LastChunkVertices = actualVertices;
    m_LastChunkIndices = actualIndices;
    const bool indexed = m_RenderMode == kDrawIndexedTriangles || m_RenderMode == kDrawIndexedTriangleStrip;
    // Clearing the channel mask marks the chunk as empty, and DrawChunk then returns at once.
    if (actualVertices == 0 || (indexed && actualIndices == 0))
    {
        m_LastChunkChannels = 0;
        return;
    }
    int offset = 0;
    for (int channel = 0; channel < kGfxChannelCount; ++channel)
    {
        // Addresses are worked out from the current block, and channels outside the mask become
        // null. They hold only until the next GetChunk, which may move the block.
        m_ChunkChannels[channel] = nullptr;
        if (!(m_LastChunkChannels & (1u << channel)))
            continue;
        m_ChunkChannels[channel] = m_VertexMemory + offset;
        offset += ShaderChannelSize(channel);
    }
}

// Draws the released chunk with the counts given to ReleaseChunk. The triangleCount argument goes
// to the statistics only and does not affect what is drawn.
void DynamicGLESVBO::DrawChunk(const VertexChannelAssigns& channels, int triangleCount)
{
    if (m_LastChunkChannels == 0)
        return;
    GfxDeviceGLES& device = *gGfxDevice;
    UInt32 quadIndexCount = 0;
    if (m_RenderMode == kDrawQuads)
    {
        // GetChunk checked the requested maximum; this checks the count actually released, which
        // the caller passes separately.
        if (m_LastChunkVertices > kMaxDynamicQuadVertices)
        {
            ErrorString(FormatString("Dynamic vertex buffer: cannot draw %u quad vertices, at most %d",
                                     m_LastChunkVertices, kMaxDynamicQuadVertices));
            return;
        }
        if (!m_QuadIndices)
        {
            // Built on the first quad draw and kept until destruction. The pattern depends only on
            // the quad number, so it suits any chunk.
            m_QuadIndices = new UInt16[kDynamicQuadCount * 6];
            for (int quad = 0; quad < kDynamicQuadCount; ++quad)
                FillQuadIndices(m_QuadIndices + quad * 6, quad * 4);
        }
        // Whole quads only: a partial quad's indices would name vertices that were not written.
        quadIndexCount = (m_LastChunkVertices / 4) * 6;
    }

    // With no array buffer bound, GL takes the channel pointers as client memory addresses instead
    // of buffer offsets.
    gGL->glBindBuffer(GL_ARRAY_BUFFER, 0);
    // Channels the pass reads but the chunk does not hold.
    const UInt32 missing = channels.GetSourceMap() & ~m_LastChunkChannels;
    SetupClientArrays(device, channels, m_ChunkChannels, m_LastChunkStride, missing);
    device.ApplyTextureMatrices();

    // The measured time covers the GL draw call alone, not the array setup before it.
    const UInt64 start = GetClockTicks();
    switch (m_RenderMode)
    {
    case kDrawIndexedTriangles:
        gGL->glDrawElements(GL_TRIANGLES, m_LastChunkIndices, GL_UNSIGNED_SHORT, m_IndexMemory);
        break;
    case kDrawTriangleStrip:
        gGL->glDrawArrays(GL_TRIANGLE_STRIP, 0, m_LastChunkVertices);
        break;
    case kDrawQuads:
        gGL->glDrawElements(GL_TRIANGLES, quadIndexCount, GL_UNSIGNED_SHORT, m_QuadIndices);
        break;
    case kDrawIndexedTriangleStrip:
        gGL->glDrawElements(GL_TRIANGLE_STRIP, m_LastChunkIndices, GL_UNSIGNED_SHORT, m_IndexMemory);
        break;
    default:
        // An unknown mode draws nothing and so is left out of the frame statistics.
        return;
    }
    device.GetFrameStats().AddDrawCall(triangleCount, m_LastChunkVertices, -1, GetClockTicks() - start);
}

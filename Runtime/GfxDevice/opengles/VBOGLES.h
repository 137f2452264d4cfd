#pragma once
// The OpenGL ES vertex buffers. GLESVBO keeps an interleaved copy of a mesh's
// vertices and uploads it into a GL buffer (or draws it from client memory in
// stream mode 1); where the driver has vertex array objects it caches the
// client-array set-up per set of channels read. DynamicGLESVBO is the device's
// per-frame buffer: chunks written into client memory and drawn from it.
//
// Every draw binds client arrays through SetupClientArrays, which touches only
// arrays whose enable state changes (the device keeps the enabled set).
#include <map>
#include <vector>

#include "Runtime/GfxDevice/opengles/GLESDispatch.h"
#include "Runtime/GfxDevice/opengles/VBO.h"

class GfxDeviceGLES;

// The dynamic buffer's quad index list covers this many quads (vertices up to 65,519).
enum
{
    kDynamicQuadCount = 16380,
    kMaxDynamicQuadVertices = kDynamicQuadCount * 4,
};

// The six indices of quad k (first vertex v = 4k): v+1, v+2, v, v+2, v+3, v.
void FillQuadIndices(UInt16* indices, int firstVertex);

// Binds the arrays the assignments ask for from the streams (pointers, or
// offsets into the bound GL buffer). A target whose feeding channel is in
// missingChannels stays disabled.
void SetupClientArrays(GfxDeviceGLES& device, const VertexChannelAssigns& channels, void* const streams[],
                       int stride, UInt32 missingChannels);

class GLESVBO : public VBO
{
public:
    GLESVBO();
    ~GLESVBO() override;

    void UpdateVertexData(const VertexStreamData& data) override;
    void UpdateIndexData(const VertexStreamData& data) override;
    void DrawVBO(const VertexChannelAssigns& channels, UInt32 firstIndexByte, UInt32 indexCount, int topology,
                 int triangleCount, UInt32 firstVertex, UInt32 vertexCount, UInt32 missingChannels) override;
    void DrawCustomIndexed(const VertexChannelAssigns& channels, const UInt16* indices, UInt32 indexCount,
                           bool strip, int triangleCount, UInt32 reserved0, UInt32 reserved1,
                           UInt32 vertexCount, UInt32 missingChannels) override;
    void Cleanup() override;
    void Recreate() override;
    bool MapVertexStream(VertexStreamData& out) override;
    void UnmapVertexStream() override;
    bool IsVertexBufferLost() const override;
    int MapVertexStreamForRead(VertexStreamData& out) override;
    bool GetVertexStreams(VertexStreamData& out) override;
    void AfterBatchRead() override {}
    int GetVertexSize() const override { return m_VertexDataSize; }

    GLuint GetGLBuffer() const { return m_Buffer; }
    int GetCachedVertexArrayCount() const { return static_cast<int>(m_VertexArrays.size()); }

private:
    // indexType: GL_UNSIGNED_SHORT, or GL_UNSIGNED_INT where the device has it.
    void DrawIndexed(const VertexChannelAssigns& channels, const void* indices, GLenum indexType,
                     UInt32 indexCount, bool strip, int triangleCount, UInt32 vertexCount,
                     UInt32 missingChannels);
    void Upload();
    void DropVertexArrays();
    void HandOutRealPointers(VertexStreamData& out) const;

    VertexStreamData m_Streams;
    // Channels present in the copy (an offset of 0 is a present channel).
    UInt32 m_ChannelMask;
    GLuint m_Buffer;
    int m_VertexDataSize;
    UInt8* m_VertexData;
    std::map<UInt32, GLuint> m_VertexArrays;
    bool m_SkipNextUpload;
    // A mesh's 32-bit indices on a device that draws only 16-bit ones: the same
    // indices narrowed at upload (its vertices all fit 16 bits), or nothing
    // when they do not (such a mesh draws nothing, with one error).
    std::vector<UInt16> m_NarrowedIndices;
};

class DynamicGLESVBO : public DynamicVBO
{
public:
    DynamicGLESVBO();
    ~DynamicGLESVBO() override;

    bool GetChunk(UInt32 channelMask, UInt32 maxVertices, UInt32 maxIndices, int renderMode,
                  void** outVertices, void** outIndices) override;
    void ReleaseChunk(UInt32 actualVertices, UInt32 actualIndices) override;
    void DrawChunk(const VertexChannelAssigns& channels, int triangleCount) override;

    int GetVertexCapacity() const { return m_VertexCapacity; }
    int GetIndexCapacity() const { return m_IndexCapacity; }

private:
    void* m_ChunkChannels[kGfxChannelCount];
    UInt16* m_QuadIndices;
    UInt8* m_VertexMemory;
    int m_VertexCapacity;
    UInt8* m_IndexMemory;
    int m_IndexCapacity;
    int m_RenderMode;
};

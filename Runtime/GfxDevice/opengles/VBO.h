#pragma once
// Vertex buffers as the renderers see them: VBO, one per mesh (the device
// makes them, CreateVBO), and DynamicVBO, the device's one per-frame buffer for
// geometry rebuilt every frame. Also the vertex stream utilities that size and
// interleave separate channel arrays, and the process-wide list every VBO
// links itself into.
//
// Indices stay in client memory (the mesh keeps them alive). They are 16-bit,
// or a mesh's 32-bit ones: drawn as they are where the device has
// GL_OES_element_index_uint, else narrowed at upload (GLESVBO).
#include "Runtime/GfxDevice/opengles/VertexChannels.h"
#include "Runtime/Utilities/BaseTypes.h"

// A mesh's vertex data as separate channel arrays (null when absent) plus its
// indices. Inside a GL-backed buffer the channel pointers are offsets into the
// GL buffer instead.
struct VertexStreamData
{
    void* channels[kGfxChannelCount] = {};
    void* indices = nullptr;
    int indexSize = 2;
    int vertexCount = 0;
    int indexCount = 0;
};

// Byte size of the interleaved stream for the present channels.
int ComputeVertexBufferSize(const VertexStreamData& data);
// Interleaves the present channels in channel order into destination, swapping
// the red and blue bytes of colours when the device asks for it; answers the stride.
int CopyVertexStream(const VertexStreamData& data, void* destination);

enum
{
    kVBOStreamModeStatic = 0,
    // Vertices stay in client memory; no GL buffer is made.
    kVBOStreamModeClientMemory = 1,
};

class VBO
{
public:
    VBO();
    virtual ~VBO();
    VBO(const VBO&) = delete;
    VBO& operator=(const VBO&) = delete;

    virtual void UpdateVertexData(const VertexStreamData& data) = 0;
    virtual void UpdateIndexData(const VertexStreamData& data) = 0;
    // topology 0: triangle list, otherwise a strip. firstVertex and vertexCount
    // only feed the statistics.
    virtual void DrawVBO(const VertexChannelAssigns& channels, UInt32 firstIndexByte, UInt32 indexCount,
                         int topology, int triangleCount, UInt32 firstVertex, UInt32 vertexCount,
                         UInt32 missingChannels) = 0;
    virtual void DrawCustomIndexed(const VertexChannelAssigns& channels, const UInt16* indices,
                                   UInt32 indexCount, bool strip, int triangleCount, UInt32 reserved0,
                                   UInt32 reserved1, UInt32 vertexCount, UInt32 missingChannels) = 0;
    virtual void Cleanup() {}
    virtual void Recreate() {}
    virtual bool MapVertexStream(VertexStreamData& out) = 0;
    virtual void UnmapVertexStream() = 0;
    virtual bool IsVertexBufferLost() const = 0;
    virtual bool IsMapped() const { return m_IsMapped; }
    // Answers the stride of the handed-out streams (0 for separate arrays).
    virtual int MapVertexStreamForRead(VertexStreamData& out) = 0;
    virtual bool GetVertexStreams(VertexStreamData& out) = 0;
    virtual void AfterBatchRead() = 0;
    virtual int GetVertexSize() const = 0;

    int GetStride() const { return m_Stride; }
    int GetStreamMode() const { return m_StreamMode; }
    void SetStreamMode(int mode) { m_StreamMode = mode; }

    // The process-wide list of live vertex buffers, newest last.
    static VBO* GetFirstInList();
    VBO* GetNextInList() const { return m_ListNext; }

protected:
    int m_Stride;
    bool m_IsMapped;
    int m_StreamMode;

private:
    VBO* m_ListPrev;
    VBO* m_ListNext;
};

// Render modes of a dynamic chunk.
enum
{
    kDrawIndexedTriangles = 0,
    kDrawTriangleStrip = 1, // no indices
    kDrawQuads = 2,         // four vertices each, through the shared quad index list
    kDrawIndexedTriangleStrip = 3,
};

class DynamicVBO
{
public:
    DynamicVBO() = default;
    virtual ~DynamicVBO() {}
    DynamicVBO(const DynamicVBO&) = delete;
    DynamicVBO& operator=(const DynamicVBO&) = delete;

    // False when the memory cannot be had (the caller skips its geometry).
    // Index memory is handed out only for the indexed modes.
    virtual bool GetChunk(UInt32 channelMask, UInt32 maxVertices, UInt32 maxIndices, int renderMode,
                          void** outVertices, void** outIndices) = 0;
    virtual void ReleaseChunk(UInt32 actualVertices, UInt32 actualIndices) = 0;
    // Draws the released chunk; may be called any number of times until the next GetChunk.
    virtual void DrawChunk(const VertexChannelAssigns& channels, int triangleCount) = 0;

    UInt32 GetChannelMask() const { return m_LastChunkChannels; }
    int GetStride() const { return m_LastChunkStride; }
    UInt32 GetVertexCount() const { return m_LastChunkVertices; }
    UInt32 GetIndexCount() const { return m_LastChunkIndices; }
    bool IsWriting() const { return m_IsWriting; }

protected:
    UInt32 m_LastChunkChannels = 0;
    int m_LastChunkStride = 0;
    UInt32 m_LastChunkVertices = 0;
    UInt32 m_LastChunkIndices = 0;
    bool m_IsWriting = false;
};

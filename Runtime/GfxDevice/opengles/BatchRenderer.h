#pragma once
// Batching of consecutive mesh draws that use the same pass. BatchRenderer
// queues them and, when the pass changes, hands the run to the mesh
// renderer's merged draw (RendererDrawHooks); the merged draw concatenates
// index ranges of meshes that share one combined buffer (AppendBatchIndices,
// static batching) or writes small meshes transformed to world space into the
// dynamic vertex buffer (AppendBatchGeometry, dynamic batching).
//
// Strips are joined with two repeated indices (two degenerate triangles), and
// a strip of odd length gets its last index once more so that the next one
// starts with the same winding.
#include "Runtime/GfxDevice/opengles/MeshDrawHooks.h"
#include "Runtime/GfxDevice/opengles/VertexChannels.h"

class BatchRenderer
{
public:
    BatchRenderer();
    ~BatchRenderer();
    BatchRenderer(const BatchRenderer&) = delete;
    BatchRenderer& operator=(const BatchRenderer&) = delete;

    // Queues the object, or draws it at once when a texture unit uses texgen or
    // it is not a mesh renderer. A new pass flushes the queue first.
    void Add(Renderer* renderer, int subsetIndex, const Tintlore::Pass* pass, const Matrix4x4f& xform,
             int xformType);
    void Flush();
    // Room for that many queued draws.
    void Reserve(int capacity);

    int GetQueuedCount() const { return m_Count; }
    const Tintlore::Pass* GetCurrentPass() const { return m_Pass; }

private:
    BatchInstance* m_Instances;
    int m_Count;
    int m_Capacity;
    const Tintlore::Pass* m_Pass;
};

// The process-wide index memory of static batching (24,576 bytes, never grown).
struct BatchIndexBuffer
{
    enum
    {
        kCapacityBytes = 24576
    };
    UInt16* indices = nullptr;
    int indexCount = 0;
};

BatchIndexBuffer& EnsureBatchIndexBuffer();
void FreeBatchIndexBuffer();

// Appends the sub-mesh's indices (read from indexData + its first byte) and
// answers its vertex count. The caller stops before (written + next + 3) x 2
// bytes would reach the capacity; a call that would overflow writes nothing.
int AppendBatchIndices(BatchIndexBuffer& buffer, const SubMesh& subMesh, const void* indexData);

// Writes one sub-mesh, transformed by xform, into a dynamic chunk laid out by
// the assignments' channels with the given stride, and advances all four
// cursors. A mesh without a vertex buffer writes nothing.
void AppendBatchGeometry(UInt8*& vertexCursor, UInt16*& indexCursor, int& baseVertex, int& indexCount,
                         const Matrix4x4f& xform, Mesh& mesh, int subMeshIndex,
                         const VertexChannelAssigns& channels, int stride);

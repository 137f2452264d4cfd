#pragma once
// MeshFilter names the mesh of a game object; MeshRenderer draws that mesh,
// one sub-mesh per material. The filter owns the serialized reference and
// hands it to the renderer of its game object whenever it changes (on load,
// when a renderer is added after it, and on every SetSharedMesh).
//
// The renderer draws through GetMeshUsedForRendering: the mesh itself, or a
// private copy with the transform's non-uniform scale baked in, rebuilt only
// when the scale or the mesh changed. A statically batched renderer (one with
// subset indices) draws its sub-meshes out of the combined mesh and never
// builds a copy. RenderMultiple draws a run of queued objects of one pass as
// one indexed draw (static batches) or one dynamic-buffer draw (small meshes
// transformed on the processor). Main thread only.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/GfxDevice/opengles/MeshDrawHooks.h"
#include "Runtime/Utilities/LinkedList.h"

class Mesh;

class MeshFilter : public Zorva::Component
{
    REGISTER_DERIVED_CLASS(MeshFilter, Zorva::Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    MeshFilter(BaseAllocator* allocator, ObjectCreationMode mode);
    static void InitializeClass();

    void AwakeAfterLoad(int mode) override;

    PPtr<Mesh> GetSharedMesh() const { return m_Mesh; }
    // Stores the reference and always hands it to the game object's renderer.
    void SetSharedMesh(PPtr<Mesh> mesh);
    // Hands the reference over only when the renderer holds another one.
    void AssignMeshToRenderer();
    // The filter's own copy of its mesh (made on first use); null never.
    Mesh* GetInstantiatedMesh();

private:
    PPtr<Mesh> m_Mesh;
};

// The scale a copy was built with, and the copy (flag value 13, never saved).
struct ScaledMeshData
{
    Matrix4x4f matrix;
    Mesh* mesh = nullptr;
};

class MeshRenderer : public Renderer
{
    REGISTER_DERIVED_CLASS(MeshRenderer, Renderer)
public:
    MeshRenderer(BaseAllocator* allocator, ObjectCreationMode mode);
    ~MeshRenderer() override;
    static void InitializeClass();

    void AwakeAfterLoad(int mode) override;

    void Render(int subsetIndex, const Tintlore::Pass* pass) override;
    void GetLocalAABB(AABB& box) override;
    int GetBatchKey() const override;

    PPtr<Mesh> GetSharedMesh() const { return m_Mesh; }
    void SetSharedMesh(PPtr<Mesh> mesh);
    // The mesh actually drawn: null, the cached mesh or the scaled copy.
    Mesh* GetMeshUsedForRendering();
    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    const ScaledMeshData* GetScaledMeshData() const { return m_ScaledMesh; }

    void UpdateCachedMesh();
    void OnTransformChanged(int changeMask);
    void OnDidModifyMesh();
    void OnDidModifyMeshDelete();

    // Draws two or more queued objects of one pass (the batch queue's merged draw).
    static void RenderMultiple(const BatchInstance* instances, int count, const Tintlore::Pass* pass);

private:
    void DestroyScaledMesh();

    ListNode<Object> m_MeshNode;
    Mesh* m_CachedMesh = nullptr;
    PPtr<Mesh> m_Mesh;
    ScaledMeshData* m_ScaledMesh = nullptr;
    bool m_ScaleStale = true;
    bool m_MeshChanged = false;
};

// The local bounds of a game object: its visible renderer's (on an active
// game object), else its filter's mesh's; false with a zero box when neither.
bool CalculateLocalAABB(Zorva::GameObject& gameObject, AABB& out);

// The sub-mesh at the index, the last one for an index past it.
const SubMesh& GetSubMeshClamped(const Mesh& mesh, int index);
// Triangles of an index count: count - 2 for a strip, count / 3 for a list.
int GetPrimitiveCount(int indexCount, bool strip);

template <class TransferFunction> void MeshFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Mesh, "m_Mesh", 2050);
}

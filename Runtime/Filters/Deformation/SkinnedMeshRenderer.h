#pragma once
// SkinnedMeshRenderer: draws a mesh whose vertices follow bone transforms. It
// keeps an interleaved copy of the mesh's unskinned vertices (the channels
// asked of it so far; the set only grows) and a client-memory vertex buffer of
// its own that receives the skinned vertices, and the bounds of the deformed
// mesh (m_AABB, in the transform's local space, scale included).
//
// Visible renderers, those set to update off screen and those with stale
// bounds are skinned once a frame as one job group (UpdateAllSkinnedMeshes);
// a draw that needs channels the buffer lacks, a renderer that just became
// visible or a changed mesh is skinned at once. The jobs read only; the main
// thread waits for the group before it touches buffers or the scene.
#include <vector>

#include "Runtime/Camera/Renderer.h"
#include "Runtime/Filters/Deformation/SkinningJob.h"
#include "Runtime/Utilities/LinkedList.h"

class Mesh;
class VBO;

class SkinnedMeshRenderer : public Renderer
{
    REGISTER_DERIVED_CLASS(SkinnedMeshRenderer, Renderer)
    DECLARE_OBJECT_SERIALIZE()
public:
    SkinnedMeshRenderer(BaseAllocator* allocator, ObjectCreationMode mode);
    ~SkinnedMeshRenderer() override;
    static void InitializeClass();

    void AwakeAfterLoad(int mode) override;
    void Reset() override;
    void Deactivate(int mode) override;
    void GetWorldAABB(AABB& box) override;
    void GetLocalAABB(AABB& box) override;
    void FillDrawInfo(SceneSlot& slot, int flags) override;
    void UpdateSceneRegistration() override;
    void Render(int subsetIndex, const Tintlore::Pass* pass) override;

    static void UpdateAllSkinnedMeshes();
    static void SubmitSkinningJobs();
    static void FinishSkinningJobs();

    bool PrepareSkinning(UInt32 requestedChannels, SkinningJob& job);
    void SkinImmediately(UInt32 requestedChannels);
    void FinishSkinning(SkinningJob& job);
    void UpdateSkinListMembership(bool active);
    int GetBonesPerVertex() const;
    void UpdateCachedMesh();

    void OnBecameVisible();
    void OnBecameInvisible();
    void OnDidModifyMesh() { m_MeshChanged = true; }
    void OnDidModifyMeshDelete();

    void SetMesh(PPtr<Mesh> mesh);
    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    std::vector<PPtr<Transform>>& GetBones() { return m_Bones; }
    const AABB& GetSkinnedAABB() const { return m_AABB; }
    bool IsAABBDirty() const { return m_DirtyAABB; }
    void SetAABBDirty() { m_DirtyAABB = true; }
    bool IsInSkinList() const { return m_SkinNode.IsInList(); }
    UInt32 GetStreamChannels() const { return m_StreamChannels; }
    VBO* GetOwnVBO() const { return m_VBO; }
    // Times this renderer was skinned (per-frame jobs and immediate skinning).
    int GetSkinCount() const { return m_SkinCount; }

    SInt32 m_Quality = 0;
    bool m_UpdateWhenOffscreen = false;

private:
    static void FreeSkinningJob(SkinningJob& job);
    bool CheckBoneIndices(int bonesPerVertex);

    PPtr<Mesh> m_Mesh;
    Mesh* m_CachedMesh = nullptr;
    std::vector<PPtr<Transform>> m_Bones;
    AABB m_AABB;
    bool m_DirtyAABB = true;
    bool m_Visible = false;
    VBO* m_VBO = nullptr;
    std::vector<UInt8> m_SourceStream;
    // The bones' matrices of this renderer's job, kept from frame to frame so
    // that preparing a job does not allocate; a renderer has one job at a time.
    std::vector<Matrix4x4f> m_BoneMatrices;
    SInt32 m_SourceStride = 0;
    UInt32 m_StreamChannels = 0;
    UInt32 m_MissingChannels = 0;
    bool m_MeshChanged = false;
    bool m_SkinBeforeDrawing = false;
    // The bone-index check of the cached mesh: -1 not yet made, else the bones
    // per vertex it was made for; m_BoneIndexLimit the largest index found.
    int m_BoneCheckBones = -1;
    int m_LargestBoneIndex = 0;
    int m_SkinCount = 0;
    std::vector<Vector3f> m_PositionsOnly;
    ListNode<Object> m_MeshNode;
    ListNode<SkinnedMeshRenderer> m_SkinNode;
};

// The renderers skinned every frame, for tests.
List<SkinnedMeshRenderer>& GetSkinnedRendererList();

template <class TransferFunction> void SkinnedMeshRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Quality, "m_Quality", 2048);
    transfer.Transfer(m_UpdateWhenOffscreen, "m_UpdateWhenOffscreen", 2048);
    transfer.Align();
    transfer.Transfer(m_Mesh, "m_Mesh");
    transfer.Transfer(m_Bones, "m_Bones", 1);
    transfer.Transfer(m_AABB, "m_AABB", 1);
    transfer.Transfer(m_DirtyAABB, "m_DirtyAABB", 1);
}

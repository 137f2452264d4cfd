/*
 * Skins meshes on the CPU and draws them from a vertex buffer that each renderer owns. Every path
 * runs the same steps: PrepareSkinning fills a job and maps the buffer, the job deforms the
 * vertices, FinishSkinning unmaps and corrects the bounds, and FreeSkinningJob drops what the job
 * owned. The frame update does this for all renderers in a shared list; a draw or a bounds query
 * does it at once for one renderer. Visibility, stale bounds and the off-screen setting decide who
 * is in the list. The job array is shared too, and holds its jobs from submit to finish.
 */
#include <algorithm>
#include <cstdio>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Filters/Deformation/SkinnedMeshRenderer.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/GfxDevice/opengles/AABBUtility.h"
#include "Runtime/GfxDevice/opengles/DrawUtil.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/VBO.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Shaders/Pass.h"
#include "Runtime/Threads/JobScheduler.h"
#include "Runtime/Utilities/LogAssert.h"

IMPLEMENT_CLASS_WITH_CALLBACKS(SkinnedMeshRenderer, &SkinnedMeshRenderer::InitializeClass, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(SkinnedMeshRenderer)

namespace
{
const UInt32 kTangentBit = 1u << kGfxChannelTangent;
// The bounds a renderer reports whenever it has nothing it can skin.
const AABB kZeroBox(Vector3f(0, 0, 0), Vector3f(0, 0, 0));

List<SkinnedMeshRenderer>& SkinList()
{
    // A function-local static is built on first use, so the list exists whatever order the
    // program's other statics are built in.
    static List<SkinnedMeshRenderer> list;
    return list;
}

// Carries the jobs from SubmitSkinningJobs to FinishSkinningJobs. Clearing a vector keeps its
// capacity, so later frames of the same size do not allocate it again.
std::vector<SkinningJob>& JobArray()
{
    static std::vector<SkinningJob> jobs;
    return jobs;
}

void VisibleMessage(Object* receiver, int, const MessageData&)
{
    // The cast relies on InitializeClass registering these callbacks for this class only.
    static_cast<SkinnedMeshRenderer*>(receiver)->OnBecameVisible();
}
void InvisibleMessage(Object* receiver, int, const MessageData&)
{
    static_cast<SkinnedMeshRenderer*>(receiver)->OnBecameInvisible();
}
void MeshModified(Object* receiver, int, const MessageData&)
{
    static_cast<SkinnedMeshRenderer*>(receiver)->OnDidModifyMesh();
}
void MeshDeleted(Object* receiver, int, const MessageData&)
{
    static_cast<SkinnedMeshRenderer*>(receiver)->OnDidModifyMeshDelete();
}
} // namespace

List<SkinnedMeshRenderer>& GetSkinnedRendererList()
{
    return SkinList();
}

SkinnedMeshRenderer::SkinnedMeshRenderer(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode, kRendererSkinnedMesh), m_AABB(kZeroBox), m_MeshNode(this), m_SkinNode(this)
{
    // Without a device m_VBO stays null; the stream then never gains channels, and skinning serves
    // only to compute bounds.
    if (gGfxDevice != nullptr)
    {
        m_VBO = gGfxDevice->CreateVBO();
        if (m_VBO != nullptr)
            m_VBO->SetStreamMode(kVBOStreamModeClientMemory);
    }
}

SkinnedMeshRenderer::~SkinnedMeshRenderer()
{
    // The buffer belongs to the device, so it can be handed back only while the device exists.
    if (m_VBO != nullptr && gGfxDevice != nullptr)
        gGfxDevice->DeleteVBO(m_VBO);
    m_MeshNode.RemoveFromList();
    m_SkinNode.RemoveFromList();
}

void SkinnedMeshRenderer::InitializeClass()
{
    RegisterMessageCallback(ClassID_SkinnedMeshRenderer, kOnBecameVisible, &VisibleMessage, 0);
    RegisterMessageCallback(ClassID_SkinnedMeshRenderer, kOnBecameInvisible, &InvisibleMessage, 0);
    RegisterMessageCallback(ClassID_SkinnedMeshRenderer, kDidModifyMesh, &MeshModified, 0);
    RegisterMessageCallback(ClassID_SkinnedMeshRenderer, kDidModifyMeshDelete, &MeshDeleted, 0);
}

void SkinnedMeshRenderer::Reset()
{
    Super::Reset();
    m_Quality = 0;
    m_UpdateWhenOffscreen = false;
    m_AABB = kZeroBox;
}

void SkinnedMeshRenderer::AwakeAfterLoad(int mode)
{
    Super::AwakeAfterLoad(mode);
    // The mesh comes before the list: fetching it may compute the bounds and clear m_DirtyAABB,
    // which the membership test reads.
    UpdateCachedMesh();
    UpdateSkinListMembership(IsActive());
}

void SkinnedMeshRenderer::Deactivate(int mode)
{
    Super::Deactivate(mode);
    // Passing false takes the renderer out of the list whatever its visibility or bounds say.
    UpdateSkinListMembership(false);
}

void SkinnedMeshRenderer::UpdateSceneRegistration()
{
    UpdateSkinListMembership(GetEnabled());
    Super::UpdateSceneRegistration();
}

void SkinnedMeshRenderer::SetMesh(PPtr<Mesh> mesh)
{
    m_Mesh = mesh;
    UpdateCachedMesh();
}

void SkinnedMeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = m_Mesh.Resolve();
    // An unchanged pointer ends here; edits inside the same mesh arrive through OnDidModifyMesh
    // instead.
    if (mesh == m_CachedMesh)
        return;
    m_CachedMesh = mesh;
    m_MeshChanged = true;
    // The stored bone check belonged to the old mesh, so -1 forces a new scan.
    m_BoneCheckBones = -1;
    // The node can sit in one list at a time, so it leaves the old mesh's users before it joins
    // the new one's. Through that list the mesh's change and delete messages reach this renderer.
    m_MeshNode.RemoveFromList();
    if (mesh != nullptr)
        mesh->GetObjectUsers().PushBack(m_MeshNode);
    if (!IsPersistent())
    {
        AABB box;
        // Called for its side effect: stale bounds are skinned now. The box itself is thrown away.
        GetLocalAABB(box);
    }
}

void SkinnedMeshRenderer::OnDidModifyMeshDelete()
{
    // The raw pointer would dangle after the delete. With null, Render returns at once and
    // PrepareSkinning gives zero bounds.
    m_CachedMesh = nullptr;
    m_MeshNode.RemoveFromList();
}

void SkinnedMeshRenderer::UpdateSkinListMembership(bool active)
{
    // One reason to skin is enough, but the renderer must also be enabled and active. An invisible
    // renderer with stale bounds therefore stays listed until a successful prepare clears
    // m_DirtyAABB.
    const bool belongs = (m_UpdateWhenOffscreen || m_Visible || m_DirtyAABB) && GetEnabled() && active;
    if (belongs && !m_SkinNode.IsInList())
        SkinList().PushBack(m_SkinNode);
    else if (!belongs)
        m_SkinNode.RemoveFromList();
}

void SkinnedMeshRenderer::OnBecameVisible()
{
    m_Visible = true;
    if (!m_UpdateWhenOffscreen)
    {
        UpdateSkinListMembership(IsActive());
        // The frame's batch may have run before this renderer joined the list, so its buffer could
        // hold an old pose; the next draw skins it first.
        m_SkinBeforeDrawing = true;
    }
}

void SkinnedMeshRenderer::OnBecameInvisible()
{
    m_Visible = false;
    if (!m_UpdateWhenOffscreen)
        UpdateSkinListMembership(IsActive());
}

int SkinnedMeshRenderer::GetBonesPerVertex() const
{
    // A quality of 0 means the project's setting decides; with no settings object one bone is
    // used.
    if (m_Quality != 0)
        return m_Quality;
    const QualitySettings* quality = GetQualitySettings();
    return quality != nullptr ? quality->GetCurrent().blendWeights : 1;
}

// The influences name bones by index without a bound of their own: the largest
// index the job would read must lie below the bone count. Made once per mesh
// change (and bones-per-vertex change); negative indices count as out of range.
bool SkinnedMeshRenderer::CheckBoneIndices(int bonesPerVertex)
{
    // The scan visits every influence, so its result is kept for as long as the bones per vertex
    // stay the same.
    if (m_BoneCheckBones != bonesPerVertex)
    {
        m_BoneCheckBones = bonesPerVertex;
        m_LargestBoneIndex = 0;
        // An influence has four slots: a count of 0 still checks one, and a larger count stops at
        // four.
        const int used = std::clamp(bonesPerVertex, 1, 4);
        for (const BoneInfluence& influence : m_CachedMesh->GetSkin())
            for (int k = 0; k < used; ++k)
            {
                const SInt32 index = influence.boneIndex[k];
                if (index < 0)
                    m_LargestBoneIndex = 0x7FFFFFFF;
                else
                    m_LargestBoneIndex = std::max<int>(m_LargestBoneIndex, index);
            }
    }
    // A largest index of 4 needs at least 5 bones. With no bones this fails, since the starting
    // value 0 is not below 0.
    return m_LargestBoneIndex < static_cast<int>(m_Bones.size());
}

// Fills the job and returns true, or returns false with zero bounds and no job to run. After true
// the caller must run the job, then FinishSkinning, then FreeSkinningJob, because the buffer may
// be mapped or a destination allocated. m_DirtyAABB is cleared only near the end, so a failed
// attempt leaves stale bounds marked stale and is tried again.
bool SkinnedMeshRenderer::PrepareSkinning(UInt32 requestedChannels, SkinningJob& job)
{
    m_SkinBeforeDrawing = false;
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr || mesh->GetSkin().empty())
    {
        m_AABB = kZeroBox;
        return false;
    }

    // The device's buffer has no tangent array, so the stream never carries tangents.
    const UInt32 wanted = (requestedChannels | m_StreamChannels) & ~kTangentBit;
    // Rebuilds only on a new mesh, a new channel or a lost buffer. Because wanted includes the old
    // channels, a position and normal stream asked for UV0 grows to all three, and passes with
    // different needs do not rebuild it in turn.
    if (m_VBO != nullptr && wanted != 0 &&
        (m_MeshChanged || wanted != m_StreamChannels || m_VBO->IsVertexBufferLost()))
    {
        m_MeshChanged = false;
        m_StreamChannels = wanted;
        if (mesh->UploadToVBO(wanted, m_MissingChannels, *m_VBO))
        {
            // The unskinned vertices are copied to the renderer's own memory, since the buffer is
            // overwritten with skinned ones and each frame has to start from the originals.
            VertexStreamData data;
            UInt32 missing = 0;
            mesh->FillVertexStreamData(data, wanted, missing);
            data.channels[kGfxChannelTangent] = nullptr;
            const size_t size = static_cast<size_t>(ComputeVertexBufferSize(data));
            // The copy only grows, so m_SourceStride, not the vector's size, describes the current
            // layout.
            if (m_SourceStream.size() < size)
                m_SourceStream.resize(size);
            m_SourceStride = CopyVertexStream(data, m_SourceStream.data());
        }
        else
            m_StreamChannels = 0; // a mesh without indices has no buffer to skin into
    }

    const int boneCount = static_cast<int>(m_Bones.size());
    // Only grows as well. The job points into this storage, so it must not be resized until the
    // job has finished.
    if (m_BoneMatrices.size() < static_cast<size_t>(boneCount))
        m_BoneMatrices.resize(static_cast<size_t>(boneCount));
    Matrix4x4f* matrices = boneCount > 0 ? m_BoneMatrices.data() : nullptr;
    bool anyBone = false;
    for (int i = 0; i < boneCount; ++i)
    {
        // A bone that is gone counts as the identity, not as last frame's matrix.
        if (Transform* bone = m_Bones[i].Resolve())
        {
            matrices[i] = bone->GetLocalToWorldMatrix();
            anyBone = true;
        }
        else
            matrices[i] = Matrix4x4f();
    }
    // With no live bone at all there is no pose to apply, so the mesh is not skinned.
    if (!anyBone)
    {
        m_AABB = kZeroBox;
        return false;
    }

    const int bonesPerVertex = GetBonesPerVertex();
    const std::vector<Matrix4x4f>& bindPoses = mesh->GetBindposes();
    // Each bone matrix is combined with the bind pose of the same index, so the two arrays must be
    // equally long.
    if (static_cast<int>(bindPoses.size()) != boneCount)
    {
        ErrorStringObject("Number of bind poses doesn't match number of bones in skinned mesh.", GetInstanceID());
        m_AABB = kZeroBox;
        return false;
    }
    // Stops the job before it can read past the matrix array; the routines do no bounds check of
    // their own that this could lean on.
    if (!CheckBoneIndices(bonesPerVertex))
    {
        char message[512];
        std::snprintf(message, sizeof(message),
                      "Bone index out of range in skinned mesh '%s': it names bone %d of %d bones.", mesh->GetName(),
                      m_LargestBoneIndex == 0x7FFFFFFF ? -1 : m_LargestBoneIndex, boneCount);
        ErrorStringObject(message, GetInstanceID());
        m_AABB = kZeroBox;
        return false;
    }

    job = SkinningJob();
    // Brings bone results into the transform's space without scale; FinishSkinning later converts
    // the bounds from it.
    job.rootMatrix = GetTransform().GetWorldToLocalMatrixNoScale();
    job.boneMatrices = matrices;
    job.bindPoses = bindPoses.empty() ? nullptr : bindPoses.data();
    job.bonesPerVertex = bonesPerVertex;
    job.boneCount = boneCount;
    job.vertexCount = mesh->GetVertexCount();
    job.influences = mesh->GetSkinData(bonesPerVertex);

    // Channels that were asked for but that the mesh lacks take no room in the stream.
    const UInt32 present = m_StreamChannels & ~m_MissingChannels;
    if (present == 0)
    {
        job.source = mesh->GetVertices().data();
        // With no stream, only positions are skinned, into a temporary array at 12 bytes a vertex.
        // FreeSkinningJob deletes it because destinationIsMapped stays false. At least one element
        // is allocated even for an empty mesh.
        job.destination = new Vector3f[std::max(job.vertexCount, 1)];
        job.sourceStride = job.destinationStride = 12;
    }
    else
    {
        VertexStreamData mapped;
        if (!m_VBO->MapVertexStream(mapped) || mapped.channels[kGfxChannelVertex] == nullptr)
        {
                m_AABB = kZeroBox;
            return false;
        }
        job.source = m_SourceStream.data();
        job.destination = mapped.channels[kGfxChannelVertex];
        job.destinationIsMapped = true;
        job.sourceStride = job.destinationStride = m_SourceStride;
        // Walks the present channels in order to find byte offsets within a vertex. The position
        // sets normalOffset to the byte after it, so the copy range below also works when there
        // are no normals.
        int offset = 0;
        for (int channel = 0; channel < kGfxChannelCount; ++channel)
        {
            if (!(present & (1u << channel)))
                continue;
            if (channel == kGfxChannelNormal)
                job.normalOffset = offset;
            if (channel == kGfxChannelTangent)
                job.tangentOffset = offset;
            if (channel == kGfxChannelVertex)
                job.normalOffset = offset + 12;
            offset += ShaderChannelSize(channel);
        }
        job.hasNormals = (present & (1u << kGfxChannelNormal)) != 0;
        job.hasTangents = (present & kTangentBit) != 0;
        // The bytes between the normal and the tangent are copied unskinned. For position, normal
        // and UV0 the stride is 32: normalOffset 12, copyOffset 24, copyBytes 32 - 12 - 12 = 8.
        // Without the normal the stride is 20: copyOffset 12, copyBytes 8.
        job.copyOffset = job.normalOffset + (job.hasNormals ? 12 : 0);
        job.copyBytes = m_SourceStride - job.normalOffset - (job.hasNormals ? 12 : 0) - (job.hasTangents ? 16 : 0);
    }

    if (m_DirtyAABB || m_UpdateWhenOffscreen)
    {
        // The job writes its box straight into m_AABB, so the member is not in its final space
        // until FinishSkinning has run.
        job.bounds = &m_AABB;
        m_DirtyAABB = false;
        // Stale bounds may have been the only reason to be listed, so membership is decided again
        // once the flag is cleared.
        UpdateSkinListMembership(IsActive());
    }
    job.renderer = this;
    ++m_SkinCount;
    return true;
}

void SkinnedMeshRenderer::FreeSkinningJob(SkinningJob& job)
{
    // The matrices belong to the renderer and are only let go here, not deleted.
    job.boneMatrices = nullptr;
    if (!job.destinationIsMapped)
        delete[] static_cast<Vector3f*>(job.destination);
    job.destination = nullptr;
}

void SkinnedMeshRenderer::FinishSkinning(SkinningJob& job)
{
    // The buffer has to be unmapped before a draw can use it.
    if (job.destinationIsMapped && m_VBO != nullptr && m_VBO->IsMapped())
        m_VBO->UnmapVertexStream();
    if (job.bounds != nullptr)
    {
        // The job's box is in the transform's space without scale; take the
        // scale back out so that m_AABB lies in the true local space.
        Transform& transform = GetTransform();
        Matrix4x4f toLocal;
        // With a uniform scale of 2, a box 4 wide in the unscaled space becomes 2 wide in local
        // space; FillDrawInfo turns it back into 4.
        MultiplyMatrices4x4_VFP(transform.GetWorldToLocalMatrix(), transform.GetLocalToWorldMatrixNoScale(), toLocal);
        m_AABB = TransformAABB(m_AABB, toLocal);
        MarkBoundsDirty();
    }
}

// Runs the whole cycle on the calling thread, for draws and bounds queries that cannot wait for
// the frame's batch.
void SkinnedMeshRenderer::SkinImmediately(UInt32 requestedChannels)
{
    SkinningJob job;
    if (!PrepareSkinning(requestedChannels, job))
        return;
    DeformSkinnedMesh(job);
    FinishSkinning(job);
    FreeSkinningJob(job);
}

void SkinnedMeshRenderer::SubmitSkinningJobs()
{
    std::vector<SkinningJob>& jobs = JobArray();
    jobs.clear();
    jobs.reserve(8);
    List<SkinnedMeshRenderer>& list = SkinList();
    // A renderer whose bounds were the reason may leave the list while it prepares.
    for (ListNode<SkinnedMeshRenderer>* node = list.front(); node != list.end();)
    {
        // Read before the prepare, which may unlink this node.
        ListNode<SkinnedMeshRenderer>* next = node->GetNext();
        SkinnedMeshRenderer& renderer = *node->GetData();
        jobs.emplace_back();
        // Asks for the channels the stream already has, so the batch adds none. A renderer that
        // was never drawn has 0 and gets its bounds only. A failed prepare takes its job out
        // again.
        if (!renderer.PrepareSkinning(renderer.m_StreamChannels, jobs.back()))
            jobs.pop_back();
        node = next;
    }
    if (!jobs.empty())
        RunSkinningJobs(jobs.data(), int(jobs.size()), GetJobScheduler());
}

void SkinnedMeshRenderer::FinishSkinningJobs()
{
    for (SkinningJob& job : JobArray())
    {
        // Finish comes first, because it still needs the job's bounds and mapping.
        job.renderer->FinishSkinning(job);
        FreeSkinningJob(job);
    }
    JobArray().clear();
}

void SkinnedMeshRenderer::UpdateAllSkinnedMeshes()
{
    // Finishing may follow directly, because RunSkinningJobs returns only when the whole batch is
    // done.
    SubmitSkinningJobs();
    FinishSkinningJobs();
}

void SkinnedMeshRenderer::Render(int subsetIndex, const Tintlore::Pass* pass)
{
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr || pass == nullptr)
        return;
    if (mesh->GetSkin().empty())
    {
        ErrorStringObject("SkinnedMeshRenderer requires a mesh with skinning information.", GetInstanceID());
        return;
    }
    const VertexChannelAssigns& channels = pass->GetDeviceChannels();
    const UInt32 requested = channels.GetSourceMap() & ~kTangentBit;
    // Skins at once if the pass needs a channel the stream lacks, the renderer just became
    // visible, or the mesh changed. Requested channels the mesh does not have still count as part
    // of the stream, so they do not cause skinning on every draw.
    if ((requested & ~m_StreamChannels) != 0 || m_SkinBeforeDrawing || m_MeshChanged)
        SkinImmediately(requested);
    // No stream channels means there is no filled buffer to draw from.
    if (m_VBO != nullptr && m_StreamChannels != 0)
        DrawVBOSubMesh(*m_VBO, *mesh, channels, subsetIndex, m_MissingChannels);
}

void SkinnedMeshRenderer::GetLocalAABB(AABB& box)
{
    // Stale bounds are skinned on demand. If that fails the box is the zero box, and the next
    // query tries again.
    if (m_DirtyAABB)
        SkinImmediately(m_CachedMesh != nullptr ? (m_CachedMesh->GetAvailableChannels() & 9u) : 9u);
    box = m_AABB;
}

void SkinnedMeshRenderer::GetWorldAABB(AABB& box)
{
    if (m_DirtyAABB)
        SkinImmediately(m_CachedMesh != nullptr ? (m_CachedMesh->GetAvailableChannels() & 9u) : 9u);
    Matrix4x4f matrix;
    GetTransform().CalculateTransformMatrix(matrix);
    // m_AABB includes the scale of local space, so the full transform matrix is the right one
    // here.
    box = TransformAABB(m_AABB, matrix);
}

void SkinnedMeshRenderer::FillDrawInfo(SceneSlot& slot, int flags)
{
    Zorva::GameObject* gameObject = GetGameObject();
    const UInt32 mask = gameObject != nullptr ? gameObject->GetSupportedMessageMask() : 0;
    slot.wantsWillRenderObject = (mask & (1u << 4)) != 0 ? 1 : 0;
    Transform& transform = GetTransform();
    // The flags let the caller refresh the matrix and the bounds separately; a part that is not
    // dirty keeps the slot's old values.
    if (flags & kSlotMatrixDirty)
    {
        slot.worldMatrix = transform.GetLocalToWorldMatrixNoScale();
        slot.invScale = 1.0f;
        Matrix4x4f full;
        int type = transform.CalculateTransformMatrix(full) & 8;
        // Blended normals are not unit length: the device renormalises them.
        if (GetBonesPerVertex() != 1)
            type |= 4;
        slot.transformType = static_cast<UInt16>(type);
    }
    if (flags & kSlotBoundsDirty)
    {
        // The slot's bounds lie in the space of its matrix, which has no scale;
        // m_AABB lies in the scaled local space, so the scale goes back in.
        Matrix4x4f scaleOnly;
        MultiplyMatrices4x4_VFP(transform.GetWorldToLocalMatrixNoScale(), transform.GetLocalToWorldMatrix(),
                                scaleOnly);
        slot.bounds = TransformAABB(m_AABB, scaleOnly);
    }
}

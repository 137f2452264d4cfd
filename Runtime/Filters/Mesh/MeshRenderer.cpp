/*
 * Links a game object's mesh to its renderer and draws it, alone or merged with its neighbours in
 * the queue. A reference set or loaded on the filter reaches the renderer, which caches the
 * resolved mesh and joins its user list; messages about a changed mesh or scale only set flags,
 * and GetMeshUsedForRendering acts on them at the next draw. RenderMultiple cuts the queue into
 * runs: a non-zero batch key leads to a joined index list over one shared buffer, a zero key to
 * small meshes copied into the dynamic buffer. Objects that cannot be merged are drawn singly, in
 * queue order.
 */
#include "Runtime/Filters/Mesh/MeshRenderer.h"

#include <algorithm>
#include <cmath>

#include "Platform/Clock.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/GfxDevice/opengles/BatchRenderer.h"
#include "Runtime/GfxDevice/opengles/DrawUtil.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Shaders/Pass.h"

IMPLEMENT_CLASS_WITH_CALLBACKS(MeshFilter, &MeshFilter::InitializeClass, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(MeshFilter)
IMPLEMENT_CLASS_WITH_CALLBACKS(MeshRenderer, &MeshRenderer::InitializeClass, nullptr)

namespace
{
// The two scale values are bits of a transform type. The 900 limit is vertices times channels for
// one object, so 3 channels allow 300 vertices and 4 allow 225; the 32000 limit covers the index
// budget of a whole run.
enum
{
    kTransformUniformScale = 2,
    kTransformNonUniformScale = 4,
    kMaxDynamicAttributes = 900,
    kMaxDynamicIndices = 32000,
    kNoStrip = -1,
};

MeshRenderer* RendererOf(Zorva::GameObject* gameObject)
{
    if (gameObject == nullptr)
        return nullptr;
    return static_cast<MeshRenderer*>(FindComponentOfClass(*gameObject, ClassID_MeshRenderer));
}

// Reassigning whenever a component is added covers a renderer that arrives after the filter got
// its mesh; if the renderer already holds that reference, nothing happens.
void FilterDidAddComponent(Object* receiver, int, const MessageData&)
{
    static_cast<MeshFilter*>(receiver)->AssignMeshToRenderer();
}

void RendererTransformChanged(Object* receiver, int, const MessageData& data)
{
    static_cast<MeshRenderer*>(receiver)->OnTransformChanged(data.GetInt());
}

void RendererMeshBounds(Object* receiver, int, const MessageData&)
{
    static_cast<MeshRenderer*>(receiver)->MarkBoundsDirty();
}

void RendererMeshDelete(Object* receiver, int, const MessageData&)
{
    static_cast<MeshRenderer*>(receiver)->OnDidModifyMeshDelete();
}

void RendererMeshModified(Object* receiver, int, const MessageData&)
{
    static_cast<MeshRenderer*>(receiver)->OnDidModifyMesh();
}

bool MatricesClose(const Matrix4x4f& a, const Matrix4x4f& b)
{
    // The test is negated so that a NaN element, for which the comparison is false, counts as
    // different and leads to a rebuild.
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(a.m_Data[i] - b.m_Data[i]) < 1e-5f))
            return false;
    return true;
}

int CountSetBits(UInt32 mask)
{
    int count = 0;
    // Each pass clears the lowest set bit: 11 (binary 1011) goes to 10, 8 and 0, so the answer is
    // 3.
    for (; mask != 0; mask &= mask - 1)
        ++count;
    return count;
}

// What RenderMultiple knows of one queued object.
struct RunEntry
{
    Mesh* mesh = nullptr;
    VBO* vbo = nullptr;
    const SubMesh* subMesh = nullptr;
    UInt32 missing = ~0u;
    int strip = kNoStrip;
    int key = 0;
};

// Asking for the mesh can rebuild the renderer's scaled copy, so this does more than read. Without
// a mesh the defaults stay, and the full missing mask sends the object to DrawOne, which skips it.
RunEntry Inspect(const BatchInstance& instance, UInt32 channelMask)
{
    RunEntry entry;
    MeshRenderer& renderer = static_cast<MeshRenderer&>(*instance.renderer);
    entry.key = renderer.GetBatchKey();
    entry.mesh = renderer.GetMeshUsedForRendering();
    if (entry.mesh == nullptr)
        return entry;
    entry.subMesh = &GetSubMeshClamped(*entry.mesh, instance.subsetIndex);
    entry.strip = entry.subMesh->isTriStrip != 0 ? 1 : 0;
    entry.vbo = entry.mesh->GetSharedVBO(channelMask, entry.missing);
    return entry;
}

void DrawOne(const BatchInstance& instance, const RunEntry& entry, const VertexChannelAssigns& channels)
{
    if (entry.mesh == nullptr || entry.vbo == nullptr)
        return;
    ApplyObjectMatrix(instance.xform, instance.xformType);
    DrawVBOSubMesh(*entry.vbo, *entry.mesh, channels, instance.subsetIndex, entry.missing);
}

void DrawEach(const BatchInstance* instances, const RunEntry* entries, int count,
              const VertexChannelAssigns& channels)
{
    for (int i = 0; i < count; ++i)
        DrawOne(instances[i], entries[i], channels);
}

void AddBatchStats(int triangles, int vertices, int objects, UInt64 ticks)
{
    if (gGfxDevice != nullptr)
        gGfxDevice->GetFrameStats().AddBatchStats(triangles, vertices, objects, ticks);
}

// Static run from the head: sub-mesh ranges of one combined mesh joined into
// one index list. Answers the number of entries consumed.
int RenderStaticRun(const BatchInstance* instances, RunEntry* entries, int count,
                    const VertexChannelAssigns& channels)
{
    const RunEntry& head = entries[0];
    const UInt32 mask = channels.GetSourceMap();
    // The batch index list is 16-bit: a mesh with 32-bit indices draws alone.
    if (head.mesh != nullptr && !head.mesh->Uses16BitIndices())
    {
        DrawOne(instances[0], head, channels);
        return 1;
    }
    // The budget counts indices: the head's own plus 1, then 3 spare for each further sub-mesh.
    // Two sub-meshes of 300 make 301 + 303 = 604 indices, or 1208 bytes at two bytes each, which
    // must stay below the buffer's capacity.
    int indexBudget = head.mesh != nullptr ? static_cast<int>(head.subMesh->indexCount) + 1 : 0;
    int length = 1;
    while (length < count)
    {
        RunEntry next = Inspect(instances[length], mask);
        if (next.mesh == nullptr || next.vbo == nullptr)
            break;
        indexBudget += static_cast<int>(next.subMesh->indexCount) + 3;
        // The joined draw has one vertex buffer, one topology, one matrix type and one set of
        // missing channels, so an object differing in any of them ends the run. It is not stored;
        // RenderMultiple inspects it again as the next head.
        if (indexBudget * 2 >= BatchIndexBuffer::kCapacityBytes || next.key != head.key ||
            next.strip != head.strip || next.vbo != head.vbo ||
            instances[length].xformType != instances[0].xformType || next.missing != head.missing)
            break;
        entries[length++] = next;
    }

    VertexStreamData streams;
    // A run of one, or a buffer whose streams or indices cannot be had, is drawn object by object.
    // The accepted entries still count as consumed, so none is drawn twice.
    if (head.mesh == nullptr || head.vbo == nullptr || length < 2 || !head.vbo->GetVertexStreams(streams) ||
        streams.indices == nullptr)
    {
        DrawEach(instances, entries, length, channels);
        return length;
    }
    const UInt64 start = GetClockTicks();
    BatchIndexBuffer& buffer = EnsureBatchIndexBuffer();
    buffer.indexCount = 0;
    // firstVertex starts at the largest value so that the first sub-mesh sets it. Sub-meshes
    // covering vertices 100 to 149 and 300 to 319 give 100 and an exclusive end of 320; vertexSum
    // instead adds up what each append returns.
    UInt32 firstVertex = ~0u, vertexEnd = 0, vertexSum = 0;
    int triangleSum = 0;
    for (int i = 0; i < length; ++i)
    {
        const SubMesh& subMesh = GetSubMeshClamped(*head.mesh, instances[i].subsetIndex);
        vertexSum += static_cast<UInt32>(AppendBatchIndices(buffer, subMesh, streams.indices));
        firstVertex = std::min(firstVertex, subMesh.firstVertex);
        vertexEnd = std::max(vertexEnd, subMesh.firstVertex + subMesh.vertexCount);
        triangleSum += static_cast<int>(subMesh.triangleCount);
    }
    // Taken before the draw, so the statistics time only the index copying.
    const UInt64 ticks = GetClockTicks() - start;
    // Every renderer of a static batch draws with its batch root's matrix.
    ApplyObjectMatrix(instances[length - 1].xform, instances[length - 1].xformType);
    head.vbo->DrawCustomIndexed(channels, buffer.indices, static_cast<UInt32>(buffer.indexCount), head.strip == 1,
                                triangleSum, firstVertex, vertexEnd, vertexSum, head.missing);
    AddBatchStats(GetPrimitiveCount(buffer.indexCount, head.strip == 1), static_cast<int>(vertexSum), length,
                  ticks);
    return length;
}

// Dynamic run from the head: small meshes transformed into the device's
// dynamic buffer. Answers the number of entries consumed.
int RenderDynamicRun(const BatchInstance* instances, RunEntry* entries, int count,
                     const VertexChannelAssigns& channels, bool dynamicAllowed)
{
    const RunEntry& head = entries[0];
    const UInt32 mask = channels.GetSourceMap();
    // The dynamic buffer's indices are 16-bit, read from 16-bit meshes only.
    if (head.missing != 0 || !dynamicAllowed || head.mesh == nullptr || head.vbo == nullptr ||
        !head.mesh->Uses16BitIndices())
    {
        DrawOne(instances[0], head, channels);
        return 1;
    }
    const int attributes = CountSetBits(mask);
    int vertexTotal = static_cast<int>(head.subMesh->vertexCount);
    int indexBudget = static_cast<int>(head.subMesh->indexCount) + 1;
    if (attributes * vertexTotal > kMaxDynamicAttributes || indexBudget > kMaxDynamicIndices)
    {
        DrawOne(instances[0], head, channels);
        return 1;
    }
    int length = 1;
    while (length < count)
    {
        RunEntry next = Inspect(instances[length], mask);
        if (next.mesh == nullptr || next.vbo == nullptr || !next.mesh->Uses16BitIndices())
            break;
        const int vertices = static_cast<int>(next.subMesh->vertexCount);
        const int budget = indexBudget + static_cast<int>(next.subMesh->indexCount) + 3;
        // A non-zero key belongs to a static batch and ends the run. The attribute limit is tested
        // for each object by itself, while the index budget accumulates over the run.
        if (next.key != 0 || attributes * vertices > kMaxDynamicAttributes || budget > kMaxDynamicIndices ||
            next.strip != head.strip || instances[length].xformType != instances[0].xformType ||
            next.missing != head.missing)
            break;
        vertexTotal += vertices;
        indexBudget = budget;
        entries[length++] = next;
    }
    if (length < 2 || gGfxDevice == nullptr)
    {
        DrawEach(instances, entries, length, channels);
        return length;
    }

    const UInt64 start = GetClockTicks();
    DynamicVBO& buffer = gGfxDevice->GetDynamicVBO();
    int stride = 0;
    for (int channel = 0; channel < kGfxChannelCount; ++channel)
        if (mask & (1u << channel))
            stride += ShaderChannelSize(channel);
    void* vertexMemory = nullptr;
    void* indexMemory = nullptr;
    // The totals reserve the most the run is budgeted for; ReleaseChunk later reports what was
    // really written. If the request fails, the run falls back to separate draws.
    if (!buffer.GetChunk(mask, static_cast<UInt32>(vertexTotal), static_cast<UInt32>(indexBudget),
                         head.strip == 1 ? kDrawIndexedTriangleStrip : kDrawIndexedTriangles, &vertexMemory,
                         &indexMemory))
    {
        DrawEach(instances, entries, length, channels);
        return length;
    }
    UInt8* vertexCursor = static_cast<UInt8*>(vertexMemory);
    UInt16* indexCursor = static_cast<UInt16*>(indexMemory);
    int verticesWritten = 0, indicesWritten = 0, triangleSum = 0;
    for (int i = 0; i < length; ++i)
    {
        // The geometry writer reads the sub-mesh it is given: the clamped one, as drawing uses.
        const int subMesh = std::clamp(instances[i].subsetIndex, 0, entries[i].mesh->GetSubMeshCount() - 1);
        AppendBatchGeometry(vertexCursor, indexCursor, verticesWritten, indicesWritten, instances[i].xform,
                            *entries[i].mesh, subMesh, channels, stride);
        triangleSum += static_cast<int>(entries[i].subMesh->triangleCount);
    }
    buffer.ReleaseChunk(static_cast<UInt32>(verticesWritten), static_cast<UInt32>(indicesWritten));
    const UInt64 ticks = GetClockTicks() - start;

    // The normals are already in world space but may be scaled: let the device renormalise them.
    int type = instances[length - 1].xformType;
    // A type of 3 becomes 5: the uniform-scale bit (2) is exchanged for the non-uniform one (4)
    // and the other bits stay.
    if (type & kTransformUniformScale)
        type = (type & ~kTransformUniformScale) | kTransformNonUniformScale;
    // The vertices were written with each object's matrix applied, so the draw must use identity
    // or they would be transformed twice.
    ApplyObjectMatrix(Matrix4x4f::identity, type);
    buffer.DrawChunk(channels, triangleSum);
    AddBatchStats(GetPrimitiveCount(indicesWritten, head.strip == 1), verticesWritten, length, ticks);
    return length;
}
} // namespace

// MeshFilter

MeshFilter::MeshFilter(BaseAllocator* allocator, ObjectCreationMode mode) : Zorva::Component(allocator, mode) {}

void MeshFilter::InitializeClass()
{
    RegisterMessageCallback(ClassID_MeshFilter, kDidAddComponent, &FilterDidAddComponent, 0);
}

void MeshFilter::AwakeAfterLoad(int mode)
{
    Super::AwakeAfterLoad(mode);
    AssignMeshToRenderer();
}

void MeshFilter::SetSharedMesh(PPtr<Mesh> mesh)
{
    m_Mesh = mesh;
    if (MeshRenderer* renderer = RendererOf(GetGameObject()))
        renderer->SetSharedMesh(m_Mesh);
}

void MeshFilter::AssignMeshToRenderer()
{
    MeshRenderer* renderer = RendererOf(GetGameObject());
    if (renderer != nullptr && renderer->GetSharedMesh() != m_Mesh)
        renderer->SetSharedMesh(m_Mesh);
}

Mesh* MeshFilter::GetInstantiatedMesh()
{
    Mesh* instance = InstantiateMeshForOwner(m_Mesh.Resolve(), *this);
    // A null copy compares as instance ID 0. If the copy is the mesh already referenced, nothing
    // is reassigned; a new one replaces the reference here and on the renderer.
    const SInt32 instanceID = instance != nullptr ? instance->GetInstanceID() : 0;
    if (instanceID != m_Mesh.GetInstanceID())
        SetSharedMesh(PPtr<Mesh>(instance));
    return instance;
}

// MeshRenderer

MeshRenderer::MeshRenderer(BaseAllocator* allocator, ObjectCreationMode mode)
    : Renderer(allocator, mode, kRendererMesh), m_MeshNode(this)
{
}

MeshRenderer::~MeshRenderer()
{
    // Releases the private copy, which this renderer created, and then takes the node off the
    // mesh's user list so that the list keeps no link to a destroyed renderer.
    DestroyScaledMesh();
    m_MeshNode.RemoveFromList();
}

void MeshRenderer::InitializeClass()
{
    RegisterMessageCallback(ClassID_MeshRenderer, kTransformChanged, &RendererTransformChanged, 0);
    RegisterMessageCallback(ClassID_MeshRenderer, kDidModifyMeshBounds, &RendererMeshBounds, 0);
    RegisterMessageCallback(ClassID_MeshRenderer, kDidModifyMeshDelete, &RendererMeshDelete, 0);
    RegisterMessageCallback(ClassID_MeshRenderer, kDidModifyMesh, &RendererMeshModified, 0);
}

void MeshRenderer::AwakeAfterLoad(int mode)
{
    Super::AwakeAfterLoad(mode);
    UpdateCachedMesh();
}

void MeshRenderer::SetSharedMesh(PPtr<Mesh> mesh)
{
    m_Mesh = mesh;
    UpdateCachedMesh();
}

void MeshRenderer::UpdateCachedMesh()
{
    // The comparison is on the resolved pointer, so a reference that starts or stops resolving
    // counts as a change even if its ID stayed the same.
    Mesh* mesh = m_Mesh.Resolve();
    if (mesh == m_CachedMesh)
        return;
    m_CachedMesh = mesh;
    m_ScaleStale = true;
    m_MeshChanged = true;
    // The node leaves the old mesh's list before it joins the new one's; with no mesh it stays
    // unlinked.
    m_MeshNode.RemoveFromList();
    if (mesh != nullptr)
        mesh->GetObjectUsers().PushBack(m_MeshNode);
    MarkBoundsDirty();
}

void MeshRenderer::DestroyScaledMesh()
{
    if (m_ScaledMesh == nullptr)
        return;
    DestroyObject(m_ScaledMesh->mesh);
    delete m_ScaledMesh;
    m_ScaledMesh = nullptr;
}

Mesh* MeshRenderer::GetMeshUsedForRendering()
{
    if (m_CachedMesh == nullptr)
        return nullptr;
    // A renderer with subset indices skips this block, so its flag stays set and no copy is built.
    if (m_ScaleStale && GetSubsetIndices().empty())
    {
        m_ScaleStale = false;
        Matrix4x4f scale;
        const int type = GetTransform().GetNonUniformScaleMatrix(scale);
        // Without non-uniform scale the cached mesh can be drawn as it is, so a copy left from an
        // earlier scale is dropped.
        if (!(type & kTransformNonUniformScale))
        {
            DestroyScaledMesh();
            m_MeshChanged = false;
            return m_CachedMesh;
        }
        // The stored matrix is the one baked into the copy, so small changes add up against it and
        // force a rebuild once an element is off by 1e-5 or more.
        if (m_ScaledMesh != nullptr && !m_MeshChanged && MatricesClose(m_ScaledMesh->matrix, scale))
            return m_ScaledMesh->mesh;
        if (m_ScaledMesh == nullptr)
        {
            m_ScaledMesh = new ScaledMeshData;
            Mesh* copy = static_cast<Mesh*>(CreateObjectFromClassID(ClassID_Mesh, 0, nullptr, kCreateObjectDefault));
            copy->Reset();
            copy->AwakeAfterLoad(4);
            copy->SetFlagBits(13);
            m_ScaledMesh->mesh = copy;
        }
        m_MeshChanged = false;
        m_ScaledMesh->matrix = scale;
        m_CachedMesh->CopyTransformed(scale, *m_ScaledMesh->mesh);
        return m_ScaledMesh->mesh;
    }
    return m_ScaledMesh != nullptr ? m_ScaledMesh->mesh : m_CachedMesh;
}

void MeshRenderer::Render(int subsetIndex, const Tintlore::Pass* pass)
{
    Mesh* mesh = GetMeshUsedForRendering();
    if (mesh != nullptr && pass != nullptr)
        DrawMesh(pass->GetDeviceChannels(), *mesh, subsetIndex);
}

// Objects join a static run only with equal non-zero keys, and that key is the combined mesh's
// instance ID. Zero, for a renderer without subset indices or without a mesh, selects the dynamic
// path.
int MeshRenderer::GetBatchKey() const
{
    return const_cast<MeshRenderer*>(this)->GetSubsetIndices().empty() || m_CachedMesh == nullptr
               ? 0
               : m_CachedMesh->GetInstanceID();
}

void MeshRenderer::GetLocalAABB(AABB& box)
{
    if (m_CachedMesh == nullptr)
    {
        box = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        return;
    }
    if (GetSubsetIndices().empty())
    {
        // The bounds come from the cached mesh even when a scaled copy is what gets drawn.
        box = m_CachedMesh->GetBounds();
        return;
    }
    // Indices past the combined mesh's last sub-mesh clamp to it, as drawing does.
    // Slots without a subset index have nothing of the combined mesh to bound.
    const int materials = std::min(GetMaterialCount(), static_cast<int>(GetSubsetIndices().size()));
    if (materials == 1)
    {
        box = GetSubMeshClamped(*m_CachedMesh, GetSubsetIndex(0)).localAABB;
        return;
    }
    if (materials == 0)
    {
        box = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        return;
    }
    Vector3f low = GetSubMeshClamped(*m_CachedMesh, GetSubsetIndex(0)).localAABB.GetMin();
    Vector3f high = GetSubMeshClamped(*m_CachedMesh, GetSubsetIndex(0)).localAABB.GetMax();
    for (int i = 1; i < materials; ++i)
    {
        const AABB& part = GetSubMeshClamped(*m_CachedMesh, GetSubsetIndex(i)).localAABB;
        const Vector3f partLow = part.GetMin(), partHigh = part.GetMax();
        low = Vector3f(std::min(low.x, partLow.x), std::min(low.y, partLow.y), std::min(low.z, partLow.z));
        high = Vector3f(std::max(high.x, partHigh.x), std::max(high.y, partHigh.y), std::max(high.z, partHigh.z));
    }
    // The box is built from centre and half size: x from -1 to 5 gives centre 2 and extent 3.
    box = AABB((low + high) * 0.5f, (high - low) * 0.5f);
}

void MeshRenderer::OnTransformChanged(int changeMask)
{
    Renderer::OnTransformChanged();
    // Moving or turning the object does not alter the baked scale, so only the scale bit marks it
    // stale.
    if (changeMask & Transform::kScaleChanged)
        m_ScaleStale = true;
}

void MeshRenderer::OnDidModifyMesh()
{
    // Both flags are needed: the first makes GetMeshUsedForRendering look again, the second stops
    // it from keeping the copy because the scale still matches.
    m_ScaleStale = true;
    m_MeshChanged = true;
}

void MeshRenderer::OnDidModifyMeshDelete()
{
    // With no cached mesh the renderer draws nothing, even if a scaled copy exists. The next mesh
    // that resolves then counts as new in UpdateCachedMesh, even one at the same address.
    m_CachedMesh = nullptr;
}

void MeshRenderer::RenderMultiple(const BatchInstance* instances, int count, const Tintlore::Pass* pass)
{
    if (pass == nullptr || count <= 0)
        return;
    const VertexChannelAssigns& channels = pass->GetDeviceChannels();
    const UInt32 mask = channels.GetSourceMap();
    BuildSettings* settings = GetBuildSettings();
    const bool dynamicAllowed = settings != nullptr && settings->GetEnableDynamicBatching();
    // The entries of every call share one kept array (rendering is on the main
    // thread), so a frame's batches do not allocate; each entry is written
    // before it is read. A renderer drawing alone could in principle reach
    // here again: that inner call has its own array.
    static std::vector<RunEntry> sEntries;
    static bool sEntriesInUse = false;
    std::vector<RunEntry> ownEntries;
    std::vector<RunEntry>& entries = sEntriesInUse ? ownEntries : sEntries;
    // Recorded before the flag is set below. An inner call must not touch the shared array, since
    // growing it would invalidate the entry pointers the outer call is using.
    const bool usesShared = !sEntriesInUse;
    sEntriesInUse = true;
    if (entries.size() < static_cast<size_t>(count))
        entries.resize(static_cast<size_t>(count));
    int at = 0;
    while (at < count)
    {
        // Only mesh renderers are queued; anything else that claims their kind draws alone.
        Renderer& renderer = *instances[at].renderer;
        if (!IsObjectDerivedFrom(&renderer, ClassID_MeshRenderer))
        {
            ApplyObjectMatrix(instances[at].xform, instances[at].xformType);
            renderer.Render(instances[at].subsetIndex, pass);
            ++at;
            continue;
        }
        entries[at] = Inspect(instances[at], mask);
        // Both run functions answer at least 1, so the loop advances. With three objects of one
        // static batch followed by two small meshes, the position can go 0, 3, 5.
        const int used = entries[at].key != 0
                             ? RenderStaticRun(instances + at, entries.data() + at, count - at, channels)
                             : RenderDynamicRun(instances + at, entries.data() + at, count - at, channels,
                                                dynamicAllowed);
        at += used;
    }
    // Only the call that took the shared array gives it back; an inner call leaves the flag set
    // for its caller.
    if (usesShared)
        sEntriesInUse = false;
}

// Free functions

bool CalculateLocalAABB(Zorva::GameObject& gameObject, AABB& out)
{
    Renderer* renderer = static_cast<Renderer*>(FindComponentOfClass(gameObject, ClassID_Renderer));
    // An inactive or hidden renderer is passed over, and the filter's mesh then gives its whole
    // bounds, without regard to subsets.
    if (renderer != nullptr && renderer->GetGameObject() != nullptr && renderer->GetGameObject()->IsActive() &&
        renderer->GetVisible())
    {
        renderer->GetLocalAABB(out);
        return true;
    }
    MeshFilter* filter = static_cast<MeshFilter*>(FindComponentOfClass(gameObject, ClassID_MeshFilter));
    if (filter != nullptr)
        if (Mesh* mesh = filter->GetSharedMesh().Resolve())
        {
            out = mesh->GetBounds();
            return true;
        }
    out = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    return false;
}

const SubMesh& GetSubMeshClamped(const Mesh& mesh, int index)
{
    // Static because it is returned by reference and Inspect keeps its address. With three
    // sub-meshes, index 7 gives sub-mesh 2 and index -1 gives 0.
    static const SubMesh kNone;
    const int count = mesh.GetSubMeshCount();
    return count == 0 ? kNone : mesh.GetSubMesh(std::clamp(index, 0, count - 1));
}

int GetPrimitiveCount(int indexCount, bool strip)
{
    // Twelve indices make 10 triangles as a strip but 4 as a list; the division drops an
    // incomplete last triangle.
    return strip ? indexCount - 2 : indexCount / 3;
}

/*
 * Decides for one camera at a time which registered renderers and animations pass its layer mask,
 * frustum and visibility data, and hands the surviving renderer nodes to a callback. Draw data
 * lives in slots: AcquireSceneSlot takes one from the pool and stamps it with the frame,
 * ReleaseSceneSlot parks it on the detached list, and NotifyInvisible, ReleaseAllSlots or the
 * scene's destructor gives it back to the pool. Several cameras may cull in one frame;
 * NotifyInvisible must then follow with the same frame count. Visibility data decoded by
 * AwakeAfterLoad is matched to renderers at the next cull.
 */
#include "Runtime/Camera/Scene.h"

#include "Runtime/Camera/Renderer.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/MemoryPool.h"

namespace
{
SceneAnimationHooks gAnimationHooks;
// Counts slots held by nodes: it drops in ReleaseSceneSlot, while the memory goes back to the pool
// later.
int gSlotsInUse = 0;

MemoryPool& SlotPool()
{
    static MemoryPool pool(true, "SceneSlot", sizeof(SceneSlot), 65536);
    return pool;
}

// Slots taken from their nodes during the frame. A camera's visible list (and
// the will-render list of a cull) keeps pointing at a slot until its render is
// over, so a slot released while scripts run inside a cull or render (a
// renderer disabled or destroyed by "OnWillRenderObject" or "OnPreRender")
// goes back to the pool only at the scene's next expiry pass: until then it
// says it has no node, and no later allocation can hand it to another renderer.
std::vector<SceneSlot*>& DetachedSlots()
{
    static std::vector<SceneSlot*> slots;
    return slots;
}

// Slots are built with placement new, so the destructor is called by hand before the memory goes
// back. Call it when no visible list will be read again, since those lists hold raw pointers to
// these slots.
void ReturnDetachedSlots()
{
    std::vector<SceneSlot*>& slots = DetachedSlots();
    for (SceneSlot* slot : slots)
    {
        slot->~SceneSlot();
        SlotPool().Deallocate(slot);
    }
    slots.clear();
}

// The range test comes first because shifting a 32-bit value by 32 or more is undefined; it also
// guards the callers' 32-entry distance tables. A layer of -1, cast to UInt32, becomes 4294967295
// and fails here. Mask 5 passes layers 0 and 2.
bool LayerPasses(UInt32 mask, UInt32 layer)
{
    return layer < 32 && (mask & (1u << layer)) != 0;
}
} // namespace

// The hooks are copied, so the caller's struct need not outlive the call. Null puts back a set of
// null pointers, which makes CullRenderers skip the animations.
void SetSceneAnimationHooks(const SceneAnimationHooks* hooks)
{
    gAnimationHooks = hooks != nullptr ? *hooks : SceneAnimationHooks();
}

const SceneAnimationHooks& GetSceneAnimationHooks()
{
    return gAnimationHooks;
}

Zorva::Scene* GetScene()
{
    return static_cast<Zorva::Scene*>(GetGameManager(kScene));
}

int GetSceneSlotsInUse()
{
    return gSlotsInUse;
}

void AcquireSceneSlot(SceneNode& node, int frame)
{
    SceneSlot* slot = node.slot;
    if (slot == nullptr)
    {
        slot = static_cast<SceneSlot*>(SlotPool().Allocate());
        // Without memory the node stays slotless and BecameVisible is not sent, so callers have to
        // test node.slot; the next call tries again.
        if (slot == nullptr)
            return;
        new (slot) SceneSlot();
        slot->invScale = 1.0f;
        slot->frameStamp = static_cast<SInt16>(frame);
        slot->node = &node;
        slot->flags = 0;
        slot->wantsWillRenderObject = 0;
        slot->transformType = 0;
        // The node owns the slot before the renderer is called: if BecameVisible leads to the
        // renderer leaving the scene, RemoveNode finds the slot and can release it.
        node.slot = slot;
        ++gSlotsInUse;
        node.renderer->FillDrawInfo(*slot, kSlotMatrixDirty | kSlotBoundsDirty);
        node.renderer->BecameVisible();
        return;
    }
    slot->frameStamp = static_cast<SInt16>(frame);
    // UpdateNodeBounds sets these bits when the renderer moves. They are cleared after the refill,
    // so a second camera in the same frame reuses the data without computing it again.
    const int refill = slot->flags & (kSlotMatrixDirty | kSlotBoundsDirty);
    if (refill != 0)
    {
        node.renderer->FillDrawInfo(*slot, refill);
        slot->flags &= ~refill;
    }
}

void ReleaseSceneSlot(SceneNode& node)
{
    SceneSlot* slot = node.slot;
    if (slot == nullptr)
        return;
    // Detaching comes before BecameInvisible, so a nested release from that callback finds no slot
    // and returns instead of parking the same slot twice.
    node.slot = nullptr;
    // RemoveNode and the scene's destructor set this flag to keep a renderer that is leaving from
    // getting a message.
    const bool notify = (slot->flags & kSlotBeingRemoved) == 0;
    slot->node = nullptr;
    DetachedSlots().push_back(slot);
    --gSlotsInUse;
    if (notify && node.renderer != nullptr)
        node.renderer->BecameInvisible();
}

namespace Zorva
{
IMPLEMENT_CLASS(Scene)
IMPLEMENT_OBJECT_SERIALIZE(Scene)

Scene::Scene(BaseAllocator* allocator, ObjectCreationMode mode) : LevelGameManager(allocator, mode)
{
}

Scene::~Scene()
{
    ClearIntermediateRenderers();
    ClearPVS();
    // Renderers outliving the scene must not keep slots from it.
    for (List<SceneNode>* list : {&m_PVSList, &m_DynamicList})
        for (ListNode<SceneNode>* n = list->front(); n != list->end(); n = n->GetNext())
            if (n->GetData()->slot != nullptr)
            {
                n->GetData()->slot->flags |= kSlotBeingRemoved;
                ReleaseSceneSlot(*n->GetData());
            }
    m_AnimationList.Clear();
    m_PVSList.Clear();
    m_DynamicList.Clear();
    // No later expiry pass will run for this scene, so the slots parked just above go back now.
    ReturnDetachedSlots();
}

void Scene::AwakeAfterLoad(int mode)
{
    Super::AwakeAfterLoad(mode);
    // Drops the index of an earlier load first, so nodes never keep positions in an object array
    // that has been replaced.
    ClearPVS();
    if (m_PVSData.empty())
        return;
    const char* error = nullptr;
    m_DecodedPVS = PVSData::Create(m_PVSData.data(), m_PVSData.size(), &error);
    if (!m_DecodedPVS)
    {
        // Outside data: a malformed stream costs the level its visibility data, nothing more.
        ErrorString(FormatString("The level's visibility data is malformed (%s); culling by frustum only", error));
        return;
    }
    // Matching waits for the next cull because RebuildPVSIndex passes over renderers that are not
    // in the scene yet.
    m_RebuildPVS = true;
}

// Copies the bounds and layer into the node so that culling need not ask the renderer. The copies
// go stale unless UpdateNodeBounds and UpdateNodeLayer follow later changes.
void Scene::AddRenderer(BaseRenderer& renderer)
{
    SceneNode& node = renderer.GetSceneNode();
    renderer.GetWorldAABB(node.worldAABB);
    node.slot = nullptr;
    node.renderer = &renderer;
    node.layer = static_cast<UInt32>(renderer.GetLayer());
    m_DynamicList.PushBack(node.listNode);
}

void Scene::RemoveNode(SceneNode& node)
{
    if (node.slot != nullptr)
    {
        node.slot->flags |= kSlotBeingRemoved;
        ReleaseSceneSlot(node);
    }
    node.listNode.RemoveFromList();
    // Clears the index entry as well, since CullPVSCell reaches nodes through m_PVSNodes and not
    // through the list. A callback may therefore remove a node whose index is still waiting in
    // that loop.
    if (node.pvsIndex != -1 && node.pvsIndex < static_cast<int>(m_PVSNodes.size()))
        m_PVSNodes[node.pvsIndex] = nullptr;
}

void Scene::UpdateNodeBounds(SceneNode& node)
{
    node.renderer->GetWorldAABB(node.worldAABB);
    if (node.slot != nullptr)
        node.slot->flags |= kSlotMatrixDirty | kSlotBoundsDirty;
}

void Scene::UpdateNodeLayer(SceneNode& node)
{
    node.layer = static_cast<UInt32>(node.renderer->GetLayer());
}

void Scene::AddAnimationCulling(AnimationCullingEntry& entry, Animation& animation)
{
    entry.visited = false;
    entry.animation = &animation;
    m_AnimationList.PushBack(entry.listNode);
}

void Scene::CullRenderers(const Vector3f& cameraPosition, SceneCullCallback* callback, void* callbackData,
                          Plane planes[6], UInt32 cullingMask, const float layerFarDistances[32],
                          const std::vector<BaseRenderer*>* intermediates, bool usePVS, int frame)
{
    if (m_RebuildPVS)
    {
        m_RebuildPVS = false;
        RebuildPVSIndex();
    }
    // The tests below overwrite the far plane with the distance of the layer at hand, and the
    // callback sees that value too. The camera's own distance is put back at the end.
    const float farDistance = planes[5].distance;
    // With -1, PVSHidesBox hides nothing and the nodes in m_PVSList are culled like dynamic ones.
    const int cell = usePVS ? GetPVSCell(cameraPosition) : -1;

    const SceneAnimationHooks& hooks = gAnimationHooks;
    if (hooks.getWorldBounds != nullptr && hooks.setVisibleByBounds != nullptr && hooks.getLayer != nullptr)
    {
        for (ListNode<AnimationCullingEntry>* n = m_AnimationList.front(); n != m_AnimationList.end();
             n = n->GetNext())
        {
            AnimationCullingEntry& entry = *n->GetData();
            // One camera seeing the animation is enough for the frame; the mark stays until
            // NotifyInvisible clears it.
            if (entry.visited)
                continue;
            const int layer = hooks.getLayer(*entry.animation);
            if (layer < 0 || !LayerPasses(cullingMask, static_cast<UInt32>(layer)))
                continue;
            AABB bounds;
            hooks.getWorldBounds(*entry.animation, bounds);
            planes[5].distance = layerFarDistances[layer];
            if (!IntersectAABBFrustum(bounds, planes))
                continue;
            if (PVSHidesBox(bounds, cell))
                continue;
            hooks.setVisibleByBounds(*entry.animation, true);
            entry.visited = true;
        }
    }

    // With a cell, the visibility data itself names the visible objects, so the rest of m_PVSList
    // is not walked. Nodes outside that index have their boxes tested against the cell instead.
    if (cell != -1)
        CullPVSCell(callback, callbackData, planes, cullingMask, layerFarDistances, cell, frame);
    else
        CullNodeList(m_PVSList, callback, callbackData, planes, cullingMask, layerFarDistances, cell, frame);
    CullNodeList(m_DynamicList, callback, callbackData, planes, cullingMask, layerFarDistances, cell, frame);
    CullNodeVector(m_IntermediateRenderers, callback, callbackData, planes, cullingMask, layerFarDistances, cell,
                   frame);
    if (intermediates != nullptr)
        CullNodeVector(*intermediates, callback, callbackData, planes, cullingMask, layerFarDistances, cell, frame);
    planes[5].distance = farDistance;
}

void Scene::CullNodeList(List<SceneNode>& list, SceneCullCallback* callback, void* data, Plane planes[6],
                         UInt32 mask, const float distances[32], int cell, int frame)
{
    for (ListNode<SceneNode>* n = list.front(); n != list.end();)
    {
        SceneNode& node = *n->GetData();
        // The callback may take this node out of the list (a script disabling its renderer).
        n = n->GetNext();
        if (!LayerPasses(mask, node.layer))
            continue;
        planes[5].distance = distances[node.layer];
        if (!IntersectAABBFrustum(node.worldAABB, planes) || PVSHidesBox(node.worldAABB, cell))
            continue;
        callback(data, node, planes, frame, false);
    }
}

// The vector must keep its size while the callbacks run, as growing or shrinking it would
// invalidate the loop's iterators. The callback's last argument is true here, marking the node as
// intermediate.
void Scene::CullNodeVector(const std::vector<BaseRenderer*>& renderers, SceneCullCallback* callback, void* data,
                           Plane planes[6], UInt32 mask, const float distances[32], int cell, int frame)
{
    for (BaseRenderer* renderer : renderers)
    {
        SceneNode& node = renderer->GetSceneNode();
        if (!LayerPasses(mask, node.layer))
            continue;
        planes[5].distance = distances[node.layer];
        if (!IntersectAABBFrustum(node.worldAABB, planes) || PVSHidesBox(node.worldAABB, cell))
            continue;
        callback(data, node, planes, frame, true);
    }
}

bool Scene::PVSHidesBox(const AABB& bounds, int cell) const
{
    if (!m_DecodedPVS || cell == -1)
        return false;
    return !m_DecodedPVS->IsBoxVisible(cell, bounds.GetMin(), bounds.GetMax());
}

// Needs decoded data and a cell other than -1; CullRenderers ensures both, because GetPVSCell
// gives -1 without data.
void Scene::CullPVSCell(SceneCullCallback* callback, void* data, Plane planes[6], UInt32 mask,
                        const float distances[32], int cell, int frame)
{
    const int count = m_DecodedPVS->CountVisible(cell);
    if (count <= 0)
        return;
    // Below 2,000 bytes on the stack, else on the heap.
    const int kStackEntries = 500;
    int stackIndices[kStackEntries];
    std::vector<int> heapIndices;
    int* indices = stackIndices;
    // 499 indices fit the stack array; 500 already go to the heap.
    if (count >= kStackEntries)
    {
        heapIndices.resize(size_t(count));
        indices = heapIndices.data();
    }
    m_DecodedPVS->GetVisibleObjects(cell, indices);
    for (int i = 0; i < count; ++i)
    {
        const int index = indices[i];
        // An entry is null when its object was missing or out of the scene at the rebuild, or has
        // been removed since.
        if (index < 0 || index >= int(m_PVSNodes.size()) || m_PVSNodes[size_t(index)] == nullptr)
            continue;
        SceneNode& node = *m_PVSNodes[size_t(index)];
        if (!LayerPasses(mask, node.layer))
            continue;
        planes[5].distance = distances[node.layer];
        if (!IntersectAABBFrustum(node.worldAABB, planes))
            continue;
        callback(data, node, planes, frame, false);
    }
}

void Scene::ExpireList(List<SceneNode>& list, SInt16 frame)
{
    // Callbacks may unregister renderers: walk a detached copy of the list.
    List<SceneNode> pending;
    pending.Swap(list);
    while (!pending.empty())
    {
        ListNode<SceneNode>* n = pending.front();
        // PushBack unlinks the node from pending, which is what ends the loop. The node is back in
        // its own list before BecameInvisible runs, so the callback can remove it, or a node still
        // pending, without upsetting the walk.
        list.PushBack(*n);
        SceneNode& node = *n->GetData();
        if (node.slot != nullptr && node.slot->frameStamp != frame)
            ReleaseSceneSlot(node);
    }
}

void Scene::NotifyInvisible(int frame)
{
    // Both sides are cut to 16 bits, so they still match after the count outgrows the type: frame
    // 70000 is stored and compared as 4464.
    const SInt16 stamp = static_cast<SInt16>(frame);
    ExpireList(m_PVSList, stamp);
    ExpireList(m_DynamicList, stamp);
    for (ListNode<AnimationCullingEntry>* n = m_AnimationList.front(); n != m_AnimationList.end();
         n = n->GetNext())
    {
        AnimationCullingEntry& entry = *n->GetData();
        // Entries no camera marked during the frame are told they are out of view, then the marks
        // are reset for the next frame.
        if (!entry.visited && gAnimationHooks.setVisibleByBounds != nullptr)
            gAnimationHooks.setVisibleByBounds(*entry.animation, false);
        entry.visited = false;
    }
    // The frame's renders are over: no visible list is read again before the next cull empties it.
    ReturnDetachedSlots();
}

// Unlike NotifyInvisible this ignores the frame stamp, so renderers seen in the current frame lose
// their slots and get BecameInvisible too.
void Scene::ReleaseAllSlots()
{
    for (List<SceneNode>* list : {&m_PVSList, &m_DynamicList})
    {
        List<SceneNode> pending;
        pending.Swap(*list);
        while (!pending.empty())
        {
            ListNode<SceneNode>* n = pending.front();
            list->PushBack(*n);
            ReleaseSceneSlot(*n->GetData());
        }
    }
    // Every visible list was emptied first (Culler::FlushAll).
    ReturnDetachedSlots();
}

void Scene::ClearIntermediateRenderers()
{
    for (BaseRenderer* renderer : m_IntermediateRenderers)
        delete renderer;
    m_IntermediateRenderers.clear();
}

int Scene::GetPVSCell(const Vector3f& point) const
{
    return m_DecodedPVS ? m_DecodedPVS->FindCell(point) : -1;
}

// Nodes move back to the dynamic list and stay registered; from there they are culled by their
// boxes. The indices must be reset before the lists are joined, while the indexed nodes can still
// be told apart.
void Scene::ClearPVS()
{
    m_DecodedPVS.reset();
    for (ListNode<SceneNode>* n = m_PVSList.front(); n != m_PVSList.end(); n = n->GetNext())
        n->GetData()->pvsIndex = -1;
    m_DynamicList.AppendAll(m_PVSList);
    m_PVSNodes.clear();
}

// Moves each matched node from the dynamic list to m_PVSList, so it is not culled twice. Position
// i in m_PVSNodes stands for object i of the visibility data, which is why unmatched objects leave
// a null instead of closing the gap.
void Scene::RebuildPVSIndex()
{
    m_PVSNodes.assign(m_PVSObjectsArray.size(), nullptr);
    for (size_t i = 0; i < m_PVSObjectsArray.size(); ++i)
    {
        Renderer* renderer = dynamic_zorva_cast<Renderer>(InstanceIDToObject(m_PVSObjectsArray[i].GetInstanceID()));
        if (renderer == nullptr || !renderer->IsInScene())
            continue;
        SceneNode& node = renderer->GetSceneNode();
        m_PVSList.PushBack(node.listNode);
        node.pvsIndex = static_cast<int>(i);
        m_PVSNodes[i] = &node;
    }
}
} // namespace Zorva

#pragma once
// Zorva::Scene: the level manager (slot 17) that registers everything a camera
// can see: renderers through their SceneNode, the culling entries of
// animations that cull by bounds, and the scene's intermediate renderers. It
// culls them for one camera (frustum, layer mask, per-layer far distance and,
// when the level has decoded visibility data, the potentially-visible set)
// and owns the "SceneSlot" pool and the end-of-frame release of what no
// camera saw. Main thread only.
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/PVSData.h"
#include "Runtime/GfxDevice/opengles/AABBUtility.h"

class Renderer;
class Animation;

// An animation's culling entry, embedded in the animation (subsystem 8).
struct AnimationCullingEntry
{
    Animation* animation = nullptr;
    ListNode<AnimationCullingEntry> listNode;
    bool visited = false;

    AnimationCullingEntry() : listNode(this) {}
};

// What the scene asks of animations; the animation subsystem installs them.
// Until then no animation joins the scene's list.
struct SceneAnimationHooks
{
    void (*getWorldBounds)(Animation& animation, AABB& bounds) = nullptr;
    void (*setVisibleByBounds)(Animation& animation, bool visible) = nullptr;
    // The layer of the animation's game object.
    int (*getLayer)(Animation& animation) = nullptr;
    // The renderer side: an animation culling by its renderers.
    void (*setVisible)(Animation& animation) = nullptr;
    void (*updateVisibleFromRenderers)(Animation& animation) = nullptr;
    void (*removeCullingRenderer)(Animation& animation, Renderer& renderer) = nullptr;
};
void SetSceneAnimationHooks(const SceneAnimationHooks* hooks);
const SceneAnimationHooks& GetSceneAnimationHooks();

// (data, node, planes, frame, intermediate)
typedef void SceneCullCallback(void* data, SceneNode& node, const Plane* planes, int frame, bool intermediate);

namespace Zorva
{
class Scene : public LevelGameManager
{
    REGISTER_DERIVED_CLASS(Scene, LevelGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    Scene(BaseAllocator* allocator, ObjectCreationMode mode);
    ~Scene() override;

    void AwakeAfterLoad(int mode) override;

    void AddRenderer(BaseRenderer& renderer);
    void RemoveNode(SceneNode& node);
    void UpdateNodeBounds(SceneNode& node);
    void UpdateNodeLayer(SceneNode& node);
    void AddAnimationCulling(AnimationCullingEntry& entry, Animation& animation);

    void CullRenderers(const Vector3f& cameraPosition, SceneCullCallback* callback, void* callbackData,
                       Plane planes[6], UInt32 cullingMask, const float layerFarDistances[32],
                       const std::vector<BaseRenderer*>* intermediates, bool usePVS, int frame);

    // frame: the count the cameras of the frame just rendered stamped.
    void NotifyInvisible(int frame);
    void ReleaseAllSlots();
    void ClearIntermediateRenderers();
    // The scene takes ownership: deleted after rendering.
    void AddIntermediateRenderer(BaseRenderer* renderer) { m_IntermediateRenderers.push_back(renderer); }

    // What a level load stores before AwakeAfterLoad decodes it.
    void SetPVSData(const std::vector<UInt8>& data, const std::vector<PPtr<Renderer>>& objects)
    {
        m_PVSData = data;
        m_PVSObjectsArray = objects;
    }
    int GetPVSCell(const Vector3f& point) const;
    // The decoded visibility data; null without any (or when the level's was malformed).
    const PVSData* GetPVSData() const { return m_DecodedPVS.get(); }
    void ClearPVS();
    void RebuildPVSIndex();

    int GetDynamicNodeCount() const { return m_DynamicList.Size(); }

private:
    void CullNodeList(List<SceneNode>& list, SceneCullCallback* callback, void* data, Plane planes[6],
                      UInt32 mask, const float distances[32], int cell, int frame);
    void CullNodeVector(const std::vector<BaseRenderer*>& renderers, SceneCullCallback* callback, void* data,
                        Plane planes[6], UInt32 mask, const float distances[32], int cell, int frame);
    void CullPVSCell(SceneCullCallback* callback, void* data, Plane planes[6], UInt32 mask,
                     const float distances[32], int cell, int frame);
    bool PVSHidesBox(const AABB& bounds, int cell) const;
    void ExpireList(List<SceneNode>& list, SInt16 frame);

    std::vector<BaseRenderer*> m_IntermediateRenderers;
    std::vector<SceneNode*> m_PVSNodes;
    std::vector<PPtr<Renderer>> m_PVSObjectsArray;
    List<SceneNode> m_DynamicList;
    List<SceneNode> m_PVSList;
    List<AnimationCullingEntry> m_AnimationList;
    std::vector<UInt8> m_PVSData;
    PVSData::Owner m_DecodedPVS;
    bool m_RebuildPVS = false;
};
} // namespace Zorva

Zorva::Scene* GetScene();

// The slot of the node for this frame, taken from the pool on first sight
// (then FillDrawInfo and BecameVisible); refreshed when its flags ask.
void AcquireSceneSlot(SceneNode& node, int frame);
// Takes the slot from the node (the slot's node becomes null) and BecameInvisible
// unless the slot was being removed. The slot returns to the pool at the next
// NotifyInvisible or ReleaseAllSlots, so visible lists of the frame may still
// hold it: their readers skip a slot without a node.
void ReleaseSceneSlot(SceneNode& node);
int GetSceneSlotsInUse();

template <class TransferFunction> void Zorva::Scene::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_PVSData, "m_PVSData");
    transfer.Align();
    transfer.Transfer(m_PVSObjectsArray, "m_PVSObjectsArray");
}

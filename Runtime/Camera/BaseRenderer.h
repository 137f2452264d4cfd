#pragma once
// BaseRenderer: the draw item that the scene registry, the cullers and the
// render loops see (bounds, world matrix, layer, materials, the draw of one
// sub-mesh). SceneNode is its entry in Zorva::Scene and SceneSlot the draw
// record a camera's cull attaches to the node for the frame (Scene.h).
// Main thread only.
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/MathTypes/AABB.h"
#include "Runtime/MathTypes/Matrix4x4.h"
#include "Runtime/MathTypes/Quaternion.h"
#include "Runtime/MathTypes/Vector4.h"
#include "Runtime/Utilities/LinkedList.h"

class BaseRenderer;
struct SceneSlot;
namespace Zorva
{
class Material;
}
namespace Tintlore
{
class Pass;
}

struct SceneNode
{
    AABB worldAABB;
    SceneSlot* slot = nullptr;
    BaseRenderer* renderer = nullptr;
    UInt32 layer = 0;
    // Linked exactly while the renderer is registered in the scene.
    ListNode<SceneNode> listNode;
    int pvsIndex = -1;

    SceneNode() : listNode(this) {}
};

enum SceneSlotFlags
{
    kSlotBeingRemoved = 2,
    kSlotMatrixDirty = 4,
    kSlotBoundsDirty = 8,
};

struct SceneSlot
{
    Matrix4x4f worldMatrix;
    float invScale;
    // In the space of worldMatrix.
    AABB bounds;
    SceneNode* node;
    UInt16 flags;
    SInt16 frameStamp;
    UInt16 wantsWillRenderObject;
    UInt16 transformType;
};

enum RendererKind
{
    kRendererMesh = 1,
    kRendererSkinnedMesh = 2,
    kRendererParticle = 4,
};

class BaseRenderer
{
public:
    explicit BaseRenderer(int kind);
    // Unlinks the node; releases no slot (Renderer's destructor does that).
    virtual ~BaseRenderer();

    virtual void Render(int subsetIndex, const Tintlore::Pass* pass) = 0;
    // True when it changed device state for the material.
    virtual bool ApplyCustomProperties(int materialIndex) { return false; }
    virtual void GetWorldPose(Vector3f& position, Quaternionf& rotation) = 0;
    // The slot's world matrix, and the inverse of the world pose.
    virtual void GetMatrices(Matrix4x4f& world, Matrix4x4f& inversePose) = 0;
    // Valid only while a slot is attached.
    virtual void GetWorldMatrix(Matrix4x4f& world) = 0;
    virtual void GetWorldAABB(AABB& box) = 0;
    virtual void GetLocalAABB(AABB& box) = 0;
    // flags: kSlotMatrixDirty and/or kSlotBoundsDirty parts.
    virtual void FillDrawInfo(SceneSlot& slot, int flags) = 0;
    virtual void BecameVisible() {}
    virtual void BecameInvisible() {}
    virtual int GetLayer() = 0;
    virtual int GetMaterialCount() const = 0;
    virtual PPtr<Zorva::Material> GetMaterial(int index) const = 0;
    virtual int GetSubsetIndex(int materialIndex) const { return materialIndex; }
    virtual int GetBatchKey() const { return 0; }

    // -1 and 0..255 are stored (-1 as 255); anything else stores 255 with an error.
    void SetLightmapIndex(int index);
    int GetLightmapIndexInt() const { return m_LightmapIndex == 255 ? -1 : m_LightmapIndex; }
    bool IsLightmapped() const { return m_LightmapIndex <= 253; }
    bool IsVisibleInScene() const { return m_SceneNode.slot != nullptr; }
    bool IsInScene() const { return m_SceneNode.listNode.IsInList(); }
    // Leaves the scene, with BecameInvisible when a slot was attached.
    void RemoveFromScene();

    int GetRendererKind() const { return m_RendererKind; }
    SceneNode& GetSceneNode() { return m_SceneNode; }
    const Vector4f& GetLightmapTilingOffset() const { return m_LightmapTilingOffset; }

protected:
    SceneNode m_SceneNode;
    Vector4f m_LightmapTilingOffset;
    UInt8 m_RendererKind;
    UInt8 m_LightmapIndex;
    bool m_CastShadows;
    bool m_ReceiveShadows;
};

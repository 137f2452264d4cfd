#pragma once
// Renderer: the component every drawable component derives from. It holds the
// serialized renderer settings (enabled, shadows, lightmap, materials, static
// batching), keeps its node in Zorva::Scene up to date through the global
// dirty list that the player loop drains once a frame (removals happen at
// once), and turns the scene's visibility changes into "OnBecameVisible" and
// "OnBecameInvisible". Main thread only.
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/BaseRenderer.h"

class Transform;
class Animation;

class Renderer : public Zorva::Component, public BaseRenderer
{
    REGISTER_DERIVED_ABSTRACT_CLASS(Renderer, Zorva::Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    Renderer(BaseAllocator* allocator, ObjectCreationMode mode, int kind);
    // Leaves the scene and releases its slot without messages, so that no slot
    // outlives its renderer.
    ~Renderer() override;

    void AwakeAfterLoad(int mode) override;
    void CheckConsistency() override;
    void ResetWithContext() override;
    void Deactivate(int mode) override;
    void OnMessageMaskChanged(UInt32 mask) override;

    static void InitializeClass();

    void GetWorldPose(Vector3f& position, Quaternionf& rotation) override;
    void GetMatrices(Matrix4x4f& world, Matrix4x4f& inversePose) override;
    void GetWorldMatrix(Matrix4x4f& world) override;
    void GetWorldAABB(AABB& box) override;
    void FillDrawInfo(SceneSlot& slot, int flags) override;
    void BecameVisible() override;
    void BecameInvisible() override;
    int GetLayer() override;
    int GetMaterialCount() const override { return static_cast<int>(m_Materials.size()); }
    PPtr<Zorva::Material> GetMaterial(int index) const override { return m_Materials[index]; }
    int GetSubsetIndex(int materialIndex) const override;

    virtual void UpdateSceneRegistration();

    Transform& GetTransform();
    bool ShouldBeInScene() const;
    bool GetEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled);
    void SetVisible(bool visible);
    bool GetVisible() const { return m_Visible; }
    void SetInDirtyList(bool dirty);
    void MarkBoundsDirty();

    void SetMaterialCount(int count);
    void SetMaterial(PPtr<Zorva::Material> material, int index);
    Zorva::Material* GetMaterialInstance(int index, bool allowInEditMode);
    std::vector<PPtr<Zorva::Material>>& GetMaterialArray() { return m_Materials; }
    std::vector<UInt32>& GetSubsetIndices() { return m_SubsetIndices; }
    void SetStaticBatchRoot(Transform* root);

    void SetCullingAnimation(Animation* animation) { m_CullingAnimation = animation; }
    Animation* GetCullingAnimation() const { return m_CullingAnimation; }

    void OnTransformChanged();
    void OnLayersChanged();

    static void UpdateDirtyRenderers();

private:
    // One subset index per material once there are any: the render loop
    // reads the index of every material.
    void MatchSubsetIndicesToMaterials();
    ListNode<Renderer> m_DirtyNode;
    std::vector<PPtr<Zorva::Material>> m_Materials;
    std::vector<UInt32> m_SubsetIndices;
    PPtr<Transform> m_StaticBatchRoot;
    Animation* m_CullingAnimation = nullptr;
    bool m_PendingBoundsRefresh = false;
    bool m_PendingLayerRefresh = false;
    bool m_Enabled = true;
    bool m_Visible = true;
};

// Created at graphics start-up, destroyed at shutdown; the batch root of renderers whose root is gone.
void CreateSharedIdentityTransform();
void DestroySharedIdentityTransform();
Transform* GetSharedIdentityTransform();

template <class TransferFunction> void Renderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Enabled, "m_Enabled", 1);
    transfer.Transfer(m_CastShadows, "m_CastShadows");
    transfer.Transfer(m_ReceiveShadows, "m_ReceiveShadows");
    transfer.Transfer(m_LightmapIndex, "m_LightmapIndex", 1);
    transfer.Transfer(m_LightmapTilingOffset, "m_LightmapTilingOffset", 1);
    transfer.Transfer(m_Materials, "m_Materials", 2);
    transfer.Transfer(m_SubsetIndices, "m_SubsetIndices", 1);
    transfer.Transfer(m_StaticBatchRoot, "m_StaticBatchRoot", 1);
}

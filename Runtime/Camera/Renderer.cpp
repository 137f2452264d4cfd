/*
 * Keeps renderers registered with the scene and fills in the slot data used to draw them. Changes
 * to visibility, activation or loading put a renderer on one shared dirty list, and
 * UpdateDirtyRenderers later drains it and adds, refreshes or removes scene nodes. Leaving the
 * scene is immediate, while joining waits for that drain. Transform and layer messages update a
 * registered node at once, or set a pending flag for the next registration. Static batching shows
 * up as a non-empty m_SubsetIndices, which changes both the subset lookup and the transform that
 * is used.
 */
#include "Runtime/Camera/Renderer.h"

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/TransferFunctions.h"

namespace
{
List<Renderer>& DirtyRendererList()
{
    // Built on first use, so it does not depend on the initialisation order of statics in other
    // files.
    static List<Renderer> list;
    return list;
}

Transform* gSharedIdentityTransform = nullptr;

void OnTransformChangedMessage(Object* receiver, int, const MessageData&)
{
    static_cast<Renderer*>(receiver)->OnTransformChanged();
}

void OnLayersChangedMessage(Object* receiver, int, const MessageData&)
{
    static_cast<Renderer*>(receiver)->OnLayersChanged();
}
} // namespace

IMPLEMENT_CLASS_WITH_CALLBACKS(Renderer, &Renderer::InitializeClass, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(Renderer)

void Renderer::InitializeClass()
{
    RegisterMessageCallback(ClassID_Renderer, kTransformChanged, &OnTransformChangedMessage, 0);
    RegisterMessageCallback(ClassID_Renderer, kLayersChanged, &OnLayersChangedMessage, 0);
}

Renderer::Renderer(BaseAllocator* allocator, ObjectCreationMode mode, int kind)
    : Zorva::Component(allocator, mode), BaseRenderer(kind), m_DirtyNode(this)
{
}

Renderer::~Renderer()
{
    // The culling animation is told first, while this object is still intact. The list nodes are
    // taken out as well, since a node left behind would point to a dead renderer.
    if (m_CullingAnimation != nullptr && GetSceneAnimationHooks().removeCullingRenderer != nullptr)
        GetSceneAnimationHooks().removeCullingRenderer(*m_CullingAnimation, *this);
    m_DirtyNode.RemoveFromList();
    if (IsInScene())
    {
        if (Zorva::Scene* scene = GetScene())
            scene->RemoveNode(m_SceneNode);
    }
    // A scene that went first released the slot already; never leave one behind.
    if (m_SceneNode.slot != nullptr)
    {
        m_SceneNode.slot->flags |= kSlotBeingRemoved;
        ReleaseSceneSlot(m_SceneNode);
    }
    m_SceneNode.listNode.RemoveFromList();
}

void Renderer::AwakeAfterLoad(int mode)
{
    Super::AwakeAfterLoad(mode);
    // A file may hold fewer indices than materials.
    MatchSubsetIndicesToMaterials();
    if ((mode & 1) == 0)
        SetVisible(m_Visible);
    // Runs after SetVisible and has the last word on the queue. An active but disabled renderer is
    // queued too, which is harmless because UpdateSceneRegistration checks ShouldBeInScene again.
    SetInDirtyList(GetGameObject() != nullptr && GetGameObject()->IsActive());
}

void Renderer::CheckConsistency()
{
    Super::CheckConsistency();
    MatchSubsetIndicesToMaterials();
}

// An empty array means that material i draws subset i, so it stays empty. Otherwise new entries
// get their own position: indices {5, 6} with four materials become {5, 6, 2, 3}, and with one
// material only {5} remains.
void Renderer::MatchSubsetIndicesToMaterials()
{
    if (!m_SubsetIndices.empty() && m_SubsetIndices.size() != m_Materials.size())
    {
        const size_t old = m_SubsetIndices.size();
        m_SubsetIndices.resize(m_Materials.size());
        for (size_t i = old; i < m_SubsetIndices.size(); ++i)
            m_SubsetIndices[i] = static_cast<UInt32>(i);
    }
}

void Renderer::ResetWithContext()
{
    Super::ResetWithContext();
    SetMaterialCount(1);
}

void Renderer::Deactivate(int mode)
{
    Super::Deactivate(mode);
    RemoveFromScene();
    SetInDirtyList(false);
}

// Keeps the slot's copy of message bit 4 current between calls to FillDrawInfo, which computes the
// same flag from the full mask. Without a slot there is nothing to update.
void Renderer::OnMessageMaskChanged(UInt32 mask)
{
    if (m_SceneNode.slot != nullptr)
        m_SceneNode.slot->wantsWillRenderObject = (mask & (1u << 4)) != 0 ? 1 : 0;
}

// A renderer with subset indices is placed by its batch root, or by the shared identity transform
// when the root is gone. Its own transform is the last resort, and that path needs a game object
// with a Transform.
Transform& Renderer::GetTransform()
{
    if (!m_SubsetIndices.empty())
    {
        if (Transform* root = m_StaticBatchRoot.Resolve())
            return *root;
        if (gSharedIdentityTransform != nullptr)
            return *gSharedIdentityTransform;
    }
    return *GetGameObject()->QueryComponent<Transform>();
}

bool Renderer::ShouldBeInScene() const
{
    return m_Enabled && m_Visible && IsActive();
}

void Renderer::SetEnabled(bool enabled)
{
    m_Enabled = enabled;
    // Passing the unchanged value makes SetVisible compare the new wish with the actual scene
    // state.
    SetVisible(m_Visible);
}

void Renderer::SetVisible(bool visible)
{
    m_Visible = visible;
    const bool should = ShouldBeInScene();
    if (should == IsInScene())
        return;
    // Joining only queues the renderer; the node is created when the dirty list is drained.
    // Removal cannot wait and also takes the renderer off the queue, then lets the animation
    // reconsider its visibility.
    if (should)
        SetInDirtyList(true);
    else
    {
        RemoveFromScene();
        SetInDirtyList(false);
        if (m_CullingAnimation != nullptr && GetSceneAnimationHooks().updateVisibleFromRenderers != nullptr)
            GetSceneAnimationHooks().updateVisibleFromRenderers(*m_CullingAnimation);
    }
}

void Renderer::SetInDirtyList(bool dirty)
{
    if (dirty == m_DirtyNode.IsInList())
        return;
    if (dirty)
        DirtyRendererList().PushBack(m_DirtyNode);
    else
        m_DirtyNode.RemoveFromList();
}

void Renderer::MarkBoundsDirty()
{
    Zorva::Scene* scene = GetScene();
    if (IsInScene() && scene != nullptr)
    {
        scene->UpdateNodeBounds(m_SceneNode);
        m_PendingBoundsRefresh = false;
    }
    else
        m_PendingBoundsRefresh = true;
}

// Brings the scene node in line with ShouldBeInScene. Pending refreshes are applied only to a node
// that is already registered, and both flags are cleared on all paths.
void Renderer::UpdateSceneRegistration()
{
    Zorva::Scene* scene = GetScene();
    if (!ShouldBeInScene())
        RemoveFromScene();
    else if (IsInScene())
    {
        if (scene != nullptr && m_PendingBoundsRefresh)
            scene->UpdateNodeBounds(m_SceneNode);
        if (scene != nullptr && m_PendingLayerRefresh)
            scene->UpdateNodeLayer(m_SceneNode);
    }
    else if (scene != nullptr)
        scene->AddRenderer(*this);
    m_PendingBoundsRefresh = false;
    m_PendingLayerRefresh = false;
}

void Renderer::UpdateDirtyRenderers()
{
    List<Renderer>& list = DirtyRendererList();
    while (!list.empty())
    {
        ListNode<Renderer>* node = list.front();
        // Unlinked before the update, so the loop moves forward and the renderer can be queued
        // again meanwhile. Renderers added during the drain are handled in the same call, because
        // it runs until the list is empty.
        node->RemoveFromList();
        node->GetData()->UpdateSceneRegistration();
    }
}

int Renderer::GetSubsetIndex(int materialIndex) const
{
    return m_SubsetIndices.empty() ? materialIndex : static_cast<int>(m_SubsetIndices[materialIndex]);
}

void Renderer::SetMaterialCount(int count)
{
    if (count < 0 || static_cast<int>(m_Materials.size()) == count)
        return;
    m_Materials.resize(count);
    // Growing or shrinking the materials can leave the subset indices at another length; this
    // brings them back in step.
    CheckConsistency();
}

void Renderer::SetMaterial(PPtr<Zorva::Material> material, int index)
{
    m_Materials[index] = material;
}

// Stores the result only when a new instance was made. An index past the end counts as no
// material, and the array then grows to fit: with one material and index 2 it becomes three
// entries long, with entry 1 left unset.
Zorva::Material* Renderer::GetMaterialInstance(int index, bool allowInEditMode)
{
    Zorva::Material* stored = index < GetMaterialCount() ? m_Materials[index].Resolve() : nullptr;
    Zorva::Material* instance = Zorva::Material::InstantiateForRenderer(stored, this, allowInEditMode);
    if (instance != stored)
    {
        if (index + 1 > GetMaterialCount())
            SetMaterialCount(index + 1);
        m_Materials[index] = PPtr<Zorva::Material>(instance);
    }
    return instance;
}

void Renderer::SetStaticBatchRoot(Transform* root)
{
    m_StaticBatchRoot = PPtr<Transform>(root);
}

void Renderer::OnTransformChanged()
{
    if (ShouldBeInScene())
        MarkBoundsDirty();
    else
        m_PendingBoundsRefresh = true;
}

void Renderer::OnLayersChanged()
{
    Zorva::Scene* scene = GetScene();
    if (ShouldBeInScene() && IsInScene() && scene != nullptr)
    {
        scene->UpdateNodeLayer(m_SceneNode);
        m_PendingLayerRefresh = false;
    }
    else
        m_PendingLayerRefresh = true;
}

void Renderer::GetWorldPose(Vector3f& position, Quaternionf& rotation)
{
    GetTransform().GetPositionAndRotation(position, rotation);
}

// The world matrix comes from the scene slot, so the renderer must have one; the inverse pose is
// computed afresh from the transform's position and rotation, without scale.
void Renderer::GetMatrices(Matrix4x4f& world, Matrix4x4f& inversePose)
{
    Vector3f position;
    Quaternionf rotation;
    GetWorldPose(position, rotation);
    inversePose.SetTRInverse(position, rotation);
    world = m_SceneNode.slot->worldMatrix;
}

void Renderer::GetWorldMatrix(Matrix4x4f& world)
{
    world = m_SceneNode.slot->worldMatrix;
}

// Computed from the transform and not from the slot, so it also works for a renderer outside the
// scene.
void Renderer::GetWorldAABB(AABB& box)
{
    AABB local;
    GetLocalAABB(local);
    Matrix4x4f matrix;
    GetTransform().CalculateTransformMatrix(matrix);
    box = TransformAABB(local, matrix);
}

void Renderer::FillDrawInfo(SceneSlot& slot, int flags)
{
    Zorva::GameObject* gameObject = GetGameObject();
    const UInt32 mask = gameObject != nullptr ? gameObject->GetSupportedMessageMask() : 0;
    slot.wantsWillRenderObject = (mask & (1u << 4)) != 0 ? 1 : 0;
    Transform& transform = GetTransform();
    // The matrix step comes before the bounds step, which reads the transformType set here. The
    // inverse scale is cached with it: a scale of 2 gives 0.5, and the scale must not be zero.
    if (flags & kSlotMatrixDirty)
    {
        float scale = 1.0f;
        const int type = transform.CalculateUniformScaleMatrix(slot.worldMatrix, scale);
        slot.invScale = 1.0f / scale;
        slot.transformType = static_cast<UInt16>(type);
    }
    if (flags & kSlotBoundsDirty)
    {
        GetLocalAABB(slot.bounds);
        // Bit 4 marks non-uniform scale. The bounds then take that scale in themselves; otherwise
        // they stay in plain local space.
        if (slot.transformType & 4)
        {
            Matrix4x4f scaleMatrix;
            transform.GetNonUniformScaleMatrix(scaleMatrix);
            slot.bounds = TransformAABB(slot.bounds, scaleMatrix);
        }
    }
}

void Renderer::BecameVisible()
{
    // The animation is woken before scripts hear of the change; BecameInvisible uses the opposite
    // order. A hook that is not installed is skipped.
    if (m_CullingAnimation != nullptr && GetSceneAnimationHooks().setVisible != nullptr)
        GetSceneAnimationHooks().setVisible(*m_CullingAnimation);
    SendMessage(kOnBecameVisible, MessageData());
}

void Renderer::BecameInvisible()
{
    SendMessage(kOnBecameInvisible, MessageData());
    if (m_CullingAnimation != nullptr && GetSceneAnimationHooks().updateVisibleFromRenderers != nullptr)
        GetSceneAnimationHooks().updateVisibleFromRenderers(*m_CullingAnimation);
}

int Renderer::GetLayer()
{
    Zorva::GameObject* gameObject = GetGameObject();
    return gameObject != nullptr ? static_cast<int>(gameObject->GetLayer()) : 0;
}

void CreateSharedIdentityTransform()
{
    if (gSharedIdentityTransform != nullptr)
        return;
    Object* object = CreateObjectFromClassID(ClassID_Transform, 0, nullptr, kCreateObjectDefault);
    gSharedIdentityTransform = static_cast<Transform*>(object);
    // Marked as engine-owned before Reset sets it up. GetTransform hands this one object to many
    // renderers, so it must stay at identity.
    gSharedIdentityTransform->SetFlagBits(Object::kEngineOwnedFlagBits);
    gSharedIdentityTransform->Reset();
}

void DestroySharedIdentityTransform()
{
    if (gSharedIdentityTransform != nullptr)
        DestroyObject(gSharedIdentityTransform);
    // Cleared so that GetTransform falls through to the renderer's own transform and a later
    // create call builds a new one.
    gSharedIdentityTransform = nullptr;
}

Transform* GetSharedIdentityTransform()
{
    return gSharedIdentityTransform;
}

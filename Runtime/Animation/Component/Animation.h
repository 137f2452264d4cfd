#pragma once
// Animation (class 111): the component that plays animation clips on its game
// object and the hierarchy below it. It keeps the clips it may play, makes one
// AnimationState per clip on first use, plays, cross-fades, queues, rewinds and
// stops them, and in each update advances the enabled states, starts queued
// plays and blends what plays into the targets its curves are bound to:
// transforms, material properties of renderers and float or boolean fields of
// components (script fields included). See AnimationBinding.h for the binding.
//
// Membership in the animation manager's lists: the component has one node and
// decides which list (frame or physics) it belongs in; the lists themselves
// belong to the manager, which installs the join call.
//
// Culling: a component whose culling type is not 0 is updated only while it is
// visible, judged by the renderers of its hierarchy (type 1) or by a box that
// the scene tests against each camera (types 2 and 3). Back in view, it is
// updated at once, so the time it spent unseen is applied in one step.
//
// An event function may destroy the component (or its game object) at once:
// the update in progress then stops before it touches the component again,
// and the states it was walking live until the update returns. Main thread only.
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/MathTypes/AABB.h"
#include "Runtime/Utilities/LinkedList.h"

class AnimationClip;
class AnimationState;
class Renderer;
class Transform;
class TypeTree;
class MonoScript;

class Animation : public Behaviour
{
    REGISTER_DERIVED_CLASS(Animation, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    enum PlayMode
    {
        kPlayStopSameLayer = 0,
        kPlayQueue = 1,
        kPlayStopAll = 4,
    };
    enum DirtyBits
    {
        kRebindDirty = 1 << 0,
        kLayersDirty = 1 << 1,
    };
    enum CullingType
    {
        kCullingAlwaysAnimate = 0,
        kCullingBasedOnRenderers = 1,
        kCullingBasedOnClipBounds = 2,
        kCullingBasedOnUserBounds = 3,
    };
    enum
    {
        kBlendCacheSize = 32,
    };

    // One bindable curve target. For material kinds target holds the index into
    // the material bindings and type the property (bits 4-23) and component (28-31).
    struct BoundCurve
    {
        void* target = nullptr;
        UInt32 type = 0;
        UInt32 stateMask = 0;
        Object* targetObject = nullptr;
    };
    struct MaterialBinding
    {
        int materialIndex;
        Renderer* renderer;
    };
    struct QueuedAnimation
    {
        int mode;
        float fadeLength;
        AnimationState* state;
    };

    typedef std::vector<AnimationState*> AnimationStates;
    typedef std::vector<PPtr<AnimationClip>> Animations;
    typedef std::vector<BoundCurve> BoundCurves;
    typedef std::vector<MaterialBinding> MaterialBindings;
    typedef std::vector<QueuedAnimation> Queue;

    // The manager's join call: put the node in the frame list (physics false) or the physics list.
    typedef void JoinManagerFunction(Animation& animation, ListNode<Animation>& node, bool physics);
    static void SetJoinManagerFunction(JoinManagerFunction* function);

    Animation(BaseAllocator* allocator, ObjectCreationMode mode);
    ~Animation() override;

    void AwakeAfterLoad(int mode) override;
    void Deactivate(int mode) override;
    void RegisterWithManager() override;
    void UnregisterFromManager() override;
    int GetMemorySize() const override { return sizeof(Animation); }

    // Playing.
    void CreateAnimationStates();
    AnimationState* GetState(const std::string& name);
    AnimationState* GetStateByClip(AnimationClip* clip);
    bool HasState(const AnimationState* state) const;
    // False when no state of that name exists (the error is logged).
    bool Play(const std::string& name, int mode);
    void Play(AnimationState& state, int mode);
    bool CrossFade(const std::string& name, float length, int mode);
    void CrossFade(AnimationState& state, float length, int mode, bool stopQueued);
    AnimationState* QueueCrossFade(const std::string& name, float length, bool playNow, int mode);
    AnimationState* QueueCrossFade(AnimationState& state, float length, bool playNow, int mode);
    AnimationState* CloneAnimationForQueuing(AnimationState& state);
    bool PlayDefault(int mode);
    bool IsPlaying(const std::string& name);
    // Some state is enabled; states are not created for this.
    bool IsAnyPlaying() const;
    void Rewind(const std::string& name);
    void SetWrapMode(int mode);
    void Stop();

    // One update at the global time: advance, start queued plays, sample.
    void UpdateAnimation(double globalTime);
    void GetRemainingPlayTime(int layer, float& all, float& inLayer) const;
    void UpdateQueuedAnimations(bool& needsSample);

    // Culling.
    void SetVisible(bool visible);
    void SetVisibleByBounds(bool visible) { SetVisible(visible); }
    void SetVisibleByRenderers(bool visible) { SetVisible(visible); }
    void UpdateVisibleFromRenderers();
    void RemoveCullingRenderer(Renderer& renderer);
    void SetupRendererCulling();
    void CollectCullingRenderers(Transform& transform);
    void ClearCullingRenderers();
    void GetWorldCullingBounds(AABB& bounds);
    AABB ComputeClipBounds() const;
    void RecomputeClipBounds() { m_ClipBounds = ComputeClipBounds(); }
    const std::vector<Renderer*>& GetCullingRenderers() const { return m_CullingRenderers; }
    const AABB& GetClipBounds() const { return m_ClipBounds; }
    bool IsInSceneCullingList() const { return m_CullingNode.listNode.IsInList(); }

    // Binding and blending (AnimationBinding.cpp).
    void SampleInternal();
    void RebuildBoundCurves();
    void ClearBoundCurves();
    void SortStatesByLayer();
    bool BuildBlendCache();
    void BlendCached();
    void BlendGeneric();
    void SendTransformChanged();

    // Fields.
    AnimationClip* GetClip() const;
    void SetClip(AnimationClip* clip);
    const Animations& GetClips() const { return m_Animations; }
    void AddClip(AnimationClip* clip);
    int GetWrapMode() const { return m_WrapMode; }
    bool GetPlayAutomatically() const { return m_PlayAutomatically; }
    void SetPlayAutomatically(bool play) { m_PlayAutomatically = play; }
    bool GetAnimatePhysics() const { return m_AnimatePhysics; }
    void SetAnimatePhysics(bool physics);
    int GetCullingType() const { return m_CullingType; }
    void SetCullingType(int type) { m_CullingType = type; }
    const AABB& GetUserAABB() const { return m_UserAABB; }
    void SetUserAABB(const AABB& box) { m_UserAABB = box; }

    // Run-time state, read by the manager, the bindings and tests.
    AnimationStates& GetStates() { return m_States; }
    const Queue& GetQueue() const { return m_Queue; }
    const BoundCurves& GetBoundCurves() const { return m_BoundCurves; }
    const MaterialBindings& GetMaterialBindings() const { return m_MaterialBindings; }
    const std::vector<Transform*>& GetAnimatedTransforms() const { return m_AnimatedTransforms; }
    int GetTransformChangeMask() const { return m_TransformChangeMask; }
    int GetBlendCacheCount() const { return m_BlendCacheCount; }
    int GetDirty() const { return m_Dirty; }
    bool GetVisible() const { return m_Visible; }
    ListNode<Animation>& GetManagerNode() { return m_ManagerNode; }

private:
    friend struct AnimationBindingAccess;
    // One per UpdateAnimation in progress (they nest when an event makes the
    // component visible again); the destructor marks them all and hands its
    // states to the outermost, which frees them when the update returns.
    struct UpdateGuard
    {
        UpdateGuard* outer = nullptr;
        bool destroyed = false;
        std::vector<AnimationState*> orphans;
    };
    void SetupCulling();
    void DestroyState(int index);
    void LogNotFound(const std::string& name, int line);
    void LogNotAttached(const std::string& name, int line);

    PPtr<AnimationClip> m_Animation;
    Animations m_Animations;
    SInt32 m_WrapMode = 0;
    bool m_PlayAutomatically = true;
    bool m_AnimatePhysics = false;
    SInt32 m_CullingType = kCullingAlwaysAnimate;
    AABB m_UserAABB;

    bool m_Visible = false;
    std::vector<Transform*> m_AnimatedTransforms;
    int m_TransformChangeMask = 0;
    BoundCurves m_BoundCurves;
    MaterialBindings m_MaterialBindings;
    AnimationStates m_States;
    AnimationState* m_BlendCache[kBlendCacheSize] = {};
    int m_BlendCacheCount = 0;
    int m_Dirty = 0;
    ListNode<Animation> m_ManagerNode{this};
    Queue m_Queue;
    std::vector<Renderer*> m_CullingRenderers;
    AABB m_ClipBounds{Vector3f(0, 0, 0), Vector3f(0, 0, 0)};
    AnimationCullingEntry m_CullingNode;
    UpdateGuard* m_UpdateGuard = nullptr;
};

template <class TransferFunction> void Animation::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Animation, "m_Animation", 2048);
    transfer.Transfer(m_Animations, "m_Animations", 2048);
    transfer.Transfer(m_WrapMode, "m_WrapMode");
    transfer.Transfer(m_PlayAutomatically, "m_PlayAutomatically", 2048);
    transfer.Transfer(m_AnimatePhysics, "m_AnimatePhysics");
    transfer.Align();
    transfer.Transfer(m_CullingType, "m_CullingType");
    transfer.Transfer(m_UserAABB, "m_UserAABB", 1);
}

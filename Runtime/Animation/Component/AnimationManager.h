#pragma once
// AnimationManager (class 71, global slot 8): keeps the Animation components
// that can produce output in two intrusive lists and updates them from the
// player loop: those that animate physics in every fixed step, the others
// once in the frame phase. The components decide their list and link
// themselves through the join call the manager installs. Main thread only.
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Utilities/LinkedList.h"

class Animation;

class AnimationManager : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(AnimationManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    typedef List<Animation> AnimationList;

    AnimationManager(BaseAllocator* allocator, ObjectCreationMode mode);
    ~AnimationManager() override;

    // Updates the physics list inside a fixed step, else the frame list, in
    // registration order. Components joining during the pass wait for the next
    // one; components leaving (or destroyed) before their turn are skipped.
    void Update();

    // Appends the node at the end of the physics or the frame list.
    void AddAnimation(ListNode<Animation>& node, bool physics);

    AnimationList& GetFrameList() { return m_Animations; }
    AnimationList& GetPhysicsList() { return m_FixedAnimations; }

private:
    AnimationList m_Animations;
    AnimationList m_FixedAnimations;
};

template <class TransferFunction> void AnimationManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

AnimationManager* GetAnimationManagerPtr();
AnimationManager& GetAnimationManager();

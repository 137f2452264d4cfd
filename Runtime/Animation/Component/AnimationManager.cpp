#include "Runtime/Animation/Component/AnimationManager.h"

#include "Runtime/Animation/Component/Animation.h"
#include "Runtime/DeviceInput/TimeManager.h"
#include "Runtime/Serialize/TransferFunctions.h"

IMPLEMENT_CLASS(AnimationManager)
IMPLEMENT_OBJECT_SERIALIZE(AnimationManager)

AnimationManager* GetAnimationManagerPtr()
{
    return static_cast<AnimationManager*>(GetGameManager(kAnimationManager));
}

AnimationManager& GetAnimationManager()
{
    return *GetAnimationManagerPtr();
}

AnimationManager::AnimationManager(BaseAllocator* allocator, ObjectCreationMode mode)
    : GlobalGameManager(allocator, mode)
{
}

AnimationManager::~AnimationManager()
{
    m_Animations.Clear();
    m_FixedAnimations.Clear();
}

void AnimationManager::AddAnimation(ListNode<Animation>& node, bool physics)
{
    (physics ? m_FixedAnimations : m_Animations).PushBack(node);
}

void AnimationManager::Update()
{
    TimeManager* timeManager = GetTimeManager();
    const double time = timeManager != nullptr ? timeManager->GetCurTime() : 0.0;
    const bool fixedStep = timeManager != nullptr && timeManager->IsUsingFixedTimeStep();
    AnimationList& list = fixedStep ? m_FixedAnimations : m_Animations;

    // Walk a private head: each node goes back to the manager's list just
    // before its update, so whatever the update does to the lists (join,
    // leave, destroy) touches only nodes that are not in the private head or
    // removes them from it, and the walk never reaches a freed node.
    AnimationList pending;
    pending.AppendAll(list);
    while (!pending.empty())
    {
        ListNode<Animation>& node = *pending.front();
        list.PushBack(node);
        node.GetData()->UpdateAnimation(time);
    }
}

/*
 * Connects the Animation component to callers that hold only function pointers. One install call
 * fills the scripting table, hands over the sample, join and event functions, and sets the player
 * loop's animation update and the scene's culling table. The entries mostly cast the behaviour
 * they receive and forward to a method of the component or state. The manager is looked up at each
 * call instead of being captured, so installing needs no manager to exist yet.
 */
#include "Runtime/Animation/Component/AnimationComponentHooks.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/Component/Animation.h"
#include "Runtime/Animation/Component/AnimationBinding.h"
#include "Runtime/Animation/Component/AnimationEventCalls.h"
#include "Runtime/Animation/Component/AnimationManager.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/Export/AnimationScriptingHooks.h"
#include "Runtime/Export/GameObjectBindings.h"
#include "Runtime/Misc/PlayerSubsystemHooks.h"

namespace
{
// The bindings resolved the behaviour by the Animation class ID.
Animation& AsAnimation(Behaviour& behaviour)
{
    // The cast checks nothing, so a behaviour of another class would be undefined behaviour here;
    // the hooks rely on the caller's class test.
    return static_cast<Animation&>(behaviour);
}

void SampleClip(Zorva::GameObject& gameObject, Object& object, float time)
{
    // An object that is not a clip gives null, and the call then samples nothing. No
    // AnimationState takes part, so the wrap mode comes from the clip itself.
    AnimationClip* clip = dynamic_zorva_cast<AnimationClip>(&object);
    if (clip != nullptr)
        SampleAnimation(gameObject, *clip, time, clip->GetWrapMode());
}

void JoinManager(Animation&, ListNode<Animation>& node, bool physics)
{
    // Without a manager the call links nothing. The component parameter goes unused because the
    // node already leads to its component through GetData.
    if (AnimationManager* manager = GetAnimationManagerPtr())
        manager->AddAnimation(node, physics);
}

// Adapts FireAnimationEvent to a function without a result: the false it returns for an inactive
// game object is dropped here.
void FireEvent(AnimationEvent& event, AnimationState& state, Animation* animation)
{
    FireAnimationEvent(event, state, animation);
}

void UpdateAnimationManager()
{
    if (AnimationManager* manager = GetAnimationManagerPtr())
        manager->Update();
}

const SceneAnimationHooks& CullingHooks()
{
    // Static because SetSceneAnimationHooks receives its address: the table has to outlive the
    // install call. The lambda fills it once, on first use.
    static SceneAnimationHooks hooks = [] {
        SceneAnimationHooks made;
        made.getWorldBounds = [](Animation& animation, AABB& bounds) { animation.GetWorldCullingBounds(bounds); };
        made.setVisibleByBounds = [](Animation& animation, bool visible) { animation.SetVisibleByBounds(visible); };
        made.getLayer = [](Animation& animation) {
            Zorva::GameObject* gameObject = animation.GetGameObject();
            // A component without a game object reports -1 in place of a layer.
            return gameObject != nullptr ? static_cast<int>(gameObject->GetLayer()) : -1;
        };
        made.setVisible = [](Animation& animation) { animation.SetVisibleByRenderers(true); };
        made.updateVisibleFromRenderers = [](Animation& animation) { animation.UpdateVisibleFromRenderers(); };
        made.removeCullingRenderer = [](Animation& animation, Renderer& renderer) {
            animation.RemoveCullingRenderer(renderer);
        };
        return made;
    }();
    return hooks;
}
} // namespace

void InstallAnimationComponentHooks()
{
    AnimationScriptingHooks& hooks = GetAnimationScriptingHooks();
    hooks.getState = [](Behaviour& animation, const std::string& name) { return AsAnimation(animation).GetState(name); };
    hooks.getStateCount = [](Behaviour& animation) {
        Animation& component = AsAnimation(animation);
        // Building the states comes first so that the count covers states not created yet.
        // getStateAtIndex does the same, so both hooks work on the built list.
        component.CreateAnimationStates();
        return static_cast<int>(component.GetStates().size());
    };
    hooks.getStateAtIndex = [](Behaviour& animation, int index) {
        Animation& component = AsAnimation(animation);
        component.CreateAnimationStates();
        // The index is not checked here; the caller keeps it from 0 to the state count minus 1.
        return component.GetStates()[index];
    };
    hooks.getStateScriptingHandle = [](AnimationState& state) { return &state.GetWrapperHandle(); };
    hooks.playQueued = [](Behaviour& animation, AnimationState& state, float fadeLength, bool crossFade,
                          int queueMode) { AsAnimation(animation).QueueCrossFade(state, fadeLength, crossFade, queueMode); };
    hooks.crossFade = [](Behaviour& animation, AnimationState& state, float fadeLength, int playMode) {
        AsAnimation(animation).CrossFade(state, fadeLength, playMode, true);
    };
    hooks.isPlaying = [](Behaviour& animation, const std::string& name) { return AsAnimation(animation).IsPlaying(name); };
    hooks.isAnyPlaying = [](Behaviour& animation) { return AsAnimation(animation).IsAnyPlaying(); };
    hooks.rewind = [](Behaviour& animation, const std::string& name) { AsAnimation(animation).Rewind(name); };
    hooks.setWrapMode = [](Behaviour& animation, int mode) { AsAnimation(animation).SetWrapMode(mode); };
    hooks.setStateSpeed = [](AnimationState& state, float speed) { state.SetSpeed(speed); };
    hooks.setStateLayer = [](AnimationState& state, int layer) { state.SetLayer(layer); };
    hooks.addMixingTransform = [](AnimationState& state, Transform& transform, bool recursive) {
        state.AddMixingTransform(&transform, recursive);
    };
    SetSampleAnimationFunction(&SampleClip);
    Animation::SetJoinManagerFunction(&JoinManager);
    SetFireAnimationEventFunction(&FireEvent);
    hooks.deleteEvent = &DeleteAnimationEventRecord;
    GetPlayerSubsystemHooks().animationUpdate = &UpdateAnimationManager;
    SetSceneAnimationHooks(&CullingHooks());
}

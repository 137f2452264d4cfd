/*
 * Runs the clip states of one component: it starts, fades, queues and stops them, advances them
 * once per update, and decides whether the component is updated at all. States are built from the
 * clip list on first use, and play calls end either in CrossFade, which acts at once, or in a
 * clone waiting in m_Queue. UpdateAnimation then advances the states, starts queued clones that
 * are due and samples the result. m_States owns the states, while m_Queue just points at clones
 * that are also in m_States. Culling results arrive through SetVisible and take effect in
 * RegisterWithManager, which joins or leaves the update list.
 */
#include "Runtime/Animation/Component/Animation.h"

#include <algorithm>
#include <limits>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/DeviceInput/TimeManager.h"
#include "Runtime/GfxDevice/opengles/AABBUtility.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Utilities/LogAssert.h"

IMPLEMENT_CLASS(Animation)
IMPLEMENT_OBJECT_SERIALIZE(Animation)

namespace
{
const char* const kSourceFile = "Runtime/Animation/Animation";
// States that stopped in one update: on the stack up to this many.
constexpr int kStackStoppedStates = 1999 / sizeof(void*);

// While this is null, RegisterWithManager still unlinks the node but joins no list.
Animation::JoinManagerFunction* gJoinManager = nullptr;

// Falls back to 0 when there is no time manager, so states can be created without one.
double CurrentTime()
{
    TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetCurTime() : 0.0;
}

// Decides which states a play call affects. Mode 0 limits it to the given layer; mode 4 has the
// stop-all bit set and takes in every layer.
bool LayerMatches(int mode, const AnimationState& state, int layer)
{
    return (mode & Animation::kPlayStopAll) != 0 || state.GetLayer() == layer;
}
} // namespace

void Animation::SetJoinManagerFunction(JoinManagerFunction* function)
{
    gJoinManager = function;
}

Animation::Animation(BaseAllocator* allocator, ObjectCreationMode mode) : Behaviour(allocator, mode)
{
}

Animation::~Animation()
{
    // The renderers hold a pointer back to this component, so they must let go of it before it is
    // gone.
    ClearCullingRenderers();
    m_CullingNode.listNode.RemoveFromList();
    if (m_UpdateGuard != nullptr)
    {
        // Destroyed by an event function: the updates in progress stop at
        // once; the outermost one frees the states they were walking.
        UpdateGuard* outermost = m_UpdateGuard;
        // Updates can nest, so each guard on the chain is marked and each UpdateAnimation on the
        // call stack returns as its callee comes back. The states go to the last guard reached,
        // the outermost, because an outer update may still be inside a call on one of them.
        for (UpdateGuard* guard = m_UpdateGuard; guard != nullptr; guard = guard->outer)
        {
            guard->destroyed = true;
            outermost = guard;
        }
        for (AnimationState* state : m_States)
        {
            state->MarkOwnerDestroyed();
            outermost->orphans.push_back(state);
        }
    }
    else
    {
        for (AnimationState* state : m_States)
            delete state;
    }
    m_States.clear();
    // The queued clones were also in m_States and were deleted or handed over above, so the
    // entries are dropped without deleting anything.
    m_Queue.clear();
    m_BlendCacheCount = 0;
    ClearBoundCurves();
    m_ManagerNode.RemoveFromList();
}

AnimationClip* Animation::GetClip() const
{
    return m_Animation.Resolve();
}

// Changes just the default clip that PlayDefault looks up; the clip needs a state of its own, made
// from m_Animations, to be played.
void Animation::SetClip(AnimationClip* clip)
{
    m_Animation = PPtr<AnimationClip>(clip);
}

// Extends the list that CreateAnimationStates reads. That method does nothing once states exist,
// so a clip added after that gets no state from it.
void Animation::AddClip(AnimationClip* clip)
{
    m_Animations.push_back(PPtr<AnimationClip>(clip));
}

void Animation::SetAnimatePhysics(bool physics)
{
    m_AnimatePhysics = physics;
    // Registering again unlinks the node and joins the list that matches the new setting; a
    // component that is not added just keeps the value.
    if (IsAddedToManager())
        RegisterWithManager();
}

void Animation::AwakeAfterLoad(int mode)
{
    Behaviour::AwakeAfterLoad(mode);
    // Must come before PlayDefault: playing creates the states, and with renderer culling that
    // collects the renderers and sets the visibility.
    SetupCulling();
    if (m_PlayAutomatically && (mode & (1 | 4 | 8)) != 0 && IsActive() && IsInPlayMode())
        PlayDefault(kPlayStopAll);
}

void Animation::Deactivate(int mode)
{
    // A level load deactivates everything only to destroy it.
    if (mode == 1)
        return;
    // Stop also empties the queue, so no queued clone starts when the component is activated
    // again.
    Stop();
    ClearBoundCurves();
}

// Re-evaluates list membership from scratch. In play mode the component joins when it is enabled,
// active, has states and is either visible or not culled; outside play mode being active is
// enough. Call it again after changing any of these inputs.
void Animation::RegisterWithManager()
{
    // Unlinking first lets this be called repeatedly, moves the node between the frame and physics
    // lists, and leaves it out when the conditions no longer hold.
    m_ManagerNode.RemoveFromList();
    Zorva::GameObject* gameObject = GetGameObject();
    const bool active = gameObject != nullptr && gameObject->IsActive();
    bool join;
    if (IsInPlayMode())
        join = GetEnabled() && (m_Visible || m_CullingType == kCullingAlwaysAnimate) && active && !m_States.empty();
    else
        join = active;
    if (join && gJoinManager != nullptr)
        gJoinManager(*this, m_ManagerNode, IsInPlayMode() && m_AnimatePhysics);
}

void Animation::UnregisterFromManager()
{
    m_ManagerNode.RemoveFromList();
}

// Builds one state per resolvable clip, and does so just while there are none. If no reference
// resolves, m_States stays empty and the next call tries again.
void Animation::CreateAnimationStates()
{
    if (!m_States.empty() || m_Animations.empty())
        return;
    const double now = CurrentTime();
    for (const PPtr<AnimationClip>& reference : m_Animations)
    {
        AnimationClip* clip = reference.Resolve();
        if (clip == nullptr)
            continue;
        AnimationState* state = new AnimationState();
        // The clip's own wrap mode wins; 0 means it has none. With a component mode of 2, a clip
        // with mode 0 gets 2 and a clip with mode 1 keeps 1.
        state->Init(clip->GetName(), clip, now, clip->GetWrapMode() != 0 ? clip->GetWrapMode() : m_WrapMode, false);
        m_States.push_back(state);
    }
    // SetupCulling postpones renderer culling while there are no states, so it is done here once
    // they exist.
    if (m_CullingType == kCullingBasedOnRenderers)
        SetupRendererCulling();
    m_Dirty |= kRebindDirty;
    // In play mode a component without states is kept out of the update list, so membership has to
    // be decided again now.
    RegisterWithManager();
}

// Creates the states on first use and returns the first match. A queued clone carries a suffix in
// its name, so asking for the source's name does not return the clone.
AnimationState* Animation::GetState(const std::string& name)
{
    CreateAnimationStates();
    for (AnimationState* state : m_States)
        if (state->GetName() == name)
            return state;
    return nullptr;
}

// Compares clip pointers and returns the first match in list order; a queued clone has the same
// clip as its source.
AnimationState* Animation::GetStateByClip(AnimationClip* clip)
{
    CreateAnimationStates();
    for (AnimationState* state : m_States)
        if (state->GetClip() == clip)
            return state;
    return nullptr;
}

// Compares the pointer without reading through it.
bool Animation::HasState(const AnimationState* state) const
{
    return std::find(m_States.begin(), m_States.end(), state) != m_States.end();
}

void Animation::LogNotFound(const std::string& name, int line)
{
    LogMessageString(FormatString("The animation state %s could not be played because it couldn't be found!\n"
                                  "Please attach an animation clip with the name '%s' or call this function "
                                  "only for existing animations.",
                                  name.c_str(), name.c_str()),
                     0, kSourceFile, line, kError, GetInstanceID(), 0);
}

void Animation::LogNotAttached(const std::string& name, int line)
{
    LogMessageString(FormatString("The animation state %s could not be played because it is not attached to the "
                                  "animation component!\nYou have to provide an animation state that is attached "
                                  "to the same animation component.",
                                  name.c_str()),
                     0, kSourceFile, line, kError, GetInstanceID(), 0);
}

// Playing is a cross-fade of length 0, which switches at once. In queue mode a clone waits for the
// states on its own layer, and the result tells whether the clone was made.
bool Animation::Play(const std::string& name, int mode)
{
    if (mode == kPlayQueue)
        return QueueCrossFade(name, 0.0f, false, kPlayStopSameLayer) != nullptr;
    return CrossFade(name, 0.0f, mode);
}

void Animation::Play(AnimationState& state, int mode)
{
    if (mode == kPlayQueue)
        QueueCrossFade(state, 0.0f, false, kPlayStopSameLayer);
    else
        CrossFade(state, 0.0f, mode, true);
}

bool Animation::CrossFade(const std::string& name, float length, int mode)
{
    AnimationState* state = GetState(name);
    if (state == nullptr)
    {
        LogNotFound(name, 426);
        return false;
    }
    CrossFade(*state, length, mode, true);
    return true;
}

// Starts one state and fades out or stops the others that the mode covers: the same layer, or all
// layers with kPlayStopAll. With stopQueued it also cancels the waiting clones in that scope.
void Animation::CrossFade(AnimationState& played, float length, int mode, bool stopQueued)
{
    const int layer = played.GetLayer();
    // A length of 0.3 sets weight targets that are reached over the fade; one of 0.0005 is treated
    // as no fade, so weights jump to 1 and 0.
    const bool fades = double(length) > 0.001;
    bool found = false;
    for (AnimationState* state : m_States)
    {
        if (!LayerMatches(mode, *state, layer))
            continue;
        // The played state passes the layer test by definition, so found stays false just when it
        // does not belong to this component. The other states have been faded or stopped by then.
        if (state == &played)
        {
            state->SetEnabled(true);
            if (fades)
                state->SetWeightTarget(1.0f, length, false);
            else
                state->SetWeightImmediate(1.0f, false);
            state->SetFadeOutLength(length);
            found = true;
        }
        else if (fades)
            state->SetWeightTarget(0.0f, length, true);
        else
        {
            state->Stop();
            state->SetWeight(0.0f);
        }
    }
    // UpdateQueuedAnimations passes false here, because it is walking m_Queue by index and
    // starting one entry must not cancel those behind it.
    if (stopQueued)
    {
        for (size_t i = 0; i < m_Queue.size();)
        {
            AnimationState* clone = m_Queue[i].state;
            if (!LayerMatches(mode, *clone, layer))
            {
                ++i;
                continue;
            }
            m_Queue.erase(m_Queue.begin() + i);
            clone->Stop();
            // The clone is still in m_States, and an event function may have made this call during
            // the walk in UpdateAnimation. Marking it leaves the deletion to that walk, which can
            // remove it without losing its place.
            clone->SetFlag(AnimationState::kDeleteWhenStopped | AnimationState::kMarkedForDeletion, true);
        }
    }
    if (!found)
        LogNotAttached(played.GetName(), 521);
}

AnimationState* Animation::QueueCrossFade(const std::string& name, float length, bool playNow, int mode)
{
    AnimationState* state = GetState(name);
    if (state == nullptr)
    {
        LogNotFound(name, 435);
        return nullptr;
    }
    return QueueCrossFade(*state, length, playNow, mode);
}

// Makes a second state for the same clip, so that a clip can be queued behind itself while its
// first state is still playing. Returns null for a state of another component.
AnimationState* Animation::CloneAnimationForQueuing(AnimationState& state)
{
    if (!HasState(&state))
        return nullptr;
    AnimationState* clone = new AnimationState();
    clone->Init(state.GetName() + " - Queued Clone", state.GetClip(), CurrentTime(), state.GetWrapMode(), true);
    // IsPlaying uses the parent name to count a running clone as its source.
    clone->SetParentName(state.GetName());
    clone->SetLayer(state.GetLayer());
    clone->ShareCurvesOf(state);
    // The clone shares the source's curves, so the dirty bits its setup raised are dropped and the
    // component is told just that its layers need sorting.
    clone->ClearDirty();
    m_States.push_back(clone);
    m_Dirty |= kLayersDirty;
    return clone;
}

// Both paths play a clone, not the state passed in. With playNow it starts at once and cancels
// queued clones in the mode's scope; otherwise it waits in m_Queue, disabled or not, as a member
// of m_States.
AnimationState* Animation::QueueCrossFade(AnimationState& state, float length, bool playNow, int mode)
{
    AnimationState* clone = CloneAnimationForQueuing(state);
    if (clone == nullptr)
    {
        LogNotAttached(state.GetName(), 529);
        return nullptr;
    }
    // A clone is made for a single play, so it is flagged to go away when it stops.
    clone->SetFlag(AnimationState::kDeleteWhenStopped, true);
    if (playNow)
        CrossFade(*clone, length, mode, true);
    else
        m_Queue.push_back(QueuedAnimation{mode, length, clone});
    return clone;
}

// False when there is no default clip or when that clip has no state; the second case is logged as
// a plain message, not as an error.
bool Animation::PlayDefault(int mode)
{
    AnimationClip* clip = m_Animation.Resolve();
    if (clip == nullptr)
        return false;
    if (AnimationState* state = GetStateByClip(clip))
    {
        Play(*state, mode);
        return true;
    }
    LogMessage("Default clip could not be found in attached animations list.", 0, kSourceFile, 405, kLog,
               GetInstanceID(), 0);
    return false;
}

bool Animation::IsPlaying(const std::string& name)
{
    CreateAnimationStates();
    for (const AnimationState* state : m_States)
    {
        if (!state->IsEnabled())
            continue;
        if (state->GetName() == name || (state->IsClone() && state->GetParentName() == name))
            return true;
    }
    return false;
}

bool Animation::IsAnyPlaying() const
{
    for (const AnimationState* state : m_States)
        if (state->IsEnabled())
            return true;
    return false;
}

void Animation::Rewind(const std::string& name)
{
    // Without states there is nothing to rewind, and GetState would create them. An unknown name
    // is ignored without a log message.
    if (m_States.empty())
        return;
    if (AnimationState* state = GetState(name))
        state->SetTime(0.0);
}

// Overwrites the mode of existing states, including those that took theirs from the clip. For
// states created later it is just the fallback for clips with mode 0.
void Animation::SetWrapMode(int mode)
{
    m_WrapMode = mode;
    for (AnimationState* state : m_States)
        state->SetWrapMode(mode);
}

void Animation::Stop()
{
    // Queued clones are in m_States too, so this loop stops them as well.
    for (AnimationState* state : m_States)
        state->Stop();
    // A queued clone can never play once out of the queue: it goes with the next state walk.
    for (QueuedAnimation& queued : m_Queue)
        queued.state->SetFlag(AnimationState::kDeleteWhenStopped | AnimationState::kMarkedForDeletion, true);
    m_Queue.clear();
}

// Finds the longest time left among the enabled states, over all layers and on one layer. A
// play-once state ending at 2.0 with its time at 1.5 gives 0.5; other wrap modes give infinity.
// Both results start at 0, so they are never negative, and 0 is the answer when nothing plays.
void Animation::GetRemainingPlayTime(int layer, float& all, float& inLayer) const
{
    all = 0.0f;
    inLayer = 0.0f;
    for (const AnimationState* state : m_States)
    {
        if (!state->IsEnabled())
            continue;
        const int wrap = state->GetWrapMode();
        const float remaining = (wrap == kWrapDefault || wrap == kWrapOnce)
                                    ? state->GetRangeEnd() - static_cast<float>(state->GetTime())
                                    : std::numeric_limits<float>::infinity();
        all = std::max(all, remaining);
        if (state->GetLayer() == layer)
            inLayer = std::max(inLayer, remaining);
    }
}

// Starts each queued clone whose turn has come. The limits are cached between entries, with -1
// meaning not computed, which cannot be confused with a result because GetRemainingPlayTime
// returns 0 or more.
void Animation::UpdateQueuedAnimations(bool& needsSample)
{
    float allLimit = -1.0f;
    float layerLimit = -1.0f;
    int cachedLayer = -1;
    for (size_t i = 0; i < m_Queue.size();)
    {
        const QueuedAnimation entry = m_Queue[i];
        const int layer = entry.state->GetLayer();
        float limit;
        if (entry.mode == kPlayStopAll)
        {
            if (allLimit < 0.0f)
            {
                GetRemainingPlayTime(layer, allLimit, layerLimit);
                cachedLayer = layer;
            }
            limit = allLimit;
        }
        else
        {
            // The all-layers limit holds for any entry, but the layer limit is valid just for the
            // layer it was computed for.
            if (layer != cachedLayer || layerLimit < 0.0f)
            {
                GetRemainingPlayTime(layer, allLimit, layerLimit);
                cachedLayer = layer;
            }
            limit = layerLimit;
        }
        // The clone starts early enough for its fade to overlap the end of what plays: a 0.3 fade
        // starts when 0.25 is left and waits at 0.5. With nothing playing the limit is 0 and it
        // starts at once; behind a looping state the limit is infinite, so a finite fade keeps
        // waiting.
        if (entry.fadeLength >= limit)
        {
            CrossFade(*entry.state, entry.fadeLength, entry.mode, false);
            m_Queue.erase(m_Queue.begin() + i);
            needsSample = true;
            // The clone just started now counts as playing, so the next entry must be measured
            // against it. Stale limits would let several clones queued in a row start in the same
            // pass.
            allLimit = -1.0f;
            layerLimit = -1.0f;
            cachedLayer = -1;
        }
        else
            ++i;
    }
}

// Takes the state out of both lists before deleting it. A clone is queued at most once, so the
// search ends at the first hit. The caller must also reset the blend cache, which holds state
// pointers.
void Animation::DestroyState(int index)
{
    AnimationState* state = m_States[index];
    m_States.erase(m_States.begin() + index);
    for (size_t i = 0; i < m_Queue.size(); ++i)
        if (m_Queue[i].state == state)
        {
            m_Queue.erase(m_Queue.begin() + i);
            break;
        }
    delete state;
}

// Works in three steps: advance the enabled states, start queued clones, then sample. Event
// functions run inside the first step and may play, stop or queue states, or destroy the
// component.
void Animation::UpdateAnimation(double globalTime)
{
    // Avoids a heap allocation in the usual case: with 8-byte pointers the array holds 1999 / 8 =
    // 249 states, and larger components use the vector.
    AnimationState* stackStopped[kStackStoppedStates];
    std::vector<AnimationState*> heapStopped;
    AnimationState** stopped = stackStopped;
    if (m_States.size() > size_t(kStackStoppedStates))
    {
        heapStopped.resize(m_States.size());
        stopped = heapStopped.data();
    }
    int stoppedCount = 0;
    bool needsSample = false;
    // Linked into the chain so that the destructor can reach this update; it has to live on this
    // stack frame, since the component itself may be gone when the flag is read.
    UpdateGuard guard;
    guard.outer = m_UpdateGuard;
    m_UpdateGuard = &guard;
    // Indexing with a fresh size each round matters, because an event function can queue a clone
    // and so grow m_States, which would invalidate iterators.
    for (size_t i = 0; i < m_States.size();)
    {
        AnimationState* state = m_States[i];
        const bool stoppedNow = state->IsEnabled() && state->UpdateAnimation(globalTime, this);
        if (guard.destroyed)
        {
            // An event function destroyed this component: nothing of it is left to touch.
            for (AnimationState* orphan : guard.orphans)
                delete orphan;
            return;
        }
        // A state marked for deletion is destroyed a few lines below, so keeping it here would
        // leave a dangling pointer for the final sample.
        if (stoppedNow && !state->HasFlag(AnimationState::kMarkedForDeletion))
            stopped[stoppedCount++] = state;
        if (state->GetClip() != nullptr && state->IsEnabled() && state->GetWeight() > 0.0001f)
            needsSample = true;
        // Dirty bits have the same values in the state and in the component, so they can be merged
        // directly.
        m_Dirty |= state->GetDirty();
        state->ClearDirty();
        if (state->HasFlag(AnimationState::kMarkedForDeletion))
        {
            DestroyState(static_cast<int>(i));
            m_Dirty |= kLayersDirty;
            // The blend cache may still point at the destroyed state, so it is emptied. The index
            // stays put, because the next state has moved into this slot.
            m_BlendCacheCount = 0;
            continue;
        }
        ++i;
    }
    m_UpdateGuard = guard.outer;

    // Runs after the walk so that remaining times are those of this update, and before sampling so
    // that a clone started here is blended in the same update.
    UpdateQueuedAnimations(needsSample);

    if (stoppedCount > 0)
    {
        // States that stopped would otherwise be missing from the blend and their final pose would
        // be lost. All are prepared before one shared sample, and the cleanup has to wait until
        // that sample is done.
        for (int i = 0; i < stoppedCount; ++i)
            stopped[i]->SetupUnstoppedState();
        SampleInternal();
        for (int i = 0; i < stoppedCount; ++i)
            stopped[i]->CleanupUnstoppedState();
    }
    else if (needsSample)
        SampleInternal();
}

// Drops the previous culling setup and builds the one for the current type. SetCullingType just
// stores its value, so a change of type takes effect here.
void Animation::SetupCulling()
{
    ClearCullingRenderers();
    m_CullingNode.listNode.RemoveFromList();
    switch (m_CullingType)
    {
    case kCullingBasedOnClipBounds:
        // The clip box must be up to date before the scene can test it; the user box is used as it
        // was set.
        RecomputeClipBounds();
        [[fallthrough]];
    case kCullingBasedOnUserBounds:
        if (Zorva::Scene* scene = GetScene())
            scene->AddAnimationCulling(m_CullingNode, *this);
        break;
    case kCullingBasedOnRenderers:
        if (!m_States.empty())
            SetupRendererCulling();
        break;
    default:
        break;
    }
}

void Animation::SetupRendererCulling()
{
    // Own claims must be released first, or the walk would find this component on its renderers
    // and take it for another one.
    ClearCullingRenderers();
    if (Transform* transform = GetGameObject() != nullptr ? GetGameObject()->QueryComponent<Transform>() : nullptr)
        CollectCullingRenderers(*transform);
    // CollectCullingRenderers reports a conflict by changing the culling type to 0, so the type is
    // tested again after the walk.
    if (m_CullingType == kCullingBasedOnRenderers)
    {
        UpdateVisibleFromRenderers();
        return;
    }
    // A renderer of this hierarchy already decides another component's
    // visibility: this one gives up culling for good.
    ClearCullingRenderers();
    LogMessageString(FormatString("Multiple visibility culling animations in the same hierarchy, animation culling "
                                  "for animation component in %s will be turned off.",
                                  GetName()),
                     0, kSourceFile, 1758, kLog, GetInstanceID(), 0);
    // With the type now 0, visibility no longer counts and the component can join the update list
    // while unseen.
    RegisterWithManager();
}

// Claims the first renderer of each game object, depth first. On a renderer that is already
// claimed it switches culling off and returns, but that ends just this branch: callers go on with
// the siblings and may claim more, which SetupRendererCulling then releases.
void Animation::CollectCullingRenderers(Transform& transform)
{
    Zorva::GameObject* gameObject = transform.GetGameObject();
    if (gameObject == nullptr)
        return;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        if (!IsDerivedFromClassID(gameObject->GetComponentClassIDAtIndex(i), ClassID_Renderer))
            continue;
        auto* renderer = static_cast<Renderer*>(gameObject->GetComponentAtIndex(i));
        if (renderer->GetCullingAnimation() != nullptr)
        {
            m_CullingType = kCullingAlwaysAnimate;
            return;
        }
        m_CullingRenderers.push_back(renderer);
        renderer->SetCullingAnimation(this);
        break;
    }
    for (int i = 0; i < transform.GetChildCount(); ++i)
        if (Transform* child = transform.GetChild(i))
            CollectCullingRenderers(*child);
}

void Animation::ClearCullingRenderers()
{
    for (Renderer* renderer : m_CullingRenderers)
        renderer->SetCullingAnimation(nullptr);
    m_CullingRenderers.clear();
}

// One visible renderer is enough; with no renderers collected the component counts as not visible.
void Animation::UpdateVisibleFromRenderers()
{
    bool visible = false;
    for (Renderer* renderer : m_CullingRenderers)
        visible = visible || renderer->IsVisibleInScene();
    SetVisible(visible);
}

// Fills the gap with the last entry, since order does not matter for an any-visible test. The
// visibility is not recomputed here.
void Animation::RemoveCullingRenderer(Renderer& renderer)
{
    auto found = std::find(m_CullingRenderers.begin(), m_CullingRenderers.end(), &renderer);
    if (found == m_CullingRenderers.end())
        return;
    *found = m_CullingRenderers.back();
    m_CullingRenderers.pop_back();
}

void Animation::SetVisible(bool visible)
{
    m_Visible = visible;
    if (!IsInPlayMode())
        return;
    // Must be read before registering, which unlinks the node in any case. The immediate update is
    // thus made on a change from unlisted to listed, not each time a visible component is reported
    // visible again.
    const bool wasListed = m_ManagerNode.IsInList();
    RegisterWithManager();
    // Back in view: apply the time spent unseen now rather than a frame late.
    if (m_ManagerNode.IsInList() && !wasListed)
        UpdateAnimation(CurrentTime());
}

// Encloses the boxes of all resolvable clips. The limits start inverted at infinity, so the first
// corner replaces them; without a clip the result is a zero-size box at the origin.
AABB Animation::ComputeClipBounds() const
{
    const float inf = std::numeric_limits<float>::infinity();
    Vector3f low(inf, inf, inf);
    Vector3f high(-inf, -inf, -inf);
    bool any = false;
    for (const PPtr<AnimationClip>& reference : m_Animations)
    {
        const AnimationClip* clip = reference.Resolve();
        if (clip == nullptr)
            continue;
        const AABB& box = clip->GetBounds();
        for (const Vector3f& corner : {box.GetMin(), box.GetMax()})
        {
            low = Vector3f(std::min(low.x, corner.x), std::min(low.y, corner.y), std::min(low.z, corner.z));
            high = Vector3f(std::max(high.x, corner.x), std::max(high.y, corner.y), std::max(high.z, corner.z));
        }
        any = true;
    }
    if (!any)
        return AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    // The box is built from centre and half size: limits of -1 and 3 on an axis give centre 1 and
    // extent 2.
    return AABB((high + low) * 0.5f, (high - low) * 0.5f);
}

// Gives the scene the local box of the current culling type in world space. Types without a box
// yield a zero-size box at the object's position, and without a transform the local box is
// returned unchanged.
void Animation::GetWorldCullingBounds(AABB& bounds)
{
    AABB local(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    if (m_CullingType == kCullingBasedOnClipBounds)
        local = m_ClipBounds;
    else if (m_CullingType == kCullingBasedOnUserBounds)
        local = m_UserAABB;
    Transform* transform = GetGameObject() != nullptr ? GetGameObject()->QueryComponent<Transform>() : nullptr;
    bounds = transform != nullptr ? TransformAABB(local, transform->GetLocalToWorldMatrix()) : local;
}

/*
 * Collects the visible scene slots of a camera and then notifies the renderers that asked for it.
 * Cull stores the caller's list and a scratch list in members, the scene calls OnVisibleRenderer
 * for what passes, and that callback appends to both. Messages go out only after the scene has
 * finished. Live cullers are kept in a set so that FlushAll can empty their lists before the slots
 * those lists point to are released.
 */
#include "Runtime/Camera/Culler.h"

#include <memory>
#include <set>

#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
int gRenderNesting = 0;

// Created on first use, so a culler built during static initialisation still finds a constructed
// set.
std::set<Culler*>& Cullers()
{
    static std::set<Culler*> cullers;
    return cullers;
}

const char* const kFlushWhileRendering =
    "Flushing Culler but we havent completed rendering. Are you setting material.shader inside of a Render call?";
} // namespace

int GetRenderNestingCount()
{
    return gRenderNesting;
}

void RaiseRenderNesting()
{
    ++gRenderNesting;
}

void LowerRenderNesting()
{
    --gRenderNesting;
}

Culler::Culler()
{
    Cullers().insert(this);
}

// The output list belongs to the caller of Cull and must still exist here, because Flush clears it
// through the stored pointer.
Culler::~Culler()
{
    Flush();
    Cullers().erase(this);
}

void Culler::Flush()
{
    if (m_Output == nullptr)
        return;
    if (gRenderNesting != 0 && !m_Output->empty())
        LogMessageString(kFlushWhileRendering, 0, "Runtime/Camera/Culler", 173, kError, 0, 0);
    m_Output->clear();
}

void Culler::FlushAll()
{
    if (gRenderNesting != 0)
        LogMessageString(kFlushWhileRendering, 0, "Runtime/Camera/Culler", 233, kError, 0, 0);
    // The lists hold raw slot pointers, so they have to be emptied before the scene releases the
    // slots.
    for (Culler* culler : Cullers())
        culler->Flush();
    if (Zorva::Scene* scene = GetScene())
        scene->ReleaseAllSlots();
}

void Culler::Cull(const Vector3f& cameraPosition, const Matrix4x4f& worldToClip, UInt32 cullingMask,
                  const float layerFarOffsets[32], const std::vector<BaseRenderer*>* intermediates,
                  VisibleList& output, bool useOcclusion, int frame)
{
    RaiseRenderNesting();
    // A nested cull on the same object would overwrite the two list pointers while the outer one
    // still needs them. It is refused with output untouched, and the nesting count is lowered
    // again to stay balanced.
    if (m_Busy)
    {
        LogMessageString("Recursive culling with the same camera is not possible", 0, "Runtime/Camera/Culler", 187,
                         kError, 0, 0);
        LowerRenderNesting();
        return;
    }
    // One will-render list per nesting level (a message may cull another camera), kept from
    // frame to frame so that a warm cull allocates nothing.
    static std::vector<std::unique_ptr<VisibleList>> willRenderLists;
    static size_t willRenderDepth = 0;
    if (willRenderDepth == willRenderLists.size())
        willRenderLists.push_back(std::make_unique<VisibleList>());
    // Lists are held by pointer, so when a nested cull grows the outer vector, the list in use
    // here does not move.
    VisibleList* willRender = willRenderLists[willRenderDepth++].get();
    willRender->clear();
    m_Busy = true;
    // Cull appends to output without emptying it first; emptying is the job of Flush.
    m_Output = &output;
    m_WillRenderList = willRender;

    Zorva::Scene* scene = GetScene();
    if (cullingMask != 0 && scene != nullptr)
    {
        Plane planes[6];
        ExtractProjectionPlanes(worldToClip, planes);
        // Plane 5 is the far plane and its normal points inwards, so a negative offset pulls it
        // closer for that layer: a distance of 1000 with an offset of -900 leaves 100. An offset
        // of zero keeps the camera's own far plane.
        float distances[32];
        for (int i = 0; i < 32; ++i)
            distances[i] = planes[5].distance + layerFarOffsets[i];
        scene->CullRenderers(cameraPosition, &Culler::OnVisibleRenderer, this, planes, cullingMask, distances,
                             intermediates, useOcclusion, frame);
    }

    // The message may cull other cameras; this list stays ours.
    for (size_t i = 0; i < willRender->size(); ++i)
    {
        SceneSlot* slot = (*willRender)[i];
        BaseRenderer* renderer = slot->node != nullptr ? slot->node->renderer : nullptr;
        if (renderer != nullptr)
            static_cast<Renderer*>(renderer)->SendMessage(kOnWillRenderObject, MessageData());
    }

    // The scratch list is given back here, but m_Output stays set so that a later Flush can clear
    // the result.
    m_WillRenderList = nullptr;
    --willRenderDepth;
    m_Busy = false;
    LowerRenderNesting();
}

void Culler::OnVisibleRenderer(void* data, SceneNode& node, const Plane* planes, int frame, bool intermediate)
{
    Culler& culler = *static_cast<Culler*>(data);
    // Intermediate renderers must already have a slot; none is acquired for them, and they never
    // enter the will-render list.
    if (intermediate)
    {
        if (node.slot != nullptr)
            culler.m_Output->push_back(node.slot);
        return;
    }
    AcquireSceneSlot(node, frame);
    SceneSlot* slot = node.slot;
    if (slot == nullptr)
        return;
    if (slot->wantsWillRenderObject)
        culler.m_WillRenderList->push_back(slot);
    culler.m_Output->push_back(slot);
}

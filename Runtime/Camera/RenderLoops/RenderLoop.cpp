/*
 * Turns a camera's visible slots into draw entries and runs the vertex-lit loop over them in two
 * halves, with the skybox between. Dispatch has Prepare reset the context and AddEntries fill its
 * two arrays, then sets a queue range before each half. The context is the shared state: the
 * vertex-lit loop is built on a reference to it, so its camera fields and arrays must be current
 * before Run.
 */
#include "Runtime/Camera/RenderLoops/RenderLoop.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderLoops/VertexLitLoop.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Shaders/GrabPass.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const char* const kSourceFile = "Runtime/Camera/RenderLoops/RenderLoopPrivate";

void LogMissingPath(const char* message, int line)
{
    LogMessageString(message, 0, kSourceFile, line, kError, 0, 0);
}

void AddEntries(RenderLoopContext& context, SceneSlot& slot)
{
    SceneNode* node = slot.node;
    if (node == nullptr || node->renderer == nullptr)
        return;
    BaseRenderer& renderer = *node->renderer;
    const Vector3f& center = node->worldAABB.m_Center;
    const Matrix4x4f& view = context.worldToCamera;
    // Third row of the view matrix applied to the bounds centre. View space looks down negative z,
    // so a centre 10 units ahead gives z = -10 and a viewDepth of 10.
    const float z = view.Get(2, 0) * center.x + view.Get(2, 1) * center.y + view.Get(2, 2) * center.z + view.Get(2, 3);
    const Vector3f offset = context.cameraPosition - center;
    // The perspective key needs no square root: centres 5 and 10 units away give -25 and -100, so
    // the nearer one is larger, as is the less negative z in the orthographic case.
    const float distance = context.orthographic ? z : -(offset.x * offset.x + offset.y * offset.y + offset.z * offset.z);

    const int materialCount = renderer.GetMaterialCount();
    const int batchKey = renderer.GetBatchKey();
    for (int i = 0; i < materialCount; ++i)
    {
        Zorva::Material* material = renderer.GetMaterial(i).Resolve();
        if (material == nullptr)
            material = Zorva::Material::GetDefault();
        RenderObjectData entry;
        entry.material = material;
        entry.shader = material->GetShader();
        entry.queue = static_cast<SInt16>(material->GetRenderQueue());
        entry.subsetIndex = static_cast<UInt16>(renderer.GetSubsetIndex(i));
        entry.materialIndex = i;
        entry.batchKey = batchKey;
        entry.distance = distance;
        entry.viewDepth = -z;
        entry.slot = &slot;
        (entry.queue > kLastOpaqueQueue ? context.transparent : context.opaque).push_back(entry);
    }
}
} // namespace

RenderLoopContext* CreateRenderLoopContext()
{
    RenderLoopContext* context = new RenderLoopContext;
    context->vertexLitLoop = new VertexLitLoop(*context);
    return context;
}

void DeleteRenderLoopContext(RenderLoopContext* context)
{
    if (context == nullptr)
        return;
    // The loop holds on to the context it was built with, so it goes first, while the context
    // still exists.
    delete context->vertexLitLoop;
    delete context;
}

void RenderLoop::Prepare(RenderLoopContext& context, Camera& camera, bool skipCustomRenderables)
{
    context.camera = &camera;
    context.worldToCamera = camera.GetWorldToCameraMatrix();
    context.cameraPosition = camera.GetPosition();
    context.orthographic = camera.GetOrthographic();
    context.skipCustomRenderables = skipCustomRenderables;
    // Entries of the previous render point at that render's slots and materials, so both arrays
    // are emptied before new ones are added.
    context.opaque.clear();
    context.transparent.clear();
}

void RenderLoop::Dispatch(Camera& camera, RenderLoopContext& context, int renderingPath, const VisibleList& visible,
                          bool skipCustomRenderables)
{
    Prepare(context, camera, skipCustomRenderables);
    for (SceneSlot* slot : visible)
        if (slot != nullptr)
            AddEntries(context, *slot);

    context.queueStart = 0;
    context.queueEnd = kLastOpaqueQueue + 1;
    if (renderingPath == kRenderPathDeferredLoop)
        LogMissingPath("Pre-pass rendering loop should never happen on this platform!", 310);
    else if (renderingPath == kRenderPathForwardLoop)
        LogMissingPath("Forward rendering loop should never happen on this platform!", 318);
    else
        context.vertexLitLoop->Run(context.opaque, true);

    camera.RenderSkybox();

    // Starts at 2501, where the first range ended: queue 2500 is still opaque, 2501 already
    // transparent.
    context.queueStart = kLastOpaqueQueue + 1;
    context.queueEnd = 5000;
    if (renderingPath == kRenderPathVertexLitLoop)
        context.vertexLitLoop->Run(context.transparent, false);
    else
        LogMissingPath("Forward rendering loop should never happen on this platform!", 340);
}

void RenderLoop::Cleanup(RenderLoopContext&)
{
    Tintlore::ReleaseGrabTextures();
}

#pragma once
// The step between a camera's cull and the drawing. Dispatch turns the
// camera's visible list into sort entries (one per renderer and material
// slot), splits them at render queue 2500 into an opaque and a transparent
// set, and draws them with the vertex-lit loop: the opaque set, the camera's
// skybox, then the transparent set. The forward and deferred-lighting paths
// do not exist on this device: asking for them logs an error and draws only
// the skybox.
//
// Each camera owns one RenderLoopContext for its life; the entry arrays keep
// their storage from render to render. Main thread only.
#include <vector>

#include "Runtime/Camera/Culler.h"
#include "Runtime/MathTypes/Matrix4x4.h"
#include "Runtime/MathTypes/Vector3.h"

class Camera;
class Shader;
class VertexLitLoop;
struct SceneSlot;
namespace Zorva
{
class Material;
}

enum
{
    kRenderPathVertexLitLoop = 0,
    kRenderPathForwardLoop = 1,
    kRenderPathDeferredLoop = 2,
    // Entries with a higher queue are transparent.
    kLastOpaqueQueue = 2500,
};

// One visible renderer at one material slot.
struct RenderObjectData
{
    Zorva::Material* material;
    SInt16 queue;
    UInt16 subsetIndex;
    SInt32 materialIndex;
    SInt32 batchKey;
    // Larger is nearer: view-space z for orthographic cameras, minus the squared distance otherwise.
    float distance;
    // Distance in front of the camera along its view axis.
    float viewDepth;
    SceneSlot* slot;
    Shader* shader;
};

struct RenderLoopContext
{
    Camera* camera = nullptr;
    Matrix4x4f worldToCamera;
    Vector3f cameraPosition;
    bool orthographic = false;
    bool skipCustomRenderables = false;
    int queueStart = 0;
    int queueEnd = 0;
    std::vector<RenderObjectData> opaque;
    std::vector<RenderObjectData> transparent;
    VertexLitLoop* vertexLitLoop = nullptr;
};

RenderLoopContext* CreateRenderLoopContext();
void DeleteRenderLoopContext(RenderLoopContext* context);

namespace RenderLoop
{
void Dispatch(Camera& camera, RenderLoopContext& context, int renderingPath, const VisibleList& visible,
              bool skipCustomRenderables);
void Prepare(RenderLoopContext& context, Camera& camera, bool skipCustomRenderables);
// After the camera's whole render: the grab textures go back to their pool.
void Cleanup(RenderLoopContext& context);
} // namespace RenderLoop

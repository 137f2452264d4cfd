#pragma once
// The seam between the device's draw helpers (DrawUtil, BatchRenderer) and the
// render code above it: meshes, renderers and the object matrix. The render
// code installs its functions at start-up; until then the defaults do nothing
// (no mesh has a vertex buffer, renderers draw nothing), so the helpers draw
// nothing rather than fail.
#include "Runtime/GfxDevice/opengles/VBO.h"
#include "Runtime/MathTypes/AABB.h"
#include "Runtime/MathTypes/Matrix4x4.h"

class Mesh;
class Renderer;
namespace Tintlore
{
class Pass;
}

// One sub-mesh as a mesh keeps and stores it (48 bytes). isTriStrip 0 is a
// triangle list, anything else one strip; triangleCount counts the strip's
// non-degenerate triangles. firstVertex and vertexCount span the indices used,
// localAABB bounds the vertices they reference.
struct SubMesh
{
    UInt32 firstByte = 0;
    UInt32 indexCount = 0;
    UInt32 isTriStrip = 0;
    UInt32 triangleCount = 0;
    UInt32 firstVertex = 0;
    UInt32 vertexCount = 0;
    AABB localAABB;

    static const char* GetTypeString() { return "SubMesh"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.TransferWithTypeString(firstByte, "firstByte", "UInt32");
        transfer.TransferWithTypeString(indexCount, "indexCount", "UInt32");
        transfer.TransferWithTypeString(isTriStrip, "isTriStrip", "UInt32");
        transfer.TransferWithTypeString(triangleCount, "triangleCount", "UInt32");
        transfer.TransferWithTypeString(firstVertex, "firstVertex", "UInt32");
        transfer.TransferWithTypeString(vertexCount, "vertexCount", "UInt32");
        transfer.Transfer(localAABB, "localAABB");
    }
};
static_assert(sizeof(SubMesh) == 48, "SubMesh is six words and a box");

struct MeshDrawHooks
{
    // The mesh's buffer holding the wanted channels (rebuilt when stale), or
    // null for a mesh without vertices; missingChannels receives the wanted
    // channels the mesh lacks.
    VBO* (*getSharedVBO)(Mesh& mesh, UInt32 wantedChannels, UInt32& missingChannels);
    int (*getSubMeshCount)(const Mesh& mesh);
    const SubMesh& (*getSubMesh)(const Mesh& mesh, int index);
};

// A queued draw of the batch queue.
struct BatchInstance
{
    Matrix4x4f xform;
    Renderer* renderer;
    int subsetIndex;
    int xformType;
};

enum
{
    kRendererTypeMesh = 1,
};

struct RendererDrawHooks
{
    int (*getRendererType)(const Renderer& renderer);
    // The renderer's own render operation, and its single-draw operation.
    void (*render)(Renderer& renderer, int subsetIndex, const Tintlore::Pass* pass);
    void (*renderSingle)(Renderer& renderer, int subsetIndex, const Tintlore::Pass* pass);
    // The mesh renderer's merged draw of two or more queued objects.
    void (*renderMultiple)(const BatchInstance* instances, int count, const Tintlore::Pass* pass);
    // Loads the world matrix and the normal and winding handling of the transform type.
    void (*applyObjectMatrix)(const Matrix4x4f& matrix, int xformType);
};

// Null restores the defaults.
void SetMeshDrawHooks(const MeshDrawHooks* hooks);
const MeshDrawHooks& GetMeshDrawHooks();
void SetRendererDrawHooks(const RendererDrawHooks* hooks);
const RendererDrawHooks& GetRendererDrawHooks();

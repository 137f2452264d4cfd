#pragma once
// The seam between the mesh bindings (MeshBindings.cpp: ZorvaEngine.Mesh and
// ZorvaEngine.MeshFilter) and the Mesh class, which comes with the render
// subsystem. The bindings do their own part (resolving the wrappers with the
// class test, raising, building managed arrays from the channel data, the
// colour conversion, CombineInstance resolution, the index flags) and hand
// each engine operation to these functions, which the render subsystem
// installs at start-up. The mesh is passed as the Object it is (class 43).
//
// Until a function is installed, the call that needs it reports once per call
// name that the mesh subsystem is missing, getters answer empty arrays, zero
// counts and empty bounds, and setters change nothing. Main thread only.
#include <vector>

#include "Runtime/Export/RenderingScriptingTypes.h"
#include "Runtime/MathTypes/AABB.h"

class Object;
namespace Zorva
{
class Component;
}

// The per-vertex channels as scripts see them, plus the bind poses. Element
// types: vertices and normals Vector3f, tangents Vector4f, uv and uv1
// Vector2f, colours ColorRGBA32 when read and ColorRGBAf when written (the
// mesh stores 32-bit colours), bone weights BoneWeight, bind poses Matrix4x4f.
enum MeshScriptingChannel
{
    kMeshChannelVertices = 0,
    kMeshChannelNormals,
    kMeshChannelTangents,
    kMeshChannelUV,
    kMeshChannelUV1, // the managed "uv2"
    kMeshChannelColors,
    kMeshChannelBoneWeights,
    kMeshChannelBindposes,
    kMeshChannelCount
};

// Flag bits of the index setter.
enum
{
    kMeshIndicesStrip = 2,            // strip topology, no multiple-of-3 requirement
    kMeshIndicesRebuildCollision = 4, // rebuild the collision triangles afterwards
};

// One record of the list that Mesh.CombineMeshes builds.
struct CombineInstance
{
    Object* mesh = nullptr; // null when the instance ID did not resolve to a mesh
    int subMeshIndex = 0;
    Matrix4x4f transform;
};

struct MeshScriptingHooks
{
    // Removes all vertex data and sub-meshes.
    void (*clear)(Object& mesh) = nullptr;
    int (*getVertexCount)(Object& mesh) = nullptr;
    // The channel's elements, read in place: count is the vertex count (the
    // bind-pose count for bind poses); null with count 0 when it is empty.
    const void* (*getChannel)(Object& mesh, int channel, int& count) = nullptr;
    // The mesh's setter of the channel: null data or count 0 clears it (the
    // vertices excepted); a wrong count is logged by the mesh, which keeps the
    // channel and answers false.
    bool (*setChannel)(Object& mesh, int channel, const void* data, int count) = nullptr;
    int (*getSubMeshCount)(Object& mesh) = nullptr;
    // 0 removes every sub-mesh.
    void (*setSubMeshCount)(Object& mesh, int count) = nullptr;
    // Every sub-mesh's triangle list, appended in order.
    void (*getAllTriangles)(Object& mesh, std::vector<UInt32>& indices) = nullptr;
    // The sub-mesh's triangle list, or its strip; a bad index is logged by the
    // mesh and leaves the list empty.
    void (*getTriangles)(Object& mesh, std::vector<UInt32>& indices, int subMesh) = nullptr;
    void (*getTriangleStrip)(Object& mesh, std::vector<UInt32>& indices, int subMesh) = nullptr;
    // The general index setter; flags from the enum above. Errors are logged
    // by the mesh and leave it unchanged.
    void (*setIndices)(Object& mesh, const UInt32* indices, int count, int subMesh, int flags) = nullptr;
    AABB (*getBounds)(Object& mesh) = nullptr;
    void (*setBounds)(Object& mesh, const AABB& bounds) = nullptr;
    void (*recalculateBounds)(Object& mesh) = nullptr;
    void (*recalculateNormals)(Object& mesh) = nullptr;
    void (*optimize)(Object& mesh) = nullptr;
    // Combines the list into the destination; misuse is logged by the mesh code.
    void (*combineMeshes)(const CombineInstance* instances, int count, Object& destination,
                          bool mergeSubMeshes, bool useMatrices) = nullptr;
    // The filter's own copy of its mesh (made on first use), assigned to the
    // filter when it differs; null when the filter has no mesh.
    Object* (*getInstantiatedMesh)(Zorva::Component& meshFilter) = nullptr;
};

// Null restores the defaults (nothing installed).
void SetMeshScriptingHooks(const MeshScriptingHooks* hooks);
const MeshScriptingHooks& GetMeshScriptingHooks();

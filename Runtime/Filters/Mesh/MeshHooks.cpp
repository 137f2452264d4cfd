/*
 * Connects the mesh classes to callers that reach them only through hook tables. The scripting
 * entries take plain Object or Component references and downcast them without a check, so the
 * caller must pass the right class; vertex data travels as untyped pointers whose element type
 * follows from the channel number. InstallMeshHooks publishes that table, then adds the merged
 * draw to the renderer table and the mesh assignment to the primitive hooks. The callbacks keep no
 * state of their own.
 */
#include "Runtime/Filters/Mesh/MeshHooks.h"

#include "Runtime/Export/MeshScriptingHooks.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Mesh/MeshCombiner.h"
#include "Runtime/Filters/Mesh/MeshDrawSupport.h"
#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include "Runtime/Misc/Primitives.h"

namespace
{
// GetChannel and SetChannel pass bone weights as raw memory without converting them, so both
// records must have the same size. The field order has to match too, which a size check does not
// cover.
static_assert(sizeof(BoneWeight) == sizeof(BoneInfluence), "the managed bone weight is the mesh's skin record");

Mesh& AsMesh(Object& object)
{
    return static_cast<Mesh&>(object);
}

// Lends the vector's own storage without copying, so the pointer holds only until that channel is
// resized or replaced. An empty channel gives null and a count of 0.
template <class T> const void* DataOrNull(const std::vector<T>& channel, int& count)
{
    count = static_cast<int>(channel.size());
    return channel.empty() ? nullptr : channel.data();
}

const void* GetChannel(Object& object, int channel, int& count)
{
    Mesh& mesh = AsMesh(object);
    switch (channel)
    {
    case kMeshChannelVertices:
        return DataOrNull(mesh.GetVertices(), count);
    case kMeshChannelNormals:
        return DataOrNull(mesh.GetNormals(), count);
    case kMeshChannelTangents:
        return DataOrNull(mesh.GetTangents(), count);
    case kMeshChannelUV:
        return DataOrNull(mesh.GetUV(), count);
    case kMeshChannelUV1:
        return DataOrNull(mesh.GetUV1(), count);
    case kMeshChannelColors:
        return DataOrNull(mesh.GetColors(), count);
    case kMeshChannelBoneWeights:
        return DataOrNull(mesh.GetSkin(), count);
    case kMeshChannelBindposes:
        return DataOrNull(mesh.GetBindposes(), count);
    // The count is written on this path too, so an unknown channel reads like an empty one.
    default:
        count = 0;
        return nullptr;
    }
}

// The data must be an array of the type the chosen case casts to. The result is the mesh's own
// answer, except that bind poses report true and an unknown channel false.
bool SetChannel(Object& object, int channel, const void* data, int count)
{
    Mesh& mesh = AsMesh(object);
    switch (channel)
    {
    case kMeshChannelVertices:
        return mesh.SetVertices(static_cast<const Vector3f*>(data), count);
    case kMeshChannelNormals:
        return mesh.SetNormals(static_cast<const Vector3f*>(data), count);
    case kMeshChannelTangents:
        return mesh.SetTangents(static_cast<const Vector4f*>(data), count);
    case kMeshChannelUV:
        return mesh.SetUV(static_cast<const Vector2f*>(data), count);
    case kMeshChannelUV1:
        return mesh.SetUV1(static_cast<const Vector2f*>(data), count);
    case kMeshChannelColors:
        return mesh.SetColors(static_cast<const ColorRGBAf*>(data), count);
    case kMeshChannelBoneWeights:
        return mesh.SetBoneWeights(static_cast<const BoneInfluence*>(data), count);
    case kMeshChannelBindposes:
        mesh.SetBindposes(static_cast<const Matrix4x4f*>(data), count);
        return true;
    default:
        return false;
    }
}

void Combine(const CombineInstance* instances, int count, Object& target, bool mergeSubMeshes, bool useMatrices)
{
    // The scripting record and the combiner's record are separate types, so each entry is copied
    // over. A null mesh stays null through the cast, and CombineMeshes skips it.
    std::vector<MeshCombineInstance> list(count);
    for (int i = 0; i < count; ++i)
    {
        list[i].mesh = static_cast<Mesh*>(instances[i].mesh);
        list[i].subMeshIndex = instances[i].subMeshIndex;
        list[i].transform = instances[i].transform;
    }
    CombineMeshes(list.data(), count, AsMesh(target), mergeSubMeshes, useMatrices);
}

MeshScriptingHooks MakeHooks()
{
    MeshScriptingHooks hooks;
    hooks.clear = [](Object& mesh) { AsMesh(mesh).Clear(); };
    hooks.getVertexCount = [](Object& mesh) { return AsMesh(mesh).GetVertexCount(); };
    hooks.getChannel = &GetChannel;
    hooks.setChannel = &SetChannel;
    hooks.getSubMeshCount = [](Object& mesh) { return AsMesh(mesh).GetSubMeshCount(); };
    hooks.setSubMeshCount = [](Object& mesh, int count) { AsMesh(mesh).SetSubMeshCount(count); };
    hooks.getAllTriangles = [](Object& mesh, std::vector<UInt32>& indices) { AsMesh(mesh).GetTriangles(indices); };
    hooks.getTriangles = [](Object& mesh, std::vector<UInt32>& indices, int subMesh)
    { AsMesh(mesh).GetTriangles(indices, subMesh); };
    hooks.getTriangleStrip = [](Object& mesh, std::vector<UInt32>& indices, int subMesh)
    { AsMesh(mesh).GetTriangleStrip(indices, subMesh); };
    // The indices arrive as 32-bit values, so the flag for a 16-bit source is cleared whatever the
    // caller passed; left set, it would misdescribe the array.
    hooks.setIndices = [](Object& mesh, const UInt32* indices, int count, int subMesh, int flags)
    { AsMesh(mesh).SetIndices(indices, count, subMesh, static_cast<UInt32>(flags) & ~kMeshIndicesSource16Bit); };
    hooks.getBounds = [](Object& mesh) { return AsMesh(mesh).GetBounds(); };
    hooks.setBounds = [](Object& mesh, const AABB& bounds) { AsMesh(mesh).SetBounds(bounds); };
    hooks.recalculateBounds = [](Object& mesh) { AsMesh(mesh).RecalculateBounds(); };
    hooks.recalculateNormals = [](Object& mesh) { AsMesh(mesh).RecalculateNormals(); };
    hooks.optimize = [](Object& mesh) { AsMesh(mesh).Optimize(); };
    // The binding resolved the wrapper with the filter class test.
    hooks.getInstantiatedMesh = [](Zorva::Component& filter) -> Object*
    { return static_cast<MeshFilter&>(filter).GetInstantiatedMesh(); };
    hooks.combineMeshes = &Combine;
    return hooks;
}
} // namespace

void InstallMeshHooks()
{
    InstallMeshDrawHooks();
    const MeshScriptingHooks hooks = MakeHooks();
    SetMeshScriptingHooks(&hooks);

    RendererDrawHooks draw = GetRendererDrawHooks();
    draw.renderMultiple = &MeshRenderer::RenderMultiple;
    SetRendererDrawHooks(&draw);
    // A component that is not a mesh filter is ignored. SetSharedMesh also passes the reference on
    // to the renderer of the same game object.
    GetPrimitiveHooks().assignMesh = [](Zorva::Component& component, SInt32 mesh)
    {
        if (MeshFilter* filter = dynamic_zorva_cast<MeshFilter>(&component))
            filter->SetSharedMesh(PPtr<Mesh>::FromInstanceID(mesh));
    };
}

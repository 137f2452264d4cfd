// Native bodies of ZorvaEngine.Mesh and ZorvaEngine.MeshFilter. Everything
// the engine's Mesh does is reached through MeshScriptingHooks.h; what is
// done here is the binding's part: the class test on the wrappers, the
// managed arrays, the colour conversion, the index flags and the
// CombineInstance list.
#include <vector>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Export/MeshScriptingHooks.h"
#include "Runtime/Export/RenderingBindingsLocal.h"
#include "Runtime/ExportGenerated/InternalCalls.h"
#include "Runtime/Scripting/ManagedWrappers.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
// Holds a copy of the table given to SetMeshScriptingHooks, with null pointers until then. The
// bindings read it at the time of the call, so a later installation takes effect on the next call
// from a script.
MeshScriptingHooks gMeshHooks;

// Indexed by MeshScriptingChannel, so the order has to follow the enum. A channel's getter and
// setter report a missing hook under the same name.
const char* const kChannelCalls[kMeshChannelCount] = {
    "Mesh.vertices", "Mesh.normals", "Mesh.tangents",    "Mesh.uv",
    "Mesh.uv2",      "Mesh.colors",  "Mesh.boneWeights", "Mesh.bindposes",
};

// The managed element class of a channel's array.
MonoClass* ChannelElementClass(int channel)
{
    // Also in enum order: channel 3, kMeshChannelUV, gives Vector2. A name out of place would
    // create arrays with the wrong element size. Colours are the float Color here although the
    // mesh hands out 32-bit ones, hence the conversion in NewColorArray.
    static const char* const names[kMeshChannelCount] = {
        "Vector3", "Vector3", "Vector4", "Vector2", "Vector2", "Color", "BoneWeight", "Matrix4x4",
    };
    return EngineAssemblyClass(names[channel]);
}

Object& ThisMesh(MonoObject* self)
{
    // Gives a reference, so callers have no null case to handle. They resolve the mesh before they
    // test the hook, so a bad wrapper raises even when the mesh subsystem is absent.
    return ScriptingThisOfClass(self, ClassID_Mesh);
}

// Reports the missing mesh subsystem when the hook is not installed.
template <class Hook> bool Installed(Hook hook, const char* call)
{
    // A template because the hooks have different function pointer types, while only the
    // comparison with null matters.
    if (hook != nullptr)
        return true;
    ReportMissingSubsystem(call, "mesh");
    return false;
}

// Maps each byte to the range 0 to 1 by dividing by 255: 255 becomes 1.0, 51 becomes 0.2. With
// count 0 the loop never touches colors, so a null pointer is allowed then.
MonoArray* NewColorArray(const ColorRGBA32* colors, int count)
{
    MonoArray* array = mono_array_new(mono_domain_get(), ChannelElementClass(kMeshChannelColors), count);
    for (int i = 0; i < count; ++i)
    {
        const ColorRGBA32& c = colors[i];
        mono_array_set(array, ColorRGBAf, i,
                       ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f));
    }
    return array;
}

// Every read builds a new managed array, so changing its elements in a script does not touch the
// mesh until the array is assigned back.
MonoArray* GetChannel(MonoObject* self, int channel)
{
    Object& mesh = ThisMesh(self);
    int count = 0;
    const void* data = nullptr;
    if (Installed(gMeshHooks.getChannel, kChannelCalls[channel]))
        data = gMeshHooks.getChannel(mesh, channel, count);
    // Keeps pointer and count consistent: a hook that answers null but leaves a count behind would
    // otherwise have the code below read from null.
    if (data == nullptr)
        count = 0;
    // Colours can't take the common path, as the native element has four bytes and the managed one
    // four floats.
    if (channel == kMeshChannelColors)
        return NewColorArray(static_cast<const ColorRGBA32*>(data), count);
    // The other channels are handed over without conversion, so their native element layout must
    // match the managed class.
    return NewManagedArrayFromData(data, count, ChannelElementClass(channel));
}

// A null array is length 0 (the channel is cleared) unless it raises.
void SetChannel(MonoObject* self, MonoArray* array, int channel, bool nullRaises)
{
    // The mesh is resolved before the array is looked at, so with a dead wrapper and a null array
    // it is the wrapper that raises.
    Object& mesh = ThisMesh(self);
    if (array == nullptr && nullRaises)
        RaiseNullExceptionObject(nullptr);
    if (!Installed(gMeshHooks.setChannel, kChannelCalls[channel]))
        return;
    // Element size 1 with index 0 is offset 0, the first element whatever the real element size,
    // so one line serves all channels.
    const void* data = array != nullptr ? mono_array_addr_with_size(array, 1, 0) : nullptr;
    // The hook's answer is dropped: a wrong count shows up in the mesh's log, not as an exception
    // in the script.
    gMeshHooks.setChannel(mesh, channel, data, GetMonoArrayLengthOrZero(array));
}

MonoArray* NewIndexArray(const std::vector<UInt32>& indices)
{
    // The managed array is int[] while the indices are unsigned; both are 32 bits wide, so the
    // bits carry over. An empty vector gives an array of length 0, not null.
    return NewManagedArrayFromData(indices.data(), static_cast<int>(indices.size()), mono_get_int32_class());
}

// Common end of the index setters, which differ only in sub-mesh and flags. A null array arrives
// at the hook as null data with count 0.
void SetIndices(Object& mesh, MonoArray* indices, int subMesh, int flags, const char* call)
{
    if (!Installed(gMeshHooks.setIndices, call))
        return;
    // Reads the script's int[] in place as unsigned, so an index of -1 reaches the hook as
    // 4294967295. Checking the indices is left to the mesh.
    const UInt32* data = indices != nullptr
                             ? reinterpret_cast<const UInt32*>(mono_array_addr_with_size(indices, 4, 0))
                             : nullptr;
    gMeshHooks.setIndices(mesh, data, GetMonoArrayLengthOrZero(indices), subMesh, flags);
}

// The caller picks the hook out of gMeshHooks, and it may be null; it is tested only after the
// mesh has been resolved.
void CallOperation(MonoObject* self, void (*operation)(Object&), const char* call)
{
    Object& mesh = ThisMesh(self);
    if (Installed(operation, call))
        operation(mesh);
}
} // namespace

void SetMeshScriptingHooks(const MeshScriptingHooks* hooks)
{
    // Copies the whole table, so the caller's struct need not outlive the call. Nothing is merged:
    // a member left null in the new table uninstalls that hook.
    gMeshHooks = hooks != nullptr ? *hooks : MeshScriptingHooks();
}

const MeshScriptingHooks& GetMeshScriptingHooks()
{
    // Refers to the live table, so what the caller sees changes with the next
    // SetMeshScriptingHooks.
    return gMeshHooks;
}

void Mesh_Internal_Create(MonoObject* mono)
{
    Object* mesh = CreateObjectFromClassID(ClassID_Mesh, 0, nullptr, kCreateObjectDefault);
    if (mesh == nullptr)
    {
        // No Mesh class in this build: the wrapper stays unbound, so its calls raise.
        ReportMissingSubsystem("Mesh", "mesh");
        return;
    }
    // Reset comes first and the binding before AwakeAfterLoad, so the mesh already has its managed
    // wrapper when it awakes.
    mesh->Reset();
    BindManagedInstance(mono, mesh);
    mesh->AwakeAfterLoad(4);
}

void Mesh_INTERNAL_CALL_Clear(MonoObject* self)
{
    CallOperation(self, gMeshHooks.clear, "Mesh.Clear");
}

MonoArray* Mesh_get_vertices(MonoObject* self)
{
    return GetChannel(self, kMeshChannelVertices);
}

void Mesh_set_vertices(MonoObject* self, MonoArray* value)
{
    // A null array raises here instead of clearing the channel.
    SetChannel(self, value, kMeshChannelVertices, true);
}

MonoArray* Mesh_get_normals(MonoObject* self)
{
    return GetChannel(self, kMeshChannelNormals);
}

void Mesh_set_normals(MonoObject* self, MonoArray* value)
{
    SetChannel(self, value, kMeshChannelNormals, false);
}

MonoArray* Mesh_get_tangents(MonoObject* self)
{
    return GetChannel(self, kMeshChannelTangents);
}

void Mesh_set_tangents(MonoObject* self, MonoArray* value)
{
    // Null raises as it does for the vertices; the remaining channels take null as a request to
    // clear.
    SetChannel(self, value, kMeshChannelTangents, true);
}

MonoArray* Mesh_get_uv(MonoObject* self)
{
    return GetChannel(self, kMeshChannelUV);
}

void Mesh_set_uv(MonoObject* self, MonoArray* value)
{
    SetChannel(self, value, kMeshChannelUV, false);
}

MonoArray* Mesh_get_uv2(MonoObject* self)
{
    return GetChannel(self, kMeshChannelUV1);
}

void Mesh_set_uv2(MonoObject* self, MonoArray* value)
{
    SetChannel(self, value, kMeshChannelUV1, false);
}

MonoArray* Mesh_get_colors(MonoObject* self)
{
    return GetChannel(self, kMeshChannelColors);
}

void Mesh_set_colors(MonoObject* self, MonoArray* value)
{
    // Float colours go to the hook as they are; only the read direction converts.
    SetChannel(self, value, kMeshChannelColors, false);
}

MonoArray* Mesh_get_boneWeights(MonoObject* self)
{
    return GetChannel(self, kMeshChannelBoneWeights);
}

void Mesh_set_boneWeights(MonoObject* self, MonoArray* value)
{
    SetChannel(self, value, kMeshChannelBoneWeights, false);
}

MonoArray* Mesh_get_bindposes(MonoObject* self)
{
    return GetChannel(self, kMeshChannelBindposes);
}

void Mesh_set_bindposes(MonoObject* self, MonoArray* value)
{
    SetChannel(self, value, kMeshChannelBindposes, false);
}

SInt32 Mesh_get_vertexCount(MonoObject* self)
{
    Object& mesh = ThisMesh(self);
    return Installed(gMeshHooks.getVertexCount, "Mesh.vertexCount") ? gMeshHooks.getVertexCount(mesh) : 0;
}

SInt32 Mesh_get_subMeshCount(MonoObject* self)
{
    Object& mesh = ThisMesh(self);
    return Installed(gMeshHooks.getSubMeshCount, "Mesh.subMeshCount") ? gMeshHooks.getSubMeshCount(mesh) : 0;
}

void Mesh_set_subMeshCount(MonoObject* self, SInt32 value)
{
    Object& mesh = ThisMesh(self);
    if (Installed(gMeshHooks.setSubMeshCount, "Mesh.subMeshCount"))
        gMeshHooks.setSubMeshCount(mesh, value);
}

MonoArray* Mesh_get_triangles(MonoObject* self)
{
    Object& mesh = ThisMesh(self);
    std::vector<UInt32> indices;
    if (Installed(gMeshHooks.getAllTriangles, "Mesh.triangles"))
        gMeshHooks.getAllTriangles(mesh, indices);
    return NewIndexArray(indices);
}

void Mesh_set_triangles(MonoObject* self, MonoArray* value)
{
    Object& mesh = ThisMesh(self);
    if (!Installed(gMeshHooks.setSubMeshCount, "Mesh.triangles"))
        return;
    // Assigning all triangles leaves one sub-mesh: three sub-meshes and an array of 6 indices end
    // as a single sub-mesh of two triangles. The count is set first so that sub-mesh 0 exists even
    // on a mesh that had none.
    gMeshHooks.setSubMeshCount(mesh, 1);
    SetIndices(mesh, value, 0, kMeshIndicesRebuildCollision, "Mesh.triangles");
}

MonoArray* Mesh_GetTriangles(MonoObject* self, SInt32 submesh)
{
    Object& mesh = ThisMesh(self);
    std::vector<UInt32> indices;
    if (Installed(gMeshHooks.getTriangles, "Mesh.GetTriangles"))
        gMeshHooks.getTriangles(mesh, indices, submesh);
    return NewIndexArray(indices);
}

MonoArray* Mesh_GetTriangleStrip(MonoObject* self, SInt32 submesh)
{
    Object& mesh = ThisMesh(self);
    std::vector<UInt32> indices;
    if (Installed(gMeshHooks.getTriangleStrip, "Mesh.GetTriangleStrip"))
        gMeshHooks.getTriangleStrip(mesh, indices, submesh);
    return NewIndexArray(indices);
}

void Mesh_SetTriangles(MonoObject* self, MonoArray* triangles, SInt32 submesh)
{
    // Unlike the triangles property, this leaves the sub-mesh count alone and passes the sub-mesh
    // index on unchecked.
    SetIndices(ThisMesh(self), triangles, submesh, kMeshIndicesRebuildCollision, "Mesh.SetTriangles");
}

void Mesh_SetTriangleStrip(MonoObject* self, MonoArray* triangles, SInt32 submesh)
{
    // Both bits together, 2 | 4 = 6: strip topology and a collision rebuild.
    SetIndices(ThisMesh(self), triangles, submesh, kMeshIndicesStrip | kMeshIndicesRebuildCollision,
               "Mesh.SetTriangleStrip");
}

void Mesh_SetTrianglesDontRebuildCollisionTriangles(MonoObject* self, MonoArray* triangles,
                                                    ScriptingBool strip, SInt32 submesh)
{
    // The rebuild bit is left out in both cases, so the flags are 2 for a strip and 0 for a list.
    SetIndices(ThisMesh(self), triangles, submesh, strip ? kMeshIndicesStrip : 0,
               "Mesh.SetTrianglesDontRebuildCollisionTriangles");
}

void Mesh_INTERNAL_get_bounds(MonoObject* self, AABB* value)
{
    Object& mesh = ThisMesh(self);
    *value = Installed(gMeshHooks.getBounds, "Mesh.bounds") ? gMeshHooks.getBounds(mesh)
                                                            : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

void Mesh_INTERNAL_set_bounds(MonoObject* self, AABB* value)
{
    Object& mesh = ThisMesh(self);
    if (Installed(gMeshHooks.setBounds, "Mesh.bounds"))
        gMeshHooks.setBounds(mesh, *value);
}

void Mesh_INTERNAL_CALL_RecalculateBounds(MonoObject* self)
{
    CallOperation(self, gMeshHooks.recalculateBounds, "Mesh.RecalculateBounds");
}

void Mesh_INTERNAL_CALL_RecalculateNormals(MonoObject* self)
{
    CallOperation(self, gMeshHooks.recalculateNormals, "Mesh.RecalculateNormals");
}

void Mesh_INTERNAL_CALL_Optimize(MonoObject* self)
{
    CallOperation(self, gMeshHooks.optimize, "Mesh.Optimize");
}

void Mesh_CombineMeshes(MonoObject* self, MonoArray* combine, ScriptingBool mergeSubMeshes,
                        ScriptingBool useMatrices)
{
    // The list is built before this mesh is looked up: a dead destination raises only afterwards.
    const int count = GetMonoArrayLengthOrZero(combine);
    // Sized up front and filled by index. A null or empty managed array gives count 0, and the
    // hook is still called with that empty list.
    std::vector<CombineInstance> instances(count);
    for (int i = 0; i < count; ++i)
    {
        const ScriptingCombineInstance& element = mono_array_get(combine, ScriptingCombineInstance, i);
        instances[i].transform = element.transform;
        instances[i].subMeshIndex = element.subMeshIndex;
        Object* mesh = PPtr<Object>::FromInstanceID(element.meshInstanceID).Resolve();
        // An entry that is not a mesh stays in the list with a null mesh, so positions match the
        // script's array. The hook has to cope with such entries.
        instances[i].mesh = mesh != nullptr && IsObjectDerivedFrom(mesh, ClassID_Mesh) ? mesh : nullptr;
    }
    Object& destination = ThisMesh(self);
    if (Installed(gMeshHooks.combineMeshes, "Mesh.CombineMeshes"))
        gMeshHooks.combineMeshes(instances.data(), count, destination, mergeSubMeshes != 0, useMatrices != 0);
}

MonoObject* MeshFilter_get_mesh(MonoObject* self)
{
    Object* object = ManagedWrapperToObject(self);
    Zorva::Component* filter =
        object != nullptr && IsObjectDerivedFrom(object, ClassID_MeshFilter) ? static_cast<Zorva::Component*>(object) : nullptr;
    // A wrapper of another class ends here as well, since the test above turns it into null.
    if (filter == nullptr)
        RaiseNullExceptionObject(self);
    if (!Installed(gMeshHooks.getInstantiatedMesh, "MeshFilter.mesh"))
        return nullptr;
    // Reading this property can change the filter, because the hook may make the filter's own mesh
    // copy and assign it.
    return ScriptingWrapperFor(gMeshHooks.getInstantiatedMesh(*filter));
}

// The rendering bindings' own work, called through the engine assembly as a
// script calls them: the class test on `this`, the managed arrays built from
// and handed to the mesh's channels, the colour conversion, the index flags,
// the CombineInstance list, the renderer's material instances and the
// GUI drawer's arguments. Test hooks stand in for the engine's meshes,
// renderers and GUI drawer, over a test Mesh class registered under the
// mesh's class ID in place of the engine's.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "PlatformDependent/iPhonePlayer/ScreenManager.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/Export/GUITextureDrawHooks.h"
#include "Runtime/Export/MeshScriptingHooks.h"
#include "Runtime/Export/RendererScriptingHooks.h"
#include "Runtime/GfxDevice/opengles/GLESDispatch.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/HeadlessSurfaceGLES.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mono/Tests/Support/ScriptingTestSupport.h"
#include "Runtime/Scripting/ManagedWrappers.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Scripting/TextAsset.h"
#include "Tests/Support/LogCapture.h"

namespace RenderingBindingsTestClasses
{
// A mesh whose channels are plain byte arrays, kept as the hooks below store them.
class Mesh : public NamedObject
{
    REGISTER_DERIVED_CLASS(Mesh, NamedObject)
public:
    Mesh(BaseAllocator* allocator, ObjectCreationMode mode) : NamedObject(allocator, mode) {}
    // Both callbacks append to one string, so a test can check their order as well as the fact
    // that they ran.
    void Reset() override { events += "reset,"; }
    void AwakeAfterLoad(int mode) override { events += "awake " + std::to_string(mode) + ","; }

    std::string events;
    // Raw bytes indexed by the kMeshChannel constants. Nothing ties a channel's size to its entry
    // in counts, so a test that fills a channel by hand has to set both.
    std::vector<UInt8> channels[kMeshChannelCount];
    // Counts are in elements, not bytes: three Vector3 vertices are a count of 3 and 36 bytes.
    int counts[kMeshChannelCount] = {};
    // One list stands for all sub-meshes. The getTriangles hook derives each sub-mesh's answer
    // from it by adding the sub-mesh index.
    std::vector<UInt32> indices;
};
IMPLEMENT_CLASS(Mesh)
} // namespace RenderingBindingsTestClasses

using TestMesh = RenderingBindingsTestClasses::Mesh;
using Zorva::Material;

namespace
{
// Bytes of one element as the hooks receive them (colours are written as floats).
const int kSetElementSizes[kMeshChannelCount] = {12, 12, 16, 8, 8, 16, 32, 64};

// What the test hooks were asked, in order.
std::vector<std::string> gCalls;
// A copy of the last list given to combineMeshes, so the test can look at it after the call has
// returned.
std::vector<CombineInstance> gCombined;
// Material slots per renderer, kept as instance IDs and not as pointers, so an ID with no object
// behind it can be stored. 0 stands for an empty slot.
std::map<const Zorva::Component*, std::vector<SInt32>> gSlots;
// What the getInstantiatedMesh hook answers for any filter. SetUp clears it, and the test that
// needs it points it at a mesh of its own.
Object* gInstantiatedMesh = nullptr;

// The cast is unchecked. It holds because SetUp registers TestMesh under the mesh's class ID, so
// the meshes made through the bindings are of this type.
TestMesh& AsTest(Object& mesh)
{
    return static_cast<TestMesh&>(mesh);
}

// The lambdas capture nothing, so their state lives in the mesh itself and in the globals above.
// Calls that change something also write a line to gCalls; plain getters write none, which lets a
// test expect an exact list.
MeshScriptingHooks TestMeshHooks()
{
    MeshScriptingHooks hooks;
    hooks.getChannel = [](Object& mesh, int channel, int& count) -> const void*
    {
        count = AsTest(mesh).counts[channel];
        // An empty channel answers null with a count of 0, so the bindings' handling of missing
        // data is exercised too.
        return count ? AsTest(mesh).channels[channel].data() : nullptr;
    };
    hooks.setChannel = [](Object& mesh, int channel, const void* data, int count)
    {
        // Three vertices give "set <channel> 3" and a null array gives "set <channel> 0 null". The
        // suffix tells a null pointer apart from an empty array.
        gCalls.push_back("set " + std::to_string(channel) + " " + std::to_string(count) +
                         (data ? "" : " null"));
        const UInt8* bytes = static_cast<const UInt8*>(data);
        // The byte length is the count times the element size, such as 3 * 16 = 48 for three
        // colours. With null data the length is forced to 0, so the range is empty and nothing is
        // read through the pointer.
        AsTest(mesh).channels[channel].assign(bytes, bytes + (data ? count * kSetElementSizes[channel] : 0));
        AsTest(mesh).counts[channel] = count;
        return true;
    };
    hooks.setSubMeshCount = [](Object&, int count)
    { gCalls.push_back("submeshes " + std::to_string(count)); };
    hooks.setIndices = [](Object& mesh, const UInt32* indices, int count, int subMesh, int flags)
    {
        // The same null suffix as in setChannel, followed by the sub-mesh and the flags, so one
        // string shows everything the binding chose.
        gCalls.push_back("indices " + std::to_string(count) + (indices ? "" : " null") + " sub " +
                         std::to_string(subMesh) + " flags " + std::to_string(flags));
        // The range collapses to nothing for a null pointer, which leaves the stored list empty.
        AsTest(mesh).indices.assign(indices, indices + (indices ? count : 0));
    };
    hooks.getAllTriangles = [](Object& mesh, std::vector<UInt32>& out) { out = AsTest(mesh).indices; };
    // Sub-mesh n holds the stored indices plus n; a negative index is out of bounds.
    hooks.getTriangles = [](Object& mesh, std::vector<UInt32>& out, int subMesh)
    {
        // With {4, 5, 6} stored, sub-mesh 1 gives {5, 6, 7}. The offset shows that the index asked
        // for really arrived here. A negative index leaves the output as it was passed in.
        if (subMesh >= 0)
            for (UInt32 index : AsTest(mesh).indices)
                out.push_back(index + subMesh);
    };
    hooks.getTriangleStrip = [](Object&, std::vector<UInt32>& out, int subMesh)
    {
        // Sub-mesh 0 keeps all four indices. For any other index the resize to 0 empties the list,
        // which stands for a sub-mesh without a strip.
        out = {7, 8, 9, 10};
        out.resize(subMesh == 0 ? 4 : 0);
    };
    hooks.combineMeshes =
        [](const CombineInstance* list, int count, Object& destination, bool merge, bool useMatrices)
    {
        // The elements are copied because the list belongs to the caller and may not outlive the
        // call.
        gCombined.assign(list, list + count);
        gCalls.push_back(std::string("combine into ") + destination.GetName() + (merge ? " merge" : "") +
                         (useMatrices ? " matrices" : ""));
    };
    hooks.getInstantiatedMesh = [](Zorva::Component&) { return gInstantiatedMesh; };
    return hooks;
}

// Slot hooks over gSlots. Only the calls that change slots are recorded, so an empty gCalls means
// that a read left the renderer alone. The enabled hooks are not assigned here; the test of the
// enabled flag supplies its own.
RendererScriptingHooks TestRendererHooks()
{
    RendererScriptingHooks hooks;
    // operator[] makes an empty entry for a renderer not met before, so a new renderer reports 0
    // slots without any set-up.
    hooks.getMaterialCount = [](Zorva::Component& r) { return int(gSlots[&r].size()); };
    hooks.setMaterialCount = [](Zorva::Component& r, int count)
    {
        gCalls.push_back("count " + std::to_string(count));
        // Growing fills the new slots with 0, the ID of no material, until setMaterial writes
        // them.
        gSlots[&r].resize(count);
    };
    // at() throws for an index outside the slots, so a binding that asks for a slot before growing
    // the list cannot pass unnoticed.
    hooks.getMaterial = [](Zorva::Component& r, int index) { return gSlots[&r].at(index); };
    hooks.setMaterial = [](Zorva::Component& r, SInt32 id, int index)
    {
        gCalls.push_back("slot " + std::to_string(index));
        gSlots[&r].at(index) = id;
    };
    return hooks;
}

// The separator goes in only once there is text before it: {"count 1", "slot 0"} becomes "count 1;
// slot 0", and an empty list becomes "", which the tests read as no calls at all.
std::string Joined(const std::vector<std::string>& parts)
{
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : "; ") + part;
    return text;
}

// Filled in by the renderer slot test. The lookup below hands it out, and TearDown removes that
// lookup again.
Material* gDefaultDiffuse = nullptr;
Object* LookUpDefaultDiffuse(int classID, const std::string& name)
{
    // Both the class and the full name with its extension must match, so a request for any other
    // built-in resource gets null.
    return classID == ClassID_Material && name == "Default-Diffuse.mat" ? gDefaultDiffuse : nullptr;
}
} // namespace

// Fixture that swaps the engine's Mesh class for TestMesh and calls bindings through Mono. Call
// looks a method up and invokes it, leaving any exception in m_Exception for ExceptionName to
// name. NewMesh and Create note the instance IDs of what they make in m_Objects, IDs and not
// pointers, so a test may destroy an object in between.
class RenderingBindingsTest : public ScriptingTest
{
protected:
    void SetUp() override
    {
        ScriptingTest::SetUp();
        // The bindings alone: the engine's Mesh and its hooks give way to the test stand-ins.
        SetMeshScriptingHooks(nullptr);
        // The order matters here: the old registration must go before TestMesh can take its class
        // ID, and the registry is initialised only after the callbacks are in place.
        ForgetClassForTests(ClassID_Mesh);
        // Asked through a virtual so that a derived fixture can leave the class ID without any
        // class.
        if (RegisterMeshClass())
            RegisterClassCallbacks(ClassID_Mesh, &TestMesh::RegisterClass, nullptr, nullptr);
        InitializeClassRegistry();
        CreateManager();
        // These are globals that outlive a test, so what an earlier test recorded would otherwise
        // show up in this one.
        gCalls.clear();
        gCombined.clear();
        gSlots.clear();
        gInstantiatedMesh = nullptr;
    }
    void TearDown() override
    {
        SetMeshScriptingHooks(nullptr);
        SetRendererScriptingHooks(nullptr);
        SetGUITextureDrawHooks(nullptr);
        SetParticleEmitterScriptingHooks(nullptr);
        SetBuiltinResourceLookup(nullptr);
        ScriptingTest::TearDown();
    }
    // SetUp makes the call, after construction is complete, so an override in a derived fixture
    // takes effect.
    virtual bool RegisterMeshClass() const { return true; }

    MonoClass* EngineClass(const char* name)
    {
        return mono_class_from_name(GetScriptingEngineImage(), "ZorvaEngine", name);
    }
    // Calls the engine assembly's method as a script would; the exception it
    // throws, if any, goes to m_Exception.
    MonoObject* Call(const char* className, const char* method, MonoObject* self,
                     std::vector<void*> arguments)
    {
        // The lookup goes by name and number of arguments only. Overloads that take the same
        // number of parameters cannot be told apart by it.
        MonoMethod* target =
            mono_class_get_method_from_name(EngineClass(className), method, int(arguments.size()));
        // EXPECT lets the test go on, which is why the next steps still have to cope with a null
        // method.
        EXPECT_NE(target, nullptr) << className << "." << method;
        // Cleared for each call, so an exception from an earlier one is not mistaken for the
        // result of this one.
        m_Exception = nullptr;
        // Mono's convention for the arguments: a reference type is passed as the object pointer
        // itself, a value type as the address of its value. That is why tests pass an array
        // directly but an int as &one.
        return target ? mono_runtime_invoke(target, self, arguments.data(), &m_Exception) : nullptr;
    }
    // Speaks only for the latest Call. After several calls in a row, the results of the earlier
    // ones are gone.
    std::string ExceptionName()
    {
        return m_Exception ? mono_class_get_name(mono_object_get_class(m_Exception)) : "none";
    }
    // T must have the size and layout of the boxed managed value, so a managed bool is read as
    // MonoBoolean. The box must not be null, since unboxing reads straight from it.
    template <class T> T Unbox(MonoObject* boxed) { return *static_cast<T*>(mono_object_unbox(boxed)); }

    // new Mesh(), as a script makes it.
    MonoObject* NewMesh()
    {
        // mono_object_new only allocates the object and runs no constructor, so .ctor is called by
        // hand. That call is what binds the wrapper to a native mesh.
        MonoObject* wrapper = mono_object_new(mono_domain_get(), EngineClass("Mesh"));
        Call("Mesh", ".ctor", wrapper, {});
        // The pointer is null when no class is registered for the mesh. The wrapper then stays
        // unbound and there is no object to note.
        if (Object* mesh = GetManagedCachedPointer(wrapper))
            m_Objects.push_back(mesh->GetInstanceID());
        return wrapper;
    }
    // Only for a wrapper bound to a live mesh: the cached pointer is dereferenced without a check.
    // To destroy a mesh, tests fetch it here first and use just the wrapper afterwards.
    TestMesh& MeshOf(MonoObject* wrapper)
    {
        return *static_cast<TestMesh*>(GetManagedCachedPointer(wrapper));
    }
    // The caller must pair T with the class ID, as the cast is unchecked. T may be a base class:
    // Zorva::Component is used for filters, renderers and emitters alike.
    template <class T> T& Create(int classID)
    {
        Object* object = CreateObjectFromClassID(classID, 0, nullptr, kCreateObjectDefault);
        m_Objects.push_back(object->GetInstanceID());
        return *static_cast<T*>(object);
    }
    // A managed array of the engine class's elements holding the bytes.
    MonoArray* NewArray(const char* elementClass, int count, const void* bytes)
    {
        // "int" is a special case because it is Mono's built-in type and not a class in the
        // ZorvaEngine namespace, where EngineClass would look.
        MonoClass* klass =
            std::strcmp(elementClass, "int") == 0 ? mono_get_int32_class() : EngineClass(elementClass);
        return NewManagedArrayFromData(bytes, count, klass);
    }
    // Copies the elements out as raw bytes, so an array can be compared with the channel it came
    // from whatever its element type. Three BoneWeight elements of 32 bytes give 96 bytes.
    std::vector<UInt8> ArrayBytes(MonoObject* array)
    {
        MonoArray* a = reinterpret_cast<MonoArray*>(array);
        const int size = mono_array_element_size(mono_object_get_class(array)) * GetMonoArrayLength(a);
        // Element 0 is the start of the data whatever the element size, so a size of 1 is enough
        // here.
        const UInt8* bytes = reinterpret_cast<const UInt8*>(mono_array_addr_with_size(a, 1, 0));
        return std::vector<UInt8>(bytes, bytes + size);
    }

    // Written by Call on each invocation; null means that the method returned normally.
    MonoObject* m_Exception = nullptr;
};

TEST_F(RenderingBindingsTest, NewMeshIsRegisteredResetBoundAndAwoken)
{
    MonoObject* wrapper = NewMesh();
    ASSERT_EQ(ExceptionName(), "none");
    TestMesh* mesh = &MeshOf(wrapper);
    ASSERT_NE(mesh, nullptr);
    // The exact string fixes the order, with the reset before the awake, and shows that each ran
    // once.
    EXPECT_EQ(mesh->events, "reset,awake 4,");
    EXPECT_LT(mesh->GetInstanceID(), 0);
    // The link is checked both ways: from the wrapper to the ID of its mesh, and from the mesh
    // back to the very same wrapper.
    EXPECT_EQ(GetManagedInstanceID(wrapper), mesh->GetInstanceID());
    EXPECT_EQ(ScriptingWrapperFor(mesh), wrapper);
}

TEST_F(RenderingBindingsTest, ChannelGettersCopyTheMeshDataByteForByte)
{
    const MeshScriptingHooks hooks = TestMeshHooks();
    SetMeshScriptingHooks(&hooks);
    MonoObject* wrapper = NewMesh();
    TestMesh& mesh = MeshOf(wrapper);
    struct Case
    {
        const char* getter;
        int channel;
        int elementSize;
        const char* elementClass;
    };
    const Case cases[] = {
        {"get_vertices", kMeshChannelVertices, 12, "Vector3"},
        {"get_normals", kMeshChannelNormals, 12, "Vector3"},
        {"get_tangents", kMeshChannelTangents, 16, "Vector4"},
        {"get_uv", kMeshChannelUV, 8, "Vector2"},
        {"get_uv2", kMeshChannelUV1, 8, "Vector2"},
        {"get_boneWeights", kMeshChannelBoneWeights, 32, "BoneWeight"},
        {"get_bindposes", kMeshChannelBindposes, 64, "Matrix4x4"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.getter);
        // The channel has not been filled yet. The getter must still give an array, of length 0
        // and of the right element type, because a script would expect to read its length without
        // a null check.
        MonoObject* empty = Call("Mesh", c.getter, wrapper, {});
        ASSERT_NE(empty, nullptr);
        EXPECT_EQ(GetMonoArrayLength(reinterpret_cast<MonoArray*>(empty)), 0);
        EXPECT_STREQ(mono_class_get_name(mono_class_get_element_class(mono_object_get_class(empty))),
                     c.elementClass);

        // Three elements whose bytes run 7i + channel, modulo 256. As 7 is odd, no value repeats
        // within the longest case of 3 * 64 = 192 bytes, so a wrong offset or stride shows up, and
        // the channel term tells channels apart.
        std::vector<UInt8> bytes(3 * c.elementSize);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = UInt8(i * 7 + c.channel);
        mesh.channels[c.channel] = bytes;
        mesh.counts[c.channel] = 3;
        EXPECT_EQ(ArrayBytes(Call("Mesh", c.getter, wrapper, {})), bytes);
    }
}

TEST_F(RenderingBindingsTest, ColoursAreReadAsEachByteOver255)
{
    const MeshScriptingHooks hooks = TestMeshHooks();
    SetMeshScriptingHooks(&hooks);
    MonoObject* wrapper = NewMesh();
    TestMesh& mesh = MeshOf(wrapper);
    // Vertices but no colours: still an empty array.
    mesh.counts[kMeshChannelVertices] = 2;
    // Two vertices of 12 bytes each, to match the count of 2.
    mesh.channels[kMeshChannelVertices].resize(24);
    EXPECT_EQ(GetMonoArrayLength(reinterpret_cast<MonoArray*>(Call("Mesh", "get_colors", wrapper, {}))), 0);

    // Colours are stored as four bytes each on the way out, while the setter hands over four
    // floats. 51 must come back as 51 / 255 = 0.2 and 255 as exactly 1.
    mesh.channels[kMeshChannelColors] = {0, 51, 255, 128, 1, 2, 3, 254};
    mesh.counts[kMeshChannelColors] = 2;
    MonoArray* colors = reinterpret_cast<MonoArray*>(Call("Mesh", "get_colors", wrapper, {}));
    ASSERT_EQ(GetMonoArrayLength(colors), 2);
    const float expected[2][4] = {{0.0f, 0.2f, 1.0f, 128 / 255.0f},
                                  {1 / 255.0f, 2 / 255.0f, 3 / 255.0f, 254 / 255.0f}};
    for (int i = 0; i < 2; ++i)
    {
        const ColorRGBAf c = mono_array_get(colors, ColorRGBAf, i);
        EXPECT_FLOAT_EQ(c.r, expected[i][0]);
        EXPECT_FLOAT_EQ(c.g, expected[i][1]);
        EXPECT_FLOAT_EQ(c.b, expected[i][2]);
        EXPECT_FLOAT_EQ(c.a, expected[i][3]);
    }
}

TEST_F(RenderingBindingsTest, ChannelSettersHandOverTheElementDataAndLength)
{
    const MeshScriptingHooks hooks = TestMeshHooks();
    SetMeshScriptingHooks(&hooks);
    MonoObject* wrapper = NewMesh();
    TestMesh& mesh = MeshOf(wrapper);
    struct Case
    {
        const char* setter;
        int channel;
        const char* elementClass;
        // Whether a null array raises. Vertices and tangents do; the other channels pass null on
        // to the hook with a count of 0.
        bool nullRaises;
    };
    const Case cases[] = {
        {"set_vertices", kMeshChannelVertices, "Vector3", true},
        {"set_normals", kMeshChannelNormals, "Vector3", false},
        {"set_tangents", kMeshChannelTangents, "Vector4", true},
        {"set_uv", kMeshChannelUV, "Vector2", false},
        {"set_uv2", kMeshChannelUV1, "Vector2", false},
        {"set_colors", kMeshChannelColors, "Color", false},
        {"set_boneWeights", kMeshChannelBoneWeights, "BoneWeight", false},
        {"set_bindposes", kMeshChannelBindposes, "Matrix4x4", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.setter);
        // The sizes come from the table of what the hook receives, so a colour counts as 16 bytes
        // here and its four floats must arrive unconverted.
        std::vector<UInt8> bytes(3 * kSetElementSizes[c.channel]);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = UInt8(i * 3 + 1);
        gCalls.clear();
        Call("Mesh", c.setter, wrapper, {NewArray(c.elementClass, 3, bytes.data())});
        EXPECT_EQ(ExceptionName(), "none");
        EXPECT_EQ(Joined(gCalls), "set " + std::to_string(c.channel) + " 3");
        EXPECT_EQ(mesh.channels[c.channel], bytes);

        gCalls.clear();
        Call("Mesh", c.setter, wrapper, {nullptr});
        EXPECT_EQ(ExceptionName(), c.nullRaises ? "NullReferenceException" : "none");
        // For the channels that raise, an empty call list shows that the exception came before the
        // hook was reached and the stored data was left alone.
        EXPECT_EQ(Joined(gCalls), c.nullRaises ? "" : "set " + std::to_string(c.channel) + " 0 null");
    }
}

TEST_F(RenderingBindingsTest, TriangleSettersChooseTheIndexFlags)
{
    const MeshScriptingHooks hooks = TestMeshHooks();
    SetMeshScriptingHooks(&hooks);
    MonoObject* wrapper = NewMesh();
    const int triangle[] = {0, 1, 2};
    MonoArray* indices = NewArray("int", 3, triangle);
    // Value-type arguments are passed by address, so they need named variables that outlive the
    // table of cases.
    int two = 2, one = 1, zero = 0;
    MonoBoolean yes = 1, no = 0;
    struct Case
    {
        const char* method;
        std::vector<void*> arguments;
        const char* calls;
    };
    // set_triangles first sets the sub-mesh count to 1 and then fills sub-mesh 0, while the calls
    // with an explicit index leave the count alone. Triangle lists get flags 4 and strips 6; the
    // DontRebuild call gets 2 or 0 according to its boolean. A null array still reaches the hook,
    // with a count of 0.
    const Case cases[] = {
        {"set_triangles", {indices}, "submeshes 1; indices 3 sub 0 flags 4"},
        {"SetTriangles", {indices, &two}, "indices 3 sub 2 flags 4"},
        {"SetTriangleStrip", {indices, &one}, "indices 3 sub 1 flags 6"},
        {"SetTrianglesDontRebuildCollisionTriangles", {indices, &yes, &zero}, "indices 3 sub 0 flags 2"},
        {"SetTrianglesDontRebuildCollisionTriangles", {indices, &no, &one}, "indices 3 sub 1 flags 0"},
        {"SetTriangles", {nullptr, &zero}, "indices 0 null sub 0 flags 4"},
    };
    for (const Case& c : cases)
    {
        gCalls.clear();
        Call("Mesh", c.method, wrapper, c.arguments);
        EXPECT_EQ(ExceptionName(), "none") << c.method;
        EXPECT_EQ(Joined(gCalls), c.calls) << c.method;
    }
}

TEST_F(RenderingBindingsTest, TriangleGettersGiveIntArrays)
{
    const MeshScriptingHooks hooks = TestMeshHooks();
    SetMeshScriptingHooks(&hooks);
    MonoObject* wrapper = NewMesh();
    MeshOf(wrapper).indices = {4, 5, 6};
    // Reads the result as managed ints, one element at a time, using the array's own length.
    auto ints = [](MonoObject* array)
    {
        std::vector<int> values;
        for (int i = 0; i < GetMonoArrayLength(reinterpret_cast<MonoArray*>(array)); ++i)
            values.push_back(mono_array_get(reinterpret_cast<MonoArray*>(array), int, i));
        return values;
    };
    int one = 1, zero = 0, minusOne = -1;
    EXPECT_EQ(ints(Call("Mesh", "get_triangles", wrapper, {})), (std::vector<int>{4, 5, 6}));
    // The stored {4, 5, 6} plus the sub-mesh index 1, which shows that this getter takes the
    // per-sub-mesh hook and not the one for all triangles.
    EXPECT_EQ(ints(Call("Mesh", "GetTriangles", wrapper, {&one})), (std::vector<int>{5, 6, 7}));
    // -1 is a bad sub-mesh index, not "all of them".
    EXPECT_EQ(ints(Call("Mesh", "GetTriangles", wrapper, {&minusOne})), std::vector<int>());
    EXPECT_EQ(ints(Call("Mesh", "GetTriangleStrip", wrapper, {&zero})), (std::vector<int>{7, 8, 9, 10}));
    MonoObject* bad = Call("Mesh", "GetTriangleStrip", wrapper, {&one});
    // A sub-mesh without a strip must give an empty array and not null.
    ASSERT_NE(bad, nullptr);
    EXPECT_EQ(ints(bad), std::vector<int>());
}

TEST_F(RenderingBindingsTest, CombineMeshesResolvesEachInstanceIDInOrder)
{
    const MeshScriptingHooks hooks = TestMeshHooks();
    SetMeshScriptingHooks(&hooks);
    MonoObject* destination = NewMesh();
    MeshOf(destination).SetName("Target");
    TestMesh& first = MeshOf(NewMesh());
    TestMesh& second = MeshOf(NewMesh());
    TextAsset& notAMesh = Create<TextAsset>(ClassID_TextAsset);
    // The first and last IDs name meshes. Between them are an object of another class, the ID 0
    // and an ID with no object, the three ways in which an entry can fail to resolve to a mesh.
    const SInt32 ids[] = {first.GetInstanceID(), notAMesh.GetInstanceID(), 0, -999998,
                          second.GetInstanceID()};
    const int count = 5;

    MonoArray* combine = mono_array_new(mono_domain_get(), EngineClass("CombineInstance"), count);
    // The loop below writes native structs straight into the managed array. If the two sizes
    // differed, the elements would overlap or run past the end, so the test stops here.
    ASSERT_EQ(mono_array_element_size(mono_object_get_class(reinterpret_cast<MonoObject*>(combine))),
              int(sizeof(ScriptingCombineInstance)));
    for (int i = 0; i < count; ++i)
    {
        ScriptingCombineInstance& element = mono_array_get(combine, ScriptingCombineInstance, i);
        element.meshInstanceID = ids[i];
        // Sub-mesh numbers 10 to 14 and matrix values from i * 100 differ for each element, so
        // entries that were swapped or shifted would not match.
        element.subMeshIndex = 10 + i;
        for (int k = 0; k < 16; ++k)
            element.transform.m_Data[k] = float(i * 100 + k);
    }
    MonoBoolean yes = 1, no = 0;
    Call("Mesh", "CombineMeshes", destination, {combine, &yes, &no});
    EXPECT_EQ(ExceptionName(), "none");
    EXPECT_EQ(Joined(gCalls), "combine into Target merge");
    // An entry that does not resolve keeps its place with a null mesh. Dropping it would shift the
    // later ones, and second would no longer sit at index 4.
    const Object* expected[] = {&first, nullptr, nullptr, nullptr, &second};
    ASSERT_EQ(gCombined.size(), size_t(count));
    for (int i = 0; i < count; ++i)
    {
        EXPECT_EQ(gCombined[i].mesh, expected[i]) << i;
        EXPECT_EQ(gCombined[i].subMeshIndex, 10 + i);
        // The first and last matrix values are enough to catch a shifted layout: for element 2
        // they are 200 and 215.
        EXPECT_EQ(gCombined[i].transform.m_Data[0], float(i * 100));
        EXPECT_EQ(gCombined[i].transform.m_Data[15], float(i * 100 + 15));
    }

    // A destination that is gone raises, and nothing is combined.
    gCalls.clear();
    DestroyObject(&MeshOf(destination));
    Call("Mesh", "CombineMeshes", destination, {combine, &yes, &yes});
    EXPECT_EQ(ExceptionName(), "NullReferenceException");
    EXPECT_EQ(Joined(gCalls), "");
}

TEST_F(RenderingBindingsTest, AMeshCallOnAnythingButALiveMeshRaises)
{
    const MeshScriptingHooks hooks = TestMeshHooks();
    SetMeshScriptingHooks(&hooks);
    // A wrapper never bound, one whose instance ID names a text asset, and one of a destroyed mesh.
    MonoObject* unbound = mono_object_new(mono_domain_get(), EngineClass("Mesh"));
    MonoObject* wrongClass = mono_object_new(mono_domain_get(), EngineClass("Mesh"));
    // The ID is written by hand, so the binding has to look the object up and finds one of the
    // wrong class.
    EngineObjectFields(wrongClass).m_InstanceID = Create<TextAsset>(ClassID_TextAsset).GetInstanceID();
    MonoObject* destroyed = NewMesh();
    DestroyObject(&MeshOf(destroyed));
    const Vector3f vertex(1, 2, 3);
    // A setter and a getter are tried on each wrapper, and gCalls must stay empty: the test on
    // `this` comes before any hook is called.
    for (MonoObject* wrapper : {unbound, wrongClass, destroyed})
    {
        gCalls.clear();
        Call("Mesh", "set_vertices", wrapper, {NewArray("Vector3", 1, &vertex)});
        EXPECT_EQ(ExceptionName(), "NullReferenceException");
        Call("Mesh", "get_uv", wrapper, {});
        EXPECT_EQ(ExceptionName(), "NullReferenceException");
        EXPECT_EQ(Joined(gCalls), "");
    }
}

TEST_F(RenderingBindingsTest, WithoutTheMeshSubsystemCallsReportOnceAndAnswerEmpty)
{
    // SetUp has already set the mesh hooks to null. The mesh class is still registered, so the
    // wrapper binds and the calls get past the test on `this`.
    MonoObject* wrapper = NewMesh();
    LogCapture log;
    for (int i = 0; i < 2; ++i)
    {
        MonoObject* vertices = Call("Mesh", "get_vertices", wrapper, {});
        ASSERT_NE(vertices, nullptr);
        EXPECT_EQ(GetMonoArrayLength(reinterpret_cast<MonoArray*>(vertices)), 0);
        EXPECT_EQ(Unbox<int>(Call("Mesh", "get_vertexCount", wrapper, {})), 0);
        // Normals are one of the channels that accept null, so the missing subsystem is the only
        // thing left for this call to report.
        Call("Mesh", "set_normals", wrapper, {nullptr});
        EXPECT_EQ(ExceptionName(), "none");
    }
    // Six calls were made, three members in each of two rounds, but each member is reported only
    // the first time.
    EXPECT_EQ(log.Count(), 3u);
    EXPECT_TRUE(log.Contains("Mesh.vertices: the mesh subsystem is not installed"));
    EXPECT_TRUE(log.Contains("Mesh.vertexCount: the mesh subsystem is not installed"));
    EXPECT_TRUE(log.Contains("Mesh.normals: the mesh subsystem is not installed"));
}

// The same fixture with no class under the mesh's ID, for the case where a script makes a Mesh
// that nothing can back.
class RenderingBindingsWithoutMeshClassTest : public RenderingBindingsTest
{
protected:
    bool RegisterMeshClass() const override { return false; }
};

TEST_F(RenderingBindingsWithoutMeshClassTest, NewMeshStaysUnboundAndItsCallsRaise)
{
    // The capture starts before NewMesh because the constructor itself makes the report.
    LogCapture log;
    MonoObject* wrapper = NewMesh();
    EXPECT_EQ(ExceptionName(), "none");
    EXPECT_EQ(GetManagedCachedPointer(wrapper), nullptr);
    EXPECT_EQ(GetManagedInstanceID(wrapper), 0);
    EXPECT_TRUE(log.Contains("Mesh: the mesh subsystem is not installed"));
    // The wrapper has no native object, so the call raises like one on a destroyed mesh, and does
    // not answer 0 as a bound mesh without hooks does.
    Call("Mesh", "get_vertexCount", wrapper, {});
    EXPECT_EQ(ExceptionName(), "NullReferenceException");
}

TEST_F(RenderingBindingsTest, MeshFilterMeshIsTheFiltersOwnInstance)
{
    Zorva::Component& filter = Create<Zorva::Component>(ClassID_MeshFilter);
    MonoObject* filterWrapper = ScriptingWrapperFor(&filter);
    ASSERT_NE(filterWrapper, nullptr);
    {
        // The inner scope ends the capture before the hooks are installed. Without them the getter
        // answers null and reports, and does not raise.
        LogCapture log;
        EXPECT_EQ(Call("MeshFilter", "get_mesh", filterWrapper, {}), nullptr);
        EXPECT_TRUE(log.Contains("MeshFilter.mesh: the mesh subsystem is not installed"));
    }
    const MeshScriptingHooks hooks = TestMeshHooks();
    SetMeshScriptingHooks(&hooks);
    MonoObject* meshWrapper = NewMesh();
    gInstantiatedMesh = &MeshOf(meshWrapper);
    // The result must be the mesh's existing wrapper, not a second one for the same object, since
    // scripts compare such references.
    EXPECT_EQ(Call("MeshFilter", "get_mesh", filterWrapper, {}), meshWrapper);
    DestroyObject(&filter);
    Call("MeshFilter", "get_mesh", filterWrapper, {});
    EXPECT_EQ(ExceptionName(), "NullReferenceException");
}

TEST_F(RenderingBindingsTest, RendererMaterialSlotsHoldTheRenderersOwnInstances)
{
    const RendererScriptingHooks hooks = TestRendererHooks();
    SetRendererScriptingHooks(&hooks);
    gDefaultDiffuse = Material::CreateMaterialObject(4);
    m_Objects.push_back(gDefaultDiffuse->GetInstanceID());
    // The name without the extension is what the copy's name is built from; the extension belongs
    // only to the resource lookup.
    gDefaultDiffuse->SetName("Default-Diffuse");
    SetBuiltinResourceLookup(&LookUpDefaultDiffuse);
    Zorva::Component& renderer = Create<Zorva::Component>(ClassID_MeshRenderer);
    MonoObject* wrapper = ScriptingWrapperFor(&renderer);
    ASSERT_NE(wrapper, nullptr);

    // No slots: a copy of the default material goes into a new slot 0, once.
    MonoObject* instance = Call("Renderer", "get_material", wrapper, {});
    Material* copy = ManagedWrapperToObject<Material>(instance);
    ASSERT_NE(copy, nullptr);
    // The binding made this copy, so neither Create nor NewMesh has noted its ID.
    m_Objects.push_back(copy->GetInstanceID());
    EXPECT_STREQ(copy->GetName(), "Default-Diffuse (Instance)");
    // The slot list must grow before slot 0 is written, as setMaterial indexes with at().
    EXPECT_EQ(Joined(gCalls), "count 1; slot 0");
    EXPECT_EQ(gSlots[&renderer], std::vector<SInt32>{copy->GetInstanceID()});
    gCalls.clear();
    // The second read finds that slot 0 already holds the renderer's own instance, so it returns
    // the same wrapper and writes no slot.
    EXPECT_EQ(Call("Renderer", "get_material", wrapper, {}), instance);
    EXPECT_EQ(Joined(gCalls), "");

    // Setting stores the instance ID as it is, without resolving it.
    gSlots[&renderer].clear();
    // This wrapper was not constructed and no object has its ID. If the setter resolved it, the
    // slot could not end up holding 123456.
    MonoObject* named = mono_object_new(mono_domain_get(), EngineClass("Material"));
    EngineObjectFields(named).m_InstanceID = 123456;
    Call("Renderer", "set_material", wrapper, {named});
    EXPECT_EQ(gSlots[&renderer], std::vector<SInt32>{123456});
    Call("Renderer", "set_material", wrapper, {nullptr});
    // A null material is stored as ID 0, and the slot itself stays.
    EXPECT_EQ(gSlots[&renderer], std::vector<SInt32>{0});

    // Every slot becomes an instance; a shared material is copied, not changed.
    gSlots[&renderer] = {gDefaultDiffuse->GetInstanceID(), copy->GetInstanceID()};
    MonoArray* all = reinterpret_cast<MonoArray*>(Call("Renderer", "get_materials", wrapper, {}));
    ASSERT_EQ(GetMonoArrayLength(all), 2);
    Material* first = ManagedWrapperToObject<Material>(mono_array_get(all, MonoObject*, 0));
    ASSERT_NE(first, nullptr);
    m_Objects.push_back(first->GetInstanceID());
    EXPECT_NE(first, gDefaultDiffuse);
    // Slot 1 already held an instance, so its wrapper comes back unchanged; a second copy would
    // break a script's earlier reference to it.
    EXPECT_EQ(mono_array_get(all, MonoObject*, 1), instance);
    EXPECT_EQ(gSlots[&renderer], (std::vector<SInt32>{first->GetInstanceID(), copy->GetInstanceID()}));
}

TEST_F(RenderingBindingsTest, WithoutTheRenderSubsystemRendererCallsReportAndChangeNothing)
{
    // The seam's own answers, with the render subsystem's hooks taken out.
    SetRendererScriptingHooks(nullptr);
    Zorva::Component& renderer = Create<Zorva::Component>(ClassID_MeshRenderer);
    MonoObject* wrapper = ScriptingWrapperFor(&renderer);
    LogCapture log;
    EXPECT_EQ(Call("Renderer", "get_material", wrapper, {}), nullptr);
    EXPECT_EQ(Call("Renderer", "get_material", wrapper, {}), nullptr);
    EXPECT_FALSE(Unbox<MonoBoolean>(Call("Renderer", "get_enabled", wrapper, {})));
    MonoObject* all = Call("Renderer", "get_materials", wrapper, {});
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(GetMonoArrayLength(reinterpret_cast<MonoArray*>(all)), 0);
    EXPECT_EQ(ExceptionName(), "none");
    // material was read twice but is reported once; enabled and materials account for the other
    // two.
    EXPECT_EQ(log.Count(), 3u);
    EXPECT_TRUE(log.Contains("Renderer.material: the render subsystem is not installed"));
    EXPECT_TRUE(log.Contains("Renderer.enabled: the render subsystem is not installed"));

    DestroyObject(&renderer);
    Call("Renderer", "get_enabled", wrapper, {});
    EXPECT_EQ(ExceptionName(), "NullReferenceException");
}

TEST_F(RenderingBindingsTest, DrawTextureResolvesItsObjectsAndRaisesNothing)
{
    // One recorded call. The rectangles and the colour are held by value because the hook receives
    // them as references.
    struct Drawn
    {
        Rectf screenRect, sourceRect;
        Texture* texture;
        int borders[4];
        ColorRGBA32 color;
        Material* material;
    };
    // Static because a lambda without captures can reach it only that way. Its contents would
    // outlive the test, hence the clear.
    static std::vector<Drawn> drawn;
    drawn.clear();
    MonoObject* material = ScriptingWrapperFor(Material::CreateMaterialObject(4));
    m_Objects.push_back(GetManagedInstanceID(material));
    // A texture wrapper whose ID has no object. The drawer should receive a null texture, and the
    // script should see no exception.
    MonoObject* deadTexture = mono_object_new(mono_domain_get(), EngineClass("Texture2D"));
    EngineObjectFields(deadTexture).m_InstanceID = -999998;

    // Filled by position: screen rectangle, texture, source rectangle, the left, right, top and
    // bottom borders, colour and material. The border values all differ, so a swapped pair would
    // show.
    ScriptingDrawTextureArguments arguments = {
        Rectf(1, 2, 3, 4),           deadTexture, Rectf(0, 0, 0.5f, 1), 5, 6, 7, 8,
        ColorRGBA32(10, 20, 30, 40), material};
    {
        // The engine's start-up installs the GUI subsystem's drawer: take it out for this part.
        SetGUITextureDrawHooks(nullptr);
        LogCapture log;
        // The method is static, so there is no `this`, and its single argument is the address of
        // the whole struct.
        Call("Graphics", "DrawTexture", nullptr, {&arguments});
        EXPECT_TRUE(log.Contains("Graphics.DrawTexture: the GUI subsystem is not installed"));
    }
    GUITextureDrawHooks hooks;
    hooks.drawTexture = [](const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int left,
                           int right, int top, int bottom, const ColorRGBA32& color, Material* material) {
        drawn.push_back({screenRect, sourceRect, texture, {left, right, top, bottom}, color, material});
    };
    SetGUITextureDrawHooks(&hooks);
    Call("Graphics", "DrawTexture", nullptr, {&arguments});
    // The same struct is sent again with only the material taken out, to show that a null material
    // reaches the drawer as null.
    arguments.material = nullptr;
    Call("Graphics", "DrawTexture", nullptr, {&arguments});
    EXPECT_EQ(ExceptionName(), "none");
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].screenRect.width, 3.0f);
    EXPECT_EQ(drawn[0].sourceRect.width, 0.5f);
    EXPECT_EQ(drawn[0].texture, nullptr);
    EXPECT_EQ((std::vector<int>(drawn[0].borders, drawn[0].borders + 4)), (std::vector<int>{5, 6, 7, 8}));
    EXPECT_EQ(drawn[0].color, ColorRGBA32(10, 20, 30, 40));
    EXPECT_EQ(drawn[0].material, GetManagedCachedPointer(material));
    EXPECT_EQ(drawn[1].material, nullptr);
}

TEST_F(RenderingBindingsTest, ScreenAnswersTheScreenManagersState)
{
    // Before the screen manager is set up, the width is answered as 0 and nothing is raised.
    EXPECT_EQ(Unbox<int>(Call("Screen", "get_width", nullptr, {})), 0);
    InitScreenManager();
    GetScreenManager().SetScreenSize(480, 320);
    GetScreenManager().SetScreenOrientation(kLandscapeRight);
    // The values are compared with the manager's own getters and not with 480 and 320, so the test
    // does not depend on how an orientation affects the two sizes.
    EXPECT_EQ(Unbox<int>(Call("Screen", "get_width", nullptr, {})), GetScreenManager().GetWidth());
    EXPECT_EQ(Unbox<int>(Call("Screen", "get_height", nullptr, {})), GetScreenManager().GetHeight());
    EXPECT_EQ(Unbox<int>(Call("Screen", "get_orientation", nullptr, {})), kLandscapeRight);
    // Released again so that a later test also starts without a screen manager.
    ReleaseScreenManager();
}

// Shaders are parsed into passes only with a device: a headless one for the test.
class ScopedHeadlessDevice
{
public:
    // Builds in dependency order: surface, current context, GL dispatch, then the device. If no
    // surface can be made it stops early and creates no device.
    ScopedHeadlessDevice() : m_Surface(HeadlessSurfaceGLES::Create(16, 16))
    {
        if (m_Surface == nullptr)
            return;
        m_Surface->MakeCurrent();
        // Installed only when there is no dispatch yet, so one that is already in use is kept.
        if (gGL == nullptr)
            SetGLESDispatch(nullptr);
        // Starts from default capabilities, so nothing measured for an earlier device carries over
        // to this one.
        gGraphicsCaps = GraphicsCaps();
        gGfxDevice = CreateGfxDeviceGLES(m_Surface.get());
    }
    ~ScopedHeadlessDevice()
    {
        // The surface is a member, so it is destroyed only after this body has run, and the device
        // can still rely on it while it is deleted.
        delete gGfxDevice;
        gGfxDevice = nullptr;
        gGraphicsCaps = GraphicsCaps();
    }
    bool IsReady() const { return gGfxDevice != nullptr; }

private:
    std::unique_ptr<HeadlessSurfaceGLES> m_Surface;
};

TEST_F(RenderingBindingsTest, MaterialsMadeByScriptsTakeTexturesColoursAndScales)
{
    // Declared first so that it outlives the other locals. The shader text below has to be parsed
    // while the device exists.
    ScopedHeadlessDevice device;
    ASSERT_TRUE(device.IsReady());
    Shader& shader = Create<Shader>(ClassID_Shader);
    ASSERT_TRUE(
        shader.SetScriptText("Shader \"Test/Textured\" { Properties { _Color (\"Main\", Color) = (1,1,1,1) "
                             "_MainTex (\"Base\", 2D) = \"white\" {} } "
                             "SubShader { Pass { SetTexture [_MainTex] { combine texture } } } }",
                             false));
    MonoObject* material = mono_object_new(mono_domain_get(), EngineClass("Material"));
    Call("Material", ".ctor", material, {ScriptingWrapperFor(&shader)});
    ASSERT_EQ(ExceptionName(), "none");
    Material* native = ManagedWrapperToObject<Material>(material);
    ASSERT_NE(native, nullptr);
    m_Objects.push_back(native->GetInstanceID());
    EXPECT_EQ(native->GetShader(), &shader);
    // A material made from a shader takes the shader's name.
    EXPECT_STREQ(native->GetName(), "Test/Textured");

    Texture2D& texture = Create<Texture2D>(ClassID_Texture2D);
    MonoObject* textureWrapper = ScriptingWrapperFor(&texture);
    // The shader's default of "white" is not reported as a texture; a property that was not set
    // reads as null.
    EXPECT_EQ(Call("Material", "get_mainTexture", material, {}), nullptr);
    Call("Material", "set_mainTexture", material, {textureWrapper});
    EXPECT_EQ(Call("Material", "get_mainTexture", material, {}), textureWrapper);
    // mainTexture and _MainTex must be the same property: what was set through the one is read,
    // and then cleared, through the other.
    EXPECT_EQ(Call("Material", "GetTexture", material, {mono_string_new_wrapper("_MainTex")}),
              textureWrapper);
    Call("Material", "SetTexture", material, {mono_string_new_wrapper("_MainTex"), nullptr});
    EXPECT_EQ(Call("Material", "get_mainTexture", material, {}), nullptr);

    ColorRGBAf color(0.25f, 0.5f, 0.75f, 1.0f);
    Vector2f scale(2.0f, 3.0f);
    Call("Material", "SetColor", material, {mono_string_new_wrapper("_Color"), &color});
    Call("Material", "SetTextureScale", material, {mono_string_new_wrapper("_MainTex"), &scale});
    const ZorvaPropertySheet& saved = native->GetSavedProperties();
    // The count is asserted first because at() would throw on a missing entry and hide which
    // property was not stored.
    ASSERT_EQ(saved.m_Colors.count(FastPropertyName(Tintlore::Property("_Color"))), 1u);
    EXPECT_EQ(saved.m_Colors.at(FastPropertyName(Tintlore::Property("_Color"))).g, 0.5f);
    ASSERT_EQ(saved.m_TexEnvs.count(FastPropertyName(Tintlore::Property("_MainTex"))), 1u);
    EXPECT_EQ(saved.m_TexEnvs.at(FastPropertyName(Tintlore::Property("_MainTex"))).m_Scale.y, 3.0f);

    // A shader that is gone raises; so does a material that is gone.
    MonoObject* orphan = mono_object_new(mono_domain_get(), EngineClass("Material"));
    Call("Material", ".ctor", orphan, {nullptr});
    EXPECT_EQ(ExceptionName(), "NullReferenceException");
    EXPECT_EQ(GetManagedCachedPointer(orphan), nullptr);
    DestroyObject(native);
    Call("Material", "SetColor", material, {mono_string_new_wrapper("_Color"), &color});
    EXPECT_EQ(ExceptionName(), "NullReferenceException");
    // Destroyed here, while the headless device still exists, and after the material that uses it.
    DestroyObject(&shader);
}

TEST_F(RenderingBindingsTest, TextureSizesAreTheDataSizes)
{
    Texture2D& texture = Create<Texture2D>(ClassID_Texture2D);
    // Width and height differ in both cases, so a getter that returned the wrong one would be
    // caught.
    ASSERT_TRUE(texture.InitTexture(16, 8, kTexFormatRGBA32, 0, 1));
    RenderTexture& target = Create<RenderTexture>(ClassID_RenderTexture);
    target.SetWidth(64);
    target.SetHeight(32);
    struct Case
    {
        Object* texture;
        int width, height;
    };
    for (const Case& c : {Case{&texture, 16, 8}, Case{&target, 64, 32}})
    {
        MonoObject* wrapper = ScriptingWrapperFor(c.texture);
        EXPECT_EQ(Unbox<int>(Call("Texture", "get_width", wrapper, {})), c.width);
        EXPECT_EQ(Unbox<int>(Call("Texture", "get_height", wrapper, {})), c.height);
    }
    // The wrapper is fetched while the texture is alive. It remains after the destruction, as a
    // reference held by a script would.
    MonoObject* stale = ScriptingWrapperFor(&texture);
    DestroyObject(&texture);
    Call("Texture", "get_width", stale, {});
    EXPECT_EQ(ExceptionName(), "NullReferenceException");
}

TEST_F(RenderingBindingsTest, EnabledAndEmitFlagsReachTheirComponents)
{
    static std::vector<std::string> flags;
    flags.clear();
    RendererScriptingHooks rendererHooks;
    // Answers true whatever was set, so the later read of enabled, after it was switched off,
    // shows that the value comes from the hook and not from a remembered flag.
    rendererHooks.getEnabled = [](Zorva::Component&) { return true; };
    rendererHooks.setEnabled = [](Zorva::Component&, bool on)
    { flags.push_back(on ? "renderer on" : "renderer off"); };
    SetRendererScriptingHooks(&rendererHooks);
    ParticleEmitterScriptingHooks emitterHooks;
    emitterHooks.setEmit = [](Zorva::Component&, bool on) { flags.push_back(on ? "emit on" : "emit off"); };
    SetParticleEmitterScriptingHooks(&emitterHooks);

    MonoObject* renderer = ScriptingWrapperFor(&Create<Zorva::Component>(ClassID_MeshRenderer));
    MonoObject* emitter =
        ScriptingWrapperFor(&Create<Zorva::Component>(ClassID_EllipsoidParticleEmitter));
    // Both values are sent through each setter, so a binding that passed on a constant would fail.
    MonoBoolean on = 1, off = 0;
    Call("Renderer", "set_enabled", renderer, {&on});
    Call("Renderer", "set_enabled", renderer, {&off});
    EXPECT_TRUE(Unbox<MonoBoolean>(Call("Renderer", "get_enabled", renderer, {})));
    Call("ParticleEmitter", "set_emit", emitter, {&on});
    Call("ParticleEmitter", "set_emit", emitter, {&off});
    EXPECT_EQ(Joined(flags), "renderer on; renderer off; emit on; emit off");

    // A renderer's wrapper is not an emitter: the class test refuses it.
    MonoObject* misnamed = mono_object_new(mono_domain_get(), EngineClass("ParticleEmitter"));
    EngineObjectFields(misnamed).m_InstanceID = GetManagedInstanceID(renderer);
    Call("ParticleEmitter", "set_emit", misnamed, {&on});
    EXPECT_EQ(ExceptionName(), "NullReferenceException");
    SetParticleEmitterScriptingHooks(nullptr);
    LogCapture log;
    Call("ParticleEmitter", "set_emit", emitter, {&on});
    EXPECT_TRUE(log.Contains("ParticleEmitter.emit: the particle subsystem is not installed"));
    // Four entries from before and no more: neither the refused wrapper nor the call without hooks
    // reached a component.
    EXPECT_EQ(flags.size(), 4u);
}

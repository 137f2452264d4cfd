/*
 * Builds the small world the render tests run in and takes it down again. Set-up adds a recording
 * device, the default shader and two settings managers to the camera fixture, and the helpers then
 * create shaders, materials, meshes and renderers on demand. Tests need not free what the helpers
 * return: tear-down deletes the recorded game objects and then destroys meshes, materials and
 * shaders by class.
 */
#include "Runtime/Camera/RenderLoops/Tests/RenderTestSupport.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Shaders/IntShader.h"

const char* const kThreeChannelShader = R"(Shader "Test/ThreeChannels" {
SubShader { Pass {
  BindChannels { Bind "Vertex", vertex  Bind "Normal", normal  Bind "TexCoord", TexCoord0 }
  Color (1,1,1,1)
} } })";

namespace
{
// The ids are collected first, because destroying objects while walking the live set would change
// it underfoot. Each id is looked up again, as an earlier destruction may have taken that object
// along.
void DestroyAll(int classID)
{
    std::vector<SInt32> ids;
    ForEachLiveObject(
        [&](Object* object)
        {
            if (IsObjectDerivedFrom(object, classID))
                ids.push_back(object->GetInstanceID());
        });
    for (SInt32 id : ids)
        if (Object* object = InstanceIDToObject(id))
            DestroyObject(object);
}
} // namespace

void RenderTest::SetUp()
{
    CameraTest::SetUp();
    m_Device = CreateTestDevice(nullptr, m_Recorder, m_Profile);
    // Called for its effect alone: the default shader is built now, when the device that holds its
    // states exists.
    Shader::GetDefaultIntShader();
    m_BuildSettings = static_cast<BuildSettings*>(CreateDefaultGameManager(ClassID_BuildSettings));
    SetGameManager(kBuildSettings, m_BuildSettings);
    m_Quality = static_cast<QualitySettings*>(CreateDefaultGameManager(ClassID_QualitySettings));
    SetGameManager(kQualitySettings, m_Quality);
}

void RenderTest::TearDown()
{
    // Game objects go first, as their renderers refer to the meshes and materials destroyed below.
    // Objects a test has already deleted fail the cast and are skipped.
    for (SInt32 instanceID : m_GameObjects)
        if (auto* gameObject = dynamic_zorva_cast<Zorva::GameObject>(InstanceIDToObject(instanceID)))
            DeleteGameObjectAndComponents(*gameObject);
    m_GameObjects.clear();
    for (int classID : {ClassID_Mesh, ClassID_Material, ClassID_Shader})
        DestroyAll(classID);
    // The default shader's states belong to this test's device: the next test builds its own.
    Shader::CleanupShaderLibrary();
    // Both managers are unregistered before they are destroyed, so no lookup can reach a dead one.
    SetGameManager(kBuildSettings, nullptr);
    SetGameManager(kQualitySettings, nullptr);
    DestroyObject(m_BuildSettings);
    DestroyObject(m_Quality);
    DestroyTestDevice(m_Device, m_Recorder, m_Profile);
    CameraTest::TearDown();
}

Shader* RenderTest::NewShader(const std::string& text)
{
    Shader* shader = static_cast<Shader*>(CreateObjectFromClassID(ClassID_Shader, 0, nullptr, kCreateObjectDefault));
    shader->Reset();
    shader->AwakeAfterLoad(4);
    // A failed parse marks the test as failed and prints the source, but the shader is still
    // returned. ASSERT is no option here, as it needs a function that returns void.
    EXPECT_TRUE(shader->SetScriptText(text, false)) << text;
    return shader;
}

Zorva::Material* RenderTest::NewMaterial(Shader* shader)
{
    return Zorva::Material::CreateMaterial(*shader, 0);
}

Mesh& RenderTest::NewMesh(const std::vector<Vector3f>& vertices, const std::vector<UInt32>& indices, bool strip)
{
    Mesh* mesh = static_cast<Mesh*>(CreateObjectFromClassID(ClassID_Mesh, 0, nullptr, kCreateObjectDefault));
    mesh->Reset();
    mesh->AwakeAfterLoad(4);
    FillMesh(*mesh, vertices, indices, strip);
    return *mesh;
}

void RenderTest::FillMesh(Mesh& mesh, const std::vector<Vector3f>& vertices, const std::vector<UInt32>& indices,
                          bool strip)
{
    const int count = static_cast<int>(vertices.size());
    // The vertices come first because the normals and UVs must match their count, and the
    // triangles last because they index the vertices.
    EXPECT_TRUE(mesh.SetVertices(vertices.data(), count));
    // Constant normals and UVs are enough: they only make the mesh supply the three channels that
    // kThreeChannelShader reads.
    std::vector<Vector3f> normals(vertices.size(), Vector3f(0, 0, -1));
    std::vector<Vector2f> uv(vertices.size(), Vector2f(0.5f, 0.5f));
    EXPECT_TRUE(mesh.SetNormals(normals.data(), count));
    EXPECT_TRUE(mesh.SetUV(uv.data(), count));
    EXPECT_TRUE(mesh.SetTriangles(indices.data(), static_cast<int>(indices.size()), 0, strip));
}

Mesh& RenderTest::NewQuadsMesh(int vertexCount)
{
    std::vector<Vector3f> vertices;
    std::vector<UInt32> indices;
    for (int quad = 0; quad < vertexCount / 4; ++quad)
    {
        const float x = 0.01f * static_cast<float>(quad);
        // Taken before the four corners are added, so the second quad starts at 4 and gets the
        // indices 4 5 6 6 5 7.
        const UInt32 base = static_cast<UInt32>(vertices.size());
        vertices.insert(vertices.end(), {Vector3f(x, 0, 0), Vector3f(x + 0.01f, 0, 0), Vector3f(x, 0.01f, 0),
                                         Vector3f(x + 0.01f, 0.01f, 0)});
        indices.insert(indices.end(), {base, base + 1, base + 2, base + 2, base + 1, base + 3});
    }
    // Vertices past the last quad are used by one more triangle, so that the sub-mesh spans them all.
    for (int extra = 0; extra < vertexCount % 4; ++extra)
        vertices.push_back(Vector3f(0, 0.02f, 0));
    // For 301 vertices there are 75 quads and one spare vertex, and the added triangle 0 1 300
    // stretches the used range to all 301.
    if (vertexCount % 4 != 0)
        indices.insert(indices.end(), {0, 1, static_cast<UInt32>(vertexCount - 1)});
    return NewMesh(vertices, indices);
}

MeshRenderer& RenderTest::NewMeshRenderer(const char* name, Mesh* mesh, Zorva::Material* material,
                                          const Vector3f& position)
{
    Zorva::GameObject& gameObject = NewGameObject(name);
    Attach<Transform>(gameObject).SetPosition(position);
    MeshFilter& filter = Attach<MeshFilter>(gameObject);
    MeshRenderer& renderer = Attach<MeshRenderer>(gameObject);
    // Set after both components are attached, so the filter can pass the mesh on to the renderer.
    filter.SetSharedMesh(PPtr<Mesh>(mesh));
    if (material != nullptr)
    {
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(PPtr<Zorva::Material>(material), 0);
    }
    // Applies the pending changes now, so that a test can draw or read bounds at once.
    Renderer::UpdateDirtyRenderers();
    return renderer;
}

// The pass belongs to the shader, so the pointer is good only while the shader lives and keeps its
// script.
const Tintlore::Pass* RenderTest::FirstPass(Shader& shader)
{
    return shader.GetIntShader()->GetSubShader(0).GetPass(0);
}

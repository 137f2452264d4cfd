/*
 * Gives shader tests a device that draws and helpers that build their inputs in memory. Set-up
 * creates the device before the textures that drawing relies on, and tear-down releases render
 * buffers, objects and the shader library before handing over to the base fixture. Pixel tests
 * chain the helpers in one order: the pixel camera, then a quad, then a read of single pixels.
 */
#include "Runtime/Graphics/Tests/ShaderAssetTestSupport.h"

#include <cstring>

#include "Runtime/GfxDevice/opengles/Tests/TestDevice.h"
#include "Runtime/GfxDevice/opengles/VBO.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/MathTypes/Vector3.h"
#include "Runtime/Shaders/ShaderGlobals.h"

void DestroyLiveObjectsOfClass(int classID)
{
    // IDs are gathered first because destroying objects during the walk would change the set being
    // walked. Each ID is then looked up again, since destroying one object may already have taken
    // a later one with it.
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

namespace
{
// Kept at file level because the provider is a plain function pointer and cannot carry state. Each
// set-up stores the ID of a fresh texture here.
int gWhiteTextureID = 0;
int WhiteTexture(int)
{
    return gWhiteTextureID;
}
} // namespace

void ShaderAssetTest::SetUp()
{
    TextureTest::SetUp();
    CreateDevice();
    // Stages whose property has no texture draw this one (the built-in textures
    // are made once per process, by the render settings).
    Shader::GetDefaultIntShader();
    gWhiteTextureID = NewRGBATexture(2, 2, std::vector<UInt8>(16, 255))->GetTextureID();
    Tintlore::SetDefaultTextureIDProvider(&WhiteTexture);
}

void ShaderAssetTest::TearDown()
{
    CleanupRenderBufferManager();
    // Deactivated first, so that the loop below does not destroy a render texture that is still
    // active.
    RenderTexture::SetActive(nullptr);
    // Shaders come last, after the materials and the name map that refer to them.
    for (int classID : {ClassID_Material, ClassID_RenderTexture, ClassID_ScriptMapper, ClassID_Shader})
        DestroyLiveObjectsOfClass(classID);
    Shader::CleanupShaderLibrary();
    TextureTest::TearDown();
}

Shader* ShaderAssetTest::NewShader(const std::string& text)
{
    Shader* shader = NewTexture<Shader>();
    shader->SetScriptText(text, false);
    return shader;
}

ScriptMapper& ShaderAssetTest::Mapper()
{
    if (ScriptMapper* mapper = GetScriptMapper())
        return *mapper;
    ScriptMapper* mapper = NewTexture<ScriptMapper>();
    SetGameManager(kScriptMapper, mapper);
    return *mapper;
}

Texture2D* ShaderAssetTest::NewRGBATexture(int width, int height, const std::vector<UInt8>& rgba)
{
    Texture2D* texture = NewTexture<Texture2D>();
    texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1);
    // Copies as many bytes as the caller passes, so the vector must hold exactly width * height *
    // 4 of them; a longer one would overrun the texture's memory.
    std::memcpy(texture->GetRawImageData(), rgba.data(), rgba.size());
    texture->GetSettings().m_FilterMode = kTexFilterNearest;
    texture->UpdateImageData();
    texture->ApplySettings();
    return texture;
}

void ShaderAssetTest::SetUpPixelCamera()
{
    m_Device->SetWorldMatrix(Matrix4x4f::identity);
    ::SetUpPixelCamera(*m_Device);
}

bool ShaderAssetTest::DrawQuad(Zorva::Material& material, int pass, float x0, float y0, float x1, float y1)
{
    const VertexChannelAssigns* channels = material.SetPass(pass);
    if (channels == nullptr)
        return false;
    struct Vertex
    {
        Vector3f position;
        float u, v;
    };
    DynamicVBO& buffer = m_Device->GetDynamicVBO();
    void* memory = nullptr;
    // The channels must match the layout of Vertex: three floats of position, then two of UV.
    const UInt32 mask = (1u << kGfxChannelVertex) | (1u << kGfxChannelTexCoord0);
    if (!buffer.GetChunk(mask, 4, 0, kDrawQuads, &memory, nullptr))
        return false;
    Vertex* quad = static_cast<Vertex*>(memory);
    // Front-facing for the pixel camera: passes that cull back faces draw it.
    quad[0] = {{x0, y0, 0}, 0, 0};
    quad[1] = {{x0, y1, 0}, 0, 1};
    quad[2] = {{x1, y1, 0}, 1, 1};
    quad[3] = {{x1, y0, 0}, 1, 0};
    buffer.ReleaseChunk(4, 0);
    buffer.DrawChunk(*channels, 2);
    return true;
}

std::vector<int> ShaderAssetTest::ReadPixel(int x, int y)
{
    UInt8 rgba[4] = {};
    m_Device->ReadPixels(x, y, 1, 1, rgba);
    return {rgba[0], rgba[1], rgba[2], rgba[3]};
}

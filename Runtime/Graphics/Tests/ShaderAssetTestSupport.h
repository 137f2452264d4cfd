#pragma once
// Fixtures for the shader asset, material, name map and render texture tests:
// the texture fixture (object model, headless device) plus shaders
// made from text, a shader name map in its slot, a pixel camera over the
// 64 x 64 test surface and a textured quad drawn through the dynamic buffer.
// Every shader, material, render texture and name map still alive at the end
// is destroyed, and the shader library is shut down, so that each test starts
// from a fresh default shader.
#include <string>
#include <vector>

#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/ScriptMapper.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"

// Shaders are only drawable with a device: every test has one.
class ShaderAssetTest : public TextureTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A run-time shader given the text.
    Shader* NewShader(const std::string& text);
    // The name map of slot 4, made on first use.
    ScriptMapper& Mapper();
    // A Texture2D of RGBA32 texels (rows bottom-up), point sampled, uploaded.
    Texture2D* NewRGBATexture(int width, int height, const std::vector<UInt8>& rgba);

    // Viewport and orthographic projection in pixels over the whole surface; nothing culled, blended or
    // depth tested; cleared to black.
    void SetUpPixelCamera();
    // A quad from (x0, y0) to (x1, y1) in pixels with UVs 0 to 1, drawn with the material's pass.
    bool DrawQuad(Zorva::Material& material, int pass, float x0, float y0, float x1, float y1);
    std::vector<int> ReadPixel(int x, int y);
};

// Destroys every live object of the class.
void DestroyLiveObjectsOfClass(int classID);

// A one-pass shader's text that only sets a colour.
inline std::string SimpleShaderText(const std::string& name)
{
    return "Shader \"" + name + "\" { SubShader { Pass { Color (1,1,1,1) } } }";
}

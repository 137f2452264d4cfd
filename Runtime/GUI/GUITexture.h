#pragma once
// GUITexture (class 131) and the GUI texture drawer. A GUITexture is a
// screen-space image placed by its Transform in viewport fractions plus a
// pixel inset, optionally nine-sliced by four pixel borders and tinted by a
// colour. DrawGUITexture draws a texture at once in GUI pixels (y down) for
// the style drawing and Graphics.DrawTexture. Both write 4 or 16 vertices
// {position, colour, uv} into the device's dynamic vertex buffer and draw with
// the built-in "Internal-GUITexture.shader" unless given a material.
// Main thread only.
#include <memory>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GUI/GUIElement.h"
#include "Runtime/MathTypes/Color.h"
#include "Runtime/Serialize/SerializeTraitsMath.h"

class Shader;
class Texture;
namespace Zorva
{
class Material;
}
namespace Tintlore
{
class PropertySheet;
}

struct GUITextureVertex
{
    float x, y, z;
    ColorRGBA32 color;
    float u, v;
};
static_assert(sizeof(GUITextureVertex) == 24, "a GUI texture vertex is position, colour and one uv");

// floor(v + 0.5), the floor by truncation after subtracting 0.99999994 from negatives.
int RoundGUICoordinate(float v);

// The y-down mesh of DrawGUITexture: 4 vertices and 2 triangles without borders,
// else the 16-vertex grid and 18 triangles. Answers the triangle count; the
// buffers hold 16 vertices and 54 indices.
int BuildGUITextureMesh(GUITextureVertex* vertices, UInt16* indices, int& vertexCount, int& indexCount,
                        const Rectf& screenRect, int textureWidth, int textureHeight, const Rectf& sourceRect,
                        int left, int right, int top, int bottom, const ColorRGBA32& color);
// The y-up grid of a GUITexture element: always 16 vertices and 54 indices.
void BuildGUITextureElementMesh(GUITextureVertex* vertices, UInt16* indices, const Rectf& screenRect,
                                int textureWidth, int textureHeight, const Rectf& sourceRect, int left, int right,
                                int top, int bottom, const ColorRGBA32& color);

void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int left, int right,
                    int top, int bottom, const ColorRGBA32& color, Zorva::Material* material);
void DrawGUITextureBordered(const Rectf& screenRect, Texture* texture, int left, int right, int top, int bottom,
                            const ColorRGBA32& color, Zorva::Material* material);
void DrawGUITextureSimple(const Rectf& screenRect, Texture* texture, const ColorRGBA32& color,
                          Zorva::Material* material);

// The shared material of the GUI texture shader, made on first need; null without the shader.
Zorva::Material* GetGUITextureMaterial();
// The NPOT correction of "_MainTex" on a sheet for the texture; the texture's UV scale otherwise.
void ApplyGUITextureProperty(Tintlore::PropertySheet& sheet, Texture& texture);
// Tests give the shader; null restores the built-in resource lookup.
typedef Shader* GUITextureShaderLookup();
void SetGUITextureShaderLookup(GUITextureShaderLookup* lookup);
void CleanupGUITextureMaterial();

class GUITexture : public GUIElement
{
    REGISTER_DERIVED_CLASS(GUITexture, GUIElement)
    DECLARE_OBJECT_SERIALIZE()
public:
    GUITexture(BaseAllocator* allocator, ObjectCreationMode mode);
    ~GUITexture() override;
    void Reset() override;
    void AwakeAfterLoad(int mode) override;

    void Draw(const Rectf& cameraRect) override;
    Rectf GetScreenRectangle(const Rectf& cameraRect) override;
    void DrawQuads(const Rectf& screenRect);
    void BuildPropertySheet();

    int m_LeftBorder = 0;
    int m_RightBorder = 0;
    int m_TopBorder = 0;
    int m_BottomBorder = 0;
    PPtr<Texture> m_Texture;
    ColorRGBAf m_Color = ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f);
    Rectf m_PixelInset;

private:
    std::unique_ptr<Tintlore::PropertySheet> m_Sheet;
    int m_CachedWidth = 0;
    int m_CachedHeight = 0;
    int m_CachedMipSkip = 0;
};

template <class TransferFunction> void GUITexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    transfer.Transfer(m_Texture, "m_Texture", 2048);
    transfer.Transfer(m_Color, "m_Color", 2048);
    transfer.Transfer(m_PixelInset, "m_PixelInset");
    transfer.Transfer(m_LeftBorder, "m_LeftBorder");
    transfer.Transfer(m_RightBorder, "m_RightBorder");
    transfer.Transfer(m_TopBorder, "m_TopBorder");
    transfer.Transfer(m_BottomBorder, "m_BottomBorder");
}

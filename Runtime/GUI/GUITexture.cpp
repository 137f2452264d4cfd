/*
 * Draws textures as screen-aligned quads or nine-sliced grids, both for immediate calls and for
 * the GUITexture element. Immediate calls write the texture into a material's properties, the
 * shared one unless the caller passes another, and draw under whatever matrices are current. An
 * element keeps its own property sheet, rebuilt when the texture's size or mip skip changes, and
 * applies the shader directly with it under a pixel matrix it sets up and restores. Both paths
 * depend on GetGUITextureMaterial, which creates the shared material on demand and records the
 * shader's id that the elements read.
 */
#include "Runtime/GUI/GUITexture.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/VertexChannels.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Shaders/IntShader.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/TexEnv.h"
#include "Runtime/Utilities/LogAssert.h"

IMPLEMENT_CLASS(GUITexture)
IMPLEMENT_OBJECT_SERIALIZE(GUITexture)

namespace
{
// Instance ids instead of pointers, so an object destroyed elsewhere resolves to null and is not
// used after its death. Zero means none.
SInt32 gGUITextureMaterial = 0;
SInt32 gGUITextureShader = 0;

// Null until the built-in resources are ready. The failure is not remembered, so a later draw can
// still succeed.
Shader* FindBuiltinGUITextureShader()
{
    BuiltinResourceManager& resources = GetBuiltinResourceManager();
    if (!resources.IsReady())
        return nullptr;
    return dynamic_zorva_cast<Shader>(resources.GetResource(ClassID_Shader, "Internal-GUITexture.shader"));
}
// Kept non-null by SetGUITextureShaderLookup, which turns null into the default.
GUITextureShaderLookup* gShaderLookup = &FindBuiltinGUITextureShader;

// Two triangles sharing the edge between vertices 1 and 2, for vertices stored in two rows of two.
const UInt16 kQuadIndices[6] = {0, 2, 1, 1, 2, 3};

// Nine cells of two triangles over four rows of four vertices, 54 indices in all. The middle cell
// has b = 5 and gives 5, 9, 6, 6, 9, 10, the same winding as kQuadIndices with a row step of 4.
void WriteGridIndices(UInt16* indices)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
        {
            const UInt16 b = static_cast<UInt16>(4 * r + c);
            const UInt16 cell[6] = {b, static_cast<UInt16>(b + 4), static_cast<UInt16>(b + 1),
                                    static_cast<UInt16>(b + 1), static_cast<UInt16>(b + 4),
                                    static_cast<UInt16>(b + 5)};
            for (int k = 0; k < 6; ++k)
                *indices++ = cell[k];
        }
}

// Columns supply x and u, rows supply y and v, so four values per axis describe all 16 vertices.
// The row order must match WriteGridIndices.
void WriteGrid(GUITextureVertex* vertices, const float xs[4], const float us[4], const float ys[4],
               const float vs[4], const ColorRGBA32& color)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            vertices[4 * r + c] = {xs[c], ys[r], 0.0f, color, us[c], vs[r]};
}

int PassCount(Shader& shader)
{
    Tintlore::IntShader* intShader = shader.GetIntShader();
    return intShader != nullptr && intShader->GetSubShaderCount() > 0
               ? intShader->GetSubShader(0).GetTotalPassCount()
               : 0;
}

// The master limit drops top mip levels, so it has no effect on a texture without mips.
int MipSkipOf(const Texture& texture)
{
    return texture.HasMipMap() ? Texture::GetMasterTextureLimit() : 0;
}

bool IsPowerOfTwo(int v)
{
    // A power of two has a single bit set, so 256 & 255 is 0 while 100 & 99 is 96. Zero and
    // negative sizes fail the first test.
    return v > 0 && (v & (v - 1)) == 0;
}

// Steps 2 to 4 of a sheet's "_MainTex" set-up, with the data size given for the power-of-two test.
void SetMainTexture(Tintlore::PropertySheet& sheet, Texture& texture, int width, int height, bool ownUVScale)
{
    static const CachedPropertyName mainTexProperty("_MainTex");
    const FastPropertyName mainTex = mainTexProperty.Get();
    // The texture has to be set before the lookup, since the property found next is the one this
    // call fills.
    Tintlore::TexEnv* env = sheet.SetTexture(mainTex, &texture);
    const Tintlore::PropertySheet::TextureProperty* property = sheet.FindTextureProperty(mainTex);
    if (env == nullptr || property == nullptr || property->scaleOffsetValue == nullptr)
        return;
    // The passed size decides just this branch; the ratio below is read from the texture itself.
    if (texture.GetDimension() == 2 && (!IsPowerOfTwo(width) || !IsPowerOfTwo(height)))
    {
        const int limit = texture.HasMipMap() ? Texture::GetMasterTextureLimit() : 0;
        const int gw = texture.GetGLWidth() >> limit, gh = texture.GetGLHeight() >> limit;
        // Share of the padded GL texture that holds image data: 100 of 128 texels gives 0.78125.
        // Both sizes are shifted by the mip limit first, and a GL size shifted down to 0 falls
        // back to 1 instead of dividing by zero.
        const float fx = gw > 0 ? static_cast<float>(texture.GetDataWidth() >> limit) / static_cast<float>(gw) : 1.0f;
        const float fy = gh > 0 ? static_cast<float>(texture.GetDataHeight() >> limit) / static_cast<float>(gh) : 1.0f;
        // The texture drawn is the padded copy whose UV scale is already this ratio: apply it once.
        const float sx = fx, sy = fy;
        // The scale is stored twice, in the texture environment and in the property's vector, and
        // the two must agree.
        env->SetTextureInfo(texture.GetTextureID(), sx, sy);
        *property->scaleOffsetValue = Vector4f(sx, sy, 0.0f, 0.0f);
        return;
    }
    *property->scaleOffsetValue = ownUVScale ? Vector4f(texture.GetUVScaleX(), texture.GetUVScaleY(), 0.0f, 0.0f)
                                             : Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
}
} // namespace

// Rounds to the nearest whole pixel. The cast truncates towards zero, so negative sums are first
// pushed down by almost one: -2.7 becomes -2.2, then -3.2, then -3, while 2.7 becomes 3.2, then 3.
int RoundGUICoordinate(float v)
{
    v += 0.5f;
    if (v < 0.0f)
        v -= 0.99999994f;
    return static_cast<int>(v);
}

void SetGUITextureShaderLookup(GUITextureShaderLookup* lookup)
{
    gShaderLookup = lookup != nullptr ? lookup : &FindBuiltinGUITextureShader;
    // Without this the material made from the previous shader would stay in use.
    CleanupGUITextureMaterial();
}

// Forgets the ids without destroying anything; the next GetGUITextureMaterial call builds a new
// material.
void CleanupGUITextureMaterial()
{
    gGUITextureMaterial = 0;
    gGUITextureShader = 0;
}

// Returns null when no shader is found. Besides the material it sets gGUITextureShader, and the
// elements call it for that effect alone, ignoring the result.
Zorva::Material* GetGUITextureMaterial()
{
    Zorva::Material* material =
        gGUITextureMaterial != 0 ? dynamic_zorva_cast<Zorva::Material>(InstanceIDToObject(gGUITextureMaterial))
                                 : nullptr;
    if (material != nullptr)
        return material;
    Shader* shader = gShaderLookup != nullptr ? gShaderLookup() : nullptr;
    if (shader == nullptr)
        return nullptr;
    material = Zorva::Material::CreateMaterial(*shader, Object::kEngineOwnedFlagBits);
    gGUITextureMaterial = material->GetInstanceID();
    gGUITextureShader = shader->GetInstanceID();
    return material;
}

// Must run before the material's passes are set. The shared material serves many textures, so its
// sheet is rewritten for each draw, here with the texture's own UV scale.
void ApplyGUITextureProperty(Tintlore::PropertySheet& sheet, Texture& texture)
{
    SetMainTexture(sheet, texture, texture.GetDataWidth(), texture.GetDataHeight(), true);
}

// Needs room for 16 vertices and 54 indices whatever the borders, and returns the triangle count,
// 2 or 18. Here y runs down: y1 is the bottom edge and takes the low v of the source rectangle.
int BuildGUITextureMesh(GUITextureVertex* vertices, UInt16* indices, int& vertexCount, int& indexCount,
                        const Rectf& s, int w, int h, const Rectf& src, int left, int right, int top, int bottom,
                        const ColorRGBA32& color)
{
    // Edges are rounded rather than position and size, so two rectangles that share an edge land
    // on the same pixel with no gap or overlap.
    const float x0 = static_cast<float>(RoundGUICoordinate(s.x));
    const float x1 = static_cast<float>(RoundGUICoordinate(s.x + s.width));
    const float y0 = static_cast<float>(RoundGUICoordinate(s.y));
    const float y1 = static_cast<float>(RoundGUICoordinate(s.y + s.height));
    // Without borders one stretched quad does the job of the nine cells.
    if (left == 0 && right == 0 && top == 0 && bottom == 0)
    {
        vertices[0] = {x0, y1, 0.0f, color, src.x, src.y};
        vertices[1] = {x1, y1, 0.0f, color, src.x + src.width, src.y};
        vertices[2] = {x0, y0, 0.0f, color, src.x, src.y + src.height};
        vertices[3] = {x1, y0, 0.0f, color, src.x + src.width, src.y + src.height};
        std::copy(kQuadIndices, kQuadIndices + 6, indices);
        vertexCount = 4;
        indexCount = 6;
        return 2;
    }
    const float W = static_cast<float>(w), H = static_cast<float>(h);
    // Borders keep their pixel size on screen and the middle stretches. With x from 10 to 110,
    // borders of 8 and a 64 texel wide texture, xs is 10, 18, 102, 110 and us is 0, 0.125, 0.875,
    // 1 for a full source.
    const float xs[4] = {x0, x0 + left, x1 - right, x1};
    const float us[4] = {src.x, src.x + left / W, src.x + src.width - right / W, src.x + src.width};
    const float ys[4] = {y1, y1 - bottom, y0 + top, y0};
    const float vs[4] = {src.y, src.y + bottom / H, src.y + src.height - top / H, src.y + src.height};
    WriteGrid(vertices, xs, us, ys, vs, color);
    WriteGridIndices(indices);
    vertexCount = 16;
    indexCount = 54;
    return 18;
}

// The counterpart for y running up: the rows start at y0, still the bottom on screen, so the same
// indices apply. It writes the full grid even with zero borders, whose cells then collapse to no
// area, and so the caller can use fixed counts.
void BuildGUITextureElementMesh(GUITextureVertex* vertices, UInt16* indices, const Rectf& s, int w, int h,
                                const Rectf& src, int left, int right, int top, int bottom, const ColorRGBA32& color)
{
    const float x0 = static_cast<float>(RoundGUICoordinate(s.x));
    const float x1 = static_cast<float>(RoundGUICoordinate(s.x + s.width));
    const float y0 = static_cast<float>(RoundGUICoordinate(s.y));
    const float y1 = static_cast<float>(RoundGUICoordinate(s.y + s.height));
    const float W = static_cast<float>(w), H = static_cast<float>(h);
    const float xs[4] = {x0, x0 + left, x1 - right, x1};
    const float us[4] = {src.x, src.x + left / W, src.x + src.width - right / W, src.x + src.width};
    const float ys[4] = {y0, y0 + bottom, y1 - top, y1};
    const float vs[4] = {src.y, src.y + bottom / H, src.y + src.height - top / H, src.y + src.height};
    WriteGrid(vertices, xs, us, ys, vs, color);
    WriteGridIndices(indices);
}

void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int left, int right,
                    int top, int bottom, const ColorRGBA32& color, Zorva::Material* material)
{
    Zorva::Material* shared = GetGUITextureMaterial();
    if (texture == nullptr)
    {
        ErrorString("DrawGUITexture: texture is null");
        return;
    }
    GfxDeviceGLES* device = gGfxDevice;
    Zorva::Material* drawWith = material != nullptr ? material : shared;
    if (device == nullptr || drawWith == nullptr)
        return;
    // The GL device takes vertex colours as r, g, b, a: nothing to swap, and the caller's value is never touched.
    const ColorRGBA32 vertexColor = color;
    DynamicVBO& vbo = device->GetDynamicVBO();
    const UInt32 channels = (1u << kGfxChannelVertex) | (1u << kGfxChannelColor) | (1u << kGfxChannelTexCoord0);
    void* vertexMemory = nullptr;
    void* indexMemory = nullptr;
    // Reserves the grid's size before the borders are examined; the release below passes the
    // counts really written.
    if (!vbo.GetChunk(channels, 16, 54, kDrawIndexedTriangles, &vertexMemory, &indexMemory))
        return;
    int vertexCount = 0, indexCount = 0;
    const int triangles =
        BuildGUITextureMesh(static_cast<GUITextureVertex*>(vertexMemory), static_cast<UInt16*>(indexMemory),
                            vertexCount, indexCount, screenRect, texture->GetDataWidth(), texture->GetDataHeight(),
                            sourceRect, left, right, top, bottom, vertexColor);
    vbo.ReleaseChunk(vertexCount, indexCount);
    // Has to precede SetPass, which takes the texture and scale from these properties.
    ApplyGUITextureProperty(drawWith->GetProperties(), *texture);
    const int passes = drawWith->GetPassCount();
    for (int pass = 0; pass < passes; ++pass)
        if (const VertexChannelAssigns* assigns = drawWith->SetPass(pass))
            vbo.DrawChunk(*assigns, triangles);
}

void DrawGUITextureBordered(const Rectf& screenRect, Texture* texture, int left, int right, int top, int bottom,
                            const ColorRGBA32& color, Zorva::Material* material)
{
    const ColorRGBA32 copy = color;
    DrawGUITexture(screenRect, texture, Rectf(0, 0, 1, 1), left, right, top, bottom, copy, material);
}

// Zero borders lead BuildGUITextureMesh to its single quad.
void DrawGUITextureSimple(const Rectf& screenRect, Texture* texture, const ColorRGBA32& color,
                          Zorva::Material* material)
{
    DrawGUITextureBordered(screenRect, texture, 0, 0, 0, 0, color, material);
}

GUITexture::GUITexture(BaseAllocator* allocator, ObjectCreationMode mode)
    : GUIElement(allocator, mode), m_CachedMipSkip(Texture::GetMasterTextureLimit())
{
}

GUITexture::~GUITexture() = default;

void GUITexture::Reset()
{
    Super::Reset();
    m_LeftBorder = m_RightBorder = m_TopBorder = m_BottomBorder = 0;
    m_Color = ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f);
    m_PixelInset = Rectf();
}

// The cached size is still the one from before this load, so the sheet built here can be out of
// date; Draw compares sizes and rebuilds it if so.
void GUITexture::AwakeAfterLoad(int mode)
{
    Super::AwakeAfterLoad(mode);
    BuildPropertySheet();
}

// Reads m_CachedWidth and m_CachedHeight, so they must be updated before the call. If the texture
// or shader is missing, the previous sheet stays as it was.
void GUITexture::BuildPropertySheet()
{
    GetGUITextureMaterial();
    Texture* texture = m_Texture.Resolve();
    Shader* shader = gGUITextureShader != 0 ? dynamic_zorva_cast<Shader>(InstanceIDToObject(gGUITextureShader))
                                            : nullptr;
    if (texture == nullptr || shader == nullptr)
        return;
    m_Sheet.reset(shader->CreatePropertySheet());
    // Unlike the immediate path, a power-of-two texture gets a scale of 1 here, not its own UV
    // scale.
    SetMainTexture(*m_Sheet, *texture, m_CachedWidth, m_CachedHeight, false);
}

// The position is the centre and the scale the size, both as fractions of the camera rectangle;
// the inset then adds pixels. Width 200, position 0.5, scale 0.25 and an inset of x 10, width -20
// give x = 10 + 0.375 * 200 = 85 and width = -10 + 125 - 85 = 30. A zero scale leaves the size to
// the inset alone.
Rectf GUITexture::GetScreenRectangle(const Rectf& R)
{
    Zorva::GameObject* owner = GetGameObject();
    Transform* transform = owner != nullptr ? owner->QueryComponent<Transform>() : nullptr;
    const Vector3f p = transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
    const Vector3f s = transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f(1, 1, 1);
    const Rectf& inset = m_PixelInset;
    Rectf r;
    r.x = inset.x + (p.x - 0.5f * s.x) * R.width;
    // The right edge minus the left, so r.x must already be final.
    r.width = inset.x + inset.width + (p.x + 0.5f * s.x) * R.width - r.x;
    r.y = inset.y + (p.y - 0.5f * s.y) * R.height;
    r.height = inset.y + inset.height + (p.y + 0.5f * s.y) * R.height - r.y;
    return r;
}

void GUITexture::Draw(const Rectf& R)
{
    Texture* texture = m_Texture.Resolve();
    if (texture == nullptr || gGfxDevice == nullptr)
        return;
    const int mipSkip = MipSkipOf(*texture);
    // A missing sheet also counts as a change, so an element whose shader was not ready tries
    // again at each draw.
    if (texture->GetDataWidth() != m_CachedWidth || texture->GetDataHeight() != m_CachedHeight ||
        mipSkip != m_CachedMipSkip || m_Sheet == nullptr)
    {
        m_CachedWidth = texture->GetDataWidth();
        m_CachedHeight = texture->GetDataHeight();
        m_CachedMipSkip = mipSkip;
        BuildPropertySheet();
    }
    SavedMatrices saved;
    SaveMatrices(saved);
    // The origin is 0, 0 whatever the camera rectangle's own offset; GetScreenRectangle likewise
    // uses just its width and height.
    LoadPixelMatrix(Rectf(0.0f, 0.0f, R.width, R.height), true);
    DrawQuads(GetScreenRectangle(R));
    RestoreMatrices(saved);
}

void GUITexture::DrawQuads(const Rectf& screenRect)
{
    // Called again for the shader id, which would be stale if the lookup changed after the sheet
    // was built.
    GetGUITextureMaterial();
    Texture* texture = m_Texture.Resolve();
    Shader* shader = gGUITextureShader != 0 ? dynamic_zorva_cast<Shader>(InstanceIDToObject(gGUITextureShader))
                                            : nullptr;
    if (texture == nullptr || shader == nullptr || m_Sheet == nullptr || gGfxDevice == nullptr)
        return;
    const ColorRGBA32 color = ColorToRGBA32(m_Color);
    DynamicVBO& vbo = gGfxDevice->GetDynamicVBO();
    const UInt32 channels = (1u << kGfxChannelVertex) | (1u << kGfxChannelColor) | (1u << kGfxChannelTexCoord0);
    void* vertexMemory = nullptr;
    void* indexMemory = nullptr;
    if (!vbo.GetChunk(channels, 16, 54, kDrawIndexedTriangles, &vertexMemory, &indexMemory))
        return;
    BuildGUITextureElementMesh(static_cast<GUITextureVertex*>(vertexMemory), static_cast<UInt16*>(indexMemory),
                               screenRect, texture->GetDataWidth(), texture->GetDataHeight(), Rectf(0, 0, 1, 1),
                               m_LeftBorder, m_RightBorder, m_TopBorder, m_BottomBorder, color);
    // BuildGUITextureElementMesh fills the whole grid each time, so the counts here and the 18
    // triangles below are constants that must change together with it.
    vbo.ReleaseChunk(16, 54);
    const int passes = PassCount(*shader);
    for (int pass = 0; pass < passes; ++pass)
        if (const VertexChannelAssigns* assigns = shader->ApplyPass(0, pass, m_Sheet.get()))
            vbo.DrawChunk(*assigns, 18);
}

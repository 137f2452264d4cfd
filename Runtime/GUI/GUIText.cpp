/*
 * Lays out a GUI string as textured quads, draws them over the camera's image and measures the
 * screen rectangle they cover. Draw picks a font and material, fills a TextMeshBuilder, lets it
 * write straight into a chunk of the device's dynamic buffer, then sets its own matrices for the
 * passes and puts the old ones back. GetScreenRectangle fills a builder the same way but takes
 * just its bounds and repeats the placement arithmetic by hand, so a change to the scaling or
 * rounding in one must be carried to the other. The built-in font is cached in one global shared
 * between elements.
 */
#include "Runtime/GUI/GUIText.h"

#include <cmath>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GUI/Font.h"
#include "Runtime/GUI/TextMeshBuilder.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/VertexChannels.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Shaders/IntShader.h"
#include "Runtime/Utilities/LogAssert.h"

IMPLEMENT_CLASS(GUIText)
IMPLEMENT_OBJECT_SERIALIZE(GUIText)

namespace
{
// A plain pointer that nothing here revalidates: after the built-in resources are swapped,
// ResetGUITextBuiltinFont must run before the next use.
Font* gBuiltinFont = nullptr;

Font* LoadBuiltinFont()
{
    // A failed load leaves the cache null, so the next call tries again.
    if (gBuiltinFont == nullptr)
        gBuiltinFont = GetBuiltinFont("Arial.ttf");
    return gBuiltinFont;
}

Transform* TransformOf(const Zorva::Component& component)
{
    Zorva::GameObject* owner = component.GetGameObject();
    return owner != nullptr ? owner->QueryComponent<Transform>() : nullptr;
}
} // namespace

void ResetGUITextBuiltinFont()
{
    gBuiltinFont = nullptr;
}

void GUIText::Reset()
{
    Super::Reset();
    m_Alignment = 0;
    m_Anchor = 0;
    m_LineSpacing = 1.0f;
    m_TabSize = 4.0f;
    m_PixelCorrect = true;
    m_PixelOffset = Vector2f(0.0f, 0.0f);
}

// On return both are set or both are null, so callers may treat either null as nothing to draw. An
// element's own font or material is kept, and the built-in font supplies just the missing half.
void GUIText::GetFontAndMaterial(Font*& font, Zorva::Material*& material)
{
    font = m_Font.Resolve();
    material = m_Material.Resolve();
    // A font without an explicit material brings its own; the reverse case, a material without a
    // font, falls through to the built-in font below.
    if (font != nullptr && material == nullptr)
        material = font->m_DefaultMaterial.Resolve();
    if (font != nullptr && material != nullptr)
        return;
    Font* builtin = LoadBuiltinFont();
    if (builtin == nullptr)
    {
        LogString("Couldn't load default font!");
        font = nullptr;
        material = nullptr;
        return;
    }
    // Needed even when just the font is missing: without a built-in material the whole request
    // fails, including a material the element names.
    Zorva::Material* builtinMaterial = builtin->m_DefaultMaterial.Resolve();
    if (builtinMaterial == nullptr)
    {
        LogString("Couldn't load default font material!");
        font = nullptr;
        material = nullptr;
        return;
    }
    if (font == nullptr)
        font = builtin;
    if (material == nullptr)
        material = builtinMaterial;
}

// Asks for no material, which is enough for measuring.
Font* GUIText::GetFont()
{
    Font* font = m_Font.Resolve();
    return font != nullptr ? font : LoadBuiltinFont();
}

void GUIText::FillTextMeshBuilder(TextMeshBuilder& builder, Font* font)
{
    builder.SetFont(font);
    builder.SetText(m_Text);
    builder.offsetZ = 0.0f;
    builder.alignment = m_Alignment;
    builder.anchor = m_Anchor;
    // Read back from the builder rather than taken from the parameter, so the sizes below follow
    // the font the builder really uses.
    Font* used = builder.GetFont();
    // Non-grid fonts are laid out at a tenth of the size in normalized mode; grid fonts and
    // pixel-correct text keep 1.
    builder.characterSize = !m_PixelCorrect && used != nullptr && !used->IsGridFont() ? 0.1f : 1.0f;
    builder.lineSpacing = m_LineSpacing;
    // m_TabSize counts tab units, so the default of 4 with a unit width of 5 gives tab stops 20
    // wide.
    builder.tabWidth = used != nullptr ? m_TabSize * used->GetTabUnitWidth() : 0.0f;
    builder.pixelCorrect = m_PixelCorrect;
    builder.fontSize = m_FontSize;
    builder.fontStyle = m_FontStyle;
    // Beyond this the quads' 16-bit indices would wrap.
    if (builder.GetText().size() > kMaxDrawnUnits)
    {
        // One flag for the whole process: the first element that is too long is reported, later
        // ones are cut silently.
        static bool logged = false;
        if (!logged)
        {
            logged = true;
            WarningStringObject(FormatString("GUIText is longer than %d characters; the rest is not drawn.",
                                             static_cast<int>(kMaxDrawnUnits)),
                                GetInstanceID());
        }
        // 16383 units need 65532 vertices, so the highest index is 65531 and fits in 16 bits.
        builder.GetText().resize(kMaxDrawnUnits);
    }
}

void GUIText::Draw(const Rectf& rect)
{
    if (m_Text.empty())
        return;
    Font* font = nullptr;
    Zorva::Material* material = nullptr;
    GetFontAndMaterial(font, material);
    GfxDeviceGLES* device = gGfxDevice;
    if (font == nullptr || material == nullptr || device == nullptr)
        return;
    Shader* shader = material->GetShader();
    TextMeshBuilder builder;
    FillTextMeshBuilder(builder, font);
    // Counted after FillTextMeshBuilder has cut the text, because the chunk size below relies on
    // that limit.
    const int n = static_cast<int>(builder.GetText().size());
    if (n == 0)
        return;

    DynamicVBO& vbo = device->GetDynamicVBO();
    const UInt32 channels = (1u << kGfxChannelVertex) | (1u << kGfxChannelTexCoord0);
    void* vertexMemory = nullptr;
    void* indexMemory = nullptr;
    // Room for the worst case, one quad per code unit. Generate reports how much it really wrote,
    // and that is what gets released and drawn.
    if (!vbo.GetChunk(channels, 4 * n, 6 * n, kDrawIndexedTriangles, &vertexMemory, &indexMemory))
        return;
    int vertexCount = 0, indexCount = 0;
    AABB box;
    builder.Generate(static_cast<TextVertex*>(vertexMemory), static_cast<UInt16*>(indexMemory), vertexCount,
                     indexCount, box);
    vbo.ReleaseChunk(vertexCount, indexCount);

    // From here to RestoreMatrices there must be no early return, or the camera would go on with
    // the text's matrices.
    SavedMatrices saved;
    SaveMatrices(saved);
    Transform* transform = TransformOf(*this);
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
    Matrix4x4f translation, scaling, view;
    if (!m_PixelCorrect)
    {
        Matrix4x4f ortho;
        ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
        device->SetProjectionMatrix(ortho);
        const Vector3f scale = transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f(1, 1, 1);
        // The projection spans 0 to 1, so the position is used as it is and the pixel offset
        // becomes a fraction: 10 pixels in a 200 pixel wide rectangle add 0.05.
        translation.SetTranslate(Vector3f(position.x + m_PixelOffset.x / rect.width,
                                          position.y + m_PixelOffset.y / rect.height, 0.0f));
        scaling.SetScale(Vector3f(scale.x * 0.05f, scale.y * 0.05f, 1.0f));
    }
    else
    {
        LoadPixelMatrix(Rectf(0.0f, 0.0f, rect.width, rect.height), true);
        // Rounds the origin to a whole pixel, halves upwards: 0.5 in a width of 101 gives 50.5,
        // then 51. Glyphs placed between pixels would be blurred by filtering.
        const float px = std::floor(m_PixelOffset.x + position.x * rect.width + 0.5f);
        const float py = std::floor(m_PixelOffset.y + position.y * rect.height + 0.5f);
        // Undoes the font's grid scale, so that a font with scale 2 is drawn at half its laid-out
        // size.
        const float s = 1.0f / font->GetGridPixelScale();
        translation.SetTranslate(Vector3f(px, py, 0.0f));
        scaling.SetScale(Vector3f(s, s, 1.0f));
    }
    // Scaling applies first, about the text's own origin, and the translation then moves the
    // result; the other order would scale the position too.
    MultiplyMatrices4x4_VFP(translation, scaling, view);
    device->SetViewMatrix(view);
    device->SetWorldMatrix(Matrix4x4f::identity);

    Tintlore::IntShader* intShader = shader != nullptr ? shader->GetIntShader() : nullptr;
    // Just the first subshader is drawn; without a shader there are zero passes and the matrices
    // are simply restored.
    const int passes = intShader != nullptr && intShader->GetSubShaderCount() > 0
                           ? intShader->GetSubShader(0).GetTotalPassCount()
                           : 0;
    for (int pass = 0; pass < passes; ++pass)
        if (const VertexChannelAssigns* assigns = material->SetPassWithShader(pass, shader, 0))
            vbo.DrawChunk(*assigns, indexCount / 3);
    RestoreMatrices(saved);
}

// Empty text or no font gives an empty rectangle.
Rectf GUIText::GetScreenRectangle(const Rectf& rect)
{
    Font* font = m_Text.empty() ? nullptr : GetFont();
    if (font == nullptr)
        return Rectf();
    TextMeshBuilder builder;
    FillTextMeshBuilder(builder, font);
    AABB box;
    builder.GetBounds(box);
    // The extent is half the size, hence the doubled width and height in the results. With centre
    // 20, extent 20, scale 1 and origin 100, the text starts at 100 and is 40 wide.
    const Vector3f c = box.m_Center, e = box.m_Extent;
    RenderManager* manager = GetRenderManagerPtr();
    const Rectf window = manager != nullptr ? manager->GetWindowRect() : rect;
    const float W = window.width, H = window.height;
    Transform* transform = TransformOf(*this);
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
    if (!m_PixelCorrect)
    {
        const Vector3f scale = transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f(1, 1, 1);
        const float sx = scale.x * 0.05f, sy = scale.y * 0.05f;
        const float cx = m_PixelOffset.x / rect.width + position.x + c.x * sx;
        const float cy = m_PixelOffset.y / rect.height + position.y + c.y * sy;
        const float ex = e.x * sx, ey = e.y * sy;
        return Rectf((cx - ex) * W, (cy - ey) * H, 2.0f * ex * W, 2.0f * ey * H);
    }
    // The origin is rounded as in Draw, but the edges are not, so the rectangle can have
    // fractional sides.
    const float s = 1.0f / font->GetGridPixelScale();
    const float px = std::floor(m_PixelOffset.x + W * position.x + 0.5f);
    const float py = std::floor(m_PixelOffset.y + H * position.y + 0.5f);
    const float cx = c.x * s + px, cy = c.y * s + py;
    const float ex = e.x * s, ey = e.y * s;
    return Rectf(cx - ex, cy - ey, 2.0f * ex, 2.0f * ey);
}

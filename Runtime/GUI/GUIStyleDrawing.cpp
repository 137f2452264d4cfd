/*
 * Draws GUI styles and answers questions about their size, cursor position and line height. A draw
 * call rounds the rectangle, picks one of the style's states, then draws the background, the
 * selection when there is one, and the text and image inside the padding. Drawing, measuring and
 * hit testing all get their text mesh from GetGeneratedText. Colours, the enabled flag and the
 * default font come from the shared GUI scripting state. The clip rectangle is shared too, so each
 * helper that narrows it puts the former one back. The scripting layer reaches all this through
 * the hooks filled at the end.
 */
#include "Runtime/GUI/GUIStyleDrawing.h"

#include <algorithm>
#include <cmath>

#include "Runtime/GUI/Font.h"
#include "Runtime/GUI/GUIClipDrawing.h"
#include "Runtime/GUI/GUITexture.h"
#include "Runtime/GUI/TextMeshGenerator.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Instance IDs are kept instead of pointers, so an object destroyed in the meantime resolves to
// null and is made again. 0 means none has been made yet.
SInt32 gBuiltinFont = 0;
SInt32 gTextMaterial = 0;

// Answers null until the built-in resources are ready. MaterialFrom then keeps ID 0, so a later
// draw asks again.
Shader* FindBuiltinShader(const char* name)
{
    BuiltinResourceManager& resources = GetBuiltinResourceManager();
    return resources.IsReady() ? dynamic_zorva_cast<Shader>(resources.GetResource(ClassID_Shader, name)) : nullptr;
}
GUIStyleShaderLookup* gShaderLookup = &FindBuiltinShader;

// Halves go up on both sides of zero: 2.5 gives 3 and -2.5 gives -2, where std::round would give
// -3.
float Round(float v)
{
    return std::floor(v + 0.5f);
}

ColorRGBAf Multiply(const ColorRGBAf& a, const ColorRGBAf& b)
{
    return ColorRGBAf(a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a);
}

// A disabled GUI halves only the alpha, so opaque white becomes white at 0.5.
ColorRGBAf Disabled(ColorRGBAf c)
{
    if (!GetGUIScriptingState().enabled)
        c.a *= 0.5f;
    return c;
}

Texture2D* Background(const GUIStyleStateRecord& state)
{
    return PPtr<Texture2D>::FromInstanceID(state.background).Resolve();
}

// An object that is not a texture gives null and is treated as no image.
Texture* ImageOf(Object* image)
{
    return dynamic_zorva_cast<Texture>(image);
}

// The size is not held at zero: a width of 10 with 6 of padding on each side gives -2. Code that
// uses the result has to cope with a negative extent.
Rectf Padded(const GUIStyleRecord& style, const Rectf& r)
{
    const GUIEdgeOffsetsRecord& p = style.padding;
    return Rectf(r.x + p.left, r.y + p.top, r.width - p.left - p.right, r.height - p.top - p.bottom);
}

// A fixed extent of 0 means the caller's size stands. The two axes are independent, and the
// position is never moved.
Rectf FixedSize(const GUIStyleRecord& style, Rectf r)
{
    if (style.fixedWidth != 0.0f)
        r.width = style.fixedWidth;
    if (style.fixedHeight != 0.0f)
        r.height = style.fixedHeight;
    return r;
}

// Rectangles that do not meet give an extent of 0, not a negative one: spans 0 to 10 and 20 to 30
// give x 20 and width max(10 - 20, 0) = 0.
Rectf Intersect(const Rectf& a, const Rectf& b)
{
    const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const float x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
    return Rectf(x0, y0, std::max(x1 - x0, 0.0f), std::max(y1 - y0, 0.0f));
}

// The ID is both input and output: while it resolves to a living material that one is reused,
// otherwise a new one is made and its ID stored for the next call. Without a shader it stays 0, so
// the next call tries again.
Zorva::Material* MaterialFrom(SInt32& instanceID, const char* shaderName)
{
    if (auto* existing = dynamic_zorva_cast<Zorva::Material>(InstanceIDToObject(instanceID)))
        return existing;
    instanceID = 0;
    Shader* shader = gShaderLookup != nullptr ? gShaderLookup(shaderName) : nullptr;
    if (shader == nullptr)
        return nullptr;
    InitializeGUIClipTexture();
    Zorva::Material* material = Zorva::Material::CreateMaterial(*shader, Object::kEngineOwnedFlagBits);
    instanceID = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

// A nothing-to-draw rectangle: zero or negative extent, or NaN anywhere.
bool IsDrawable(const Rectf& r)
{
    return r.width > 0.0f && r.height > 0.0f && std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) &&
           std::isfinite(r.height);
}

// Cursor bars, selection blocks and underlines are all a tinted white texture drawn with the clip
// material, so they are cut like the other GUI textures. Callers may pass empty rectangles, which
// are dropped here.
void DrawWhite(const Rectf& r, const ColorRGBAf& color)
{
    Texture2D* white = GetBuiltinWhiteTexture();
    if (white != nullptr && IsDrawable(r))
        DrawGUITextureSimple(r, white, ColorToRGBA32(color), GetGUIClipMaterial());
}

void DrawBackground(const GUIStyleRecord& style, const Rectf& r, const GUIStyleStateRecord& state)
{
    Texture2D* background = Background(state);
    if (background == nullptr)
        return;
    const GUIScriptingState& gui = GetGUIScriptingState();
    const ColorRGBAf color = Disabled(Multiply(gui.color, gui.backgroundColor));
    const GUIEdgeOffsetsRecord& o = style.overflow;
    // Overflow lets the background reach past the layout rectangle without moving the content: x
    // 10 and width 100 with 2 on the left and right give x 8 and width 104.
    const Rectf grown(r.x - o.left, r.y - o.top, r.width + o.left + o.right, r.height + o.top + o.bottom);
    if (!IsDrawable(grown))
        return;
    const GUIEdgeOffsetsRecord& b = style.border;
    DrawGUITexture(grown, background, Rectf(0, 0, 1, 1), b.left, b.right, b.top, b.bottom, ColorToRGBA32(color),
                   GetGUIClipMaterial());
}

void DrawText(const Rectf& t, TextMeshGenerator2& mesh, const ColorRGBAf& color)
{
    Zorva::Material* material = GetGUITextMaterial();
    Font* font = mesh.GetFont();
    GfxDeviceGLES* device = gGfxDevice;
    if (material == nullptr || font == nullptr || device == nullptr)
        return;
    static const CachedPropertyName colorProperty("_Color"), mainTexProperty("_MainTex");
    const FastPropertyName colorName = colorProperty.Get(), mainTex = mainTexProperty.Get();
    // One text material serves every style, so colour and texture have to be set again before each
    // draw, ahead of the passes that use them.
    material->SetColor(colorName, color);
    Texture* texture = font->GetTexture();
    // A font without a texture of its own lends the main texture of its material.
    if (texture == nullptr)
        if (Zorva::Material* fontMaterial = font->GetMaterial())
            texture = fontMaterial->GetTexture(mainTex);
    material->SetTexture(mainTex, texture);
    // The matrices belong to the device and are shared with whatever draws next, so both are saved
    // here and put back after the last pass.
    const Matrix4x4f savedView = device->GetViewMatrix();
    const Matrix4x4f savedWorld = device->GetWorldMatrix();
    const Vector2f o = mesh.GetTextOffset(t);
    // The mesh is scaled by the inverse of the font's grid scale: with a grid pixel scale of 2, k
    // is 0.5 and the text is drawn at half its mesh size.
    const float k = 1.0f / font->GetGridPixelScale();
    Matrix4x4f translation, scale, view;
    translation.SetTranslate(Vector3f(o.x, o.y, 0.0f));
    scale.SetScale(Vector3f(k, k, 1.0f));
    MultiplyMatrices4x4_VFP(translation, scale, view);
    device->SetViewMatrix(view);
    device->SetWorldMatrix(Matrix4x4f::identity);
    const int passes = material->GetPassCount();
    for (int pass = 0; pass < passes; ++pass)
        if (const VertexChannelAssigns* channels = material->SetPass(pass))
            mesh.Render(*channels);
    device->SetViewMatrix(savedView);
    device->SetWorldMatrix(savedWorld);
}

// Measures the text, shrinks the image into the room left, aligns the two as one block of W by H
// in the padded rectangle, then places each part within the block. Image position 0 puts the image
// left of the text, 1 puts it above, 2 shows only the image and 3 only the text.
void DrawContent(const GUIStyleRecord& style, const Rectf& r, const Utf16Text& text, Object* image,
                 const GUIStyleStateRecord& state)
{
    const Rectf c = Padded(style, r);
    Vector2f textSize(0, 0);
    TextMeshGenerator2* mesh = nullptr;
    if (style.imagePosition != 2 && text.GetLength() > 0)
    {
        mesh = GetGeneratedText(style, r, text, image);
        if (mesh != nullptr)
            textSize = Vector2f(mesh->GetBounds().width, mesh->GetBounds().height);
    }
    Texture* texture = style.imagePosition != 3 ? ImageOf(image) : nullptr;
    // Neither text nor image: nothing to place (empty buttons and bars, backgrounds alone).
    if (mesh == nullptr && texture == nullptr)
        return;
    Vector2f imageSize = texture != nullptr ? Vector2f(static_cast<float>(texture->GetDataWidth()),
                                                       static_cast<float>(texture->GetDataHeight()))
                                            : Vector2f(0, 0);
    // An image part of zero size is neither scaled nor drawn: its divisions are skipped.
    const bool hasImage = imageSize.x > 0.0f && imageSize.y > 0.0f;
    // Only NaN differs from itself. It becomes scale 0, which gives the image no size and keeps it
    // from being drawn.
    auto scaleImage = [&](float s)
    {
        if (!(s == s))
            s = 0.0f;
        imageSize = Vector2f(Round(s * imageSize.x), Round(s * imageSize.y));
    };
    float W = 0.0f, H = 0.0f;
    switch (style.imagePosition)
    {
    case 0:
        // The text keeps its size and the image gives way, but is never enlarged. In a 100 by 20
        // area with text 40 wide, a 32 by 32 image gets min(60 / 32, 20 / 32) = 0.625 and becomes
        // 20 by 20. Text wider than the area makes the first ratio negative, which the clamp turns
        // into 0.
        if (hasImage)
            scaleImage(std::clamp(std::min((c.width - textSize.x) / imageSize.x, c.height / imageSize.y), 0.0f, 1.0f));
        W = imageSize.x + textSize.x;
        H = std::max(imageSize.y, textSize.y);
        break;
    case 1:
        if (hasImage)
            scaleImage(std::clamp(std::min((c.height - textSize.y) / imageSize.y, c.width / imageSize.x), 0.0f, 1.0f));
        W = std::max(imageSize.x, textSize.x);
        H = imageSize.y + textSize.y;
        break;
    case 2:
        // There is no lower bound here. An area that padding made negative gives a negative image
        // size, which IsDrawable turns away later.
        if (hasImage)
            scaleImage(std::min(std::min(c.width / imageSize.x, c.height / imageSize.y), 1.0f));
        W = imageSize.x;
        H = imageSize.y;
        break;
    case 3:
        W = textSize.x;
        H = textSize.y;
        break;
    default:
        break;
    }
    // Alignment counts row by row from the top left, and each pair holds the share of free width
    // and height placed before the block. Alignment 5 is {1, 0.5}: right edge, middle height.
    // Values outside 0 to 8 fall back to the top left.
    static const float kFactors[9][2] = {{0, 0},   {0.5f, 0},   {1, 0},   {0, 0.5f}, {0.5f, 0.5f},
                                         {1, 0.5f}, {0, 1},      {0.5f, 1}, {1, 1}};
    const float fx = style.alignment >= 0 && style.alignment < 9 ? kFactors[style.alignment][0] : 0.0f;
    const float fy = style.alignment >= 0 && style.alignment < 9 ? kFactors[style.alignment][1] : 0.0f;
    // With c.x 10, width 100, W 40 and factor 0.5 the block starts at 10 + 60 * 0.5 = 40. If the
    // block is wider than the area the free width is negative, so a centred block sticks out
    // equally on both sides. Rounding puts the block on whole units.
    const float X = Round(c.x + (c.width - W) * fx + style.contentOffset.x);
    const float Y = Round(c.y + (c.height - H) * fy + style.contentOffset.y);

    const GUIScriptingState& gui = GetGUIScriptingState();
    // The state's text colour tints only the text; the image takes just the GUI colour and the
    // content colour.
    const ColorRGBAf textColor = Disabled(Multiply(Multiply(state.textColor, gui.color), gui.contentColor));
    const ColorRGBAf imageColor = Disabled(Multiply(gui.color, gui.contentColor));

    Rectf imageRect, textRect;
    switch (style.imagePosition)
    {
    case 0:
        // The lower of the two parts is centred against the other: with H 20, text 14 high starts
        // 3 below Y. The gap of one unit before the text appears only when the image has a width.
        imageRect = Rectf(X, Y + (H - imageSize.y) * 0.5f, imageSize.x, imageSize.y);
        textRect = Rectf(imageSize.x > 0.0f ? X + imageSize.x + 1.0f : X, Y + (H - textSize.y) * 0.5f, textSize.x,
                         textSize.y);
        break;
    case 1:
        imageRect = Rectf(Round(X + (W - imageSize.x) * 0.5f), Y, imageSize.x, imageSize.y);
        textRect = Rectf(Round(X + (W - textSize.x) * 0.5f), Y + imageSize.y, textSize.x, textSize.y);
        break;
    case 2:
        imageRect = Rectf(Round(X + (W - imageSize.x) * 0.5f), Y, imageSize.x, imageSize.y);
        break;
    case 3:
        textRect = Rectf(X, Y, textSize.x, textSize.y);
        break;
    default:
        break;
    }

    const Rectf kept = GetGUIClipRect();
    // The clip is touched only when the block is larger than the padded area, so content that fits
    // goes without the two changes.
    const bool clip = style.clipping != 0 && (W > c.width || H > c.height);
    // Intersecting with the clip already in force keeps an inner style from drawing outside the
    // area its surroundings allow.
    if (clip)
        SetGUIClipRect(Intersect(Rectf(c.x + style.contentOffset.x + style.clipOffset.x,
                                       c.y + style.contentOffset.y + style.clipOffset.y, c.width, c.height),
                                 kept));
    // The text goes first, so an image that overlaps it lies on top.
    if (mesh != nullptr && textRect.width > 0.0f && std::isfinite(textRect.x) && std::isfinite(textRect.y))
        DrawText(textRect, *mesh, textColor);
    if (texture != nullptr && IsDrawable(imageRect))
        DrawGUITexture(imageRect, texture, Rectf(0, 0, 1, 1), 0, 0, 0, 0, ColorToRGBA32(imageColor),
                       GetGUIClipMaterial());
    if (clip)
        SetGUIClipRect(kept);
}

// The padded rectangle clipped (when the style clips) and made the clip rectangle; answers the kept one.
Rectf BeginSelectionClip(const GUIStyleRecord& style, const Rectf& r, Rectf& c)
{
    const Rectf kept = GetGUIClipRect();
    // c is filled even when the style does not clip, because the callers also take the left and
    // right ends of full lines from it. They must restore the returned rectangle under the same
    // clipping test as used here.
    c = Padded(style, r);
    if (style.clipping != 0)
    {
        c = Intersect(c, kept);
        c.x += style.contentOffset.x + style.clipOffset.x;
        c.y += style.contentOffset.y + style.clipOffset.y;
        SetGUIClipRect(c);
    }
    return kept;
}

// GetStyleCursorPixelPosition adds the clip offset to its answer, and the drawing code takes it
// out again here. The content offset stays in.
Vector2f MinusClipOffset(const GUIStyleRecord& style, Vector2f p)
{
    return Vector2f(p.x - style.clipOffset.x, p.y - style.clipOffset.y);
}

// Equal indices mean a cursor, drawn as a bar one unit wide; different ones mean a selected range.
// A disabled GUI shows neither.
void DrawSelection(const GUIStyleRecord& style, const Rectf& r, const Utf16Text& text, Object* image, int first,
                   int last, const ColorRGBAf& cursorColor, const ColorRGBAf& selectionColor)
{
    const GUIScriptingState& gui = GetGUIScriptingState();
    if (!gui.enabled)
        return;
    Rectf c;
    const Rectf kept = BeginSelectionClip(style, r, c);
    const float lh = GetStyleLineHeight(style);
    if (first == last)
    {
        Vector2f p = MinusClipOffset(style, GetStyleCursorPixelPosition(style, r, text, image, first));
        // A cursor behind the last character may land on the right edge of the rectangle. For r
        // from 0 to 100, x 100 becomes 99 and the bar stays inside.
        if (first == text.GetLength() && p.x >= r.x + r.width)
            p.x -= 1.0f;
        DrawWhite(Rectf(p.x, p.y, 1.0f, lh), Multiply(cursorColor, gui.color));
    }
    else
    {
        const ColorRGBAf color = Multiply(selectionColor, gui.color);
        // The range may have been selected backwards, so the smaller index is taken as the start
        // and the larger as the end.
        const Vector2f a =
            MinusClipOffset(style, GetStyleCursorPixelPosition(style, r, text, image, std::min(first, last)));
        const Vector2f b =
            MinusClipOffset(style, GetStyleCursorPixelPosition(style, r, text, image, std::max(first, last)));
        if (a.y == b.y)
            DrawWhite(Rectf(a.x, a.y, b.x - a.x + 1.0f, lh), color);
        else
        {
            // A range over several lines takes up to three blocks: from the start to the right
            // edge, full lines between, and from the left edge to the end. With line height 16,
            // a.y 0 and b.y 48 the middle block starts at 16 and is 32 high. For two adjacent
            // lines its height is 0 and DrawWhite drops it.
            DrawWhite(Rectf(a.x, a.y, c.x + c.width - a.x, lh), color);
            DrawWhite(Rectf(c.x, a.y + lh, c.width, b.y - a.y - lh), color);
            // A range that ends right at the start of a line gets no block there; otherwise the
            // extra unit of width would show as a sliver.
            if (b.x != c.x)
                DrawWhite(Rectf(c.x, b.y, b.x - c.x + 1.0f, lh), color);
        }
    }
    if (style.clipping != 0)
        SetGUIClipRect(kept);
}

// Underlines the range of text being composed, line by line, in the colour of the text itself.
// Like the selection, it is drawn only while the GUI is enabled.
void DrawCompositionUnderline(const GUIStyleRecord& style, const Rectf& r, const Utf16Text& text, Object* image,
                              int first, int last, const GUIStyleStateRecord& state)
{
    const GUIScriptingState& gui = GetGUIScriptingState();
    if (!gui.enabled)
        return;
    Rectf c;
    const Rectf kept = BeginSelectionClip(style, r, c);
    const ColorRGBAf color = Multiply(Multiply(state.textColor, gui.color), gui.contentColor);
    const float lh = GetStyleLineHeight(style);
    // The line is 3 percent of the line height but at least one unit thick, and its lower edge
    // sits at 95 percent of the height. Line height 20 gives thickness 1 and a drop of 19 - 1 =
    // 18.
    const float thickness = std::max(1.0f, lh * 0.03f);
    const float drop = lh * 0.95f - thickness;
    const Vector2f a =
        MinusClipOffset(style, GetStyleCursorPixelPosition(style, r, text, image, std::min(first, last)));
    const Vector2f b =
        MinusClipOffset(style, GetStyleCursorPixelPosition(style, r, text, image, std::max(first, last)));
    // x and y walk from the start to the last line. Each line before the last is underlined to the
    // right edge, then x returns to the left edge. The tolerance of 0.01 keeps a tiny rounding
    // difference from adding a line, and the count bounds the loop.
    float x = a.x, y = a.y;
    // A line height of 0 would never reach the last line.
    for (int lines = 0; y < b.y - 0.01f && lh > 0.0f && lines < 10000; ++lines)
    {
        DrawWhite(Rectf(x, y + drop, c.x + c.width - x + 1.0f, thickness), color);
        x = c.x;
        y += std::ceil(lh);
    }
    DrawWhite(Rectf(x, y + drop, b.x - x + 1.0f, thickness), color);
    if (style.clipping != 0)
        SetGUIClipRect(kept);
}
} // namespace

// Tries the style's font, the GUI's default, the built-in font found earlier, and last loads the
// built-in one. Null is possible only when that load fails; the ID then stays 0, so each later
// call tries and logs again.
Font* GetStyleFont(const GUIStyleRecord& style)
{
    if (Font* font = PPtr<Font>::FromInstanceID(style.font).Resolve())
        return font;
    if (Font* font = PPtr<Font>::FromInstanceID(GetGUIScriptingState().defaultFont).Resolve())
        return font;
    if (Font* font = PPtr<Font>::FromInstanceID(gBuiltinFont).Resolve())
        return font;
    Font* font = GetBuiltinFont("Arial.ttf");
    gBuiltinFont = font != nullptr ? font->GetInstanceID() : 0;
    if (font == nullptr)
        LogString("Couldn't load default font or font material!");
    return font;
}

// Returns a reference into the style, valid as long as the style is. Candidates are tried from
// weakest to strongest, so a later match replaces an earlier one: hover, then keyboard focus, then
// active. Apart from the final fallback to the normal state, a state is chosen only if it has a
// background.
const GUIStyleStateRecord& GetStyleState(const GUIStyleRecord& style, const GUIStyleDrawFlags& flags)
{
    const bool enabled = GetGUIScriptingState().enabled;
    const int base = flags.on ? 4 : 0; // normal, hover, active, focused; then the "on" four
    const GUIStyleStateRecord* states = style.states + base;
    auto has = [](const GUIStyleStateRecord& s) { return Background(s) != nullptr; };
    const GUIStyleStateRecord* candidate = flags.isHover && has(states[1]) ? &states[1] : nullptr;
    // A focused style without a focus background borrows the hover one, even when the pointer is
    // elsewhere.
    if (flags.hasKeyboardFocus)
    {
        if (has(states[3]))
            candidate = &states[3];
        else if (has(states[1]))
            candidate = &states[1];
    }
    // A pressed control looks pressed only while the pointer is still over it; dragging off it
    // returns it to the focus or normal look.
    if (flags.isActive && flags.isHover && has(states[2]))
        candidate = &states[2];
    // Disabled overrides every other flag.
    if (!enabled)
        candidate = &style.states[0];
    if (!flags.on)
        return candidate != nullptr && has(*candidate) ? *candidate : style.states[0];
    if (candidate != nullptr && has(*candidate) && enabled)
        return *candidate;
    // Reached by a style that is on and is either disabled or has no candidate: it shows the
    // normal state of the on group, or the plain normal state if that one has no background.
    return has(style.states[4]) ? style.states[4] : style.states[0];
}

TextMeshGenerator2* GetGeneratedText(const GUIStyleRecord& style, const Rectf& rect, const Utf16Text& text,
                                     Object* image)
{
    Font* font = GetStyleFont(style);
    // Without word wrap the width is passed as 0, and neither the rectangle nor the image has any
    // influence on the mesh.
    if (!style.wordWrap)
        return &TextMeshGenerator2::Get(text.GetCharacters(), text.GetLength(), font, style.alignment, 0.0f, 16.0f,
                                        style.fontSize, style.fontStyle);
    // An image-only style that wraps gets no mesh, so callers must accept null.
    if (style.imagePosition == 2)
        return nullptr;
    const Rectf padded = Padded(style, rect);
    float wrapWidth = padded.width;
    Texture* texture = ImageOf(image);
    if (style.imagePosition == 0 && texture != nullptr && texture->GetDataWidth() > 0 && texture->GetDataHeight() > 0)
    {
        // An image beside the text takes its share of the wrap width, at the scale it would have
        // if there were no text. In a padded area of 100 by 20 a 32 by 32 image scales by 0.625,
        // takes 20 units and leaves 80 for the lines.
        const float w = static_cast<float>(texture->GetDataWidth()), h = static_cast<float>(texture->GetDataHeight());
        float scale = std::clamp(std::min(wrapWidth / w, padded.height / h), 0.0f, 1.0f);
        if (!(scale == scale))
            scale = 0.0f;
        wrapWidth -= std::floor(0.5f + scale * w);
    }
    // Wrapped text takes the style's font size and font style only when the style's own font
    // resolves. With a fallback font both are passed as 0.
    const bool ownFont = PPtr<Font>::FromInstanceID(style.font).Resolve() != nullptr;
    return &TextMeshGenerator2::Get(text.GetCharacters(), text.GetLength(), font, style.alignment, wrapWidth, 16.0f,
                                    ownFont ? style.fontSize : 0, ownFont ? style.fontStyle : 0);
}

void DrawStyle(const GUIStyleRecord& style, const Rectf& position, const Utf16Text& text, Object* image,
               const GUIStyleDrawFlags& flags)
{
    const Rectf fixed = FixedSize(style, position);
    // The edges are rounded, not the width, so neighbours that share an edge still meet. x 0.4
    // with width 10.2 covers 0 to Round(10.6) = 11, and a neighbour that starts at 10.6 also
    // begins at 11.
    const float left = Round(fixed.x), right = Round(fixed.x + fixed.width);
    const float top = Round(fixed.y), bottom = Round(fixed.y + fixed.height);
    const Rectf r(left, top, right - left, bottom - top);
    // NaN or infinity in the script's rectangle ends the draw before state, text or clip are
    // touched.
    if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.width) || !std::isfinite(r.height))
        return;
    const GUIStyleStateRecord& state = GetStyleState(style, flags);
    DrawBackground(style, r, state);
    DrawContent(style, r, text, image, state);
}

void DrawStyleWithTextSelection(const GUIStyleRecord& style, const Rectf& position, const Utf16Text& text,
                                Object* image, const GUIStyleDrawFlags& flags, bool drawAsComposition,
                                int firstSelected, int lastSelected, const ColorRGBAf& cursorColor,
                                const ColorRGBAf& selectionColor)
{
    const Rectf fixed = FixedSize(style, position);
    // Here the width and height are rounded by themselves, unlike in DrawStyle: x 0.4 with width
    // 10.2 gives x 0 and width 10.
    const Rectf r(Round(fixed.x), Round(fixed.y), Round(fixed.width), Round(fixed.height));
    if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.width) || !std::isfinite(r.height))
        return;
    const GUIStyleStateRecord& state = GetStyleState(style, flags);
    DrawBackground(style, r, state);
    // The selection goes between the background and the content, so the text stays readable on top
    // of it.
    if (flags.hasKeyboardFocus)
    {
        if (drawAsComposition)
        {
            DrawCompositionUnderline(style, r, text, image, firstSelected, lastSelected, state);
            // Collapsing the range makes DrawSelection draw a plain cursor at the end of the
            // composed text instead of a block over it.
            firstSelected = lastSelected;
        }
        DrawSelection(style, r, text, image, firstSelected, lastSelected, cursorColor, selectionColor);
    }
    DrawContent(style, r, text, image, state);
}

// Draws the bar alone. The position is used as given, without the rounding and fixed size of the
// other draw functions, and the clip is left as it is.
void DrawStyleCursor(const GUIStyleRecord& style, const Rectf& position, const Utf16Text& text, Object* image,
                     int index, const ColorRGBAf& cursorColor)
{
    const GUIScriptingState& gui = GetGUIScriptingState();
    if (!gui.enabled)
        return;
    const Vector2f p = MinusClipOffset(style, GetStyleCursorPixelPosition(style, position, text, image, index));
    DrawWhite(Rectf(p.x, p.y, 1.0f, GetStyleLineHeight(style)), Multiply(cursorColor, gui.color));
}

// Adds the padding to the unscaled size of the content. With padding 4 on all sides, text of 50 by
// 16 and a 32 by 32 image beside it, the result is 8 + 82 = 90 by 8 + 32 = 40. A fixed extent
// replaces the whole sum on its axis, padding included.
Vector2f CalcStyleSize(const GUIStyleRecord& style, const Utf16Text& text, Object* image)
{
    if (style.fixedWidth != 0.0f && style.fixedHeight != 0.0f)
        return Vector2f(style.fixedWidth, style.fixedHeight);
    Vector2f textSize(0, 0);
    if (text.GetLength() > 0 && style.imagePosition != 2)
        if (TextMeshGenerator2* mesh = GetGeneratedText(style, Rectf(), text, image))
            textSize = Vector2f(mesh->GetBounds().width, mesh->GetBounds().height);
    Texture* texture = ImageOf(image);
    float W = textSize.x, H = textSize.y;
    if (texture != nullptr && style.imagePosition != 3)
    {
        const float iw = static_cast<float>(texture->GetDataWidth()), ih = static_cast<float>(texture->GetDataHeight());
        switch (style.imagePosition)
        {
        case 0:
            W = textSize.x + iw;
            H = std::max(textSize.y, ih);
            break;
        case 1:
            W = std::max(textSize.x, iw);
            H = textSize.y + ih;
            break;
        case 2:
            W = iw;
            H = ih;
            break;
        default:
            break;
        }
    }
    // With no content at all the height is still one line of the font, so an empty text field does
    // not collapse to its padding.
    if (texture == nullptr && text.GetLength() == 0 && style.imagePosition != 2)
    {
        Font* font = GetStyleFont(style);
        H = font != nullptr ? font->GetLineSpacing(style.fontSize) : 0.0f;
    }
    const GUIEdgeOffsetsRecord& p = style.padding;
    return Vector2f(style.fixedWidth != 0.0f ? style.fixedWidth : p.left + p.right + W,
                    style.fixedHeight != 0.0f ? style.fixedHeight : p.top + p.bottom + H);
}

// The content and clip offsets are added to the mesh's answer; drawing code takes the clip offset
// out again with MinusClipOffset. Without a mesh the result is the origin, not the corner of the
// rectangle.
Vector2f GetStyleCursorPixelPosition(const GUIStyleRecord& style, const Rectf& position, const Utf16Text& text,
                                     Object* image, int index)
{
    TextMeshGenerator2* mesh = GetGeneratedText(style, position, text, image);
    if (mesh == nullptr)
        return Vector2f(0, 0);
    const Vector2f p = mesh->GetCursorPosition(Padded(style, position), index);
    return Vector2f(p.x + style.contentOffset.x + style.clipOffset.x, p.y + style.contentOffset.y + style.clipOffset.y);
}

int GetStyleCursorStringIndex(const GUIStyleRecord& style, const Rectf& position, const Utf16Text& text,
                              Object* image, const Vector2f& point)
{
    TextMeshGenerator2* mesh = GetGeneratedText(style, position, text, image);
    if (mesh == nullptr)
        return 0;
    // The reverse of GetStyleCursorPixelPosition: the offsets added there are subtracted before
    // the mesh is asked. A change to one of the two needs the same change in the other.
    const Vector2f q(point.x - style.contentOffset.x - style.clipOffset.x,
                     point.y - style.contentOffset.y - style.clipOffset.y);
    return mesh->GetCursorIndex(Padded(style, position), q);
}

// 0 when no font could be found, so callers that step by this height must guard against it.
float GetStyleLineHeight(const GUIStyleRecord& style)
{
    Font* font = GetStyleFont(style);
    return font != nullptr ? font->GetLineSpacing(style.fontSize) : 0.0f;
}

Zorva::Material* GetGUIClipMaterial()
{
    // This ID lives in the scripting state, while the text material's is private to these
    // functions. Both materials are made on first use.
    return MaterialFrom(GetGUIScriptingState().blendMaterial, "Internal-GUITextureClip.shader");
}

Zorva::Material* GetGUITextMaterial()
{
    return MaterialFrom(gTextMaterial, "Internal-GUITextureClipText.shader");
}

void SetGUIStyleShaderLookup(GUIStyleShaderLookup* lookup)
{
    // Null brings back the default lookup. The IDs are cleared because materials made through the
    // former lookup would otherwise stay in use; the fallback font is searched again too.
    gShaderLookup = lookup != nullptr ? lookup : &FindBuiltinShader;
    gTextMaterial = 0;
    GetGUIScriptingState().blendMaterial = 0;
    gBuiltinFont = 0;
}

// The hooks are plain function pointers, so a changed signature here has to be changed in
// GUIScriptingHooks as well.
void InstallGUIStyleHooks()
{
    GUIScriptingHooks& hooks = GetGUIScriptingHooks();
    hooks.drawStyle = &DrawStyle;
    hooks.drawStyleWithTextSelection = &DrawStyleWithTextSelection;
    hooks.drawCursor = &DrawStyleCursor;
    hooks.calcSize = &CalcStyleSize;
    hooks.getCursorPixelPosition = &GetStyleCursorPixelPosition;
    hooks.getCursorStringIndex = &GetStyleCursorStringIndex;
    hooks.getLineHeight = &GetStyleLineHeight;
}

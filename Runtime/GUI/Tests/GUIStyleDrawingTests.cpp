// Native style drawing on the headless device: the state a style draws in,
// its sizes, and, in a repaint pass, images beside text, clipped overflowing
// text and the cursor at the end of a full line, read back as pixels. The
// font's glyphs are solid 8 x 12 quads advancing by 8, lines 16 high.
#include <gtest/gtest.h>

#include <cstring>

#include "PlatformDependent/iPhonePlayer/ScreenManager.h"
#include "Runtime/Camera/Lights/Tests/LightTestSupport.h"
#include "Runtime/Export/GUIClipStack.h"
#include "Runtime/GUI/Font.h"
#include "Runtime/GUI/GUIClipDrawing.h"
#include "Runtime/GUI/GUIManager.h"
#include "Runtime/GUI/GUIStyleDrawing.h"
#include "Runtime/GUI/TextMeshGenerator.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Texture2D.h"

namespace
{
// Loaded once per test: the fixture destroys every shader at its end.
std::map<std::string, SInt32> gLoadedShaders;
Shader* LoadShaderNamed(const char* name)
{
    SInt32& id = gLoadedShaders[name];
    if (auto* shader = dynamic_zorva_cast<Shader>(InstanceIDToObject(id)))
        return shader;
    Shader* shader = NewShaderFromText(ReadRepositoryText((std::string("Data/Shaders/") + name).c_str()));
    id = shader->GetInstanceID();
    return shader;
}

class GUIStyleTest : public LightDeviceTest
{
protected:
    void SetUp() override
    {
        LightDeviceTest::SetUp();
        SetGUIStyleShaderLookup(&LoadShaderNamed);
        InitScreenManager();
        GetScreenManager().SetScreenSize(kTestSurfaceSize, kTestSurfaceSize);
        GetGUIScriptingState() = GUIScriptingState();
        m_Font = static_cast<Font*>(CreateObjectFromClassID(ClassID_Font, 0, nullptr, kCreateObjectDefault));
        m_Font->Reset();
        m_Font->m_GridFont = false;
        m_Font->m_LineSpacing = 16.0f;
        for (int c = 32; c < 127; ++c)
        {
            CharacterInfo info;
            info.index = c;
            info.uv = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
            info.vert = Rectf(0.0f, 0.0f, 8.0f, -12.0f);
            info.width = 8.0f;
            m_Font->m_CharacterRects.push_back(info);
        }
        m_Font->AwakeAfterLoad(0);
        m_Style.font = m_Font->GetInstanceID();
    }
    void TearDown() override
    {
        TextMeshGenerator2::Flush();
        DestroyObject(m_Font);
        // Only the test's own: the built-in textures live for the process.
        for (SInt32 id : m_Textures)
            if (Object* texture = InstanceIDToObject(id))
                DestroyObject(texture);
        m_Textures.clear();
        CleanupGUIClipState();
        SetGUIStyleShaderLookup(nullptr);
        GetGUIScriptingState() = GUIScriptingState();
        ReleaseScreenManager();
        LightDeviceTest::TearDown();
    }
    Texture2D* NewTexture(int width, int height, const ColorRGBA32& color)
    {
        auto* texture =
            static_cast<Texture2D*>(CreateObjectFromClassID(ClassID_Texture2D, 0, nullptr, kCreateObjectDefault));
        texture->Reset();
        texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1);
        for (int i = 0; i < width * height; ++i)
            std::memcpy(texture->GetRawImageData() + 4 * i, &color, 4);
        texture->GetSettings().m_FilterMode = kTexFilterNearest;
        texture->UpdateImageData();
        texture->ApplySettings();
        m_Textures.push_back(texture->GetInstanceID());
        return texture;
    }
    // A repaint pass around the drawing, on a black surface.
    void Repaint(const std::function<void()>& draw)
    {
        const float black[4] = {0, 0, 0, 1};
        m_Device->Clear(kGfxClearAll, black, 1.0f, 0);
        GUIClipStack& stack = GetGUIClipStack();
        GUIEventRecord event = {};
        event.type = kGUIEventRepaint;
        stack.Begin(event);
        draw();
        stack.End(kGUIEventRepaint);
    }
    // First and last lit column along a row counted from the top; -1 for none.
    std::vector<int> LitColumns(int row)
    {
        std::vector<UInt8> pixels(kTestSurfaceSize * 4);
        m_Device->ReadPixels(0, kTestSurfaceSize - 1 - row, kTestSurfaceSize, 1, pixels.data());
        int first = -1, last = -1;
        for (int x = 0; x < kTestSurfaceSize; ++x)
            if (pixels[4 * x] + pixels[4 * x + 1] + pixels[4 * x + 2] != 0)
            {
                if (first < 0)
                    first = x;
                last = x;
            }
        return {first, last};
    }
    static Utf16Text Text(const std::u16string& text)
    {
        return Utf16Text(reinterpret_cast<const UInt16*>(text.data()), static_cast<SInt32>(text.size()));
    }

    Font* m_Font = nullptr;
    GUIStyleRecord m_Style;
    std::vector<SInt32> m_Textures;
};
} // namespace

TEST_F(GUIStyleTest, TheStateDrawnFollowsTheFlagsAndTheBackgrounds)
{
    Texture2D* image = NewTexture(2, 2, ColorRGBA32(255, 255, 255, 255));
    enum
    {
        kNormal,
        kHover,
        kActive,
        kFocused,
        kOnNormal,
        kOnHover,
        kOnActive,
        kOnFocused
    };
    const struct
    {
        std::vector<int> withBackground;
        GUIStyleDrawFlags flags; // hover, active, on, focus
        bool enabled;
        int expected;
    } cases[] = {
        // Focused without a background of its own shows hover's, hovered or not.
        {{kHover}, {false, false, false, true}, true, kHover},
        {{kHover, kFocused}, {false, false, false, true}, true, kFocused},
        {{kHover}, {true, false, false, false}, true, kHover},
        {{kHover, kActive}, {true, true, false, false}, true, kActive},
        {{kActive}, {false, true, false, false}, true, kNormal}, // active needs hover
        {{kHover}, {true, false, false, false}, false, kNormal}, // disabled
        // On: disabled shows onNormal, or normal without it.
        {{kOnHover, kOnNormal}, {true, false, true, false}, false, kOnNormal},
        {{kOnHover}, {true, false, true, false}, false, kNormal},
        {{kOnHover, kOnNormal}, {true, false, true, false}, true, kOnHover},
        {{kOnNormal}, {false, false, true, false}, true, kOnNormal},
    };
    for (const auto& c : cases)
    {
        GUIStyleRecord style;
        for (int state : c.withBackground)
            style.states[state].background = image->GetInstanceID();
        GetGUIScriptingState().enabled = c.enabled;
        EXPECT_EQ(&GetStyleState(style, c.flags), &style.states[c.expected]) << c.expected;
    }
}

TEST_F(GUIStyleTest, Sizes)
{
    m_Style.padding = {3, 4, 5, 6};
    const Vector2f empty = CalcStyleSize(m_Style, Text(u""), nullptr);
    EXPECT_EQ(empty.x, 7.0f);
    EXPECT_EQ(empty.y, 16.0f + 11.0f); // one line plus the vertical padding
    const Vector2f word = CalcStyleSize(m_Style, Text(u"abc"), nullptr);
    EXPECT_EQ(word.x, 24.0f + 7.0f);
    m_Style.fixedWidth = 50.0f;
    EXPECT_EQ(CalcStyleSize(m_Style, Text(u"abc"), nullptr).x, 50.0f); // the fixed width wins
    EXPECT_EQ(CalcStyleSize(m_Style, Text(u"abc"), nullptr).y, 16.0f + 11.0f);
    EXPECT_EQ(GetStyleLineHeight(m_Style), 16.0f);
}

TEST_F(GUIStyleTest, AnImageBesideTextScalesDownNeverUp)
{
    Texture2D* image = NewTexture(16, 16, ColorRGBA32(255, 0, 0, 255));
    m_Style.imagePosition = 0;
    const GUIStyleDrawFlags none = {false, false, false, false};
    const struct
    {
        Rectf rect;
        std::vector<int> columns; // lit on row 2 from the top
    } cases[] = {
        {Rectf(0, 0, 8, 8), {0, 7}},     // scaled down to 8 x 8
        {Rectf(0, 0, 40, 40), {0, 15}},  // room for more: stays 16 x 16
    };
    for (const auto& c : cases)
    {
        Repaint([&] { DrawStyle(m_Style, c.rect, Text(u""), image, none); });
        EXPECT_EQ(LitColumns(2), c.columns) << c.rect.width;
    }
}

TEST_F(GUIStyleTest, OverflowingTextIsCutAtThePaddedRectangleMovedByBothOffsets)
{
    m_Style.alignment = 2; // upper right
    m_Style.clipping = 1;
    m_Style.padding = {2, 2, 0, 0};
    m_Style.contentOffset = Vector2f(1, 0);
    m_Style.clipOffset = Vector2f(2, 0);
    m_Style.states[0].textColor = ColorRGBAf(1, 0, 0, 1);
    const GUIStyleDrawFlags none = {false, false, false, false};
    Repaint([&] { DrawStyle(m_Style, Rectf(10, 10, 30, 16), Text(u"abcdefgh"), nullptr, none); });
    // The padded rectangle starts at 12; the offsets move the cut to 15.
    EXPECT_EQ(LitColumns(15)[0], 15);
    // Without clipping the text reaches the left edge of the surface.
    m_Style.clipping = 0;
    Repaint([&] { DrawStyle(m_Style, Rectf(10, 10, 30, 16), Text(u"abcdefgh"), nullptr, none); });
    EXPECT_EQ(LitColumns(15)[0], 0);
}

TEST_F(GUIStyleTest, TheCursorAfterAFullLineStaysInside)
{
    // Glyphs without area (still advancing by 8), so that only the cursor lights pixels.
    for (CharacterInfo& info : m_Font->m_CharacterRects)
        info.vert.width = 0.0f;
    m_Font->AwakeAfterLoad(0);
    const GUIStyleDrawFlags focused = {false, false, false, true};
    const ColorRGBAf red(1, 0, 0, 1);
    // "abcd" fills 32 pixels exactly: the cursor at its end moves one pixel left.
    Repaint([&]
            { DrawStyleWithTextSelection(m_Style, Rectf(0, 0, 32, 16), Text(u"abcd"), nullptr, focused, false, 4, 4,
                                         red, red); });
    EXPECT_EQ(LitColumns(5), (std::vector<int>{31, 31}));
    // With room to spare it stays after the text.
    Repaint([&]
            { DrawStyleWithTextSelection(m_Style, Rectf(0, 0, 40, 16), Text(u"abcd"), nullptr, focused, false, 4, 4,
                                         red, red); });
    EXPECT_EQ(LitColumns(5), (std::vector<int>{32, 32}));
}

TEST_F(GUIStyleTest, NaNAndEmptyRectanglesDrawNothing)
{
    Texture2D* image = NewTexture(4, 4, ColorRGBA32(255, 255, 255, 255));
    m_Style.states[0].background = image->GetInstanceID();
    m_Style.states[0].textColor = ColorRGBAf(1, 1, 1, 1);
    // A clipping style cuts its content to the (here empty) padded rectangle.
    m_Style.clipping = 1;
    const GUIStyleDrawFlags none = {false, false, false, false};
    const float nan = std::nanf("");
    for (const Rectf& r : {Rectf(nan, 0, 10, 10), Rectf(0, 0, nan, 10), Rectf(0, 0, 0, 0)})
    {
        Repaint([&] { DrawStyle(m_Style, r, Text(u"ab"), image, none); });
        EXPECT_EQ(LitColumns(3), (std::vector<int>{-1, -1})) << r.x << " " << r.width;
    }
}

// GUI drawing on the headless device: the mesh of DrawGUITexture, the clip
// stack's repaint set-up cutting a quad at the clip's edges, and the camera's
// GUI layer drawing GUITexture elements in depth order under its culling mask.
#include <gtest/gtest.h>

#include <cstring>

#include "PlatformDependent/iPhonePlayer/ScreenManager.h"
#include "Runtime/Camera/Lights/Tests/LightTestSupport.h"
#include "Runtime/Export/GUIClipStack.h"
#include "Runtime/Export/GUIScriptingHooks.h"
#include "Runtime/Export/GUITextureDrawHooks.h"
#include "Runtime/GUI/GUIClipDrawing.h"
#include "Runtime/GUI/GUIElement.h"
#include "Runtime/GUI/GUIManager.h"
#include "Runtime/GUI/GUITexture.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/PropertySheet.h"

namespace
{
// Takes the place of the built-in resource lookup. It is a free function because
// GUITextureShaderLookup is a plain function type, which can't carry a fixture.
Shader* LoadGUITextureShader()
{
    return NewShaderFromText(ReadRepositoryText("Data/Shaders/Internal-GUITexture.shader"));
}

class GUIDrawTest : public LightDeviceTest
{
protected:
    void SetUp() override
    {
        LightDeviceTest::SetUp();
        // The shared material is made from this lookup on first need, so the lookup has to be set
        // before a test draws or asks for the material.
        SetGUITextureShaderLookup(&LoadGUITextureShader);
        InstallGUIDrawingHooks();
        InitScreenManager();
        // Screen and window both get the size of the test surface, so one GUI pixel is one device
        // pixel and tests can compare pixel positions directly.
        GetScreenManager().SetScreenSize(kTestSurfaceSize, kTestSurfaceSize);
        m_RenderManager->SetWindowRect(Rectf(0, 0, kTestSurfaceSize, kTestSurfaceSize));
        GetGUIElementSet().Clear();
        const float black[4] = {0, 0, 0, 1};
        m_Device->Clear(kGfxClearAll, black, 1.0f, 0);
    }
    void TearDown() override
    {
        // The element set, the hooks and the clip state are global, so what stays in them would
        // reach the next test.
        GetGUIElementSet().Clear();
        GetGUIScriptingHooks() = GUIScriptingHooks();
        SetGUITextureDrawHooks(nullptr);
        GetCameraRenderHooks() = CameraRenderHooks();
        // Only the test's own: the built-in textures live for the process.
        for (SInt32 id : m_Textures)
            if (Object* texture = InstanceIDToObject(id))
                DestroyObject(texture);
        m_Textures.clear();
        CleanupGUIClipState();
        SetGUITextureShaderLookup(nullptr);
        ReleaseScreenManager();
        // The base goes last, as it came first in SetUp: the textures and the clip state are
        // released while its device is still there.
        LightDeviceTest::TearDown();
    }

    // Point-sampled RGBA texture with one colour, or a left and a right half.
    Texture2D* NewTexture(int width, int height, const ColorRGBA32& left, const ColorRGBA32& right)
    {
        auto* texture =
            static_cast<Texture2D*>(CreateObjectFromClassID(ClassID_Texture2D, 0, nullptr, kCreateObjectDefault));
        texture->Reset();
        texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1);
        // Rows are packed at 4 bytes a pixel. The left colour fills the columns below width / 2,
        // so at width 5 it has 2 columns and the right one 3.
        UInt8* data = texture->GetRawImageData();
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                std::memcpy(data + 4 * (y * width + x), x < width / 2 ? &left : &right, 4);
        // With nearest sampling no texel blends with its neighbour, so pixels can be compared for
        // exact colours. The mode is set before ApplySettings, and the texels are written before
        // UpdateImageData, since these calls pass them on.
        texture->GetSettings().m_FilterMode = kTexFilterNearest;
        texture->UpdateImageData();
        texture->ApplySettings();
        m_Textures.push_back(texture->GetInstanceID());
        return texture;
    }

    // RGB of the pixel in column x and row y counted from the top.
    std::vector<int> PixelFromTop(int x, int y)
    {
        UInt8 rgba[4] = {};
        // ReadPixels counts rows from the bottom: on a surface of 64 the top row 0 is read as 63.
        m_Device->ReadPixels(x, kTestSurfaceSize - 1 - y, 1, 1, rgba);
        return {rgba[0], rgba[1], rgba[2]};
    }

    // Columns (or rows, from the top) whose pixel along the line is not black.
    std::vector<int> LitRange(bool columns, int at)
    {
        std::vector<UInt8> pixels(kTestSurfaceSize * kTestSurfaceSize * 4);
        m_Device->ReadPixels(0, 0, kTestSurfaceSize, kTestSurfaceSize, pixels.data());
        // Both stay -1 on a line with nothing lit. Only the outer ends are kept, so the result
        // says nothing about dark gaps between them.
        int first = -1, last = -1;
        for (int i = 0; i < kTestSurfaceSize; ++i)
        {
            const int x = columns ? i : at, yFromTop = columns ? at : i;
            const UInt8* p = &pixels[4 * ((kTestSurfaceSize - 1 - yFromTop) * kTestSurfaceSize + x)];
            if (p[0] + p[1] + p[2] != 0)
            {
                if (first < 0)
                    first = i;
                last = i;
            }
        }
        return {first, last};
    }

    // Held as instance IDs, not pointers, so TearDown can skip a texture that a test has already
    // destroyed.
    std::vector<SInt32> m_Textures;
};

const ColorRGBA32 kRed(255, 0, 0, 255), kBlue(0, 0, 255, 255), kWhite(255, 255, 255, 255);
} // namespace

TEST(GUITextureMesh, QuadOrGridAndRounding)
{
    GUITextureVertex v[16];
    UInt16 i[54];
    int vertices = 0, indices = 0;
    const Rectf all(0, 0, 1, 1);
    EXPECT_EQ(BuildGUITextureMesh(v, i, vertices, indices, Rectf(0, 0, 10, 10), 8, 8, all, 0, 0, 0, 0, kRed), 2);
    EXPECT_EQ(vertices, 4);
    EXPECT_EQ(indices, 6);
    for (int border = 0; border < 4; ++border)
    {
        int b[4] = {0, 0, 0, 0};
        // A border of 1 on a single side is enough to switch from the quad to the grid.
        b[border] = 1;
        EXPECT_EQ(BuildGUITextureMesh(v, i, vertices, indices, Rectf(0, 0, 10, 10), 8, 8, all, b[0], b[1], b[2],
                                      b[3], kRed),
                  18);
        EXPECT_EQ(vertices, 16);
        EXPECT_EQ(indices, 54);
    }
    // Halves round up, by floor(x + 0.5): -0.5 gives 0, -0.6 gives floor(-0.1) = -1 and -2.4 gives
    // floor(-1.9) = -2. Plain truncation of the sum would turn -0.6 into 0.
    const struct
    {
        float x;
        float left;
    } rounding[] = {{-0.5f, 0.0f}, {-0.6f, -1.0f}, {0.49f, 0.0f}, {0.5f, 1.0f}, {-2.4f, -2.0f}};
    for (const auto& r : rounding)
    {
        BuildGUITextureMesh(v, i, vertices, indices, Rectf(r.x, 0, 10, 10), 8, 8, all, 0, 0, 0, 0, kRed);
        EXPECT_EQ(v[0].x, r.left) << r.x;
    }
}

TEST(GUITextureMesh, BordersKeepTheirPixelsAndTexels)
{
    GUITextureVertex v[16];
    UInt16 i[54];
    int vertices = 0, indices = 0;
    BuildGUITextureMesh(v, i, vertices, indices, Rectf(0, 0, 100, 40), 64, 64, Rectf(0, 0, 1, 1), 10, 10, 10, 10,
                        kRed);
    // Borders keep 10 pixels on screen and 10 texels in the texture, so the inner lines lie at 10
    // and 90 of 100 pixels but at 10/64 and 54/64 in u. Only the middle cell stretches both ways,
    // here to 80 x 20 pixels.
    const float xs[4] = {0, 10, 90, 100}, us[4] = {0, 10.0f / 64, 54.0f / 64, 1};
    // y down: the first row is the bottom edge (v = 0), the last the top (v = 1).
    const float ys[4] = {40, 30, 10, 0}, vs[4] = {0, 10.0f / 64, 54.0f / 64, 1};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            const GUITextureVertex& p = v[4 * r + c];
            EXPECT_FLOAT_EQ(p.x, xs[c]);
            EXPECT_FLOAT_EQ(p.y, ys[r]);
            EXPECT_FLOAT_EQ(p.u, us[c]);
            EXPECT_FLOAT_EQ(p.v, vs[r]);
            EXPECT_EQ(p.color, kRed);
        }
    // The first cell of the grid: {0, 4, 1, 1, 4, 5}; the last ends at 15.
    EXPECT_EQ(std::vector<UInt16>(i, i + 6), (std::vector<UInt16>{0, 4, 1, 1, 4, 5}));
    EXPECT_EQ(i[53], 15);
}

TEST(GUITextureMesh, ColorToBytes)
{
    // Values are clamped and rounded: 1.2 becomes 255, -0.1 becomes 0 and 0.5 x 255 = 127.5 goes
    // up to 128.
    EXPECT_EQ(ColorToRGBA32(ColorRGBAf(1.2f, -0.1f, 0.5f, 1.0f)), ColorRGBA32(255, 0, 128, 255));
}

TEST_F(GUIDrawTest, NonPowerOfTwoTexturesAreScaledToTheirGLSize)
{
    Texture2D* npot = NewTexture(100, 60, kRed, kRed);
    Texture2D* pot = NewTexture(64, 32, kRed, kRed);
    Zorva::Material* material = GetGUITextureMaterial();
    ASSERT_NE(material, nullptr);
    const FastPropertyName mainTex(Tintlore::Property("_MainTex"));
    Tintlore::PropertySheet& sheet = material->GetProperties();
    ApplyGUITextureProperty(sheet, *npot);
    const Vector4f* st = sheet.FindTextureProperty(mainTex)->scaleOffsetValue;
    // The image fills only part of the next power of two: 100/128 = 0.78125 and 60/64 = 0.9375.
    EXPECT_FLOAT_EQ(st->x, 0.78125f);
    EXPECT_FLOAT_EQ(st->y, 0.9375f);
    // The sheet belongs to the shared material, so a power-of-two texture must set the scale back
    // to 1, or it would be drawn with the last texture's. The pointer st stays in use, which
    // relies on the sheet updating the property in place.
    ApplyGUITextureProperty(sheet, *pot);
    EXPECT_FLOAT_EQ(st->x, 1.0f);
    EXPECT_FLOAT_EQ(st->y, 1.0f);
}

TEST_F(GUIDrawTest, ARepaintClipCutsAQuadAtTheClipEdges)
{
    InitializeGUIClipTexture();
    Shader* clipShader = NewShaderFromText(ReadRepositoryText("Data/Shaders/Internal-GUITextureClip.shader"));
    Zorva::Material* clip = Zorva::Material::CreateMaterial(*clipShader, 0);
    Texture2D* white = NewTexture(4, 4, kWhite, kWhite);
    // The clip starts at 10 and is 50 long, so the last lit pixel is 59. An empty or negative
    // extent on one axis leaves nothing lit along the other either.
    const struct
    {
        Rectf clipRect;
        int first, last; // lit columns and rows from the top; -1 for none
    } cases[] = {
        {Rectf(10, 10, 50, 50), 10, 59},
        {Rectf(10, 10, 0, 50), -1, -1},
        {Rectf(10, 10, 50, -5), -1, -1},
    };
    for (const auto& c : cases)
    {
        const float black[4] = {0, 0, 0, 1};
        m_Device->Clear(kGfxClearAll, black, 1.0f, 0);
        GUIClipStack& stack = GetGUIClipStack();
        GUIEventRecord event = {};
        event.type = kGUIEventRepaint;
        stack.Begin(event);
        stack.Push(event, c.clipRect, Vector2f(), Vector2f(), false);
        // The quad starts before the clip and ends beyond it on both axes, so the edges found are
        // the clip's. The draw lies between Push and Pop, while the clip is in force.
        DrawGUITexture(Rectf(0, 0, 100, 100), white, Rectf(0, 0, 1, 1), 0, 0, 0, 0, kWhite, clip);
        stack.Pop(event);
        stack.End(kGUIEventRepaint);
        EXPECT_EQ(LitRange(true, 30), (std::vector<int>{c.first, c.last})) << c.clipRect.width;
        EXPECT_EQ(LitRange(false, 30), (std::vector<int>{c.first, c.last})) << c.clipRect.width;
    }
}

// The same clip under another GUI matrix, and under the first one again, draws as each matrix says.
TEST_F(GUIDrawTest, ARepaintClipFollowsTheGUIMatrix)
{
    InitializeGUIClipTexture();
    Shader* clipShader = NewShaderFromText(ReadRepositoryText("Data/Shaders/Internal-GUITextureClip.shader"));
    Zorva::Material* clip = Zorva::Material::CreateMaterial(*clipShader, 0);
    Texture2D* white = NewTexture(4, 4, kWhite, kWhite);
    // The third pass returns to the first scale with the same clip, so a set-up remembered from
    // another matrix would show.
    for (float scale : {1.0f, 2.0f, 1.0f})
    {
        const float black[4] = {0, 0, 0, 1};
        m_Device->Clear(kGfxClearAll, black, 1.0f, 0);
        GUIClipStack& stack = GetGUIClipStack();
        GUIEventRecord event = {};
        event.type = kGUIEventRepaint;
        stack.Begin(event);
        stack.Push(event, Rectf(0, 0, 40, 40), Vector2f(), Vector2f(), false);
        Matrix4x4f matrix;
        matrix.SetScale(Vector3f(scale, scale, 1));
        // The matrix changes after the clip is pushed, so the clip in force has to follow it.
        stack.SetMatrix(event, matrix);
        DrawGUITexture(Rectf(5, 5, 10, 10), white, Rectf(0, 0, 1, 1), 0, 0, 0, 0, kWhite, clip);
        stack.Pop(event);
        stack.End(kGUIEventRepaint);
        // The quad covers 5 up to 15: pixels 5 to 14 at scale 1, and 10 to 29 at scale 2. The clip
        // of 40 is larger, so these are the quad's own edges.
        const int first = static_cast<int>(5 * scale), last = static_cast<int>(15 * scale) - 1;
        EXPECT_EQ(LitRange(true, first), (std::vector<int>{first, last})) << scale;
    }
}

TEST(GUIClipMatrix, AnEmptyAxisMapsOntoTheBorder)
{
    // A width of 0 can't be divided by, so that axis gets scale 0 and offset 0, and every x
    // samples u = 0. The other axis maps 20..60 onto 0.0625..0.9375, a span of 0.875.
    const Matrix4x4f m = ComputeGUIClipTextureMatrix(Rectf(0, 20, 0, 40));
    EXPECT_EQ(m.Get(0, 0), 0.0f);
    EXPECT_EQ(m.Get(0, 3), 0.0f);
    EXPECT_FLOAT_EQ(m.Get(1, 1), 0.875f / 40.0f);
    EXPECT_FLOAT_EQ(m.Get(1, 3), 0.0625f - 20.0f * 0.875f / 40.0f);
    // Inside the rectangle maps into the texture's interior.
    const Matrix4x4f inside = ComputeGUIClipTextureMatrix(Rectf(10, 10, 50, 50));
    EXPECT_FLOAT_EQ(inside.Get(0, 0) * 10.0f + inside.Get(0, 3), 0.0625f);
    EXPECT_FLOAT_EQ(inside.Get(0, 0) * 60.0f + inside.Get(0, 3), 0.9375f);
}

TEST_F(GUIDrawTest, ANullTextureIsReported)
{
    LogCapture log;
    DrawGUITexture(Rectf(0, 0, 10, 10), nullptr, Rectf(0, 0, 1, 1), 0, 0, 0, 0, kRed, nullptr);
    EXPECT_TRUE(log.Contains("DrawGUITexture: texture is null"));
}

namespace
{
class GUILayerTest : public GUIDrawTest
{
protected:
    GUITexture& NewElement(const char* name, float z, int layer, Texture2D* texture, const Rectf& inset)
    {
        Zorva::GameObject& gameObject = NewGameObject(name);
        gameObject.SetLayer(layer);
        Attach<Transform>(gameObject).SetLocalPosition(Vector3f(0.0f, 0.0f, z));
        // Zero scale leaves the pixel inset alone to set the rectangle's size, whatever the size
        // of the camera.
        gameObject.QueryComponent<Transform>()->SetLocalScale(Vector3f(0, 0, 0));
        GUITexture& element = Attach<GUITexture>(gameObject);
        element.m_Texture = texture;
        element.m_PixelInset = inset;
        element.AwakeAfterLoad(0);
        return element;
    }
    GUILayer& NewLayerCamera(UInt32 mask)
    {
        Camera& camera = NewCamera("camera");
        camera.SetCullingMask(mask);
        return Attach<GUILayer>(*camera.GetGameObject());
    }
};
} // namespace

TEST_F(GUILayerTest, ElementsDrawInDepthOrderUnderTheCullingMask)
{
    Texture2D* red = NewTexture(16, 16, kRed, kRed);
    Texture2D* blue = NewTexture(16, 16, kBlue, kBlue);
    // "front" is created first but has the higher z, so drawing in creation order would put red on
    // top.
    NewElement("front", 1.0f, 8, blue, Rectf(0, 0, 32, 32));
    NewElement("back", 0.0f, 0, red, Rectf(16, 16, 32, 32));
    GUILayer& all = NewLayerCamera(~0u);
    all.DrawElements();
    // The element at z 1 lies over the one at z 0 where they overlap (y up: rows from the top 32..47).
    EXPECT_EQ(PixelFromTop(20, 40), (std::vector<int>{0, 0, 255}));
    // Counted from the bottom of a 64-pixel surface, (20, 40) is y 23, inside both squares; (40,
    // 20) is y 43, in red alone; (60, 5) is in neither.
    EXPECT_EQ(PixelFromTop(40, 20), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(PixelFromTop(60, 5), (std::vector<int>{0, 0, 0}));

    const float black[4] = {0, 0, 0, 1};
    // The blue square of the first draw would otherwise still cover the red one.
    m_Device->Clear(kGfxClearAll, black, 1.0f, 0);
    GUILayer& without8 = NewLayerCamera(~(1u << 8));
    without8.DrawElements();
    EXPECT_EQ(PixelFromTop(20, 40), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(PixelFromTop(5, 60), (std::vector<int>{0, 0, 0}));
}

TEST_F(GUILayerTest, TheSetAppliesChangesInOrderAtTheNextDraw)
{
    Texture2D* red = NewTexture(16, 16, kRed, kRed);
    GUITexture& element = NewElement("element", 0.0f, 0, red, Rectf(0, 0, 8, 8));
    const SInt32 id = element.GetInstanceID();
    // Adding and removing both wait for the draw; applied in order, the removal comes last and the
    // set ends up without the element.
    element.SetEnabled(false);
    EXPECT_TRUE(GetGUIElementSet().GetElements().empty()); // nothing applied before a draw
    GUILayer& layer = NewLayerCamera(~0u);
    layer.DrawElements();
    EXPECT_EQ(GetGUIElementSet().GetElements().count(id), 0u);
    EXPECT_EQ(PixelFromTop(2, 60), (std::vector<int>{0, 0, 0}));
    element.SetEnabled(true);
    layer.DrawElements();
    EXPECT_EQ(GetGUIElementSet().GetElements().count(id), 1u);
    EXPECT_EQ(PixelFromTop(2, 60), (std::vector<int>{255, 0, 0}));
}

TEST_F(GUILayerTest, ScreenRectangleFromPositionScaleAndInset)
{
    Zorva::GameObject& gameObject = NewGameObject("element");
    Transform& transform = Attach<Transform>(gameObject);
    transform.SetPosition(Vector3f(0.5f, 0.5f, 0.0f));
    transform.SetLocalScale(Vector3f(0, 0, 1));
    GUITexture& element = Attach<GUITexture>(gameObject);
    element.m_PixelInset = Rectf(-32, -32, 64, 64);
    // x is 0.5 x 480 - 32 = 208 and y is 0.5 x 320 - 32 = 128; with x and y scale 0 the size is
    // the inset's 64 alone.
    const Rectf r = element.GetScreenRectangle(Rectf(0, 0, 480, 320));
    EXPECT_FLOAT_EQ(r.x, 208.0f);
    EXPECT_FLOAT_EQ(r.y, 128.0f);
    EXPECT_FLOAT_EQ(r.width, 64.0f);
    EXPECT_FLOAT_EQ(r.height, 64.0f);
}

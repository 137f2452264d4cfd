/*
 * Turns the top entry of a GUI clip stack into device state, and makes the texture that does the
 * cutting. ApplyRepaintClip gathers the entry, the GUI matrix and the screen size, recomputes the
 * projection when these differ from the last call, and passes the visible rectangle to
 * SetGUIClipRect, which stores the mask matrix among the built-in shader values.
 * InitializeGUIClipTexture ties mask and matrix together by property name, so it has to run before
 * clipping can take effect.
 */
#include "Runtime/GUI/GUIClipDrawing.h"

#include <algorithm>

#include <cmath>
#include <cstring>

#include "PlatformDependent/iPhonePlayer/ScreenManager.h"
#include "Runtime/BaseClasses/InstanceID.h"
#include "Runtime/Export/GUIClipStack.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceTypes.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/MathTypes/Quaternion.h"
#include "Runtime/Shaders/BuiltinShaderParams.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderGlobals.h"
#include "Runtime/Shaders/TexEnv.h"

namespace
{
Rectf gGUIClipRect;
// Held as an instance ID, so a texture destroyed elsewhere is looked up as null and
// InitializeGUIClipTexture builds another.
SInt32 gClipTexture = 0;

int RoundToInt(float v)
{
    // Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2, where std::round would give
    // -3.
    return static_cast<int>(std::floor(v + 0.5f));
}

Vector3f TransformPointProjective(const Matrix4x4f& m, const Vector3f& p)
{
    const float x = m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 2) * p.z + m.Get(0, 3);
    const float y = m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 2) * p.z + m.Get(1, 3);
    const float z = m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 2) * p.z + m.Get(2, 3);
    const float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 2) * p.z + m.Get(3, 3);
    return w != 0.0f ? Vector3f(x / w, y / w, z / w) : Vector3f(0, 0, 0);
}

// Opaque interior, transparent border row and column.
void ClipTexel(Texture2D*, UInt8* texel, int x, int y, int width, int height)
{
    *texel = x == 0 || y == 0 || x == width - 1 || y == height - 1 ? 0 : 255;
}

enum
{
    kGUIClipMatrixSlot = 10, // "_GUIClipTextureMatrix" among the built-in matrices
};
} // namespace

// The texture is 16 texels wide with a border of one, so the rectangle must span the 14 inner
// texels, from 1/16 = 0.0625 to 15/16 = 0.9375. With x = 100 and width = 200, m00 is 0.004375 and
// the offset -0.375, so x = 100 gives 0.0625 and x = 300 gives 0.9375.
Matrix4x4f ComputeGUIClipTextureMatrix(const Rectf& r)
{
    Matrix4x4f m;
    m.SetIdentity();
    // A rectangle with no extent (or NaN) would divide by zero: that axis maps onto the border.
    const float m00 = r.width > 0.0f ? 0.875f / r.width : 0.0f;
    const float m11 = r.height > 0.0f ? 0.875f / r.height : 0.0f;
    m.Get(0, 0) = m00;
    m.Get(1, 1) = m11;
    m.Get(0, 3) = r.width > 0.0f ? 0.0625f - r.x * m00 : 0.0f;
    m.Get(1, 3) = r.height > 0.0f ? 0.0625f - r.y * m11 : 0.0f;
    m.Get(2, 2) = 0.0f;
    m.Get(2, 3) = 1.0f;
    m.Get(3, 3) = 1.0f;
    return m;
}

void SetGUIClipRect(const Rectf& rect)
{
    gGUIClipRect = rect;
    GetBuiltinShaderParamValues().matrices[kGUIClipMatrixSlot] = ComputeGUIClipTextureMatrix(rect);
}

const Rectf& GetGUIClipRect()
{
    return gGUIClipRect;
}

namespace
{
// What the repaint clip's projection is computed from, compared bit for bit.
struct RepaintClipInputs
{
    Rectf clipRect;
    Vector2f scrollOffset;
    Vector2f targetOffset;
    Matrix4x4f guiMatrix;
    int screenWidth;
    int screenHeight;
};
// Compared with memcmp: no padding may sit between the members.
static_assert(sizeof(RepaintClipInputs) == sizeof(float) * (4 + 2 + 2 + 16) + 2 * sizeof(int), "padded");

// Scales the clip to its share of the screen, since the viewport stays the whole screen. On a 480
// x 320 screen, an unscrolled clip at (40, 20) of 240 x 160 with an identity GUI matrix and no
// target offset gives scale 0.5, t = (20, 10) and an ortho range of 0..240 by 0..160. Local x = 0
// becomes 20, and 20 / 240 of 480 pixels is 40, the clip's left edge; x = 240 becomes 140, which
// is pixel 280.
Matrix4x4f ComputeRepaintClipProjection(const RepaintClipInputs& in)
{
    const Matrix4x4f& guiMatrix = in.guiMatrix;
    // Negative sizes are raised to 0 because converting a negative float to unsigned below is
    // undefined.
    const float w = std::max(in.clipRect.width, 0.0f), h = std::max(in.clipRect.height, 0.0f);
    const int px = RoundToInt(in.clipRect.x - in.targetOffset.x);
    const int py = RoundToInt(in.clipRect.y - in.targetOffset.y);
    const int sw = in.screenWidth, sh = in.screenHeight;

    const Vector3f scale(sw > 0 ? static_cast<float>(static_cast<unsigned>(w + 0.5f)) / static_cast<float>(sw) : 0.0f,
                         sh > 0 ? static_cast<float>(static_cast<unsigned>(h + 0.5f)) / static_cast<float>(sh) : 0.0f,
                         1.0f);
    Vector3f t = TransformPointProjective(guiMatrix, Vector3f(static_cast<float>(px), static_cast<float>(py), 0.0f));
    t = Vector3f(t.x * scale.x, t.y * scale.y, 0.0f);
    Matrix4x4f C;
    C.SetTRS(t, Quaternionf::identity(), scale);

    // The ortho origin moves against the scroll offset, so the content shifts with it: under an
    // identity GUI matrix, a scroll of y = -30 draws everything 30 pixels higher.
    Vector3f o = TransformPointProjective(guiMatrix, Vector3f(-in.scrollOffset.x, -in.scrollOffset.y, 0.0f));
    o = Vector3f(o.x * scale.x, o.y * scale.y, 0.0f);
    Matrix4x4f M;
    MultiplyMatrices4x4_VFP(C, guiMatrix, M);
    const float W = static_cast<float>(RoundToInt(in.clipRect.width));
    const float H = static_cast<float>(RoundToInt(in.clipRect.height));
    Matrix4x4f ortho, projection;
    ortho.SetOrtho(o.x, o.x + W, o.y + H, o.y, -1.0f, 100.0f);
    MultiplyMatrices4x4_VFP(ortho, M, projection);
    return projection;
}
} // namespace

void ApplyRepaintClip(const GUIClipStack& stack)
{
    if (stack.GetEntries().empty())
        return;
    const GUIClipEntry& top = stack.GetEntries().back();
    ScreenManager* screen = GetScreenManagerPtr();
    RepaintClipInputs in;
    in.clipRect = top.clipRect;
    in.scrollOffset = top.scrollOffset;
    in.targetOffset = top.targetOffset;
    in.guiMatrix = stack.GetMatrix();
    in.screenWidth = screen != nullptr ? screen->GetWidth() : 0;
    in.screenHeight = screen != nullptr ? screen->GetHeight() : 0;
    // Every pass begins on the same root clip: the projection is computed again only when what it is made
    // from has changed.
    static RepaintClipInputs lastInputs;
    static Matrix4x4f lastProjection;
    static bool computed = false;
    if (!computed || std::memcmp(&in, &lastInputs, sizeof(in)) != 0)
    {
        lastProjection = ComputeRepaintClipProjection(in);
        lastInputs = in;
        computed = true;
    }

    GfxDeviceGLES* device = gGfxDevice;
    if (device != nullptr)
        device->SetViewport(0, 0, in.screenWidth, in.screenHeight);
    // The projection is made from the top clip's own rectangle, the cut from the visible rectangle
    // of the stack.
    SetGUIClipRect(stack.GetVisibleRect());
    // OpenGL needs no half-texel correction of the projection.
    if (device != nullptr)
    {
        device->SetProjectionMatrix(lastProjection);
        device->SetViewMatrix(Matrix4x4f::identity);
    }
}

void InitializeGUIClipTexture()
{
    if (GetGUIClipTexture() != nullptr)
        return;
    Texture2D* texture = BuildGeneratedTexture2D(16, 16, kTexFormatAlpha8, &ClipTexel, false);
    if (texture == nullptr)
        return;
    // Linear filtering would blend the border into the interior and fade the edges; clamping makes
    // coordinates beyond 0..1 read the transparent border instead of repeating the opaque part.
    texture->SetFilterMode(kTexFilterNearest);
    texture->SetWrapMode(kTexWrapClamp);
    gClipTexture = texture->GetInstanceID();
    Tintlore::TexEnv* env =
        Tintlore::GetGlobalProperties().SetTexture(FastPropertyName(Tintlore::Property("_GUIClipTexture")), texture);
    if (env != nullptr)
    {
        env->SetMatrixProperty(Tintlore::Property("_GUIClipTextureMatrix"));
        env->SetTexGen(kTexGenEyeLinear);
    }
}

Texture2D* GetGUIClipTexture()
{
    return gClipTexture != 0 ? dynamic_zorva_cast<Texture2D>(InstanceIDToObject(gClipTexture)) : nullptr;
}

void CleanupGUIClipState()
{
    gClipTexture = 0;
    gGUIClipRect = Rectf();
}

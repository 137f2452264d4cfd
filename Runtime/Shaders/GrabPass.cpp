/*
 * Copies the screen into a temporary texture and binds it, with a matching projection, as a global
 * texture property. ApplyGrabPass asks the host for the camera, obtains the unnamed or named
 * texture, copies the pixels if needed and then publishes the result. gGrab holds the textures
 * together with the host that supplied them, and ReleaseGrabTextures empties it so that the next
 * named grab copies again.
 */
#include "Runtime/Shaders/GrabPass.h"

#include <vector>

#include "External/tintlore/Library/FastPropertyName.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/GraphicsCaps.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderGlobals.h"
#include "Runtime/Shaders/TexEnv.h"

namespace
{
const int kGrabDepthFormat = 2;
const int kGrabColorFormat = 0;

struct NamedGrab
{
    int name;
    TexEnvTexture* texture;
};

struct GrabState
{
    Tintlore::GrabPassHost* host = nullptr;
    TexEnvTexture* unnamed = nullptr;
    std::vector<NamedGrab> named;
};

GrabState gGrab;

int Round(float value)
{
    // Adding a half before truncation rounds sizes from zero up to the nearest integer: 639.6
    // gives 640.
    return static_cast<int>(value + 0.5f);
}

// The result points into the vector and is valid only until an entry is added or the list is
// cleared.
NamedGrab* FindNamedGrab(int name)
{
    for (NamedGrab& grab : gGrab.named)
    {
        if (grab.name == name)
            return &grab;
    }
    return nullptr;
}

// Maps clip space onto the grabbed texture: B x projection, B by columns
// (0.5, 0, 0, 0), (0, s, 0, 0), (0, 0, 0.5, 0), (0.5, 0.5, 0.5, 1).
Matrix4x4f GrabProjection(const Matrix4x4f& projection, bool keepsRowOrder)
{
    // Clip x from -w to w lands on 0 to 1. With s = 0.5 so does y; with s = -0.5 the top edge, y =
    // w, lands on 0 instead.
    const float s = keepsRowOrder ? 0.5f : -0.5f;
    const float bias[16] = {0.5f, 0, 0, 0, 0, s, 0, 0, 0, 0, 0.5f, 0, 0.5f, 0.5f, 0.5f, 1};
    Matrix4x4f result;
    MultiplyMatrices4x4_VFP(Matrix4x4f(bias), projection, result);
    return result;
}

// The texture for a named grab, and whether the screen must be copied into it.
TexEnvTexture* NamedGrabTexture(Tintlore::GrabPassHost& host, int name, int width, int height, bool& grab)
{
    grab = true;
    if (NamedGrab* existing = FindNamedGrab(name))
    {
        // One copy per name until the grab textures are released.
        if (existing->texture)
        {
            grab = false;
            return existing->texture;
        }
        // An earlier attempt got no texture: try again in the same entry, so
        // the name keeps one texture and what is published holds the screen.
        existing->texture = host.GetTemporaryTexture(width, height, kGrabDepthFormat, kGrabColorFormat);
        return existing->texture;
    }
    TexEnvTexture* texture = host.GetTemporaryTexture(width, height, kGrabDepthFormat, kGrabColorFormat);
    // Stored even when null, so that the next call finds this entry and does not add a second one.
    gGrab.named.push_back({name, texture});
    return texture;
}
} // namespace

namespace Tintlore
{
void SetGrabPassHost(GrabPassHost* host)
{
    // Must run before the host changes, so that the textures go back through the host that
    // supplied them.
    ReleaseGrabTextures();
    gGrab.host = host;
}

GrabPassHost* GetGrabPassHost()
{
    return gGrab.host;
}

bool IsGrabPassSupported()
{
    return gGrab.host && gGrab.host->AreRenderTexturesEnabled() && gGraphicsCaps.npotLevel >= 1;
}

void ApplyGrabPass(int grabTextureName)
{
    GrabPassHost* host = gGrab.host;
    GrabPassHost::Camera camera;
    // Without a camera nothing is published, and the global property keeps its earlier value.
    if (!host || !host->GetCurrentCamera(camera))
        return;
    const int width = Round(camera.targetWidth);
    const int height = Round(camera.targetHeight);

    TexEnvTexture* texture;
    bool grab = true;
    if (grabTextureName == -1)
    {
        // Each unnamed grab gives back the previous texture and copies the screen anew, so at most
        // one is held.
        if (gGrab.unnamed)
            host->ReleaseTemporaryTexture(gGrab.unnamed);
        gGrab.unnamed = host->GetTemporaryTexture(width, height, kGrabDepthFormat, kGrabColorFormat);
        texture = gGrab.unnamed;
    }
    else
    {
        texture = NamedGrabTexture(*host, grabTextureName, width, height, grab);
    }
    if (!texture)
        return;

    // The texel size flip and the projection must use the same answer, or the image would be
    // sampled upside down.
    const bool keepsRowOrder = host->GrabKeepsRowOrder();
    if (grab)
    {
        host->GrabPixels(texture, Round(camera.pixelX), Round(camera.pixelY), Round(camera.pixelWidth),
                         Round(camera.pixelHeight));
        if (!keepsRowOrder)
            host->FlipTexelSizeY(texture);
    }
    // Also runs when a named texture is reused, so the projection follows the camera of this call.
    host->SetFilterMode(texture, kTexFilterBilinear);
    const int name = grabTextureName == -1 ? Property("_GrabTexture") : grabTextureName;
    TexEnv* env = GetGlobalProperties().SetTexture(FastPropertyName(name), texture);
    env->ResetTransform();
    env->SetMatrix(GrabProjection(camera.projection, keepsRowOrder));
    env->SetTexGen(kTexGenEyeLinear);
}

void ReleaseGrabTextures()
{
    GrabPassHost* host = gGrab.host;
    if (host && gGrab.unnamed)
        host->ReleaseTemporaryTexture(gGrab.unnamed);
    // Forgetting the pointers, even without a host, keeps a second call from releasing a texture
    // twice.
    gGrab.unnamed = nullptr;
    for (const NamedGrab& grab : gGrab.named)
    {
        if (host && grab.texture)
            host->ReleaseTemporaryTexture(grab.texture);
    }
    gGrab.named.clear();
}
} // namespace Tintlore

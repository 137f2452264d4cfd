#pragma once
// Grab passes: the current camera's screen region copied into a temporary
// render texture and published as a global texture property ("_GrabTexture",
// or the pass's own name), with a projection that maps it onto the screen. A
// named grab copies the screen once per camera rendering; every grab texture
// goes back to the pool when the camera finishes (ReleaseGrabTextures).
//
// Cameras, render textures and their pool sit above this library: they
// install a GrabPassHost. Without one, grab passes are unsupported and draw
// nothing. Main thread only.
#include "Runtime/MathTypes/Matrix4x4.h"

class TexEnvTexture;

namespace Tintlore
{
class GrabPassHost
{
public:
    struct Camera
    {
        // The active render texture's size, or the camera's screen viewport size.
        float targetWidth;
        float targetHeight;
        // The camera's pixel rectangle in the current frame.
        float pixelX, pixelY, pixelWidth, pixelHeight;
        Matrix4x4f projection;
    };

    virtual ~GrabPassHost() {}

    virtual bool AreRenderTexturesEnabled() = 0;
    // False when no camera is rendering.
    virtual bool GetCurrentCamera(Camera& camera) = 0;
    // A temporary render texture from the pool, or null.
    virtual TexEnvTexture* GetTemporaryTexture(int width, int height, int depthFormat, int colorFormat) = 0;
    virtual void ReleaseTemporaryTexture(TexEnvTexture* texture) = 0;
    // Copies the frame's rectangle into the texture.
    virtual void GrabPixels(TexEnvTexture* texture, int x, int y, int width, int height) = 0;
    // Whether grabbed images keep the screen's row order (the device's render-target orientation).
    virtual bool GrabKeepsRowOrder() = 0;
    // Makes the texture's vertical texel size negative when it is positive.
    virtual void FlipTexelSizeY(TexEnvTexture* texture) = 0;
    virtual void SetFilterMode(TexEnvTexture* texture, int filterMode) = 0;
};

// Null uninstalls; the grab textures still held are dropped without going back to a pool.
void SetGrabPassHost(GrabPassHost* host);
GrabPassHost* GetGrabPassHost();

bool IsGrabPassSupported();
// Grabs for a pass with this grab-texture property (-1: the unnamed "_GrabTexture").
void ApplyGrabPass(int grabTextureName);
void ReleaseGrabTextures();
} // namespace Tintlore

#pragma once
// The headless device of the tests that draw: one 64 x 64 surface for the
// whole process, a fresh device per test over it (probed on the driver itself
// or through a capability profile) with a call recorder between the device and
// GL, and a pixel camera. Header-only so that the fixtures of other test
// binaries use the same set-up.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "Runtime/GfxDevice/opengles/GLESCallRecorder.h"
#include "Runtime/GfxDevice/opengles/GLESCapabilityProfile.h"
#include "Runtime/GfxDevice/opengles/GLESDispatch.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/HeadlessSurfaceGLES.h"
#include "Runtime/MathTypes/Matrix4x4.h"

enum
{
    kTestSurfaceSize = 64
};

inline HeadlessSurfaceGLES& GetTestSurface()
{
    static HeadlessSurfaceGLES* surface = HeadlessSurfaceGLES::Create(kTestSurfaceSize, kTestSurfaceSize);
    if (!surface)
    {
        ADD_FAILURE() << "no headless OpenGL ES 1.1 surface";
        std::abort();
    }
    return *surface;
}

// A device over the test surface, made the current device; errors left by
// earlier GL use are cleared first. Profile null probes the driver itself.
inline GfxDeviceGLES* CreateTestDevice(const GLESProfileDescription* profile, GLESCallRecorder& recorder,
                                       std::unique_ptr<GLESCapabilityProfile>& profileScope)
{
    HeadlessSurfaceGLES& surface = GetTestSurface();
    surface.MakeCurrent();
    if (!gGL)
        SetGLESDispatch(nullptr);
    while (gGL->glGetError() != GL_NO_ERROR)
    {
    }
    gGL->glBindFramebufferOES(GL_FRAMEBUFFER_OES, surface.GetFramebuffer());
    if (profile)
    {
        profileScope = std::make_unique<GLESCapabilityProfile>(*profile);
        profileScope->Begin();
    }
    recorder.Begin();
    gGraphicsCaps = GraphicsCaps();
    GfxDeviceGLES* device = CreateGfxDeviceGLES(&surface);
    gGfxDevice = device;
    recorder.Reset();
    return device;
}

// Nothing the device did may leave a GL error behind.
inline void DestroyTestDevice(GfxDeviceGLES*& device, GLESCallRecorder& recorder,
                              std::unique_ptr<GLESCapabilityProfile>& profileScope)
{
    if (device)
    {
        EXPECT_EQ(GLenum(GL_NO_ERROR), gGL->glGetError());
    }
    delete device;
    device = nullptr;
    gGfxDevice = nullptr;
    recorder.End();
    if (profileScope)
        profileScope->End();
    profileScope.reset();
    gGraphicsCaps = GraphicsCaps();
}

// Viewport and orthographic projection in pixels over the whole surface;
// nothing culled, blended or depth tested; cleared to black.
inline void SetUpPixelCamera(GfxDeviceGLES& device)
{
    device.SetViewport(0, 0, kTestSurfaceSize, kTestSurfaceSize);
    Matrix4x4f projection;
    projection.SetOrtho(0.0f, kTestSurfaceSize, 0.0f, kTestSurfaceSize, -1.0f, 1.0f);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f::identity);
    GfxBlendState blend;
    device.SetBlendState(device.CreateBlendState(blend), 0.0f);
    GfxDepthState depth;
    depth.depthFunc = kFuncDisabled;
    depth.depthWrite = false;
    device.SetDepthState(device.CreateDepthState(depth));
    GfxRasterState raster;
    raster.cullMode = kCullOff;
    device.SetRasterState(device.CreateRasterState(raster));
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    device.Clear(kGfxClearColor | kGfxClearDepth, black, 1.0f, 0);
}

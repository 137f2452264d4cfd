#pragma once
// Fixtures for the device tests: one headless 64 x 64 GL surface for the whole
// process, a fresh device per test (probed on the driver itself or through the
// PowerVR capability profile), a call recorder between the device and GL, and
// a log capture that keeps the probe's console lines out of the test output.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/opengles/Tests/TestDevice.h"
#include "Runtime/GfxDevice/opengles/TextureStageSource.h"
#include "Tests/Support/LogCapture.h"

class GfxDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override { CreateDevice(nullptr); }
    void TearDown() override;

    // A profile (or null for the driver itself) through which the device is probed and runs.
    void CreateDevice(const GLESProfileDescription* profile);
    // The GL calls the action makes, as text lines.
    std::vector<std::string> Record(const std::function<void()>& action);
    // How many GL calls the action makes.
    int CountCalls(const std::function<void()>& action);

    // Camera for pixel tests: 64 x 64 viewport, x and y in pixels, nothing culled or blended.
    void SetUpPixelCamera();
    // RGBA bytes of one pixel of the surface.
    std::vector<int> ReadPixel(int x, int y);
    // A 2 x 2 texture of one colour, nearest sampling; answers its name.
    int MakeSolidTexture(UInt8 r, UInt8 g, UInt8 b, UInt8 a);

    GfxDeviceGLES& Device() { return *m_Device; }

    LogCapture m_Log;
    GLESCallRecorder m_Recorder;
    std::unique_ptr<GLESCapabilityProfile> m_Profile;
    GfxDeviceGLES* m_Device = nullptr;
};

// The same fixture with the device probed through the PowerVR profile.
class PowerVRDeviceTest : public GfxDeviceTest
{
protected:
    void SetUp() override { CreateDevice(&GetPowerVRProfileDescription()); }
};

// Texture stages as a pass would hand them over.
struct FakeStage
{
    UInt32 colorCombiner = 0x01010000;
    UInt32 alphaCombiner = 0x01050004;
    int textureID = 0;
    int dimension = 2;
    int texGen = 0;
    bool hasConstant = false;
    ColorRGBAf constant;
};

inline FakeStage MakeStage(UInt32 colorCombiner, UInt32 alphaCombiner, int textureID)
{
    FakeStage stage;
    stage.colorCombiner = colorCombiner;
    stage.alphaCombiner = alphaCombiner;
    stage.textureID = textureID;
    return stage;
}

class FakeStages : public TextureStageSource
{
public:
    std::vector<FakeStage> stages;

    UInt32 GetColorCombiner(int stage) const override { return stages[stage].colorCombiner; }
    UInt32 GetAlphaCombiner(int stage) const override { return stages[stage].alphaCombiner; }
    void GetTextureInfo(int stage, const Tintlore::PropertySheet*, int& dimension, int& texGen) const override
    {
        dimension = stages[stage].dimension;
        texGen = stages[stage].texGen;
    }
    void ApplyStage(int stage, const Tintlore::PropertySheet*, GfxDeviceGLES& device) const override
    {
        const FakeStage& s = stages[stage];
        device.SetTexture(stage, s.textureID, s.dimension);
        device.SetTextureTransform(stage, s.dimension, s.texGen, true, nullptr);
        device.SetTextureBias(stage, 0.0f);
    }
    bool GetConstantColor(int stage, const Tintlore::PropertySheet*, ColorRGBAf& color) const override
    {
        color = stages[stage].constant;
        return stages[stage].hasConstant;
    }
};

// Combiner descriptor from its four bytes, highest first.
inline UInt32 Combiner(UInt32 scale, UInt32 argument0, UInt32 operation, UInt32 argument1)
{
    return scale << 24 | argument0 << 16 | operation << 8 | argument1;
}

// One recorded call as the call recorder prints it: GL("glEnable", GL_BLEND).
template <typename... Args> std::string GL(const char* function, Args... args)
{
    return FormatGLCall(function, args...);
}

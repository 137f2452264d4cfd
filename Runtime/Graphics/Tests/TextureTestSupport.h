#pragma once
// Fixtures for the texture tests: the build's classes registered, textures
// made through the registry and destroyed at the end, and on request a
// headless GL device (probed on the driver or through the PowerVR profile)
// with a call recorder between it and GL. Also small PNG and JPEG writers
// for decoder inputs.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/InstanceID.h"
#include "Runtime/GfxDevice/opengles/GLESCallRecorder.h"
#include "Runtime/GfxDevice/opengles/GLESCapabilityProfile.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Tests/Support/LogCapture.h"

class TextureTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A device for the rest of the test; profile null probes the driver itself.
    void CreateDevice(const GLESProfileDescription* profile = nullptr);
    template <class T = Texture2D> T* NewTexture()
    {
        T* texture = static_cast<T*>(CreateObjectFromClassID(T::kClassID, 0, nullptr, kCreateObjectDefault));
        texture->Reset();
        m_Objects.push_back(texture->GetInstanceID());
        return texture;
    }
    // Recorded lines of one GL function while the action runs.
    std::vector<std::string> RecordCalls(const char* function, const std::function<void()>& action);
    // RGBA of a colour-renderable GPU texture, rows bottom-up.
    std::vector<UInt8> ReadBack(int textureID, int width, int height);

    LogCapture m_Log;
    GLESCallRecorder m_Recorder;
    std::unique_ptr<GLESCapabilityProfile> m_Profile;
    GfxDeviceGLES* m_Device = nullptr;
    std::vector<SInt32> m_Objects;
};

// PNG bytes written by libpng: rows given top first as the file stores them.
struct PngDescription
{
    int width = 0;
    int height = 0;
    int colorType = 6; // PNG_COLOR_TYPE_RGB_ALPHA
    int bitDepth = 8;
    std::vector<UInt8> rows;         // packed rows, top first
    std::vector<UInt8> palette;      // RGB triples
    std::vector<UInt8> paletteAlpha; // tRNS of a palette image
    double gamma = 0.0;              // a gAMA chunk when above 0
    bool interlaced = false;
};
std::vector<UInt8> WritePng(const PngDescription& description);

// Baseline JPEG of RGB (components 3) or greyscale (1) rows, top first.
std::vector<UInt8> WriteJpeg(int width, int height, int components, const std::vector<UInt8>& rows,
                             int quality);

#pragma once
// Shared set-up of the server-data tests: a temporary home folder (Documents
// for the archives), neutral session hooks, and a run loop driven until a
// condition holds.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <gtest/gtest.h>
#include <unistd.h>

#include "AmbrelSDK/ServerData/FetchManager.h"
#include "AmbrelSDK/ServerData/ServerImage.h"
#include "AmbrelSDK/ServerData/ServerDataSessionHooks.h"
#include "Platform/DeviceProfile.h"
#include "Platform/RunLoop.h"

// A PNG of a solid colour (premultiplied ARGB), or of a gradient when the colour is 0.
inline std::string TestPng(int width, int height, uint32_t argb = 0)
{
    ServerImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(size_t(width * height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.pixels[size_t(y * width + x)] =
                argb != 0 ? argb : 0xFF000000u | uint32_t(x * 255 / width) << 16 | uint32_t(y * 255 / height) << 8 | 0x40u;
    std::vector<uint8_t> bytes;
    EncodeServerImageAsPNG(image, bytes);
    return std::string(bytes.begin(), bytes.end());
}

class ServerDataTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Profile = GetDeviceProfile();
        char folder[] = "/tmp/serverdata-test-XXXXXX";
        m_Home = mkdtemp(folder);
        DeviceProfile profile = m_Profile;
        profile.SetHomeFolder(m_Home);
        SetDeviceProfile(profile);
        ServerDataSessionHooks hooks;
        hooks.getReachability = [] { return int(kReachabilityWifi); };
        hooks.isUserLoggedIn = [] { return true; };
        hooks.isUserTOSAccepted = [] { return true; };
        SetServerDataSessionHooks(hooks);
    }
    void TearDown() override
    {
        QVFetchManager::releaseSharedInstance();
        RunUntil([] { return false; }, 0.05);
        SetServerDataSessionHooks(ServerDataSessionHooks());
        SetDeviceProfile(m_Profile);
        std::error_code ignored;
        std::filesystem::remove_all(m_Home, ignored);
    }

    // Runs the run loop until the condition holds or the time is up; answers the condition.
    static bool RunUntil(const std::function<bool()>& condition, double seconds = 5.0)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(int64_t(seconds * 1000));
        while (std::chrono::steady_clock::now() < deadline)
        {
            RunMainRunLoopOnce();
            if (condition())
                return true;
            usleep(1000);
        }
        return condition();
    }

    std::string Documents() const { return m_Home + "/Documents"; }

    DeviceProfile m_Profile;
    std::string m_Home;
};

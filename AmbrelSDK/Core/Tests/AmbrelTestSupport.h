#pragma once
// A fixture for the SDK's tests: a fresh home folder (Documents, Library), an
// in-memory preferences store, test settings, a fake clock for the run loop,
// captured log lines, and every SDK singleton and hook forgotten afterwards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "AmbrelSDK/Core/AmbrelGameServices.h"
#include "AmbrelSDK/Core/AmbrelSession.h"
#include "AmbrelSDK/Core/QVDataStore.h"
#include "AmbrelSDK/Core/QVLog.h"
#include "AmbrelSDK/Core/QVLoginHandler.h"
#include "AmbrelSDK/Core/QVPrivateSession.h"
#include "AmbrelSDK/Core/QVSessionServices.h"
#include "AmbrelSDK/Core/QVSettings.h"
#include "Platform/Clock.h"
#include "Platform/DeviceProfile.h"
#include "Platform/RunLoop.h"
#include "Platform/UserDefaults.h"
#include "Tests/Support/TempFolder.h"

inline std::vector<std::string>& AmbrelLogLines()
{
    static std::vector<std::string> lines;
    return lines;
}

inline void AmbrelCaptureLog(const std::string& line)
{
    AmbrelLogLines().push_back(line);
}

// An outbox that counts what it is asked.
struct CountingOutbox : QVOutbox
{
    int starts = 0;
    int retries = 0;
    void StartPosting() override { ++starts; }
    void RetryAllPosts() override { ++retries; }
};

constexpr const char* kTestSettingsJSON =
    R"({"appId":"1234567890","secretKey":"abcdefghijklmnopqrstuvwxyz0123","signingConstant1":"constantone",)"
    R"("signingConstant2":"consta","theme":"testtheme","productIds":["p1","p2","p3"],)"
    R"("baseURL":"https://sdk.example.test:8443/api/"})";

class AmbrelTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        DeviceProfile profile = GetDeviceProfile();
        profile.SetHomeFolder(m_Folder);
        profile.SetMachine("iPhone3,1");
        m_Profile = std::make_unique<ScopedDeviceProfile>(profile);
        m_Defaults = std::make_unique<UserDefaults>(std::string());
        m_ScopedDefaults = std::make_unique<ScopedStandardUserDefaults>(*m_Defaults);
        m_Time = std::make_unique<ScopedTimeSource>(m_Clock);
        QVSettings settings;
        std::string problem;
        EXPECT_TRUE(QVSettings::LoadFromJSON(kTestSettingsJSON, settings, problem)) << problem;
        SetQVSettings(settings);
        AmbrelLogLines().clear();
        m_PreviousSink = SetQVLogSink(&AmbrelCaptureLog);
        setenv("ZORVA_DEVICE_ID", "device-0001", 1);
        unsetenv("ZORVA_REACHABILITY");
        ForgetSingletons();
    }

    void TearDown() override
    {
        ForgetSingletons();
        SetQVLogSink(m_PreviousSink);
        unsetenv("ZORVA_DEVICE_ID");
        unsetenv("ZORVA_REACHABILITY");
        m_Time.reset();
        m_ScopedDefaults.reset();
        m_Defaults.reset();
        m_Profile.reset();
        TempFolderTest::TearDown();
    }

    static void ForgetSingletons()
    {
        QVPrivateSession::ReleaseSharedInstance();
        QVLoginHandler::ReleaseSharedInstance();
        QVDataStore::ReleaseSharedInstance();
        ResetQVSessionServicesForTests();
        InstallAmbrelSessionHooks(AmbrelSessionHooks());
        InstallAmbrelGameServices(AmbrelGameServices());
        QVPrivateSession::SetNowFunctionForTests(nullptr);
        QVLoginHandler::SetNowFunctionForTests(nullptr);
        QVDataStore::SetNowFunctionForTests(nullptr);
    }

    // Installs two counting outboxes as the session's post managers.
    void InstallOutboxes()
    {
        QVSessionServices services;
        services.makePostManager = [this]() { return m_PostManager; };
        services.makeGameCenterPostManager = [this]() { return m_GameCenterPostManager; };
        InstallQVSessionServices(services);
    }

    // Moves the fake clock on and runs the run loop once.
    void Advance(double seconds)
    {
        m_Clock.AdvanceSeconds(seconds);
        RunMainRunLoopOnce();
    }

    int CountLines(const std::string& part) const
    {
        int count = 0;
        for (const std::string& line : AmbrelLogLines())
            count += line.find(part) != std::string::npos;
        return count;
    }

    std::string Text(const std::string& key) const
    {
        UserDefaultsValue value;
        return m_Defaults->Get(key, value) && value.kind == UserDefaultsValue::kText ? value.text : "<none>";
    }

    FakeTimeSource m_Clock;
    std::unique_ptr<ScopedTimeSource> m_Time;
    std::unique_ptr<ScopedDeviceProfile> m_Profile;
    std::unique_ptr<UserDefaults> m_Defaults;
    std::unique_ptr<ScopedStandardUserDefaults> m_ScopedDefaults;
    std::shared_ptr<CountingOutbox> m_PostManager = std::make_shared<CountingOutbox>();
    std::shared_ptr<CountingOutbox> m_GameCenterPostManager = std::make_shared<CountingOutbox>();
    QVLogSink* m_PreviousSink = nullptr;
};

#pragma once
// The game services' fixture: the SDK fixture with the game services
// installed, a session started with the test settings, reports collected
// from an outbox that never sends, a settable clock for stamps and the
// Pacific day, and the Game Center and store stand-ins read from files of
// the test's own.
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "AmbrelSDK/Core/Tests/AmbrelTestSupport.h"
#include "AmbrelSDK/GameServices/GameServices.h"
#include "AmbrelSDK/GameServices/GameServicesSupport.h"
#include "AmbrelSDK/ServerData/AmbrelServerDataServices.h"
#include "AmbrelSDK/ServerData/FetchManager.h"
#include "AmbrelSDK/ServerData/PostManager.h"
#include "AmbrelSDK/ServerData/ServerDataSessionHooks.h"
#include "Tools/AmbrelServiceDouble/GameServiceEndpoints.h"
#include "Platform/GameCenter.h"
#include "Platform/Store.h"

class GameServicesTest : public AmbrelTest
{
protected:
    static double& Now()
    {
        static double now = 0;
        return now;
    }

    void SetUp() override
    {
        AmbrelTest::SetUp();
        unsetenv("ZORVA_GAMECENTER");
        unsetenv("ZORVA_STORE");
        ReloadGameCenter();
        ReloadStore();
        Now() = 1797500000.0; // 2026-12-17 around 08:53 UTC
        SetQVGameServicesNowForTests([] { return Now(); });
        InstallAmbrelServerDataServices();
        ResetQVSessionServicesForTests();
        InstallAmbrelGameServicesHooks();
        m_Outbox = std::make_unique<QVAsyncPostManager>();
        GetQVGameServicesHooks().postManager = [this] { return m_Outbox.get(); };
        GetQVGameServicesHooks().presentPopup = [this](const std::string& title, const std::string& body)
        { m_Popups.push_back(title + ": " + body); };
        StartSession();
    }

    void TearDown() override
    {
        ReleaseAmbrelGameServicesForTests();
        QVFetchManager::releaseSharedInstance();
        m_Outbox.reset();
        QVPrivateSession::ReleaseSharedInstance();
        GetQVGameServicesHooks() = QVGameServicesHooks();
        SetQVGameServicesNowForTests(nullptr);
        SetServerDataSessionHooks(ServerDataSessionHooks());
        unsetenv("ZORVA_GAMECENTER");
        unsetenv("ZORVA_STORE");
        ReloadGameCenter();
        ReloadStore();
        m_Double.reset();
        AmbrelTest::TearDown();
    }

    void StartSession()
    {
        const QVSettings& settings = GetQVSettings();
        QVPrivateSession::SharedInstance()->SessionActivated(settings.GetAppId(), nullptr, 1.0,
                                                             settings.GetTheme(), settings.GetSecretKey());
    }

    DoubleSigning Secrets() const
    {
        const QVSettings& settings = GetQVSettings();
        return {settings.GetAppId(), settings.GetSecretKey(), settings.GetSigningConstant1(),
                settings.GetSigningConstant2()};
    }

    // The URLs queued since the last call (the outbox is emptied).
    std::vector<std::string> Sent()
    {
        std::vector<std::string> urls;
        for (const ServerDataRef& post : m_Outbox->outbox())
            urls.push_back(post->_url);
        m_Outbox->clearData();
        return urls;
    }

    // The Game Center stand-in from these lines, with support switched on by setting 5.
    void UseGameCenter(const std::string& lines, bool support = true)
    {
        const std::string path = PathOf("gamecenter.txt");
        std::ofstream(path) << lines;
        setenv("ZORVA_GAMECENTER", path.c_str(), 1);
        ReloadGameCenter();
        QVGameCenterSession::sharedInstance().registerForGameCenterNotifications();
        QVPrivateSession::SharedInstance()->ActivateAmbrelSetting(kAmbrelSettingGameCenterSupport,
                                                                  support ? QVValue("YES") : QVValue());
    }

    void UseStore(const std::string& lines)
    {
        const std::string path = PathOf("store.txt");
        std::ofstream(path) << lines;
        setenv("ZORVA_STORE", path.c_str(), 1);
        ReloadStore();
    }

    // A service double with the game endpoints as the SDK's server, reached over Wi-Fi by a signed-in user.
    void UseServiceDouble()
    {
        m_Double = std::make_unique<ServiceDouble>(false, 60.0);
        ASSERT_TRUE(m_Double->IsListening());
        m_Endpoints = std::make_unique<GameServiceEndpoints>(Secrets());
        m_Endpoints->Attach(*m_Double);
        QVSettings settings = GetQVSettings();
        settings.SetBaseURL(m_Double->Base());
        SetQVSettings(settings);
        setenv("ZORVA_REACHABILITY", "wifi", 1);
        QVLoginHandler::SharedInstance()->SetActivatedUiProxy(true);
        QVPrivateSession::ReleaseSharedInstance();
        StartSession();
    }

    // Runs the run loop until the condition holds (at most seconds of wall time).
    static bool RunUntil(const std::function<bool()>& condition, double seconds = 5.0)
    {
        for (int i = 0; i < int(seconds * 1000); ++i)
        {
            RunMainRunLoopOnce();
            if (condition())
                return true;
            usleep(1000);
        }
        return condition();
    }

    std::vector<DoubleRequest> RequestsTo(const std::string& path) const
    {
        std::vector<DoubleRequest> found;
        for (const DoubleRequest& request : m_Double->Requests())
            if (request.target.compare(0, path.size() + 1, "/" + path) == 0)
                found.push_back(request);
        return found;
    }

    std::unique_ptr<QVAsyncPostManager> m_Outbox;
    std::vector<std::string> m_Popups;
    std::unique_ptr<ServiceDouble> m_Double;
    std::unique_ptr<GameServiceEndpoints> m_Endpoints;
};

#pragma once
// What the movie and web-view tests share: a manager table with the build
// settings (the player's pause needs them), a root view controller on the
// application's window, and a clock that moves only when told.
#include <gtest/gtest.h>

#include "Platform/Clock.h"
#include "Platform/PlatformViews.h"
#include "PlatformDependent/iPhonePlayer/PlatformPlayerHooks.h"
#include "PlatformDependent/iPhonePlayer/ScreenManager.h"
#include "Runtime/DeviceInput/Tests/ManagerTestSupport.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/PlayerLevelLoading.h"
#include "Runtime/Utilities/DeviceInfo.h"
#include "Tests/Support/TempFolder.h"

void RegisterClass_BuildSettings();

class OverlayTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        RegisterClassesForTests({&RegisterClass_BuildSettings});
        SetGameManager(kBuildSettings, CreateForTests<BuildSettings>());
        m_ClockScope = std::make_unique<ScopedTimeSource>(m_Clock);
        // Each test's clock starts near the real one: moved on by more every time,
        // the process's start and any movie an earlier test ended lie well behind.
        static double lead = 0.0;
        GetTimeSinceStartup();
        lead += 1000.0;
        m_Clock.AdvanceSeconds(lead);
        GetApplicationWindow().SetRootViewController(&m_Root);
        GetApplicationWindow().ResignKey();
        InitScreenManager();
        SetPlayerPauseStateDirectly(0);
        SetPlayerPauseHook(&SetPlayerPause);
    }
    void TearDown() override
    {
        SetPlayerPauseStateDirectly(0);
        GetApplicationWindow().SetRootViewController(nullptr);
        DestroyAllLiveObjectsForTests();
        m_ClockScope.reset();
        TempFolderTest::TearDown();
    }

    FakeTimeSource m_Clock;
    std::unique_ptr<ScopedTimeSource> m_ClockScope;
    PlatformViewController m_Root;
};

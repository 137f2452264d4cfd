#pragma once
// Whether the SDK interface was ever opened on this device (the SDK's notion of
// a signed-in player) and whether the user accepted the terms, both kept in
// the data store across runs and gating the outboxes; and the day window of
// interface openings. Watches fetch notifications for the terms' outcome.
// Main thread only.
#include "Platform/NotificationCenter.h"

class QVLoginHandler
{
public:
    static QVLoginHandler* SharedInstance();
    static bool CheckForSharedInstance();
    static void ReleaseSharedInstance();

    bool ActivatedUiProxy();
    void SetActivatedUiProxy(bool value);
    bool TosAcceptedProxy();
    void SetTosAcceptedProxy(bool value);
    bool IsUserLoggedIn() { return ActivatedUiProxy(); }
    bool IsUserTOSAccepted() { return TosAcceptedProxy(); }

    void UiHasBeenActivated();
    void TosWereAccepted();
    void TosWereDeclined();
    void FetchUpdateNotification(const PlatformNotification& notification);
    void KickOffRetryOnCommsManagers();
    void UserWasSwitched();
    void UserWasSignedOut();

    bool IsFirstUiActivationToday();
    void SetIsFirstUiActivationToday(bool value);

    // Seconds since 2001-01-01 UTC (tests replace it).
    typedef double NowFunction();
    static void SetNowFunctionForTests(NowFunction* now);

    ~QVLoginHandler();

private:
    QVLoginHandler();
    bool GetCachedBool(int& cache, const char* key);
    void SetCachedBool(bool value, int& cache, const char* key);

    int m_ActivatedUiCache = 0; // 0 not read, 1 NO, 2 YES
    int m_TosAcceptedCache = 0;
};

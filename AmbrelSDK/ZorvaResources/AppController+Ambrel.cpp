/*
 * Carries text commands from a game's scripts to the SDK, and the SDK's reports back, with the
 * user defaults as the shared mailbox. The launch hook clears old entries, starts the engine,
 * opens the session and schedules a timer; each tick takes the stored text, splits it into
 * commands and fields, and runs the matching row of a command table. Delegate callbacks go the
 * other way and write text or JSON under keys the scripts read. Commands that open the interface
 * pause the game through one replaceable function, and the closing resumes it. Launch has to run
 * first, because it creates the session and the timer.
 */
#include "AmbrelSDK/ZorvaResources/AppController+Ambrel.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

#include "AmbrelSDK/Core/AmbrelGameServices.h"
#include "AmbrelSDK/Core/QVLog.h"
#include "AmbrelSDK/Core/QVLoginHandler.h"
#include "AmbrelSDK/Core/QVPrivateSession.h"
#include "AmbrelSDK/Core/QVSettings.h"
#include "AmbrelSDK/Core/QVPullTabClosing.h"
#include "Classes/AppController.h"
#include "Classes/iPhonePlayerInit.h"
#include "Platform/Application.h"
#include "Platform/DeviceOrientation.h"
#include "Platform/NotificationCenter.h"
#include "Platform/PlatformAlertView.h"
#include "Platform/RunLoop.h"
#include "Platform/UserDefaults.h"

namespace
{
const char* const kCommands = "QVCommands";
const char* const kQuery = "QVCommandWithReturn";
// Receives the "YES" or "NO" that the observer set in ObserveQuery writes as its answer.
const char* const kResult = "Result";
const char* const kCommandSeparator = "!<->!";
const char* const kLeaderboardTypeKey = "QVLeaderboardType";

// Where each of a leaderboard's lists is written for the scripts.
struct LeaderboardKey
{
    // Serves twice: as the name passed to the leaderboardList service and as the member name in
    // the combined JSON object.
    const char* list;
    const char* key;
};
// The order matters: AmbrelLeaderboardUpdated stops at the first missing list, so a gap in
// "top20_friends" also empties the two rows after it.
const LeaderboardKey kLeaderboardKeys[] = {
    {"top20", "QVLeaderboardTop20"},
    {"top20_friends", "QVLeaderboardTop20Friends"},
    {"top20_random", "QVLeaderboardRandom20"},
    {"current_user", "QVLeaderboardCurrentUser"},
};
const char* const kUnreachableTitle = "Service";
const char* const kUnreachableMessage = "The game's online service cannot be reached.";

// Never null, since SetAmbrelPauseFunction turns null into the default; callers therefore invoke
// it without a test.
AmbrelPauseFunction* gPause = &SetApplicationPaused;

// No value means the parameter was not sent, which differs from an empty one: in "X|a||b" the
// second parameter is present and empty.
typedef std::optional<std::string> Field;

UserDefaults& Defaults()
{
    return GetStandardUserDefaults();
}

void Write(const char* key, const std::string& value)
{
    Defaults().SetText(key, value);
}

// A missing field reads as false, so optional switches need no test in the handlers.
bool Flag(const Field& field)
{
    return field && QVValue(*field).BoolValue();
}

int Int(const Field& field)
{
    return field ? QVValue(*field).IntValue() : 0;
}

double FloatWidened(const Field& field)
{
    return field ? double(QVValue(*field).FloatValue()) : 0.0;
}

double Double(const Field& field)
{
    return field ? QVValue(*field).DoubleValue() : 0.0;
}

// For "%s" in log lines: a missing field gives a printable word instead of a null pointer. The
// pointer belongs to the field's string, so it must not be kept beyond the field's life.
const char* Text(const Field& field)
{
    return field ? field->c_str() : "(null)";
}

// The parsed value can be of another kind than the caller wants, so a caller that needs an array
// has to check for one, as SetLockedGoods does.
QVValue Json(const Field& field)
{
    return AmbrelSession::ConvertDataStringToObject(field);
}

// A value that cannot be converted becomes empty text, the same text the delegate methods write to
// report a failure.
std::string JsonText(const QVValue& value)
{
    return AmbrelSession::ConvertToString(value).value_or(std::string());
}

// The entries are optional functions, so each use in this code tests the entry before calling it;
// a new use should do the same.
const AmbrelGameServices& Services()
{
    return GetAmbrelGameServices();
}

// As with Services, an entry may be unset and is tested before the call; a command whose hook is
// unset then does nothing.
const AmbrelSessionHooks& Hooks()
{
    return GetAmbrelSessionHooks();
}

// One command the scripts can send. RunCommand finds the row by keyword, checks the field count
// and calls run with an array of five fields, where p[0] is the first field after the keyword.
struct CommandRow
{
    // Compared exactly and with case, so the spelling in the table is the one the scripts must
    // send.
    const char* keyword;
    // Does not count the keyword itself: a row with 3 here expects four fields in the command.
    int parameters;
    // Logged for any mismatch, whether there are too few fields or too many.
    const char* countReport;
    // A plain function pointer, so the lambdas in the table cannot capture; whatever a handler
    // needs comes through the bridge, the fields or globals.
    void (*run)(AmbrelAppBridge& bridge, const Field* p);
};

void OpenUiOfType(int type)
{
    typedef void (*Opener)();
    // The position is the number the scripts send: 0 opens the interface itself, 3 the
    // leaderboards, 11 the friend invitations. Reordering would silently change what existing
    // scripts open, so new entries belong at the end.
    static const Opener kOpeners[] = {
        &AmbrelSession::ActivateAmbrelUI,
        &AmbrelSession::ActivateAmbrelUIAtProfile,
        &AmbrelSession::ActivateAmbrelUIAtChallenges,
        &AmbrelSession::ActivateAmbrelUIAtLeaderboards,
        &AmbrelSession::ActivateAmbrelUIAtAchievements,
        &AmbrelSession::ActivateAmbrelUIAtAddFriends,
        &AmbrelSession::ActivateAmbrelUIAtSettings,
        &AmbrelSession::ActivateAmbrelUIAtGifting,
        &AmbrelSession::ActivateAmbrelUIAtVirtualGoods,
        &AmbrelSession::ActivateAmbrelUIAtVirtualCurrencies,
        &AmbrelSession::ActivateAmbrelUIAtFindFriends,
        &AmbrelSession::ActivateAmbrelUIAtInviteFriends,
        &AmbrelSession::ActivateAmbrelUIAtGiftsAndMarket,
    };
    // The size is cast to int so that the comparison stays signed. A bad type only logs and
    // returns, and PauseAndOpen then sees that nothing opened.
    if (type < 0 || type >= int(std::size(kOpeners)))
    {
        QVLog("Ambrel Error: [Ambrel] unsupported UI type in cmdActivateUiWithType");
        return;
    }
    kOpeners[type]();
}

// The player is paused before the session is asked to show anything, and stays
// paused only while something of the SDK's is on screen whose closing resumes
// it: an opening that shows nothing (a type out of range, a session that never
// started, a theme without the skins) resumes the game at once. Without a
// started session the player is told that the service is out of reach.
void PauseAndOpen(AmbrelAppBridge& bridge, const std::function<void()>& open)
{
    gPause(true);
    // Runs to its end before the checks below, which look at what is active at that moment; an
    // opening that became active only later would count as not opened.
    open();
    // The full interface's closing resumes through ambrelUiDeactivated.
    if (AmbrelSession::IsAmbrelUIActive())
        return;
    if (AmbrelSession::IsAmbrelPullTabActive())
    {
        // A pull tab's closing does not reach ambrelUiDeactivated: it resumes
        // here, whichever command put the tab up.
        QVRunWhenPullTabClosesForGood([] { gPause(false); });
        return;
    }
    // Reached only when neither the full interface nor a pull tab is up, so no closing will come
    // later to resume the game.
    gPause(false);
    QVLog("[Ambrel] the interface did not open; the game goes on");
    QVPrivateSession* session = QVPrivateSession::SharedInstance();
    QVError error;
    // The alert is for a session that is absent or fails validation. With a valid session, for
    // instance after a type out of range, the game just resumes without one.
    if (session == nullptr || !session->ValidateSession(error))
        bridge.TellServiceUnreachable();
}

// Serves two commands, each of which passes nothing for the other half. Goods go before balances
// when both are given.
void PostGoodsAndBalances(const Field& goods, const Field& balances)
{
    QVLog("[Ambrel] PostVirtualGoodsAndBalances]");
    if (goods && Services().postGoods)
        Services().postGoods(Json(goods));
    if (balances && Services().postBalances)
        Services().postBalances(Json(balances));
}

// Searched from the top, and the first matching keyword wins, so a repeated keyword further down
// would never run. RunCommand turns away short commands, so a handler started by it can count on
// its declared parameters being present. For example, "ActivateUi|3" has one parameter, p[0] is
// "3", and the leaderboards open.
const CommandRow kCommandTable[] = {
    {"ActivateUi", 1, "[Ambrel] require 1 params on ActivateUi",
     [](AmbrelAppBridge& bridge, const Field* p) {
         const int type = Int(p[0]);
         PauseAndOpen(bridge, [type] { OpenUiOfType(type); });
     }},
    {"ActivateUiAtLeadboardWithId", 1, "[Ambrel] require 1 params on ActivateUiAtLeaderboardId",
     [](AmbrelAppBridge& bridge, const Field* p) {
         QVLog("[Ambrel] ActivateUiAtLeaderboardWithId %s", Text(p[0]));
         const std::string id = p[0].value_or(std::string());
         // The reference capture holds because PauseAndOpen calls the function before it returns;
         // it would dangle if the opening were ever deferred.
         PauseAndOpen(bridge, [&id] { AmbrelSession::ActivateAmbrelUIAtLeaderboardWithId(id); });
     }},
    {"DeactivateUi", 0, "[Ambrel] require 0 params on DeactivateUi",
     [](AmbrelAppBridge&, const Field*) {
         QVLog("[Ambrel] DeactivateUi");
         // Does not resume the game itself; that is left to AmbrelUiDeactivated, which the closing
         // of the full interface reaches.
         AmbrelSession::DeactivateAmbrelUI();
     }},
    {"ActivatePullTabUi", 3, "[Ambrel] require 3 params on ActivatePulltabUi",
     [](AmbrelAppBridge& bridge, const Field* p) {
         // Read outside the lambda, which captures it by reference along with p; both live until
         // PauseAndOpen returns.
         const int type = Int(p[0]);
         // Called with a pull tab already up too: the session traces the call
         // and counts its use.
         PauseAndOpen(bridge, [&] {
             if (type < 0 || type > 11)
                 QVLog("Ambrel Error: [Ambrel] unsupported UI type in cmdActivatePullTabUiWithType");
             else if (Hooks().activatePullTab)
                 Hooks().activatePullTab(type, p[1], Flag(p[2]));
         });
     }},
    {"ActivatePullTabUiAtLeadboardWithId", 3, "[Ambrel] require 3 params on ActivatePullTabUiAtLeaderboardId",
     [](AmbrelAppBridge&, const Field* p) {
         QVLog("[Ambrel] cmdActivatePullTabUiAtLeaderboardWithId");
         if (Hooks().activatePullTabOnLeaderboard)
             Hooks().activatePullTabOnLeaderboard(p[0], p[1], Flag(p[2]));
     }},
    {"ActivateAmbrelPullTabOn", 3, "[Ambrel] require 3 params on ActivateAmbrelPullTabOn",
     [](AmbrelAppBridge&, const Field* p) {
         QVLog("[Ambrel] activateAmbrelPullTabOn");
         if (Hooks().activatePullTabOn)
             Hooks().activatePullTabOn(Json(p[0]), p[1], Flag(p[2]));
     }},
    {"DeactivatePullTabUi", 0, "[Ambrel] require 0 param on DeactivatePullTabUi",
     [](AmbrelAppBridge&, const Field*) {
         QVLog("[Ambrel] DeactivatePullTab");
         if (Hooks().deactivatePullTab)
             Hooks().deactivatePullTab();
     }},
    {"ResetAmbrelPullTabState", 0, "[Ambrel] require 0 param on ResetAmbrelPullTabState",
     [](AmbrelAppBridge&, const Field*) {
         QVLog("[Ambrel] resetAmbrelPullTabState");
         if (Hooks().resetPullTabState)
             Hooks().resetPullTabState();
     }},
    {"PostChallengeResultForLastChallenge", 2, "[Ambrel] require 2 params on PostChallengeResultForLastChallenge",
     [](AmbrelAppBridge&, const Field* p) {
         const double result = FloatWidened(p[0]);
         QVLog("[Ambrel] PostChallengeResultForLastChallengeWithResult %f %d", result, Flag(p[1]));
         AmbrelSession::PostChallengeResultForLastChallenge(result, Flag(p[1]));
     }},
    {"PostAchievement", 5, "[Ambrel] require 5 params on PostAchievement",
     [](AmbrelAppBridge& bridge, const Field* p) {
         QVLog("[Ambrel] PostAchievementWithId %s obtained %d desc %s alwaysPopup %d Game Center ID %s", Text(p[0]),
               Flag(p[1]), Text(p[2]), Flag(p[3]), Text(p[4]));
         // The flag picks the overload. When it is off, the fifth parameter appears in the log
         // line above but is not passed to the session.
         if (bridge.IsGameCenterFlagOn())
             AmbrelSession::PostAchievement(p[0], Flag(p[1]), p[2], Flag(p[3]), p[4]);
         else
             AmbrelSession::PostAchievement(p[0], Flag(p[1]), p[2], Flag(p[3]));
     }},
    {"PostAchievementProgressWithId", 4, "[Ambrel] require 4 params on PostAchievementProgressWithId",
     [](AmbrelAppBridge&, const Field* p) {
         QVLog("[Ambrel] PostAchievementProgressWithId %s][gameCenterId %s][percentageComplete %f][achievementDescription "
               "%s]",
               Text(p[0]), Text(p[1]), Double(p[2]), Text(p[3]));
         AmbrelSession::PostAchievementProgress(p[0], p[1], Double(p[2]), p[3]);
     }},
    {"PostLeaderboardResult", 5, "[Ambrel] require 5 params on PostLeaderboardResult",
     [](AmbrelAppBridge& bridge, const Field* p) {
         const double result = FloatWidened(p[1]);
         QVLog("[Ambrel] PostLeaderboardResultWithId %s result %f lowestvalue %d Game Center ID %s", Text(p[0]), result,
               Flag(p[2]), Text(p[3]));
         // The two calls take their arguments in a different order. The Game Center one gets the
         // optional id and p[3]; the other needs plain text for the id and leaves p[3] out.
         if (bridge.IsGameCenterFlagOn())
             AmbrelSession::PostLeaderboardResultForGameCenter(result, p[0], Flag(p[2]), p[3], Flag(p[4]));
         else
             AmbrelSession::PostLeaderboardResult(result, p[0].value_or(std::string()), Flag(p[2]), Flag(p[4]));
     }},
    {"LockToOrientation", 1, "[Ambrel] require 1 params on LockToOrientation",
     [](AmbrelAppBridge&, const Field* p) {
         // An unknown name gives 0, and the command is then dropped instead of handing the session
         // an orientation of 0.
         const int orientation = AmbrelAppBridge::OrientationFromString(p[0].value_or(std::string()));
         if (orientation != 0)
             AmbrelSession::LockToOrientation(orientation);
     }},
    {"DisplaySplashScreen", 0, "[Ambrel] require 0 params on DisplaySplashScreen",
     [](AmbrelAppBridge&, const Field*) {
         QVLog("[Ambrel] displaySplashScreen");
         AmbrelSession::DisplaySplashScreen();
     }},
    {"ActivateAmbrelSetting", 2, "[Ambrel] require 2 params on ActivateAmbrelSetting",
     [](AmbrelAppBridge& bridge, const Field* p) {
         const int setting = Int(p[0]);
         // The session gets every setting first, whatever its number. The rest of the handler only
         // keeps the bridge's own Game Center flag in step for the two posting commands that read
         // it.
         AmbrelSession::ActivateAmbrelSetting(setting, p[1] ? QVValue(*p[1]) : QVValue());
         if (setting != kAmbrelSettingGameCenterSupport || !p[1])
             return;
         // Only the exact texts "YES" and "NO" move the flag; with "yes" the session still gets
         // the value but the flag stays as it was.
         if (*p[1] == "YES")
         {
             QVLog("[Ambrel] Game Center Enabled");
             bridge.SetGameCenterFlag(true);
         }
         else if (*p[1] == "NO")
             bridge.SetGameCenterFlag(false);
     }},
    {"AuthenticateLocalPlayer", 0, "[Ambrel] require 0 params on AuthenticateLocalPlayer",
     [](AmbrelAppBridge&, const Field*) {
         QVLog("[Ambrel] authenticateLocalPlayer");
         // The handler captures nothing, so it does not depend on this command's fields still
         // existing when it runs. Success leaves no trace; only an error is logged.
         AmbrelSession::AuthenticateLocalPlayerWithCompletionHandler([](const std::optional<std::string>& error) {
             if (!error)
                 return;
             QVLog("An error occured authenticating the local game center player");
             QVLog("Error: %s", error->c_str());
         });
     }},
    {"CloseAmbrelSession", 0, "[Ambrel] require 0 params on CloseAmbrelSession",
     [](AmbrelAppBridge&, const Field*) {
         QVLog("[Ambrel] closeAmbrelSession");
         AmbrelSession::CloseAmbrelSession();
     }},
    {"WillRotateToInterfaceWithOrientation", 2, "[Ambrel] require 2 params on WillRotateToInterfaceWithOrientation",
     [](AmbrelAppBridge&, const Field* p) {
         const int orientation = AmbrelAppBridge::OrientationFromString(p[0].value_or(std::string()));
         if (orientation == 0)
             return;
         QVLog("[Ambrel] willRotateToInterfaceOrientation: [to %d][duration %f]", orientation, Double(p[1]));
         AmbrelSession::WillRotateToInterfaceOrientation(orientation, Double(p[1]));
     }},
    {"DidRotateFromInterfaceOrientation", 1, "[Ambrel] require 1 param on DidRotateFromInterfaceOrientation",
     [](AmbrelAppBridge&, const Field* p) {
         const int orientation = AmbrelAppBridge::OrientationFromString(p[0].value_or(std::string()));
         if (orientation == 0)
             return;
         QVLog("[Ambrel] didRotateFromInterfaceOrientation: [orientation %d]", orientation);
         AmbrelSession::DidRotateFromInterfaceOrientation(orientation);
     }},
    {"DownloadLeaderboardDataForID", 3, "[Ambrel] require 3 params on DownloadLeaderboardDataForID",
     [](AmbrelAppBridge&, const Field* p) {
         QVLog("[Ambrel] DownloadLeaderboardDataForID: [leaderboardID %s] [AmbrelLeaderboardType %d] force %d",
               Text(p[0]), Int(p[1]), Flag(p[2]));
         if (p[0] && Services().downloadLeaderboardData)
             Services().downloadLeaderboardData(*p[0], Int(p[1]), Flag(p[2]));
     }},
    {"PostVirtualBalances", 1, "[Ambrel] require 1 param on PostVirtualBalances",
     [](AmbrelAppBridge&, const Field* p) {
         QVLog("[Ambrel] PostVirtualBalances]");
         PostGoodsAndBalances(std::nullopt, p[0]);
     }},
    {"PostVirtualGoods", 1, "[Ambrel] require 1 param on PostVirtualGoods",
     [](AmbrelAppBridge&, const Field* p) {
         QVLog("[Ambrel] PostVirtualGoods]");
         PostGoodsAndBalances(p[0], std::nullopt);
     }},
    {"SetLockedGoods", 1, "[Ambrel] require 1 params on SetLockedGoods",
     [](AmbrelAppBridge&, const Field* p) {
         QVLog("[Ambrel] SetLockedGoods]");
         // A set: the parsed list without repeats (empty for an empty or unparsable field).
         QVValue set = QVValue::NewArray();
         const QVValue list = Json(p[0]);
         // Keeps the first occurrence and its place: ["a","b","a"] becomes ["a","b"]. Text that
         // parses to something other than an array leaves the set empty.
         if (list.IsArray())
             for (const QVValue& item : list.ArrayValue()->Items())
                 if (!set.ArrayValue()->Contains(item))
                     set.ArrayValue()->Append(item);
         // Called with an empty set too, so an empty list from the scripts still reaches the
         // service.
         if (Services().setLockedGoods)
             Services().setLockedGoods(set);
     }},
    {"AmbrelPlayerStartUpdating", 0, "[Ambrel] require 0 param on AmbrelPlayerStartUpdating",
     [](AmbrelAppBridge& bridge, const Field*) {
         QVLog("[Ambrel] AmbrelPlayer StartUpdating");
         // The same registration that Launch makes, with the bridge as the receiver; the scripts
         // can repeat it.
         if (Services().playerStartUpdating)
             Services().playerStartUpdating(&bridge);
     }},
    {"VirtualGoodsStartUpdating", 0, "[Ambrel] require 0 param on VirtualGoodsStartUpdating",
     [](AmbrelAppBridge& bridge, const Field*) {
         QVLog("[Ambrel] AmbrelVirtualGoods StartUpdating");
         if (Services().goodsStartUpdating)
             Services().goodsStartUpdating(&bridge);
     }},
    {"VirtualGoodsUpdateNow", 0, "[Ambrel] require 0 param on VirtualGoodsUpdateNow",
     [](AmbrelAppBridge&, const Field*) {
         QVLog("[Ambrel] AmbrelVirtualGoods UpdateNow");
         if (Services().goodsUpdateNow)
             Services().goodsUpdateNow();
     }},
    {"RequestAchievementData", 0, "[Ambrel] require 0 param on RequestAchievementData",
     [](AmbrelAppBridge&, const Field*) {
         QVLog("[Ambrel] AmbrelAchievements getAchievementsUnlocked");
         // The returned list is dropped here. The scripts get it from AmbrelAchievementsUpdated,
         // which calls the same function and writes the result.
         if (Services().achievementsUnlocked)
             Services().achievementsUnlocked();
     }},
};

// Builds text for the log only: the fields "ActivateUi" and "3" become "(ActivateUi, 3)".
std::string FieldList(const std::vector<std::string>& fields)
{
    std::string text = "(";
    for (size_t i = 0; i < fields.size(); ++i)
        text += (i == 0 ? "" : ", ") + fields[i];
    return text + ")";
}
} // namespace

// The result has at least one piece, even for empty text. A trailing separator adds an empty last
// piece, which matches no keyword and so does nothing.
std::vector<std::string> SplitAmbrelCommands(const std::string& value)
{
    std::vector<std::string> pieces;
    const size_t separator = strlen(kCommandSeparator);
    size_t start = 0;
    for (;;)
    {
        const size_t found = value.find(kCommandSeparator, start);
        if (found == std::string::npos)
        {
            pieces.push_back(value.substr(start));
            return pieces;
        }
        pieces.push_back(value.substr(start, found - start));
        // Skips the whole separator, five characters: in "A!<->!B" it is found at 1, "A" is
        // stored, and the search goes on from 6 with "B".
        start = found + separator;
    }
}

// Empty fields are kept, because the count decides whether a command runs: "X|" gives "X" and an
// empty parameter. There is no escape for '|', so a text containing it counts as two fields.
std::vector<std::string> SplitAmbrelFields(const std::string& command)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;)
    {
        const size_t found = command.find('|', start);
        if (found == std::string::npos)
        {
            fields.push_back(command.substr(start));
            return fields;
        }
        fields.push_back(command.substr(start, found - start));
        start = found + 1;
    }
}

void SetAmbrelPauseFunction(AmbrelPauseFunction* pause)
{
    // Null brings back the shell's own pause, which keeps gPause callable at all times.
    gPause = pause != nullptr ? pause : &SetApplicationPaused;
}

AmbrelAppBridge& AmbrelAppBridge::Shared()
{
    // Built on first use and kept until the process ends, so the plain pointers to it held by the
    // timer, the observers and the delegates stay valid.
    static AmbrelAppBridge bridge;
    return bridge;
}

void AmbrelAppBridge::TellServiceUnreachable()
{
    QVLog("[Ambrel] %s", kUnreachableMessage);
    // Only a notice still on screen blocks a new one; after it is dismissed, the next failure
    // shows another.
    if (m_UnreachableNotice != nullptr && m_UnreachableNotice->IsVisible())
        return;
    // Held in a member so that the alert outlives this call and its visibility can be asked the
    // next time.
    m_UnreachableNotice = std::make_unique<PlatformAlertView>(kUnreachableTitle, kUnreachableMessage, nullptr,
                                                              std::string("OK"), std::vector<std::string>());
    m_UnreachableNotice->Show();
}

void AmbrelAppBridge::Reset()
{
    // The timer and the observers have to be released before the assignment below, which
    // overwrites the ids needed to release them. That assignment also destroys the notice and puts
    // the previous orientation back to 3.
    if (m_CommandTimer != 0)
        InvalidateTimer(m_CommandTimer);
    if (m_QueryObserver != 0)
        Defaults().RemoveObserver(m_QueryObserver);
    RemoveNotificationObserver(this, kDeviceOrientationDidChangeNotification, nullptr);
    *this = AmbrelAppBridge();
}

void AmbrelAppBridge::Launch(const QVValue& launchOptions, const std::function<void()>& startEngine)
{
    AmbrelSession::ApplicationDidFinishLaunchingWithOptions(launchOptions);
    printf("[Ambrel] applicationDidFinishLaunching\n");
    fflush(stdout);
    // What an earlier run left in the channels goes before the engine starts:
    // the shell's start-up frames (a landscape game turns its view then) run
    // the scripts, whose first commands must survive.
    ClearCommandChannels();
    if (startEngine)
        startEngine();

    // The game's identity comes from the SDK settings file; without it the
    // session reports its validation error and starts nothing.
    const QVSettings& settings = GetQVSettings();
    // Turns an unloaded settings file or an empty entry into a missing value, so the session sees
    // "not given" and not an empty text.
    const auto setting = [&](const std::string& text) {
        return settings.IsLoaded() && !text.empty() ? std::optional<std::string>(text) : std::nullopt;
    };
    AmbrelSession::InitWithAppID(setting(settings.GetAppId()), this, 1.0, setting(settings.GetTheme()),
                                 setting(settings.GetSecretKey()));
    // 3 and 4 are what OrientationFromString returns for landscapeLeft and landscapeRight, so the
    // list allows the two landscape positions.
    QVValue orientations = QVValue::NewArray();
    orientations.ArrayValue()->Append(QVValue::Integer(3));
    orientations.ArrayValue()->Append(QVValue::Integer(4));
    AmbrelSession::LockToOrientationList(orientations);
    AmbrelSession::ActivateAmbrelSetting(kAmbrelSettingStoredOnly, "YES");
    // A second Launch keeps the running timer, since two of them would tick in turn. It starts
    // after the session is set up, so commands the scripts wrote during the engine's start wait in
    // the key until the first tick.
    if (m_CommandTimer == 0)
        m_CommandTimer = ScheduleRepeatingTimer(this, 0.2, [this]() { ProcessCommandChannels(); });
    ObserveQuery();
    if (Services().playerStartUpdating)
        Services().playerStartUpdating(this);
    if (Services().goodsStartUpdating)
        Services().goodsStartUpdating(this);
    // Product ids without repeats, in the order of the settings file.
    QVValue products = QVValue::NewArray();
    for (const std::string& id : settings.GetProductIds())
        if (!products.ArrayValue()->Contains(id))
            products.ArrayValue()->Append(id);
    AmbrelSession::ActivateAmbrelSetting(AmbrelSettingEnableVirtualGoods, products);
    if (Services().leaderboardsSetDelegate)
        Services().leaderboardsSetDelegate(this, 15);
    if (Services().achievementsSetDelegate)
        Services().achievementsSetDelegate(this);
    // Removing first leaves one observer after a repeated Launch. With two, a turn from 3 to 4
    // would run DidRotate twice, and the second run would report 4 as the old orientation.
    RemoveNotificationObserver(this, kDeviceOrientationDidChangeNotification, nullptr);
    AddNotificationObserver(this, kDeviceOrientationDidChangeNotification, nullptr,
                            [this](const PlatformNotification&) { DidRotate(); });
}

// Removes leftover commands and reports, so that an earlier run's text is not taken for news. It
// has to come before the engine starts, or it would delete the scripts' first commands.
void AmbrelAppBridge::ClearCommandChannels()
{
    for (const char* key : {"QVCommands", "QVChallengeNotification", "QVStartedFromChallenge", "QVUIDeactivated",
                            "QVPlayerInfoUpdated", "QVVirtualGoodsUpdated", "QVVirtualBalancesUpdated",
                            "QVLeaderboardsUpdated", "QVAchievementsUpdated"})
        Defaults().Remove(key);
    Defaults().Remove(kLeaderboardTypeKey);
    // Uses the same table as the writer, so a list added there is cleared here without another
    // change.
    for (const LeaderboardKey& key : kLeaderboardKeys)
        Defaults().Remove(key.key);
}

void AmbrelAppBridge::ProcessCommandChannels()
{
    UserDefaultsValue stored;
    const bool present = Defaults().Get(kCommands, stored);
    // Runs on each tick, ahead of the early return, so the challenge state stays current even when
    // no command is waiting.
    UpdateStartedFromChallenge();
    // A value that is not text, or is empty, is left under the key rather than removed.
    if (!present || stored.kind != UserDefaultsValue::kText || stored.text.empty())
        return;
    // Taken once: what the scripts append while this batch runs waits for the next tick.
    const std::string value = stored.text;
    Defaults().Remove(kCommands);
    for (const std::string& piece : SplitAmbrelCommands(value))
    {
        const std::vector<std::string> fields = SplitAmbrelFields(piece);
        // The test spares building the field list when logging is off.
        if (QVLogEnabled())
            QVLog("[Ambrel] processing command %s from '%s'", FieldList(fields).c_str(), piece.c_str());
        RunCommand(fields);
    }
}

void AmbrelAppBridge::RunCommand(const std::vector<std::string>& fields)
{
    // Protects the access to fields[0]. The splitter gives at least one field, but this method is
    // public and can be called with an empty list.
    if (fields.empty())
        return;
    for (const CommandRow& row : kCommandTable)
    {
        // A keyword that no row knows falls out of the loop without a report.
        if (fields[0] != row.keyword)
            continue;
        const int count = int(fields.size());
        // The keyword counts as a field, hence the added one. For ActivateUi, which needs two,
        // "ActivateUi" alone is reported and skipped, while "ActivateUi|3|x" is reported and runs
        // with type 3.
        if (count != row.parameters + 1)
        {
            CountReport(row.countReport);
            // Too few fields would call with missing parameters: skipped.
            if (count < row.parameters + 1)
                return;
        }
        // Five is the largest parameter count in the table; a row that needs more also needs this
        // array and the loop bound enlarged. Slots that are not filled stay without a value.
        Field parameters[5];
        // With a count of 3 this copies fields[1] and fields[2], then stops because i + 1 has
        // reached 3. Parameters past the fifth are dropped.
        for (int i = 0; i < 5 && i + 1 < count; ++i)
            parameters[i] = fields[size_t(i) + 1];
        row.run(*this, parameters);
        return;
    }
}

void AmbrelAppBridge::CountReport(const char* message)
{
    // Counts short and overlong commands alike, whether or not the command then ran.
    ++m_CountReports;
    QVLog("Ambrel Error: processCommandChannels: %s", message);
}

void AmbrelAppBridge::UpdateStartedFromChallenge()
{
    if (AmbrelSession::AppWasStartedFromPendingChallenge())
    {
        // Written again on each tick while the challenge is pending, so a script that removes the
        // key finds it back until the session stops reporting the challenge.
        Write("QVStartedFromChallenge", "YES");
        m_StartedFromChallenge = true;
    }
    else if (m_StartedFromChallenge)
    {
        // The flag remembers that the bridge wrote the key, so the removal happens once, on the
        // change, and not on each later tick.
        m_StartedFromChallenge = false;
        Defaults().Remove("QVStartedFromChallenge");
    }
}

void AmbrelAppBridge::ObserveQuery()
{
    // One observer is enough, and a repeated Launch comes through here again; a second would
    // answer each query twice.
    if (m_QueryObserver != 0)
        return;
    m_QueryObserver = Defaults().AddObserver(kQuery, [](const std::string&) {
        QVLog("[Ambrel][observeValueForKeyPath]");
        UserDefaultsValue query;
        // Any other query, or a removed key, gets no answer, and the result key keeps its earlier
        // value.
        if (!Defaults().Get(kQuery, query) || query.kind != UserDefaultsValue::kText ||
            query.text != "isAmbrelPlayerSignedIn")
            return;
        QVLog("[Ambrel][observeValueForKeyPath] isAmbrelPlayerSignedIn");
        // The service's own function decides when it is set; otherwise the login handler's state
        // does.
        const bool signedIn = Services().playerIsSignedIn ? Services().playerIsSignedIn()
                                                          : QVLoginHandler::SharedInstance()->IsUserLoggedIn();
        // The answer goes under a different key from the query, so writing it does not set off
        // this observer again.
        Write(kResult, signedIn ? "YES" : "NO");
    });
}

// The names are matched with case. Callers treat 0 as "do nothing", so a new orientation must not
// use that number.
int AmbrelAppBridge::OrientationFromString(const std::string& name)
{
    if (name == "portrait")
        return 1;
    if (name == "portraitUpsideDown")
        return 2;
    if (name == "landscapeLeft")
        return 3;
    if (name == "landscapeRight")
        return 4;
    return 0;
}

void AmbrelAppBridge::DidRotate()
{
    const int orientation = GetDeviceOrientation();
    // The session is told the new orientation first and then the one being left. From the initial
    // 3, a turn to 4 sends 4 here and 3 on the next line, and 4 is stored afterwards; storing it
    // earlier would lose the old value.
    AmbrelSession::WillRotateToInterfaceOrientation(orientation, 0.0);
    AmbrelSession::DidRotateFromInterfaceOrientation(m_PreviousOrientation);
    m_PreviousOrientation = orientation;
}

bool AmbrelAppBridge::HandleOpenURL(const std::string& url)
{
    QVLog("[Ambrel]handleOpenURL [URL] Open: %s", url.c_str());
    AmbrelSession::ApplicationHandleOpenUrl(url);
    // Reports the URL as handled whatever the session makes of it, since its call gives nothing
    // back here.
    return true;
}

void AmbrelAppBridge::AmbreliPadPopoversActivated(bool activated)
{
    QVLog("[Ambrel] ambreliPadPopoversActivated %d", activated);
    // Both states are written, so the key shows the latest one and not just that a change took
    // place.
    Write("QVPopoversActivated", activated ? "YES" : "NO");
}

void AmbrelAppBridge::AmbrelUiDeactivated()
{
    // Ends the pause that PauseAndOpen left in place when it saw the full interface active.
    gPause(false);
    QVLog("[Ambrel] ambrelUiDeactivated");
    Write("QVUIDeactivated", "YES");
}

void AmbrelAppBridge::SplashScreenFinishedWithActivateAmbrel(bool activate)
{
    // Without a request to open, nothing is touched, not even the pause.
    if (!activate)
        return;
    PauseAndOpen(*this, &AmbrelSession::ActivateAmbrelUIAtProfile);
}

void AmbrelAppBridge::ChallengeStartedWithGameConfig(const QVValue& config)
{
    QVLog("[Ambrel] challengeStartedWithGameConfig %s", config.Description().c_str());
    // The configuration is text as the session hands it over; anything else is written as its JSON.
    Write("QVChallengeNotification", config.IsString() ? config.StringValue() : JsonText(config));
}

void AmbrelAppBridge::AmbrelPlayerInfoUpdatedWithSuccess(bool success)
{
    QVLog("[Ambrel] ambrelPlayerInfoUpdatedWithSuccess %d", success);
    // The service is asked only after a success. A failure writes empty text below, which also
    // replaces the data of an earlier update.
    const QVValue player = success && Services().playerData ? Services().playerData() : QVValue();
    Write("QVPlayerInfoUpdated", success ? JsonText(player) : std::string());
}

void AmbrelAppBridge::AmbrelVirtualGoodsInfoUpdatedWithSuccess(bool success)
{
    QVLog("[Ambrel] ambrelVirtualGoodsInfoUpdatedWithSuccess %d", success);
    if (!success)
    {
        // Both keys are emptied on failure, so goods and balances from an earlier update are not
        // read as current.
        Write("QVVirtualGoodsUpdated", "");
        Write("QVVirtualBalancesUpdated", "");
        return;
    }
    Write("QVVirtualGoodsUpdated", JsonText(Services().goods ? Services().goods() : QVValue()));
    Write("QVVirtualBalancesUpdated", JsonText(Services().balances ? Services().balances() : QVValue()));
}

void AmbrelAppBridge::AmbrelLeaderboardUpdated(const std::string& leaderboardId, int leaderboardType)
{
    QVLog("[Ambrel] ambrelLeaderboardUpdated %s type %d", leaderboardId.c_str(), leaderboardType);
    QVValue object = QVValue::NewDictionary();
    object.DictionaryValue()->Set("leaderboardType", QVValue::Integer(leaderboardType));
    Write(kLeaderboardTypeKey, std::to_string(leaderboardType));
    // The members up to, not including, the first list that is missing. The
    // scripts read each list under a key of its own; a missing one is written
    // empty, so that a list of an earlier leaderboard is not read as this one's.
    bool missing = false;
    for (const LeaderboardKey& key : kLeaderboardKeys)
    {
        // Once a list is missing the service is not asked for the later ones. If "top20" exists
        // and "top20_friends" does not, the object holds the type and "top20", and the other three
        // keys are written empty.
        const QVValue value = missing || !Services().leaderboardList
                                  ? QVValue()
                                  : Services().leaderboardList(key.list, leaderboardId, leaderboardType);
        // Stays true from the first gap on, which is what makes the remaining rows empty.
        missing = missing || value.IsNull();
        if (!missing)
            object.DictionaryValue()->Set(key.list, value);
        Write(key.key, missing ? std::string() : JsonText(value));
    }
    // Written last, so a script that waits for this key finds the type and the separate lists
    // already in place.
    Write("QVLeaderboardsUpdated", JsonText(object));
}

void AmbrelAppBridge::AmbrelAchievementsUpdated()
{
    QVLog("[Ambrel] ambrelAchievementsUpdated");
    Write("QVAchievementsUpdated",
          JsonText(Services().achievementsUnlocked ? Services().achievementsUnlocked() : QVValue()));
}

QVValue AmbrelLaunchOptions(const ApplicationLaunchOptions& options)
{
    // The result is a dictionary even when nothing was given, so the session gets an empty one on
    // a plain start.
    QVValue value = QVValue::NewDictionary();
    if (!options.url.empty())
        value.DictionaryValue()->Set("UIApplicationLaunchOptionsURLKey", options.url);
    if (!options.remoteNotification.empty())
    {
        const QVValue payload = AmbrelSession::ConvertDataStringToObject(options.remoteNotification);
        // A payload that does not parse to a dictionary is left out, and the launch goes on as if
        // there had been none.
        if (payload.IsDictionary())
            value.DictionaryValue()->Set("UIApplicationLaunchOptionsRemoteNotificationKey", payload);
    }
    return value;
}

// Only registers functions; nothing starts until the shell calls them. It therefore has to run
// before the shell reaches its launch step.
void InstallAmbrelBridge()
{
    SetAppLaunchHook([](AppController& controller) {
        AmbrelAppBridge::Shared().Launch(AmbrelLaunchOptions(controller.GetLaunchOptions()),
                                         [&controller]() { controller.StartZorva(); });
    });
    AppEventHooks events;
    events.handleOpenURL = [](const std::string& url) { return AmbrelAppBridge::Shared().HandleOpenURL(url); };
    // The token and the two events below go straight to the session, as they need none of the
    // bridge's state.
    events.didRegisterForRemoteNotifications = [](const std::vector<uint8_t>& token) {
        AmbrelSession::ApplicationDidRegisterForRemoteNotificationsWithDeviceToken(token);
    };
    events.didFailToRegisterForRemoteNotifications = [](const std::string& error) {
        AmbrelSession::ApplicationDidFailToRegisterForRemoteNotificationsWithError(error);
    };
    events.didReceiveRemoteNotification = [](const std::string& payload) {
        // The payload arrives as text and is parsed on the way. Unlike at launch, the result is
        // passed on without a check that it is a dictionary.
        AmbrelSession::ApplicationDidReceiveRemoteNotification(AmbrelSession::ConvertDataStringToObject(payload));
    };
    SetAppEventHooks(events);
}

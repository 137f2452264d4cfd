/*
 * Drives the shared AmbrelAppBridge the way the game's scripts do, by writing text under defaults
 * keys, and checks what comes out the other side. A test launches the bridge, writes a batch of
 * commands under "QVCommands" and advances the clock past the command timer; the bridge splits the
 * batch and calls the session hooks, which record into the fixture. Results are read from those
 * records, from the pause calls in gPauses, from the log lines and from the keys the bridge writes
 * back. The bridge and gPauses outlive a single test, so the fixture resets both before each one.
 * Hooks can be swapped singly after set-up through GetAmbrelSessionHooks().
 */
#include "AmbrelSDK/Core/Tests/AmbrelTestSupport.h"
#include "AmbrelSDK/Core/QVPullTabClosing.h"
#include "AmbrelSDK/ZorvaResources/AppController+Ambrel.h"

namespace
{
// Pause calls in order: true pauses the game, false resumes it. It lives outside the fixture, so
// without the clear in SetUp the entries of an earlier test would still be in it.
std::vector<bool> gPauses;

struct AchievementCall
{
    // The optional fields keep "no value" apart from an empty string; the Game Center test relies
    // on this when it expects an id that is present but empty.
    std::optional<std::string> id;
    bool obtained;
    std::optional<std::string> text;
    bool popup;
    std::optional<std::string> gameCenterId;
};

class AmbrelBridgeTests : public AmbrelTest
{
protected:
    // The pause function and the hooks are in place before the test body runs, so the first Launch
    // already finds them. A test that needs other behaviour replaces one hook afterwards and keeps
    // the rest.
    void SetUp() override
    {
        AmbrelTest::SetUp();
        gPauses.clear();
        SetAmbrelPauseFunction([](bool paused) { gPauses.push_back(paused); });
        AmbrelAppBridge::Shared().Reset();
        AmbrelSessionHooks hooks;
        hooks.postAchievement = [this](const std::optional<std::string>& id, bool obtained,
                                       const std::optional<std::string>& text, bool popup,
                                       const std::optional<std::string>& gameCenterId) {
            m_Achievements.push_back({id, obtained, text, popup, gameCenterId});
            return true;
        };
        // Stands in for the session opening its interface. The bridge learns whether anything
        // appeared from isUiActive, so m_UiOpens decides here whether a pause is kept or taken
        // back.
        hooks.activateUiOnTab = [this](const std::optional<std::string>& tab, const std::optional<std::string>&,
                                       bool) {
            m_Tabs.push_back(tab.value_or("(null)"));
            m_UiOpen = m_UiOpens;
        };
        hooks.isUiActive = [this] { return m_UiOpen; };
        InstallAmbrelSessionHooks(hooks);
    }

    // Undoes SetUp from the inside out: the bridge is reset while the pause function is still
    // installed, and the base fixture goes last.
    void TearDown() override
    {
        AmbrelAppBridge::Shared().Reset();
        SetAmbrelPauseFunction(nullptr);
        AmbrelTest::TearDown();
    }

    // The second argument is the callback in which the engine would start; counting its calls
    // shows that a launch reaches it exactly once.
    void Launch() { AmbrelAppBridge::Shared().Launch(QVValue::NewDictionary(), [this] { ++m_EngineStarts; }); }

    // Writes the commands and lets the 0.2 s timer fire once.
    void Tick(const std::string& commands)
    {
        // Empty text leaves the key alone rather than clearing it, so Tick("") runs whatever is
        // already waiting in the channel.
        if (!commands.empty())
            m_Defaults->SetText("QVCommands", commands);
        // 0.25 s lies between one timer period (0.2 s) and two (0.4 s).
        Advance(0.25);
    }

    std::vector<AchievementCall> m_Achievements;
    // One entry per call of the tab hook, so its size also tells whether a command got as far as
    // the session.
    std::vector<std::string> m_Tabs;
    bool m_UiOpens = true; // whether an opening shows the interface
    // Written by the tab hook alone: a deactivation does not set it back to false, the next
    // opening does.
    bool m_UiOpen = false;
    int m_EngineStarts = 0;
};
} // namespace

TEST_F(AmbrelBridgeTests, LaunchClearsTheChannelAndStartsTheSession)
{
    InstallOutboxes();
    const char* const cleared[] = {"QVCommands",         "QVUIDeactivated",           "QVAchievementsUpdated",
                                   "QVLeaderboardType",  "QVLeaderboardTop20",        "QVLeaderboardTop20Friends",
                                   "QVLeaderboardRandom20", "QVLeaderboardCurrentUser"};
    for (const char* key : cleared)
        m_Defaults->SetText(key, "old");
    m_Defaults->SetText("QVPopoversActivated", "old");
    Launch();
    EXPECT_EQ(m_EngineStarts, 1);
    for (const char* key : cleared)
        EXPECT_EQ(Text(key), "<none>") << key;
    EXPECT_EQ(Text("QVPopoversActivated"), "old"); // kept from the previous run
    EXPECT_EQ(m_PostManager->starts, 1);
    QVPrivateSession* session = QVPrivateSession::SharedInstance();
    EXPECT_EQ(session->ValueForWorkaroundSetting(kAmbrelSettingStoredOnly), QVValue("YES"));
    EXPECT_EQ(session->ValueForWorkaroundSetting(AmbrelSettingEnableVirtualGoods).Description(), R"(["p1","p2","p3"])");
    // The counterpart of the launch without settings, where the same search finds one line.
    EXPECT_EQ(CountLines("Session activation failed"), 0);
}

// The shell's start-up frames can run the scripts while the engine starts (a
// landscape game turns its view then): what they write then is this run's.
TEST_F(AmbrelBridgeTests, CommandsWrittenWhileTheEngineStartsAreKept)
{
    // The callback overwrites this same key, so the test turns on order: the channel has to be
    // cleared before the engine start is called. Clearing afterwards would wipe a1 and leave no
    // achievement to find.
    m_Defaults->SetText("QVCommands", "PostAchievement|old|True|From before|False|old");
    AmbrelAppBridge::Shared().Launch(QVValue::NewDictionary(), [this] {
        m_Defaults->SetText("QVCommands", "PostAchievement|a1|True|Kill ten|False|a1");
    });
    Tick("");
    ASSERT_EQ(m_Achievements.size(), 1u);
    EXPECT_EQ(m_Achievements[0].id, "a1");
}

TEST_F(AmbrelBridgeTests, LaunchWithoutSettingsReportsTheUnsetId)
{
    // Has to come before Launch, which activates the session from these settings. The failed
    // activation keeps the post manager from starting, but the engine starts all the same.
    SetQVSettings(QVSettings());
    Launch();
    EXPECT_EQ(m_EngineStarts, 1);
    EXPECT_EQ(CountLines("Ambrel Error:  Session activation failed - The application ID is unset"), 1);
    EXPECT_EQ(m_PostManager->starts, 0);
}

TEST_F(AmbrelBridgeTests, QueryIsAnsweredBeforeTheWriteReturns)
{
    Launch();
    // The signed-in row comes last because the stored login flag is not taken back between rows.
    const struct
    {
        bool signedIn;
        const char* query;
        const char* result;
    } cases[] = {{false, "isAmbrelPlayerSignedIn", "NO"}, {false, "somethingElse", "<none>"},
                 {true, "isAmbrelPlayerSignedIn", "YES"}};
    for (const auto& c : cases)
    {
        m_Defaults->Remove("Result");
        if (c.signedIn)
        {
            QVDataStore::SharedInstance()->Dictionary().Set("loginHandlerUiActivated", QVValue::Boolean(true));
            QVLoginHandler::ReleaseSharedInstance(); // forget the cached answer
        }
        // The clock is not advanced between this write and the read below, so the answer cannot
        // come from the command timer; it has to be written from within SetText.
        m_Defaults->SetText("QVCommandWithReturn", c.query);
        EXPECT_EQ(Text("Result"), c.result) << c.query;
    }
}

TEST_F(AmbrelBridgeTests, FieldCountsAreReported)
{
    Launch();
    const struct
    {
        // The name counts as a field. "DeactivateUi|" splits into the name and an empty second
        // field, one too many, while PostAchievement takes six: two fields are reported and
        // dropped, seven are reported and still run.
        const char* command;
        // Reports expected from this row alone. An unknown name and the two empty commands in
        // "!<->!" give none, so silence here does not mean a command ran.
        int reports;
        size_t calls;
    } cases[] = {
        {"DeactivateUi|", 1, 0},
        {"PostAchievement|a1", 1, 0}, // too few: reported and not called
        {"PostAchievement|a1|True|Kill ten|False|a1", 0, 1},
        {"PostAchievement|a1|True|Kill ten|False|a1|extra", 1, 1}, // extra fields still call
        {"NoSuchCommand|1", 0, 0},
        {"!<->!", 0, 0},
    };
    for (const auto& c : cases)
    {
        // The bridge's counter runs on from row to row, so each row compares the difference.
        const int before = AmbrelAppBridge::Shared().GetCountReports();
        m_Achievements.clear();
        Tick(c.command);
        EXPECT_EQ(AmbrelAppBridge::Shared().GetCountReports() - before, c.reports) << c.command;
        EXPECT_EQ(m_Achievements.size(), c.calls) << c.command;
        // The channel is emptied whatever became of the command; one that was left behind would
        // run again at every tick.
        EXPECT_EQ(Text("QVCommands"), "<none>");
    }
}

TEST_F(AmbrelBridgeTests, GameCenterFlagSelectsTheCall)
{
    Launch();
    // Five commands in one batch, run in order against one flag. It starts off, so the first a1
    // goes out with an empty Game Center id; "YES" turns it on, so the second carries "a1";
    // "maybe" is neither on nor off and changes nothing, so a2 still carries "g2".
    Tick("PostAchievement|a1|True|Kill ten|False|a1!<->!ActivateAmbrelSetting|5|YES!<->!"
         "PostAchievement|a1|True|Kill ten|False|a1!<->!ActivateAmbrelSetting|5|maybe!<->!"
         "PostAchievement|a2|False|d|1|g2");
    ASSERT_EQ(m_Achievements.size(), 3u);
    EXPECT_EQ(m_Achievements[0].gameCenterId, std::optional<std::string>("")); // the form without Game Center
    EXPECT_TRUE(m_Achievements[0].obtained);
    EXPECT_FALSE(m_Achievements[0].popup);
    EXPECT_EQ(m_Achievements[0].text, std::optional<std::string>("Kill ten"));
    EXPECT_EQ(m_Achievements[1].gameCenterId, std::optional<std::string>("a1"));
    EXPECT_EQ(m_Achievements[2].gameCenterId, std::optional<std::string>("g2")); // "maybe" left the flag on
    EXPECT_FALSE(m_Achievements[2].obtained);
    // The popup field was "1" here and "False" in the first command, so both spellings are
    // covered.
    EXPECT_TRUE(m_Achievements[2].popup);
    EXPECT_EQ(CountLines("[Ambrel] Game Center Enabled"), 1);
    // a1 is posted twice, but only the call made with the flag on may give this line. The trace
    // prints booleans as 1 and 0.
    EXPECT_EQ(CountLines("--> postAchievement: [achievementId a1][obt 1][dsc Kill ten][popup 0][gamecenter id a1]"), 1);
}

TEST_F(AmbrelBridgeTests, CommandAppendedDuringABatchRunsAtTheNextTick)
{
    Launch();
    // Lets the hook write once only, so that a further deactivation could not refill the channel.
    bool appended = false;
    // Runs in the middle of the batch and writes to the key the batch came from. The bridge must
    // have taken the value and emptied the key before running the first command; emptying it after
    // the batch would lose "late".
    GetAmbrelSessionHooks().deactivateUi = [&] {
        if (appended)
            return;
        appended = true;
        m_Defaults->SetText("QVCommands", "PostAchievement|late|True|d|False|g");
    };
    // The deactivation stands first on purpose of order: "first" runs after the channel has been
    // rewritten, and so must come from the text already taken.
    Tick("DeactivateUi!<->!PostAchievement|first|True|d|False|g");
    ASSERT_EQ(m_Achievements.size(), 1u);
    EXPECT_EQ(m_Achievements[0].id, std::optional<std::string>("first"));
    // Still waiting: the new text was neither run with the old batch nor cleared at its end.
    EXPECT_EQ(Text("QVCommands"), "PostAchievement|late|True|d|False|g");
    Tick("");
    ASSERT_EQ(m_Achievements.size(), 2u);
    EXPECT_EQ(m_Achievements[1].id, std::optional<std::string>("late"));
}

TEST_F(AmbrelBridgeTests, ActivateUiPausesAndOpensTheTab)
{
    Launch();
    // Type 3 selects "leaderboardtab". The interface opens, so there is one pause and no resume
    // yet.
    Tick("ActivateUi|3");
    EXPECT_EQ(gPauses, std::vector<bool>{true});
    EXPECT_EQ(m_Tabs, std::vector<std::string>{"leaderboardtab"});
    // Stands for the interface closing. The bridge resumes the game and leaves "YES" for the
    // scripts.
    AmbrelAppBridge::Shared().AmbrelUiDeactivated();
    EXPECT_EQ(gPauses.back(), false);
    EXPECT_EQ(Text("QVUIDeactivated"), "YES");
}

// Paused before the session is asked, resumed at once when nothing of the
// SDK's is on screen to close: the game must not stay paused.
TEST_F(AmbrelBridgeTests, AnOpeningThatShowsNothingLeavesTheGameRunning)
{
    Launch();
    const struct
    {
        const char* command;
        // What the tab hook would report if it were reached. The two out-of-range rows set it to
        // true and still end in a resume, because the type is refused before the hook can open
        // anything.
        bool opens;
        // Calls of the tab hook: type 0 reaches it and type 42 does not. The leaderboard command
        // does not use this hook, hence 0.
        size_t tabs;
    } cases[] = {
        {"ActivateUi|42", true, 0},                    // a type out of range
        {"ActivateUi|0", false, 1},                    // the session opened nothing
        {"ActivateUiAtLeadboardWithId|lb1", false, 0}, // nor here
        {"ActivatePullTabUi|12|left|NO", true, 0},     // a pull-tab type out of range
    };
    for (const auto& c : cases)
    {
        gPauses.clear();
        m_Tabs.clear();
        m_UiOpens = c.opens;
        Tick(c.command);
        EXPECT_EQ(gPauses, (std::vector<bool>{true, false})) << c.command;
        EXPECT_EQ(m_Tabs.size(), c.tabs) << c.command;
    }
    // The profile opened after the splash screen, in the same way.
    gPauses.clear();
    m_UiOpens = false;
    AmbrelAppBridge::Shared().SplashScreenFinishedWithActivateAmbrel(true);
    EXPECT_EQ(gPauses, (std::vector<bool>{true, false}));
    // The log is not cleared between rows: four commands and the splash screen make five.
    EXPECT_EQ(CountLines("[Ambrel] the interface did not open; the game goes on"), 5);
    EXPECT_EQ(CountLines("unsupported UI type in cmdActivateUiWithType"), 1);
    EXPECT_EQ(CountLines("unsupported UI type in cmdActivatePullTabUiWithType"), 1);
    // The session started, so the player is not told the service is out of reach.
    EXPECT_EQ(CountLines("cannot be reached"), 0);
    // The opposite case, so that the rows above cannot pass by resuming every time: once the
    // interface is up, the pause stands alone.
    gPauses.clear();
    m_UiOpens = true;
    Tick("ActivateUi|0");
    EXPECT_EQ(gPauses, std::vector<bool>{true});
}

TEST_F(AmbrelBridgeTests, WithoutASessionThePlayerIsToldTheServiceIsOutOfReach)
{
    // Empty settings make the activation in Launch fail, which is what separates this notice from
    // the plain "did not open" case.
    SetQVSettings(QVSettings());
    Launch();
    m_UiOpens = false;
    Tick("ActivateUi|0");
    EXPECT_EQ(gPauses, (std::vector<bool>{true, false}));
    EXPECT_EQ(CountLines("[Ambrel] The game's online service cannot be reached."), 1);
    // Counts the window's alert views by class name; each comparison adds 1 or 0.
    const auto alerts = [] {
        int count = 0;
        for (const PlatformView* view : GetApplicationWindow().GetSubviews())
            count += std::string(view->GetClassName()) == "AlertView";
        return count;
    };
    EXPECT_EQ(alerts(), 1);
    // One notice at a time.
    Tick("ActivateUi|0");
    // Two log lines but one alert: the second failure is logged, and the notice already on screen
    // is kept.
    EXPECT_EQ(CountLines("cannot be reached"), 2);
    EXPECT_EQ(alerts(), 1);
    // A reset also takes the notice off the window, so it does not carry over into the next test.
    AmbrelAppBridge::Shared().Reset();
    EXPECT_EQ(alerts(), 0);
}

TEST_F(AmbrelBridgeTests, NotificationWriters)
{
    Launch();
    AmbrelGameServices services;
    // Three different answers: rows for top20, no value for the friends list, and an empty array
    // for the others. The bridge stops at the missing friends list, so the random list stays empty
    // text although this would have given "[]".
    services.leaderboardList = [](const std::string& list, const std::string&, int) {
        if (list == "top20")
            return AmbrelSession::ConvertDataStringToObject(std::string(R"([{"rank":1}])"));
        return list == "top20_friends" ? QVValue() : QVValue::NewArray();
    };
    services.playerData = [] { return AmbrelSession::ConvertDataStringToObject(std::string(R"({"data":{}})")); };
    InstallAmbrelGameServices(services);
    AmbrelAppBridge& bridge = AmbrelAppBridge::Shared();
    bridge.AmbrelLeaderboardUpdated("board", 2);
    // Only what came before the missing list is in the object: the type and top20.
    EXPECT_EQ(Text("QVLeaderboardsUpdated"), R"({"leaderboardType":2,"top20":[{"rank":1}]})");
    // The scripts' keys, one per list; those from the first missing list on are empty.
    EXPECT_EQ(Text("QVLeaderboardType") + "|" + Text("QVLeaderboardTop20") + "|" + Text("QVLeaderboardTop20Friends") +
                  "|" + Text("QVLeaderboardRandom20") + "|" + Text("QVLeaderboardCurrentUser"),
              R"(2|[{"rank":1}]|||)");
    bridge.AmbrelPlayerInfoUpdatedWithSuccess(false);
    EXPECT_EQ(Text("QVPlayerInfoUpdated"), "");
    bridge.AmbrelPlayerInfoUpdatedWithSuccess(true);
    EXPECT_EQ(Text("QVPlayerInfoUpdated"), R"({"data":{}})");
    bridge.AmbrelVirtualGoodsInfoUpdatedWithSuccess(false);
    EXPECT_EQ(Text("QVVirtualGoodsUpdated") + "|" + Text("QVVirtualBalancesUpdated"), "|");
    bridge.AmbreliPadPopoversActivated(true);
    EXPECT_EQ(Text("QVPopoversActivated"), "YES");
    bridge.ChallengeStartedWithGameConfig("cfg");
    EXPECT_EQ(Text("QVChallengeNotification"), "cfg");
}

TEST_F(AmbrelBridgeTests, OrientationNames)
{
    // Names match by exact case, and 0 stands for no match: "LandscapeRight" fails where
    // "landscapeRight" gives 4.
    const struct
    {
        const char* name;
        int orientation;
    } cases[] = {{"portrait", 1}, {"portraitUpsideDown", 2}, {"landscapeLeft", 3}, {"landscapeRight", 4},
                 {"LandscapeRight", 0}, {"", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(AmbrelAppBridge::OrientationFromString(c.name), c.orientation) << c.name;
    std::vector<int> locked;
    GetAmbrelSessionHooks().lockToOrientation = [&](int orientation) { locked.push_back(orientation); };
    Launch();
    // "sideways" gives 0 and must not reach the hook, so the list holds the 4 of the second
    // command alone.
    Tick("LockToOrientation|sideways!<->!LockToOrientation|landscapeRight");
    EXPECT_EQ(locked, std::vector<int>{4});
}

TEST_F(AmbrelBridgeTests, LaunchOptionsAndOpenedURLsReachTheSession)
{
    std::vector<std::string> seen;
    GetAmbrelSessionHooks().didFinishLaunchingWithOptions = [&](const QVValue& options) {
        seen.push_back(options.Description());
        return true;
    };
    // Answers false so that the true expected from HandleOpenURL below can only be the bridge's
    // own.
    GetAmbrelSessionHooks().handleOpenUrl = [&](const std::string& url) {
        seen.push_back("open " + url);
        return false;
    };
    // Empty text adds no key to the options. The push text is parsed into an object, and text that
    // does not parse is left out just like an empty one.
    const struct
    {
        const char* url;
        const char* push;
        const char* options;
    } cases[] = {
        {"", "", "{}"},
        {"dravenmoor://x", R"({"aps":{"alert":"hi"},"href":"h"})",
         R"({"UIApplicationLaunchOptionsURLKey":"dravenmoor://x","UIApplicationLaunchOptionsRemoteNotificationKey":{"aps":{"alert":"hi"},"href":"h"}})"},
        {"", "not json", "{}"},
    };
    for (const auto& c : cases)
    {
        ApplicationLaunchOptions options;
        options.url = c.url;
        options.remoteNotification = c.push;
        // Launches again on the same bridge without a reset; each launch must hand its own options
        // to the session.
        AmbrelAppBridge::Shared().Launch(AmbrelLaunchOptions(options), [this] { ++m_EngineStarts; });
        EXPECT_EQ(seen.back(), c.options);
    }
    // Answered YES whatever the SDK answered.
    EXPECT_TRUE(AmbrelAppBridge::Shared().HandleOpenURL("dravenmoor://y"));
    EXPECT_EQ(seen.back(), "open dravenmoor://y");
    EXPECT_EQ(CountLines("[Ambrel]handleOpenURL [URL] Open: dravenmoor://y"), 1);
}

TEST_F(AmbrelBridgeTests, PullTabCommands)
{
    std::vector<std::string> calls;
    AmbrelSessionHooks& hooks = GetAmbrelSessionHooks();
    // pullTabShown is what the bridge is told is on screen; pullTabOpens decides whether the next
    // activation puts a tab there.
    bool pullTabShown = false, pullTabOpens = true;
    hooks.activatePullTab = [&](int type, const std::optional<std::string>& edge, bool closed) {
        calls.push_back("tab " + std::to_string(type) + " " + edge.value_or("(null)") + " " + std::to_string(closed));
        pullTabShown = pullTabOpens;
    };
    hooks.isPullTabActive = [&] { return pullTabShown; };
    hooks.activatePullTabOn = [&](const QVValue& tabs, const std::optional<std::string>& edge, bool) {
        calls.push_back("on " + tabs.Description() + " " + edge.value_or("(null)"));
    };
    // Only records. pullTabShown stays true, so to the bridge the tab is still up after the batch.
    hooks.deactivatePullTab = [&] { calls.push_back("off"); };
    hooks.resetPullTabState = [&] { calls.push_back("reset"); };
    Launch();
    // The second and third commands come while the pull tab is up: each still
    // pauses and reaches the session (the third, out of range, opens nothing),
    // and none resumes the game under the tab.
    Tick("ActivatePullTabUi|2|left|YES!<->!ActivatePullTabUi|4|top|NO!<->!ActivatePullTabUi|12|left|NO"
         "!<->!ActivateAmbrelPullTabOn|[\"a\",\"b\"]|top|NO!<->!ActivateAmbrelPullTabOn|[|top|NO!<->!DeactivatePullTabUi"
         "!<->!ResetAmbrelPullTabState");
    // The out-of-range type 12 is missing from the calls. "[" does not parse, yet its command
    // still goes through, with a null list.
    EXPECT_EQ(calls, (std::vector<std::string>{"tab 2 left 1", "tab 4 top 0", "on [\"a\",\"b\"] top", "on <null> top",
                                               "off", "reset"}));
    // One pause for each ActivatePullTabUi. The two ActivateAmbrelPullTabOn commands add none, and
    // DeactivatePullTabUi does not resume by itself.
    EXPECT_EQ(gPauses, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(CountLines("unsupported UI type in cmdActivatePullTabUiWithType"), 1);

    // The pull tab it paused for closes for good: the player runs again, once,
    // and the full interface's deactivation is not reported.
    pullTabShown = false;
    QVPullTabClosedForGood();
    QVPullTabClosedForGood();
    // Pauses are not counted up: three of them are undone by one resume, and the second closing
    // finds nothing left to undo.
    EXPECT_EQ(gPauses, (std::vector<bool>{true, true, true, false}));
    EXPECT_EQ(CountLines("[Ambrel] ambrelUiDeactivated"), 0);

    // A pull tab that does not open (no skins, no session) leaves the game
    // running, and a later closing resumes nothing.
    gPauses.clear();
    pullTabOpens = false;
    Tick("ActivatePullTabUi|3|right|NO");
    EXPECT_EQ(gPauses, (std::vector<bool>{true, false}));
    QVPullTabClosedForGood();
    EXPECT_EQ(gPauses, (std::vector<bool>{true, false}));

    // A pull tab put up without a pause stays up while the full interface
    // fails to open: the game stays paused under the tab, and its closing
    // resumes it.
    gPauses.clear();
    pullTabShown = true;
    m_UiOpens = false;
    Tick("ActivateUi|0");
    EXPECT_EQ(gPauses, (std::vector<bool>{true}));
    pullTabShown = false;
    QVPullTabClosedForGood();
    EXPECT_EQ(gPauses, (std::vector<bool>{true, false}));
}

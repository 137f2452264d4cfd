#include "AmbrelSDK/GameServices/GameCenterOutbox.h"
#include "AmbrelSDK/GameServices/Tests/GameServicesTestSupport.h"

namespace
{
// Adds the expected score URL to the fixture. The Game Center tests derive from this class too, so
// a change here reaches both groups.
class ReportBuffersTest : public GameServicesTest
{
protected:
    QVAchievementBuffer& Buffer() { return GetQVGameServices().achievementBuffer; }

    // Builds the URL expected for one score. The text that goes into the URL is also the text that
    // is signed, so both must come from the same formatting: 100 becomes "100.000000" in the value
    // and in the signature. The id is inserted without encoding, so pass only ids that need none.
    std::string ScoreURL(const std::string& id, double score)
    {
        char value[64];
        snprintf(value, sizeof(value), "%f", score);
        return GetQVSettings().GetBaseURL() + "leaderboard_score_obtained?leaderboardID=" + id +
               "&value=" + value + "&sig=" + DoubleSignature(Secrets(), value);
    }
};

// Each case feeds one board a series of scores and lists those that must be queued. With the
// highest first, 90 loses to 100 and a second 100 only ties, so 101 is the next to go. In the
// single precision case the second 16777217 is compared with a stored 16777216 and goes out again,
// while the final 16777216 ties and stays. The URL still carries the full 16777217.
TEST_F(ReportBuffersTest, ScoresGoOutOnlyWhenTheyBeatTheLastOne)
{
    struct Case
    {
        bool lowestFirst;
        std::vector<double> scores;
        std::vector<double> sent;
    } cases[] = {
        {false, {100, 90, 100, 101}, {100, 101}},
        {true, {100, 110, 100, 99}, {100, 99}},
        // Stored in single precision: 16777217 is kept as 16777216, so it beats itself.
        {false, {16777217, 16777217, 16777216}, {16777217, 16777217}},
    };
    int board = 0;
    for (const Case& c : cases)
    {
        // A new id for each case, lb1 to lb3, keeps the best score stored by one case from
        // deciding the next.
        const std::string id = "lb" + std::to_string(++board);
        std::vector<std::string> sent;
        for (double score : c.scores)
        {
            QVPostLeaderboardResult(score, id, c.lowestFirst, "", false);
            // Drained after each score, because a newer queued report replaces an older one for
            // the same board; draining once at the end would show only the last.
            for (const std::string& url : Sent())
                sent.push_back(url);
        }
        std::vector<std::string> expected;
        for (double score : c.sent)
            expected.push_back(ScoreURL(id, score));
        EXPECT_EQ(sent, expected) << id;
    }
}

TEST_F(ReportBuffersTest, AchievementReportsAndPopups)
{
    const std::string base = GetQVSettings().GetBaseURL() + "achievement_obtained?achievementID=";
    // The signature covers the value alone and not the id, so these two endings serve every row.
    const std::string one = "&value=1&sig=" + DoubleSignature(Secrets(), "1");
    const std::string zero = "&value=0&sig=" + DoubleSignature(Secrets(), "0");
    // The rows run in order against the same store, so a repeated id tests what the earlier row
    // left behind. For a1 the repeat is silent, and the change to not obtained is sent again.
    struct Step
    {
        const char* id;
        bool obtained;
        std::optional<std::string> description;
        bool alwaysPopup;
        // The expected return value, which is not the same as "sent". In these rows it is true for
        // the first report of an id and for a repeat with alwaysPopup; a changed value, such as a4
        // going from 0 to 1, is sent but answers false.
        bool answer;
        std::vector<std::string> sent; // ids with "1" or "0"
        // A popup here takes an obtained achievement, a description of two or more characters, and
        // either a first report or alwaysPopup. The length is in UTF-16 units: the a7 emoji is one
        // symbol but two units, so it pops up, while the single unit of a5 does not.
        int popups;                    // shown by this step
    } steps[] = {
        {"a1", true, std::string("Kill ten"), false, true, {"a1=1"}, 1},
        {"a1", true, std::string("Kill ten"), false, false, {}, 0},
        {"a1", false, std::nullopt, false, false, {"a1=0"}, 0},
        {"a2", true, std::string("K"), false, true, {"a2=1"}, 0},
        {"a2", true, std::string("K"), false, false, {}, 0},
        {"a3", true, std::string("Win"), true, true, {"a3=1"}, 1},
        {"a3", true, std::string("Win"), true, true, {}, 1},
        {"a4", false, std::string("Lose"), false, true, {"a4=0"}, 0},
        {"a4", true, std::string("Lose"), false, false, {"a4=1"}, 0},
        // "At least 2 characters" counts characters (as the platform's strings do), not bytes.
        {"a5", true, std::string("é"), false, true, {"a5=1"}, 0},
        {"a6", true, std::string("éé"), false, true, {"a6=1"}, 1},
        {"a7", true, std::string("\xF0\x9F\x8F\x86"), false, true, {"a7=1"}, 1},
    };
    for (const Step& step : steps)
    {
        // The popup list grows over the whole test, so a step is judged by the difference.
        const size_t before = m_Popups.size();
        EXPECT_EQ(QVPostAchievement(step.id, step.obtained, step.description, step.alwaysPopup, ""),
                  step.answer)
            << step.id;
        std::vector<std::string> expected;
        // Expands the short form: "a1=1" becomes the base, then "a1", then the ending for value 1.
        for (const std::string& sent : step.sent)
            expected.push_back(base + sent.substr(0, sent.find('=')) + (sent.back() == '1' ? one : zero));
        EXPECT_EQ(Sent(), expected) << step.id;
        EXPECT_EQ(int(m_Popups.size() - before), step.popups) << step.id;
        // Guards the dereference below, since rows without a description expect no popup.
        if (step.popups > 0)
        {
            EXPECT_EQ(m_Popups.back(), "Achievement: " + *step.description);
        }
    }
}

TEST_F(ReportBuffersTest, TimeBasedBoardsSendTheFirstScoreOfARunAndOfAPacificDay)
{
    // 2026-12-17 06:00 UTC is 22:00 on the 16th in Los Angeles; 09:00 UTC is 01:00 on the 17th.
    Now() = 1797487200.0;
    QVPostLeaderboardResult(50, "t", true, "", true);
    EXPECT_EQ(Sent().size(), 1u);
    // Lower is better here, so 60 loses to 50, and it is no longer the first score of the day.
    QVPostLeaderboardResult(60, "t", true, "", true);
    EXPECT_TRUE(Sent().empty());
    Now() += 2 * 3600; // 00:00 in Los Angeles: a new day there, though not in UTC
    // 70 is worse than the 50 sent before; only the change of day lets it through.
    QVPostLeaderboardResult(70, "t", true, "", true);
    EXPECT_EQ(Sent(), std::vector<std::string>{ScoreURL("t", 70)});
    Now() += 3600;
    QVPostLeaderboardResult(80, "t", true, "", true);
    EXPECT_TRUE(Sent().empty());
    // A new run starts afresh; a board that is not time-based keeps its best.
    ReleaseQVGameServices();
    // The clock has not moved since 80 was held back. 90 goes out because the day of the last
    // score is kept in memory only and starts again at 0.
    QVPostLeaderboardResult(90, "t", true, "", true);
    EXPECT_EQ(Sent(), std::vector<std::string>{ScoreURL("t", 90)});
    QVPostLeaderboardResult(10, "plain", true, "", false);
    // Discards the report of 10, so that the check below sees only what 20 adds. The outbox
    // belongs to the fixture and outlives the released services.
    Sent();
    ReleaseQVGameServices();
    // The best of 10 is read back from the store, and 20 does not beat it.
    QVPostLeaderboardResult(20, "plain", true, "", false);
    EXPECT_TRUE(Sent().empty());
}

// Nothing is drained between the posts, so replacement happens inside the queue. "a1" is a prefix
// of "a10" and "b1" of "b10": matching by prefix would drop the longer id's report as well. Six
// posts leave four: a10, the second a1, b10 and the 7 for b1.
TEST_F(ReportBuffersTest, QueuedReportsAreReplacedByWholeId)
{
    QVPostAchievement("a10", true, std::nullopt, false, "");
    QVPostAchievement("a1", true, std::nullopt, false, "");
    QVPostAchievement("a1", false, std::nullopt, false, "");
    QVPostLeaderboardResult(5, "b10", false, "", false);
    QVPostLeaderboardResult(6, "b1", false, "", false);
    QVPostLeaderboardResult(7, "b1", false, "", false);
    const std::vector<std::string> queued = Sent();
    ASSERT_EQ(queued.size(), 4u);
    EXPECT_NE(queued[0].find("achievementID=a10&value=1"), std::string::npos);
    EXPECT_NE(queued[1].find("achievementID=a1&value=0"), std::string::npos);
    EXPECT_NE(queued[2].find("leaderboardID=b10&"), std::string::npos);
    EXPECT_EQ(queued[3], ScoreURL("b1", 7));
}

TEST_F(ReportBuffersTest, IdsAreEncodedAndAReportThatCannotBeQueuedIsNotRemembered)
{
    // An unescaped "&" or "=" would end the id early and add a parameter of its own to the query.
    QVPostAchievement("a b&c=d", true, std::nullopt, false, "");
    const std::vector<std::string> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].find("?achievementID=a%20b%26c%3Dd&value=1&sig="), std::string::npos) << sent[0];

    // Without a base URL nothing can be queued, and nothing is remembered.
    QVSettings settings = GetQVSettings();
    const std::string base = settings.GetBaseURL();
    settings.SetBaseURL("");
    SetQVSettings(settings);
    QVPostLeaderboardResult(100, "lb", false, "", false);
    QVPostAchievement("x", true, std::nullopt, false, "");
    AmbrelSessionOffers::PostOffer("o");
    EXPECT_TRUE(Sent().empty());
    settings.SetBaseURL(base);
    SetQVSettings(settings);
    // The same score, achievement and offer as before. Had the failed attempts been remembered,
    // these would count as repeats and nothing would be queued.
    QVPostLeaderboardResult(100, "lb", false, "", false);
    QVPostAchievement("x", true, std::nullopt, false, "");
    AmbrelSessionOffers::PostOffer("o");
    EXPECT_EQ(Sent().size(), 3u);
}

TEST_F(ReportBuffersTest, OffersGoOutOncePerUser)
{
    const std::string expected = GetQVSettings().GetBaseURL() + "post_app_install?offerID=o1&value=1&sig=" +
                                 DoubleSignature(Secrets(), "1");
    AmbrelSessionOffers::PostOffer("o1");
    AmbrelSessionOffers::PostOffer("o1");
    // Draining here matters: the later check for an empty outbox then rests on the stored record,
    // not on a post still waiting in the queue.
    EXPECT_EQ(Sent(), std::vector<std::string>{expected});
    // A user change clears every buffer (and the reports are remembered across runs until then).
    ReleaseQVGameServices();
    AmbrelSessionOffers::PostOffer("o1");
    EXPECT_TRUE(Sent().empty());
    GetQVSessionServices().clearReportBuffers();
    AmbrelSessionOffers::PostOffer("o1");
    EXPECT_EQ(Sent(), std::vector<std::string>{expected});
}

// The Game Center outbox.

class GameCenterOutboxTest : public ReportBuffersTest
{
protected:
    void SetUp() override
    {
        ReportBuffersTest::SetUp();
        setenv("ZORVA_REACHABILITY", "wifi", 1);
    }
    // Looks the manager up on each call, because it hangs on the current session, which a test may
    // replace. The result is null while Game Center support is off.
    QVGameCenterPostManager* Outbox()
    {
        return dynamic_cast<QVGameCenterPostManager*>(
            QVPrivateSession::SharedInstance()->GetGameCenterPostManager());
    }
    // Turns the run loop a fixed number of times so that queued passes and completion handlers can
    // run. It does not wait for real time, so replies over a socket need RunUntil instead.
    void Pump(int times = 20)
    {
        for (int i = 0; i < times; ++i)
            RunMainRunLoopOnce();
    }
};

TEST_F(GameCenterOutboxTest, ScoresAreTruncatedAndAllReportsArriveTwoAPass)
{
    UseGameCenter("id=G:1\nalias=Ann\nauthenticated=YES\n");
    // Going offline first lets all five reports gather, so that the size of the first pass can be
    // seen.
    setenv("ZORVA_REACHABILITY", "none", 1);
    const double scores[] = {1234.9, -0.5, 7, 8, 9};
    for (int i = 0; i < 5; ++i)
        QVPostLeaderboardResult(scores[i], "lb" + std::to_string(i), false, "gc" + std::to_string(i), false);
    ASSERT_NE(Outbox(), nullptr);
    Pump();
    EXPECT_TRUE(GameCenterReportLog().empty()); // offline: they wait
    // Waiting reports are grouped by player id.
    EXPECT_EQ(Outbox()->outbox().at("G:1").size(), 5u);
    setenv("ZORVA_REACHABILITY", "wifi", 1);
    Outbox()->startPosting();
    RunMainRunLoopOnce();
    EXPECT_EQ(GameCenterReportLog().size(), 2u); // the first pass started two
    Pump();
    // Fractions are cut towards zero: 1234.9 gives 1234 and -0.5 gives 0. The order of posting is
    // kept across the passes.
    EXPECT_EQ(GameCenterReportLog(), (std::vector<std::string>{"score gc0 1234", "score gc1 0", "score gc2 7",
                                                               "score gc3 8", "score gc4 9"}));
    EXPECT_TRUE(Outbox()->outbox().empty());
    // A score beyond the 64-bit range is clamped, since converting such a double directly is
    // undefined in C++.
    EXPECT_EQ(QVGameCenterScoreValue(1e300), INT64_MAX);
}

TEST_F(GameCenterOutboxTest, AFailedReportWaitsForARetryWhileOthersGo)
{
    // One failure is scripted for gcA, so its first attempt fails and the retry succeeds.
    UseGameCenter("id=G:1\nauthenticated=YES\nfail=gcA 1\n");
    QVPostAchievement("a", true, std::nullopt, false, "gcA");
    QVPostAchievement("b", true, std::nullopt, false, "gcB");
    Pump();
    EXPECT_EQ(GameCenterReportLog(), std::vector<std::string>{"achievement gcB 100"});
    EXPECT_EQ(CountLines("An error occured when posting Game Center acheivement"), 1);
    QVPostAchievement("c", false, std::nullopt, false, "gcC"); // another pass: the failed one is skipped
    Pump();
    EXPECT_EQ(GameCenterReportLog().size(), 2u);
    // Only this call brings the failed report back, which is why gcA arrives last although it was
    // posted first.
    Outbox()->retryAllPosts();
    Pump();
    EXPECT_EQ(GameCenterReportLog(),
              (std::vector<std::string>{"achievement gcB 100", "achievement gcC 0", "achievement gcA 100"}));
}

TEST_F(GameCenterOutboxTest, ReportsOfAnUnknownPlayerGoAfterTheLogIn)
{
    UseGameCenter("id=G:1\nalias=Ann\n");
    QVPostLeaderboardResult(1, "lb", false, "early", false);
    QVPostAchievement("a", true, std::nullopt, false, "alsoEarly");
    Pump();
    EXPECT_TRUE(GameCenterReportLog().empty());
    // With nobody logged in, reports are kept under a placeholder player until the log-in.
    EXPECT_EQ(Outbox()->outbox().at(kQVGameCenterNoUser).size(), 2u);
    bool answered = false;
    QVGameCenterSession::sharedInstance().authenticateLocalPlayerWithCompletionHandler(
        [&](const std::optional<std::string>& error) { answered = !error; });
    Pump();
    EXPECT_TRUE(answered);
    EXPECT_EQ(QVPrivateSession::SharedInstance()->GetGCPlayerID(), std::optional<std::string>("G:1"));
    // Queued before and after the log-in: the earlier ones go first, none is lost.
    EXPECT_EQ(GameCenterReportLog(),
              (std::vector<std::string>{"score early 1", "achievement alsoEarly 100"}));
    // The archive keeps what waits across launches.
    GameCenterScriptFailures("late", 1);
    QVPostLeaderboardResult(3, "lb2", false, "late", false);
    Pump();
    // A second manager reads the archive as the next launch would, and finds the failed report
    // under the player now known.
    QVGameCenterPostManager reread;
    EXPECT_EQ(reread.outbox().at("G:1").size(), 1u);
    EXPECT_EQ(reread.outbox().at("G:1")[0]->identifier, "late");
}

TEST_F(GameCenterOutboxTest, SupportNeedsSettingFiveAndTheNetwork)
{
    UseGameCenter("id=G:1\nalias=Ann\n", false);
    int calls = 0;
    QVGameCenterSession::sharedInstance().authenticateLocalPlayerWithCompletionHandler(
        [&](const std::optional<std::string>&) { ++calls; });
    QVPostLeaderboardResult(1, "lb", false, "gc", false);
    Pump();
    // With support off the completion handler is not called at all, not even with an error.
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(Outbox(), nullptr);
    EXPECT_TRUE(QVGameCenterSession::sharedInstance().isGameCenterLocalPlayerUnderAge());
    EXPECT_EQ(Sent().size(), 1u); // the service still gets the score
}

TEST_F(GameCenterOutboxTest, HistorySyncAtMostOnceAnHour)
{
    // Comes before UseGameCenter because it replaces the session, and support is switched on in
    // the session current at that time.
    UseServiceDouble();
    UseGameCenter("id=G:1\nauthenticated=YES\n");
    // Boards first, then achievements. Of the seven entries three are reported: the score 42 and
    // the texts "1.0" and "1". The text score, the "meta" entry, the numeric 1 and the text "0"
    // are left out.
    m_Endpoints->SetHistory({{"lbA", 42}, {"lbB", "text"}, {"meta", 1}},
                            {{"t1", "1.0"}, {"t2", "1"}, {"n1", 1}, {"z", "0"}});
    QVGameCenterSession& gc = QVGameCenterSession::sharedInstance();
    gc.doGameCenterSync();
    EXPECT_EQ(m_Popups, std::vector<std::string>{"Game Center Sync: Syncronising with Game Center"});
    // The history travels over a real connection, so this waits on the clock rather than for a set
    // number of passes.
    ASSERT_TRUE(RunUntil([] { return GameCenterReportLog().size() == 3; }));
    std::vector<std::string> log = GameCenterReportLog();
    // Sorted so that the check does not depend on the order in which the reports arrive.
    std::sort(log.begin(), log.end());
    EXPECT_EQ(log, (std::vector<std::string>{"achievement t1 100", "achievement t2 100", "score lbA 42"}));
    // Half an hour later is still within the limit: the user gets a message, and the request count
    // stays at one.
    Now() += 1800;
    gc.doGameCenterSync();
    EXPECT_EQ(m_Popups.back(), "Game Center Sync: Too soon since last sync, please try again in the future");
    EXPECT_EQ(RequestsTo("game_center_leaderboards").size(), 1u);
}

// The facade's Game Center queries: availability, and the test entry that logs
// the first friend's alias or the error that loading the friends gave.
TEST_F(GameCenterOutboxTest, FacadeAvailabilityAndTheFriendsTestEntry)
{
    EXPECT_FALSE(AmbrelSession::IsGameCenterAvailableOnDevice()); // no network on this device
    AmbrelSession::TEST_GameCenterFunc();
    Pump();
    EXPECT_EQ(CountLines("TEST_GameCenterFunc"), 0);
    EXPECT_EQ(CountLines("player alias"), 0);

    const struct
    {
        const char* gameCenter;
        const char* logged; // null: nothing
    } cases[] = {
        {"id=G:1\nalias=Ann\nfriends=G:2,G:3\nplayer=G:2 Bob\nplayer=G:3 Cy\n", "player alias Bob"},
        {"id=G:1\nalias=Ann\n", nullptr}, // no friends: nothing to tell
        {"alias=Nobody\n", "error in TEST_GameCenterFunc The operation couldn't be completed. (ambrel error -1.)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.gameCenter);
        UseGameCenter(c.gameCenter);
        EXPECT_TRUE(AmbrelSession::IsGameCenterAvailableOnDevice());
        AmbrelSession::AuthenticateLocalPlayerWithCompletionHandler(nullptr);
        Pump();
        // The log runs on across the cases, so the counts are taken after the log-in has settled
        // and compared with those after the call.
        const int aliases = CountLines("player alias"), errors = CountLines("error in TEST_GameCenterFunc");
        AmbrelSession::TEST_GameCenterFunc();
        Pump();
        EXPECT_EQ(CountLines("player alias") + CountLines("error in TEST_GameCenterFunc"),
                  aliases + errors + (c.logged ? 1 : 0));
        // Counts over the whole log, which works because each expected text belongs to one case
        // only.
        if (c.logged)
            EXPECT_EQ(CountLines(c.logged), 1);
    }
}

TEST_F(GameCenterOutboxTest, PlayerFriendsAndScreens)
{
    UseGameCenter("id=G:1\nalias=Ann\nfriends=G:2,G:3\nplayer=G:2 Bob\nplayer=G:3 Cy\n");
    QVGameCenterSession& gc = QVGameCenterSession::sharedInstance();
    EXPECT_FALSE(gc.getGameCenterLocalPlayerID().has_value());
    gc.authenticateLocalPlayerWithCompletionHandler(nullptr);
    Pump();
    EXPECT_EQ(gc.getGameCenterLocalPlayerID(), std::optional<std::string>("G:1"));
    EXPECT_EQ(gc.getGameCenterLocalPlayerFriendIDsList(), (std::vector<std::string>{"G:2", "G:3"}));
    std::vector<std::string> aliases;
    gc.getGameCenterLocalPlayerFriendsListWithCompletionHandler(
        [&](const std::optional<std::vector<GameCenterPlayer>>& players, const std::optional<std::string>&)
        {
            // An error gives no list; the loop then adds nothing and the comparison below fails.
            for (const GameCenterPlayer& player : players.value_or(std::vector<GameCenterPlayer>()))
                aliases.push_back(player.alias);
        });
    Pump();
    EXPECT_EQ(aliases, (std::vector<std::string>{"Bob", "Cy"}));

    // The per-player secret is made at the log-in and kept while the player stays the same.
    QVPrivateSession* session = QVPrivateSession::SharedInstance();
    URLRequest request;
    request.url = GetQVSettings().GetBaseURL() + "x";
    session->AddHeadersToURLRequest(request);
    // The secret is observed through the header it adds to a request.
    const auto secretOf = [](const URLRequest& r)
    {
        for (const auto& [name, value] : r.headers)
            if (std::string(name.UTF8String()) == "x-ambrel-gcsecret")
                return std::string(value.UTF8String());
        return std::string();
    };
    const std::string secret = secretOf(request);
    // The signed text is the player id followed directly by the device identifier.
    EXPECT_EQ(secret, DoubleSignature(Secrets(), "G:1" + QVPrivateSession::DeviceUniqueIdentifier()));
    // The same player is still logged in, so this notice must leave the secret as it was.
    gc.doGameCenterLocalPlayerAuthenticationChanged();
    URLRequest again;
    again.url = request.url;
    session->AddHeadersToURLRequest(again);
    EXPECT_EQ(secretOf(again), secret);

    gc.displayGKLeaderboardViewControllerWithCategory("lb");
    EXPECT_EQ(GameCenterShownScreen(), kGameCenterLeaderboardScreen);
    gc.displayGKAchievementViewController();
    EXPECT_EQ(GameCenterShownScreen(), kGameCenterLeaderboardScreen); // not over another screen
    // The open screen has to be finished before a new request can show another.
    GameCenterFinishScreen();
    gc.displayGKAchievementViewController();
    EXPECT_EQ(GameCenterShownScreen(), kGameCenterAchievementScreen);
}
} // namespace

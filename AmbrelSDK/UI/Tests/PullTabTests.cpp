// The pull tab: the activation facade, and the states and geometry that move
// its panels and page.
#include <gtest/gtest.h>

#include "AmbrelSDK/Core/AmbrelSession.h"
#include "AmbrelSDK/Core/QVLog.h"
#include "AmbrelSDK/UI/QVPullTabFacade.h"
#include "AmbrelSDK/UI/QVPullTabGeometry.h"

namespace
{
// The log sink is installed as a plain function pointer, so it cannot capture the fixture. The
// lines therefore go to this global, which SetUp empties so that one test does not see the lines
// of another.
std::vector<std::string> gLines;
void CaptureLine(const std::string& line)
{
    gLines.push_back(line);
}

// One call that reached the facade's target. The defaults of edge and closed stay in place for
// "off" and "reset", which carry neither value.
struct FacadeCall
{
    std::string what;
    std::vector<std::string> tabs;
    int edge = -1;
    bool closed = false;
};

// Puts recorders in the place of the facade's target, so a test sees what the facade passes on
// without opening a pull tab. Usage names and target calls are kept in separate lists because one
// facade call is expected to produce an entry in both.
class PullTabFacadeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gLines.clear();
        m_OldSink = SetQVLogSink(&CaptureLine);
        // The lambdas below hold this, so the target must not outlive the fixture; TearDown
        // replaces it.
        QVPullTabFacadeTarget target;
        target.logUsage = [this](const std::string& type) { m_Usage.push_back(type); };
        target.activateOn = [this](const std::string& tab, int edge, bool closed) {
            m_Calls.push_back({"page", {tab}, edge, closed});
        };
        target.activateOnLeaderboard = [this](const std::string& id, int edge, bool closed) {
            m_Calls.push_back({"leaderboard", {id}, edge, closed});
        };
        target.activateOnTabs = [this](const std::vector<std::string>& tabs, int edge, bool closed) {
            m_Calls.push_back({"tabs", tabs, edge, closed});
        };
        target.deactivate = [this] { m_Calls.push_back({"off"}); };
        target.reset = [this] { m_Calls.push_back({"reset"}); };
        QVSetPullTabFacadeTarget(target);
    }
    void TearDown() override
    {
        // An empty target drops the lambdas that point into this fixture before its members are
        // destroyed.
        QVSetPullTabFacadeTarget(QVPullTabFacadeTarget());
        SetQVLogSink(m_OldSink);
    }

    QVLogSink* m_OldSink = nullptr;
    std::vector<std::string> m_Usage;
    std::vector<FacadeCall> m_Calls;
};
} // namespace

// Runs each entry point by itself and expects exactly one usage name and one target call. The edge
// names map to numbers as bottom 0, right 1, top 2 and left 3, and a missing edge name counts as
// bottom. Where a call leaves the closed argument out, the target must receive true.
TEST_F(PullTabFacadeTest, OperationsMapEdgesTabsAndUsage)
{
    struct Case
    {
        std::function<void()> call;
        std::string usage;
        std::string what;
        std::vector<std::string> tabs;
        int edge;
        bool closed;
    };
    const std::vector<Case> cases = {
        {[] { AmbrelSessionPullTab::activateAmbrelPullTabOnGiftsAndMarketFromScreenEdge("right", false); },
         "GIFTING_AND_MARKET_PULLTAB",
         "tabs",
         {"giftsandmarket"},
         1,
         false},
        {[]
         {
             // A list is reported by its length, so three names give CUSTOM_3TABS_PULLTAB, and the
             // target gets the names in the order given.
             AmbrelSessionPullTab::activateAmbrelPullTabOn(
                 std::vector<std::string>{"news", "profile", "leaderboards"}, "top");
         },
         "CUSTOM_3TABS_PULLTAB",
         "tabs",
         {"news", "profile", "leaderboards"},
         2,
         true},
        {[] {
             // Number 9 names no tab and is dropped while 1 becomes "news". One tab is left, so
             // the usage is that of the single page, INBOX_PULLTAB, although the call still goes
             // through activateOnTabs.
             AmbrelSessionPullTabPrivate::activateAmbrelPullTabUIOn(std::vector<int>{9, 1}, 0, false);
         },
         "INBOX_PULLTAB",
         "tabs",
         {"news"},
         0,
         false},
        {[] { AmbrelSessionPullTabPrivate::activateAmbrelPullTabUIOnFindFriendsFromScreenEdge(3); },
         "FINDFRIENDS_PULLTAB",
         "page",
         {"findfriends"},
         3,
         true},
        {[] { AmbrelSessionPullTab::activateAmbrelPullTabFromScreenEdge(std::nullopt); },
         "PROFILE_PULLTAB",
         "page",
         {"ambrel"},
         0,
         true},
        {[] { AmbrelSessionPullTab::activateAmbrelPullTabOnNewsFromScreenEdge("left", false); },
         "INBOX_PULLTAB",
         "page",
         {"news"},
         3,
         false},
        {[] { AmbrelSessionPullTab::activateAmbrelPullTabOnLeaderboardWithId("hs", "bottom", false); },
         "LEADERBOARDS_PULLTAB",
         "leaderboard",
         {"hs"},
         0,
         false},
        {[] { AmbrelSessionPullTab::activateAmbrelPullTabOnVirtualGoodsFromScreenEdge("bottom"); },
         "VIRTUALGOODS_PULLTAB",
         "tabs",
         {"virtualgoods"},
         0,
         true},
        {[] {
             // Five numbers are reported as CUSTOM_4TABS_PULLTAB: the usage name stops at four,
             // yet all five tabs reach the target.
             AmbrelSessionPullTabPrivate::activateAmbrelPullTabUIOn(std::vector<int>{1, 2, 3, 4, 7}, 1);
         },
         "CUSTOM_4TABS_PULLTAB",
         "tabs",
         {"news", "profile", "leaderboards", "achievements", "virtualcurrencies"},
         1,
         true},
        {[] { AmbrelSessionPullTabPrivate::activateAmbrelPullTabOnSwitchUserFromScreenEdge("right"); },
         "SWITCHUSER_PULLTAB",
         "tabs",
         {"switchuser"},
         1,
         true},
    };
    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE(i);
        m_Usage.clear();
        m_Calls.clear();
        cases[i].call();
        ASSERT_EQ(m_Usage, std::vector<std::string>{cases[i].usage});
        // Fatal on purpose, since the checks below read m_Calls[0], which does not exist if the
        // call was refused.
        ASSERT_EQ(m_Calls.size(), 1u);
        EXPECT_EQ(m_Calls[0].what, cases[i].what);
        EXPECT_EQ(m_Calls[0].tabs, cases[i].tabs);
        EXPECT_EQ(m_Calls[0].edge, cases[i].edge);
        EXPECT_EQ(m_Calls[0].closed, cases[i].closed);
    }
}

TEST_F(PullTabFacadeTest, TraceLinesAndRefusals)
{
    AmbrelSessionPullTabPrivate::activateAmbrelPullTabUIOnLeaderboardsFromScreenEdge(0, true);
    // The names "a" and "b" belong to no tab and still pass. Names are handed on as they are, in
    // contrast to tab numbers, which are looked up.
    AmbrelSessionPullTab::activateAmbrelPullTabOn(std::vector<std::string>{"a", "b"}, "left", false);
    AmbrelSessionPullTabPrivate::activateAmbrelPullTabUIOnLeaderboardWithId("x1", 2, false);
    AmbrelSessionPullTab::deactivateAmbrelPullTab();
    // Compared character for character, so the two spaces after "<custom list>" are part of the
    // expected line. Edges appear as numbers even when the caller gave a name: "left" is printed
    // as 3.
    EXPECT_EQ(gLines, (std::vector<std::string>{
                          "--> activateAmbrelPullTabUIOnLeaderboards [screenEdge 0][closed 1]",
                          "--> activateAmbrelPullTabUIOn:<custom list>  [screenEdge 3][closed 0]",
                          "--> activateAmbrelPullTabUIOnLeaderboardWithId x1 [screenEdge 2][closed 0]",
                          "--> deactivateAmbrelPullTab",
                      }));
    EXPECT_EQ(m_Usage, (std::vector<std::string>{"LEADERBOARDS_PULLTAB", "CUSTOM_2TABS_PULLTAB",
                                                 "LEADERBOARDS_PULLTAB", "DEACTIVATED_PULLTAB"}));

    // Refused: other letter case, an empty or missing list, numbers of no tab.
    gLines.clear();
    m_Usage.clear();
    m_Calls.clear();
    AmbrelSessionPullTab::activateAmbrelPullTabOnProfileFromScreenEdge("Bottom");
    AmbrelSessionPullTab::activateAmbrelPullTabOn(std::vector<std::string>{}, "top");
    AmbrelSessionPullTab::activateAmbrelPullTabOn(std::nullopt, "top");
    // None of these three numbers is a tab, so the converted list ends up empty and is refused
    // like the empty list above.
    AmbrelSessionPullTabPrivate::activateAmbrelPullTabUIOn(std::vector<int>{0, 8, 9}, 0);
    // A refusal prints its message in place of the trace line. The list message names
    // activateAmbrelPullTabOn even when the call came through the number variant.
    EXPECT_EQ(gLines, (std::vector<std::string>{
                          "Ambrel Error:  Invalid screen edge requested for Ambrel tab overlay",
                          "--> activateAmbrelPullTabOn:<custom list> with invalid tabs array",
                          "--> activateAmbrelPullTabOn:<custom list> with invalid tabs array",
                          "--> activateAmbrelPullTabOn:<custom list> with invalid tabs array",
                      }));
    // A refused call must not be counted as usage or reach the target.
    EXPECT_TRUE(m_Usage.empty());
    EXPECT_TRUE(m_Calls.empty());
}

TEST_F(PullTabFacadeTest, BridgeHooksReachTheFacadeByType)
{
    // A copy, because InstallAmbrelPullTabFacade changes hooks shared by the whole process.
    AmbrelSessionHooks saved = GetAmbrelSessionHooks();
    InstallAmbrelPullTabFacade();
    AmbrelSessionHooks& hooks = GetAmbrelSessionHooks();
    // These type numbers are a different set from the tab numbers taken by
    // activateAmbrelPullTabUIOn: here 2 is leaderboards and 4 is friends, there 2 is profile and 4
    // is achievements.
    hooks.activatePullTab(2, std::string("bottom"), true);
    hooks.activatePullTab(11, std::string("top"), false);
    hooks.activatePullTab(4, std::string("left"), true);
    QVValue list = QVValue::NewArray();
    list.ArrayValue()->Append(QVValue("news"));
    list.ArrayValue()->Append(QVValue("gifting"));
    hooks.activatePullTabOn(list, std::string("right"), false);
    hooks.resetPullTabState();
    // Restored before the checks, so that a fatal failure below cannot leave the facade's hooks to
    // later tests.
    GetAmbrelSessionHooks() = saved;

    EXPECT_EQ(m_Usage, (std::vector<std::string>{"LEADERBOARDS_PULLTAB", "INBOX_PULLTAB", "FRIENDS_PULLTAB",
                                                 "CUSTOM_2TABS_PULLTAB", "RESET_PULLTAB"}));
    ASSERT_EQ(m_Calls.size(), 5u);
    EXPECT_EQ(m_Calls[0].tabs, std::vector<std::string>{"leaderboards"});
    EXPECT_EQ(m_Calls[1].edge, 2);
    EXPECT_EQ(m_Calls[2].tabs, std::vector<std::string>{"friends"});
    EXPECT_EQ(m_Calls[3].tabs, (std::vector<std::string>{"news", "gifting"}));
    EXPECT_EQ(m_Calls[4].what, "reset");
}

// Orientations 1 and 2 are portrait, 3 and 4 landscape. State 1 shows a strip of 25, and state 3
// opens the panel fully: 354 or 320, depending on whether the edge lies along the long side in
// that orientation. Bottom and right give positive offsets, top and left negative ones, and an
// unknown state such as 7 gives none.
TEST(PullTabGeometry, OffsetsByEdgeOrientationAndState)
{
    struct Case
    {
        int edge, orientation, state;
        QVPullTabPoint offset;
    };
    // Without a banner row, state 2 falls back to a fixed offset of 84.
    const QVPullTabBannerRow none;
    const Case cases[] = {
        {0, 1, 1, {0, 25}},  {0, 1, 3, {0, 354}},  {0, 3, 3, {0, 320}}, {1, 1, 3, {320, 0}},
        {1, 4, 3, {354, 0}}, {2, 1, 3, {0, -354}}, {3, 2, 1, {-25, 0}}, {3, 3, 3, {-354, 0}},
        {0, 1, 2, {0, 84}},  {0, 1, 0, {0, 0}},    {1, 1, 7, {0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.edge << "/" << c.orientation << "/" << c.state);
        QVPullTabStateModel model(c.edge, 1);
        EXPECT_EQ(model.offsetForState(c.state, c.orientation, none), c.offset);
    }
    // The banner state follows its row: margins of 34, at most 354.
    QVPullTabStateModel bottom(0, 2);
    EXPECT_EQ(bottom.offsetForState(2, 1, {true, 60}), (QVPullTabPoint{0, 94}));
    EXPECT_EQ(bottom.offsetForState(2, 1, {true, 90}), (QVPullTabPoint{0, 124}));
    // 400 + 34 would be 434, so the limit of 354 applies.
    EXPECT_EQ(bottom.offsetForState(2, 1, {true, 400}), (QVPullTabPoint{0, 354}));
}

// Floats are compared with EXPECT_EQ, not within a tolerance, so reordering the arithmetic can
// break this test even when the result looks the same on screen.
TEST(PullTabGeometry, PageTransformsUseTheSinglePrecisionValues)
{
    const QVPullTabTransform bottomPortrait = QVPullTabPageTransform(0, 1, true);
    EXPECT_EQ(bottomPortrait.sy, 1.0f);
    EXPECT_EQ(bottomPortrait.ty, 34.0f);
    const QVPullTabTransform bottomLandscape = QVPullTabPageTransform(0, 3, true);
    EXPECT_EQ(bottomLandscape.sy, 0.9f);
    EXPECT_EQ(bottomLandscape.ty, 16.000004f);
    EXPECT_NE(bottomLandscape.ty, 16.0f);
    const QVPullTabTransform rightPortrait = QVPullTabPageTransform(1, 1, true);
    EXPECT_EQ(rightPortrait.sx, 0.92f);
    EXPECT_EQ(rightPortrait.tx, 15.599995f);
    // With false as the last argument the page is shifted by the full distance of its edge, the
    // same 320 or 354 that state 3 uses in the offset table, with the same signs.
    EXPECT_EQ(QVPullTabPageTransform(1, 1, false).tx, 320.0f);
    EXPECT_EQ(QVPullTabPageTransform(3, 2, true).tx, -20.599995f);
    EXPECT_EQ(QVPullTabPageTransform(2, 4, false).ty, -320.0f);
    EXPECT_EQ(QVPullTabPageTransform(2, 1, false).ty, -354.0f);
    // Edge 5 does not exist; the answer is the identity, neither scaled nor moved.
    const QVPullTabTransform odd = QVPullTabPageTransform(5, 1, true);
    EXPECT_EQ(odd.sx, 1.0f);
    EXPECT_EQ(odd.tx, 0.0f);
    EXPECT_EQ(odd.ty, 0.0f);
}

// State 0 goes to the initial state. From 1 the panel goes to 3 in two-stage mode and otherwise to
// 2, and from 2 or 3 it goes back to 1. Moves that involve state 3 take 0.5 seconds, the others
// 0.1, and an initial state without an animation of its own, such as 5, gives an empty name.
TEST(PullTabGeometry, ToggleTable)
{
    struct Case
    {
        int state, initial;
        bool twoStage;
        int to;
        float duration;
        const char* animation;
    };
    const Case cases[] = {
        {0, 1, true, 1, 0.1f, "pull_expand_0"},  {0, 2, false, 2, 0.1f, "pull_expand_1"},
        {0, 3, true, 3, 0.5f, "pull_expand_2"},  {0, 5, true, 5, 0.1f, ""},
        {1, 1, true, 3, 0.5f, "pull_expand_2"},  {1, 1, false, 2, 0.1f, "pull_expand_1"},
        {2, 2, false, 1, 0.1f, "pull_contract"}, {3, 3, true, 1, 0.5f, "pull_contract"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.state << "/" << c.initial << "/" << c.twoStage);
        const QVPullTabMove move = QVPullTabToggle(c.state, c.initial, c.twoStage);
        EXPECT_EQ(move.toState, c.to);
        EXPECT_EQ(move.duration, c.duration);
        EXPECT_EQ(move.animation, c.animation);
    }
    // Side effects the table leaves out: going from 1 to 2 resets the banner row, leaving 2 stops
    // the banner, and leaving 3 closes the keyboard.
    EXPECT_TRUE(QVPullTabToggle(1, 1, false).resetBannerRow);
    EXPECT_TRUE(QVPullTabToggle(2, 1, false).stopBanner);
    EXPECT_TRUE(QVPullTabToggle(3, 1, true).closeKeyboard);
}

TEST(PullTabGeometry, MovesRotationBannerAndKeyboard)
{
    // Bottom edge in portrait: closed, open, then the keyboard up and down.
    QVPullTabStateModel bottom(0, 1);
    EXPECT_EQ(bottom.moveTo(1, 1, {}), (QVPullTabPoint{0, -25}));
    EXPECT_FALSE(bottom.keyboardUp(false, 1).has_value()); // only while open
    // moveTo returns the change in position and not the new offset. The bottom panel goes from 25
    // to 354, which is 329 further up, and up is negative.
    EXPECT_EQ(bottom.moveTo(3, 1, {}), (QVPullTabPoint{0, -329}));
    EXPECT_EQ(bottom.offset(), (QVPullTabPoint{0, 354}));
    EXPECT_EQ(*bottom.keyboardUp(false, 1), (QVPullTabPoint{0, -130}));
    EXPECT_EQ(*bottom.keyboardDown(), (QVPullTabPoint{0, 130}));
    EXPECT_EQ(bottom.offset(), (QVPullTabPoint{0, 354}));
    // Closing while editing takes the shift away too: the panels land 25 in.
    bottom.keyboardUp(false, 1);
    EXPECT_TRUE(bottom.clearKeyboard());
    // The panel stood 354 + 130 = 484 in. Ending at 25 takes 484 - 25 = 459 downwards; without the
    // keyboard's share it would stop 130 too high.
    EXPECT_EQ(bottom.moveTo(1, 1, {}), (QVPullTabPoint{0, 459}));
    EXPECT_EQ(bottom.offset(), (QVPullTabPoint{0, 25}));

    // The pad's top edge does not move for the keyboard.
    QVPullTabStateModel top(2, 3);
    // The panel has to be open first, since keyboardUp gives no value in a closed state.
    top.moveTo(3, 1, {});
    // A zero move is still a value, unlike the nullopt of a closed panel. As nothing was shifted,
    // clearKeyboard then has nothing to take back.
    EXPECT_EQ(*top.keyboardUp(true, 1), (QVPullTabPoint{0, 0}));
    EXPECT_FALSE(top.clearKeyboard());

    // A right-edge panel open in portrait turned to landscape stands 354 in.
    QVPullTabStateModel right(1, 3);
    right.moveTo(3, 1, {});
    // The answer is the whole landscape distance, not the difference of 34 from the portrait 320,
    // so it has to be applied to panels laid out afresh outside the edge.
    EXPECT_EQ(right.relayoutAfterRotation(3, {}), (QVPullTabPoint{-354, 0}));

    // Banner rows move the panel from wherever it stands.
    QVPullTabStateModel banner(0, 2);
    banner.moveTo(2, 1, {});
    // Without a row the panel stands at 84. A row of 60 needs 94, so it moves 10, and one of 90
    // needs 124, so it moves 30 more.
    EXPECT_EQ(banner.bannerRowShown(60), (QVPullTabPoint{0, -10}));
    EXPECT_EQ(banner.bannerRowShown(90), (QVPullTabPoint{0, -30}));
    EXPECT_EQ(banner.offset(), (QVPullTabPoint{0, 124}));
}

TEST(PullTabGeometry, PageShorteningProbeIsBounded)
{
    // A window 480 high with the page's bottom at 400: probes at 405, 415, 430,
    // 450, 475 inside and 505 outside give e = 25.
    auto window = [](float y) { return y < 480; };
    // The limit is 32 in portrait and 81 in landscape, and e is taken off it: 32 - 25 = 7 here and
    // 81 - 25 = 56 below.
    EXPECT_EQ(QVPullTabSquishAmount(false, 1, 400, 480, window), 7.0f);
    EXPECT_EQ(QVPullTabSquishAmount(false, 3, 400, 480, window), 56.0f);
    // A page bottom outside the window: e = -5, then the limits.
    EXPECT_EQ(QVPullTabSquishAmount(false, 1, 500, 480, window), 32.0f);
    // With e = -5 the sum would be 86, which is cut to the limit of 81. On the pad, below, nothing
    // is shortened at all.
    EXPECT_EQ(QVPullTabSquishAmount(false, 4, 500, 480, window), 81.0f);
    EXPECT_EQ(QVPullTabSquishAmount(true, 1, 400, 480, window), 0.0f);
    // A window that holds every point: the probe stops past its height.
    int probes = 0;
    // Turns false after 1000 calls, so a probe that lost its bound would fail the count below and
    // not hang the test.
    auto everywhere = [&probes](float) { return ++probes < 1000; };
    EXPECT_EQ(QVPullTabSquishAmount(false, 1, 400, 480, everywhere), 0.0f);
    EXPECT_LT(probes, 20);
}

// The commands the bridge appends to the channel, and the signed-in query.
using System;
using System.Collections.Generic;
using System.Globalization;
using ZorvaEngine;

namespace ZorvaSelfTest
{
    public static class CommandCases
    {
        [Case]
        static void ThePlayerCountsAsTheDevice()
        {
            Check.True(AmbrelBridge.IsOnDevice(), "platform 8, not the editor");
        }

        [Case]
        static void CommandTable()
        {
            Dictionary<string, int> goods = new Dictionary<string, int>();
            goods["sword"] = 2;
            object[,] cases = {
                {(Action<AmbrelBridge>)(b => b.ActivateUi()), "ActivateUi|0"},
                {(Action<AmbrelBridge>)(b => b.ActivateUi(AmbrelBridgeUiType.GiftsAndMarket)), "ActivateUi|12"},
                {(Action<AmbrelBridge>)(b => b.ActivateUiAtLeaderboardWithId("lb")), "ActivateUiAtLeadboardWithId|lb"},
                {(Action<AmbrelBridge>)(b => b.DeactivateUi()), "DeactivateUi"},
                {(Action<AmbrelBridge>)(b => b.ActivatePullTabUi(AmbrelBridgePullTabType.Leaderboards, "left")),
                 "ActivatePullTabUi|2|left|True"},
                {(Action<AmbrelBridge>)(b => b.ActivatePullTabUi(AmbrelBridgePullTabType.News, "top", false)),
                 "ActivatePullTabUi|11|top|False"},
                {(Action<AmbrelBridge>)(b => b.ActivatePullTabUiAtLeaderboardWithId("lb", "right")),
                 "ActivatePullTabUiAtLeadboardWithId|lb|right|True"},
                {(Action<AmbrelBridge>)(b => b.ActivateAmbrelPullTabOn(new List<string> {"news", "profile"}, "bottom", false)),
                 "ActivateAmbrelPullTabOn|[\"news\", \"profile\"]|bottom|False"},
                {(Action<AmbrelBridge>)(b => b.ActivateAmbrelPullTabOn(null, "top")), "ActivateAmbrelPullTabOn||top|True"},
                {(Action<AmbrelBridge>)(b => b.DeactivatePullTabUi()), "DeactivatePullTabUi"},
                {(Action<AmbrelBridge>)(b => b.ResetAmbrelPullTabState()), "ResetAmbrelPullTabState"},
                {(Action<AmbrelBridge>)(b => b.PostChallengeResultForLastChallenge(2.5, true)),
                 "PostChallengeResultForLastChallenge|2.5|True"},
                {(Action<AmbrelBridge>)(b => b.PostAchievement("a", true, "d", false)), "PostAchievement|a|True|d|False|a"},
                {(Action<AmbrelBridge>)(b => b.PostAchievement("a", false, null, true, "gc")),
                 "PostAchievement|a|False||True|gc"},
                {(Action<AmbrelBridge>)(b => b.PostLeaderboardResult("lb1", 1500f, false, false)),
                 "PostLeaderboardResult|lb1|1500|False|lb1|False"},
                {(Action<AmbrelBridge>)(b => b.PostLeaderboardResult("lb1", 12.25f, true, "gc", true)),
                 "PostLeaderboardResult|lb1|12.25|True|gc|True"},
                {(Action<AmbrelBridge>)(b => b.PostAchievementProgressWithId("a", "gc", 50, "half")),
                 "PostAchievementProgressWithId|a|gc|50|half"},
                {(Action<AmbrelBridge>)(b => b.LockToOrientation(AmbrelBridgeOrientation.LandscapeRight)),
                 "LockToOrientation|landscapeRight"},
                {(Action<AmbrelBridge>)(b => b.LockToOrientation((AmbrelBridgeOrientation)7)), "LockToOrientation|"},
                {(Action<AmbrelBridge>)(b => b.DisplaySplashScreen()), "DisplaySplashScreen"},
                {(Action<AmbrelBridge>)(b => b.ActivateAmbrelSetting(5, "YES")), "ActivateAmbrelSetting|5|YES"},
                {(Action<AmbrelBridge>)(b => b.AuthenticateLocalPlayer()), "AuthenticateLocalPlayer"},
                {(Action<AmbrelBridge>)(b => b.CloseAmbrelSession()), "CloseAmbrelSession"},
                {(Action<AmbrelBridge>)(b => b.WillRotateToInterfaceOrientation(AmbrelBridgeOrientation.Portrait, 0.25)),
                 "WillRotateToInterfaceWithOrientation|portrait|0.25"},
                {(Action<AmbrelBridge>)(b => b.DidRotateFromInterfaceOrientation(AmbrelBridgeOrientation.PortraitUpsideDown)),
                 "DidRotateFromInterfaceOrientation|portraitUpsideDown"},
                {(Action<AmbrelBridge>)(b => b.DownloadLeaderboardDataForID("lb", AmbrelBridgeLeaderboardType.LastHour)),
                 "DownloadLeaderboardDataForID|lb|10|False"},
                {(Action<AmbrelBridge>)(b => b.DownloadLeaderboardDataForID("lb", AmbrelBridgeLeaderboardType.Today, true)),
                 "DownloadLeaderboardDataForID|lb|7|True"},
                {(Action<AmbrelBridge>)(b => b.PostVirtualGoods(goods)), "PostVirtualGoods|{\"sword\":2}"},
                {(Action<AmbrelBridge>)(b => b.PostVirtualGoods(new Dictionary<string, int>())), ""},
                {(Action<AmbrelBridge>)(b => b.PostVirtualGoods(null)), ""},
                {(Action<AmbrelBridge>)(b => b.PostVirtualBalances(goods)), "PostVirtualBalances|{\"sword\":2}"},
                {(Action<AmbrelBridge>)(b => b.PostVirtualBalances(new Dictionary<string, int>())), ""},
                {(Action<AmbrelBridge>)(b => b.SetLockedGoods(new List<string> {"a", "b"})), "SetLockedGoods|[\"a\", \"b\"]"},
                {(Action<AmbrelBridge>)(b => b.SetLockedGoods(new List<string>())), "SetLockedGoods|"},
                {(Action<AmbrelBridge>)(b => b.SetLockedGoods(null)), "SetLockedGoods|"},
                {(Action<AmbrelBridge>)(b => b.AmbrelPlayerStartUpdating()), "AmbrelPlayerStartUpdating"},
                {(Action<AmbrelBridge>)(b => b.VirtualGoodsStartUpdating()), "VirtualGoodsStartUpdating"},
                {(Action<AmbrelBridge>)(b => b.VirtualGoodsUpdateNow()), "VirtualGoodsUpdateNow"},
                {(Action<AmbrelBridge>)(b => b.RequestAchievementData()), "RequestAchievementData"},
                {(Action<AmbrelBridge>)(b => { b.PostAchievement("a", true, "d", false); b.DeactivateUi(); }),
                 "PostAchievement|a|True|d|False|a!<->!DeactivateUi"},
            };
            for (int i = 0; i < cases.GetLength(0); ++i)
                Check.Equal((string)cases[i, 1], BridgeFixture.Sent((Action<AmbrelBridge>)cases[i, 0]), "case " + i);
        }

        [Case]
        static void SendCommandAppendsAfterWhatIsPending()
        {
            PlayerPrefs.SetString(BridgeFixture.CommandsKey, "A|1");
            AmbrelBridge.SendCommand("B");
            AmbrelBridge.SendCommand("C|2");
            Check.Equal("A|1!<->!B!<->!C|2", PlayerPrefs.GetString(BridgeFixture.CommandsKey), "batch");
            BridgeFixture.Clear(BridgeFixture.CommandsKey);
        }

        // A separator inside a field would shift the fields of every later
        // command, and so would a last field ending in the start of the
        // command separator: that command alone is refused, with an error naming it.
        [Case]
        static void AFieldHoldingASeparatorIsRefused()
        {
            object[,] cases = {
                {(Action<AmbrelBridge>)(b => b.PostAchievement("a", true, "a|b", false)), "PostAchievement"},
                {(Action<AmbrelBridge>)(b => b.ActivateAmbrelSetting(4, "x!<->!DeactivateUi")), "ActivateAmbrelSetting"},
                {(Action<AmbrelBridge>)(b => b.ActivatePullTabUi(AmbrelBridgePullTabType.News, "le|ft")), "ActivatePullTabUi"},
                {(Action<AmbrelBridge>)(b => b.ActivateAmbrelPullTabOn(new List<string> {"x|y"}, "top")),
                 "ActivateAmbrelPullTabOn"},
                {(Action<AmbrelBridge>)(b => b.PostLeaderboardResult("lb", 1, false, "g!<->!c", false)), "PostLeaderboardResult"},
                {(Action<AmbrelBridge>)(b => b.PostAchievement("a", true, "d", false, "gc!<->")), "PostAchievement"},
            };
            for (int i = 0; i < cases.GetLength(0); ++i)
            {
                Action<AmbrelBridge> refused = (Action<AmbrelBridge>)cases[i, 0];
                using (BridgeFixture.LogRecorder log = new BridgeFixture.LogRecorder())
                {
                    string sent = BridgeFixture.Sent(b => { b.DeactivateUi(); refused(b); b.DisplaySplashScreen(); });
                    Check.Equal("DeactivateUi!<->!DisplaySplashScreen", sent, "others sent in case " + i);
                    Check.Equal(1, log.Count("0:AmbrelBridge: " + (string)cases[i, 1] + " not sent"), "error of case " + i);
                }
            }
            Check.Equal("PostAchievement|a|True|d!<->|False|g!<-", BridgeFixture.Sent(b => b.PostAchievement("a", true, "d!<->", false, "g!<-")),
                        "harmless partial separators");
        }

        // The player runs this test under LANG=de_DE.UTF-8, whose decimal
        // separator is a comma; the native side would read "1,5" as 1.
        [Case]
        static void NumbersAreSentInvariantAndExact()
        {
            Check.Equal(",", CultureInfo.CurrentCulture.NumberFormat.NumberDecimalSeparator, "the test's locale");
            object[,] cases = {
                {(Action<AmbrelBridge>)(b => b.PostLeaderboardResult("lb", 1.5f, false, false)),
                 "PostLeaderboardResult|lb|1.5|False|lb|False"},
                {(Action<AmbrelBridge>)(b => b.PostLeaderboardResult("lb", 16777215f, false, false)),
                 "PostLeaderboardResult|lb|16777215|False|lb|False"},
                {(Action<AmbrelBridge>)(b => b.PostChallengeResultForLastChallenge(0.1 + 0.2, false)),
                 "PostChallengeResultForLastChallenge|0.30000000000000004|False"},
                {(Action<AmbrelBridge>)(b => b.PostAchievementProgressWithId("a", "a", 0.84551240822557006, "d")),
                 "PostAchievementProgressWithId|a|a|0.84551240822557006|d"},
                {(Action<AmbrelBridge>)(b => b.WillRotateToInterfaceOrientation(AmbrelBridgeOrientation.LandscapeLeft, -1e-7)),
                 "WillRotateToInterfaceWithOrientation|landscapeLeft|-1E-07"},
            };
            for (int i = 0; i < cases.GetLength(0); ++i)
                Check.Equal((string)cases[i, 1], BridgeFixture.Sent((Action<AmbrelBridge>)cases[i, 0]), "case " + i);
        }

        [Case]
        static void SignedInQueryReadsTheAnswerAtOnce()
        {
            string[,] cases = {{"YES", "True"}, {"NO", "False"}, {"", "False"}, {"yes", "False"}};
            AmbrelBridge bridge = AmbrelBridge.EnsureInstance();
            for (int i = 0; i < cases.GetLength(0); ++i)
            {
                BridgeFixture.Clear("QVCommandWithReturn");
                PlayerPrefs.SetString("Result", cases[i, 0]);
                Check.Equal(cases[i, 1], bridge.IsAmbrelPlayerSignedIn().ToString(), "answer for " + cases[i, 0]);
                Check.Equal("isAmbrelPlayerSignedIn", PlayerPrefs.GetString("QVCommandWithReturn"), "query");
            }
            BridgeFixture.Clear("Result", "QVCommandWithReturn");
        }
    }
}

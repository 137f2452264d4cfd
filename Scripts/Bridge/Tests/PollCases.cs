// The bridge as the player runs it: its creation and its per-frame poll of
// the notification keys. A case looks at the keys after the frame's Update.
using System.Collections;
using System.Collections.Generic;
using System.Globalization;
using ZorvaEngine;

namespace ZorvaSelfTest
{
    public static class PollCases
    {
        static int Remainder()
        {
            return Time.frameCount % 30;
        }

        [Case]
        static IEnumerator EnsureInstanceKeepsOneBridgeUntilItsObjectIsDestroyed()
        {
            AmbrelBridge first = AmbrelBridge.EnsureInstance();
            Check.True(ReferenceEquals(first, AmbrelBridge.EnsureInstance()), "the same bridge twice");
            Check.Equal("AmbrelBridge", first.gameObject.name, "its object's name");
            first.DecodeGoods("{\"a\":1}");
            ZorvaEngine.Object.Destroy(first.gameObject);
            yield return null;
            Check.True(first == null, "the destroyed bridge compares equal to null");
            AmbrelBridge second = AmbrelBridge.EnsureInstance();
            Check.True(second != null && !ReferenceEquals(first, second), "a new bridge");
            Check.True(second.Goods == null && second.HasNoChallengeConfig() && !second.StartedFromChallenge() &&
                           second.CurrentUserEntry != null && second.CurrentUserEntry.username == null,
                       "fresh fields");
            Check.True(ReferenceEquals(second, AmbrelBridge.EnsureInstance()), "kept again");
        }

        // Keys written right after a group-0 frame: each is taken (emptied) at
        // the first frame whose remainder is its group's, not before; the
        // popover and started-from-challenge keys are never emptied.
        [Case]
        static IEnumerator EachKeyIsTakenAtItsGroupsFrame()
        {
            AmbrelBridge bridge = AmbrelBridge.EnsureInstance();
            while (Remainder() != 0)
                yield return null;
            object[,] keys = {
                {"QVChallengeNotification", "{\"level\":3}", 0},
                {"QVUIDeactivated", "YES", 0},
                {"QVAchievementsUpdated", "[\"first\", 2]", 0},
                {"QVVirtualGoodsUpdated", "{\"sword\":2}", 5},
                {"QVVirtualBalancesUpdated", "{\"gold\":9}", 5},
                {"QVPlayerInfoUpdated", "{\"data\":{\"facebookuser\":false, \"twitteruser\":true, \"ambrelfriends\":1," +
                 " \"gamefriends\":0, \"ambreluser\":\"kim\", \"badge\":2, \"ambrelplayerid\":77}}", 15},
                {"QVLeaderboardType", "5", 25},
                {"QVLeaderboardTop20", "[{\"username\":\"a\", \"position\":\"1\", \"score\":10}]", 25},
                {"QVLeaderboardTop20Friends", "[{\"username\":\"b\", \"position\":\"2\", \"score\":9}]", 25},
                {"QVLeaderboardRandom20", "[]", 25},
                {"QVLeaderboardCurrentUser", "{\"username\":\"me\", \"position\":\"40\", \"score\":1.25}", 25},
                {"QVStartedFromChallenge", "YES", -1},
                {"QVPopoversActivated", "NO", -1},
            };
            for (int i = 0; i < keys.GetLength(0); ++i)
                PlayerPrefs.SetString((string)keys[i, 0], (string)keys[i, 1]);
            for (int frame = 1; frame <= 30; ++frame)
            {
                yield return null;
                int reached = Remainder() == 0 ? 30 : Remainder();
                for (int i = 0; i < keys.GetLength(0); ++i)
                {
                    int group = (int)keys[i, 2];
                    bool taken = group >= 0 && (group == 0 ? 30 : group) <= reached;
                    Check.Equal(taken ? "" : (string)keys[i, 1], PlayerPrefs.GetString((string)keys[i, 0]),
                                keys[i, 0] + " at remainder " + Remainder());
                }
            }
            Check.True(!bridge.HasNoChallengeConfig() && bridge.StartedFromChallenge(), "challenge fields");
            Check.Equal("first,2", string.Join(",", bridge.Achievements.ToArray()), "achievements");
            Check.Equal(2, bridge.Goods["sword"], "goods");
            Check.Equal(9, bridge.Balances["gold"], "balances");
            Check.Equal("kim/2/77", bridge.PlayerInfo.ambrelUser + "/" + bridge.PlayerInfo.badge + "/" + bridge.PlayerInfo.playerId,
                        "player info");
            Check.Equal(AmbrelBridgeLeaderboardType.ThisWeek, bridge.LeaderboardType, "leaderboard type");
            Check.Equal("a b 0", bridge.LeaderboardTop[0].username + " " + bridge.LeaderboardFriends[0].username + " " +
                                     bridge.LeaderboardRandom.Count, "leaderboard lists");
            AmbrelBridgeLeaderboardEntry me = bridge.CurrentUserEntry;
            Check.Equal("me/40/1.25", me.username + "/" + me.position + "/" + me.score.ToString(CultureInfo.InvariantCulture),
                        "current user");
            BridgeFixture.Clear("QVStartedFromChallenge", "QVPopoversActivated");
        }

        // "NO" while the field is already false logs nothing; a change logs
        // once; the key is never emptied.
        [Case]
        static IEnumerator PopoversLogOnlyAChange()
        {
            ZorvaEngine.Object.Destroy(AmbrelBridge.EnsureInstance().gameObject);
            yield return null;
            AmbrelBridge.EnsureInstance();
            string[,] steps = {{"NO", "0"}, {"YES", "1"}, {"YES", "0"}, {"", "1"}};
            for (int i = 0; i < steps.GetLength(0); ++i)
            {
                PlayerPrefs.SetString("QVPopoversActivated", steps[i, 0]);
                using (BridgeFixture.LogRecorder log = new BridgeFixture.LogRecorder())
                {
                    do
                        yield return null;
                    while (Remainder() != 20);
                    Check.Equal(int.Parse(steps[i, 1]), log.Count("AmbrelBridge: popovers"), "lines at step " + i);
                }
                Check.Equal(steps[i, 0], PlayerPrefs.GetString("QVPopoversActivated"), "key kept at step " + i);
            }
        }

        // A payload that fails to decode: the engine logs the error, the key
        // keeps its value and is decoded again 30 frames on, and the other
        // groups go on.
        [Case]
        static IEnumerator PoisonedPayloadsKeepTheirKeys()
        {
            AmbrelBridge bridge = AmbrelBridge.EnsureInstance();
            while (Remainder() != 1)
                yield return null;
            PlayerPrefs.SetString("QVVirtualGoodsUpdated", "[]");
            PlayerPrefs.SetString("QVVirtualBalancesUpdated", "{\"gold\":4}");
            PlayerPrefs.SetString("QVLeaderboardType", "three");
            PlayerPrefs.SetString("QVLeaderboardTop20", "[]");
            using (BridgeFixture.LogRecorder log = new BridgeFixture.LogRecorder())
            {
                for (int cycle = 1; cycle <= 2; ++cycle)
                {
                    PlayerPrefs.SetString("QVUIDeactivated", "YES");
                    do
                        yield return null;
                    while (Remainder() != 1);
                    Check.Equal(cycle, log.Count("InvalidCastException"), "goods errors after cycle " + cycle);
                    Check.Equal(cycle, log.Count("FormatException"), "leaderboard type errors after cycle " + cycle);
                    Check.Equal("[]", PlayerPrefs.GetString("QVVirtualGoodsUpdated"), "goods key kept");
                    Check.Equal("{\"gold\":4}", PlayerPrefs.GetString("QVVirtualBalancesUpdated"), "the poll ended before balances");
                    Check.Equal("three/[]", PlayerPrefs.GetString("QVLeaderboardType") + "/" +
                                                PlayerPrefs.GetString("QVLeaderboardTop20"), "leaderboard keys kept");
                    Check.Equal("", PlayerPrefs.GetString("QVUIDeactivated"), "group 0 went on");
                }
            }
            PlayerPrefs.SetString("QVVirtualGoodsUpdated", "{\"sword\":1}");
            PlayerPrefs.SetString("QVLeaderboardType", "2");
            do
                yield return null;
            while (Remainder() != 1);
            Check.Equal("", PlayerPrefs.GetString("QVVirtualGoodsUpdated") + PlayerPrefs.GetString("QVVirtualBalancesUpdated") +
                                PlayerPrefs.GetString("QVLeaderboardType") + PlayerPrefs.GetString("QVLeaderboardTop20"),
                        "taken once they decode");
            Check.Equal(4, bridge.Balances["gold"], "balances");
            Check.Equal(AmbrelBridgeLeaderboardType.Local, bridge.LeaderboardType, "type");
        }
    }
}

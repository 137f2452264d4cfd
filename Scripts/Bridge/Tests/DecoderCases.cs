// The payload decoders, called directly on a fresh bridge.
using System;
using System.Collections;
using System.Collections.Generic;
using System.Globalization;
using ZorvaEngine;

namespace ZorvaSelfTest
{
    public static class DecoderCases
    {
        const string FullPlayer =
            "{\"type\":9, \"data\":{\"facebookuser\":true, \"twitteruser\":false, \"ambrelfriends\":4, \"gamefriends\":2.6," +
            " \"gifts\":[1, 2.5, 7], \"ambreluser\":\"kim\", \"badge\":3, \"ambrelfriendids\":[\"f1\", \"f2\"]," +
            " \"ambrelplayerid\":123456789}}";

        static string Counts(Dictionary<string, int> counts)
        {
            if (counts == null)
                return "null";
            List<string> keys = new List<string>(counts.Keys);
            keys.Sort(string.CompareOrdinal);
            List<string> items = new List<string>();
            foreach (string key in keys)
                items.Add(key + "=" + counts[key]);
            return string.Join(",", items.ToArray());
        }

        static string Player(AmbrelBridgePlayerInfo p)
        {
            if (p == null)
                return "null";
            return string.Join(";", new string[] {
                "fb=" + p.facebookUser, "tw=" + p.twitterUser, "af=" + p.ambrelFriends, "gf=" + p.gameFriends,
                "gifts=" + string.Join(",", p.gifts.ConvertAll(g => g.ToString()).ToArray()),
                "user=" + (p.ambrelUser ?? "null"), "isuser=" + p.isAmbrelUser, "badge=" + p.badge,
                "friends=" + string.Join(",", p.friendIds.ToArray()), "id=" + (p.playerId ?? "null")});
        }

        static string Entries(List<AmbrelBridgeLeaderboardEntry> entries)
        {
            if (entries == null)
                return "null";
            List<string> items = new List<string>();
            foreach (AmbrelBridgeLeaderboardEntry e in entries)
                items.Add(e.username + "/" + e.position + "/" + e.score.ToString(CultureInfo.InvariantCulture));
            return string.Join(",", items.ToArray());
        }

        [Case]
        static IEnumerator GoodsAndBalances()
        {
            ZorvaEngine.Object.Destroy(AmbrelBridge.EnsureInstance().gameObject);
            yield return null;
            AmbrelBridge bridge = AmbrelBridge.EnsureInstance();
            Check.True(bridge.Goods == null && bridge.Balances == null, "nothing before the first notification");

            bridge.DecodeGoods("{}");
            Check.Equal("", Counts(bridge.Goods), "an empty object");
            Dictionary<string, int> goods = bridge.Goods;
            bridge.DecodeGoods("{\"sword\":2, \"shield\":2.6, \"x\":-1}");
            Check.Equal("shield=3,sword=2,x=-1", Counts(bridge.Goods), "counts, rounded");
            Check.True(ReferenceEquals(goods, bridge.Goods), "refilled in place");
            Check.Throws<InvalidCastException>(() => bridge.DecodeGoods("[]"), null, "an array");
            Check.Throws<InvalidCastException>(() => bridge.DecodeGoods("{\"a\":{}}"), null, "a count that is no number");
            bridge.DecodeGoods("{\"sword\":5}");
            bridge.DecodeGoods("not json");
            Check.Equal("sword=5", Counts(bridge.Goods), "text that is not JSON changes nothing");

            bridge.DecodeBalances("{\"gold\":100}");
            Check.Equal("gold=100", Counts(bridge.Balances), "balances");
            Check.Equal("sword=5", Counts(bridge.Goods), "goods untouched by balances");
        }

        [Case]
        static IEnumerator PlayerInfo()
        {
            ZorvaEngine.Object.Destroy(AmbrelBridge.EnsureInstance().gameObject);
            yield return null;
            AmbrelBridge bridge = AmbrelBridge.EnsureInstance();

            bridge.DecodePlayerInfo("{\"type\":9}");
            Check.True(bridge.PlayerInfo == null, "without data nothing changes");
            Check.Throws<NullReferenceException>(() => bridge.DecodePlayerInfo("{\"data\":{\"twitteruser\":true}}"), null,
                                                 "without facebookuser");
            Check.True(bridge.PlayerInfo != null, "the record was made before the error");

            bridge.DecodePlayerInfo(FullPlayer);
            const string full = "fb=True;tw=False;af=4;gf=3;gifts=1,2,7;user=kim;isuser=True;badge=3;friends=f1,f2;id=123456789";
            Check.Equal(full, Player(bridge.PlayerInfo), "all members");
            AmbrelBridgePlayerInfo record = bridge.PlayerInfo;
            bridge.DecodePlayerInfo("{\"nodata\":1}");
            Check.True(ReferenceEquals(record, bridge.PlayerInfo), "same record");
            Check.Equal(full, Player(bridge.PlayerInfo), "without data nothing changes");
            Check.Throws<InvalidCastException>(() => bridge.DecodePlayerInfo("[]"), null, "an array");

            // Steps before an error keep their effect; the user flag is never set back.
            string[,] cases = {
                {"{\"data\":{\"facebookuser\":false, \"twitteruser\":\"no\"}}", "InvalidCastException",
                 "fb=False;tw=False;af=4;gf=3;gifts=1,2,7;user=kim;isuser=True;badge=3;friends=f1,f2;id=123456789"},
                {"{\"data\":{\"facebookuser\":true, \"twitteruser\":true, \"ambrelfriends\":1, \"gamefriends\":1," +
                 " \"gifts\":{}}}", "InvalidCastException",
                 "fb=True;tw=True;af=1;gf=1;gifts=;user=kim;isuser=True;badge=3;friends=f1,f2;id=123456789"},
                {"{\"data\":{\"facebookuser\":true, \"twitteruser\":true, \"ambrelfriends\":1, \"gamefriends\":1," +
                 " \"ambreluser\":\"\", \"badge\":0, \"ambrelplayerid\":5}}", "",
                 "fb=True;tw=True;af=1;gf=1;gifts=;user=;isuser=True;badge=0;friends=;id=5"},
                {"{\"data\":{\"facebookuser\":true, \"twitteruser\":true, \"ambrelfriends\":1e10}}", "OverflowException",
                 "fb=True;tw=True;af=1;gf=1;gifts=;user=;isuser=True;badge=0;friends=;id=5"},
                {"{\"data\":7}", "NullReferenceException",
                 "fb=True;tw=True;af=1;gf=1;gifts=;user=;isuser=True;badge=0;friends=;id=5"},
            };
            for (int i = 0; i < cases.GetLength(0); ++i)
            {
                string raised = "";
                try
                {
                    bridge.DecodePlayerInfo(cases[i, 0]);
                }
                catch (Exception e)
                {
                    raised = e.GetType().Name;
                }
                Check.Equal(cases[i, 1], raised, "error of case " + i);
                Check.Equal(cases[i, 2], Player(bridge.PlayerInfo), "record after case " + i);
            }
        }

        [Case]
        static IEnumerator AchievementsAndLeaderboards()
        {
            ZorvaEngine.Object.Destroy(AmbrelBridge.EnsureInstance().gameObject);
            yield return null;
            AmbrelBridge bridge = AmbrelBridge.EnsureInstance();

            bridge.DecodeAchievements("[\"a\", 1.5, true]");
            Check.Equal("a,1.5,True", string.Join(",", bridge.Achievements.ToArray()), "text forms");
            Check.Throws<InvalidCastException>(() => bridge.DecodeAchievements("{}"), null, "an object");
            Check.Equal(3, bridge.Achievements.Count, "kept after the error");

            const string rows = "[{\"username\":\"a\", \"position\":\"1\", \"score\":10.5}, {\"username\":\"b\", \"score\":3}]";
            for (int selector = 0; selector < 3; ++selector)
                bridge.DecodeLeaderboardEntries(rows, selector);
            bridge.DecodeLeaderboardEntries(rows.Replace("10.5", "11"), 3);
            string[] lists = {Entries(bridge.LeaderboardTop), Entries(bridge.LeaderboardFriends), Entries(bridge.LeaderboardRandom)};
            foreach (string list in lists)
                Check.Equal("a/1/10.5,b//3", list, "entries by selector");

            string[,] errors = {
                {"[{\"username\":\"a\"}]", "NullReferenceException"},
                {"[{\"username\":\"a\", \"score\":\"9\"}]", "InvalidCastException"},
                {"[{\"username\":1, \"score\":9}]", "InvalidCastException"},
                {"[7]", "InvalidCastException"},
                {"{}", "InvalidCastException"},
            };
            for (int i = 0; i < errors.GetLength(0); ++i)
            {
                string raised = "";
                try
                {
                    bridge.DecodeLeaderboardEntries(errors[i, 0], 0);
                }
                catch (Exception e)
                {
                    raised = e.GetType().Name;
                }
                Check.Equal(errors[i, 1], raised, "error of " + errors[i, 0]);
                Check.Equal("a/1/10.5,b//3", Entries(bridge.LeaderboardTop), "list kept after " + errors[i, 0]);
            }
        }
    }
}

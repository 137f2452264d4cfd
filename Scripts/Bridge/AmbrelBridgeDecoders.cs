// The notification payloads decoded into the bridge's fields. A value of the
// wrong JSON kind raises InvalidCastException and a missing member that is
// needed NullReferenceException; what was decoded before the error stays.
// Text that is not JSON at all (null from the reader) changes nothing.
using System;
using System.Collections;
using System.Collections.Generic;
using System.Globalization;

public partial class AmbrelBridge
{
    // The player document of the SDK server; only its "data" member is read.
    public void DecodePlayerInfo(string text)
    {
        Hashtable document = (Hashtable)AmbrelBridgeJson.Decode(text);
        if (document == null || !document.ContainsKey("data"))
            return;
        if (playerInfo == null)
            playerInfo = new AmbrelBridgePlayerInfo();
        Hashtable data = document["data"] as Hashtable;
        playerInfo.facebookUser = (bool)data["facebookuser"];
        playerInfo.twitterUser = (bool)data["twitteruser"];
        playerInfo.ambrelFriends = Convert.ToInt32((double)data["ambrelfriends"]);
        playerInfo.gameFriends = Convert.ToInt32((double)data["gamefriends"]);

        playerInfo.gifts = new List<int>();
        object gifts = data["gifts"];
        if (gifts != null)
            foreach (object gift in (ArrayList)gifts)
                playerInfo.gifts.Add(Convert.ToInt32((double)gift));

        playerInfo.ambrelUser = (string)data["ambreluser"];
        if (playerInfo.ambrelUser != "")
            playerInfo.isAmbrelUser = true;
        playerInfo.badge = Convert.ToInt32((double)data["badge"]);

        playerInfo.friendIds = new List<string>();
        ArrayList friendIds = data["ambrelfriendids"] as ArrayList;
        if (friendIds != null)
            foreach (object friendId in friendIds)
                playerInfo.friendIds.Add((string)friendId);

        playerInfo.playerId = ((double)data["ambrelplayerid"]).ToString(CultureInfo.InvariantCulture);
    }

    public void DecodeGoods(string text)
    {
        DecodeCounts(text, ref goods);
    }

    public void DecodeBalances(string text)
    {
        DecodeCounts(text, ref balances);
    }

    public void DecodeAchievements(string text)
    {
        ArrayList unlocked = (ArrayList)AmbrelBridgeJson.Decode(text);
        if (unlocked == null)
            return;
        if (achievements == null)
            achievements = new List<string>();
        else
            achievements.Clear();
        foreach (object achievement in unlocked)
            achievements.Add(Convert.ToString(achievement, CultureInfo.InvariantCulture));
    }

    // Selector 0 fills the top list, 1 the friends list, 2 the random list.
    public void DecodeLeaderboardEntries(string text, int selector)
    {
        ArrayList rows = (ArrayList)AmbrelBridgeJson.Decode(text);
        if (rows == null)
            return;
        List<AmbrelBridgeLeaderboardEntry> entries = new List<AmbrelBridgeLeaderboardEntry>();
        foreach (object row in rows)
        {
            Hashtable member = (Hashtable)row;
            AmbrelBridgeLeaderboardEntry entry = new AmbrelBridgeLeaderboardEntry();
            entry.username = (string)member["username"];
            entry.position = (string)member["position"];
            entry.score = (double)member["score"];
            entries.Add(entry);
        }
        if (selector == 0)
            leaderboardTop = entries;
        else if (selector == 1)
            leaderboardFriends = entries;
        else if (selector == 2)
            leaderboardRandom = entries;
    }

    static void DecodeCounts(string text, ref Dictionary<string, int> counts)
    {
        Hashtable table = (Hashtable)AmbrelBridgeJson.Decode(text);
        if (table == null)
            return;
        if (counts == null)
            counts = new Dictionary<string, int>();
        else
            counts.Clear();
        ArrayList keys = new ArrayList(table.Keys);
        ArrayList values = new ArrayList(table.Values);
        for (int i = 0; i < keys.Count; ++i)
            counts[(string)keys[i]] = Convert.ToInt32(values[i], CultureInfo.InvariantCulture);
    }
}

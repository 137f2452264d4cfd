// The game's scripts reach the SDK through this behaviour alone. It has no
// native code: commands are appended to the preferences key "QVCommands",
// which the native half reads and empties every 0.2 s, and the SDK's answers
// arrive under notification keys that Update polls, one group of keys every
// 30 frames in turn. Outside the device the commands are only logged.
//
// A command is its fields joined by "|", commands are joined by "!<->!", and
// nothing escapes either separator: a command whose field holds "|", or whose
// text holds "!<->!" or ends in "!<->" (which the next separator would
// complete), is refused, since it would shift the fields of every later command.
using System.Collections;
using System.Collections.Generic;
using System.Globalization;
using ZorvaEngine;

public partial class AmbrelBridge : MonoBehaviour
{
    const string CommandsKey = "QVCommands";
    const string CommandSeparator = "!<->!";
    const string CommandSeparatorStart = "!<->";
    const string FieldSeparator = "|";
    const string QueryKey = "QVCommandWithReturn";
    const string QueryResultKey = "Result";
    const string SignedInQuery = "isAmbrelPlayerSignedIn";
    const int DevicePlatform = 8;

    const string ChallengeKey = "QVChallengeNotification";
    const string UiDeactivatedKey = "QVUIDeactivated";
    const string AchievementsKey = "QVAchievementsUpdated";
    const string GoodsKey = "QVVirtualGoodsUpdated";
    const string BalancesKey = "QVVirtualBalancesUpdated";
    const string StartedFromChallengeKey = "QVStartedFromChallenge";
    const string PlayerInfoKey = "QVPlayerInfoUpdated";
    const string PopoversKey = "QVPopoversActivated";
    // The native half writes each part of a leaderboard result under a key of its own.
    const string LeaderboardTypeKey = "QVLeaderboardType";
    const string LeaderboardTopKey = "QVLeaderboardTop20";
    const string LeaderboardFriendsKey = "QVLeaderboardTop20Friends";
    const string LeaderboardRandomKey = "QVLeaderboardRandom20";
    const string LeaderboardCurrentUserKey = "QVLeaderboardCurrentUser";

    const int PollPeriod = 30;
    const string LogPrefix = "AmbrelBridge: ";

    static AmbrelBridge instance;

    string challengeConfig = "";
    string startedFromChallenge = "";
    AmbrelBridgePlayerInfo playerInfo;
    Dictionary<string, int> goods;
    Dictionary<string, int> balances;
    List<string> achievements;
    List<AmbrelBridgeLeaderboardEntry> leaderboardTop;
    List<AmbrelBridgeLeaderboardEntry> leaderboardFriends;
    List<AmbrelBridgeLeaderboardEntry> leaderboardRandom;
    AmbrelBridgeLeaderboardEntry currentUserEntry = new AmbrelBridgeLeaderboardEntry();
    bool popoversActive;
    AmbrelBridgeLeaderboardType leaderboardType;

    // The one bridge; a new one on a game object of its own when there is none
    // or its object was destroyed.
    public static AmbrelBridge EnsureInstance()
    {
        if (instance == null)
        {
            Debug.Log(LogPrefix + "creating the bridge");
            GameObject holder = new GameObject();
            instance = holder.AddComponent<AmbrelBridge>();
            holder.name = "AmbrelBridge";
        }
        return instance;
    }

    public static bool IsOnDevice()
    {
        return (int)Application.platform == DevicePlatform && !Application.isEditor;
    }

    public static string OrientationName(AmbrelBridgeOrientation orientation)
    {
        switch (orientation)
        {
        case AmbrelBridgeOrientation.Portrait:
            return "portrait";
        case AmbrelBridgeOrientation.PortraitUpsideDown:
            return "portraitUpsideDown";
        case AmbrelBridgeOrientation.LandscapeLeft:
            return "landscapeLeft";
        case AmbrelBridgeOrientation.LandscapeRight:
            return "landscapeRight";
        }
        return null;
    }

    // Appends one command to those the native side has not taken yet.
    public static void SendCommand(string command)
    {
        string pending = PlayerPrefs.GetString(CommandsKey);
        PlayerPrefs.SetString(CommandsKey, pending.Length != 0 ? pending + CommandSeparator + command : command);
    }

    public bool StartedFromChallenge()
    {
        return startedFromChallenge.Length != 0;
    }

    public bool HasNoChallengeConfig()
    {
        return challengeConfig.Length == 0;
    }

    public AmbrelBridgePlayerInfo PlayerInfo
    {
        get { return playerInfo; }
    }

    public Dictionary<string, int> Goods
    {
        get { return goods; }
    }

    public Dictionary<string, int> Balances
    {
        get { return balances; }
    }

    public List<string> Achievements
    {
        get { return achievements; }
    }

    public List<AmbrelBridgeLeaderboardEntry> LeaderboardTop
    {
        get { return leaderboardTop; }
    }

    public List<AmbrelBridgeLeaderboardEntry> LeaderboardFriends
    {
        get { return leaderboardFriends; }
    }

    public List<AmbrelBridgeLeaderboardEntry> LeaderboardRandom
    {
        get { return leaderboardRandom; }
    }

    public AmbrelBridgeLeaderboardEntry CurrentUserEntry
    {
        get { return currentUserEntry; }
    }

    public AmbrelBridgeLeaderboardType LeaderboardType
    {
        get { return leaderboardType; }
    }

    // The native side answers while the query is being stored, so the answer
    // can be read at once.
    public bool IsAmbrelPlayerSignedIn()
    {
        Debug.Log(LogPrefix + "is the player signed in?");
        if (!IsOnDevice())
            return false;
        PlayerPrefs.SetString(QueryKey, SignedInQuery);
        return PlayerPrefs.GetString(QueryResultKey) == "YES";
    }

    // The poll: each group reads its keys when the frame count modulo 30 is its
    // number. A key is emptied only after its value was taken without error;
    // a decoder's error ends the poll and the key is read again 30 frames on.
    void Update()
    {
        if (Time.frameCount % PollPeriod == 0)
            PollChallengeInterfaceAndAchievements();
        if (Time.frameCount % PollPeriod == 5)
            PollGoodsAndBalances();
        if (Time.frameCount % PollPeriod == 10)
            PollStartedFromChallenge();
        if (Time.frameCount % PollPeriod == 15)
            PollPlayerInfo();
        if (Time.frameCount % PollPeriod == 20)
            PollPopovers();
        if (Time.frameCount % PollPeriod == 25)
            PollLeaderboard();
    }

    static void Clear(string key)
    {
        PlayerPrefs.SetString(key, "");
    }

    void PollChallengeInterfaceAndAchievements()
    {
        string challenge = PlayerPrefs.GetString(ChallengeKey);
        if (challenge != "")
        {
            challengeConfig = challenge;
            Clear(ChallengeKey);
        }
        if (PlayerPrefs.GetString(UiDeactivatedKey) != "")
        {
            Debug.Log(LogPrefix + "the SDK interface was closed");
            Clear(UiDeactivatedKey);
        }
        string unlocked = PlayerPrefs.GetString(AchievementsKey);
        if (unlocked != "")
        {
            Debug.Log(LogPrefix + "achievements " + unlocked);
            DecodeAchievements(unlocked);
            Clear(AchievementsKey);
        }
    }

    void PollGoodsAndBalances()
    {
        string goodsText = PlayerPrefs.GetString(GoodsKey);
        string balancesText = PlayerPrefs.GetString(BalancesKey);
        if (goodsText != "")
        {
            Debug.Log(LogPrefix + "virtual goods " + goodsText);
            DecodeGoods(goodsText);
            Clear(GoodsKey);
        }
        if (balancesText != "")
        {
            Debug.Log(LogPrefix + "virtual balances " + balancesText);
            DecodeBalances(balancesText);
            Clear(BalancesKey);
        }
    }

    // The key stays: the native side keeps it while the launch counts as
    // started from a challenge, and the first non-empty value is kept.
    void PollStartedFromChallenge()
    {
        if (startedFromChallenge == "")
            startedFromChallenge = PlayerPrefs.GetString(StartedFromChallengeKey);
    }

    void PollPlayerInfo()
    {
        string text = PlayerPrefs.GetString(PlayerInfoKey);
        if (text != "")
        {
            Debug.Log(LogPrefix + "player info " + text);
            DecodePlayerInfo(text);
            Clear(PlayerInfoKey);
        }
    }

    // The key stays: it holds the state of the popovers, not an event.
    void PollPopovers()
    {
        bool active = PlayerPrefs.GetString(PopoversKey) == "YES";
        if (active != popoversActive)
        {
            Debug.Log(LogPrefix + "popovers active " + AmbrelBridgeText.Of(active));
            popoversActive = active;
        }
    }

    void PollLeaderboard()
    {
        string type = PlayerPrefs.GetString(LeaderboardTypeKey);
        string top = PlayerPrefs.GetString(LeaderboardTopKey);
        string friends = PlayerPrefs.GetString(LeaderboardFriendsKey);
        string random = PlayerPrefs.GetString(LeaderboardRandomKey);
        string currentUser = PlayerPrefs.GetString(LeaderboardCurrentUserKey);
        if (type != "")
        {
            leaderboardType = (AmbrelBridgeLeaderboardType)int.Parse(type, NumberStyles.Integer, CultureInfo.InvariantCulture);
            Debug.Log(LogPrefix + "leaderboard type " + AmbrelBridgeText.Of((int)leaderboardType));
            Clear(LeaderboardTypeKey);
        }
        string[] lists = {top, friends, random};
        string[] listKeys = {LeaderboardTopKey, LeaderboardFriendsKey, LeaderboardRandomKey};
        for (int selector = 0; selector < lists.Length; ++selector)
        {
            if (lists[selector] == "")
                continue;
            Debug.Log(LogPrefix + "leaderboard list " + selector + " " + lists[selector]);
            DecodeLeaderboardEntries(lists[selector], selector);
            Clear(listKeys[selector]);
        }
        if (currentUser != "")
        {
            Debug.Log(LogPrefix + "leaderboard current user " + currentUser);
            Hashtable entry = AmbrelBridgeJson.Decode(currentUser) as Hashtable;
            if (entry != null)
            {
                currentUserEntry.username = (string)entry["username"];
                currentUserEntry.position = (string)entry["position"];
                currentUserEntry.score = (double)entry["score"];
            }
            Clear(LeaderboardCurrentUserKey);
        }
    }
}

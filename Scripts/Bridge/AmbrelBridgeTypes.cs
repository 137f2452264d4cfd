// The enumerations and payload records of the script bridge, and the number
// texts of the command channel.
using System.Collections.Generic;
using System.Globalization;

// The SDK interface pages that ActivateUi opens.
public enum AmbrelBridgeUiType
{
    Default = 0,
    Profile = 1,
    Challenges = 2,
    Leaderboards = 3,
    Achievements = 4,
    AddFriends = 5,
    Settings = 6,
    Gifting = 7,
    VirtualGoods = 8,
    VirtualCurrencies = 9,
    FindFriends = 10,
    InviteFriends = 11,
    GiftsAndMarket = 12,
}

// The pull-tab pages that ActivatePullTabUi opens.
public enum AmbrelBridgePullTabType
{
    Profile = 0,
    Challenges = 1,
    Leaderboards = 2,
    Achievements = 3,
    Friends = 4,
    Settings = 5,
    Gifts = 6,
    VirtualGoods = 7,
    VirtualCurrencies = 8,
    FindFriends = 9,
    GiftsAndMarket = 10,
    News = 11,
}

// The time window of a leaderboard.
public enum AmbrelBridgeLeaderboardType
{
    Global = 0,
    National = 1,
    Local = 2,
    ThisMonth = 3,
    LastMonth = 4,
    ThisWeek = 5,
    LastWeek = 6,
    Today = 7,
    Yesterday = 8,
    ThisHour = 9,
    LastHour = 10,
}

// Interface orientations, numbered as the device numbers them.
public enum AmbrelBridgeOrientation
{
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeLeft = 3,
    LandscapeRight = 4,
}

// The player's data as the SDK last reported it.
public class AmbrelBridgePlayerInfo
{
    public List<int> gifts = new List<int>();
    public string ambrelUser;
    public List<string> friendIds = new List<string>();
    public string playerId;
    public bool isAmbrelUser;
    public bool facebookUser;
    public bool twitterUser;
    public int ambrelFriends;
    public int gameFriends;
    public int badge;
}

// One row of a leaderboard.
public class AmbrelBridgeLeaderboardEntry
{
    public string username;
    public string position;
    public double score;
}

// Numbers as the native side reads them back: the invariant culture (a comma
// as decimal separator would end the number there) and the shortest text
// that gives the same value again.
static class AmbrelBridgeText
{
    public static string Of(int value)
    {
        return value.ToString(CultureInfo.InvariantCulture);
    }

    public static string Of(bool value)
    {
        return value ? "True" : "False";
    }

    public static string Of(float value)
    {
        string text = value.ToString("R", CultureInfo.InvariantCulture);
        float back;
        if (float.TryParse(text, NumberStyles.Float, CultureInfo.InvariantCulture, out back) && back == value)
            return text;
        return value.ToString("G9", CultureInfo.InvariantCulture);
    }

    // The class library's "R" misses the value for a few doubles; "G17" never does.
    public static string Of(double value)
    {
        string text = value.ToString("R", CultureInfo.InvariantCulture);
        double back;
        if (double.TryParse(text, NumberStyles.Float, CultureInfo.InvariantCulture, out back) && back == value)
            return text;
        return value.ToString("G17", CultureInfo.InvariantCulture);
    }
}

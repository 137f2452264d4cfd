// One method per SDK command. On the device each builds its command and
// appends it to the channel; elsewhere it only logs what it would send.
// Booleans are written True or False, numbers as AmbrelBridgeText gives them,
// enumerations as their numbers and a null string as an empty field.
using System.Collections;
using System.Collections.Generic;
using ZorvaEngine;

public partial class AmbrelBridge
{
    public void ActivateUi()
    {
        Debug.Log(LogPrefix + "opening the SDK interface");
        ActivateUi(AmbrelBridgeUiType.Default);
    }

    public void ActivateUi(AmbrelBridgeUiType type)
    {
        Debug.Log(LogPrefix + "ActivateUi " + AmbrelBridgeText.Of((int)type));
        Issue("ActivateUi", AmbrelBridgeText.Of((int)type));
    }

    public void ActivateUiAtLeaderboardWithId(string id)
    {
        Issue("ActivateUiAtLeadboardWithId", id);
    }

    public void DeactivateUi()
    {
        Issue("DeactivateUi");
    }

    public void ActivatePullTabUi(AmbrelBridgePullTabType type, string edge)
    {
        ActivatePullTabUi(type, edge, true);
    }

    public void ActivatePullTabUi(AmbrelBridgePullTabType type, string edge, bool closed)
    {
        Issue("ActivatePullTabUi", AmbrelBridgeText.Of((int)type), edge, AmbrelBridgeText.Of(closed));
    }

    public void ActivatePullTabUiAtLeaderboardWithId(string id, string edge)
    {
        ActivatePullTabUiAtLeaderboardWithId(id, edge, true);
    }

    public void ActivatePullTabUiAtLeaderboardWithId(string id, string edge, bool closed)
    {
        Issue("ActivatePullTabUiAtLeadboardWithId", id, edge, AmbrelBridgeText.Of(closed));
    }

    public void ActivateAmbrelPullTabOn(List<string> tabs, string edge)
    {
        ActivateAmbrelPullTabOn(tabs, edge, true);
    }

    public void ActivateAmbrelPullTabOn(List<string> tabs, string edge, bool closed)
    {
        string tabList = tabs != null ? AmbrelBridgeJson.Encode(new ArrayList(tabs)) : null;
        Issue("ActivateAmbrelPullTabOn", tabList, edge, AmbrelBridgeText.Of(closed));
    }

    public void DeactivatePullTabUi()
    {
        Issue("DeactivatePullTabUi");
    }

    public void ResetAmbrelPullTabState()
    {
        Issue("ResetAmbrelPullTabState");
    }

    public void PostChallengeResultForLastChallenge(double result, bool withDialog)
    {
        Issue("PostChallengeResultForLastChallenge", AmbrelBridgeText.Of(result), AmbrelBridgeText.Of(withDialog));
    }

    public void PostAchievement(string id, bool obtained, string description, bool alwaysPopup)
    {
        PostAchievement(id, obtained, description, alwaysPopup, id);
    }

    public void PostAchievement(string id, bool obtained, string description, bool alwaysPopup, string gameCenterId)
    {
        Issue("PostAchievement", id, AmbrelBridgeText.Of(obtained), description, AmbrelBridgeText.Of(alwaysPopup),
              gameCenterId);
    }

    public void PostLeaderboardResult(string id, float result, bool lowestValueFirst, bool timeBased)
    {
        PostLeaderboardResult(id, result, lowestValueFirst, id, timeBased);
    }

    public void PostLeaderboardResult(string id, float result, bool lowestValueFirst, string gameCenterId,
                                      bool timeBased)
    {
        Issue("PostLeaderboardResult", id, AmbrelBridgeText.Of(result), AmbrelBridgeText.Of(lowestValueFirst),
              gameCenterId, AmbrelBridgeText.Of(timeBased));
    }

    public void PostAchievementProgressWithId(string id, string gameCenterId, double percentage, string description)
    {
        Issue("PostAchievementProgressWithId", id, gameCenterId, AmbrelBridgeText.Of(percentage), description);
    }

    public void LockToOrientation(AmbrelBridgeOrientation orientation)
    {
        Issue("LockToOrientation", OrientationName(orientation));
    }

    public void DisplaySplashScreen()
    {
        Issue("DisplaySplashScreen");
    }

    public void ActivateAmbrelSetting(int setting, string value)
    {
        Issue("ActivateAmbrelSetting", AmbrelBridgeText.Of(setting), value);
    }

    public void AuthenticateLocalPlayer()
    {
        Issue("AuthenticateLocalPlayer");
    }

    public void CloseAmbrelSession()
    {
        Issue("CloseAmbrelSession");
    }

    public void WillRotateToInterfaceOrientation(AmbrelBridgeOrientation orientation, double duration)
    {
        Issue("WillRotateToInterfaceWithOrientation", OrientationName(orientation), AmbrelBridgeText.Of(duration));
    }

    public void DidRotateFromInterfaceOrientation(AmbrelBridgeOrientation orientation)
    {
        Issue("DidRotateFromInterfaceOrientation", OrientationName(orientation));
    }

    public void DownloadLeaderboardDataForID(string id, AmbrelBridgeLeaderboardType type)
    {
        DownloadLeaderboardDataForID(id, type, false);
    }

    public void DownloadLeaderboardDataForID(string id, AmbrelBridgeLeaderboardType type, bool force)
    {
        Issue("DownloadLeaderboardDataForID", id, AmbrelBridgeText.Of((int)type), AmbrelBridgeText.Of(force));
    }

    public void PostVirtualGoods(Dictionary<string, int> goods)
    {
        PostCounts("PostVirtualGoods", goods);
    }

    public void PostVirtualBalances(Dictionary<string, int> balances)
    {
        PostCounts("PostVirtualBalances", balances);
    }

    public void SetLockedGoods(List<string> ids)
    {
        Debug.Log(LogPrefix + "setting the locked goods");
        string idList = ids != null && ids.Count != 0 ? AmbrelBridgeJson.Encode(new ArrayList(ids)) : null;
        Issue("SetLockedGoods", idList);
    }

    public void AmbrelPlayerStartUpdating()
    {
        Issue("AmbrelPlayerStartUpdating");
    }

    public void VirtualGoodsStartUpdating()
    {
        Issue("VirtualGoodsStartUpdating");
    }

    public void VirtualGoodsUpdateNow()
    {
        Issue("VirtualGoodsUpdateNow");
    }

    public void RequestAchievementData()
    {
        Issue("RequestAchievementData");
    }

    // An empty table sends nothing.
    void PostCounts(string keyword, Dictionary<string, int> counts)
    {
        if (counts != null && counts.Count != 0)
        {
            Debug.Log(LogPrefix + keyword + " of " + AmbrelBridgeText.Of(counts.Count) + " entries");
            Hashtable table = new Hashtable();
            foreach (KeyValuePair<string, int> count in counts)
                table[count.Key] = count.Value;
            Issue(keyword, AmbrelBridgeJson.Encode(table));
        }
        Debug.Log(LogPrefix + keyword + " done");
    }

    static void Issue(string keyword, params string[] parameters)
    {
        string command = parameters.Length == 0 ? keyword : keyword + FieldSeparator + string.Join(FieldSeparator, parameters);
        bool fieldHoldsSeparator = false;
        foreach (string parameter in parameters)
            fieldHoldsSeparator |= parameter != null && parameter.Contains(FieldSeparator);
        if (fieldHoldsSeparator || command.Contains(CommandSeparator) ||
            command.EndsWith(CommandSeparatorStart, System.StringComparison.Ordinal))
        {
            Debug.LogError(LogPrefix + keyword + " not sent: its fields would break the separators \"" + FieldSeparator +
                           "\" and \"" + CommandSeparator + "\" of the channel");
            return;
        }
        if (!IsOnDevice())
        {
            Debug.Log(LogPrefix + "not on the device, not sending " + keyword + " (" + string.Join(", ", parameters) + ")");
            return;
        }
        SendCommand(command);
    }
}

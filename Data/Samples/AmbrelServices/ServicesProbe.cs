// Drives the game services from a script as a game would: a batch of commands
// on the SDK's channel at the third frame, then every change of the
// leaderboard notification printed as it arrives, and the rows of the board's
// top list as the game's bridge reads them from its keys. Each frame waits a
// little real time so that the service's answers come in within the run's frames.
using ZorvaEngine;

public class ServicesProbe : MonoBehaviour
{
    public string commands;
    int frame;
    string lastUpdate = "";
    string lastRows = "";
    AmbrelBridge bridge;

    void Start()
    {
        bridge = AmbrelBridge.EnsureInstance();
    }

    void Update()
    {
        ++frame;
        if (frame == 3)
            PlayerPrefs.SetString("QVCommands", commands);
        string update = PlayerPrefs.GetString("QVLeaderboardsUpdated");
        if (update != lastUpdate)
        {
            lastUpdate = update;
            ZorvaLogWriter.WriteStringToZorvaLog("leaderboards update " + update + "\n");
        }
        if (bridge.LeaderboardTop != null)
        {
            string rows = "type " + (int)bridge.LeaderboardType;
            foreach (AmbrelBridgeLeaderboardEntry entry in bridge.LeaderboardTop)
                rows += "; " + entry.position + " " + entry.username + " " + entry.score;
            rows += "; me " + bridge.CurrentUserEntry.position + " " + bridge.CurrentUserEntry.username;
            if (rows != lastRows)
            {
                lastRows = rows;
                ZorvaLogWriter.WriteStringToZorvaLog("leaderboard rows " + rows + "\n");
            }
        }
        System.Threading.Thread.Sleep(10);
    }
}

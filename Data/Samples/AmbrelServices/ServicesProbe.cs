// Drives the game services from a script as a game would: a batch of commands
// on the SDK's channel at the third frame, then every change of the
// leaderboard notification printed as it arrives. Each frame waits a little
// real time so that the service's answers come in within the run's frames.
using ZorvaEngine;

public class ServicesProbe : MonoBehaviour
{
    public string commands;
    int frame;
    string lastUpdate = "";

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
        System.Threading.Thread.Sleep(10);
    }
}

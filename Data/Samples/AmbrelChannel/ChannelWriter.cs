// Writes the SDK's command channel as the game's scripts do: a batch of
// commands at the third frame, then prints the frame at which the native side
// took them; at the frame interfaceFrame (none when 0) asks for the SDK's
// interface, which pauses the player. Prints every frame it runs, and the
// frame at which it first reads "QVUIDeactivated" as "YES".
using ZorvaEngine;

public class ChannelWriter : MonoBehaviour
{
    public string commands;
    public int interfaceFrame = 20;
    int frame;
    bool written;
    bool taken;
    bool deactivated;

    void Update()
    {
        ++frame;
        ZorvaLogWriter.WriteStringToZorvaLog("channel update " + frame + "\n");
        if (frame == 3)
        {
            PlayerPrefs.SetString("QVCommands", commands);
            written = true;
            ZorvaLogWriter.WriteStringToZorvaLog("channel written at frame 3\n");
        }
        else if (written && !taken && PlayerPrefs.GetString("QVCommands") == "")
        {
            taken = true;
            ZorvaLogWriter.WriteStringToZorvaLog("channel taken by frame " + frame + "\n");
        }
        if (!deactivated && PlayerPrefs.GetString("QVUIDeactivated") == "YES")
        {
            deactivated = true;
            ZorvaLogWriter.WriteStringToZorvaLog("channel read QVUIDeactivated YES at frame " + frame + "\n");
        }
        if (interfaceFrame > 0 && frame == interfaceFrame)
            PlayerPrefs.SetString("QVCommands", "ActivateUi|3");
    }
}

using System;
using System.Globalization;
using ZorvaEngine;

// Downloads the level configuration and the level's script and applies them
// as the text assets are applied. Only http and https addresses are fetched.
public class ConfigDownloadIterator : ControllerRoutine
{
    public WWW request;
    public string configBody;
    public string[] entries;
    public string spawnScript = "";
    public string scriptText;
    public string[] scriptPieces;

    public static bool IsWebAddress(string address)
    {
        return address != null && (address.StartsWith("http://", StringComparison.OrdinalIgnoreCase) ||
                                   address.StartsWith("https://", StringComparison.OrdinalIgnoreCase));
    }

    // A request for a web address, or null (logged) for any other address.
    static WWW Fetch(string address)
    {
        if (IsWebAddress(address))
            return new WWW(address);
        Debug.LogError("Not a web address, not fetched: \"" + address + "\"");
        return null;
    }

    public string ScriptAddress()
    {
        int number = owner.stats.Level + 1;
        return owner.scriptAddressPrefix + number.ToString(GameNames.LevelNumberFormat, CultureInfo.InvariantCulture) +
               owner.scriptAddressSuffix;
    }

    bool Wait(int resumeState)
    {
        if (request == null || request.isDone)
            return false;
        current = new WaitForSeconds(0.1f);
        state = resumeState;
        return true;
    }

    protected override bool Step(int resumeAt)
    {
        switch (resumeAt)
        {
        case 0:
            request = Fetch(owner.configAddress);
            if (Wait(1))
                return true;
            goto case 1;
        case 1:
            if (Wait(1))
                return true;
            ApplyConfiguration();
            spawnScript = "";
            request = Fetch(ScriptAddress());
            if (Wait(2))
                return true;
            goto case 2;
        case 2:
            if (Wait(2))
                return true;
            ReadScript();
            owner.LoadSpawnScript(spawnScript);
            state = -1;
            return false;
        default:
            return false;
        }
    }

    void ApplyConfiguration()
    {
        if (request == null || !string.IsNullOrEmpty(request.error))
        {
            Debug.LogError(GameNames.DownloadErrorPrefix + (request == null ? "no request" : request.error));
            return;
        }
        configBody = request.text;
        owner.stats.DebugLog(configBody);
        entries = configBody.Split('&');
        int level = owner.stats.Level;
        string prefix = GameController.LocationPrefix(level);
        owner.stats.DebugLog(GameNames.ConfigLogPrefix + level.ToString(CultureInfo.InvariantCulture) + " " + prefix);
        if (prefix == null)
            Debug.LogError("Level " + level + " has no location: its light settings are not applied");
        owner.ApplyConfiguration(entries, prefix);
    }

    void ReadScript()
    {
        if (request == null || !string.IsNullOrEmpty(request.error))
        {
            Debug.LogError(GameNames.ScriptDownloadErrorText);
            return;
        }
        owner.stats.DebugLog(GameNames.ScriptDownloadLogPrefix +
                             (owner.stats.Level + 1).ToString(GameNames.LevelNumberFormat, CultureInfo.InvariantCulture) +
                             GameNames.ScriptDownloadLogSuffix);
        scriptText = request.text;
        owner.stats.DebugLog(scriptText);
        scriptPieces = scriptText.Split('&');
        spawnScript = GameController.FindSpawnScript(scriptPieces);
    }
}

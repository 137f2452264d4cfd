using System;
using System.Collections.Generic;
using System.Globalization;
using System.Text;
using ZorvaEngine;

// The level configuration (tuning values, the level light), the level's spawn
// script and the start of the next queued wave.
public partial class GameController
{
    public const int LocationEntries = 36;

    // While a configuration is read its log lines gather here and go to the
    // log as one message at the end.
    StringBuilder configLog;

    void ConfigLog(string line)
    {
        if (configLog != null)
            configLog.Append(line).Append('\n');
        else
            stats.DebugLog(line);
    }

    void FlushConfigLog()
    {
        if (configLog != null && configLog.Length > 0)
            stats.DebugLog(configLog.ToString().TrimEnd('\n'));
        configLog = null;
    }

    // The location prefix of a level, or null for a level outside the table.
    public static string LocationPrefix(int level)
    {
        int index = level >= 100 ? 6 * (level - 100) : level;
        if (index < 0 || index >= LocationEntries)
            return null;
        return GameNames.LocationPrefixes[index / 6];
    }

    public void LoadLevelConfiguration()
    {
        int level = stats.Level;
        TextAsset script = level >= 0 && level < stats.LevelScripts.Length ? stats.LevelScripts[level] : null;
        LoadLevelTexts(stats.ConfigText != null ? stats.ConfigText.text : "", script != null ? script.text : null);
    }

    // The configuration text and the level's script text (null when the
    // level has none) applied to the current level.
    public void LoadLevelTexts(string configText, string scriptText)
    {
        configLog = new StringBuilder();
        try
        {
            string converted = ConvertConfigText(configText);
            ConfigLog(GameNames.ConfigLogPrefix + converted);
            int level = stats.Level;
            string prefix = LocationPrefix(level);
            ConfigLog(GameNames.ConfigLogPrefix + level.ToString(CultureInfo.InvariantCulture) + " " + prefix);
            if (prefix == null)
                Debug.LogError("Level " + level + " has no location: its light settings are not applied");
            ApplyConfiguration(converted.Split('&'), prefix);

            string script = "";
            if (scriptText != null)
            {
                string extracted = ExtractScriptText(scriptText);
                ConfigLog(GameNames.ConfigLogPrefix + extracted);
                script = FindSpawnScript(extracted.Split('&'));
            }
            else
                Debug.LogError("Level " + level + " has no level script: its spawn script is empty");
            LoadSpawnScript(script);
        }
        finally
        {
            FlushConfigLog();
        }
    }

    // Applies the key table to every entry; a value that does not read
    // stops the reading there, keeping what was set before it.
    public void ApplyConfiguration(string[] entries, string prefix)
    {
        bool ownLog = configLog == null;
        if (ownLog)
            configLog = new StringBuilder();
        try
        {
            ApplyEntries(entries, prefix);
        }
        finally
        {
            if (ownLog)
                FlushConfigLog();
        }
    }

    void ApplyEntries(string[] entries, string prefix)
    {
        string[] lightKeys = prefix == null ? null : new[] {
            prefix + GameNames.LightIntensitySuffix, prefix + GameNames.LightRangeSuffix,
            prefix + GameNames.LightPositionSuffix, prefix + GameNames.LightColourSuffix,
        };
        foreach (string entry in entries)
        {
            try
            {
                ApplyEntry(entry, lightKeys);
            }
            catch (FormatException e)
            {
                Debug.LogError("The configuration entry \"" + entry + "\" does not read: " + e.Message);
                return;
            }
        }
    }

    Light LevelLight()
    {
        return GameObject.Find(GameNames.LevelLightName).light;
    }

    // lightKeys: the current location's four light keys, or null.
    void ApplyEntry(string entry, string[] lightKeys)
    {
        if (lightKeys != null)
        {
            float range = 0f;
            string text = "";
            if (ReadFloatSetting(entry, lightKeys[0], ref lightIntensity))
            {
                LevelLight().intensity = lightIntensity;
                ConfigLog(GameNames.ConfigLogPrefix + ValueOf(entry));
            }
            if (ReadFloatSetting(entry, lightKeys[1], ref range))
            {
                LevelLight().range = range;
                ConfigLog(GameNames.ConfigLogPrefix + ValueOf(entry));
            }
            if (ReadTextSetting(entry, lightKeys[2], ref text))
            {
                float[] p = ReadNumbers(text, 3);
                LevelLight().transform.localPosition = new Vector3(p[0], p[1], p[2]);
                ConfigLog(GameNames.ConfigLogPrefix + text);
            }
            if (ReadTextSetting(entry, lightKeys[3], ref text))
            {
                float[] c = ReadNumbers(text, 3);
                LevelLight().color = new Color(c[0], c[1], c[2], 1f);
                ConfigLog(GameNames.ConfigLogPrefix + text);
                return;
            }
        }
        string[] tuning = GameNames.TuningKeys;
        string flicker = "";
        if (ReadFloatSetting(entry, GameNames.ShotSpeedKey, ref weaponShotSpeed) ||
            ReadIntSetting(entry, GameNames.ShotSettingKey, ref weaponShotSetting) ||
            ReadFloatSetting(entry, GameNames.ShakeStepKey, ref shakeStep) ||
            ReadFloatSetting(entry, GameNames.ShakeAmplitudeKey, ref shakeAmplitude) ||
            ReadFloatSetting(entry, tuning[0], ref stats.TuningValue1) ||
            ReadFloatSetting(entry, tuning[1], ref stats.TuningValue2) ||
            ReadFloatSetting(entry, tuning[2], ref stats.ShotDamage) ||
            ReadFloatSetting(entry, tuning[3], ref stats.TuningValue4) ||
            ReadFloatSetting(entry, tuning[4], ref stats.TuningValue5) ||
            ReadFloatSetting(entry, tuning[5], ref stats.TuningValue6) ||
            ReadIntSetting(entry, GameNames.TuningCountKeys[0], ref stats.TuningCount1) ||
            ReadIntSetting(entry, GameNames.TuningCountKeys[1], ref stats.TuningCount2) ||
            ReadIntSetting(entry, GameNames.HeatPerShotKey, ref weaponHeatPerShot) ||
            ReadIntSetting(entry, GameNames.HeatCoolingKey, ref weaponHeatCooling) ||
            ReadIntSetting(entry, GameNames.HeatLimitKey, ref weaponHeatLimit) ||
            ReadFloatSetting(entry, GameNames.PathSamplingKey, ref stats.PathStepScale))
            return;
        if (ReadTextSetting(entry, GameNames.FlickerKey, ref flicker))
        {
            string[] values = flicker.Split(',');
            for (int i = 0; i < values.Length && i < lightFlicker.Length; ++i)
                lightFlicker[i] = ReadFloat(values[i]);
        }
    }

    static float ReadFloat(string text)
    {
        return (float)double.Parse(text, NumberStyles.Float, CultureInfo.InvariantCulture);
    }

    static float[] ReadNumbers(string text, int count)
    {
        string[] parts = text.Split(',');
        if (parts.Length < count)
            throw new FormatException("\"" + text + "\" holds fewer than " + count + " numbers");
        float[] numbers = new float[count];
        for (int i = 0; i < count; ++i)
            numbers[i] = ReadFloat(parts[i]);
        return numbers;
    }

    // The value of an entry is its text between the first and second '='.
    static string ValueOf(string entry)
    {
        string[] parts = entry.Split('=');
        return parts.Length > 1 ? parts[1] : "";
    }

    public bool ReadFloatSetting(string entry, string key, ref float target)
    {
        if (!entry.Contains(key))
            return false;
        string value = ValueOf(entry);
        target = ReadFloat(value);
        ConfigLog(key + ": " + value);
        return true;
    }

    public bool ReadIntSetting(string entry, string key, ref int target)
    {
        if (!entry.Contains(key))
            return false;
        string value = ValueOf(entry);
        target = int.Parse(value, NumberStyles.Integer, CultureInfo.InvariantCulture);
        ConfigLog(key + ": " + value);
        return true;
    }

    public bool ReadTextSetting(string entry, string key, ref string target)
    {
        if (!entry.Contains(key))
            return false;
        target = ValueOf(entry);
        ConfigLog(key + ": " + target);
        return true;
    }

    // The text between the first two double quotes, or null without them.
    static string Quoted(string text)
    {
        int first = text.IndexOf('"');
        int second = first >= 0 ? text.IndexOf('"', first + 1) : -1;
        return second < 0 ? null : text.Substring(first + 1, second - first - 1);
    }

    // Setting lines (`$name = "value";`) become "name=value&" entries.
    public string ConvertConfigText(string text)
    {
        StringBuilder converted = new StringBuilder();
        string filler = GameNames.SettingFiller;
        foreach (string line in text.Split('\n'))
        {
            if (string.CompareOrdinal(line, 0, GameNames.SettingMark, 0, GameNames.SettingMark.Length) != 0)
                continue;
            string setting = line;
            int end = setting.IndexOf(';');
            if (end >= 0)
                setting = setting.Substring(0, end);
            int equals = setting.IndexOf('=');
            if (equals < 0)
                continue;
            string name = setting.Substring(0, equals).Replace(filler, "");
            string value = Quoted(setting.Substring(equals + 1).Replace(filler, ""));
            if (name.Length < 1 || value == null)
                continue;
            converted.Append(name.Substring(1)).Append('=').Append(value).Append('&');
        }
        return converted.ToString();
    }

    // The quoted entries of the script lines, each followed by the script
    // mark, and the wave-end text after lines that end a wave.
    public string ExtractScriptText(string text)
    {
        StringBuilder extracted = new StringBuilder(GameNames.ScriptKey);
        foreach (string line in text.Split('\n'))
        {
            if (!line.Contains(GameNames.ScriptMark))
                continue;
            string entry = Quoted(line);
            if (entry == null)
                continue;
            extracted.Append(entry).Append(GameNames.ScriptMark);
            if (line.IndexOf(GameNames.WaveEndMark, StringComparison.Ordinal) > 0)
                extracted.Append(GameNames.WaveEndText);
        }
        return extracted.Append(GameNames.ScriptClosingText).ToString();
    }

    // The text after the first '=' of the last piece holding the script key.
    public static string FindSpawnScript(string[] pieces)
    {
        string script = "";
        foreach (string piece in pieces)
            if (piece.Contains(GameNames.ScriptKey))
                script = piece.Substring(piece.IndexOf('=') + 1);
        return script;
    }

    public void LoadSpawnScript(string text)
    {
        string[] parts = text.Split('!');
        spawnPairCount = parts.Length / 2;
        spawnCount = 0;
        spawnQueue.AddRange(parts);
    }

    public void SpawnNext()
    {
        if (spawnQueue.Count == 0)
        {
            Debug.LogError("No wave is left to start");
            return;
        }
        string entry = spawnQueue[0];
        spawnQueue.RemoveAt(0);
        if (spawnQueue.Count == 0)
            spawnQueueEmpty = true;
        stats.DebugLog(GameNames.SpawnLogPrefix + entry);
        new WaveSpawner().LoadWave(entry, resources.GetPrefab(GameNames.WavePrefabNameA),
                                   resources.GetPrefab(GameNames.WavePrefabNameB),
                                   GameObject.Find(GameNames.SpawnRootName), liveEntities);
        nextWavePending = false;
        if (entry.Split('|').Length > 2)
            PlayLibrarySound(GameNames.WaveStartSoundName);
    }
}

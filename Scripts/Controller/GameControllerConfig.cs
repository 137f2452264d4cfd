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
    // Kept from read to read: the log's text and the converter's scratch.
    readonly StringBuilder configLogText = new StringBuilder(1024);
    readonly StringBuilder convertedText = new StringBuilder(1024);
    readonly List<string> configEntries = new List<string>();
    char[] settingName = new char[64], settingValue = new char[64], entryText = new char[64];

    StringBuilder StartConfigLog()
    {
        configLogText.Length = 0;
        return configLogText;
    }

    void ConfigLog(string line)
    {
        if (configLog != null)
            configLog.Append(line).Append('\n');
        else
            stats.DebugLog(line);
    }

    // A line of two parts, gathered without joining them first.
    void ConfigLog(string first, string second)
    {
        if (configLog != null)
            configLog.Append(first).Append(second).Append('\n');
        else
            stats.DebugLog(first + second);
    }

    void FlushConfigLog()
    {
        if (configLog != null)
        {
            int end = configLog.Length;
            while (end > 0 && configLog[end - 1] == '\n')
                --end;
            if (end > 0)
                stats.DebugLog(configLog.ToString(0, end));
        }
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
        configLog = StartConfigLog();
        try
        {
            // The converted text goes straight into the log, and its entries
            // (the converted text split at '&') straight into a list.
            List<string> entries = configEntries;
            entries.Clear();
            configLog.Append(GameNames.ConfigLogPrefix);
            ConvertSettings(configText, configLog, entries);
            configLog.Append('\n');
            int level = stats.Level;
            string prefix = LocationPrefix(level);
            ConfigLog(GameNames.ConfigLogPrefix + level.ToString(CultureInfo.InvariantCulture) + " " + prefix);
            if (prefix == null)
                Debug.LogError("Level " + level + " has no location: its light settings are not applied");
            ApplyEntries(entries, prefix);

            string script = "";
            if (scriptText != null)
            {
                string extracted = ExtractScriptText(scriptText);
                ConfigLog(GameNames.ConfigLogPrefix, extracted);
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
            configLog = StartConfigLog();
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

    // A 64-bit summary of the character pairs of a text. A key can occur in
    // an entry only when each of its pairs is in the entry's summary, so most
    // keys of the table are passed over without a search; the ones that pass
    // are still searched for.
    static ulong PairSummary(string text)
    {
        ulong summary = 0;
        for (int i = 1; i < text.Length; ++i)
            summary |= 1UL << ((text[i - 1] * 31 + text[i]) & 63);
        return summary;
    }

    static bool MayHold(ulong entryPairs, ulong keyPairs)
    {
        return (entryPairs & keyPairs) == keyPairs;
    }

    // The pair summaries of the keys after the light keys, in table order.
    static ulong[] chainKeyPairs;

    static ulong[] ChainKeyPairs()
    {
        if (chainKeyPairs == null)
        {
            string[] tuning = GameNames.TuningKeys;
            string[] keys = {
                GameNames.ShotSpeedKey, GameNames.ShotSettingKey, GameNames.ShakeStepKey, GameNames.ShakeAmplitudeKey,
                tuning[0], tuning[1], tuning[2], tuning[3], tuning[4], tuning[5], GameNames.TuningCountKeys[0],
                GameNames.TuningCountKeys[1], GameNames.HeatPerShotKey, GameNames.HeatCoolingKey,
                GameNames.HeatLimitKey, GameNames.PathSamplingKey, GameNames.FlickerKey,
            };
            ulong[] pairs = new ulong[keys.Length];
            for (int i = 0; i < keys.Length; ++i)
                pairs[i] = PairSummary(keys[i]);
            chainKeyPairs = pairs;
        }
        return chainKeyPairs;
    }

    void ApplyEntries(IList<string> entries, string prefix)
    {
        string[] lightKeys = null;
        ulong[] lightPairs = null;
        if (prefix != null)
        {
            lightKeys = new[] {
                prefix + GameNames.LightIntensitySuffix, prefix + GameNames.LightRangeSuffix,
                prefix + GameNames.LightPositionSuffix, prefix + GameNames.LightColourSuffix,
            };
            lightPairs = new ulong[lightKeys.Length];
            for (int i = 0; i < lightKeys.Length; ++i)
                lightPairs[i] = PairSummary(lightKeys[i]);
        }
        ulong[] chainPairs = ChainKeyPairs();
        for (int i = 0; i < entries.Count; ++i)
        {
            string entry = entries[i];
            try
            {
                ApplyEntry(entry, lightKeys, lightPairs, chainPairs);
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

    // lightKeys: the current location's four light keys, or null; lightPairs
    // and chainPairs: the pair summaries of the light keys and of the rest.
    void ApplyEntry(string entry, string[] lightKeys, ulong[] lightPairs, ulong[] chainPairs)
    {
        ulong pairs = PairSummary(entry);
        if (lightKeys != null)
        {
            float range = 0f;
            string text = "";
            if (MayHold(pairs, lightPairs[0]) && ReadFloatSetting(entry, lightKeys[0], ref lightIntensity))
            {
                LevelLight().intensity = lightIntensity;
                ConfigLog(GameNames.ConfigLogPrefix, ValueOf(entry));
            }
            if (MayHold(pairs, lightPairs[1]) && ReadFloatSetting(entry, lightKeys[1], ref range))
            {
                LevelLight().range = range;
                ConfigLog(GameNames.ConfigLogPrefix, ValueOf(entry));
            }
            if (MayHold(pairs, lightPairs[2]) && ReadTextSetting(entry, lightKeys[2], ref text))
            {
                float[] p = ReadNumbers(text, 3);
                LevelLight().transform.localPosition = new Vector3(p[0], p[1], p[2]);
                ConfigLog(GameNames.ConfigLogPrefix, text);
            }
            if (MayHold(pairs, lightPairs[3]) && ReadTextSetting(entry, lightKeys[3], ref text))
            {
                float[] c = ReadNumbers(text, 3);
                LevelLight().color = new Color(c[0], c[1], c[2], 1f);
                ConfigLog(GameNames.ConfigLogPrefix, text);
                return;
            }
        }
        string[] tuning = GameNames.TuningKeys;
        string flicker = "";
        ulong[] k = chainPairs;
        if (MayHold(pairs, k[0]) && ReadFloatSetting(entry, GameNames.ShotSpeedKey, ref weaponShotSpeed) ||
            MayHold(pairs, k[1]) && ReadIntSetting(entry, GameNames.ShotSettingKey, ref weaponShotSetting) ||
            MayHold(pairs, k[2]) && ReadFloatSetting(entry, GameNames.ShakeStepKey, ref shakeStep) ||
            MayHold(pairs, k[3]) && ReadFloatSetting(entry, GameNames.ShakeAmplitudeKey, ref shakeAmplitude) ||
            MayHold(pairs, k[4]) && ReadFloatSetting(entry, tuning[0], ref stats.TuningValue1) ||
            MayHold(pairs, k[5]) && ReadFloatSetting(entry, tuning[1], ref stats.TuningValue2) ||
            MayHold(pairs, k[6]) && ReadFloatSetting(entry, tuning[2], ref stats.ShotDamage) ||
            MayHold(pairs, k[7]) && ReadFloatSetting(entry, tuning[3], ref stats.TuningValue4) ||
            MayHold(pairs, k[8]) && ReadFloatSetting(entry, tuning[4], ref stats.TuningValue5) ||
            MayHold(pairs, k[9]) && ReadFloatSetting(entry, tuning[5], ref stats.TuningValue6) ||
            MayHold(pairs, k[10]) && ReadIntSetting(entry, GameNames.TuningCountKeys[0], ref stats.TuningCount1) ||
            MayHold(pairs, k[11]) && ReadIntSetting(entry, GameNames.TuningCountKeys[1], ref stats.TuningCount2) ||
            MayHold(pairs, k[12]) && ReadIntSetting(entry, GameNames.HeatPerShotKey, ref weaponHeatPerShot) ||
            MayHold(pairs, k[13]) && ReadIntSetting(entry, GameNames.HeatCoolingKey, ref weaponHeatCooling) ||
            MayHold(pairs, k[14]) && ReadIntSetting(entry, GameNames.HeatLimitKey, ref weaponHeatLimit) ||
            MayHold(pairs, k[15]) && ReadFloatSetting(entry, GameNames.PathSamplingKey, ref stats.PathStepScale))
            return;
        if (MayHold(pairs, k[16]) && ReadTextSetting(entry, GameNames.FlickerKey, ref flicker))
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

    // The value of an entry is its text between the first and second '='
    // (or the end), and empty without a '='.
    static string ValueOf(string entry)
    {
        int first = entry.IndexOf('=');
        if (first < 0)
            return "";
        int second = entry.IndexOf('=', first + 1);
        return second < 0 ? entry.Substring(first + 1) : entry.Substring(first + 1, second - first - 1);
    }

    void LogSetting(string key, string value)
    {
        if (configLog != null)
            configLog.Append(key).Append(": ").Append(value).Append('\n');
        else
            stats.DebugLog(key + ": " + value);
    }

    static bool HoldsKey(string entry, string key)
    {
        return entry.IndexOf(key, StringComparison.Ordinal) >= 0;
    }

    public bool ReadFloatSetting(string entry, string key, ref float target)
    {
        if (!HoldsKey(entry, key))
            return false;
        string value = ValueOf(entry);
        target = ReadFloat(value);
        LogSetting(key, value);
        return true;
    }

    public bool ReadIntSetting(string entry, string key, ref int target)
    {
        if (!HoldsKey(entry, key))
            return false;
        string value = ValueOf(entry);
        target = int.Parse(value, NumberStyles.Integer, CultureInfo.InvariantCulture);
        LogSetting(key, value);
        return true;
    }

    public bool ReadTextSetting(string entry, string key, ref string target)
    {
        if (!HoldsKey(entry, key))
            return false;
        target = ValueOf(entry);
        LogSetting(key, target);
        return true;
    }

    // Setting lines (`$name = "value";`) become "name=value&" entries.
    public string ConvertConfigText(string text)
    {
        StringBuilder converted = convertedText;
        converted.Length = 0;
        ConvertSettings(text, converted, null);
        return converted.ToString();
    }

    // Appends the converted text of the setting lines to converted and, when
    // entries is given, adds to it what splitting that text at '&' gives
    // (the empty text after the last '&' included).
    void ConvertSettings(string text, StringBuilder converted, List<string> entries)
    {
        string mark = GameNames.SettingMark;
        string filler = GameNames.SettingFiller;
        char[] name = settingName, value = settingValue;
        int lineStart = 0;
        while (lineStart <= text.Length)
        {
            int lineEnd = text.IndexOf('\n', lineStart);
            if (lineEnd < 0)
                lineEnd = text.Length;
            int start = lineStart;
            lineStart = lineEnd + 1;
            if (lineEnd - start < mark.Length || string.CompareOrdinal(text, start, mark, 0, mark.Length) != 0)
                continue;
            int end = text.IndexOf(';', start, lineEnd - start);
            if (end < 0)
                end = lineEnd;
            int equals = text.IndexOf('=', start, end - start);
            if (equals < 0)
                continue;
            int nameLength = CopyWithout(text, start, equals, filler, ref name);
            int valueLength = CopyWithout(text, equals + 1, end, filler, ref value);
            int first = Array.IndexOf(value, '"', 0, valueLength);
            int second = first >= 0 ? Array.IndexOf(value, '"', first + 1, valueLength - first - 1) : -1;
            if (nameLength < 1 || second < 0)
                continue;
            converted.Append(name, 1, nameLength - 1).Append('=').Append(value, first + 1, second - first - 1)
                .Append('&');
            if (entries != null)
                AddEntries(entries, name, nameLength - 1, value, first + 1, second - first - 1);
        }
        if (entries != null)
            entries.Add("");
        settingName = name;
        settingValue = value;
    }

    // The entry name[1..] '=' value[valueStart..], cut at any '&' it holds.
    void AddEntries(List<string> entries, char[] name, int nameCount, char[] value, int valueStart, int valueCount)
    {
        int length = nameCount + 1 + valueCount;
        if (entryText.Length < length)
            entryText = new char[length];
        Array.Copy(name, 1, entryText, 0, nameCount);
        entryText[nameCount] = '=';
        Array.Copy(value, valueStart, entryText, nameCount + 1, valueCount);
        int start = 0;
        for (int i = 0; i <= length; ++i)
        {
            if (i == length || entryText[i] == '&')
            {
                entries.Add(new string(entryText, start, i - start));
                start = i + 1;
            }
        }
    }

    // Copies text[from, to) into buffer (grown as needed) with every
    // occurrence of filler left out, as a replacement by "" would; answers
    // the length copied.
    static int CopyWithout(string text, int from, int to, string filler, ref char[] buffer)
    {
        if (buffer.Length < to - from)
            buffer = new char[to - from];
        int length = 0;
        if (filler.Length == 0)
        {
            text.CopyTo(from, buffer, 0, to - from);
            return to - from;
        }
        if (filler.Length == 1)
        {
            char skip = filler[0];
            for (int i = from; i < to; ++i)
                if (text[i] != skip)
                    buffer[length++] = text[i];
            return length;
        }
        int at = from;
        while (at < to)
        {
            int found = to - at >= filler.Length ? text.IndexOf(filler, at, to - at, StringComparison.Ordinal) : -1;
            int stop = found < 0 ? to : found;
            text.CopyTo(at, buffer, length, stop - at);
            length += stop - at;
            at = found < 0 ? to : found + filler.Length;
        }
        return length;
    }

    // The quoted entries of the script lines, each followed by the script
    // mark, and the wave-end text after lines that end a wave.
    public string ExtractScriptText(string text)
    {
        StringBuilder extracted = new StringBuilder(GameNames.ScriptKey, text.Length + 16);
        string mark = GameNames.ScriptMark, waveEnd = GameNames.WaveEndMark;
        int lineStart = 0;
        while (lineStart <= text.Length)
        {
            int lineEnd = text.IndexOf('\n', lineStart);
            if (lineEnd < 0)
                lineEnd = text.Length;
            int start = lineStart, length = lineEnd - lineStart;
            lineStart = lineEnd + 1;
            if (text.IndexOf(mark, start, length, StringComparison.Ordinal) < 0)
                continue;
            int first = text.IndexOf('"', start, length);
            int second = first >= 0 ? text.IndexOf('"', first + 1, lineEnd - first - 1) : -1;
            if (second < 0)
                continue;
            extracted.Append(text, first + 1, second - first - 1).Append(mark);
            if (text.IndexOf(waveEnd, start, length, StringComparison.Ordinal) - start > 0)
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

using System;
using System.Collections.Generic;
using System.Globalization;
using System.Text;
using ZorvaEngine;

// The level configuration (tuning values, the level light), the level's spawn
// script and the start of the next queued wave.
//
// The rule of the reader: the configuration text is converted once into a
// kept character buffer, and its entries are ranges of that buffer, so a read
// makes no string per entry or key. A key is searched for only where the
// entry's character-pair summary allows it. Numbers of the plain form
// [-]digits[.digits] (at most 15 digits; integers at most 9) are read here;
// every other form, and a value within two units of a float rounding
// boundary, is handed to the class library's reading, whose result the direct
// one equals bit for bit. A value that does not read stops the reading; a
// value that reads but would stall or break a stage is refused by name and
// the reading goes on. The spawn script's repeated parts share one string.
public partial class GameController
{
    public const int LocationEntries = 36;

    // While a configuration is read its log lines gather here and go to the
    // log as one message at the end.
    StringBuilder configLog;
    // Kept from read to read: the log's text, the converted text with the
    // bounds of its entries (start and end of each), the extracted script
    // text and the scratch of the converter and of single entries.
    readonly StringBuilder configLogText = new StringBuilder(1024);
    char[] convertedChars = new char[1024];
    int[] entryBounds = new int[64];
    char[] scriptChars = new char[256];
    char[] settingName = new char[64], settingValue = new char[64], entryChars = new char[64];
    // The level light of the current read, looked up when a key first needs it.
    Light configLight;
    bool configLightFound;

    StringBuilder StartConfigLog()
    {
        configLogText.Length = 0;
        return configLogText;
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
            // The converted text is read in place: its entries are ranges of
            // it, and it goes into the log as it is.
            int length = ConvertSettings(configText);
            configLog.Append(GameNames.ConfigLogPrefix).Append(convertedChars, 0, length).Append('\n');
            int count = SplitEntries(length);
            int level = stats.Level;
            string prefix = LocationPrefix(level);
            configLog.Append(GameNames.ConfigLogPrefix).Append(level.ToString(CultureInfo.InvariantCulture)).Append(' ')
                .Append(prefix).Append('\n');
            if (prefix == null)
                Debug.LogError("Level " + level + " has no location: its light settings are not applied");
            StartEntries(prefix);
            for (int i = 0; i < count; ++i)
            {
                int start = entryBounds[2 * i], end = entryBounds[2 * i + 1];
                if (!ApplyEntryOrStop(convertedChars, start, end))
                    break;
            }

            LoadLevelScript(scriptText, level);
        }
        finally
        {
            FlushConfigLog();
        }
    }

    // The spawn script of the level's script text (null: none, logged).
    void LoadLevelScript(string scriptText, int level)
    {
        if (scriptText == null)
        {
            Debug.LogError("Level " + level + " has no level script: its spawn script is empty");
            LoadSpawnScript("");
            return;
        }
        int extracted = ExtractScript(scriptText);
        configLog.Append(GameNames.ConfigLogPrefix).Append(scriptChars, 0, extracted).Append('\n');
        int scriptStart, scriptEnd;
        FindSpawnScript(scriptChars, extracted, out scriptStart, out scriptEnd);
        LoadSpawnScript(scriptChars, scriptStart, scriptEnd);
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
            StartEntries(prefix);
            foreach (string entry in entries)
            {
                char[] chars = EntryChars(entry);
                if (!ApplyEntryOrStop(chars, 0, entry.Length))
                    break;
            }
        }
        finally
        {
            if (ownLog)
                FlushConfigLog();
        }
    }

    // The text of entry, copied into the entry scratch.
    char[] EntryChars(string entry)
    {
        if (entryChars.Length < entry.Length)
            entryChars = new char[entry.Length];
        entry.CopyTo(0, entryChars, 0, entry.Length);
        return entryChars;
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

    static ulong PairSummary(char[] text, int start, int end)
    {
        ulong summary = 0;
        for (int i = start + 1; i < end; ++i)
            summary |= 1UL << ((text[i - 1] * 31 + text[i]) & 63);
        return summary;
    }

    static bool MayHold(ulong entryPairs, ulong keyPairs)
    {
        return (entryPairs & keyPairs) == keyPairs;
    }

    // The pair summaries of the keys after the light keys, in table order.
    static ulong[] chainKeyPairs;
    // The light keys of the last location read and their pair summaries.
    static string lightKeysPrefix;
    static string[] lightKeys;
    static ulong[] lightKeyPairs;
    // The keys and summaries of the current read (no light keys without a
    // location).
    string[] readLightKeys;
    ulong[] readLightPairs;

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

    // Readies a read of entries for the location prefix (null: none).
    void StartEntries(string prefix)
    {
        configLight = null;
        configLightFound = false;
        readLightKeys = null;
        readLightPairs = null;
        if (prefix == null)
            return;
        if (lightKeys == null || !string.Equals(prefix, lightKeysPrefix))
        {
            string[] keys = {
                prefix + GameNames.LightIntensitySuffix, prefix + GameNames.LightRangeSuffix,
                prefix + GameNames.LightPositionSuffix, prefix + GameNames.LightColourSuffix,
            };
            ulong[] pairs = new ulong[keys.Length];
            for (int i = 0; i < keys.Length; ++i)
                pairs[i] = PairSummary(keys[i]);
            lightKeyPairs = pairs;
            lightKeys = keys;
            lightKeysPrefix = prefix;
        }
        readLightKeys = lightKeys;
        readLightPairs = lightKeyPairs;
    }

    // Applies the key table to text[start, end); answers false (after
    // logging the error) when a value of it does not read.
    bool ApplyEntryOrStop(char[] text, int start, int end)
    {
        try
        {
            ApplyEntry(text, start, end);
            return true;
        }
        catch (FormatException e)
        {
            LogUnreadEntry(text, start, end, e);
        }
        catch (OverflowException e)
        {
            LogUnreadEntry(text, start, end, e);
        }
        return false;
    }

    static void LogUnreadEntry(char[] text, int start, int end, Exception e)
    {
        Debug.LogError("The configuration entry \"" + new string(text, start, end - start) + "\" does not read: " +
                       e.Message);
    }

    // The level light, found at the first key of a read that needs it.
    Light LevelLight()
    {
        if (!configLightFound)
        {
            configLight = GameObject.Find(GameNames.LevelLightName).light;
            configLightFound = true;
        }
        return configLight;
    }

    void ApplyEntry(char[] text, int start, int end)
    {
        ulong pairs = PairSummary(text, start, end);
        if (readLightKeys != null && ApplyLightEntry(text, start, end, pairs))
            return;
        int valueStart, valueEnd;
        if (ApplyTuningEntry(text, start, end, pairs))
            return;
        if (MayHold(pairs, ChainKeyPairs()[16]) &&
            ReadTextAt(text, start, end, GameNames.FlickerKey, out valueStart, out valueEnd))
            ReadFlicker(text, valueStart, valueEnd);
    }

    // The light keys, each tried on the entry; true when the colour key
    // matched, which ends the entry.
    bool ApplyLightEntry(char[] text, int start, int end, ulong pairs)
    {
        string[] lightKeys = readLightKeys;
        int valueStart, valueEnd;
        ulong[] lightPairs = readLightPairs;
        float range = 0f;
        bool accepted;
        if (MayHold(pairs, lightPairs[0]) &&
            ReadFloatAt(text, start, end, lightKeys[0], ref lightIntensity, float.NegativeInfinity, out accepted) &&
            accepted)
        {
            LevelLight().intensity = lightIntensity;
            LogValue(text, start, end);
        }
        if (MayHold(pairs, lightPairs[1]) &&
            ReadFloatAt(text, start, end, lightKeys[1], ref range, 0f, out accepted) && accepted)
        {
            LevelLight().range = range;
            LogValue(text, start, end);
        }
        if (MayHold(pairs, lightPairs[2]) &&
            ReadTextAt(text, start, end, lightKeys[2], out valueStart, out valueEnd))
        {
            float x, y, z;
            if (ReadThreeFiniteNumbers(lightKeys[2], text, valueStart, valueEnd, out x, out y, out z))
            {
                LevelLight().transform.localPosition = new Vector3(x, y, z);
                LogValue(text, start, end);
            }
        }
        if (MayHold(pairs, lightPairs[3]) &&
            ReadTextAt(text, start, end, lightKeys[3], out valueStart, out valueEnd))
        {
            float r, g, b;
            if (ReadThreeFiniteNumbers(lightKeys[3], text, valueStart, valueEnd, out r, out g, out b))
            {
                LevelLight().color = new Color(r, g, b, 1f);
                LogValue(text, start, end);
            }
            return true;
        }
        return false;
    }

    // The keys after the light keys, but the flicker list: the first that the
    // entry holds takes its value, and no later one is tried. Values that
    // would stall or break a stage are refused (see ReadFloatAt): the heat
    // limit must let the gun fire once, cooling and heat per shot must not run
    // the heat away, the path sampling must move a walker on in a bounded
    // number of samples.
    bool ApplyTuningEntry(char[] text, int start, int end, ulong pairs)
    {
        string[] tuning = GameNames.TuningKeys;
        ulong[] k = ChainKeyPairs();
        return
            MayHold(pairs, k[0]) && ReadFloatAt(text, start, end, GameNames.ShotSpeedKey, ref weaponShotSpeed,
                                                float.Epsilon) ||
            MayHold(pairs, k[1]) && ReadIntAt(text, start, end, GameNames.ShotSettingKey, ref weaponShotSetting) ||
            MayHold(pairs, k[2]) && ReadFloatAt(text, start, end, GameNames.ShakeStepKey, ref shakeStep) ||
            MayHold(pairs, k[3]) && ReadFloatAt(text, start, end, GameNames.ShakeAmplitudeKey, ref shakeAmplitude,
                                                float.NegativeInfinity) ||
            MayHold(pairs, k[4]) && ReadFloatAt(text, start, end, tuning[0], ref stats.TuningValue1) ||
            MayHold(pairs, k[5]) && ReadFloatAt(text, start, end, tuning[1], ref stats.TuningValue2) ||
            MayHold(pairs, k[6]) && ReadFloatAt(text, start, end, tuning[2], ref stats.ShotDamage,
                                                float.NegativeInfinity) ||
            MayHold(pairs, k[7]) && ReadFloatAt(text, start, end, tuning[3], ref stats.TuningValue4) ||
            MayHold(pairs, k[8]) && ReadFloatAt(text, start, end, tuning[4], ref stats.TuningValue5) ||
            MayHold(pairs, k[9]) && ReadFloatAt(text, start, end, tuning[5], ref stats.TuningValue6) ||
            MayHold(pairs, k[10]) && ReadIntAt(text, start, end, GameNames.TuningCountKeys[0], ref stats.TuningCount1) ||
            MayHold(pairs, k[11]) && ReadIntAt(text, start, end, GameNames.TuningCountKeys[1], ref stats.TuningCount2) ||
            MayHold(pairs, k[12]) && ReadIntAt(text, start, end, GameNames.HeatPerShotKey, ref weaponHeatPerShot, 0) ||
            MayHold(pairs, k[13]) && ReadIntAt(text, start, end, GameNames.HeatCoolingKey, ref weaponHeatCooling, 0) ||
            MayHold(pairs, k[14]) && ReadIntAt(text, start, end, GameNames.HeatLimitKey, ref weaponHeatLimit, 1) ||
            MayHold(pairs, k[15]) && ReadFloatAt(text, start, end, GameNames.PathSamplingKey, ref stats.PathStepScale,
                                                 LeastPathSampling);
    }

    // A walker takes path samples 0.000001 x this apart: below 1 a frame of
    // its walk takes thousands of samples, and below about 0.06 a sample no
    // longer moves the float path position at all.
    public const float LeastPathSampling = 1f;

    // The list split at ',': its first pieces, up to the table's length. A
    // number that is not finite keeps the entry it would have replaced.
    void ReadFlicker(char[] text, int valueStart, int valueEnd)
    {
        int piece = valueStart;
        for (int i = 0, at = valueStart; at <= valueEnd && i < lightFlicker.Length; ++at)
        {
            if (at == valueEnd || text[at] == ',')
            {
                float value = ReadFloat(text, piece, at);
                if (IsFinite(value))
                    lightFlicker[i] = value;
                else
                    LogRefused(GameNames.FlickerKey, text, piece, at, "a finite number");
                ++i;
                piece = at + 1;
            }
        }
    }

    // A light value's line: the log prefix and the entry's value.
    void LogValue(char[] text, int start, int end)
    {
        int valueStart, valueEnd;
        ValueRange(text, start, end, out valueStart, out valueEnd);
        configLog.Append(GameNames.ConfigLogPrefix).Append(text, valueStart, valueEnd - valueStart).Append('\n');
    }

    static readonly double[] PowersOfTen = {
        1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
    };

    // A number of the plain form [-]digits[.digits] with at most 15 digits,
    // not zero, read to the float the class library's reading gives. The
    // digits and the power of ten are exact doubles, so their quotient is the
    // correctly rounded value; the library's own reading can be a unit in the
    // last place off, so a value within two units of a float rounding
    // boundary is left to it, as is every other form.
    static bool TryReadPlainNumber(char[] text, int start, int end, out float value)
    {
        value = 0f;
        int i = start;
        bool negative = i < end && text[i] == '-';
        if (negative)
            ++i;
        long digits = 0;
        int count = 0, fraction = -1;
        for (; i < end; ++i)
        {
            char c = text[i];
            if (c >= '0' && c <= '9')
            {
                if (++count > 15)
                    return false;
                digits = digits * 10 + (c - '0');
                if (fraction >= 0)
                    ++fraction;
            }
            else if (c == '.' && fraction < 0 && count > 0)
                fraction = 0;
            else
                return false;
        }
        if (digits == 0 || fraction == 0)
            return false;
        double v = fraction > 0 ? digits / PowersOfTen[fraction] : digits;
        float f = (float)v;
        long bits = BitConverter.DoubleToInt64Bits(v);
        if ((float)BitConverter.Int64BitsToDouble(bits - 2) != f || (float)BitConverter.Int64BitsToDouble(bits + 2) != f)
            return false;
        value = negative ? -f : f;
        return true;
    }

    static float ReadFloat(string text)
    {
        return (float)double.Parse(text, NumberStyles.Float, CultureInfo.InvariantCulture);
    }

    static float ReadFloat(char[] text, int start, int end)
    {
        float value;
        if (TryReadPlainNumber(text, start, end, out value))
            return value;
        return ReadFloat(new string(text, start, end - start));
    }

    static int ReadInt(char[] text, int start, int end)
    {
        // [-]digits of at most 9 digits; the library reads every other form.
        int i = start;
        bool negative = i < end && text[i] == '-';
        if (negative)
            ++i;
        if (i < end && end - i <= 9)
        {
            int value = 0;
            for (; i < end; ++i)
            {
                char c = text[i];
                if (c < '0' || c > '9')
                    break;
                value = value * 10 + (c - '0');
            }
            if (i == end)
                return negative ? -value : value;
        }
        return int.Parse(new string(text, start, end - start), NumberStyles.Integer, CultureInfo.InvariantCulture);
    }

    // The first three numbers of a comma-separated list of at least three.
    static void ReadThreeNumbers(char[] text, int start, int end, out float x, out float y, out float z)
    {
        int first = IndexOf(text, ',', start, end);
        int second = first < 0 ? -1 : IndexOf(text, ',', first + 1, end);
        if (second < 0)
            throw new FormatException("\"" + new string(text, start, end - start) + "\" holds fewer than 3 numbers");
        int third = IndexOf(text, ',', second + 1, end);
        x = ReadFloat(text, start, first);
        y = ReadFloat(text, first + 1, second);
        z = ReadFloat(text, second + 1, third < 0 ? end : third);
    }

    // ReadThreeNumbers for a light value: false, after logging the refusal,
    // when one of them is not finite.
    static bool ReadThreeFiniteNumbers(string key, char[] text, int start, int end, out float x, out float y,
                                       out float z)
    {
        ReadThreeNumbers(text, start, end, out x, out y, out z);
        if (IsFinite(x) && IsFinite(y) && IsFinite(z))
            return true;
        LogRefused(key, text, start, end, "three finite numbers");
        return false;
    }

    // The value of an entry is its text between the first and second '='
    // (or the end), and empty without a '='.
    static void ValueRange(char[] text, int start, int end, out int valueStart, out int valueEnd)
    {
        int first = IndexOf(text, '=', start, end);
        if (first < 0)
        {
            valueStart = valueEnd = end;
            return;
        }
        int second = IndexOf(text, '=', first + 1, end);
        valueStart = first + 1;
        valueEnd = second < 0 ? end : second;
    }

    void LogSetting(string key, char[] text, int start, int end)
    {
        if (configLog != null)
            configLog.Append(key).Append(": ").Append(text, start, end - start).Append('\n');
        else
            stats.DebugLog(key + ": " + new string(text, start, end - start));
    }

    // Whether key occurs in text[start, end) (ordinal).
    static bool HoldsKey(char[] text, int start, int end, string key)
    {
        int length = key.Length;
        if (length == 0)
            return true;
        char first = key[0];
        for (int i = start, last = end - length; i <= last; ++i)
        {
            if (text[i] != first)
                continue;
            int k = 1;
            while (k < length && text[i + k] == key[k])
                ++k;
            if (k == length)
                return true;
        }
        return false;
    }

    bool ReadFloatAt(char[] text, int start, int end, string key, ref float target)
    {
        if (!HoldsKey(text, start, end, key))
            return false;
        int valueStart, valueEnd;
        ValueRange(text, start, end, out valueStart, out valueEnd);
        target = ReadFloat(text, valueStart, valueEnd);
        LogSetting(key, text, valueStart, valueEnd);
        return true;
    }

    static bool IsFinite(float value)
    {
        return !float.IsNaN(value) && !float.IsInfinity(value);
    }

    static void LogRefused(string key, char[] text, int valueStart, int valueEnd, string wanted)
    {
        Debug.LogError("The configuration value " + key + "=" + new string(text, valueStart, valueEnd - valueStart) +
                       " is refused: " + key + " must be " + wanted + "; it keeps its earlier value");
    }

    static string AtLeast(float least)
    {
        if (least == float.NegativeInfinity)
            return "a finite number";
        if (least == float.Epsilon)
            return "a finite number above 0";
        return "a finite number of at least " + least.ToString(CultureInfo.InvariantCulture);
    }

    // As ReadFloatAt, for a value that can stall or break a stage: target
    // takes it only when it is finite and at least least (float.Epsilon:
    // above 0); otherwise it is refused in the log and target keeps its
    // value. Answers whether the key occurred.
    bool ReadFloatAt(char[] text, int start, int end, string key, ref float target, float least)
    {
        bool accepted;
        return ReadFloatAt(text, start, end, key, ref target, least, out accepted);
    }

    bool ReadFloatAt(char[] text, int start, int end, string key, ref float target, float least, out bool accepted)
    {
        accepted = false;
        if (!HoldsKey(text, start, end, key))
            return false;
        int valueStart, valueEnd;
        ValueRange(text, start, end, out valueStart, out valueEnd);
        float value = ReadFloat(text, valueStart, valueEnd);
        if (!IsFinite(value) || !(value >= least))
        {
            LogRefused(key, text, valueStart, valueEnd, AtLeast(least));
            return true;
        }
        target = value;
        accepted = true;
        LogSetting(key, text, valueStart, valueEnd);
        return true;
    }

    bool ReadIntAt(char[] text, int start, int end, string key, ref int target, int least)
    {
        if (!HoldsKey(text, start, end, key))
            return false;
        int valueStart, valueEnd;
        ValueRange(text, start, end, out valueStart, out valueEnd);
        int value = ReadInt(text, valueStart, valueEnd);
        if (value < least)
        {
            LogRefused(key, text, valueStart, valueEnd, "at least " + least.ToString(CultureInfo.InvariantCulture));
            return true;
        }
        target = value;
        LogSetting(key, text, valueStart, valueEnd);
        return true;
    }

    bool ReadIntAt(char[] text, int start, int end, string key, ref int target)
    {
        if (!HoldsKey(text, start, end, key))
            return false;
        int valueStart, valueEnd;
        ValueRange(text, start, end, out valueStart, out valueEnd);
        target = ReadInt(text, valueStart, valueEnd);
        LogSetting(key, text, valueStart, valueEnd);
        return true;
    }

    bool ReadTextAt(char[] text, int start, int end, string key, out int valueStart, out int valueEnd)
    {
        valueStart = valueEnd = start;
        if (!HoldsKey(text, start, end, key))
            return false;
        ValueRange(text, start, end, out valueStart, out valueEnd);
        LogSetting(key, text, valueStart, valueEnd);
        return true;
    }

    public bool ReadFloatSetting(string entry, string key, ref float target)
    {
        return ReadFloatAt(EntryChars(entry), 0, entry.Length, key, ref target);
    }

    public bool ReadIntSetting(string entry, string key, ref int target)
    {
        return ReadIntAt(EntryChars(entry), 0, entry.Length, key, ref target);
    }

    public bool ReadTextSetting(string entry, string key, ref string target)
    {
        int valueStart, valueEnd;
        char[] chars = EntryChars(entry);
        if (!ReadTextAt(chars, 0, entry.Length, key, out valueStart, out valueEnd))
            return false;
        target = new string(chars, valueStart, valueEnd - valueStart);
        return true;
    }

    // Setting lines (`$name = "value";`) become "name=value&" entries.
    public string ConvertConfigText(string text)
    {
        return new string(convertedChars, 0, ConvertSettings(text));
    }

    // Room for length more characters after the first used ones of buffer.
    static char[] Reserve(char[] buffer, int used, int length)
    {
        if (buffer.Length - used >= length)
            return buffer;
        char[] larger = new char[Math.Max(buffer.Length * 2, used + length)];
        Array.Copy(buffer, larger, used);
        return larger;
    }

    static int IndexOf(char[] text, char c, int start, int end)
    {
        for (int i = start; i < end; ++i)
            if (text[i] == c)
                return i;
        return -1;
    }

    // Writes the converted text of the setting lines to convertedChars and
    // answers its length.
    int ConvertSettings(string text)
    {
        string mark = GameNames.SettingMark;
        string filler = GameNames.SettingFiller;
        char[] name = settingName, value = settingValue, converted = convertedChars;
        int length = 0;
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
            int first = IndexOf(value, '"', 0, valueLength);
            int second = first >= 0 ? IndexOf(value, '"', first + 1, valueLength) : -1;
            if (nameLength < 1 || second < 0)
                continue;
            int valueCount = second - first - 1;
            converted = Reserve(converted, length, nameLength + valueCount + 1);
            // Copied by hand: the entries are short, and the library's copy
            // costs a runtime call each.
            for (int i = 1; i < nameLength; ++i)
                converted[length++] = name[i];
            converted[length++] = '=';
            for (int i = first + 1; i < second; ++i)
                converted[length++] = value[i];
            converted[length++] = '&';
        }
        settingName = name;
        settingValue = value;
        convertedChars = converted;
        return length;
    }

    // Bounds of the converted text's entries (what splitting it at '&'
    // gives, the empty text after the last '&' included) into entryBounds;
    // answers their number.
    int SplitEntries(int length)
    {
        char[] text = convertedChars;
        int[] bounds = entryBounds;
        int count = 0, start = 0;
        for (int i = 0; i <= length; ++i)
        {
            if (i < length && text[i] != '&')
                continue;
            if (bounds.Length < 2 * count + 2)
            {
                int[] larger = new int[bounds.Length * 2];
                Array.Copy(bounds, larger, bounds.Length);
                bounds = larger;
            }
            bounds[2 * count] = start;
            bounds[2 * count + 1] = i;
            ++count;
            start = i + 1;
        }
        entryBounds = bounds;
        return count;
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

    // Where key occurs in text[start, end) (ordinal), or -1.
    static int IndexOf(string text, int start, int end, string key)
    {
        if (key.Length == 1)
            return text.IndexOf(key[0], start, end - start);
        return text.IndexOf(key, start, end - start, StringComparison.Ordinal);
    }

    // The quoted entries of the script lines, each followed by the script
    // mark, and the wave-end text after lines that end a wave.
    public string ExtractScriptText(string text)
    {
        return new string(scriptChars, 0, ExtractScript(text));
    }

    // Writes the extracted script text to scriptChars and answers its length.
    int ExtractScript(string text)
    {
        string key = GameNames.ScriptKey, mark = GameNames.ScriptMark, waveEnd = GameNames.WaveEndMark;
        string waveEndText = GameNames.WaveEndText, closing = GameNames.ScriptClosingText;
        char[] extracted = Reserve(scriptChars, 0, key.Length);
        key.CopyTo(0, extracted, 0, key.Length);
        int length = key.Length;
        int lineStart = 0;
        while (lineStart <= text.Length)
        {
            int lineEnd = text.IndexOf('\n', lineStart);
            if (lineEnd < 0)
                lineEnd = text.Length;
            int start = lineStart;
            lineStart = lineEnd + 1;
            if (IndexOf(text, start, lineEnd, mark) < 0)
                continue;
            int first = text.IndexOf('"', start, lineEnd - start);
            int second = first >= 0 ? text.IndexOf('"', first + 1, lineEnd - first - 1) : -1;
            if (second < 0)
                continue;
            bool endsWave = IndexOf(text, start, lineEnd, waveEnd) > start;
            int count = second - first - 1;
            extracted = Reserve(extracted, length, count + mark.Length + (endsWave ? waveEndText.Length : 0));
            text.CopyTo(first + 1, extracted, length, count);
            length += count;
            mark.CopyTo(0, extracted, length, mark.Length);
            length += mark.Length;
            if (endsWave)
            {
                waveEndText.CopyTo(0, extracted, length, waveEndText.Length);
                length += waveEndText.Length;
            }
        }
        extracted = Reserve(extracted, length, closing.Length);
        closing.CopyTo(0, extracted, length, closing.Length);
        scriptChars = extracted;
        return length + closing.Length;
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

    // The same over text[0, length) split at '&': the script's bounds, empty
    // when no piece holds the key.
    static void FindSpawnScript(char[] text, int length, out int scriptStart, out int scriptEnd)
    {
        string key = GameNames.ScriptKey;
        scriptStart = scriptEnd = 0;
        int start = 0;
        for (int i = 0; i <= length; ++i)
        {
            if (i < length && text[i] != '&')
                continue;
            if (HoldsKey(text, start, i, key))
            {
                int equals = IndexOf(text, '=', start, i);
                scriptStart = equals < 0 ? start : equals + 1;
                scriptEnd = i;
            }
            start = i + 1;
        }
    }

    // The distinct parts of the spawn script being read.
    readonly List<string> scriptParts = new List<string>();
    const int SharedPartLimit = 16;

    // The spawn script text[start, end), as LoadSpawnScript reads a text.
    // Parts repeat (every wave's end is the same text): a part equal to one
    // of the last distinct ones is queued as that string again.
    void LoadSpawnScript(char[] text, int start, int end)
    {
        List<string> made = scriptParts;
        made.Clear();
        int parts = 0, part = start;
        for (int i = start; i <= end; ++i)
        {
            if (i < end && text[i] != '!')
                continue;
            string entry = null;
            for (int k = made.Count - 1; k >= 0 && k >= made.Count - SharedPartLimit && entry == null; --k)
                if (Holds(made[k], text, part, i))
                    entry = made[k];
            if (entry == null)
            {
                entry = new string(text, part, i - part);
                made.Add(entry);
            }
            spawnQueue.Add(entry);
            ++parts;
            part = i + 1;
        }
        made.Clear();
        spawnPairCount = parts / 2;
        spawnCount = 0;
    }

    // Whether s is the text of text[start, end).
    static bool Holds(string s, char[] text, int start, int end)
    {
        if (s.Length != end - start)
            return false;
        for (int i = 0; i < s.Length; ++i)
            if (s[i] != text[start + i])
                return false;
        return true;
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

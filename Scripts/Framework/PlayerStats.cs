using System;
using System.Collections.Generic;
using System.Globalization;
using System.Text;
using ZorvaEngine;

// One achievement: its identifier at the publisher's service and its
// description, which is also its key in PlayerStats.Achievements.
public class AchievementInfo
{
    public readonly string Id;
    public readonly string Description;

    public AchievementInfo(string id, string description)
    {
        Id = id;
        Description = description;
    }
}

// The game's one store of progress, statistics and tuning values, on an object
// that survives level loads: the named values kept in the preferences store,
// the achievements, the level-name tables and the layer cameras.
public class PlayerStats : MonoBehaviour
{
    const int FirstCameraLayer = 15;
    const int LastLayer = 31;

    public int[] IntArray1 = new int[32];
    public int[] IntArray2 = new int[32];
    public string DefaultMapName = FrameworkNames.MapNames[0];
    public string FlowText = "";
    public float[] FloatArray10 = new float[10];
    public float[] FloatArray20 = new float[20];
    public List<string> PendingAchievements = new List<string>();
    public Vector2[] PointArray1, PointArray2, PointArray3, PointArray4, PointArray5, PointArray6;
    public Vector2[] PointArray7, PointArray8, PointArray9, PointArray10, PointArray11, PointArray12;
    public Dictionary<string, string> NamedValues = new Dictionary<string, string>();
    public Dictionary<string, AchievementInfo> Achievements = new Dictionary<string, AchievementInfo>();
    public GameObject LayerCameraPrefab;
    public bool Flag1 = true;
    public bool NamedValuesLoadedA;
    public bool NamedValuesLoadedB;
    public int RunningCost = 1;
    public int UpgradePrice1 = 60;
    public int UpgradePrice2 = 40;
    public int UpgradePrice3 = 85;
    public int UpgradePrice4 = 25;
    // What one use of the special attack (weapon 3) and of the launcher (weapon 4)
    // costs; weapon 5 costs RunningCost per time slice.
    public int Weapon3Price = 30;
    public int Weapon4Price = 15;
    public float BackgroundVolume = 0.7f;
    public float EffectsVolume = 1f;
    public float PathStepScale = 400f;
    // 0 to 35 the ordinary levels (six groups of six), 100 and up the special ones.
    public int Level = 3;
    public int Counter1 = 10;
    public int KillBonus = 940;
    public int Counter2 = 3;
    // Also the money that purchases spend.
    public int Score;
    public int Kills = 150;
    public int KillAchievementCounter = 160;
    // 140 is full health.
    public float Health = 140f;
    public int Counter3 = 5;
    public int KindAchievementCounter;
    public int KillAchievementCounter2;
    public int NextCameraLayer = FirstCameraLayer;
    // The main menu's intro sets it from its hidden key sequence; it opens the
    // developer keys of the game controller.
    public bool CheatMode;
    public bool ShowCreditsOnMap;
    // The material the flow shares between the labels of its screens.
    public Material LabelMaterial;
    // The figures a stage leaves for the map level: characters counted into its
    // waves, downed, escaped, gone the third way and of the special wave type;
    // the lives it started with (Counter3 holds the lives left); whether it was
    // lost; the three objectives met.
    public int WaveSize;
    public int WaveDeaths;
    public int WaveEscapes;
    public int WaveOthers;
    public int SpecialSpawns;
    public int StageStartLives;
    public bool Defeated;
    public bool Objective1Done;
    public bool Objective2Done;
    public bool Objective3Done;

    // The game's own figures of a level, read and written by the game
    // controller, its flow and the characters.
    public TextAsset ConfigText;
    public TextAsset[] LevelScripts = new TextAsset[0];
    public int LiveCount;
    public int LevelBonus;
    // The characters in view now: raised when one appears, lowered when it
    // gets through or has blinked out.
    public int OnFieldCount;
    // The least time in seconds between the end of a wave and the next.
    public float WavePause;
    // The look of a held detonator in the second half of each blink.
    public Material HighlightMaterial;
    // The seconds of the last wave banner that an event marker started.
    public float EventValue;
    // Worn by a character while a slowing shot holds it back.
    public Material SlowMaterial;
    public int RescueProgress;
    // Numbers the characters made during a level (the splitters' copies).
    public int SplitNameCounter;
    // Tuning values that the level configuration may replace.
    public float TuningValue1 = 5f;
    public float TuningValue2 = 1.1f;
    public float ShotDamage = 1.1f;
    public float TuningValue4 = 50f;
    public float TuningValue5 = 10f;
    public float TuningValue6 = 3f;
    public int TuningCount1 = 1;
    public int TuningCount2 = 5;
    // Scratch table that every kill replaces with a new empty one.
    public Dictionary<string, string> KillTable = new Dictionary<string, string>();

    public void ResetTable3()
    {
        KillTable = new Dictionary<string, string>();
    }

    void Start()
    {
        KeepAcrossLevels();
    }

    public void KeepAcrossLevels()
    {
        GameObject own = GameObject.Find(name);
        if (own != null)
            DontDestroyOnLoad(own);
    }

    // A copy of the prefab drawing only the next free layer, at a depth of the
    // layer's number, under the interface root. Layers run out after 31.
    public GameObject CreateLayerCamera()
    {
        if (NextCameraLayer > LastLayer)
        {
            Debug.LogError("No layer is left for another layer camera: layers " + FirstCameraLayer + " to " +
                           LastLayer + " are taken (release layer cameras when done with them)");
            return null;
        }
        GameObject copy = (GameObject)Instantiate(LayerCameraPrefab, Vector3.zero, new Quaternion(0f, 0f, 0f, 1f));
        copy.name = FrameworkNames.LayerCameraPrefix + NextCameraLayer.ToString(CultureInfo.InvariantCulture);
        copy.layer = NextCameraLayer;
        copy.camera.cullingMask = 1 << NextCameraLayer;
        copy.camera.depth = NextCameraLayer;
        UiCameraFit.Fit(copy.camera);
        ++NextCameraLayer;
        GameObject root = GameObject.Find(FrameworkNames.InterfaceRootName);
        if (root != null)
            copy.transform.parent = root.transform;
        return copy;
    }

    // Cameras are released in the reverse order of their creation.
    // A camera that went with its level is only counted back.
    public void ReleaseLayerCamera(GameObject camera)
    {
        if (camera != null)
            Destroy(camera);
        --NextCameraLayer;
    }

    public string WorldTitle()
    {
        return LevelEntry(FrameworkNames.WorldTitles, false);
    }

    public string MapName()
    {
        return LevelEntry(FrameworkNames.MapNames, false);
    }

    // The map's name, except for the sixth level of each group and the special levels.
    public string PathSetName()
    {
        return LevelEntry(null, true);
    }

    string LevelEntry(string[] groups, bool pathSets)
    {
        int index = Level < 100 ? Level : (Level - 100) * 6 + (pathSets ? 5 : 0);
        if (index < 0 || index >= 36)
            throw new IndexOutOfRangeException("Level " + Level + " has no names");
        int group = index / 6;
        if (!pathSets)
            return groups[group];
        return index % 6 == 5 ? FrameworkNames.FinalPathSetNames[group] : FrameworkNames.MapNames[group];
    }

    static string Key(string name)
    {
        return name.IndexOf('.') < 0 ? name : name.Replace(".", "_");
    }

    public string GetNamedString(string name, string defaultValue)
    {
        string value;
        return NamedValues.TryGetValue(Key(name), out value) ? value : defaultValue;
    }

    // A stored value that is not a decimal integer gives the default, with a warning.
    public int GetCounter(string name, int defaultValue)
    {
        string value;
        if (!NamedValues.TryGetValue(Key(name), out value))
            return defaultValue;
        int number;
        if (int.TryParse(value, NumberStyles.Integer, CultureInfo.InvariantCulture, out number))
            return number;
        Debug.LogWarning("The stored value \"" + value + "\" of " + Key(name) + " is not a number; using " +
                         defaultValue);
        return defaultValue;
    }

    // A name holding the index's separator would split the index: refused.
    public void SetNamedString(string name, string value)
    {
        string key = Key(name);
        if (key.IndexOf(FrameworkNames.NamedValueSeparator[0]) >= 0)
        {
            Debug.LogError("The named value \"" + name + "\" is not stored: its name holds \"" +
                           FrameworkNames.NamedValueSeparator + "\"");
            return;
        }
        NamedValues[key] = value;
    }

    public void SetCounter(string name, int value)
    {
        SetNamedString(name, CounterText(value));
    }

    // The texts of the small counts most counters hold, made once each.
    static readonly string[] SmallCounterTexts = new string[1024];

    static string CounterText(int value)
    {
        if (value < 0 || value >= SmallCounterTexts.Length)
            return value.ToString(CultureInfo.InvariantCulture);
        string text = SmallCounterTexts[value];
        if (text == null)
            SmallCounterTexts[value] = text = value.ToString(CultureInfo.InvariantCulture);
        return text;
    }

    // One string preference per name, and the names joined by "|" under the index key.
    // Kept between saves, so the index is joined without regrowing its text.
    readonly StringBuilder savedIndex = new StringBuilder();

    public void SaveNamedValues()
    {
        StringBuilder index = savedIndex;
        index.Length = 0;
        foreach (KeyValuePair<string, string> entry in NamedValues)
        {
            index.Append(entry.Key).Append(FrameworkNames.NamedValueSeparator);
            PlayerPrefs.SetString(entry.Key, entry.Value);
        }
        PlayerPrefs.SetString(FrameworkNames.NamedValueIndexKey, index.ToString());
    }

    // A description the table lacks is reported and nothing is posted.
    public void UnlockAchievement(string description)
    {
        AchievementInfo info;
        if (description == null || !Achievements.TryGetValue(description, out info))
        {
            Debug.LogWarning("No achievement is described as \"" + description + "\"; nothing is posted");
            return;
        }
        AmbrelBridge.EnsureInstance().PostAchievement(info.Id, true, info.Description, false);
    }

    // Adds to the counter, stores it as a named value and posts the
    // achievement once the goal is reached (and at every later call).
    public bool AddAchievementProgress(ref int counter, int amount, int goal, string description,
                                       string progressName)
    {
        counter += amount;
        SetCounter(progressName, counter);
        if (counter < goal)
            return false;
        UnlockAchievement(description);
        return true;
    }

    // 5 to 10 points, more for enemies killed early on their path (t from 0
    // to 1); the kill's scratch table starts anew.
    public void AddKillBonus(float t)
    {
        KillBonus += Math.Min(10, (int)((1.5f - t) * 10f));
        ResetTable3();
    }

    public void DebugLog(object message)
    {
        Debug.Log(message);
    }
}

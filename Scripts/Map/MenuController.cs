using System.Collections;
using System.Globalization;
using ZorvaEngine;

// The map level's behaviour, on the central object beside the UI camera, the
// ramp updater and the pointer state. Its start settles the surviving
// statistics object, finds the shared services, sizes the cameras, sets the
// volumes, hands the camera to the orientation manager and starts the map
// flow (MapFlow.cs), which runs every screen of the level as a coroutine of
// this behaviour: the world map and its stage panel, the briefing and message
// pop-up, the credits and loading screen, the game-over panel, the stage
// results, the markers and the award notices.
//
// Statistics fields in the names this game gives them: Level is the selected
// stage, Counter3 the lives left, Flag1 "in a stage", KillBonus the down
// points, FlowText the pending message, PendingAchievements the new awards,
// IntArray1/IntArray2 the slots' kinds and levels, NamedValuesLoadedA "quit
// to the menu" and NamedValuesLoadedB "menu entered from a screen".
public partial class MenuController : MonoBehaviour
{
    public const int StageCount = 36;
    public const int RegionSize = 6;

    public static readonly string[] RegionKeys = { GameNames.RegionKey1, GameNames.RegionKey2, GameNames.RegionKey3,
                                                   GameNames.RegionKey4, GameNames.RegionKey5, GameNames.RegionKey6 };
    public static readonly string[] RegionButtonNames = {
        GameNames.RegionButtonName1, GameNames.RegionButtonName2, GameNames.RegionButtonName3,
        GameNames.RegionButtonName4, GameNames.RegionButtonName5, GameNames.RegionButtonName6 };
    public static readonly string[] StageButtonNames = {
        GameNames.StageButtonName1, GameNames.StageButtonName2, GameNames.StageButtonName3,
        GameNames.StageButtonName4, GameNames.StageButtonName5, GameNames.StageButtonName6 };

    public ValueRamp AwardCheckRamp;
    public PlayerStats Stats;
    public ResourceLibrary Library;
    public PointerState Pointer;
    public AudioClip PanelMusic;
    public AudioClip ResultsMusic;
    public AudioClip ClickClip;
    public AudioClip BackClip;
    public RampUpdater Ramps;
    public HUDQuad[] StageMeterQuads = new HUDQuad[10];
    public HUDQuad[] RegionMeterQuads = new HUDQuad[10];
    public string[] StageNames = GameNames.StageNames;
    public int SoundOn = 1;
    public int MusicOn = 1;
    public bool MusicPlaying;
    public int NextAction;
    public int Progress;
    public bool StopMarkers;
    public bool MarkersIdle = true;
    public bool RegionFinished;
    public GameObject NoticeHolder;

    void Start()
    {
        SoundOn = PlayerPrefs.GetInt(GameNames.SoundOnKey, 1);
        MusicOn = PlayerPrefs.GetInt(GameNames.MusicOnKey, 1);
        ScreenScaffold.AdoptStats();
        Ramps = ScreenScaffold.FindRamps(this);
        FindServices();
        ScreenScaffold.SizeCameras(11);
        ScreenScaffold.SetVolume(GameNames.BackgroundMusicName, Stats.BackgroundVolume);
        ScreenScaffold.SetVolume(GameNames.SoundPlayerName, Stats.EffectsVolume);
        ScreenScaffold.WireOrientation();
        StartMapFlow();
    }

    public void FindServices()
    {
        Stats = ScreenScaffold.FindStats();
        Library = ScreenScaffold.FindLibrary();
        Pointer = ScreenScaffold.FindPointer(this);
    }

    public void PlayMusic(AudioClip clip)
    {
        if (MusicOn == 0)
            GameObject.Find(GameNames.MusicPlayerName).audio.volume = 0f;
        GameObject.Find(GameNames.MusicPlayerName).audio.clip = clip;
        GameObject.Find(GameNames.MusicPlayerName).audio.loop = false;
        GameObject.Find(GameNames.MusicPlayerName).audio.Play();
    }

    public void PlayClick()
    {
        ScreenScaffold.PlaySound(SoundOn, ClickClip);
    }

    public void PlayBackSound()
    {
        ScreenScaffold.PlaySound(SoundOn, BackClip);
    }

    public void UpdatePointer()
    {
        ScreenScaffold.UpdatePointer(Pointer, GameObject.Find(GameNames.HudCameraName));
    }

    public void ProcessAwardQueue()
    {
        if (Stats.PendingAchievements.Count == 0)
            return;
        string name = Stats.PendingAchievements[0];
        Stats.PendingAchievements.RemoveAt(0);
        for (int i = 0; i < GameNames.AwardIds.Length; ++i)
        {
            if (GameNames.AwardIds[i] == name)
            {
                StartAwardNotice(i);
                return;
            }
        }
        Debug.Log(GameNames.UnknownAwardLogText + name);
    }

    // The award check of the map's loops: once a second, when the ramp stands
    // at its target.
    public void CheckAwards()
    {
        if (AwardCheckRamp != null && AwardCheckRamp.Value == AwardCheckRamp.Target)
        {
            ProcessAwardQueue();
            AwardCheckRamp.Value = 0f;
        }
    }

    public static string PadNumber(string prefix, int number, int width)
    {
        return prefix + PadFront(GameNames.NumberPrefix + Decimal(number), width);
    }

    public static string FormatPair(string prefix, int a, int b, int width)
    {
        return prefix + PadFront(GameNames.NumberPrefix + Decimal(a) + GameNames.PairSeparatorText +
                                 GameNames.NumberPrefix + Decimal(b), width);
    }

    static string PadFront(string t, int width)
    {
        while (t.Length < width)
            t = GameNames.PadText + t;
        return t;
    }

    public static string Decimal(int value)
    {
        return value.ToString(CultureInfo.InvariantCulture);
    }

    // Per-stage counter and result-text names.
    public static string StageCounterName(int stage, string suffix)
    {
        return GameNames.StageStatPrefix + Decimal(stage) + suffix;
    }

    public static string StageStateName(int stage)
    {
        return GameNames.StageStateKeyPrefix + Decimal(stage);
    }

    public Coroutine StartWorldMap(bool autoOpen)
    {
        return StartCoroutine(WorldMap(autoOpen));
    }

    public Coroutine ShowMessage(string text)
    {
        return StartCoroutine(MessagePopup(text));
    }

    public Coroutine StartCreditsRoll()
    {
        return StartCoroutine(CreditsRoll());
    }

    public Coroutine StartLoadingTips()
    {
        return StartCoroutine(LoadingTips());
    }

    public Coroutine StartMissionBriefing()
    {
        return StartCoroutine(MissionBriefing());
    }

    public Coroutine StartMarker(Vector3 point)
    {
        return StartCoroutine(ShowMarker(point));
    }

    public Coroutine StartAwardNotice(int awardIndex)
    {
        return StartCoroutine(ShowAwardNotice(awardIndex));
    }

    public Coroutine StartMapFlow()
    {
        return StartCoroutine(MapFlowRoutine());
    }

    public Coroutine StartGameOverPanel()
    {
        return StartCoroutine(GameOverPanelRoutine());
    }

    public Coroutine StartStageResults()
    {
        return StartCoroutine(StageResultsRoutine());
    }

    public IEnumerator ShowMarker(Vector3 point)
    {
        return MapMarkerRoutine(point);
    }

    public IEnumerator ShowAwardNotice(int awardIndex)
    {
        return NoticeRoutine(awardIndex);
    }

    Texture Sheet(string name)
    {
        return Library.GetTexture(name);
    }

    static void Scale(BitmapText text, float scale)
    {
        text.GameObject.transform.localScale = new Vector3(scale, scale, scale);
    }
}

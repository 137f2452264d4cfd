using System.Collections;
using ZorvaEngine;

// The menu level's behaviour, on the central object beside the screen's ramp
// updater and pointer state. Its start loads the saved statistics texts and
// the award table on the first visit of a run, settles the surviving
// statistics object, sizes the cameras, sets the volumes, starts the music
// unless the menu was entered from the title or ending screen, and starts the
// main-menu loop (MainMenuLoop.cs) with its intro, options page and overlays.
public partial class MainMenuScreen : MonoBehaviour
{
    // The award table: entry i pairs AwardIds[AwardOrder[i]] with AwardServiceIds[i].
    public static readonly int[] AwardOrder = { 13, 14, 16, 15, 12, 11, 19, 21, 23, 20, 10, 25, 24, 22, 26, 17,
                                                18, 28, 27, 3, 2 };

    public PlayerStats Stats;
    public ResourceLibrary Library;
    public PointerState Pointer;
    public AudioClip MusicClip;
    public AudioClip ClickClip;
    public RampUpdater Ramps;
    public GameObject MenuCamera;
    public GameObject NoticeHolder;
    public SpriteAtlas271 FadeBatch;
    public HUDQuad FadeQuad;
    public SpriteAtlas286 ScratchBatch;
    public Vector3 ScratchPosition = new Vector3(0f, 0f, 380f);
    public int SoundOn = 1;
    public int MusicOn = 1;
    public int HintsOn = 1;
    // The intro's hidden key sequence (three lower-case letters), a setting of
    // the level data; without three letters the sequence cannot complete.
    public string HiddenKeys = "";

    void Awake()
    {
        MenuCamera = GameObject.Find(GameNames.MenuCameraName);
    }

    IEnumerator Start()
    {
        SoundOn = PlayerPrefs.GetInt(GameNames.SoundOnKey, 1);
        MusicOn = PlayerPrefs.GetInt(GameNames.MusicOnKey, 1);
        HintsOn = PlayerPrefs.GetInt(GameNames.HintsOnKey, 1);
        ScreenScaffold.WireOrientation();
        ScreenScaffold.AdoptStats();
        Ramps = ScreenScaffold.FindRamps(this);
        FindServices();
        ScreenScaffold.SizeCameras(8);
        ScreenScaffold.SetVolume(GameNames.BackgroundMusicName, Stats.BackgroundVolume);
        ScreenScaffold.SetVolume(GameNames.SoundPlayerName, Stats.EffectsVolume);
        if (IsFirstVisit())
        {
            LoadSavedTexts();
            FillAwardTable();
        }
        if (!Stats.NamedValuesLoadedB)
            StartMusic();
        StartCoroutine(MainLoop());
        yield return null;
    }

    // Neither back from the map or a stage nor from the title or ending screen.
    public bool IsFirstVisit()
    {
        return !Stats.NamedValuesLoadedA && !Stats.NamedValuesLoadedB;
    }

    // Texts already in the table keep their values.
    public void LoadSavedTexts()
    {
        string[] keys = PlayerPrefs.GetString(GameNames.StatsKeyListKey, "").Split('|');
        foreach (string key in keys)
        {
            string value = PlayerPrefs.GetString(key, "");
            if (!Stats.NamedValues.ContainsKey(key))
                Stats.NamedValues.Add(key, value);
        }
    }

    public void FillAwardTable()
    {
        for (int i = 0; i < AwardOrder.Length; ++i)
        {
            string award = GameNames.AwardIds[AwardOrder[i]];
            Stats.Achievements.Add(award, new AchievementInfo(GameNames.AwardServiceIds[i], award));
        }
    }

    public void FindServices()
    {
        Stats = ScreenScaffold.FindStats();
        Library = ScreenScaffold.FindLibrary();
        Pointer = ScreenScaffold.FindPointer(this);
    }

    public void StartMusic()
    {
        GameObject.Find(GameNames.MusicPlayerName).audio.volume = MusicOn == 0 ? 0f : 1f;
        GameObject.Find(GameNames.MusicPlayerName).audio.clip = MusicClip;
        GameObject.Find(GameNames.MusicPlayerName).audio.loop = true;
        GameObject.Find(GameNames.MusicPlayerName).audio.Play();
    }

    public void PlayClick()
    {
        ScreenScaffold.PlaySound(SoundOn, ClickClip);
    }

    public void UpdatePointer()
    {
        ScreenScaffold.UpdatePointer(Pointer, MenuCamera);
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
                StartCoroutine(AwardNotice(i));
                return;
            }
        }
        Debug.Log(GameNames.UnknownAwardLogText + name);
    }

    public Coroutine RunIntro()
    {
        return StartCoroutine(Intro());
    }

    public Coroutine RunOptionsPage()
    {
        return StartCoroutine(OptionsPage());
    }

    public Coroutine ShowMessage(string text)
    {
        return StartCoroutine(MessagePopup(text));
    }

    Texture Sheet(string name)
    {
        return Library.GetTexture(name);
    }
}

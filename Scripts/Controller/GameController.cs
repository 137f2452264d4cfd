using System.Collections;
using System.Collections.Generic;
using System.Globalization;
using System.Reflection;
using ZorvaEngine;

// The one behaviour that every game class finds by name: the player's health
// and lives, the score, the live enemies and unit slots, hits and explosions,
// sounds, the level configuration and every coroutine of a level. It sits on
// the object of the main (HUD) camera; its operations are spread over the
// GameController*.cs files of this folder.
public partial class GameController : MonoBehaviour
{
    // The light intensities that the flicker plays when the level
    // configuration gives none: a slow double dip and a recovery.
    static readonly float[] DefaultFlicker = {
        1.5f, 1.4f, 1.2f, 0.9f, 0.6f, 0.4f, 0.5f, 0.8f, 1.1f, 1.3f,
        1.45f, 1.5f, 1.35f, 1.0f, 0.7f, 0.45f, 0.3f, 0.35f, 0.55f, 0.8f,
        1.0f, 1.15f, 1.25f, 1.3f, 1.35f, 1.4f, 1.45f, 1.48f, 1.5f,
    };

    public PlayerStats stats;
    public PointerState pointerState;
    public ResourceLibrary resources;
    public RampUpdater rampUpdater;
    public SpriteBatch healthBar;
    public List<string> spawnQueue = new List<string>();
    public AudioClip musicClip;
    public AudioClip cueClip;
    public Transform weaponTransform;
    public GameObject levelModel;
    public UnitSlot selectedSpot;
    public SpriteButton spotActionButton1, spotActionButton2, spotActionButton3;
    public SpriteButton[] upgrade1Buttons, upgrade2Buttons, upgrade3Buttons, upgrade4Buttons;
    public SpriteButton[] weapon2Buttons, weapon3Buttons, weapon4Buttons, weapon5Buttons;
    public HUDQuad heatBarFrame, heatBar;
    public List<EntityBase> liveEntities = new List<EntityBase>();
    public List<EntityBase> enemyQueue = new List<EntityBase>();
    public List<Transform> shrinkables = new List<Transform>();
    public List<UnitSlot> placementSpots = new List<UnitSlot>();
    public List<QueuedMessage> triggerQueue = new List<QueuedMessage>();
    public GameObject hiddenCube;
    public Behaviour linkedBehaviour;
    public Collider aimCollider;
    public BitmapText livesText, scoreText;
    public BitmapText captionText1, captionText2;
    public Dictionary<int, HUDQuad> healthSegments = new Dictionary<int, HUDQuad>();
    public WeaponController weaponController;
    public ValueRamp pressRamp;
    public Transform pressedTransform;
    public float[] lightFlicker = (float[])DefaultFlicker.Clone();
    public int soundOn = 1;
    public int musicOn = 1;
    public int thirdSetting = 1;
    public float lightIntensity = 1.5f;
    public float weaponShotSpeed = 50f;
    public int weaponShotSetting = 3;
    public float shakeStep = 0.03f;
    public float shakeAmplitude = 5f;
    public bool spawnQueueEmpty;
    public int spawnCount;
    public int spawnPairCount;
    public Vector3 cameraStartPosition = Vector3.zero;
    public int spotIndex;
    public int weaponHeatPerShot = 2, weaponHeatCooling = 1, weaponHeatLimit = 20;
    public int flowCounter;
    public bool upgradePanelShown;
    public bool nextWavePending;
    public bool flowFlag1, levelWon, flowFlag2;
    public int flowMode;
    public bool flowFlag3;
    public float fadeLevel = 1f;
    public bool holdFlag;
    // Set by the first start of the level's end sequence (defeat, the last
    // life or the won level): later starts are ignored.
    public bool gameOverStarted;
    public bool flowFlag4;

    // The flow's touch and pop-up state.
    public bool TouchHandled, TouchOnTarget;
    public int SelectedKind;
    public GameObject BlinkObject;
    public Material SavedMaterial;
    public GameObject PopupRoot;

    // The addresses of the configuration download (game data settings).
    public string configAddress = "";
    public string scriptAddressPrefix = "";
    public string scriptAddressSuffix = "";

    // The end sequence started by the latch, kept for whoever asks.
    public IEnumerator levelEndSequence;

    public const float FullHealth = 140f;
    public const int HealthSegmentCount = 28;

    void Awake()
    {
        FindLinkedBehaviour();
        LockOrientation();
    }

    void LateUpdate()
    {
        CollapseShrinkables();
    }

    void Start()
    {
        soundOn = PlayerPrefs.GetInt(GameNames.SoundOnKey, 1);
        musicOn = PlayerPrefs.GetInt(GameNames.MusicOnKey, 1);
        thirdSetting = PlayerPrefs.GetInt(GameNames.HintsOnKey, 1);
        ScreenScaffold.AdoptStats();
        FindCollaborators();
        UiCameraFit.FitAll();
        GameObject.Find(GameNames.ControllerObjectName).camera.orthographicSize = ScreenScaffold.UiCameraSize;
        for (int i = 0; i <= 12; ++i)
        {
            string number = i.ToString(CultureInfo.InvariantCulture);
            if (GameObject.Find(GameNames.LayerHolderPrefix + number) != null)
                GameObject.Find(GameNames.LayerCameraPrefix + number).camera.orthographicSize =
                    ScreenScaffold.UiCameraSize;
        }
        ScreenScaffold.SetVolume(GameNames.BackgroundMusicName, stats.BackgroundVolume);
        resources = ScreenScaffold.FindLibrary();
        ScreenScaffold.SetVolume(GameNames.SoundPlayerName, stats.EffectsVolume);
        WireOrientation();
        StartMusic();
        StartRoutine(RunLevel());
    }

    public void FindCollaborators()
    {
        stats = ScreenScaffold.FindStats();
        pointerState = ScreenScaffold.FindPointer(this);
        rampUpdater = ScreenScaffold.FindRamps(this);
    }

    public void FindLinkedBehaviour()
    {
        linkedBehaviour = GetComponent(GameNames.LinkedBehaviourTypeName) as Behaviour;
    }

    public void LockOrientation()
    {
        iPhoneKeyboard.autorotateToPortrait = false;
        iPhoneKeyboard.autorotateToPortraitUpsideDown = false;
        iPhoneKeyboard.autorotateToLandscapeLeft = false;
        iPhoneKeyboard.autorotateToLandscapeRight = false;
    }

    // The main camera and the second camera, one field of view for both
    // orientations.
    void WireOrientation()
    {
        ScreenScaffold.WireOrientation(GameNames.ControllerObjectName, GameNames.SecondCameraName);
    }

    public void UpdateHudButtons()
    {
        ScreenScaffold.UpdatePointer(pointerState, GameObject.Find(GameNames.HudCameraName));
    }

    public void StartMusic()
    {
        AudioSource music = GameObject.Find(GameNames.MusicPlayerName).audio;
        music.volume = musicOn == 0 ? 0f : 0.7f;
        music.clip = musicClip;
        music.loop = true;
        music.Play();
    }

    public void StopFrontEndMusic()
    {
        GameObject.Find(GameNames.BackgroundMusicName).audio.Stop();
    }

    public virtual void PlaySound(AudioClip clip)
    {
        ScreenScaffold.PlaySound(soundOn, clip);
    }

    public void PlayNamedSound()
    {
        if (soundOn > 0)
            PlaySound(resources.GetAudioClip(GameNames.ClickSoundName));
    }

    public void PlayCueSound()
    {
        PlaySound(cueClip);
    }

    public void RestartSound(AudioClip clip)
    {
        if (soundOn <= 0)
            return;
        AudioSource source = GameObject.Find(GameNames.SoundPlayerName).audio;
        source.Stop();
        source.PlayOneShot(clip);
    }

    // A clip of the library by name.
    void PlayLibrarySound(string name)
    {
        PlaySound(resources.GetAudioClip(name));
    }

    public void AddShrinkable(Transform t)
    {
        shrinkables.Add(t);
    }

    public void RemoveShrinkable(Transform t)
    {
        shrinkables.Remove(t);
    }

    public void CollapseShrinkables()
    {
        if (weaponController != null)
            weaponController.HideUnusedWeaponModels();
        foreach (Transform t in shrinkables)
            t.localScale = Vector3.zero;
    }

    public void DestroyObject(GameObject target)
    {
        Object.Destroy(target);
    }

    public void ClearTaggedObjects()
    {
        foreach (GameObject tagged in GameObject.FindGameObjectsWithTag(GameNames.CharacterTag))
            Object.Destroy(tagged);
        liveEntities.Clear();
    }

    public string FormatThousands(int n)
    {
        CultureInfo c = CultureInfo.InvariantCulture;
        string sep = GameNames.ThousandsSeparator;
        string group = GameNames.ThousandsGroupFormat;
        if (n < 1000)
            return n.ToString(c);
        if (n < 1000000)
            return (n / 1000).ToString(c) + sep + (n % 1000).ToString(group, c);
        if (n < 1000000000)
            return (n / 1000000).ToString(c) + sep + (n % 1000000 / 1000).ToString(group, c) + sep +
                   (n % 1000).ToString(group, c);
        return GameNames.BigNumberText;
    }

    // The messages the enemy kinds send to the controller's object by name.
    public void EnemyDown(int points)
    {
        OnEnemyKilled(points);
    }

    public void EnemyStateChanged(int kind)
    {
        OnEnemyKilledByKind(kind);
    }

    public void SignalAt(Vector3 point)
    {
        DamagePlayerAt(point);
    }

    public void EnemyFired()
    {
        PlayFixedSound1();
    }

    public void EnemyGotThrough()
    {
        OnCivilianKilledWithDeveloperKey();
    }
}

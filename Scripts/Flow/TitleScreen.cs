using System.Collections;
using ZorvaEngine;

// The tap-to-start screen: one full-screen picture, any touch plays a click,
// fades to black and asks the loader for the main menu.
public class TitleScreen : MonoBehaviour
{
    public PlayerStats stats;
    public ResourceLibrary resources;
    public PointerState pointer;
    public AudioClip clickClip;
    public AudioClip altClip;
    public RampUpdater ramps;
    public int soundSwitch = 1;

    void Start()
    {
        ScreenScaffold.AdoptStats();
        ramps = ScreenScaffold.FindRamps(this);
        FindCollaborators();
        ScreenScaffold.SizeCameras(11);
        ScreenScaffold.SetVolume(GameNames.SoundPlayerName, stats.EffectsVolume);
        ScreenScaffold.WireOrientation();
        StartCoroutine(TitleStartRoutine());
    }

    public void FindCollaborators()
    {
        stats = ScreenScaffold.FindStats();
        resources = ScreenScaffold.FindLibrary();
        pointer = ScreenScaffold.FindPointer(this);
    }

    public void UpdatePointer()
    {
        ScreenScaffold.UpdatePointer(pointer, GameObject.Find(GameNames.HudCameraName));
    }

    public void PlayClickSound()
    {
        ScreenScaffold.PlaySound(soundSwitch, clickClip);
    }

    public void PlayAltSound()
    {
        ScreenScaffold.PlaySound(soundSwitch, altClip);
    }

    public void PlaySound(AudioClip clip)
    {
        ScreenScaffold.PlaySound(soundSwitch, clip);
    }

    public Coroutine RunMain()
    {
        return StartCoroutine(TitleMainRoutine());
    }

    public void DisableKeyboardAutorotation()
    {
        iPhoneKeyboard.autorotateToPortrait = false;
        iPhoneKeyboard.autorotateToPortraitUpsideDown = false;
        iPhoneKeyboard.autorotateToLandscapeLeft = false;
        iPhoneKeyboard.autorotateToLandscapeRight = false;
    }

    IEnumerator TitleStartRoutine()
    {
        yield return RunMain();
        yield return new WaitForSeconds(1f / 30f);
    }

    IEnumerator TitleMainRoutine()
    {
        Texture picture = resources.GetTexture(GameNames.TitleTextureName);
        SpriteAtlas120 backdrop = new SpriteAtlas120(GameNames.BackdropBatchName, picture, 1, 0f, 0f, 360f, 8);
        backdrop.AddQuad(backdrop.Frames[0], 0f).HalveScale();
        backdrop.AddMeshCollider();
        yield return null;
        while (true)
        {
            UpdatePointer();
            if (pointer.buttonDown)
                break;
            yield return null;
        }
        PlayClickSound();
        SpriteAtlas120 fade = new SpriteAtlas120(GameNames.FadeBatchName, picture, 1, 0f, 0f, 360f, 10);
        HUDQuad black = fade.AddQuad(fade.Frames[0], 0f);
        black.SetColor(0f, 0f, 0f, 0f);
        ValueRamp ramp = ramps.CreateRamp(0f, 1f, 1f);
        while (ramp.IsRunning())
        {
            black.SetAlpha(ramp.Value);
            yield return null;
        }
        stats.NamedValuesLoadedB = true;
        ScreenScaffold.FindLoader().LoadLevel(GameNames.MenuLevelName);
        yield return null;
    }
}

using System.Collections;
using ZorvaEngine;

// What the full-screen levels (title, guide, ending) share: their
// collaborators, the start-up each makes, the pointer update over the HUD
// camera and the click sound.
public abstract class ScaffoldedScreen : MonoBehaviour
{
    public PlayerStats stats;
    public ResourceLibrary resources;
    public PointerState pointer;
    public AudioClip clickClip;
    public RampUpdater ramps;
    public int soundSwitch = 1;

    // Adopts the statistics, finds the collaborators, sizes the cameras, sets
    // the sound volume, wires the orientation, then runs the screen.
    protected void StartScreen(IEnumerator startRoutine)
    {
        ScreenScaffold.AdoptStats();
        ramps = ScreenScaffold.FindRamps(this);
        FindCollaborators();
        ScreenScaffold.SizeCameras(11);
        ScreenScaffold.SetVolume(GameNames.SoundPlayerName, stats.EffectsVolume);
        ScreenScaffold.WireOrientation();
        StartCoroutine(startRoutine);
    }

    // The screen's main routine, then one frame's wait.
    protected IEnumerator RunMainThenWait()
    {
        yield return RunMain();
        yield return new WaitForSeconds(1f / 30f);
    }

    public abstract Coroutine RunMain();

    public void FindCollaborators()
    {
        stats = ScreenScaffold.FindStats();
        resources = ScreenScaffold.FindLibrary();
        pointer = ScreenScaffold.FindPointer(this);
    }

    public virtual void UpdatePointer()
    {
        ScreenScaffold.UpdatePointer(pointer, GameObject.Find(GameNames.HudCameraName));
    }

    public void PlayClickSound()
    {
        ScreenScaffold.PlaySound(soundSwitch, clickClip);
    }

    public void PlaySound(AudioClip clip)
    {
        ScreenScaffold.PlaySound(soundSwitch, clip);
    }

    public void DisableKeyboardAutorotation()
    {
        iPhoneKeyboard.autorotateToPortrait = false;
        iPhoneKeyboard.autorotateToPortraitUpsideDown = false;
        iPhoneKeyboard.autorotateToLandscapeLeft = false;
        iPhoneKeyboard.autorotateToLandscapeRight = false;
    }
}

using System.Collections;
using ZorvaEngine;

// The tap-to-start screen: one full-screen picture, any touch plays a click,
// fades to black and asks the loader for the main menu.
public class TitleScreen : ScaffoldedScreen
{
    public AudioClip altClip;

    void Start()
    {
        StartScreen(TitleStartRoutine());
    }

    public void PlayAltSound()
    {
        PlaySound(altClip);
    }

    public override Coroutine RunMain()
    {
        return StartCoroutine(TitleMainRoutine());
    }

    IEnumerator TitleStartRoutine()
    {
        return RunMainThenWait();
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

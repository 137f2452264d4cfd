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
        IEnumerator ending = TouchThenFadeToMenu(delegate
        {
            SpriteAtlas120 fade = new SpriteAtlas120(GameNames.FadeBatchName, picture, 1, 0f, 0f, 360f, 10);
            return fade.AddQuad(fade.Frames[0], 0f);
        });
        while (ending.MoveNext())
            yield return ending.Current;
        yield return null;
    }
}

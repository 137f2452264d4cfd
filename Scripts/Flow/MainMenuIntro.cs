using System.Collections;
using ZorvaEngine;

// The intro of the first menu visit of a run: logo in and out, the title card
// out of black, the drop-in, a blinking prompt that waits for a touch (and
// watches for the hidden key sequence), then a fade to black that the main
// loop fades away again.
public partial class MainMenuScreen
{
    public const int BlinkPasses = 10;

    // The key index after one pass: a key of the sequence typed in order
    // advances it by one; any other key changes nothing.
    public static int AdvanceKeyIndex(string keys, int keyIndex)
    {
        if (keys == null || keys.Length < 3 || keyIndex >= 3)
            return keyIndex;
        return Input.GetKeyDown((KeyCode)(int)keys[keyIndex]) ? keyIndex + 1 : keyIndex;
    }

    // One pass of the prompt's blink: true when the prompt changes, every
    // eleventh pass (the counter returns to 0 once it exceeds 10).
    public static bool BlinkToggles(ref int blink)
    {
        if (++blink <= BlinkPasses)
            return false;
        blink = 0;
        return true;
    }

    public IEnumerator Intro()
    {
        string keys = HiddenKeys;
        int keyIndex = 0;
        SpriteAtlas106 logo = new SpriteAtlas106(GameNames.LogoBatchName, Sheet(GameNames.LogoTextureName), 1, 0f, 0f,
                                                 360f, 9);
        HUDQuad logoQuad = logo.AddQuad(logo.Frames[0], 0f);
        logoQuad.HalveScale();
        ValueRamp ramp = Ramps.CreateRamp(0f, 1f, 3f);
        while (ramp.IsRunning())
        {
            logoQuad.SetColor(1f, 1f, 1f, ramp.Value);
            yield return null;
        }
        Ramps.Remove(ramp);
        yield return new WaitForSeconds(2f);
        ramp = Ramps.CreateRamp(1f, 0f, 3f);
        while (ramp.IsRunning())
        {
            logoQuad.SetColor(1f, 1f, 1f, ramp.Value);
            yield return null;
        }
        Ramps.Remove(ramp);
        logo.Destroy();

        SpriteAtlas170 title = new SpriteAtlas170(GameNames.TitleCardBatchName, Sheet(GameNames.TitleCardTextureName),
                                                  1, 0f, 0f, 360f, 9);
        title.AddQuad(title.Frames[0], 0f).HalveScale();
        title.AddMeshCollider();
        HUDQuad drop = title.AddQuad(title.Frames[1], 0f);
        drop.SetVisible(false);
        HUDQuad prompt = title.AddQuad(title.Frames[2], 0f);
        prompt.SetVisible(false);
        prompt.SetPosition(0f, 150f);
        prompt.HalveScale();

        FadeBatch = new SpriteAtlas271(GameNames.MenuFadeBatchName, Sheet(GameNames.FadeSheetName), 1, 0f, 0f, 360f, 11);
        FadeBatch.SetLive(false);
        FadeQuad = FadeBatch.AddQuad(FadeBatch.frames[9], 0f);
        FadeQuad.SetColor(0f, 0f, 0f, 1f);
        FadeQuad.SetScale(1.5f, 1.5f);
        FadeBatch.SetLive(true);
        FadeBatch.RebuildMesh();

        ramp = Ramps.CreateRamp(1f, 0f, 1f);
        while (ramp.IsRunning())
        {
            FadeQuad.SetColor(0f, 0f, 0f, ramp.Value);
            yield return new WaitForSeconds(1f / 30f);
        }
        Ramps.Remove(ramp);

        drop.SetAlpha(0f);
        drop.SetVisible(true);
        ramp = Ramps.CreateRamp(0f, 1f, 1f);
        while (ramp.IsRunning())
        {
            float v = ramp.Value;
            drop.SetAlpha(v);
            float scale = Mathf.Lerp(1f, 0.5f, v);
            float height = Mathf.Lerp(0f, -104f, v);
            drop.SetScale(scale, scale);
            drop.SetPosition(9.6f, height);
            yield return new WaitForSeconds(1f / 30f);
        }
        Ramps.Remove(ramp);

        int blink = 0;
        yield return new WaitForSeconds(1f / 30f);
        while (true)
        {
            UpdatePointer();
            if (Pointer.buttonDown)
            {
                PlayClick();
                break;
            }
            if (BlinkToggles(ref blink))
                prompt.SetVisible(!prompt.IsVisible());
            if (keyIndex < 3)
            {
                keyIndex = AdvanceKeyIndex(keys, keyIndex);
                if (keyIndex == 3)
                {
                    Stats.CheatMode = true;
                    prompt.SetPosition(0f, 0f);
                }
            }
            yield return new WaitForSeconds(1f / 30f);
        }
        do
        {
            yield return new WaitForSeconds(1f / 30f);
            UpdatePointer();
        } while (Pointer.buttonDown);

        ramp = Ramps.CreateRamp(0f, 1f, 2f);
        while (ramp.IsRunning())
        {
            FadeQuad.SetColor(0f, 0f, 0f, ramp.Value);
            yield return new WaitForSeconds(1f / 30f);
        }
        Ramps.Remove(ramp);
        title.Destroy();
        Stats.DebugLog(GameNames.IntroEndLogText);
        yield return new WaitForSeconds(1f / 30f);
    }
}

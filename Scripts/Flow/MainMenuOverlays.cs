using System.Collections;
using ZorvaEngine;

// The short sequences the main loop runs over the menu: the film-scratch
// flicker, the level change with its fade, the award notice and the message
// pop-up.
public partial class MainMenuScreen
{
    public IEnumerator ScratchFlicker()
    {
        int choice = Random.Range(0, 20);
        if (choice < 4)
        {
            HUDQuad scratch = ScratchBatch.AddQuad(ScratchBatch.frames[0], 0f);
            ScratchBatch.SetLive(false);
            scratch.SetAlpha(Random.Range(0.05f, 0.4f));
            scratch.SetScale(Random.Range(0.1f, 1.1f), 2f);
            ScratchBatch.SetLive(true);
            scratch.SetPosition(Random.Range(-200, 200), 0f);
            yield return new WaitForSeconds(Random.Range(0.08f, 0.11f));
            ScratchBatch.RemoveQuad(scratch);
        }
        else if (choice < 8)
        {
            HUDQuad dust = ScratchBatch.AddQuad(ScratchBatch.frames[choice - 3], 0f);
            ScratchBatch.SetLive(false);
            float size = Random.Range(1f, 3f);
            dust.SetScale(size, size);
            dust.SetAlpha(Random.Range(0.05f, 0.2f));
            dust.SetAngle(Random.Range(0f, 360f));
            ScratchBatch.SetLive(true);
            int x = Random.Range(-200, 200);
            int y = Random.Range(-200, 200);
            dust.SetPosition(x, y);
            yield return new WaitForSeconds(Random.Range(0.08f, 0.11f));
            ScratchBatch.RemoveQuad(dust);
        }
        yield return new WaitForSeconds(0f);
    }

    public IEnumerator LoadLevelWithFade(string levelName)
    {
        Stats.DebugLog(GameNames.LevelFadeLogText);
        Texture sheet = Sheet(GameNames.FadeSheetName);
        SpriteAtlas271 fade = new SpriteAtlas271(GameNames.LevelFadeBatchName, sheet, 1, 0f, 0f, 360f, 11);
        HUDQuad black = fade.AddQuad(fade.frames[0], 0f);
        black.SetColor(0f, 0f, 0f, 0f);
        SpriteAtlas271 label = new SpriteAtlas271(GameNames.LevelFadeLabelName, sheet, 1, 0f, 0f, 360f, 12);
        label.AddQuad(label.frames[14], 0f);
        ValueRamp ramp = Ramps.CreateRamp(0f, 1f, 3f);
        while (ramp.IsRunning())
        {
            black.SetAlpha(ramp.Value);
            yield return new WaitForSeconds(0f);
        }
        yield return new WaitForSeconds(0f);
        ScreenScaffold.FindLoader().LoadLevel(levelName);
    }

    public IEnumerator AwardNotice(int awardIndex)
    {
        return ScreenScaffold.AwardNotice(Ramps, NoticeHolder, Sheet(GameNames.NoticeTextureName), awardIndex);
    }

    public IEnumerator MessagePopup(string text)
    {
        Texture sheet = Sheet(GameNames.PopupTextureName);
        SpriteAtlas253 panel = new SpriteAtlas253(GameNames.BackdropBatchName, sheet, 1, 0f, 0f, 360f, 11);
        panel.AddQuad(panel.frames[3], 0f).SetScale(1.5f, 1.5f);
        panel.AddMeshCollider();
        HUDQuad card = panel.AddQuad(panel.frames[0], 0f);
        SplinePath pop = new SplinePath();
        pop.AddPoint(new Vector3(0.1f, 0f, 0f));
        pop.AddPoint(new Vector3(0.6f, 0f, 0f));
        pop.AddPoint(new Vector3(0.5f, 0f, 0f));
        for (float t = 0f; t < 1f; t += 0.1f)
        {
            Vector3 p = pop.PointAt(t);
            card.SetScale(p.x, p.x);
            card.SetAlpha(t);
            yield return new WaitForSeconds(0.03f);
        }
        BitmapFontText294 message = new BitmapFontText294(GameNames.PopupTextName, Sheet(GameNames.BodyFontTextureName),
                                                          0f, 62f, 380f, 12);
        message.HorizontalAlignment = 1;
        message.LineSpacing = 40;
        message.SetText(text);
        message.GameObject.transform.localScale = new Vector3(0.76f, 0.76f, 0.76f);
        ButtonAtlas254 ok = new ButtonAtlas254(GameNames.PopupButtonName, sheet, 1, 0f, -78f, 360f, 12);
        ok.SetMainQuad(ok.frames[0], 0f);
        ok.ScaleToHalf();
        while (true)
        {
            yield return new WaitForSeconds(1f / 30f);
            UpdatePointer();
            if (Pointer.ClearCapture() == GameNames.PopupButtonName)
            {
                PlayClick();
                break;
            }
        }
        panel.Destroy();
        message.Destroy();
        ok.Destroy();
        yield return new WaitForSeconds(0f);
    }
}

using System.Collections;
using ZorvaEngine;

// The map level's modal screens: the mission briefing, the message pop-up,
// the credits roll and the loading screen.
public partial class MenuController
{
    public const int MaxCreditsLines = 32;
    public BitmapText[] CreditsLines;
    public Color[] CreditsColors;
    public HUDQuad CreditsOverlay;
    public BitmapText LoadingTip;

    public IEnumerator MissionBriefing()
    {
        int s = Stats.Level;
        Texture mission = Sheet(GameNames.MissionSheetName);
        SpriteAtlas155 background = new SpriteAtlas155(GameNames.BriefingBatchName, Sheet(GameNames.PanelSheetName), 1,
                                                       0f, 0f, 360f, 9);
        background.AddQuad(background.Frames[0], 0f).HalveScale();
        background.AddMeshCollider();
        BitmapFontText292 title = new BitmapFontText292(GameNames.BriefingTextName,
                                                        Sheet(GameNames.HeadingFontTextureName), -210f, 118f, 300f, 9);
        title.SetText(GameNames.MissionTitles[s]);
        title.SetColor(new Color(0f, 0f, 0f, 0.8f));
        Scale(title, 1f);
        BitmapFontText294 description = new BitmapFontText294(GameNames.BriefingTextName,
                                                              Sheet(GameNames.BodyFontTextureName), -203f, 83f, 300f, 9);
        description.LineSpacing = 40;
        description.SetText(GameNames.MissionTexts[s]);
        description.SetColor(new Color(0f, 0f, 0f, 0.7f));
        ButtonAtlas239 back = new ButtonAtlas239(GameNames.BackButtonName, mission, 1, -177.9014f, -129.1736f, 360f, 10);
        back.SetMainQuad(back.frames[0], 0f);
        back.hitScale = 2f;
        ButtonAtlas239 start = new ButtonAtlas239(GameNames.PopupButtonName, mission, 1, 169.5997f, -129.1736f, 360f, 10);
        start.SetMainQuad(start.frames[1], 0f);
        start.hitScale = 2f;
        while (true)
        {
            yield return new WaitForSeconds(1f / 30f);
            UpdatePointer();
            string name = Pointer.ClearCapture();
            if (name == GameNames.BackButtonName)
            {
                NextAction = 0;
                PlayBackSound();
                break;
            }
            if (name == GameNames.PopupButtonName)
            {
                PlayClick();
                NextAction = 3;
                break;
            }
        }
        background.Destroy();
        description.Destroy();
        back.Destroy();
        start.Destroy();
        title.Destroy();
        yield return new WaitForSeconds(1f / 30f);
    }

    public IEnumerator MessagePopup(string text)
    {
        Texture sheet = Sheet(GameNames.PopupTextureName);
        SpriteAtlas253 panel = new SpriteAtlas253(GameNames.BackdropBatchName, sheet, 1, 0f, 0f, 360f, 13);
        panel.AddQuad(panel.frames[3], 0f).SetScale(1.5f, 1.5f);
        panel.AddMeshCollider();
        HUDQuad card = panel.AddQuad(panel.frames[0], 0f);
        SplinePath pop = new SplinePath();
        pop.AddPoint(new Vector3(0.1f, 0f, 0f));
        pop.AddPoint(new Vector3(0.6f, 0f, 0f));
        pop.AddPoint(new Vector3(0.5f, 0f, 0f));
        for (float t = 0f; t < 1f; t += 0.1f)
        {
            float f = pop.PointAt(t).x;
            card.SetScale(f, f);
            card.SetAlpha(t);
            yield return new WaitForSeconds(0.03f);
        }
        BitmapFontText294 message = new BitmapFontText294(GameNames.PopupTextName, Sheet(GameNames.BodyFontTextureName),
                                                          0f, 62f, 380f, 14);
        message.HorizontalAlignment = 1;
        message.LineSpacing = 40;
        message.SetText(text);
        Scale(message, 0.76f);
        ButtonAtlas254 ok = new ButtonAtlas254(GameNames.PopupButtonName, sheet, 1, 0f, -78f, 360f, 14);
        ok.SetMainQuad(ok.frames[0], 0f);
        ok.ScaleToHalf();
        ok.hitScale = 2f;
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

    // The credits' lines: the joined texts split at every "|", at most 32.
    public static string[] CreditsTextLines()
    {
        string[] lines = string.Concat(GameNames.MenuCreditsText).Split('|');
        if (lines.Length > MaxCreditsLines)
            System.Array.Resize(ref lines, MaxCreditsLines);
        return lines;
    }

    // The start heights of the lines: 30 apart, 10 after an empty line.
    public static float[] CreditsLineHeights(string[] lines)
    {
        float[] heights = new float[lines.Length];
        float y = -190f;
        for (int i = 0; i < lines.Length; ++i)
        {
            heights[i] = y;
            y -= 30f;
            if (lines[i] == "")
                y += 20f;
        }
        return heights;
    }

    // A line's alpha after a step of d seconds at world height y.
    public static float CreditsLineAlpha(float alpha, float y, float d)
    {
        if (y > 110f)
            return alpha - 0.5f * d;
        if (y > -154f)
            return Mathf.Min(alpha + 0.5f * d, 0.65f);
        return alpha;
    }

    public IEnumerator CreditsRoll()
    {
        SpriteAtlas161 background = new SpriteAtlas161(GameNames.CreditsBatchName, Sheet(GameNames.CreditsSheetName), 1,
                                                       0f, 0f, 360f, 13);
        HUDQuad picture = background.AddQuad(background.Frames[0], 0f);
        picture.HalveScale();
        picture.SetColor(0f, 0f, 0f, 1f);
        background.AddMeshCollider();
        CreditsOverlay = background.AddQuad(background.Frames[0], 0f);
        CreditsOverlay.SetColor(0f, 0f, 0f, 0f);
        CreditsOverlay.HalveScale();
        ValueRamp ramp = Ramps.CreateRamp(0f, 1f, 0.5f);
        while (ramp.IsRunning())
        {
            picture.SetColor(ramp.Value, ramp.Value, ramp.Value, 1f);
            yield return new WaitForSeconds(0f);
        }
        Ramps.Remove(ramp);
        ramp = Ramps.CreateRamp(0f, 0.45f, 1f);
        while (ramp.IsRunning())
        {
            CreditsOverlay.SetAlpha(ramp.Value);
            yield return new WaitForSeconds(0f);
        }
        Ramps.Remove(ramp);
        string[] lines = CreditsTextLines();
        float[] heights = CreditsLineHeights(lines);
        CreditsLines = new BitmapText[lines.Length];
        CreditsColors = new Color[lines.Length];
        Texture font = Sheet(GameNames.HeadingFontTextureName);
        for (int i = 0; i < lines.Length; ++i)
        {
            CreditsLines[i] = new BitmapFontText292(GameNames.CreditsLineName, font, 0f, heights[i], 380f, 14);
            CreditsLines[i].HorizontalAlignment = 1;
            CreditsLines[i].SetText(lines[i]);
            CreditsColors[i] = new Color(1f, 1f, 1f, 0f);
            CreditsLines[i].SetColor(CreditsColors[i]);
        }
        // The roll runs some sixteen seconds: the foot of the screen says how to end it.
        BitmapText skipLine = new BitmapFontText294(GameNames.CreditsSkipLineName,
                                                    Sheet(GameNames.BodyFontTextureName), 0f, -148f, 380f, 14);
        skipLine.HorizontalAlignment = 1;
        skipLine.SetText(GameNames.CreditsSkipText);
        skipLine.SetColor(new Color(1f, 1f, 1f, 1f));
        ValueRamp clock = Ramps.CreateRamp(0f, 10000f, 1f);
        float previous = 0f;
        bool done = false;
        while (!done)
        {
            yield return new WaitForSeconds(0f);
            UpdatePointer();
            if (Pointer.buttonDown)
            {
                PlayClick();
                break;
            }
            float c = clock.Value;
            float d = c - previous;
            for (int i = 0; i < CreditsLines.Length; ++i)
            {
                Transform line = CreditsLines[i].GameObject.transform;
                line.Translate(new Vector3(0f, 30f * d, 0f));
                if (c >= 25f)
                {
                    done = true;
                    break;
                }
                CreditsColors[i].a = CreditsLineAlpha(CreditsColors[i].a, line.position.y, d);
                CreditsLines[i].SetColor(CreditsColors[i]);
            }
            previous = c;
        }
        while (CreditsOverlay.GetAlpha() < 1f)
        {
            yield return new WaitForSeconds(0f);
            float c = clock.Value;
            float d = c - previous;
            for (int i = 0; i < CreditsLines.Length; ++i)
            {
                CreditsLines[i].GameObject.transform.Translate(new Vector3(0f, 30f * d, 0f));
                CreditsColors[i].a -= 0.5f * d;
                CreditsLines[i].SetColor(CreditsColors[i]);
            }
            CreditsOverlay.SetAlpha(CreditsOverlay.GetAlpha() + 0.6f * d);
            previous = c;
        }
        Ramps.Remove(clock);
        background.Destroy();
        skipLine.Destroy();
        foreach (BitmapText line in CreditsLines)
            line.Destroy();
        Pointer.buttonDown = false;
        Pointer.captureName = "";
        yield return new WaitForSeconds(1f / 30f);
    }

    // The loading screen's tip for the draw r (1 to 49): a general tip above
    // 25, otherwise a hint. Each names its first stage ("n@text"); only those
    // not above the selected stage are drawn from, so that a tip names only
    // what the player has met or meets there.
    public static string ChooseTip(int r, int stage)
    {
        if (r > 25)
            return Fitting(GameNames.TipTexts, stage, "");
        return Fitting(GameNames.StageHints, stage, GameNames.HintPrefix);
    }

    static readonly System.Collections.Generic.List<string> fitting = new System.Collections.Generic.List<string>();

    static string Fitting(string[] entries, int stage, string prefix)
    {
        fitting.Clear();
        foreach (string entry in entries)
        {
            string[] parts = entry.Split('@');
            if (parts.Length == 2 && ParseOrZero(parts[0]) <= stage)
                fitting.Add(parts[1]);
        }
        if (fitting.Count == 0)
            return "";
        return prefix + fitting[Random.Range(0, fitting.Count)];
    }

    public IEnumerator LoadingTips()
    {
        int s = Stats.Level;
        SpriteAtlas155 background = new SpriteAtlas155(GameNames.LoadingBatchName, Sheet(GameNames.PanelSheetName), 1,
                                                       0f, 0f, 360f, 8);
        background.AddQuad(background.Frames[0], 0f).HalveScale();
        Texture font = Sheet(GameNames.BodyFontTextureName);
        BitmapFontText294 title = new BitmapFontText294(GameNames.LoadingTextName, font, 11.9628f, 89.6366f, 380f, 9);
        title.HorizontalAlignment = 1;
        title.SetText(GameNames.LoadingTitleText);
        title.SetColor(new Color(0f, 0f, 0f, 1f));
        Scale(title, 1.5f);
        string tip = ChooseTip(Random.Range(1, 50), s);
        LoadingTip = new BitmapFontText294(GameNames.LoadingTextName, font, 0f, 37.8969f, 380f, 9);
        LoadingTip.HorizontalAlignment = 1;
        LoadingTip.LineSpacing = 40;
        LoadingTip.SetText(tip);
        Scale(LoadingTip, 0.85f);
        LoadingTip.SetColor(new Color(0f, 0f, 0f, 0.7f));
        Stats.DebugLog(GameNames.LoadingShownLogText + tip);
        yield return new WaitForSeconds(1f / 30f);
    }
}

using System.Globalization;
using ZorvaEngine;

// The stage panel laid over the world map when a region opens: six stage
// buttons with lock marks over the stages not reached, the region's title,
// the selected stage's lines and meter, the region's totals and meter, back
// and play. The world map's panel loop reads its taps.
public partial class MenuController
{
    public SpriteAtlas155 PanelBackground;
    public ButtonAtlas156[] StageButtons = new ButtonAtlas156[6];
    public SpriteAtlas158 StageMeter;
    public SpriteAtlas158 RegionMeter;
    public SpriteAtlas155 LockMarks;
    public SpriteAtlas158 RegionTitle;
    public ButtonAtlas168 PanelBack;
    public ButtonAtlas168 PanelPlay;
    // Stage title, panel caption, three stage lines, region caption, three region lines.
    public BitmapText[] PanelTexts = new BitmapText[9];

    static readonly Vector3[] StageButtonPositions = {
        new Vector3(28f, 55f, 360f), new Vector3(99f, 55f, 360f), new Vector3(168f, 55f, 360f),
        new Vector3(28f, -13f, 360f), new Vector3(99f, -13f, 360f), new Vector3(168f, -9f, 360f) };
    static readonly Vector2[] LockMarkPositions = {
        new Vector2(99f, 55f), new Vector2(168f, 55f), new Vector2(28f, -13f), new Vector2(99f, -13f),
        new Vector2(168f, -9f) };
    static readonly int[] RegionTitleFrames = { 6, 7, 9, 8, 3, 2 };

    // 0 to 5 for the six keys, 0 for any other.
    public static int RegionOfKey(string key)
    {
        for (int r = 0; r < RegionKeys.Length; ++r)
            if (RegionKeys[r] == key)
                return r;
        return 0;
    }

    public void BuildStagePanel(string regionKey, int reached)
    {
        Texture panelSheet = Sheet(GameNames.PanelSheetName);
        Texture stars = Sheet(GameNames.StarTextureName);
        Texture mapSheet = Sheet(GameNames.MapSheetName);
        PanelBackground = new SpriteAtlas155(GameNames.PanelBatchName, panelSheet, 1, 0f, 0f, 360f, 13);
        PanelBackground.AddQuad(PanelBackground.Frames[0], 0f).HalveScale();
        HUDQuad footer = PanelBackground.AddQuad(PanelBackground.Frames[14], 0f);
        footer.HalveScale();
        footer.SetPosition(0f, -131f);
        StageMeter = BuildMeter(GameNames.StageMeterName, stars, -194f, StageMeterQuads);
        RegionMeter = BuildMeter(GameNames.RegionMeterName, stars, -86f, RegionMeterQuads);
        for (int j = 0; j < 6; ++j)
        {
            Vector3 p = StageButtonPositions[j];
            ButtonAtlas156 button = new ButtonAtlas156(StageButtonNames[j], panelSheet, 1, p.x, p.y, p.z, 14);
            button.SetMainQuad(button.Frames[2 * j], 0f);
            button.ScaleToHalf();
            if (j >= 1 && reached < j)
                button.CountDisable(true);
            StageButtons[j] = button;
        }
        StopMarkers = false;
        MarkersIdle = true;
        if (reached >= 0 && reached <= 5)
        {
            Vector3 p = StageButtonPositions[reached];
            StartMarker(new Vector3(p.x, p.y, 0f));
        }
        PanelBack = new ButtonAtlas168(GameNames.PanelBackName, mapSheet, 1, -177.9014f, -130f, 360f, 14);
        PanelBack.SetMainQuad(PanelBack.Frames[0], 0f);
        PanelBack.ScaleToHalf();
        PanelBack.hitScale = 2f;
        PanelPlay = new ButtonAtlas168(GameNames.PanelPlayName, mapSheet, 1, 183f, -130f, 360f, 14);
        PanelPlay.SetMainQuad(PanelPlay.Frames[1], 0f);
        PanelPlay.ScaleToHalf();
        PanelPlay.hitScale = 2f;
        if (reached == 6)
            PanelPlay.SetVisible(false);
        PanelTexts[0] = Heading("", -219f, 92f, 14, 0.76f);
        LockMarks = new SpriteAtlas155(GameNames.LockMarksName, panelSheet, 1, 0f, 0f, 360f, 15);
        for (int j = 0; j < 5; ++j)
        {
            HUDQuad mark = LockMarks.AddQuad(LockMarks.Frames[4 + 2 * j], 0f);
            mark.SetPosition(LockMarkPositions[j].x, LockMarkPositions[j].y);
            mark.HalveScale();
            if (reached > j)
                mark.SetVisible(false);
        }
        RegionTitle = new SpriteAtlas158(GameNames.RegionTitleName, stars, 1, 0f, 0f, 360f, 15);
        int r = RegionOfKey(regionKey);
        bool knownKey = System.Array.IndexOf(RegionKeys, regionKey) >= 0;
        if (knownKey)
        {
            HUDQuad title = RegionTitle.AddQuad(RegionTitle.Frames[RegionTitleFrames[r]], 0f);
            title.HalveScale();
            title.SetPosition(0f, 123f);
        }
        PanelTexts[1] = Heading(GameNames.PanelCaptionText, -211f, 63f, 15, 0.82f);
        PanelTexts[2] = Body(GameNames.StageLineText1, -202f, 44f, 0.72f);
        PanelTexts[3] = Body(GameNames.StageLineText2, -202f, 28f, 0.72f);
        PanelTexts[4] = Body(GameNames.StageLineText3, -202f, 13f, 0.72f);
        PanelTexts[5] = Heading(GameNames.RegionCaptionText, -211f, -22f, 15, 0.82f);
        int tallyTotal = 0, markTotal = 0, scoreTotal = 0, clearedMarks = 0;
        for (int i = 0; i < 6; ++i)
        {
            int s = 6 * r + i;
            int tally = Stats.GetCounter(StageCounterName(s, GameNames.StageTallySuffix), 0);
            int marks = Stats.GetCounter(StageCounterName(s, GameNames.StageMarkSuffix), 0);
            int score = Stats.GetCounter(StageCounterName(s, GameNames.StageScoreSuffix), 0);
            tallyTotal += tally;
            markTotal += marks;
            scoreTotal += score;
            if (score > 0)
                clearedMarks += marks;
            Debug.Log(GameNames.PanelStageLogText + s + GameNames.PanelMarksLogText + marks +
                      GameNames.PanelScoreLogText + score);
        }
        PanelTexts[6] = Body(GameNames.MarkLinePrefix + Decimal(markTotal), -202f, -43f, 0.72f);
        PanelTexts[7] = Body(GameNames.TallyLinePrefix + Decimal(tallyTotal), -202f, -58f, 0.72f);
        PanelTexts[8] = Body(GameNames.ScoreLinePrefix + ScoreText(scoreTotal), -202f, -74f, 0.72f);
        ShowRegionMeter(clearedMarks, scoreTotal > 0);
        if (reached < 6)
        {
            Debug.Log(GameNames.PanelFrontierLogText + Progress);
            Stats.Level = Progress;
            ShowStageInfo(Progress);
        }
    }

    SpriteAtlas158 BuildMeter(string name, Texture stars, float y, HUDQuad[] pips)
    {
        SpriteAtlas158 meter = new SpriteAtlas158(name, stars, 1, -194f, y, 360f, 14);
        for (int i = 0; i < 5; ++i)
        {
            pips[i] = meter.AddQuad(meter.Frames[19], 0f);
            pips[i].SetPosition(16f * i, 0f);
            pips[i].HalveScale();
            pips[i].SetVisible(false);
            pips[i + 5] = meter.AddQuad(meter.Frames[20], 0f);
            pips[i + 5].SetPosition(16f * i, 0f);
            pips[i + 5].HalveScale();
            pips[i + 5].SetVisible(false);
        }
        return meter;
    }

    BitmapText Heading(string text, float x, float y, int layer, float scale)
    {
        BitmapFontText292 heading = new BitmapFontText292(GameNames.PanelTextName, Sheet(GameNames.HeadingFontTextureName),
                                                          x, y, 380f, layer);
        heading.SetText(text);
        heading.SetColor(new Color(0f, 0f, 0f, 0.85f));
        Scale(heading, scale);
        return heading;
    }

    BitmapText Body(string text, float x, float y, float scale)
    {
        BitmapFontText294 body = new BitmapFontText294(GameNames.PanelTextName, Sheet(GameNames.BodyFontTextureName),
                                                       x, y, 380f, 15);
        body.SetText(text);
        Scale(body, scale);
        return body;
    }

    public static string ScoreText(int value)
    {
        string t = GameNames.NumberPrefix + Decimal(value);
        return t == GameNames.ZeroText ? GameNames.NoValueText : t;
    }

    public void ShowStageInfo(int stage)
    {
        PanelTexts[0].SetText(StageNames[stage]);
        int tally = Stats.GetCounter(StageCounterName(stage, GameNames.StageTallySuffix), 0);
        int marks = Stats.GetCounter(StageCounterName(stage, GameNames.StageMarkSuffix), 0);
        int score = Stats.GetCounter(StageCounterName(stage, GameNames.StageScoreSuffix), 0);
        PanelTexts[2].SetText(GameNames.MarkLinePrefix + Decimal(marks));
        PanelTexts[3].SetText(GameNames.TallyLinePrefix + Decimal(tally));
        PanelTexts[4].SetText(GameNames.ScoreLinePrefix + ScoreText(score));
        ShowStageMeter(score == 0 ? 5 : marks);
        PanelPlay.SetVisible(true);
    }

    public void ShowStageMeter(int count)
    {
        SetPips(StageMeterQuads, 5 - count);
    }

    public void ShowRegionMeter(int count, bool played)
    {
        SetPips(RegionMeterQuads, played ? 5 - count : count);
    }

    // Pips below k in their first look, the rest in their second.
    static void SetPips(HUDQuad[] pips, int k)
    {
        for (int i = 0; i < 5; ++i)
        {
            pips[i].SetVisible(i < k);
            pips[i + 5].SetVisible(i >= k);
        }
    }

    public void DestroyStagePanel()
    {
        PanelBackground.Destroy();
        foreach (ButtonAtlas156 button in StageButtons)
            button.Destroy();
        PanelBack.Destroy();
        PanelPlay.Destroy();
        LockMarks.Destroy();
        RegionTitle.Destroy();
        foreach (BitmapText text in PanelTexts)
            text.Destroy();
        StageMeter.Destroy();
        RegionMeter.Destroy();
    }

    // (a, b) of each stage's result text, in order. A text without two parts
    // reads (0, 0); a part that is not a decimal integer reads 0.
    public int[] ReadStageResults(int[] stages)
    {
        int[] results = new int[2 * stages.Length];
        for (int i = 0; i < stages.Length; ++i)
        {
            string text = Stats.GetNamedString(StageStateName(stages[i]), GameNames.StageStateDefault);
            string[] parts = text.Split(',');
            if (parts.Length >= 2)
            {
                results[2 * i] = ParseOrZero(parts[0]);
                results[2 * i + 1] = ParseOrZero(parts[1]);
            }
        }
        return results;
    }

    public static int ParseOrZero(string part)
    {
        int value;
        return int.TryParse(part, NumberStyles.AllowLeadingSign, CultureInfo.InvariantCulture, out value) ? value : 0;
    }

    // The largest j (1 to 6) whose stage j - 1 of the region has a first number
    // above 0; 0 when none has.
    public static int ReachedCount(int[] results)
    {
        int reached = 0;
        for (int j = 1; j <= 6; ++j)
            if (results[2 * (j - 1)] > 0)
                reached = j;
        return reached;
    }
}

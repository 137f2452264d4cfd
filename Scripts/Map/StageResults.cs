using System.Collections;
using ZorvaEngine;

// The panels shown on the return from a stage: the game-over panel for a lost
// stage, and the results of a won stage, which record the clear, unlock the
// region awards, post the grand total and, after next or replay, write the
// stage's counters and the start state of the stage played next.
public partial class MenuController
{
    public static readonly int[] RegionClearAwards = { 13, 14, 16, 15, 12, 11 };
    public static readonly int[] NoEscapeRegionAwards = { 17, 18, 28, 27, 3, 2 };

    // The figures of the results panel.
    public struct StageScores
    {
        public int S; // stage score
        public int M; // stage maximum
        public int W; // the stored scores of the region's other five stages
        public int T; // every stage's stored score, with S in place of the played stage's
    }

    public StageScores ComputeScores(int n)
    {
        StageScores scores;
        scores.S = Stats.KillBonus + 20 * Stats.Score + 1000 * Stats.WaveOthers;
        scores.M = 10 * Stats.WaveSize + 20 * Stats.Score + 1000 * Stats.SpecialSpawns;
        int region = n / 6;
        scores.W = 0;
        int outside = 0;
        for (int s = 0; s < StageCount; ++s)
        {
            if (s == n)
                continue;
            int stored = Stats.GetCounter(StageCounterName(s, GameNames.StageScoreSuffix), 0);
            if (s / 6 == region)
                scores.W += stored;
            else
                outside += stored;
        }
        scores.T = outside + scores.W + scores.S;
        return scores;
    }

    // Lives lost as the panel shows them: the medal atlas, the rank names and
    // the star row know 0 to 4, so other values are clamped for the display.
    public static int ShownLivesLost(int g)
    {
        return g < 0 ? 0 : (g > 4 ? 4 : g);
    }

    public static int MedalFrame(int g)
    {
        return 4 - ShownLivesLost(g);
    }

    public static int StarFrame(int i, int g)
    {
        return i < 5 - ShownLivesLost(g) ? 19 : 20;
    }

    // Marks stage n cleared, raises the frontier and unlocks what the clear earns.
    public void RecordClear(int n)
    {
        int r = n / 6;
        Progress = Mathf.Max(n + 1, Progress);
        Stats.SetNamedString(StageStateName(n), GameNames.StageClearedValue);
        if (n % 6 == 5)
        {
            RegionFinished = true;
            Stats.UnlockAchievement(GameNames.AwardIds[RegionClearAwards[r]]);
        }
        int escapes = Stats.WaveEscapes;
        for (int j = 6 * r; j < 6 * r + 6; ++j)
        {
            if (j == n)
                continue;
            if (Stats.GetCounter(StageCounterName(j, GameNames.StageEnemiesDownSuffix), 0) == 0)
                escapes += 1;
            escapes += Stats.GetCounter(StageCounterName(j, GameNames.StageEscapesSuffix), 0);
        }
        if (escapes == 0)
            Stats.UnlockAchievement(GameNames.AwardIds[NoEscapeRegionAwards[r]]);
    }

    static readonly string[] StartSuffixes = {
        GameNames.StartObjective1Suffix, GameNames.StartObjective2Suffix, GameNames.StartObjective3Suffix,
        GameNames.StartScoreSuffix, GameNames.StartLivesSuffix };
    static readonly string[] ResultSuffixes = {
        GameNames.StageLivesSuffix, GameNames.StageEnemiesDownSuffix, GameNames.StageEscapesSuffix,
        GameNames.StageBonusDownSuffix, GameNames.StageTallySuffix, GameNames.StageMarkSuffix,
        GameNames.StageScoreSuffix, GameNames.StageMaxScoreSuffix };
    // The counter names of the record, built once per stage: the five start
    // counters, the eight results, then the 64 slot counters in pairs.
    static readonly System.Collections.Generic.Dictionary<int, string[]> StartNames =
        new System.Collections.Generic.Dictionary<int, string[]>();
    static readonly System.Collections.Generic.Dictionary<int, string[]> ResultNames =
        new System.Collections.Generic.Dictionary<int, string[]>();

    static string[] NamesOf(System.Collections.Generic.Dictionary<int, string[]> cache, int stage, bool start)
    {
        string[] names;
        if (cache.TryGetValue(stage, out names))
            return names;
        string[] suffixes = start ? StartSuffixes : ResultSuffixes;
        names = new string[suffixes.Length + (start ? 64 : 0)];
        for (int i = 0; i < suffixes.Length; ++i)
            names[i] = StageCounterName(stage, suffixes[i]);
        for (int j = 0; start && j < 32; ++j)
        {
            names[suffixes.Length + 2 * j] = StageCounterName(stage, GameNames.StartSlotKindSuffix) + Decimal(j);
            names[suffixes.Length + 2 * j + 1] = StageCounterName(stage, GameNames.StartSlotLevelSuffix) + Decimal(j);
        }
        cache[stage] = names;
        return names;
    }

    // Writes stage n's results and the next stage's start state, in the order
    // the stage build reads them; the next stage is n, or n + 1 unless replayed.
    public void RecordResults(int n, bool replay, StageScores scores)
    {
        int next = replay ? n : n + 1;
        int livesLost = Stats.StageStartLives - Stats.Counter3;
        Stats.Level = next;
        string[] start = NamesOf(StartNames, next, true);
        string[] results = NamesOf(ResultNames, n, false);
        Stats.SetCounter(start[0], Stats.Objective1Done ? 1 : 0);
        Stats.SetCounter(start[1], Stats.Objective2Done ? 1 : 0);
        Stats.SetCounter(start[2], Stats.Objective3Done ? 1 : 0);
        Stats.SetCounter(start[3], Stats.Score);
        Stats.SetCounter(start[4], Stats.Counter3);
        Stats.SetCounter(results[0], livesLost);
        Stats.SetCounter(results[1], Stats.WaveDeaths);
        Stats.SetCounter(results[2], Stats.WaveEscapes);
        Stats.SetCounter(results[3], Stats.WaveOthers);
        Stats.SetCounter(results[4], Stats.Kills);
        Stats.SetCounter(results[5], livesLost);
        Stats.SetCounter(results[6], scores.S);
        Stats.SetCounter(results[7], scores.M);
        for (int j = 0; j < 32; ++j)
        {
            Stats.SetCounter(start[5 + 2 * j], Stats.IntArray1[j]);
            Stats.SetCounter(start[6 + 2 * j], Stats.IntArray2[j]);
        }
    }

    public string[] ResultLines(StageScores scores)
    {
        string regionLabel = Stats.WorldTitle() + GameNames.RegionTotalSuffix;
        return new string[] {
            FormatPair(GameNames.ResultsLabel1, Stats.WaveDeaths, Stats.WaveSize - Stats.SpecialSpawns, 20),
            PadNumber(GameNames.ResultsLabel2, Stats.KillBonus, 6),
            PadNumber(GameNames.ResultsLabel3, Stats.Score, 5),
            FormatPair(GameNames.ResultsLabel4, Stats.WaveOthers, Stats.SpecialSpawns, 22),
            GameNames.ResultsDividerText,
            FormatPair(GameNames.ResultsLabel6, scores.S, scores.M, 23),
            PadNumber(regionLabel, scores.S + scores.W, 34 - regionLabel.Length),
            PadNumber(GameNames.TotalScoreLabel, scores.T, 34 - GameNames.TotalScoreLabel.Length),
        };
    }

    static readonly Vector3[] ResultLinePositions = {
        new Vector3(-196f, 78.9f, 380f), new Vector3(-196f, 59f, 380f), new Vector3(-196f, 31f, 380f),
        new Vector3(-196f, 11f, 380f), new Vector3(-200f, -7f, 380f), new Vector3(-196f, -23f, 380f),
        new Vector3(-196f, -41f, 380f), new Vector3(-196f, -66f, 380f) };

    public SpriteAtlas244 Medal;
    public HUDQuad MedalQuad;
    public BitmapText RankText;
    public SpriteAtlas158 StarBatch;
    public BitmapText[] ResultTexts = new BitmapText[8];
    public bool Replay;

    public IEnumerator StageResultsRoutine()
    {
        int n = Stats.Level;
        RecordClear(n);
        PlayMusic(ResultsMusic);
        MusicPlaying = true;
        Material material = new Material(Shader.Find(GameNames.TextShaderName));
        StageScores scores = ComputeScores(n);
        string[] lines = ResultLines(scores);
        Texture font = Sheet(GameNames.BodyFontTextureName);
        for (int i = 0; i < 8; ++i)
        {
            Vector3 p = ResultLinePositions[i];
            ResultTexts[i] = new BitmapFontText294(GameNames.ResultsLineName, material, font, p.x, p.y, p.z, 10);
            ResultTexts[i].SetText(lines[i]);
            ResultTexts[i].GameObject.transform.localScale = new Vector3(0f, 0f, 0f);
            if (i >= 5)
                ResultTexts[i].SetColor(new Color(1f, 1f, 1f, 0f));
            if (i == 6)
                AmbrelBridge.EnsureInstance().PostLeaderboardResult(GameNames.ResultsLeaderboardId, scores.T, false,
                                                                    false);
        }
        Texture panelSheet = Sheet(GameNames.PanelSheetName);
        Texture stars = Sheet(GameNames.StarTextureName);
        SpriteAtlas155 panel = new SpriteAtlas155(GameNames.ResultsBatchName, panelSheet, 1, 0f, 0f, 400f, 8);
        panel.AddQuad(panel.Frames[0], 0f);
        panel.AddMeshCollider();
        panel.GetLastQuad().HalveScale();
        SpriteAtlas158 header = new SpriteAtlas158(GameNames.ResultsHeaderName, stars, 1, 0f, 130f, 400f, 9);
        header.AddQuad(header.Frames[14], 0f).HalveScale();
        Stats.SetCounter(StageCounterName(n, GameNames.StageScoreSuffix), scores.S);
        for (int i = 0; i < 8; ++i)
        {
            StartCoroutine(PopInText(ResultTexts[i]));
            yield return new WaitForSeconds(i < 7 ? 0.1f : 0.75f);
        }
        int g = Stats.StageStartLives - Stats.Counter3;
        Medal = new SpriteAtlas244(GameNames.MedalBatchName, Sheet(GameNames.MedalTextureName), 1, 156f, 35f, 400f, 9);
        MedalQuad = Medal.AddQuad(Medal.frames[MedalFrame(g)], 0f);
        SplinePath pop = new SplinePath();
        pop.AddPoint(new Vector3(0.2f, 0f, 0f));
        pop.AddPoint(new Vector3(0.6f, 0f, 0f));
        pop.AddPoint(new Vector3(0.5f, 0f, 0f));
        ValueRamp ramp = Ramps.CreateRamp(0f, 1f, 5f);
        do
        {
            float x = pop.PointAt(ramp.Value).x;
            MedalQuad.SetScale(x, x);
            yield return null;
        } while (ramp.IsRunning());
        Ramps.Remove(ramp);
        RankText = new BitmapFontText292(GameNames.RankTextName, Sheet(GameNames.HeadingFontTextureName), 155f, -32f,
                                         380f, 9);
        RankText.HorizontalAlignment = 1;
        RankText.SetText(GameNames.RankNames[ShownLivesLost(g)]);
        RankText.SetColor(new Color(0f, 0f, 0f, 0.85f));
        Scale(RankText, 0.76f);
        StarBatch = new SpriteAtlas158(GameNames.StarsBatchName, stars, 1, 121f, -43f, 360f, 9);
        StageMeter = StarBatch;
        for (int i = 0; i < 5; ++i)
        {
            HUDQuad star = StarBatch.AddQuad(StarBatch.Frames[StarFrame(i, g)], 0f);
            star.SetPosition(16f * i, 0f);
            star.HalveScale();
        }
        ButtonAtlas159 menu = ResultsButton(GameNames.PanelMenuButtonName, stars, -160f, 5, 1f);
        ButtonAtlas159 retry = ResultsButton(GameNames.PanelRetryButtonName, stars, 6.193595886230469f, 6, 2f);
        ButtonAtlas159 next = ResultsButton(GameNames.CardButtonName, stars, 160f, 4, 2f);
        Replay = false;
        while (true)
        {
            CheckAwards();
            yield return new WaitForSeconds(1f / 30f);
            UpdatePointer();
            string name = Pointer.ClearCapture();
            if (name == GameNames.PanelMenuButtonName)
            {
                // The panel stays live until the level is replaced; the loader
                // ignores a second request.
                PlayClick();
                Stats.NamedValuesLoadedA = true;
                Stats.SaveNamedValues();
                ScreenScaffold.FindLoader().LoadLevel(GameNames.MenuLevelName);
            }
            else if (name == GameNames.CardButtonName)
            {
                PlayClick();
                break;
            }
            else if (name == GameNames.PanelRetryButtonName)
            {
                PlayClick();
                Replay = true;
                break;
            }
        }
        menu.Destroy();
        retry.Destroy();
        next.Destroy();
        panel.Destroy();
        header.Destroy();
        foreach (BitmapText line in ResultTexts)
            line.Destroy();
        RankText.Destroy();
        StarBatch.Destroy();
        Medal.Destroy();
        yield return new WaitForSeconds(1f / 30f);
        RecordResults(n, Replay, scores);
        Stats.SaveNamedValues();
        if (Replay)
        {
            ScreenScaffold.FindLoader().LoadLevel(Stats.MapName());
            yield return new WaitForSeconds(100f);
            Stats.SaveNamedValues();
        }
    }

    ButtonAtlas159 ResultsButton(string name, Texture stars, float x, int frame, float hitScale)
    {
        ButtonAtlas159 button = new ButtonAtlas159(name, stars, 1, x, -135f, 360f, 10);
        button.SetMainQuad(button.Frames[frame], 0f);
        button.ScaleToHalf();
        button.hitScale = hitScale;
        return button;
    }

    public IEnumerator PopInText(BitmapText text)
    {
        return TextPopInRoutine(text);
    }

    public IEnumerator TextPopInRoutine(BitmapText text)
    {
        ValueRamp alpha = Ramps.CreateRamp(0f, 0.67f, 1f);
        ValueRamp size = Ramps.CreateRamp(1.3f, 0.67f, 1f);
        while (alpha.IsRunning() || size.IsRunning())
        {
            text.SetColor(new Color(1f, 1f, 1f, alpha.Value));
            text.GameObject.transform.localScale = new Vector3(size.Value, alpha.Value, size.Value);
            yield return new WaitForSeconds(1f / 30f);
        }
        Ramps.Remove(alpha);
        Ramps.Remove(size);
        yield return new WaitForSeconds(0.03f);
    }

    public IEnumerator GameOverPanelRoutine()
    {
        PlayMusic(PanelMusic);
        MusicPlaying = true;
        Texture stars = Sheet(GameNames.StarTextureName);
        SpriteAtlas155 panel = new SpriteAtlas155(GameNames.GameOverBatchName, Sheet(GameNames.PanelSheetName), 1, 0f,
                                                  0f, 400f, 8);
        panel.AddQuad(panel.Frames[0], 0f);
        panel.AddMeshCollider();
        panel.GetLastQuad().HalveScale();
        SpriteAtlas158 header = new SpriteAtlas158(GameNames.GameOverHeaderName, stars, 1, 0f, 130f, 400f, 9);
        header.AddQuad(header.Frames[11], 0f).HalveScale();
        bool healthLost = !(Stats.Health > 0f);
        HUDQuad sign = header.AddQuad(header.Frames[healthLost ? 17 : 18], 0f);
        sign.HalveScale();
        sign.SetPosition(0f, healthLost ? -100f : -80f);
        BitmapFontText294 message = new BitmapFontText294(GameNames.GameOverTextName,
                                                          Sheet(GameNames.BodyFontTextureName), -196f, -42f, 380f, 10);
        message.LineSpacing = 33;
        message.SetText(healthLost ? GameNames.HealthLostMessage : GameNames.LivesLostMessage);
        Scale(message, 0.8f);
        ButtonAtlas159 menu = new ButtonAtlas159(GameNames.PanelMenuButtonName, stars, 1, -160f, -135f, 360f, 10);
        menu.SetMainQuad(menu.Frames[5], 0f);
        menu.ScaleToHalf();
        menu.hitScale = 2f;
        ButtonAtlas159 retry = new ButtonAtlas159(GameNames.PanelRetryButtonName, stars, 1, 137f, -135f, 360f, 10);
        retry.SetMainQuad(retry.Frames[6], 0f);
        retry.ScaleToHalf();
        retry.hitScale = 2f;
        GameOverSign = sign;
        GameOverText = message;
        yield return new WaitForSeconds(1f / 30f);
        while (true)
        {
            UpdatePointer();
            string name = Pointer.ClearCapture();
            if (name == GameNames.PanelMenuButtonName)
            {
                PlayClick();
                Stats.NamedValuesLoadedA = true;
                Stats.SaveNamedValues();
                ScreenScaffold.FindLoader().LoadLevel(GameNames.MenuLevelName);
                yield return new WaitForSeconds(100f);
                continue;
            }
            if (name == GameNames.PanelRetryButtonName)
            {
                PlayClick();
                panel.Destroy();
                header.Destroy();
                menu.Destroy();
                message.Destroy();
                retry.Destroy();
                Stats.Defeated = false;
                Stats.Flag1 = true;
                Stats.SaveNamedValues();
                ScreenScaffold.FindLoader().LoadLevel(Stats.MapName());
                yield return new WaitForSeconds(100f);
                yield break;
            }
            yield return new WaitForSeconds(1f / 30f);
        }
    }

    public HUDQuad GameOverSign;
    public BitmapText GameOverText;
}

using System.Collections;
using ZorvaEngine;

// The world map: six regions with icons, locks and buttons up to the stage
// frontier's region, back and credits; a region button opens the region's
// stage panel, whose play button ends the map with NextAction 2 and the
// chosen stage in the statistics' Level.
public partial class MenuController
{
    public SpriteAtlas167 MapBackground;
    public SpriteAtlas167 MapIcons;
    public HUDQuad[] IconQuads = new HUDQuad[7];
    public SpriteAtlas167 MapLocks;
    public HUDQuad[] LockQuads = new HUDQuad[6];
    public ButtonAtlas168[] RegionButtons = new ButtonAtlas168[6];
    public ButtonAtlas168 MapBack;
    public ButtonAtlas159 MapCredits;
    public int[] RegionReached = new int[6];

    static readonly Vector2[] IconPositions = {
        new Vector2(-186f, 114f), new Vector2(-81f, 50f), new Vector2(78f, 50f), new Vector2(200f, -28f),
        new Vector2(59f, -69f), new Vector2(-96f, -99f) };
    static readonly Vector2[] LockPositions = {
        new Vector2(-151f, 70f), new Vector2(-9f, 56f), new Vector2(166f, 35f), new Vector2(153f, -93f),
        new Vector2(-25f, -88f), new Vector2(-170f, -94f) };
    static readonly Vector2[] RegionButtonPositions = {
        new Vector2(-151f, 70f), new Vector2(-9f, 56f), new Vector2(166f, 35f), new Vector2(153f, -93f),
        new Vector2(-25f, -88f), new Vector2(-168f, -92f) };

    // The region holding the selected stage; region 0 for a number outside 0 to 35.
    public static int RegionOfStage(int stage)
    {
        return stage >= 0 && stage < StageCount ? stage / RegionSize : 0;
    }

    public void BuildWorldMap(bool autoOpen)
    {
        Texture mapSheet = Sheet(GameNames.MapSheetName);
        MapBackground = new SpriteAtlas167(GameNames.MapBatchName, mapSheet, 0, 0f, 0f, 360f, 9);
        MapBackground.AddQuad(MapBackground.Frames[0], 0f).HalveScale();
        MapBackground.AddMeshCollider();
        MapIcons = new SpriteAtlas167(GameNames.MapIconsName, mapSheet, 1, 0f, 0f, 360f, 10);
        int chapter = Progress / 6;
        for (int r = 0; r < 6; ++r)
        {
            IconQuads[r] = MapIcons.AddQuad(MapIcons.Frames[4 + 2 * r], 0f);
            IconQuads[r].SetPosition(IconPositions[r].x, IconPositions[r].y);
            IconQuads[r].HalveScale();
            if (r > chapter)
                IconQuads[r].SetAlpha(0.7f);
        }
        MapLocks = new SpriteAtlas167(GameNames.MapLocksName, mapSheet, 1, 0f, 0f, 360f, 12);
        for (int r = 0; r < 6; ++r)
        {
            LockQuads[r] = MapLocks.AddQuad(MapLocks.Frames[15], 0f);
            LockQuads[r].SetPosition(LockPositions[r].x, LockPositions[r].y);
            LockQuads[r].HalveScale();
            LockQuads[r].SetVisible(r > chapter);
        }
        for (int r = 0; r < 6; ++r)
        {
            Vector2 p = RegionButtonPositions[r];
            RegionButtons[r] = new ButtonAtlas168(RegionButtonNames[r], mapSheet, 1, p.x, p.y, 360f, 11);
            RegionButtons[r].SetMainQuad(RegionButtons[r].Frames[2 + r], 0f);
            RegionButtons[r].ScaleToHalf();
        }
        MarkersIdle = true;
        for (int j = 1; j <= 5; ++j)
            if (chapter < j)
                RegionButtons[j].CountDisable(true);
        if (!autoOpen)
        {
            Vector2 p = RegionButtonPositions[Mathf.Min(chapter, 5)];
            StartMarker(new Vector3(p.x, p.y, 360f));
        }
        MapBack = new ButtonAtlas168(GameNames.BackButtonName, mapSheet, 1, -170f, -134f, 360f, 10);
        MapBack.SetMainQuad(MapBack.Frames[0], 0f);
        MapBack.ScaleToHalf();
        MapBack.hitScale = 2f;
        MapCredits = new ButtonAtlas159(GameNames.CreditsButtonName, Sheet(GameNames.StarTextureName), 1, 195f, -134f,
                                        360f, 10);
        MapCredits.SetMainQuad(MapCredits.Frames[7], 0f);
        MapCredits.ScaleToHalf();
    }

    void CountDisableMapButtons(bool disable)
    {
        foreach (ButtonAtlas168 button in RegionButtons)
            button.CountDisable(disable);
        MapBack.CountDisable(disable);
        MapCredits.CountDisable(disable);
    }

    IEnumerator WaitForIdleMarkers()
    {
        StopMarkers = true;
        while (!MarkersIdle)
            yield return new WaitForSeconds(0f);
    }

    public IEnumerator WorldMap(bool autoOpen)
    {
        Stats.DebugLog(GameNames.MapAutoOpenLogText + autoOpen);
        BuildWorldMap(autoOpen);
        bool fromPanel = false;
        while (true)
        {
            // Coming back from a panel, the pass starts at the award check.
            if (!fromPanel && Stats.FlowText != "")
            {
                yield return ShowMessage(Stats.FlowText);
                Stats.FlowText = "";
            }
            fromPanel = false;
            CheckAwards();
            if (!autoOpen)
            {
                yield return new WaitForSeconds(1f / 30f);
                UpdatePointer();
            }
            string name = Pointer.ClearCapture();
            if (autoOpen)
            {
                name = RegionButtonNames[RegionOfStage(Stats.Level)];
                autoOpen = false;
            }
            else if (!string.IsNullOrEmpty(name))
                PlayClick();
            if (string.IsNullOrEmpty(name))
                continue;
            if (name == GameNames.CreditsButtonName)
            {
                CountDisableMapButtons(true);
                yield return StartCreditsRoll();
                CountDisableMapButtons(false);
                continue;
            }
            if (name == GameNames.BackButtonName)
            {
                PlayBackSound();
                yield return StartCoroutine(WaitForIdleMarkers());
                Stats.NamedValuesLoadedB = true;
                Stats.SaveNamedValues();
                ScreenScaffold.FindLoader().LoadLevel(GameNames.MenuLevelName);
                continue;
            }
            int region = System.Array.IndexOf(RegionButtonNames, name);
            if (region < 0)
                continue;
            yield return StartCoroutine(WaitForIdleMarkers());
            int[] stages = new int[6];
            for (int i = 0; i < 6; ++i)
                stages[i] = 6 * region + i;
            RegionReached[region] = ReachedCount(ReadStageResults(stages));
            BuildStagePanel(RegionKeys[region], RegionReached[region]);
            bool play = false;
            while (true)
            {
                CheckAwards();
                yield return new WaitForSeconds(1f / 30f);
                UpdatePointer();
                string pick = Pointer.ClearCapture();
                int stage = System.Array.IndexOf(StageButtonNames, pick);
                if (stage >= 0)
                {
                    PlayClick();
                    Stats.Level = 6 * region + stage;
                    ShowStageInfo(6 * region + stage);
                }
                else if (pick == GameNames.PanelBackName)
                {
                    DestroyStagePanel();
                    PlayClick();
                    break;
                }
                else if (pick == GameNames.PanelPlayName)
                {
                    DestroyStagePanel();
                    NextAction = 2;
                    PlayClick();
                    play = true;
                    break;
                }
            }
            if (play)
                break;
            fromPanel = true;
        }
        Stats.DebugLog(GameNames.MapStageChosenLogText + Stats.Level);
        DestroyWorldMap();
        yield return new WaitForSeconds(1f / 30f);
    }

    // The world map's batches and region buttons, gone when a stage is chosen.
    public void DestroyWorldMap()
    {
        MapBackground.Destroy();
        MapBack.Destroy();
        foreach (ButtonAtlas168 button in RegionButtons)
            button.Destroy();
        MapIcons.Destroy();
        MapLocks.Destroy();
        MapCredits.Destroy();
    }
}

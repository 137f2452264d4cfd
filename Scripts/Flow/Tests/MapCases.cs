// The map level's cases: the stage panel, the world map, the briefing, the
// credits and tips, the stage results, the game-over panel, the markers and
// notices. The map behaviour's own start expects the map level around it: on
// this fixture it stops at its first look-up (a logged null reference) after
// reading the sound switches, and the cases set its collaborators themselves:
// the central object's pointer state and ramp updater, and a library in which
// every sheet is the fixture's white texture.
using System.Collections;
using ZorvaEngine;
using ZorvaSelfTest;

namespace GameSelfTest
{
    // Named to run after the pointer case, whose replayed touches come at fixed frames.
    public static class WorldMapCases
    {
        const string CommandsKey = "QVCommands";

        static readonly string[] Sheets = {
            GameNames.MapSheetName, GameNames.PanelSheetName, GameNames.StarTextureName, GameNames.MissionSheetName,
            GameNames.MedalTextureName, GameNames.PopupTextureName, GameNames.CreditsSheetName,
            GameNames.NoticeTextureName, GameNames.BodyFontTextureName, GameNames.HeadingFontTextureName };

        static MenuController NewMap(string name)
        {
            GameObject core = GameObject.Find(GameNames.ControllerObjectName);
            ResourceLibrary library = ScreenScaffold.FindLibrary();
            Texture white = library.GetTexture("whiteTexture");
            foreach (string sheet in Sheets)
                library.Textures[sheet] = white;
            GameObject statsHolder = new GameObject(name + " stats");
            PlayerStats stats = (PlayerStats)statsHolder.AddComponent(typeof(PlayerStats));
            GameObject holder = new GameObject(name);
            holder.active = false;
            MenuController map = (MenuController)holder.AddComponent(typeof(MenuController));
            holder.active = true;
            map.Stats = stats;
            map.Library = library;
            map.Pointer = ScreenScaffold.FindPointer(core.transform);
            map.Pointer.ClearCapture();
            map.Ramps = ScreenScaffold.FindRamps(core.transform);
            return map;
        }

        static void Drop(MenuController map)
        {
            Object.Destroy(map.Stats.gameObject);
            Object.Destroy(map.gameObject);
        }

        static void SetStage(PlayerStats stats, int stage, int tally, int marks, int score)
        {
            stats.SetCounter(MenuController.StageCounterName(stage, GameNames.StageTallySuffix), tally);
            stats.SetCounter(MenuController.StageCounterName(stage, GameNames.StageMarkSuffix), marks);
            stats.SetCounter(MenuController.StageCounterName(stage, GameNames.StageScoreSuffix), score);
        }

        static string Looks(HUDQuad[] pips)
        {
            string s = "";
            for (int i = 0; i < 10; ++i)
                s += pips[i].IsVisible() ? "1" : "0";
            return s;
        }

        [Case]
        static void NumbersArePaddedInFront()
        {
            var cases = new[] {
                new { text = MenuController.PadNumber("A", 42, 5), expected = "A   42" },
                new { text = MenuController.PadNumber("A", 123456, 3), expected = "A123456" },
                new { text = MenuController.FormatPair("B", 3, 12, 7), expected = "B   3/12" },
                new { text = MenuController.FormatPair("B", -1, 0, 0), expected = "B-1/0" },
            };
            foreach (var k in cases)
                Check.Equal(k.expected, k.text, k.expected);
        }

        [Case]
        static void StoredResultsReadAsPairs()
        {
            MenuController map = NewMap("map results");
            string[] texts = { "3,4", "x,2", "5", null, "7,1,9", " 2,8" };
            int[] stages = { 0, 1, 2, 3, 4, 5 };
            for (int i = 0; i < texts.Length; ++i)
                if (texts[i] != null)
                    map.Stats.SetNamedString(MenuController.StageStateName(i), texts[i]);
            int[] expected = { 3, 4, 0, 2, 0, 0, 0, 0, 7, 1, 0, 8 };
            int[] read = map.ReadStageResults(stages);
            for (int i = 0; i < expected.Length; ++i)
                Check.Equal(expected[i], read[i], "entry " + i + " (\"" + texts[i / 2] + "\")");
            Check.Equal(5, MenuController.ReachedCount(read), "reached: the last stage with a first number");
            Check.Equal(0, MenuController.ReachedCount(new int[12]), "none reached");
            Drop(map);
        }

        [Case]
        static IEnumerator PanelWithNoStageReached()
        {
            MenuController map = NewMap("map panel 0");
            map.Progress = 0;
            map.BuildStagePanel(GameNames.RegionKey1, 0);
            for (int j = 0; j < 6; ++j)
                Check.Equal(j == 0 ? 0 : 1, map.StageButtons[j].disableCount, "stage button " + (j + 1));
            for (int j = 0; j < 5; ++j)
                Check.True(map.LockMarks.quads[j].IsVisible(), "lock over button " + (j + 2));
            Check.Equal(0, map.Stats.Level, "the frontier stage is selected");
            Check.Equal(map.StageNames[0], map.PanelTexts[0].Text, "its title");
            Check.True(map.PanelPlay.mainQuad.IsVisible(), "play shown");
            Check.True(!map.MarkersIdle, "a marker runs");
            for (int f = 0; f < 40; ++f)
                yield return null;
            Check.True(map.MarkerBatch != null, "the marker is drawn after half a second");
            Check.Near(new Vector3(28f, 55f, 360f), map.MarkerBatch.gameObject.transform.localPosition, 0.01f,
                       "the marker on button 1");
            map.StopMarkers = true;
            for (int f = 0; f < 8; ++f)
                yield return null;
            Check.True(map.MarkersIdle, "the marker stopped");
            map.DestroyStagePanel();
            Drop(map);
        }

        [Case]
        static IEnumerator PanelWithTheWholeRegionReached()
        {
            MenuController map = NewMap("map panel 6");
            map.Progress = 12;
            // Region 1: three cleared stages with mark counts 5, 5 and 0.
            SetStage(map.Stats, 6, 10, 5, 100);
            SetStage(map.Stats, 7, 20, 5, 200);
            SetStage(map.Stats, 8, 30, 0, 300);
            map.BuildStagePanel(GameNames.RegionKey2, 6);
            for (int j = 0; j < 6; ++j)
                Check.Equal(0, map.StageButtons[j].disableCount, "stage button " + (j + 1));
            for (int j = 0; j < 5; ++j)
                Check.True(!map.LockMarks.quads[j].IsVisible(), "no lock over button " + (j + 2));
            Check.True(!map.PanelPlay.mainQuad.IsVisible(), "play hidden");
            Check.Equal(GameNames.StageLineText1, map.PanelTexts[2].Text, "fixed line 1");
            Check.Equal(GameNames.StageLineText3, map.PanelTexts[4].Text, "fixed line 3");
            Check.Equal(GameNames.MarkLinePrefix + "10", map.PanelTexts[6].Text, "mark total");
            Check.Equal("0000011111", Looks(map.RegionMeterQuads), "cleared marks 10: every pip in the second look");
            map.ShowStageMeter(3);
            Check.Equal("1100000111", Looks(map.StageMeterQuads), "mark count 3");
            map.ShowStageInfo(9);
            Check.Equal(GameNames.ScoreLinePrefix + GameNames.NoValueText, map.PanelTexts[4].Text, "never cleared");
            Check.Equal("0000011111", Looks(map.StageMeterQuads), "never cleared: five of the second look");
            Check.True(map.PanelPlay.mainQuad.IsVisible(), "a stage picked shows play");
            for (int f = 0; f < 2; ++f)
                yield return null;
            Check.True(map.MarkersIdle, "no marker");
            map.DestroyStagePanel();
            map.BuildStagePanel(GameNames.RegionKey3, 0);
            Check.Equal("0000011111", Looks(map.RegionMeterQuads), "a region never cleared");
            map.StopMarkers = true;
            for (int f = 0; f < 3; ++f)
                yield return null;
            map.DestroyStagePanel();
            Drop(map);
        }

        [Case]
        static IEnumerator WorldMapUpToTheFrontier()
        {
            var cases = new[] { new { progress = 0, chapter = 0, markerX = -151f, markerY = 70f },
                                new { progress = 36, chapter = 6, markerX = -168f, markerY = -92f } };
            foreach (var k in cases)
            {
                MenuController map = NewMap("map world " + k.progress);
                map.Progress = k.progress;
                map.BuildWorldMap(false);
                for (int r = 0; r < 6; ++r)
                {
                    string what = "progress " + k.progress + ", region " + r;
                    bool open = r <= k.chapter;
                    Check.Equal(open ? 0 : 1, map.RegionButtons[r].disableCount, what + ": button");
                    Check.Equal(open ? 1f : 0.7f, map.IconQuads[r].GetAlpha(), what + ": icon");
                    Check.Equal(!open, map.LockQuads[r].IsVisible(), what + ": lock");
                }
                for (int f = 0; f < 40; ++f)
                    yield return null;
                Check.Near(new Vector3(k.markerX, k.markerY, 360f), map.MarkerBatch.gameObject.transform.localPosition,
                           0.01f, "progress " + k.progress + ": the marker");
                map.StopMarkers = true;
                for (int f = 0; f < 3; ++f)
                    yield return null;
                map.DestroyWorldMap();
                Drop(map);
            }
        }

        [Case]
        static IEnumerator AutoOpenPicksTheSelectedStagesRegion()
        {
            var regions = new[] { new { stage = 6, region = 1 }, new { stage = 11, region = 1 },
                                  new { stage = 12, region = 2 }, new { stage = 35, region = 5 },
                                  new { stage = 100, region = 0 }, new { stage = -1, region = 0 } };
            foreach (var k in regions)
                Check.Equal(k.region, MenuController.RegionOfStage(k.stage), "stage " + k.stage);
            MenuController map = NewMap("map auto-open");
            map.Progress = 12;
            map.Stats.Level = 12;
            map.StartWorldMap(true);
            yield return null;
            Check.True(map.PanelBackground != null, "the panel opened at once");
            Check.Equal(map.RegionTitle.Frames[9], map.RegionTitle.quads[0].frame, "region 2's title");
            map.Pointer.SetCapture(GameNames.PanelPlayName);
            for (int f = 0; f < 8; ++f)
                yield return null;
            Check.Equal(2, map.NextAction, "play chosen");
            Check.Equal(12, map.Stats.Level, "the selected stage kept");
            Drop(map);
        }

        [Case]
        static IEnumerator PendingMessageComesFirst()
        {
            MenuController map = NewMap("map message");
            map.Stats.FlowText = "Welcome back";
            map.Pointer.SetCapture(GameNames.RegionButtonName1);
            map.StartWorldMap(false);
            for (int f = 0; f < 25; ++f)
                yield return null;
            Check.True(GameObject.Find(GameNames.PopupButtonName) != null, "the pop-up is shown");
            Check.True(map.PanelBackground == null, "the tap went to the pop-up, not the map");
            Check.Equal("Welcome back", map.Stats.FlowText, "kept while shown");
            map.Pointer.SetCapture(GameNames.PopupButtonName);
            for (int f = 0; f < 4; ++f)
                yield return null;
            Check.Equal("", map.Stats.FlowText, "cleared after OK");
            Check.True(GameObject.Find(GameNames.PopupButtonName) == null, "the pop-up is gone");
            map.StopMarkers = true;
            for (int f = 0; f < 3; ++f)
                yield return null;
            map.DestroyWorldMap();
            Drop(map);
        }

        [Case]
        static IEnumerator BriefingButtonsSetTheNextAction()
        {
            var cases = new[] { new { press = GameNames.BackButtonName, action = 0 },
                                new { press = GameNames.PopupButtonName, action = 3 } };
            foreach (var k in cases)
            {
                MenuController map = NewMap("map briefing");
                map.Stats.Level = 4;
                map.NextAction = 7;
                map.StartMissionBriefing();
                yield return null;
                Check.True(GameObject.Find(GameNames.BriefingTextName) != null, "the briefing is shown");
                map.Pointer.SetCapture(k.press);
                for (int f = 0; f < 4; ++f)
                    yield return null;
                Check.Equal(k.action, map.NextAction, k.press);
                Check.True(GameObject.Find(GameNames.BriefingTextName) == null, k.press + ": the briefing is gone");
                Drop(map);
            }
        }

        [Case]
        static void CreditsSpacingAndFade()
        {
            float[] y = MenuController.CreditsLineHeights(new[] { "a", "", "b", "c" });
            Check.Equal(40f, y[0] - y[2], "an empty line between: 40 apart");
            Check.Equal(30f, y[2] - y[3], "next lines: 30 apart");
            Check.True(MenuController.CreditsTextLines().Length <= MenuController.MaxCreditsLines, "at most 32 lines");
            float alpha = 0f;
            for (int step = 0; step < 39; ++step)
                alpha = MenuController.CreditsLineAlpha(alpha, 0f, 1f / 30f);
            Check.Near(0.65f, alpha, 0.001f, "1.3 s of rising");
            Check.Equal(0.65f, MenuController.CreditsLineAlpha(0.65f, 0f, 0.5f), "capped");
            Check.Near(0.4f, MenuController.CreditsLineAlpha(0.65f, 111f, 0.5f), 0.001f, "above 110 it falls");
            Check.Equal(0f, MenuController.CreditsLineAlpha(0f, -160f, 0.5f), "below -154 it waits");
        }

        [Case]
        static void TipsAndHints()
        {
            // Stage 0 offers the gun alone, stage 1 the first units; a tip of a
            // later first stage never shows before it.
            foreach (int stage in new[] { 0, 1, 5 })
                for (int draw = 0; draw < 60; ++draw)
                {
                    string hint = MenuController.ChooseTip(25, stage);
                    Check.True(hint.StartsWith(GameNames.HintPrefix), "r = 25 gives a hint: " + hint);
                    Check.True(FirstStageOf(GameNames.StageHints, hint.Substring(GameNames.HintPrefix.Length)) <= stage,
                               "at stage " + stage + " only hints met by then: " + hint);
                    string tip = MenuController.ChooseTip(26, stage);
                    Check.True(FirstStageOf(GameNames.TipTexts, tip) <= stage,
                               "r = 26 gives a general tip met by stage " + stage + ": " + tip);
                }
            Check.True(FirstStageOf(GameNames.StageHints, "units fire on their own") == 1, "units come at stage 1");
            foreach (string[] entries in new[] { GameNames.StageHints, GameNames.TipTexts })
                foreach (string entry in entries)
                {
                    int at = entry.IndexOf('@');
                    int minimum;
                    Check.True(at > 0 && int.TryParse(entry.Substring(0, at), out minimum), "a number and @: " + entry);
                }
        }

        // The first stage of a tip's text among the entries; 1000 when none has it.
        static int FirstStageOf(string[] entries, string text)
        {
            foreach (string entry in entries)
            {
                int at = entry.IndexOf('@');
                if (at > 0 && entry.Substring(at + 1) == text)
                    return int.Parse(entry.Substring(0, at));
            }
            return 1000;
        }

        static void SetStage2Play(PlayerStats stats)
        {
            stats.Level = 2;
            stats.KillBonus = 35;
            stats.Score = 120;
            stats.Kills = 0;
            stats.WaveOthers = 1;
            stats.WaveSize = 12;
            stats.SpecialSpawns = 2;
            stats.StageStartLives = 5;
            stats.Counter3 = 4;
            stats.IntArray1[3] = 2;
            stats.IntArray2[3] = 1;
        }

        [Case]
        static IEnumerator ResultsOfStage2ThenNext()
        {
            MenuController map = NewMap("map results run");
            SetStage2Play(map.Stats);
            map.AwardCheckRamp = map.Ramps.CreateRamp(0f, 1f, 1f);
            PlayerPrefs.SetString(CommandsKey, "");
            map.StartStageResults();
            for (int f = 0; f < 100; ++f)
                yield return null;
            string id = GameNames.ResultsLeaderboardId;
            Check.True(PlayerPrefs.GetString(CommandsKey).Contains("PostLeaderboardResult|" + id + "|3435|False|" + id +
                                                                   "|False"),
                       "the grand total posted: " + PlayerPrefs.GetString(CommandsKey));
            Check.True(map.ResultTexts[5].Text.EndsWith("3435/4520"), "S and M: " + map.ResultTexts[5].Text);
            Check.True(map.ResultTexts[7].Text.EndsWith(" 3435"), "T: " + map.ResultTexts[7].Text);
            Check.Equal(map.Medal.frames[3], map.MedalQuad.frame, "medal of one life lost");
            Check.Equal(GameNames.RankNames[1], map.RankText.Text, "rank");
            for (int i = 0; i < 5; ++i)
                Check.Equal(map.StarBatch.Frames[i < 4 ? 19 : 20], map.StarBatch.quads[i].frame, "star " + i);
            Check.Equal(3, map.Progress, "the frontier moved past stage 2");
            map.Pointer.SetCapture(GameNames.CardButtonName);
            for (int f = 0; f < 8; ++f)
                yield return null;
            PlayerStats stats = map.Stats;
            Check.Equal(3, stats.Level, "next stage");
            var stored = new[] {
                new { key = MenuController.StageCounterName(3, GameNames.StartScoreSuffix), value = "120" },
                new { key = MenuController.StageCounterName(3, GameNames.StartLivesSuffix), value = "4" },
                new { key = MenuController.StageCounterName(3, GameNames.StartSlotKindSuffix) + "3", value = "2" },
                new { key = MenuController.StageCounterName(3, GameNames.StartSlotLevelSuffix) + "3", value = "1" },
                new { key = MenuController.StageCounterName(2, GameNames.StageScoreSuffix), value = "3435" },
                new { key = MenuController.StageCounterName(2, GameNames.StageMaxScoreSuffix), value = "4520" },
                new { key = MenuController.StageCounterName(2, GameNames.StageMarkSuffix), value = "1" },
                new { key = MenuController.StageStateName(2), value = GameNames.StageClearedValue },
            };
            foreach (var k in stored)
                Check.Equal(k.value, PlayerPrefs.GetString(k.key.Replace(".", "_"), "(none)"), "saved " + k.key);
            Check.True(GameObject.Find(GameNames.ResultsBatchName) == null, "the panel is gone");
            Drop(map);
        }

        [Case]
        static void ReplayKeepsTheStageAndItsEndState()
        {
            MenuController map = NewMap("map replay");
            SetStage2Play(map.Stats);
            map.RecordResults(2, true, map.ComputeScores(2));
            Check.Equal(2, map.Stats.Level, "the same stage");
            Check.Equal(120, map.Stats.GetCounter(MenuController.StageCounterName(2, GameNames.StartScoreSuffix), -1),
                        "its start score from the end of the play");
            Check.Equal(4, map.Stats.GetCounter(MenuController.StageCounterName(2, GameNames.StartLivesSuffix), -1),
                        "its start lives");
            map.Stats.Level = 35;
            map.Stats.Counter3 = 0;
            map.RecordResults(35, false, map.ComputeScores(35));
            Check.Equal(36, map.Stats.Level, "past the last stage");
            Check.Equal(5, map.Stats.GetCounter(MenuController.StageCounterName(35, GameNames.StageMarkSuffix), -1),
                        "five lives lost are counted as five, though shown as four");
            Drop(map);
        }

        [Case]
        static void ScoresCountTheNewStageScoreOnly()
        {
            MenuController map = NewMap("map scores");
            SetStage2Play(map.Stats);
            SetStage(map.Stats, 2, 0, 0, 99999);
            SetStage(map.Stats, 4, 0, 0, 1000);
            SetStage(map.Stats, 20, 0, 0, 500);
            MenuController.StageScores s = map.ComputeScores(2);
            Check.Equal(3435, s.S, "S");
            Check.Equal(4520, s.M, "M");
            Check.Equal(1000, s.W, "W leaves the stored score of stage 2 out");
            Check.Equal(4935, s.T, "T");
            Drop(map);
        }

        [Case]
        static void LivesLostOutsideTheTableAreClampedForTheDisplay()
        {
            var cases = new[] { new { g = 0, medal = 4, rank = 0, full = 5 }, new { g = 1, medal = 3, rank = 1, full = 4 },
                                new { g = 4, medal = 0, rank = 4, full = 1 }, new { g = 5, medal = 0, rank = 4, full = 1 },
                                new { g = -2, medal = 4, rank = 0, full = 5 } };
            foreach (var k in cases)
            {
                Check.Equal(k.medal, MenuController.MedalFrame(k.g), "g " + k.g + ": medal");
                Check.Equal(k.rank, MenuController.ShownLivesLost(k.g), "g " + k.g + ": rank");
                int full = 0;
                for (int i = 0; i < 5; ++i)
                    if (MenuController.StarFrame(i, k.g) == 19)
                        ++full;
                Check.Equal(k.full, full, "g " + k.g + ": stars of frame 19");
            }
        }

        [Case]
        static void ClearingTheLastStageOfARegion()
        {
            var cases = new[] { new { stage = 5, finished = true }, new { stage = 4, finished = false } };
            foreach (var k in cases)
            {
                MenuController map = NewMap("map clear " + k.stage);
                string award = GameNames.AwardIds[13];
                map.Stats.Achievements.Add(award, new AchievementInfo("service13", award));
                PlayerPrefs.SetString(CommandsKey, "");
                map.Stats.WaveEscapes = 1;
                map.RecordClear(k.stage);
                Check.Equal(k.finished, map.RegionFinished, "stage " + k.stage + ": region finished");
                Check.Equal(k.finished, PlayerPrefs.GetString(CommandsKey).Contains("service13"),
                            "stage " + k.stage + ": award 13 posted");
                Drop(map);
            }
        }

        // The only object of the loader's name: earlier cases' loaders are renamed.
        static LevelLoader NewLoader(MenuController map)
        {
            for (GameObject old = GameObject.Find(GameNames.LevelLoaderName); old != null;
                 old = GameObject.Find(GameNames.LevelLoaderName))
                old.name = "earlier loader";
            GameObject holder = new GameObject(GameNames.LevelLoaderName);
            LevelLoader loader = (LevelLoader)holder.AddComponent(typeof(LevelLoader));
            loader.cameraPrefab = GameObject.Find("CameraTemplate");
            loader.overlayTexture = map.Library.GetTexture("whiteTexture");
            loader.fontTexture = loader.overlayTexture;
            return loader;
        }

        [Case]
        static IEnumerator GameOverMessageAndStaleName()
        {
            var cases = new[] { new { health = 0f, frame = 17, text = GameNames.HealthLostMessage },
                                new { health = 30f, frame = 18, text = GameNames.LivesLostMessage } };
            foreach (var k in cases)
            {
                MenuController map = NewMap("map game over");
                map.Stats.Health = k.health;
                map.StartGameOverPanel();
                yield return null;
                Check.Equal(((SpriteAtlas158)map.GameOverSign.batch).Frames[k.frame], map.GameOverSign.frame,
                            "health " + k.health + ": sign frame");
                Check.Equal(k.text, map.GameOverText.Text, "health " + k.health + ": message");
                Drop(map);
                foreach (string name in new[] { GameNames.GameOverBatchName, GameNames.GameOverHeaderName,
                                                GameNames.GameOverTextName, GameNames.PanelMenuButtonName,
                                                GameNames.PanelRetryButtonName })
                    Object.Destroy(GameObject.Find(name));
            }
            MenuController stale = NewMap("map game over stale");
            LevelLoader loader = NewLoader(stale);
            stale.Pointer.SetCapture(GameNames.PanelMenuButtonName);
            stale.StartGameOverPanel();
            for (int f = 0; f < 3; ++f)
                yield return null;
            Check.True(loader.IsLoading(), "the stale menu name fired at once");
            Check.True(stale.Stats.NamedValuesLoadedA, "quit to the menu");
            Drop(stale);
            Object.Destroy(loader.gameObject);
            foreach (string name in new[] { GameNames.GameOverBatchName, GameNames.GameOverHeaderName,
                                            GameNames.GameOverTextName, GameNames.PanelMenuButtonName,
                                            GameNames.PanelRetryButtonName })
                Object.Destroy(GameObject.Find(name));
            yield return null;
        }

        [Case]
        static IEnumerator MarkerCancelledEarlyAndTwoNotices()
        {
            MenuController map = NewMap("map marker");
            map.StartMarker(new Vector3(10f, 20f, 0f));
            for (int f = 0; f < 5; ++f)
                yield return null;
            map.StopMarkers = true;
            yield return null;
            Check.True(!map.MarkersIdle, "idle only a frame after the cancel");
            yield return null;
            Check.True(map.MarkersIdle, "idle a frame later");
            Check.True(map.MarkerBatch == null && GameObject.Find(GameNames.MarkerBatchName) == null, "no marker");
            map.NoticeHolder = new GameObject(GameNames.NoticeHolderName);
            map.StartAwardNotice(3);
            map.StartAwardNotice(7);
            for (int f = 0; f < 40; ++f)
                yield return null;
            Check.Near(50f, map.NoticeHolder.transform.position.y, 0.01f, "two notices raise the holder by 50");
            Object.Destroy(map.NoticeHolder);
            Drop(map);
        }
    }
}

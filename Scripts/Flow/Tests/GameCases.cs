// The game flow's cases: the boot's detail choice, the level loader's
// cameras, percentage and sparkle ring, the screens' shared start-up, and the
// main menu's tables, options and buttons, on a small scene with the central
// object, the library, a camera template and the two sound players.
using System.Collections;
using System.Collections.Generic;
using ZorvaEngine;
using ZorvaSelfTest;

namespace GameSelfTest
{
    public static class GameCases
    {
        const string CommandsKey = "QVCommands";

        static GameObject Template()
        {
            return GameObject.Find("CameraTemplate");
        }

        static LevelLoader NewLoader()
        {
            GameObject holder = new GameObject(GameNames.LevelLoaderName);
            LevelLoader loader = (LevelLoader)holder.AddComponent(typeof(LevelLoader));
            loader.cameraPrefab = Template();
            loader.overlayTexture = ScreenScaffold.FindLibrary().GetTexture("whiteTexture");
            loader.fontTexture = loader.overlayTexture;
            return loader;
        }

        static PlayerStats NewStats(string name)
        {
            GameObject holder = new GameObject(name);
            PlayerStats stats = (PlayerStats)holder.AddComponent(typeof(PlayerStats));
            stats.LayerCameraPrefab = Template();
            return stats;
        }

        // The menu behaviour on an inactive object, so that its start does not
        // run: the cases call its steps one by one.
        static MainMenuScreen NewMenu(PlayerStats stats)
        {
            GameObject holder = new GameObject("menu under test");
            holder.active = false;
            MainMenuScreen menu = (MainMenuScreen)holder.AddComponent(typeof(MainMenuScreen));
            menu.Stats = stats;
            return menu;
        }

        [Case]
        static void BootGivesHighDetailToThreeModels()
        {
            var cases = new[] {
                new { generation = 8, high = true }, new { generation = 7, high = true },
                new { generation = 10, high = true }, new { generation = 9, high = false },
                new { generation = 0, high = false }, new { generation = 3, high = false },
            };
            foreach (var k in cases)
                Check.Equal(k.high, BootLoader.IsHighDetail(k.generation), "generation " + k.generation);
        }

        [Case]
        static void LowDetailDevicesLoadTheSuffixedLevel()
        {
            PlayerPrefs.SetInt(GameNames.HighDetailKey, 0);
            Check.Equal(GameNames.MenuLevelName + GameNames.LowDetailSuffix,
                        LevelLoader.DetailLevelName(GameNames.MenuLevelName), "detail 0");
            PlayerPrefs.SetInt(GameNames.HighDetailKey, 1);
            Check.Equal(GameNames.MenuLevelName, LevelLoader.DetailLevelName(GameNames.MenuLevelName), "detail 1");
        }

        [Case]
        static void FreshLoaderCamerasTakeLayers15And16()
        {
            LevelLoader loader = NewLoader();
            GameObject a = loader.NewLayerCamera();
            GameObject b = loader.NewLayerCamera();
            var cases = new[] { new { camera = a, layer = 15, mask = 32768 }, new { camera = b, layer = 16, mask = 65536 } };
            foreach (var k in cases)
            {
                Check.Equal(k.layer, k.camera.layer, "layer");
                Check.Equal(k.mask, LevelLoader.CullingMaskOf(k.camera.layer), "culling mask");
                Check.Equal(GameNames.OverlayCameraPrefix + k.layer, k.camera.name, "name");
            }
            Object.Destroy(a);
            Object.Destroy(b);
            Object.Destroy(loader.gameObject);
        }

        [Case]
        static void ProgressTextAndSparkleRing()
        {
            Check.Equal(GameNames.LoadingProgressPrefix + "42" + GameNames.LoadingProgressSuffix,
                        LevelLoader.ProgressText(0.427f), "0.427");
            Check.Equal(GameNames.LoadingProgressPrefix + "0" + GameNames.LoadingProgressSuffix,
                        LevelLoader.ProgressText(0f), "0");
            LevelLoader loader = NewLoader();
            for (int i = 0; i < 200; ++i)
            {
                loader.sparkleTimers[i] = 5f;
                Check.Equal(i, loader.TakeSparkleSlot(), "sparkle " + (i + 1));
            }
            loader.sparkleTimers[0] = 5f;
            loader.sparkleTimers[1] = 5f;
            Check.Equal(0, loader.TakeSparkleSlot(), "the 201st sparkle");
            Check.Equal(0f, loader.sparkleTimers[0], "its age starts again");
            Check.Equal(5f, loader.sparkleTimers[1], "the next slot keeps its age");
            Object.Destroy(loader.gameObject);
        }

        // Each visit's loader borrows two of the statistics object's layer
        // cameras; they go back when the loader goes, so layers never run out.
        [Case]
        static IEnumerator OverlayCamerasGoBackWithTheirLoader()
        {
            PlayerStats stats = NewStats(GameNames.PlayerStatsName);
            for (int visit = 0; visit < 9; ++visit)
            {
                LevelLoader loader = NewLoader();
                GameObject a, b;
                loader.TakeOverlayCameras(out a, out b);
                Check.Equal(15, a.layer, "visit " + visit + ", camera A");
                Check.Equal(16, b.layer, "visit " + visit + ", camera B");
                Object.Destroy(loader.gameObject);
                yield return null;
            }
            Check.Equal(15, stats.NextCameraLayer, "every camera given back");
            LevelLoader last = NewLoader();
            GameObject c, d;
            last.TakeOverlayCameras(out c, out d);
            Check.Equal(15, c.layer, "the tenth overlay, camera A");
            Check.Equal(16, d.layer, "the tenth overlay, camera B");
            Object.Destroy(last.gameObject);
            yield return null;
            Object.Destroy(stats.gameObject);
            yield return null;
        }

        [Case]
        static IEnumerator SecondLoadRequestIsIgnored()
        {
            LevelLoader loader = NewLoader();
            loader.LoadLevel("NoSuchLevel");
            Check.True(loader.IsLoading(), "the first request is pending");
            loader.LoadLevel("AnotherLevel");
            yield return null;
            yield return null;
            yield return null;
            int overlays = 0;
            foreach (Object found in Object.FindObjectsOfType(typeof(GameObject)))
                if (((GameObject)found).name == GameNames.OverlayBatchName)
                    ++overlays;
            Check.Equal(1, overlays, "one loading overlay");
            Object.Destroy(loader.gameObject);
            yield return null;
        }

        [Case]
        static IEnumerator OneStatisticsObjectAfterTwoVisits()
        {
            TextAsset[] ownScripts = new TextAsset[3];
            for (int visit = 0; visit < 2; ++visit)
            {
                PlayerStats visiting = NewStats(GameNames.FreshPlayerStatsName);
                if (visit == 1)
                    visiting.LevelScripts = ownScripts;
                ScreenScaffold.AdoptStats();
                yield return null;
            }
            // The second scene's own wave scripts reach the carried statistics.
            Check.True(ScreenScaffold.FindStats().LevelScripts == ownScripts, "the scene's scripts taken over");
            int named = 0, fresh = 0;
            foreach (Object found in Object.FindObjectsOfType(typeof(GameObject)))
            {
                string name = ((GameObject)found).name;
                named += name == GameNames.PlayerStatsName ? 1 : 0;
                fresh += name == GameNames.FreshPlayerStatsName ? 1 : 0;
            }
            Check.Equal(1, named, "objects named as the statistics");
            Check.Equal(0, fresh, "fresh copies left");
            Object.Destroy(GameObject.Find(GameNames.PlayerStatsName));
            yield return null;
        }

        // The orientation object without its manager, or a camera object
        // missing or without a camera, is reported and hands nothing over;
        // with all of them the manager gets the cameras.
        [Case]
        static IEnumerator OrientationWiringReportsWhatIsMissing()
        {
            GameObject holder = new GameObject(GameNames.OrientationManagerName);
            GameObject cameraless = new GameObject("object without a camera");
            List<string> logged = new List<string>();
            Application.RegisterLogCallback((text, trace, type) => logged.Add(text));
            try
            {
                Check.True(!ScreenScaffold.WireOrientation(), "no manager on the object");
                Check.True(logged.Exists(line => line.Contains("has no " + GameNames.OrientationManagerTypeName)),
                           "reported: " + string.Join(" | ", logged.ToArray()));
                OrientationManager manager = holder.AddComponent<OrientationManager>();
                logged.Clear();
                Check.True(!ScreenScaffold.WireOrientation("no such object"), "a camera object missing");
                Check.True(logged.Exists(line => line.Contains("\"no such object\" is not in the level")), "reported");
                logged.Clear();
                Check.True(!ScreenScaffold.WireOrientation(GameNames.ControllerObjectName, cameraless.name),
                           "an object without a camera");
                Check.True(logged.Exists(line => line.Contains("\"" + cameraless.name + "\" has no camera")), "reported");
                Check.Equal(0, manager.Cameras.Length, "nothing handed over");
                Check.True(ScreenScaffold.WireOrientation(), "the controller's camera");
                Check.Equal(1, manager.Cameras.Length, "handed over");
                Check.True(manager.Cameras[0] == GameObject.Find(GameNames.ControllerObjectName).camera, "that camera");
            }
            finally
            {
                Application.RegisterLogCallback(null);
                Object.Destroy(holder);
                Object.Destroy(cameraless);
            }
            yield return null;
        }

        [Case]
        static void SavedTextsOnTheFirstVisit()
        {
            var cases = new[] {
                new { list = "a|b|", keys = new[] { "a", "b", "" }, values = new[] { "1", "2", "" } },
                new { list = (string)null, keys = new[] { "" }, values = new[] { "" } },
                new { list = "a|a", keys = new[] { "a" }, values = new[] { "1" } },
            };
            foreach (var k in cases)
            {
                PlayerPrefs.SetString(GameNames.StatsKeyListKey, k.list ?? "");
                PlayerPrefs.SetString("a", "1");
                PlayerPrefs.SetString("b", "2");
                PlayerStats stats = NewStats("stats texts");
                MainMenuScreen menu = NewMenu(stats);
                menu.LoadSavedTexts();
                Check.Equal(k.keys.Length, stats.NamedValues.Count, "entries for \"" + k.list + "\"");
                for (int i = 0; i < k.keys.Length; ++i)
                    Check.Equal(k.values[i], stats.NamedValues[k.keys[i]], "\"" + k.keys[i] + "\" of \"" + k.list + "\"");
                Object.Destroy(menu.gameObject);
                Object.Destroy(stats.gameObject);
            }
            PlayerPrefs.SetString(GameNames.StatsKeyListKey, "");
        }

        [Case]
        static void AwardTableHas21Records()
        {
            PlayerStats stats = NewStats("stats awards");
            MainMenuScreen menu = NewMenu(stats);
            menu.FillAwardTable();
            Check.Equal(21, stats.Achievements.Count, "records");
            var cases = new[] { new { award = 13, service = 0 }, new { award = 14, service = 1 },
                                new { award = 16, service = 2 }, new { award = 10, service = 10 },
                                new { award = 27, service = 18 }, new { award = 2, service = 20 } };
            foreach (var k in cases)
            {
                AchievementInfo record = stats.Achievements[GameNames.AwardIds[k.award]];
                Check.Equal(GameNames.AwardServiceIds[k.service], record.Id, "service id of award " + k.award);
                Check.Equal(GameNames.AwardIds[k.award], record.Description, "award id of award " + k.award);
            }
            foreach (int none in new[] { 0, 1, 4, 5, 6, 7, 8, 9 })
                Check.True(!stats.Achievements.ContainsKey(GameNames.AwardIds[none]), "no record for award " + none);
            Object.Destroy(menu.gameObject);
            Object.Destroy(stats.gameObject);
        }

        // The awards that stages unlock by index, and what each is for: an
        // achievement that shares an identifier with one of them would post
        // (and show) that award instead of its own.
        static Dictionary<int, string> IndexedAwardUses()
        {
            var uses = new Dictionary<int, string>();
            var tables = new[] { new { awards = MenuController.RegionClearAwards, suffix = "_cleared" },
                                 new { awards = MenuController.NoEscapeRegionAwards, suffix = "_no_escapes" } };
            foreach (var t in tables)
                for (int r = 0; r < t.awards.Length; ++r)
                {
                    string use = MenuController.RegionKeys[r] + t.suffix;
                    Check.True(!uses.ContainsKey(t.awards[r]), "award " + t.awards[r] + " is only " + use);
                    uses[t.awards[r]] = use;
                }
            Check.True(!uses.ContainsKey(RunLevelIterator.FullSpotsAward), "the full-spots award has no other use");
            uses[RunLevelIterator.FullSpotsAward] = "full_spots";
            return uses;
        }

        [Case]
        static void AwardIdentifiersKeepToTheirOwnUse()
        {
            Check.Equal(29, new HashSet<string>(GameNames.AwardIds).Count, "distinct award identifiers");
            Dictionary<int, string> uses = IndexedAwardUses();
            PlayerStats stats = NewStats("stats award uses");
            MainMenuScreen menu = NewMenu(stats);
            menu.FillAwardTable();
            // Every kill, rescue and unit achievement but the per-stage kills
            // has a record of its own, so it reaches the service; the
            // per-stage kills have none and post nothing.
            var achievements = new[] {
                new { what = "KillAwardA", id = GameNames.KillAwardA, recorded = false },
                new { what = "KillAwardB", id = GameNames.KillAwardB, recorded = true },
                new { what = "KillAwardC", id = GameNames.KillAwardC, recorded = true },
                new { what = "RescueAward", id = GameNames.RescueAward, recorded = true },
                new { what = "UnitAchievementKeys[0]", id = GameNames.UnitAchievementKeys[0], recorded = true },
                new { what = "UnitAchievementKeys[1]", id = GameNames.UnitAchievementKeys[1], recorded = true },
                new { what = "UnitAchievementKeys[2]", id = GameNames.UnitAchievementKeys[2], recorded = true },
            };
            var seen = new HashSet<string>();
            foreach (var a in achievements)
            {
                Check.True(seen.Add(a.id), a.what + " \"" + a.id + "\" is no other achievement's");
                foreach (KeyValuePair<int, string> use in uses)
                    Check.True(a.id != GameNames.AwardIds[use.Key],
                               a.what + " \"" + a.id + "\" is not award " + use.Key + " (" + use.Value + ")");
                Check.Equal(a.recorded, stats.Achievements.ContainsKey(a.id), a.what + " has a record");
            }
            foreach (KeyValuePair<int, string> use in uses)
                Check.Equal("award." + use.Value, GameNames.AwardIds[use.Key], "the name of award " + use.Key);
            Object.Destroy(menu.gameObject);
            Object.Destroy(stats.gameObject);
        }

        [Case]
        static void OptionsStoreTheirSettings()
        {
            PlayerStats stats = NewStats("stats options");
            MainMenuScreen menu = NewMenu(stats);
            var cases = new[] {
                new { press = GameNames.MusicOnButtonName, key = GameNames.MusicOnKey, stored = 0, volume = 0f },
                new { press = GameNames.MusicOffButtonName, key = GameNames.MusicOnKey, stored = 1, volume = 0.7f },
                new { press = GameNames.SoundOnButtonName, key = GameNames.SoundOnKey, stored = 0, volume = 0.7f },
                new { press = GameNames.SoundOffButtonName, key = GameNames.SoundOnKey, stored = 1, volume = 0.7f },
                new { press = GameNames.HintsOnButtonName, key = GameNames.HintsOnKey, stored = 0, volume = 0.7f },
                new { press = GameNames.HintsOffButtonName, key = GameNames.HintsOnKey, stored = 1, volume = 0.7f },
            };
            foreach (var k in cases)
            {
                PlayerPrefs.SetInt(k.key, 5);
                menu.ApplyOption(k.press, null, null, null, null, null, null);
                Check.Equal(k.stored, PlayerPrefs.GetInt(k.key, -1), k.press + " stores");
                if (k.key == GameNames.MusicOnKey)
                    Check.Equal(k.volume, MainMenuScreen.MusicVolumeOf(k.stored), k.press + ": music volume");
            }
            Check.Equal(1, menu.MusicOn, "music field");
            Check.Equal(1, menu.SoundOn, "sound field");
            Check.Equal(1, menu.HintsOn, "hints field");
            Object.Destroy(menu.gameObject);
            Object.Destroy(stats.gameObject);
        }

        [Case]
        static void ServiceButtonAndNewGame()
        {
            PlayerStats stats = NewStats("stats play");
            MainMenuScreen menu = NewMenu(stats);
            PlayerPrefs.SetString(CommandsKey, "");
            menu.SendServiceCommand();
            Check.True(PlayerPrefs.GetString(CommandsKey).Contains("ActivateUi|0"),
                       "the command channel holds " + PlayerPrefs.GetString(CommandsKey));
            PlayerPrefs.SetString(CommandsKey, "");
            stats.Flag1 = false;
            stats.Level = 7;
            stats.Counter3 = 1;
            stats.Score = 900;
            stats.ShowCreditsOnMap = true;
            menu.StartGame();
            Check.True(stats.Flag1, "in a level");
            Check.Equal(0, stats.Level, "level");
            Check.Equal(5, stats.Counter3, "lives");
            Check.Equal(0, stats.Score, "score");
            Check.True(!stats.ShowCreditsOnMap, "no credits on the map");
            Object.Destroy(menu.gameObject);
            Object.Destroy(stats.gameObject);
        }
    }
}

namespace GameSelfTest
{
    // The intro's prompt and hidden keys. The keys come from the replay file
    // beside this test (GameSelfTest.replay), typed at fixed frames; this
    // case runs last (the cases before it end well before frame 55).
    public static class IntroCases
    {
        [Case]
        static void PromptFirstShowsOnThe11thPass()
        {
            int blink = 0;
            for (int pass = 1; pass <= 33; ++pass)
                Check.Equal(pass % 11 == 0, MainMenuScreen.BlinkToggles(ref blink), "pass " + pass);
        }

        [Case]
        static IEnumerator HiddenKeysInOrderAndOutOfOrder()
        {
            const string keys = "dmq";
            Check.True(Time.frameCount < 55, "the earlier cases ended by frame 55, at " + Time.frameCount);
            while (Time.frameCount < 55)
                yield return null;
            var seen = new Dictionary<int, int>();
            int index = 0;
            while (Time.frameCount <= 75)
            {
                index = MainMenuScreen.AdvanceKeyIndex(keys, index);
                seen[Time.frameCount] = index;
                yield return null;
            }
            index = 0;
            while (Time.frameCount <= 95)
            {
                index = MainMenuScreen.AdvanceKeyIndex(keys, index);
                seen[Time.frameCount] = index;
                yield return null;
            }
            // In order with x and z between: d, x, m, z, q.
            int[,] inOrder = { { 59, 0 }, { 61, 1 }, { 63, 1 }, { 65, 2 }, { 67, 2 }, { 69, 3 }, { 75, 3 } };
            // Out of order: m (stalls), d, q (stalls), m, q.
            int[,] outOfOrder = { { 81, 0 }, { 83, 1 }, { 85, 1 }, { 87, 2 }, { 89, 3 } };
            foreach (int[,] table in new[] { inOrder, outOfOrder })
                for (int i = 0; i < table.GetLength(0); ++i)
                    Check.Equal(table[i, 1], seen[table[i, 0]], "key index after frame " + table[i, 0]);
            Check.Equal(0, MainMenuScreen.AdvanceKeyIndex("", 0), "no sequence set: nothing advances");
        }
    }
}

namespace GameSelfTest
{
    // The shared pointer update on replayed touches (GameSelfTest.replay):
    // a full-screen button under the central camera (320 units high on the
    // 480 x 320 screen, so screen (x, y) is world (x - 240, y - 160)).
    public static class PointerCases
    {
        [Case]
        static IEnumerator TwoFingersCastThroughTheirAverage()
        {
            Check.True(Time.frameCount < 145, "the earlier cases ended by frame 145, at " + Time.frameCount);
            GameObject core = GameObject.Find(GameNames.ControllerObjectName);
            PointerState pointer = ScreenScaffold.FindPointer(core.transform);
            Texture white = ScreenScaffold.FindLibrary().GetTexture("whiteTexture");
            SpriteButton button = new SpriteButton("pointer case button", white, 1, 0f, 0f, 360f, 0);
            button.SetMainQuad(new SpriteFrame(new Vector2(480f, 320f), new Vector2(0f, 0f),
                                                              new Vector2(1f, 1f), new Color(1f, 1f, 1f, 1f),
                                                              0f, 1f, 1f, 0f), 0f);
            button.AddMeshCollider();
            button.RebuildMesh();
            pointer.ClearCapture();
            while (Time.frameCount < 155)
            {
                ScreenScaffold.UpdatePointer(pointer, core);
                yield return null;
            }
            Check.True(pointer.buttonDown, "two fingers down");
            Check.True(pointer.hasHit, "the averaged ray hits the button");
            Check.Near(new Vector3(-40f, 40f, 360f), pointer.hit.point, 0.5f, "cast through the fingers' average");
            Check.Equal(SpriteButton.Pressed, button.pressState, "pressed under the average");
            while (Time.frameCount <= 165)
            {
                ScreenScaffold.UpdatePointer(pointer, core);
                yield return null;
            }
            Check.Equal("pointer case button", pointer.ClearCapture(), "released inside: a click");
            button.Destroy();
        }
    }
}

namespace GameSelfTest
{
    public static class LevelChangeCases
    {
        // The level change fades to black in about a third of a second (ramp
        // speed 3), then asks the loader, which keeps the request pending.
        [Case]
        static IEnumerator FadeThenTheLoaderIsAsked()
        {
            GameObject core = GameObject.Find(GameNames.ControllerObjectName);
            GameObject statsHolder = new GameObject("stats level change");
            PlayerStats stats = (PlayerStats)statsHolder.AddComponent(typeof(PlayerStats));
            GameObject holder = new GameObject("menu level change");
            holder.active = false;
            MainMenuScreen menu = (MainMenuScreen)holder.AddComponent(typeof(MainMenuScreen));
            holder.active = true;
            yield return null;
            menu.Stats = stats;
            menu.Library = ScreenScaffold.FindLibrary();
            menu.Ramps = ScreenScaffold.FindRamps(core.transform);
            GameObject loaderHolder = new GameObject(GameNames.LevelLoaderName);
            LevelLoader loader = (LevelLoader)loaderHolder.AddComponent(typeof(LevelLoader));
            loader.cameraPrefab = GameObject.Find("CameraTemplate");
            loader.overlayTexture = menu.Library.GetTexture("whiteTexture");
            loader.fontTexture = loader.overlayTexture;

            float elapsed = 0f;
            menu.StartCoroutine(menu.LoadLevelWithFade("NoSuchLevel"));
            while (!loader.IsLoading() && elapsed < 2f)
            {
                yield return null;
                elapsed += Time.deltaTime;
            }
            Check.True(loader.IsLoading(), "the loader was asked");
            Check.True(elapsed > 0.33f && elapsed < 0.45f, "asked after the fade, at " + elapsed + " s");
            Object.Destroy(loaderHolder);
            Object.Destroy(GameObject.Find(GameNames.LevelFadeBatchName));
            Object.Destroy(GameObject.Find(GameNames.LevelFadeLabelName));
            Object.Destroy(holder);
            Object.Destroy(statsHolder);
            yield return null;
        }
    }
}

// The level's central flow on the stage scene: each case builds a level with
// a fresh flow at a chosen level index and stored progress, checks what the
// one-frame set-up made, and removes everything it made before the next case.
using System;
using System.Collections;
using System.Collections.Generic;
using System.Globalization;
using ZorvaEngine;
using ZorvaSelfTest;
using Object = ZorvaEngine.Object;

namespace StageSelfTest
{
    public static class Stage
    {
        static HashSet<int> before;
        public static RunLevelIterator flow;

        // The scene's controller (its own start does not run) with its collaborators.
        public static GameController Controller()
        {
            GameController c = CharacterLinks.FindController();
            if (c.stats == null)
            {
                ScreenScaffold.AdoptStats();
                c.FindCollaborators();
                c.resources = ScreenScaffold.FindLibrary();
                c.soundOn = 0;
            }
            return c;
        }

        static string Decimal(int n)
        {
            return n.ToString(CultureInfo.InvariantCulture);
        }

        public static string Key(int level, string suffix)
        {
            return GameNames.StageStatPrefix + Decimal(level) + suffix;
        }

        // A level built by a new flow's first step, after the given progress
        // is stored; the flow waits at the end of its first pass.
        public static GameController Build(int level, Action<PlayerStats> store)
        {
            GameController c = Controller();
            PlayerStats s = c.stats;
            c.placementSpots.Clear();
            c.healthSegments.Clear();
            c.liveEntities.Clear();
            c.levelWon = c.gameOverStarted = c.holdFlag = false;
            s.NamedValues.Clear();
            s.CheatMode = false;
            s.FlowText = "";
            s.Level = level;
            s.Score = 77;
            s.Counter3 = 1;
            s.Health = 3f;
            s.WaveEscapes = s.WaveDeaths = s.LiveCount = s.WaveSize = s.KillAchievementCounter = s.Kills =
                s.WaveOthers = 9;
            foreach (string name in new[] { "StageExtraBanner" })
                GameObject.Find(name).renderer.enabled = false;
            if (store != null)
                store(s);
            before = new HashSet<int>();
            foreach (Object o in Object.FindObjectsOfType(typeof(GameObject)))
                before.Add(o.GetInstanceID());
            flow = (RunLevelIterator)c.RunLevel();
            Check.True(flow.MoveNext(), "the first step waits");
            return c;
        }

        // Everything the build made goes; the frame after, nothing of it is found.
        public static void Drop(GameController c)
        {
            foreach (Object o in Object.FindObjectsOfType(typeof(GameObject)))
            {
                GameObject g = (GameObject)o;
                if (!before.Contains(g.GetInstanceID()) && g.transform.parent == null)
                    Object.Destroy(g);
            }
            if (c.weaponController != null)
            {
                c.rampUpdater.Remove(c.weaponController.fireRamp);
                c.rampUpdater.Remove(c.weaponController.soundRamp);
                c.weaponController = null;
            }
            flow.Dispose();
        }

        public static bool Shown(SpriteButton button)
        {
            return button.mainQuad.IsVisible();
        }
    }

    public static class SpotCases
    {
        [Case]
        public static IEnumerator EachLocationPlacesItsSpotsAndOtherLevelsNone()
        {
            // Level, location (-1: none), spots.
            int[,] table = { { 3, 0, 11 }, { 100, 0, 11 }, { 105, 5, 11 }, { 36, -1, 0 }, { 99, -1, 0 },
                             { 12, 2, 14 }, { 18, 3, 12 }, { 400, -1, 0 } };
            for (int row = 0; row < table.GetLength(0); ++row)
            {
                int level = table[row, 0], location = table[row, 1], count = table[row, 2];
                GameController c = Stage.Build(level, null);
                RunLevelIterator f = Stage.flow;
                string at = "level " + level + ": ";
                Check.Equal(count, f.placedSpotCount, at + "placed spots");
                Check.Equal(count, c.placementSpots.Count, at + "spot list");
                Vector3[] table0 = f.SpotPositionsOf(location < 0 ? 0 : location);
                for (int i = 0; i < count; ++i)
                {
                    UnitSlot spot = c.placementSpots[i];
                    Check.Equal(GameNames.SpotNamePrefix + i, spot.Marker.name, at + "spot " + i + "'s name");
                    Check.Near(table0[i], spot.Marker.transform.position, 0.001f, at + "spot " + i + "'s place");
                    Check.Near(table0[i], f.placedSpotPositions[i], 0f, at + "recorded point " + i);
                    Check.True(!spot.Marker.renderer.enabled, at + "spot " + i + " hidden");
                    Check.Near(1f, table0[i].y, 0f, at + "ground height");
                }
                Stage.Drop(c);
                yield return null;
            }
            GameController d = Stage.Build(3, null);
            Check.Near(new Vector3(52f, 1f, 29f), Stage.flow.spotPositions0[0], 0f, "location 0's first point");
            Check.Near(new Vector3(1.6f, 1f, 80f), Stage.flow.spotPositions1[1], 0f, "location 1's second point");
            Check.Near(new Vector3(2.4f, 1f, 238f), Stage.flow.spotPositions4[4], 0f, "location 4's fifth point");
            Check.Equal(11, Stage.flow.spotPositions5.Length, "location 5's spots");
            Stage.Drop(d);
            yield return null;
        }
    }

    public static class BuildCases
    {
        [Case]
        public static IEnumerator TheBuildLeavesTheWorldAndTheDisplayReady()
        {
            GameController c = Stage.Build(3, null);
            RunLevelIterator f = Stage.flow;
            PlayerStats s = c.stats;
            WeaponController w = c.weaponController;
            Check.Equal(2, w.heatPerShot, "heat per shot");
            Check.Equal(1, w.heatCooling, "cooling");
            Check.Equal(20, w.heatLimit, "heat limit");
            Check.Near(50f, f.weaponAssets.shotSpeed, 0f, "shot speed");
            Check.Near(50f, w.shotSpeed, 0f, "shot speed handed over");
            Check.True(f.weaponAssets.prefab1 != null && f.weaponAssets.prefab2 != null, "both prefabs");

            GameObject cube = c.hiddenCube;
            Check.Near(new Vector3(3f, 3f, 3f), cube.transform.localScale, 0f, "cube size");
            Check.Near(Vector3.zero, cube.transform.position, 0f, "cube at the origin");
            Check.True(!cube.renderer.enabled, "cube invisible");
            Check.True(cube.GetComponent(GameNames.BoxColliderTypeName) != null, "cube keeps its collider");

            GameObject weapon = GameObject.Find(GameNames.WeaponObjectName);
            Check.True(weapon != null, "the weapon object under its own name");
            Check.Near(new Vector3(-11f, 8.91f, 5.6f), weapon.transform.position, 0.0001f, "weapon place");
            Check.Equal(8, weapon.layer, "weapon layer");
            Check.True(c.weaponTransform == weapon.transform, "the controller keeps the weapon's transform");
            Check.Equal(8, GameObject.Find(GameNames.PlayerModelName).layer, "figure on layer 8");
            Check.Equal(8, GameObject.Find(GameNames.FlashObjectName).layer, "flash on layer 8");
            Check.True(!f.rangeMarker.renderer.enabled, "range marker hidden");
            Check.Equal(21, f.rangeMarker.layer, "range marker layer");
            Check.Near(Vector3.zero, f.rangeMarker.transform.position, 0f, "range marker at the origin");
            Check.True(!f.backdropBatch.meshRenderer.enabled, "backdrop hidden");
            Check.Near(437f, f.backdropBatch.gameObject.transform.localPosition.z, 0f, "backdrop depth");
            Check.Equal(20, f.backdropBatch.gameObject.layer, "backdrop layer");
            Check.True(f.backdropBatch.gameObject.GetComponent(GameNames.MeshColliderTypeName) != null,
                       "backdrop collider");
            Check.True(f.hudMaterial != null && s.LabelMaterial != null && f.hudMaterial != s.LabelMaterial,
                       "two materials");
            Check.True(c.aimCollider != null && f.aimPivot != null && f.cameraObject != null, "the loop's look-ups");
            Check.True(f.frameRateMeter != null, "the meter");

            Check.Equal(5, s.Counter3, "lives");
            Check.Near(140f, s.Health, 0f, "health");
            int[] tallies = { s.WaveEscapes, s.WaveDeaths, s.LiveCount, s.WaveSize, s.KillAchievementCounter, s.Kills,
                              s.WaveOthers };
            Check.Equal("0,0,0,0,0,0,0", string.Join(",", Array.ConvertAll(tallies, t => t.ToString())), "tallies");

            Check.Equal(28, c.healthSegments.Count, "segments");
            HUDQuad first = c.healthSegments[0];
            for (int i = 0; i < 28; ++i)
            {
                HUDQuad q = c.healthSegments[i];
                Check.True(q.GetPosition() == first.GetPosition(), "segment " + i + " on segment 0");
                Check.True(q.GetScale() == new Vector2(2f, 1f), "segment " + i + "'s scale");
                Check.Equal(i == 27, q.IsVisible(), "segment " + i + " shown");
                Check.True(q.frame == ((SpriteAtlas146)c.healthBar).Frames[38 + i], "segment " + i + "'s frame");
            }
            Check.True(c.healthBar.IsLive(), "the bar is live again");

            Check.Equal(GameNames.LivesPrefix + "5", c.livesText.Text, "lives text");
            Check.Equal(GameNames.ScorePrefix + "0", c.scoreText.Text, "score text");
            Check.True(!c.captionText1.HolderRenderer.enabled && !c.captionText2.HolderRenderer.enabled, "captions");
            Check.True(f.weaponTabSelected.mainQuad.frame == f.weaponTabSelected.Frames[0], "weapon tab frame 0");
            Check.True(f.upgradeTabButton.mainQuad.frame == f.upgradeTabButton.Frames[6], "upgrade tab frame 6");
            Check.True(Stage.Shown(f.weaponTabSelected) && Stage.Shown(f.upgradeTabButton), "tabs shown");
            Check.True(!Stage.Shown(f.weaponTabButton) && !Stage.Shown(f.upgradeTabSelected), "other looks hidden");
            Check.True(Stage.Shown(f.pauseButton), "pause button");
            Check.Near(new Vector3(0f, 10000f, 0f), f.upgradePanel.transform.position, 0f, "upgrade panel away");
            Check.True(c.upgrade1Buttons[0].gameObject.transform.parent == f.upgradePanel.transform, "on its panel");
            Check.True(c.weapon5Buttons[0].gameObject.transform.parent == f.weaponPanel.transform, "weapon panel");
            // The first pass's upkeep sizes the gauge by the heat: none yet.
            Check.True(c.heatBar.GetScale() == new Vector2(0.5f, 0f), "heat gauge empty after the first pass");
            Check.True(c.heatBar.GetPivot() == new Vector2(0f, 100f), "heat bar pivot");
            Stage.Drop(c);
            yield return null;
        }

        static int ShownIn(SpriteButton[] group)
        {
            int n = 0;
            foreach (SpriteButton b in group)
                if (Stage.Shown(b))
                    ++n;
            return n;
        }

        [Case]
        public static IEnumerator LevelLocksHideWhatTheLevelHasNotUnlocked()
        {
            GameController c = Stage.Build(0, null);
            Check.Equal(1, ShownIn(c.weapon2Buttons), "level 0: weapon 2 shows");
            Check.True(Stage.Shown(c.weapon2Buttons[1]), "level 0: weapon 2 selected");
            SpriteButton[][] hidden = { c.weapon3Buttons, c.weapon4Buttons, c.weapon5Buttons, c.upgrade1Buttons,
                                        c.upgrade2Buttons, c.upgrade3Buttons, c.upgrade4Buttons };
            for (int g = 0; g < hidden.Length; ++g)
                Check.Equal(0, ShownIn(hidden[g]), "level 0: group " + g + " hidden");
            Stage.Drop(c);
            yield return null;
            c = Stage.Build(22, null);
            SpriteButton[][] all = { c.weapon2Buttons, c.weapon3Buttons, c.weapon4Buttons, c.weapon5Buttons,
                                     c.upgrade1Buttons, c.upgrade2Buttons, c.upgrade3Buttons, c.upgrade4Buttons };
            for (int g = 0; g < all.Length; ++g)
                Check.Equal(1, ShownIn(all[g]), "level 22: group " + g + " shows one look");
            Stage.Drop(c);
            yield return null;
        }
    }

    public static class LocationCases
    {
        static GameObject Placed(int k)
        {
            return GameObject.Find(GameNames.LocationObjectNames[k]);
        }

        [Case]
        public static IEnumerator LocationObjectsFollowTheStoredCounters()
        {
            GameController c = Stage.Build(6, s => {
                for (int k = 1; k <= 3; ++k)
                    s.SetCounter(Stage.Key(6, k == 1 ? GameNames.StartObjective1Suffix
                                            : k == 2 ? GameNames.StartObjective2Suffix : GameNames.StartObjective3Suffix), 0);
            });
            Check.Near(new Vector3(111f, 6f, 230f), Placed(0).transform.position, 0.001f, "level 6: first");
            Check.Near(new Vector3(-102f, 6f, 47f), Placed(1).transform.position, 0.001f, "level 6: second");
            Check.Near(new Vector3(-103f, 6f, 216f), Placed(2).transform.position, 0.001f, "level 6: third");
            Check.Near(163f, Placed(1).transform.eulerAngles.y, 0.01f, "second turned");
            Stage.Drop(c);
            yield return null;
            c = Stage.Build(7, s => s.SetCounter(Stage.Key(7, GameNames.StartObjective2Suffix), 0));
            Check.True(Placed(0) != null && Placed(2) != null, "level 7: first and third");
            Check.True(Placed(1) == null, "level 7: not the second");
            Check.Equal(1, Stage.flow.placeCounter1, "a missing counter reads 1");
            Stage.Drop(c);
            yield return null;
            c = Stage.Build(1, null);
            for (int k = 0; k < 3; ++k)
                Check.Near(new Vector3(10000f, 0f, 0f), Placed(k).transform.position, 0f, "level 1: away " + k);
            Stage.Drop(c);
            yield return null;
            c = Stage.Build(3, null);
            Check.Near(new Vector3(72f, 6f, 135f), Placed(0).transform.position, 0.001f, "level 3: in place");
            Stage.Drop(c);
            yield return null;
            // Level, aim height locked.
            int[,] locks = { { 102, 1 }, { 12, 0 }, { 17, 0 }, { 18, 1 }, { 11, 1 } };
            for (int row = 0; row < locks.GetLength(0); ++row)
            {
                c = Stage.Build(locks[row, 0], null);
                Check.Equal(locks[row, 1] == 1, c.weaponController.aimHeightLock, "level " + locks[row, 0] + "'s lock");
                if (locks[row, 0] == 102)
                    Check.True(Placed(0) == null && Placed(1) == null && Placed(2) == null, "level 102: none");
                Stage.Drop(c);
                yield return null;
            }
        }
    }

    public static class StartCases
    {
        static bool Hits(Vector3 from, Vector3 direction)
        {
            RaycastHit hit;
            return Physics.Raycast(from, direction, out hit, 200f);
        }

        [Case]
        public static IEnumerator ScoreLivesAndUnitsCarryOverWithinALocation()
        {
            GameController c = Stage.Build(6, null);
            Check.Equal(0, c.stats.Score, "level 6: score");
            Check.Equal(5, c.stats.Counter3, "level 6: lives");
            Check.True(c.placementSpots.TrueForAll(spot => spot.Unit == null && !spot.Occupied), "level 6: no unit");
            Stage.Drop(c);
            yield return null;

            c = Stage.Build(9, s => {
                s.SetCounter(Stage.Key(9, GameNames.StartScoreSuffix), 240);
                s.SetCounter(Stage.Key(7, GameNames.StageLivesSuffix), 1);
                s.SetCounter(Stage.Key(10, GameNames.StageLivesSuffix), 2);
                s.SetCounter(Stage.Key(9, GameNames.StageLivesSuffix), 3);
            });
            Check.Equal(240, c.stats.Score, "level 9: carried score");
            Check.Equal(2, c.stats.Counter3, "level 9: lives, its own losses left out");
            Check.Equal(2, c.stats.StageStartLives, "lives at the start");
            Check.Equal(GameNames.LivesPrefix + "2", c.livesText.Text, "level 9: lives text");
            Check.Equal(GameNames.ScorePrefix + "240", c.scoreText.Text, "level 9: score text");
            Stage.Drop(c);
            yield return null;

            c = Stage.Build(8, s => {
                s.SetCounter(Stage.Key(8, GameNames.StartSlotKindSuffix) + "4", 2);
                s.SetCounter(Stage.Key(8, GameNames.StartSlotLevelSuffix) + "4", 3);
                s.SetCounter(Stage.Key(8, GameNames.StartSlotKindSuffix) + "6", 5);
                s.SetCounter(Stage.Key(8, GameNames.StartSlotLevelSuffix) + "6", 1);
            });
            UnitSlot spot4 = c.placementSpots[4];
            Check.True(spot4.Unit is SlowingUnit, "spot 4: a slowing unit");
            Check.Equal(GameNames.UnitNamePrefixes[1] + "4", spot4.Unit.unitName, "its name");
            Check.Equal(3, spot4.Unit.level, "its level");
            Check.True(spot4.Occupied, "spot 4 occupied");
            Check.Equal(2, c.stats.IntArray1[4], "kind recorded");
            Check.Equal(3, c.stats.IntArray2[4], "level recorded");
            Check.Equal(5, c.stats.IntArray1[6], "kind 5 recorded");
            Check.True(c.placementSpots[6].Unit == null && !c.placementSpots[6].Occupied, "kind 5 places nothing");
            Check.Equal(0, c.stats.IntArray1[5], "others cleared");
            yield return null;
            // The unit's touch capsule is collapsed: a side ray at its foot passes.
            Vector3 at = Stage.flow.placedSpotPositions[4];
            Check.True(!Hits(at + new Vector3(50f, 0.5f, 0.5f), new Vector3(-1f, 0f, 0f)), "capsule 0 x 0");
            Stage.Drop(c);
            yield return null;

            c = Stage.Build(102, s => s.SetCounter(Stage.Key(102, GameNames.StartScoreSuffix), 500));
            Check.Equal(0, c.stats.Score, "level 102: score");
            Check.Equal(5, c.stats.Counter3, "level 102: lives");
            Check.True(GameObject.Find("StageExtraBanner").renderer.enabled, "level 102: tagged objects on");
            Check.Equal(2, Stage.flow.taggedObjects.Length, "both tagged objects found, the bare one skipped");
            Stage.Drop(c);
            yield return null;

            c = Stage.Build(400, null);
            Check.Equal(0, c.stats.Score, "level 400: score");
            Check.Equal(5, c.stats.Counter3, "level 400: lives");
            Check.True(!GameObject.Find("StageExtraBanner").renderer.enabled, "level 400: tagged objects untouched");
            Stage.Drop(c);
            yield return null;

            // More lives lost than a location has: none left, never below.
            c = Stage.Build(13, s => {
                s.SetCounter(Stage.Key(12, GameNames.StageLivesSuffix), 3);
                s.SetCounter(Stage.Key(14, GameNames.StageLivesSuffix), 2);
                s.SetCounter(Stage.Key(17, GameNames.StageLivesSuffix), 2);
            });
            Check.Equal(0, c.stats.Counter3, "lives at 7 lost");
            Check.Equal(GameNames.LivesPrefix + "0", c.livesText.Text, "lives text at 7 lost");
            Stage.Drop(c);
            yield return null;
        }

        [Case]
        public static IEnumerator TheDeveloperKeyCStartsTheScoreAt10000()
        {
            for (int frame = 0; frame < 10 && !Input.GetKey(KeyCode.C); ++frame)
                yield return null;
            Check.True(Input.GetKey(KeyCode.C), "C is held");
            GameController c = Stage.Build(9, s => {
                s.SetCounter(Stage.Key(9, GameNames.StartScoreSuffix), 240);
                s.CheatMode = true;
            });
            Check.Equal(10000, c.stats.Score, "developer score");
            Check.Equal(GameNames.ScorePrefix + "10000", c.scoreText.Text, "shown");
            Stage.Drop(c);
            yield return null;
            c = Stage.Build(9, s => s.SetCounter(Stage.Key(9, GameNames.StartScoreSuffix), 240));
            Check.Equal(240, c.stats.Score, "without the developer keys C does nothing");
            Stage.Drop(c);
            yield return null;
        }
    }

    // An entity that only records the damage it takes.
    public class RecordingEntity : EntityBase
    {
        public static List<string> Hits = new List<string>();

        public RecordingEntity(string name) : base(name) { }

        public override void TakeDamage(float amount)
        {
            Hits.Add(name + ":" + amount.ToString(CultureInfo.InvariantCulture));
        }
    }

    public static class LoopCases
    {
        // Frames until the key goes down (the replay presses it once).
        static bool Waiting(KeyCode key, ref int frames)
        {
            if (Input.GetKeyDown(key))
                return false;
            Check.True(++frames < 260, key + " goes down");
            return true;
        }

        [Case]
        public static IEnumerator DeveloperKeysNPAndQ()
        {
            GameController c = Stage.Build(3, s => s.CheatMode = true);
            RunLevelIterator f = Stage.flow;
            RecordingEntity.Hits.Clear();
            RecordingEntity first = new RecordingEntity("first"), second = new RecordingEntity("second");
            c.liveEntities.Add(first);
            c.liveEntities.Add(second);
            c.stats.Score = 5;
            c.scoreText.SetText(GameNames.ScorePrefix + "5");
            int frames = 0;
            while (Waiting(KeyCode.N, ref frames))
                yield return null;
            f.MoveNext();
            Check.Equal(10000, c.stats.Score, "N: score");
            Check.Equal(GameNames.ScorePrefix + "5", c.scoreText.Text, "N leaves the score text");
            Check.Equal("first:1000000,second:1000000", string.Join(",", RecordingEntity.Hits.ToArray()), "N: hits");
            while (Waiting(KeyCode.P, ref frames))
                yield return null;
            f.MoveNext();
            Check.Near(0.001f, second.speedFactor, 0f, "P: all but stopped");
            Check.Near(0f, second.animationSpeed, 0f, "P: animations paused");
            Check.True(!c.levelWon, "not won yet");
            c.stats.Flag1 = c.stats.Defeated = true;
            while (Waiting(KeyCode.Q, ref frames))
                yield return null;
            f.MoveNext();
            Check.True(c.levelWon && c.gameOverStarted, "Q: the level is won");
            Check.True(!c.stats.Flag1 && !c.stats.Defeated, "Q: the level flags cleared");
            f.MoveNext();
            Check.Near(0.001f, first.speedFactor, 0f, "nothing resumes the enemies");
            c.liveEntities.Clear();
            Stage.Drop(c);
            yield return null;
        }

        [Case]
        public static IEnumerator APendingMessageIsWaitedForThenClearedAndThePassGoesOn()
        {
            GameController c = Stage.Build(3, null);
            RunLevelIterator f = Stage.flow;
            c.stats.FlowText = "hold the road";
            Check.True(f.MoveNext(), "waits for the message");
            Check.Equal(RunLevelIterator.MessageWait, f.state, "the message wait");
            Check.True(f.Current is Coroutine, "on the message box");
            Check.Equal(1, f.logPassCounter, "the pass waits before the developer keys");
            Check.Equal("hold the road", c.stats.FlowText, "kept while shown");
            Check.True(f.MoveNext(), "goes on");
            Check.Equal("", c.stats.FlowText, "cleared");
            Check.Equal(2, f.logPassCounter, "the same pass went on");
            Check.Equal(RunLevelIterator.PassWait, f.state, "to its end");
            c.StopAllCoroutines();
            Stage.Drop(c);
            yield return null;
        }

        [Case]
        public static IEnumerator MissingPartsAreSkippedAndTheRestIsBuilt()
        {
            GameController c = Stage.Controller();
            GameObject pivot = GameObject.Find(GameNames.AimPivotName);
            GameObject surface = GameObject.Find(GameNames.AimSurfaceName);
            pivot.name = "pivot elsewhere";
            surface.name = "surface elsewhere";
            GameObject marker = c.resources.GetPrefab(GameNames.RangeMarkerPrefabName);
            c.resources.Prefabs.Remove(GameNames.RangeMarkerPrefabName);
            try
            {
                c = Stage.Build(3, null);
                Check.True(Stage.flow.aimPivot == null && c.aimCollider == null, "no pivot, no aim surface");
                Check.True(Stage.flow.rangeMarker == null, "no range marker");
                Check.Equal(11, c.placementSpots.Count, "the spots");
                Check.Equal(GameNames.ScorePrefix + "0", c.scoreText.Text, "the level start");
                Check.Equal(RunLevelIterator.PassWait, Stage.flow.state, "the first pass");
            }
            finally
            {
                pivot.name = GameNames.AimPivotName;
                surface.name = GameNames.AimSurfaceName;
                c.resources.Prefabs[GameNames.RangeMarkerPrefabName] = marker;
            }
            Stage.Drop(c);
            yield return null;
        }

        [Case]
        public static IEnumerator TheFlowWaitsBetweenPassesHoldsAndEnds()
        {
            GameController c = Stage.Build(3, null);
            RunLevelIterator f = Stage.flow;
            Check.Equal(RunLevelIterator.PassWait, f.state, "the first pass's wait");
            Check.True(f.Current is WaitForSeconds, "0.03 s");
            Check.Equal(1, f.logPassCounter, "one pass");
            c.holdFlag = true;
            for (int i = 0; i < 10; ++i)
            {
                Check.True(f.MoveNext(), "held " + i);
                Check.Equal(RunLevelIterator.HoldWait, f.state, "hold wait " + i);
                Check.True(f.Current == null, "one frame " + i);
            }
            Check.Equal(1, f.logPassCounter, "no pass while held");
            c.holdFlag = false;
            Check.True(f.MoveNext(), "runs again");
            Check.Equal(RunLevelIterator.PassWait, f.state, "a full pass");
            Check.Equal(2, f.logPassCounter, "the second pass");
            // The frame-rate line (the counter starting again) on passes 101, 202 and 303.
            List<int> logged = new List<int>();
            for (int pass = 3; pass <= 303; ++pass)
            {
                f.MoveNext();
                if (f.logPassCounter == 0)
                    logged.Add(pass);
            }
            Check.Equal("101,202,303", string.Join(",", logged.ConvertAll(p => p.ToString()).ToArray()), "log passes");
            Check.Throws<NotSupportedException>(() => f.Reset(), null, "Reset refused");
            f.Dispose();
            Check.True(!f.MoveNext(), "ended after Dispose");
            Check.True(!f.MoveNext(), "and stays ended");
            Stage.Drop(c);
            yield return null;
        }
    }
}

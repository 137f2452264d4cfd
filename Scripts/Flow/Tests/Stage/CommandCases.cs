// The commands of a pass on the stage scene: each case builds a level, puts a
// control's name where the last touch leaves it and runs one pass of the flow.
using System.Collections;
using System.Collections.Generic;
using ZorvaEngine;
using ZorvaSelfTest;

namespace StageSelfTest
{
    public static class CommandCases
    {
        // One pass after a touch that captured the name.
        static void Press(GameController c, string name)
        {
            c.pointerState.SetCapture(name);
            Check.True(Stage.flow.MoveNext(), "a pass after " + name);
        }

        static GameController WithUnit(int level, int slot, int kind, int upgrades, int score)
        {
            GameController c = Stage.Build(level, s => {
                s.SetCounter(Stage.Key(level, GameNames.StartSlotKindSuffix) + slot, kind);
                s.SetCounter(Stage.Key(level, GameNames.StartSlotLevelSuffix) + slot, upgrades);
            });
            c.stats.Score = score;
            c.selectedSpot = c.placementSpots[slot];
            c.spotIndex = slot;
            return c;
        }

        // The choice and the panel go back to a level's start for later cases.
        static void Finish(GameController c)
        {
            c.upgradePanelShown = false;
            c.selectedSpot = null;
            c.spotIndex = 0;
            c.SelectedKind = 0;
            Stage.Drop(c);
        }

        // A side ray at the unit's foot meets its touch capsule.
        static bool Touchable(UnitBase unit)
        {
            Vector3 at = unit.model.transform.position + new Vector3(50f, 5f, 0f);
            RaycastHit hit;
            return unit.hitCollider.Raycast(new Ray(at, new Vector3(-1f, 0f, 0f)), out hit, 200f);
        }

        [Case]
        public static IEnumerator TheTableKnowsThirteenNamesAndNothingElse()
        {
            GameController c = Stage.Controller();
            string[] names = {
                GameNames.WeaponTabButtonName, GameNames.UpgradeTabButtonName, GameNames.WeaponButtonNames2[0],
                GameNames.WeaponButtonNames4[0], GameNames.WeaponButtonNames3[0], GameNames.WeaponButtonNames5[0],
                GameNames.SellButtonName, GameNames.UpgradeButtonName, GameNames.UpgradeButtonNames1[0],
                GameNames.UpgradeButtonNames2[0], GameNames.UpgradeButtonNames3[0],
                GameNames.UpgradeButtonNames4[0], GameNames.PauseButtonName,
            };
            for (int i = 0; i < names.Length; ++i)
                Check.Equal(i, c.CommandOf(names[i]), names[i]);
            Check.Equal(13, GameController.commandMap.Count, "thirteen entries");
            foreach (string other in new[] { null, "", GameNames.WeaponTabSelectedName,
                                             GameNames.UpgradeTabSelectedName, GameNames.UpgradeLockedName,
                                             GameNames.UpgradeButtonNames4[1], GameNames.WeaponButtonNames2[2] })
                Check.Equal(-1, c.CommandOf(other), "no command: " + (other ?? "null"));
            yield return null;
        }

        [Case]
        public static IEnumerator TheTabsSwitchPanelsUnitCollidersAndEndAChoice()
        {
            GameController c = WithUnit(8, 4, 2, 0, 100);
            RunLevelIterator f = Stage.flow;
            UnitBase unit = c.placementSpots[4].Unit;
            Press(c, GameNames.UpgradeTabButtonName);
            Check.Equal(1, f.lastCommand, "command 1");
            Check.True(c.upgradePanelShown, "upgrade panel shown");
            Check.Equal(Vector3.zero, f.upgradePanel.transform.position, "upgrade panel at the origin");
            Check.Equal(new Vector3(0f, 10000f, 0f), f.weaponPanel.transform.position, "weapon panel away");
            Check.True(Stage.Shown(f.upgradeTabSelected) && !Stage.Shown(f.upgradeTabButton), "upgrade tab current");
            Check.True(!Stage.Shown(f.weaponTabSelected) && Stage.Shown(f.weaponTabButton), "weapon tab touchable");
            yield return null;
            Check.True(Touchable(unit), "the unit can be touched");
            Check.True(!c.placementSpots[0].Marker.renderer.enabled, "free markers stay hidden");
            Check.True(Stage.Shown(c.upgrade2Buttons[0]), "kind 2 affordable at 100");
            Check.True(!Stage.Shown(c.upgrade3Buttons[0]) && !Stage.Shown(c.upgrade3Buttons[2]), "kind 3 not yet unlocked");

            // A chosen unit's buttons and the ring go with the switch back.
            c.spotActionButton1 = f.Button(GameNames.SellButtonName, 0, 0f, 0f, 10);
            f.rangeMarker.renderer.enabled = true;
            c.captionText1.GameObject.renderer.enabled = true;
            Press(c, GameNames.UpgradeTabSelectedName);
            Check.Equal(-1, f.lastCommand, "the current tab is no command");
            Check.True(c.upgradePanelShown, "still the upgrade panel");
            Press(c, GameNames.WeaponTabButtonName);
            Check.Equal(0, f.lastCommand, "command 0");
            Check.True(!c.upgradePanelShown, "weapon panel shown");
            Check.Equal(Vector3.zero, f.weaponPanel.transform.position, "weapon panel at the origin");
            Check.Equal(new Vector3(0f, 10000f, 0f), f.upgradePanel.transform.position, "upgrade panel away");
            Check.True(c.spotActionButton1 == null, "the action button destroyed");
            Check.True(!f.rangeMarker.renderer.enabled, "ring hidden");
            Check.True(!c.captionText1.GameObject.renderer.enabled, "caption hidden");
            yield return null;
            Check.True(!Touchable(unit), "the unit's collider collapsed");
            Press(c, "");
            Check.Equal(-1, f.lastCommand, "no touch, no command");
            Finish(c);
            yield return null;
        }

        [Case]
        public static IEnumerator HealthIsCappedAndShowsOneSegment()
        {
            float[][] table = { new[] { 100f, 140f, 27f }, new[] { 50f, 120f, 24f } };
            foreach (float[] row in table)
            {
                GameController c = Stage.Build(3, null);
                c.stats.Score = 100;
                c.stats.Health = row[0];
                Press(c, GameNames.UpgradeButtonNames4[0]);
                Check.Equal(row[1], c.stats.Health, "health from " + row[0]);
                Check.Equal(75, c.stats.Score, "the price paid");
                Check.Equal(GameNames.ScorePrefix + "75", c.scoreText.Text, "score text");
                for (int k = 0; k < GameController.HealthSegmentCount; ++k)
                    Check.Equal(k == (int)row[2], c.healthSegments[k].IsVisible(), "segment " + k + " from " + row[0]);
                Finish(c);
                yield return null;
            }
        }

        [Case]
        public static IEnumerator SellingAndUpgradingTheChosenUnit()
        {
            GameController c = WithUnit(8, 4, 1, 2, 10);
            UnitSlot slot = c.placementSpots[4];
            int value = slot.Unit.GetSellValue();
            Check.Equal(75, value, "a level-2 gun unit's sale value");
            Press(c, GameNames.SellButtonName);
            Check.Equal(85, c.stats.Score, "the sale value added");
            Check.Equal(GameNames.ScorePrefix + "85", c.scoreText.Text, "score text");
            Check.True(!slot.Occupied, "the slot is free");
            Check.True(slot.Unit != null, "its unit reference kept");
            Check.True(slot.Marker.renderer.enabled, "its marker shown");
            Check.Equal(0, c.stats.IntArray1[4], "kind cleared");
            Check.Equal(0, c.stats.IntArray2[4], "level cleared");
            Finish(c);
            yield return null;

            c = WithUnit(8, 4, 1, 0, 100);
            RunLevelIterator f = Stage.flow;
            f.rangeMarker.transform.localScale = new Vector3(75f, 75f, 75f);
            int price = c.placementSpots[4].Unit.GetUpgradePrice();
            Press(c, GameNames.UpgradeButtonName);
            Check.Equal(1, c.placementSpots[4].Unit.level, "upgraded");
            Check.Equal(100 - price, c.stats.Score, "its price paid");
            Check.Equal(1, c.stats.IntArray2[4], "level recorded");
            Check.Equal(new Vector3(100f, 100f, 100f), f.rangeMarker.transform.localScale, "ring 75 to 100");
            Finish(c);
            yield return null;
        }

        [Case]
        public static IEnumerator AKindShowsTheFreeMarkersWhenTheScoreAllows()
        {
            foreach (int score in new[] { 40, 39 })
            {
                GameController c = WithUnit(8, 4, 2, 0, score);
                Press(c, GameNames.UpgradeTabButtonName);
                Press(c, GameNames.UpgradeButtonNames3[0]);
                Check.Equal(2, c.SelectedKind, "kind 3 chosen at " + score);
                Check.Equal(score >= 40, c.placementSpots[0].Marker.renderer.enabled, "free marker at " + score);
                Check.True(!c.placementSpots[4].Marker.renderer.enabled, "an occupied slot's marker stays hidden");
                Finish(c);
                yield return null;
            }
        }
    }

    // An enemy that records its updates; it can finish itself and bring a
    // new enemy in during its update.
    public class TurnEntity : EntityBase
    {
        public static List<string> Updates = new List<string>();
        public bool finishOnUpdate;
        public TurnEntity bringIn;

        public TurnEntity(string name) : base(name)
        {
            model = new GameObject(name);
        }

        public override void Update()
        {
            Updates.Add(name);
            if (finishOnUpdate)
                finished = true;
            if (bringIn != null)
            {
                CharacterLinks.FindController().enemyQueue.Add(bringIn);
                bringIn = null;
            }
        }
    }

    // An entity of the plain kind's first steps, hidden (no model), that
    // counts its updates and notes the turn it came into view.
    public class WaitingEntity : EntityBase
    {
        public int updates;
        public int shownAt = -1;
        public static int turn;

        public WaitingEntity(string name, float delay) : base(name)
        {
            spawnDelay = delay;
            PointSet path = new PointSet("waiting path");
            for (int i = 0; i < 4; ++i)
                path.Points.Add(new Vector3(10f * i, 0f, 0f));
            paths.Add(path);
        }

        public override void Update()
        {
            ++updates;
            if (shownAt < 0 && AppearWhenDue(false))
                shownAt = turn;
        }
    }

    public static class TurnCases
    {
        [Case]
        public static IEnumerator TheAimPointAndThePivot()
        {
            GameController c = Stage.Build(3, null);
            RunLevelIterator f = Stage.flow;
            c.weaponTransform.localPosition = new Vector3(-11f, 8.91f, 5.6f);
            Check.Near(new Vector3(0f, 43.69f, 195.17f), f.CorrectAim(new Vector3(-11f, 2f, 24.9f)), 0.01f, "z 24.9");
            Check.Near(new Vector3(-11f, 7.41f, 25f), f.CorrectAim(new Vector3(-11f, 2f, 25f)), 0.001f, "z 25 kept");
            Check.True(f.aimPivot != null, "the scene's aim pivot");
            f.aimPivot.eulerAngles = new Vector3(10f, 0f, 5f);
            f.aimHit.point = new Vector3(60f, 0f, 120f);
            for (int i = 0; i < 4; ++i)
            {
                float before = f.aimPivot.eulerAngles.y;
                f.Aim(true);
                Vector3 e = f.aimPivot.eulerAngles;
                Check.Near(10f, e.x, 0.01f, "pitch kept " + i);
                Check.Near(5f, e.z, 0.01f, "roll kept " + i);
                Check.True(Mathf.Abs(e.y - before) > 0.1f, "turned " + i);
            }
            c.upgradePanelShown = true;
            Vector3 held = f.aimPivot.eulerAngles;
            f.Aim(true);
            Check.Near(held, f.aimPivot.eulerAngles, 0.001f, "no turn in build mode");
            Check.Near(60f, c.weaponController.aimPoint.x, 0.001f, "the target still set");
            c.upgradePanelShown = false;
            Stage.Drop(c);
            yield return null;
        }

        [Case]
        public static IEnumerator RemovalNewEnemiesAndTheWaveEnd()
        {
            GameController c = Stage.Build(3, null);
            RunLevelIterator f = Stage.flow;
            TurnEntity.Updates.Clear();
            TurnEntity a = new TurnEntity("a"), b = new TurnEntity("b"), late = new TurnEntity("late");
            a.finishOnUpdate = true;
            a.bringIn = late;
            c.liveEntities.Clear();
            c.liveEntities.Add(a);
            c.liveEntities.Add(b);
            c.stats.LiveCount = 2;
            c.stats.WaveSize = 10;
            c.stats.WaveDeaths = c.stats.WaveEscapes = c.stats.WaveOthers = 0;
            // The build's own pass found an empty wave list and no wave: start afresh.
            c.nextWavePending = c.gameOverStarted = false;
            f.EndOfTurn();
            Check.Equal("a,b", string.Join(",", TurnEntity.Updates.ToArray()), "the first turn's updates");
            Check.True(!c.liveEntities.Contains(a), "the finished enemy removed in its turn");
            Check.Equal(1, c.stats.LiveCount, "live count");
            Check.True(c.liveEntities.Contains(late) && c.enemyQueue.Count == 0, "the new enemy joins");
            f.EndOfTurn();
            Check.Equal("a,b,b,late", string.Join(",", TurnEntity.Updates.ToArray()), "updated from the next turn");
            yield return null;
            Check.True(GameObject.Find("a") == null, "its model destroyed");

            // Two downs at once past the wave size end the wave once.
            c.spawnQueueEmpty = false;
            c.stats.WaveDeaths = 9;
            c.stats.WaveOthers = 2;
            f.EndOfTurn();
            Check.True(c.nextWavePending, "the pause before the next wave");
            Check.True(!c.gameOverStarted, "not the level's end");

            // After the last wave: the won end; a lost level starts nothing more.
            c.nextWavePending = false;
            c.spawnQueueEmpty = true;
            c.stats.Flag1 = true;
            c.stats.Defeated = true;
            c.gameOverStarted = true;
            f.EndOfTurn();
            Check.True(c.stats.Flag1 && c.stats.Defeated && !c.nextWavePending, "nothing after a lost end");
            c.gameOverStarted = false;
            f.EndOfTurn();
            Check.True(!c.stats.Flag1 && !c.stats.Defeated && c.gameOverStarted, "the won end");
            Check.True(!c.nextWavePending, "no wave pause");

            // Cards with hints off are dropped and nothing holds the game.
            c.thirdSetting = 0;
            c.triggerQueue.Add(new QueuedMessage(3));
            c.triggerQueue.Add(new QueuedMessage(4));
            f.EndOfTurn();
            Check.Equal(0, c.triggerQueue.Count, "both dropped");
            Check.True(!c.holdFlag, "not held");
            c.thirdSetting = 1;
            c.liveEntities.Clear();
            c.gameOverStarted = false;
            Stage.Drop(c);
            yield return null;
        }
    }

    public static class WaitingCases
    {
        // Entities that wait unseen for their spawn ramps are passed by in the
        // flow's update walk until the ramp updater has moved their ramps onto
        // their targets, and come into view in the very turn in which an
        // entity updated every turn does: the turn after the one whose poll of
        // the ramp reported its arrival, held ramps waiting for their release.
        // Frames of a fake clock: the updater's advance, then the turn's end.
        [Case]
        public static IEnumerator EntitiesWaitingUnseenAreUpdatedOnlyWhenTheirRampsArrive()
        {
            GameController c = Stage.Build(3, null);
            RunLevelIterator f = Stage.flow;
            const float dt = 1f / 30f;
            float[] delays = { 0f, 0.1f, 0.5f, 1f, 1.7f };
            c.liveEntities.Clear();
            c.stats.WaveSize = 1000;
            c.stats.WaveDeaths = c.stats.WaveEscapes = c.stats.WaveOthers = 0;
            c.nextWavePending = c.gameOverStarted = false;
            List<WaitingEntity> waiting = new List<WaitingEntity>();
            List<ValueRamp> polled = new List<ValueRamp>();
            int[] expected = new int[delays.Length];
            for (int i = 0; i < delays.Length; ++i)
            {
                WaitingEntity e = new WaitingEntity("waiting " + i, delays[i]);
                e.StartOnPath(0);
                waiting.Add(e);
                c.liveEntities.Add(e);
                // What an entity updated every turn polls: the same ramp, made alike.
                polled.Add(c.rampUpdater.CreateRamp(0f, delays[i], 1f));
                expected[i] = -1;
            }
            bool[] arrivalReported = new bool[delays.Length];
            const int turns = 90;
            for (int turn = 0; turn < turns; ++turn)
            {
                WaitingEntity.turn = turn;
                if (turn == 20)
                    c.rampUpdater.HoldAll();
                if (turn == 30)
                    c.rampUpdater.ReleaseAll();
                c.rampUpdater.Advance(dt);
                f.EndOfTurn();
                for (int i = 0; i < delays.Length; ++i)
                    if (expected[i] < 0)
                    {
                        if (arrivalReported[i] && !polled[i].IsRunning())
                            expected[i] = turn;
                        else if (polled[i].IsRunning() && polled[i].Value == polled[i].Target)
                            arrivalReported[i] = true;
                    }
            }
            for (int i = 0; i < delays.Length; ++i)
            {
                WaitingEntity e = waiting[i];
                Check.True(expected[i] > 0 && expected[i] < turns, "the polled ramp " + i + " arrived");
                Check.Equal(expected[i], e.shownAt, "entity " + i + " comes into view in the polling turn");
                Check.True(e.appeared && e.WaitsUnseen == false, "entity " + i + " in view");
                // Waiting: the first update (none for a ramp made at its
                // target) and the one that polls the arrival; then one a turn
                // from the one that shows it.
                Check.Equal((delays[i] > 0f ? 2 : 1) + (turns - e.shownAt), e.updates, "entity " + i + "'s updates");
            }
            foreach (ValueRamp ramp in polled)
                c.rampUpdater.Remove(ramp);
            foreach (WaitingEntity e in waiting)
            {
                c.rampUpdater.Remove(e.timerRamp);
                c.rampUpdater.Remove(e.spawnRamp);
            }
            c.liveEntities.Clear();
            c.stats.OnFieldCount = 0;
            Stage.Drop(c);
            yield return null;
        }
    }

    public static class BuildTapCases
    {
        static void Leave(GameController c)
        {
            c.TouchHandled = false;
            c.SelectedKind = 0;
            c.selectedSpot = null;
            c.ClosePopup();
            Stage.Drop(c);
        }

        [Case]
        public static IEnumerator ATapOnAFreeSpotBuildsTheChosenKind()
        {
            // Kind (0 to 2), score before, score after.
            int[,] rows = { { 1, 100, 60 }, { 1, 40, 0 }, { 2, 50, -35 } };
            for (int row = 0; row < rows.GetLength(0); ++row)
            {
                GameController c = Stage.Build(8, null);
                RunLevelIterator f = Stage.flow;
                c.stats.Score = rows[row, 1];
                c.SelectedKind = rows[row, 0];
                c.placementSpots[3].ShowMarker(true);
                c.TouchHandled = false;
                f.BuildTap(c.placementSpots[3].Name);
                UnitSlot slot = c.placementSpots[3];
                string what = "kind " + (rows[row, 0] + 1) + " at " + rows[row, 1];
                Check.True(slot.Occupied && slot.Unit != null, what + ": built");
                Check.True(rows[row, 0] == 1 ? slot.Unit is SlowingUnit : slot.Unit is MortarUnit, what + ": its kind");
                Check.Equal(rows[row, 2], c.stats.Score, what + ": score");
                Check.Equal(rows[row, 0] + 1, c.stats.IntArray1[3], what + ": slot kind");
                Check.True(!slot.Marker.renderer.enabled, what + ": marker hidden");
                Check.True(c.TouchHandled, what + ": the touch is used");
                Check.Equal(GameNames.ScorePrefix + rows[row, 2], c.scoreText.Text, what + ": score text");
                // A second tap of the same touch does nothing more.
                int before = c.stats.Score;
                f.BuildTap(c.placementSpots[3].Name);
                Check.Equal(before, c.stats.Score, what + ": an occupied spot takes nothing");
                Leave(c);
                yield return null;
            }
        }

        [Case]
        public static IEnumerator TheUnitPopupShowsRingPricesAndButtons()
        {
            GameController c = Stage.Build(8, s => {
                s.SetCounter(Stage.Key(8, GameNames.StartSlotKindSuffix) + "2", 1);
                s.SetCounter(Stage.Key(8, GameNames.StartSlotLevelSuffix) + "2", 0);
            });
            RunLevelIterator f = Stage.flow;
            UnitBase unit = c.placementSpots[2].Unit;
            c.stats.Score = 1000;
            f.BuildTap(unit.unitName);
            Check.True(c.selectedSpot == c.placementSpots[2] && c.spotIndex == 2, "the unit's slot chosen");
            Check.Near(new Vector3(75f, 75f, 75f), f.rangeMarker.transform.localScale, 0.001f, "ring 75 at level 0");
            Check.True(f.rangeMarker.renderer.enabled, "ring shown");
            Check.True(Stage.Shown(c.spotActionButton1) && Stage.Shown(c.spotActionButton2), "sell and upgrade");
            Check.True(!Stage.Shown(c.spotActionButton3), "not locked");
            Check.Equal(GameNames.ScorePrefix + unit.GetSellValue(), c.sellPriceText.Text, "sale price");
            Check.Equal(GameNames.ScorePrefix + unit.GetUpgradePrice(), c.upgradePriceText.Text, "upgrade price");
            Check.Near(new Vector3(123f, -132f, 360f), c.PopupRoot.transform.position, 0.001f, "the pop-up's place");
            unit.Upgrade();
            unit.Upgrade();
            c.TouchHandled = false;
            c.stats.Score = 1;
            f.BuildTap(unit.unitName);
            Check.Near(new Vector3(125f, 125f, 125f), f.rangeMarker.transform.localScale, 0.001f, "125 at level 2");
            Check.True(!Stage.Shown(c.spotActionButton2) && Stage.Shown(c.spotActionButton3), "locked upgrade");
            Check.Equal(GameNames.ScorePrefix + unit.GetUpgradePrice(), c.upgradePriceText.Text, "its price shown");
            Leave(c);
            yield return null;

            c = Stage.Build(1, s => {
                s.SetCounter(Stage.Key(1, GameNames.StartSlotKindSuffix) + "2", 1);
                s.SetCounter(Stage.Key(1, GameNames.StartSlotLevelSuffix) + "2", 0);
            });
            c.stats.Score = 1000;
            Stage.flow.BuildTap(c.placementSpots[2].Unit.unitName);
            Check.True(Stage.Shown(c.spotActionButton1), "level 1: sell");
            Check.True(!Stage.Shown(c.spotActionButton2) && !Stage.Shown(c.spotActionButton3), "level 1: no upgrade");
            Check.True(c.sellPriceText.GameObject.renderer.enabled, "level 1: sale price");
            Check.True(!c.upgradePriceText.GameObject.renderer.enabled, "level 1: no upgrade price");
            Leave(c);
            yield return null;
        }
    }

    public static class WaveEndCases
    {
        [Case]
        public static IEnumerator AWavePauseOfNoTimeWaitsAFrameThenForThePickups()
        {
            GameController c = Stage.Build(3, null);
            BonusDrop drop = new BonusDrop("drop");
            TurnEntity other = new TurnEntity("other");
            c.liveEntities.Clear();
            c.liveEntities.Add(drop);
            c.liveEntities.Add(other);
            c.spawnQueue.Clear();
            c.spawnQueue.Add("");
            c.spawnQueue.Add("");
            c.spawnQueueEmpty = false;
            c.nextWavePending = true;
            // A fallen body of the wave, tagged as the factory tags every character's objects.
            GameObject body = new GameObject("fallen body");
            body.tag = GameNames.CharacterTag;
            IEnumerator pause = c.NextWaveAfter(0f);
            Check.True(pause.MoveNext() && pause.Current == null, "one frame for the clock");
            for (int i = 0; i < 3; ++i)
                Check.True(pause.MoveNext() && pause.Current == null, "a pickup is left " + i);
            Check.Equal(2, c.liveEntities.Count, "the wave kept meanwhile");
            drop.finished = true;
            Check.True(!pause.MoveNext(), "done once the pickup is gone");
            Check.Equal(0, c.liveEntities.Count, "the wave's leftovers cleared");
            Check.Equal(1, c.spawnQueue.Count, "the next wave started");
            Check.True(!c.nextWavePending, "the wave's end can come again");
            c.spawnQueue.Clear();
            yield return null;
            Check.True(body == null, "the wave's fallen body is gone from the field");
            Stage.Drop(c);
            yield return null;
        }

        [Case]
        public static IEnumerator TheLevelEndRecordsTheOutcomeAfterTheLastPickup()
        {
            foreach (bool lost in new[] { false, true })
            {
                GameController c = Stage.Build(6, null);
                BonusDrop drop = new BonusDrop("drop");
                c.liveEntities.Clear();
                c.liveEntities.Add(drop);
                c.stats.Health = 50f;
                c.stats.Counter3 = 2;
                c.stats.Flag1 = true;
                c.stats.Defeated = !lost;
                IEnumerator end = c.LevelEndSequence(lost);
                Check.True(end.MoveNext() && end.Current is WaitForSeconds, "2 s first");
                Check.True(end.MoveNext() && end.Current == null, "waits for the pickup");
                Check.True(c.stats.Flag1, "still in the level");
                // The first objective's object goes before the end; the others are as placed.
                GameObject first = GameObject.Find(GameNames.LocationObjectNames[0]);
                Check.True(first != null, "the first objective's object placed");
                first.name = "gone";
                bool second = GameObject.Find(GameNames.LocationObjectNames[1]) != null;
                bool third = GameObject.Find(GameNames.LocationObjectNames[2]) != null;
                Check.True(second || third, "another objective's object placed");
                drop.finished = true;
                Check.True(!end.MoveNext(), "then ends");
                Check.True(!c.stats.Flag1, "out of the level");
                Check.Equal(lost, c.stats.Defeated, "the outcome");
                Check.True(!c.stats.Objective1Done, "the first objective's object gone");
                Check.Equal(second, c.stats.Objective2Done, "the second as in the scene");
                Check.Equal(third, c.stats.Objective3Done, "the third as in the scene");
                c.liveEntities.Clear();
                Stage.Drop(c);
                yield return null;
            }
        }

        static string Banner(GameController c, string countdown)
        {
            return GameNames.WaveBannerTexts[0] + c.spawnCount + GameNames.WaveBannerTexts[1] + c.spawnPairCount +
                   GameNames.WaveBannerTexts[2] + countdown;
        }

        [Case]
        public static IEnumerator TheBannerCountsTheSecondsBegun()
        {
            GameController c = Stage.Build(3, null);
            c.spawnCount = 2;
            c.spawnPairCount = 5;
            WaveCountdownIterator b = (WaveCountdownIterator)c.WaveCountdown(10f);
            for (int i = 0; i < 17; ++i)
                Check.True(b.MoveNext(), "sliding in " + i);
            Check.Equal(17, b.slideInSteps, "17 steps in");
            Check.Equal(Banner(c, "10"), b.text.Text, "10 at the start");
            List<string> seen = new List<string>();
            foreach (float v in new[] { 9.5f, 9.01f, 8.99f, 8.5f, 7.2f, 3.99f, 1.5f, 0.99f, 0.2f, 0f })
            {
                b.clock.Value = v;
                Check.True(b.MoveNext(), "counting at " + v);
                string shown = b.text.Text.Substring(Banner(c, "").Length);
                if (seen.Count == 0 || seen[seen.Count - 1] != shown)
                    seen.Add(shown);
            }
            Check.Equal("10,9,8,4,2,1", string.Join(",", seen.ToArray()), "the whole seconds begun, never 0");
            int outSteps = 0;
            for (int guard = 0; guard < 100 && b.MoveNext() && b.slideOutSteps > outSteps; ++guard)
                outSteps = b.slideOutSteps;
            Check.Equal(17, b.slideOutSteps, "17 steps out");
            Check.True(!b.MoveNext(), "ended");
            Stage.Drop(c);
            yield return null;

            c = Stage.Build(3, null);
            System.Globalization.CultureInfo culture = System.Threading.Thread.CurrentThread.CurrentCulture;
            try
            {
                System.Threading.Thread.CurrentThread.CurrentCulture = new System.Globalization.CultureInfo("de-DE");
            }
            catch (System.Exception)
            {
            }
            foreach (float given in new[] { 0.5f, 7.5f })
            {
                b = (WaveCountdownIterator)c.WaveCountdown(given);
                b.MoveNext();
                string expected = Banner(c, given == 0.5f ? "0.5" : "7.5");
                Check.Equal(expected, b.text.Text, given + " in the invariant form");
                if (given == 0.5f)
                {
                    b.clock.Value = 0f;
                    for (int guard = 0; guard < 100 && b.slideOutSteps == 0 && b.MoveNext(); ++guard)
                        Check.Equal(expected, b.text.Text, "0.5 kept throughout");
                    Check.True(b.slideOutSteps > 0, "slides out");
                }
                b.clock.Value = 0f;
                for (int guard = 0; guard < 100 && b.MoveNext(); ++guard)
                {
                }
            }
            System.Threading.Thread.CurrentThread.CurrentCulture = culture;
            Stage.Drop(c);
            yield return null;
        }

        [Case]
        public static IEnumerator TheFlamePaysAPointATwentiethAndAHeldButtonBlocksFiring()
        {
            GameController c = Stage.Build(8, null);
            RunLevelIterator f = Stage.flow;
            WeaponController w = c.weaponController;
            c.stats.Health = 100f;
            c.stats.Score = 1;
            c.stats.RunningCost = 1;
            c.flameFuel = 1f;
            w.SelectWeapon(5);
            w.currentWeapon = 5;
            w.phase = 0;
            f.aimHit.point = new Vector3(0f, 0f, 120f);
            for (int turn = 1; turn <= 19; ++turn)
                f.CombatTaps();
            Check.Equal(1, c.stats.Score, "19 turns paid by the first point");
            Check.Equal(5, w.currentWeapon, "the flame still armed");
            f.CombatTaps();
            Check.Equal(0, c.stats.Score, "the 20th turn takes the point");
            Check.Equal(2, w.requestedWeapon, "weapon 2 chosen again");
            Stage.Drop(c);
            yield return null;

            c = Stage.Build(8, null);
            f = Stage.flow;
            w = c.weaponController;
            c.stats.Health = 100f;
            w.SelectWeapon(2);
            w.currentWeapon = 2;
            w.phase = 3;
            f.anyButtonHeld = true;
            f.CombatTaps();
            Check.True(!f.shotFired && w.phase == 3, "held on a button: no shot");
            f.anyButtonHeld = false;
            f.CombatTaps();
            Check.True(f.shotFired && w.phase == 1, "slid off: fires in that turn");
            w.phase = 3;
            f.CombatTaps();
            Check.Equal(3, w.phase, "one shot a touch");
            w.phase = 0;
            Stage.Drop(c);
            yield return null;
        }

        [Case]
        public static IEnumerator ADetonatorHeldHalfASecondBlowsUp()
        {
            foreach (float held in new[] { 0.45f, 0.5f })
            {
                GameController c = Stage.Build(8, null);
                RunLevelIterator f = Stage.flow;
                c.stats.Health = 100f;
                GameObject bomb = GameObject.CreatePrimitive(3);
                bomb.name = GameNames.DetonatorPrefix + "1";
                bomb.transform.position = new Vector3(0f, 0f, 100f);
                RecordingEntity.Hits.Clear();
                RecordingEntity near = new RecordingEntity("near"), far = new RecordingEntity("far"),
                                hidden = new RecordingEntity("hidden");
                near.model = new GameObject("near");
                near.model.transform.position = new Vector3(149.9f, 0f, 100f);
                far.model = new GameObject("far");
                far.model.transform.position = new Vector3(0f, 0f, 250f);
                hidden.model = new GameObject("hidden");
                hidden.model.transform.position = new Vector3(0f, 0f, 101f);
                near.appeared = far.appeared = true;
                c.liveEntities.Clear();
                c.liveEntities.AddRange(new EntityBase[] { near, far, hidden });
                f.HoldDetonator(bomb.name);
                Check.True(c.TouchOnTarget, "the touch is on the detonator");
                c.pressRamp.Value = held;
                f.HoldDetonator(bomb.name);
                string what = "held " + held + " s";
                if (held < 0.5f)
                {
                    Check.True(c.pressRamp != null, what + ": still held");
                    Check.Equal(0, RecordingEntity.Hits.Count, what + ": nobody hurt");
                }
                else
                {
                    Check.True(c.pressRamp == null, what + ": the hold is over");
                    Check.Equal("near:100", string.Join(",", RecordingEntity.Hits.ToArray()),
                                what + ": only the appeared enemy within 150");
                }
                yield return null;
                Check.Equal(held < 0.5f, GameObject.Find(GameNames.DetonatorPrefix + "1") != null, what + ": the detonator");
                c.liveEntities.Clear();
                if (c.pressRamp != null)
                    c.rampUpdater.Remove(c.pressRamp);
                c.pressRamp = null;
                c.pressedTransform = null;
                c.TouchOnTarget = false;
                Stage.Drop(c);
                yield return null;
            }
        }

        // With the highlight material set, a held detonator blinks into it and
        // back; one without a renderer does not blink, and still blows up.
        [Case]
        public static IEnumerator AHeldDetonatorBlinksWhenItCan()
        {
            GameController c = Stage.Build(8, null);
            RunLevelIterator f = Stage.flow;
            GameObject lender = GameObject.CreatePrimitive(3);
            Material highlight = lender.renderer.material;
            Material kept = c.stats.HighlightMaterial;
            c.stats.HighlightMaterial = highlight;
            GameObject drawn = GameObject.CreatePrimitive(3);
            drawn.name = GameNames.DetonatorPrefix + "drawn";
            Material own = drawn.renderer.material;
            string bareName = GameNames.DetonatorPrefix + "bare";
            new GameObject(bareName);
            try
            {
                f.HoldDetonator(drawn.name);
                c.pressRamp.Value = 0.1f;
                f.HoldDetonator(drawn.name);
                Check.True(c.BlinkObject == drawn && c.SavedMaterial == own,
                           "the second half of a blink keeps its own material aside for the highlight");
                c.pressRamp.Value = 0.16f;
                f.HoldDetonator(drawn.name);
                Check.True(c.SavedMaterial == null && drawn.renderer.material == own,
                           "the first half shows its own material again");
                c.rampUpdater.Remove(c.pressRamp);
                c.pressRamp = null;

                f.HoldDetonator(bareName);
                c.pressRamp.Value = 0.1f;
                f.HoldDetonator(bareName);
                Check.True(c.SavedMaterial == null, "nothing to blink without a renderer");
                c.pressRamp.Value = 0.5f;
                f.HoldDetonator(bareName);
                Check.True(c.pressRamp == null, "the hold is over");
                yield return null;
                Check.True(GameObject.Find(bareName) == null, "the detonator without a renderer blew up");
            }
            finally
            {
                c.stats.HighlightMaterial = kept;
                c.pressedTransform = null;
                c.BlinkObject = null;
                c.SavedMaterial = null;
                c.TouchOnTarget = false;
                Object.Destroy(drawn);
                Object.Destroy(lender);
            }
            Stage.Drop(c);
            yield return null;
        }

        [Case]
        public static IEnumerator ThePauseMenuHoldsResumesAndLeaves()
        {
            GameController c = Stage.Build(8, null);
            RunLevelIterator f = Stage.flow;
            RecordingEntity e = new RecordingEntity("paused");
            c.liveEntities.Clear();
            c.liveEntities.Add(e);
            float speed = e.animationSpeed;
            ValueRamp ramp = c.rampUpdater.CreateRamp(0f, 10f, 1f);
            ramp.Value = 3f;
            c.pointerState.SetCapture(GameNames.PauseButtonName);
            Check.True(f.MoveNext(), "the menu opens");
            Check.Equal(RunLevelIterator.PauseMenuWait, f.state, "the flow waits in the menu");
            Check.True(c.holdFlag && ramp.HoldCount > 0, "held");
            Check.Near(0f, e.animationSpeed, 0f, "animations frozen");
            c.pointerState.SetCapture(GameNames.WeaponTabButtonName);
            Check.True(f.MoveNext() && f.state == RunLevelIterator.PauseMenuWait, "other names are ignored");
            c.pointerState.SetCapture(GameNames.CardButtonName);
            Check.True(f.MoveNext(), "resumed");
            Check.Equal(RunLevelIterator.PassWait, f.state, "the pass went on");
            Check.Equal(RunLevelIterator.ResumeEntry, f.pauseChoice, "resume");
            Check.Near(speed, e.animationSpeed, 0f, "animation speed restored");
            Check.True(!c.holdFlag && ramp.HoldCount <= 0, "the upkeep released the hold");
            Check.Near(3f, ramp.Value, 0f, "the ramp where it was");
            Check.True(!c.stats.NamedValuesLoadedA, "not leaving");
            foreach (string choice in new[] { GameNames.RestartButtonName, GameNames.QuitButtonName })
            {
                c.pointerState.SetCapture(GameNames.PauseButtonName);
                f.MoveNext();
                c.pointerState.SetCapture(choice);
                f.MoveNext();
                Check.Equal(RunLevelIterator.PauseEntryOf(choice), f.pauseChoice, choice);
            }
            Check.True(c.stats.NamedValuesLoadedA, "quit marks the way to the menu");
            Check.Near(0f, e.animationSpeed, 0f, "leaving keeps the animations frozen");
            c.stats.NamedValuesLoadedA = false;
            c.rampUpdater.Remove(ramp);
            c.liveEntities.Clear();
            Stage.Drop(c);
            yield return null;
        }
    }

    // Taps on layer-31 objects: the touch ray is cast straight down onto the
    // spot, as the pass's third ray would find it.
    public static class TouchedObjectCases
    {
        static void TouchAt(RunLevelIterator f, Vector3 at)
        {
            RaycastHit hit;
            f.pickupFound = Physics.Raycast(new Ray(at + new Vector3(0f, 100f, 0f), new Vector3(0f, -1f, 0f)), out hit,
                                            float.PositiveInfinity, unchecked((int)0x80000000));
            if (f.pickupFound)
                f.pickupHit = hit;
        }

        static GameObject Cube(string name, Vector3 at, Transform parent)
        {
            GameObject cube = GameObject.CreatePrimitive(3);
            cube.name = name;
            cube.layer = 31;
            cube.transform.position = at;
            if (parent != null)
                cube.transform.parent = parent;
            return cube;
        }

        static GameController Ready()
        {
            GameController c = Stage.Build(8, null);
            c.stats.Health = 100f;
            c.stats.Score = 10;
            c.stats.Kills = 0;
            c.weaponController.phase = 0;
            c.liveEntities.Clear();
            return c;
        }

        static void Leave(GameController c)
        {
            c.TouchOnTarget = false;
            c.liveEntities.Clear();
            if (c.pressRamp != null)
                c.rampUpdater.Remove(c.pressRamp);
            c.pressRamp = null;
            c.pressedTransform = null;
            Stage.Drop(c);
        }

        [Case]
        public static IEnumerator APickupAddsItsValueOnceATouch()
        {
            // Name, score added.
            string[] names = { GameNames.PickupTag + "_coin_25", GameNames.PickupTag + "_gem_-3",
                               GameNames.PickupTag + "_odd", GameNames.PickupTag + "_x_1.5" };
            int[] added = { 25, -3, 0, 0 };
            for (int row = 0; row < names.Length; ++row)
            {
                GameController c = Ready();
                RunLevelIterator f = Stage.flow;
                Vector3 at = new Vector3(300f, 0f, 150f);
                Cube(names[row], at, null);
                TouchAt(f, at);
                Check.True(f.pickupFound, names[row] + ": touched");
                f.CombatTaps();
                Check.Equal(10 + added[row], c.stats.Score, names[row] + ": score");
                Check.Equal(GameNames.ScorePrefix + (10 + added[row]), c.scoreText.Text, names[row] + ": shown");
                Check.Equal(1, c.stats.Kills, names[row] + ": counted");
                Check.True(c.TouchOnTarget, names[row] + ": the touch stays on it");
                c.weaponController.phase = 3;
                f.CombatTaps();
                Check.Equal(10 + added[row], c.stats.Score, names[row] + ": taken once");
                Check.True(!f.shotFired && c.weaponController.phase == 3, names[row] + ": no shot this touch");
                c.weaponController.phase = 0;
                yield return null;
                Check.True(GameObject.Find(names[row]) == null, names[row] + ": gone");
                Leave(c);
                yield return null;
            }
        }

        [Case]
        public static IEnumerator APartEndsItsEntityOrCollectsItsDrop()
        {
            GameController c = Ready();
            RunLevelIterator f = Stage.flow;
            c.stats.WaveDeaths = 0;
            c.stats.WaveSize = 10;
            c.stats.LiveCount = 3;
            c.nextWavePending = c.gameOverStarted = false;

            // An enemy: ended, counted, removed at the end of the turn; the touch goes on.
            TurnEntity enemy = new TurnEntity("partEnemy");
            Vector3 enemyAt = new Vector3(300f, 0f, 150f);
            Cube(GameNames.EntityPartMarker, enemyAt, enemy.model.transform);
            TurnEntity bystander = new TurnEntity("bystander");
            c.liveEntities.Add(enemy);
            c.liveEntities.Add(bystander);
            TouchAt(f, enemyAt);
            f.CombatTaps();
            Check.True(enemy.finished && !bystander.finished, "the touched entity alone ends");
            Check.Equal(1, c.stats.WaveDeaths, "counted as downed");
            Check.True(!c.TouchOnTarget, "a part does not keep the touch");
            f.CombatTaps();
            Check.Equal(1, c.stats.WaveDeaths, "an ended entity is not counted again");
            f.EndOfTurn();
            Check.True(!c.liveEntities.Contains(enemy), "removed in the same turn");

            // A drop on the ground: collected through its damage, which grants its bonus.
            BonusDrop drop = new BonusDrop("partDrop");
            GameObject model = (GameObject)Object.Instantiate(c.resources.GetPrefab(GameNames.SharedModelPrefab),
                                                              new Vector3(-300f, 0f, 150f),
                                                              Quaternion.GetIdentityRotation());
            drop.AttachModel(model, null, null);
            drop.activated = true;
            drop.bonusName = GameNames.BonusNames[6];
            c.liveEntities.Add(drop);
            Renderer crate = model.transform.Find(GameNames.EntityPartMarker).renderer;
            crate.enabled = false;
            TouchAt(f, model.transform.position);
            Check.True(f.pickupFound, "the crate is touched");
            f.CombatTaps();
            Check.True(!drop.finished, "a drop not yet shown is left alone");
            crate.enabled = true;
            f.CombatTaps();
            Check.True(drop.finished, "a shown drop is collected");
            Check.Near(110f, c.stats.Health, 0f, "its bonus granted");
            Check.Equal(1, c.stats.WaveDeaths, "its fall counted it, the tap does not");
            Leave(c);
            yield return null;
        }

        [Case]
        public static IEnumerator ADetonatorHoldGoesOnAcrossTurns()
        {
            GameController c = Ready();
            RunLevelIterator f = Stage.flow;
            Vector3 at = new Vector3(300f, 0f, 150f);
            GameObject bomb = Cube(GameNames.DetonatorPrefix + "7", at, null);
            TouchAt(f, at);
            f.CombatTaps();
            Check.True(c.pressRamp != null && c.TouchOnTarget, "the hold starts");
            f.CombatTaps();
            Check.Near(new Vector3(400f, 400f, 400f), bomb.transform.localScale, 0f, "the second turn enlarges it");
            c.pressRamp.Value = RunLevelIterator.DetonatorHold;
            f.CombatTaps();
            Check.True(c.pressRamp == null, "held long enough: blown up");
            yield return null;
            Check.True(GameObject.Find(GameNames.DetonatorPrefix + "7") == null, "the detonator gone");
            Leave(c);
            yield return null;
        }
    }
}

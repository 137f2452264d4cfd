// The commands of a pass on the stage scene: each case builds a level, puts a
// control's name where the last touch leaves it and runs one pass of the flow.
using System.Collections;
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
}

// The three unit kinds on the weapons scene's models: the capsule that taps
// reach, the turning turret, the fire intervals and marker scales by level,
// the last level, the slowing unit's choice, the mortar's aim and the sale.
using System.Collections;
using System.Collections.Generic;
using ZorvaEngine;
using ZorvaSelfTest;
using Object = ZorvaEngine.Object;

namespace WeaponsSelfTest
{
    public static class UnitCases
    {
        static bool Hits(Vector3 from, Vector3 direction, out float distance)
        {
            RaycastHit hit;
            bool found = Physics.Raycast(from, direction, out hit, 200f);
            distance = found ? hit.distance : -1f;
            return found;
        }

        [Case]
        public static IEnumerator ANewUnitCannotBeHitUntilItsColliderIsOn()
        {
            Scene.Core();
            Vector3 at = new Vector3(5000f, 0f, 0f);
            GunUnit unit = new GunUnit(Scene.Unique("gun unit"), at);
            yield return null;
            float d;
            Vector3 left = new Vector3(-1f, 0f, 0f), down = new Vector3(0f, -1f, 0f);
            Check.True(!Hits(at + new Vector3(50f, 0.5f, 0.5f), left, out d), "0 x 0: a side ray passes");
            unit.SetColliderActive(true);
            yield return null;
            Check.True(Hits(at + new Vector3(50f, 0f, 0f), left, out d), "on: a side ray hits");
            Check.Near(40f, d, 0.01f, "radius 10");
            Check.True(Hits(at + new Vector3(0f, 100f, 0f), down, out d), "on: a ray from above hits");
            Check.Near(80f, d, 0.01f, "height 40");
            unit.SetColliderActive(false);
            yield return null;
            Check.True(!Hits(at + new Vector3(50f, 0.5f, 0.5f), left, out d), "off again");
            unit.Destroy();
        }

        [Case]
        public static void ATurretClosesHalfTheRemainingYawEachFrame()
        {
            RecordingWeaponsController c = Scene.Core();
            Vector3 at = new Vector3(5200f, 0f, 0f);
            GunUnit unit = new GunUnit(Scene.Unique("gun unit"), at);
            Scene.Entity(c, at + new Vector3(40f, 0f, 0f));
            unit.Update();
            Check.Equal(UnitBase.Engaged, unit.state, "found its target");
            Check.Near(0f, unit.turretPart.eulerAngles.y, 0.01f, "no turn in the search's frame");
            float left = 90f;
            for (int frame = 1; frame <= 5; ++frame)
            {
                unit.Update();
                left /= 2f;
                Check.Near(90f - left, unit.turretPart.eulerAngles.y, 0.01f, "yaw after frame " + frame);
                Check.Near(0f, unit.turretPart.eulerAngles.x, 0.01f, "no tilt after frame " + frame);
            }
            Check.Near(90f / 32f, left, 0f, "1/32 of the turn left");
            unit.Destroy();
            Scene.Drop(c);
        }

        [Case]
        public static IEnumerator AGunUnitFiresFasterUpToLevelTwoAndMarkersGrow()
        {
            RecordingWeaponsController c = Scene.Core();
            Vector3 at = new Vector3(5400f, 0f, 0f);
            GunUnit unit = new GunUnit(Scene.Unique("gun unit"), at);
            Check.Near(300f, unit.marker.transform.localScale.x, 0f, "marker at level 0");
            Scene.Entity(c, at + new Vector3(0f, 0f, 40f));
            // Interval in frames at 30 a second: 1 s, 0.5 s, then 0.25 s (the
            // ramp arrives in the eighth frame).
            int[] expected = { 30, 15, 8, 8 };
            for (int level = 0; level < 4; ++level)
            {
                if (level > 0)
                {
                    unit.Upgrade();
                    Check.Near(100f * (level + 3), unit.marker.transform.localScale.x, 0f, "marker at level " + level);
                }
                unit.fireRamp.Value = unit.fireRamp.Target;
                // The ramp restarts from 0 in the frame of a shot; the ramps
                // advance before the next update.
                List<int> shots = new List<int>();
                for (int frame = 0; shots.Count < 3 && frame < 100; ++frame)
                {
                    unit.Update();
                    if (unit.fireRamp.Value == 0f)
                        shots.Add(frame);
                    yield return null;
                }
                Check.Equal(3, shots.Count, "three shots at level " + level);
                for (int i = 1; i < shots.Count; ++i)
                {
                    int gap = shots[i] - shots[i - 1];
                    Check.True(gap == expected[level] || gap == expected[level] + 1,
                               "level " + level + ": " + gap + " frames between shots, " + expected[level] +
                                   " expected");
                }
            }
            for (int level = 4; level <= 5; ++level)
            {
                unit.Upgrade();
                Check.Near(100f * (level + 3), unit.marker.transform.localScale.x, 0f, "marker at level " + level);
            }
            Check.Equal(0, unit.GetUpgradePrice(), "no price at level 5");
            unit.Upgrade();
            Check.Equal(5, unit.level, "level 5 is the last");
            Check.Near(4f, unit.fireRamp.Speed, 0f, "the fastest interval stays");
            unit.Destroy();
            Scene.Drop(c);
        }

        [Case]
        public static void TheTablesAreReadAtTheLevel()
        {
            Scene.Core();
            Vector3 at = new Vector3(5600f, 0f, 0f);
            UnitBase[] units = { new GunUnit(Scene.Unique("gun unit"), at),
                                 new SlowingUnit(Scene.Unique("slowing unit"), at + new Vector3(0f, 0f, 100f)),
                                 new MortarUnit(Scene.Unique("mortar"), at + new Vector3(0f, 0f, 200f)) };
            foreach (UnitBase unit in units)
            {
                List<int> prices = new List<int>();
                for (int level = 0; level <= 5; ++level)
                {
                    Check.Equal(level, unit.level, unit.GetType().Name + " level");
                    prices.Add(unit.GetUpgradePrice());
                    Check.True(unit.GetSellValue() > 0, unit.GetType().Name + " sells at level " + level);
                    unit.Upgrade();
                }
                Check.Equal(5, unit.level, unit.GetType().Name + ": the upgrade at level 5 does nothing");
                Check.Equal(0, prices[5], unit.GetType().Name + ": no price at level 5");
                for (int level = 0; level < 5; ++level)
                    Check.True(prices[level] > 0, unit.GetType().Name + ": a price at level " + level);
                Check.Equal(unit.unitName, unit.model.name, "the model bears the unit's name");
                unit.Destroy();
            }
        }

        [Case]
        public static void ASlowingUnitNeverPicksASlowedEntityButKeepsShootingItsTarget()
        {
            RecordingWeaponsController c = Scene.Core();
            Vector3 at = new Vector3(5800f, 0f, 0f);
            EntityBase slowed = Scene.Entity(c, at + new Vector3(0f, 0f, 20f));
            slowed.slowRamp = new ValueRamp(0f, 1f, 1f, 1f);
            EntityBase other = Scene.Entity(c, at + new Vector3(0f, 0f, 40f));
            SlowingUnit slowing = new SlowingUnit(Scene.Unique("slowing unit"), at);
            GunUnit gun = new GunUnit(Scene.Unique("gun unit"), at + new Vector3(0f, 0f, 1f));
            slowing.Update();
            gun.Update();
            Check.True(slowing.target == other, "the slowing unit skips the slowed entity");
            Check.True(gun.target == slowed, "the gun unit takes the nearest");
            other.slowRamp = new ValueRamp(0f, 1f, 1f, 1f);
            slowing.fireRamp.Value = slowing.fireRamp.Target;
            slowing.Update();
            Check.True(slowing.target == other, "its target, now slowed, stays");
            Check.Equal(1, slowing.shots.Count, "and is shot at");
            Check.Near(-5f, slowing.shots[0].damage, 0f, "a slowing shot");
            Check.Equal(ShotKind.UnitShot, slowing.shots[0].shotKind, "a unit's shot");
            slowing.retargetRamp.Value = slowing.retargetRamp.Target;
            slowing.Update();
            Check.True(slowing.target == null && slowing.state == UnitBase.Searching, "the next search finds none");
            slowing.Destroy();
            gun.Destroy();
            Scene.Drop(c);
        }

        [Case]
        public static IEnumerator AMortarAimsWhereItsTargetStoodWhenChosen()
        {
            RecordingWeaponsController c = Scene.Core();
            Vector3 at = new Vector3(6000f, 0f, 0f);
            EntityBase e = Scene.Entity(c, at + new Vector3(60f, 0f, 0f));
            Vector3 chosenAt = e.model.transform.position;
            MortarUnit mortar = new MortarUnit(Scene.Unique("mortar"), at);
            mortar.Update();
            Check.Equal(UnitBase.Engaged, mortar.state, "found its target");
            e.model.transform.position = at + new Vector3(0f, 0f, 60f);
            mortar.fireRamp.Value = mortar.fireRamp.Target;
            mortar.Update();
            Check.Equal(UnitBase.Loading, mortar.state, "loading");
            for (int frame = 0; frame < 30 && mortar.state == UnitBase.Loading; ++frame)
            {
                yield return null;
                mortar.Update();
            }
            Check.Equal(UnitBase.Recoiling, mortar.state, "the shell left when the load clip ended");
            Check.Equal(1, mortar.shots.Count, "one shell");
            Vector3 muzzle = mortar.turretPart.position + new Vector3(0f, 15f, 0f);
            Vector3 expected = (chosenAt + new Vector3(0f, 5f, 0f) - muzzle).normalized * 5f;
            expected.y = 5f;
            Check.Near(expected, mortar.shots[0].velocity, 0.001f, "towards where the target stood");
            Check.Near(Vector3.zero, mortar.loadedShell.transform.localScale, 0f, "the loaded shell is hidden");
            for (int frame = 0; frame < 30 && mortar.state == UnitBase.Recoiling; ++frame)
            {
                yield return null;
                mortar.Update();
            }
            Check.Equal(UnitBase.Engaged, mortar.state, "engaged again after the fire clip");
            mortar.Destroy();
            Scene.Drop(c);
        }

        [Case]
        public static IEnumerator SellingDestroysTheShotsInFlightTheModelAndTheMarker()
        {
            RecordingWeaponsController c = Scene.Core();
            Vector3 at = new Vector3(6200f, 0f, 0f);
            Scene.Entity(c, at + new Vector3(0f, 0f, 40f));
            GunUnit unit = new GunUnit(Scene.Unique("gun unit"), at);
            unit.Update();
            unit.fireRamp.Value = unit.fireRamp.Target;
            unit.Update();
            Check.Equal(1, unit.shots.Count, "a shot in flight");
            GameObject shot = unit.shots[0].shotObject;
            unit.Destroy();
            Check.Equal(0, unit.shots.Count, "no shot kept");
            yield return null;
            Check.True(shot == null, "the shot's object is gone");
            Check.True(unit.model == null, "the model is gone");
            Check.True(unit.marker == null, "the marker is gone");
            Scene.Drop(c);
        }
    }
}

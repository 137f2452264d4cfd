// The player's weapon controller on the weapons scene's figure, driven once a
// frame at 30 frames a second: the held gun and its heat, the button looks,
// the prices, the launcher's fall-back to the gun and the hidden weapon parts.
using System;
using System.Collections;
using System.Collections.Generic;
using ZorvaEngine;
using ZorvaSelfTest;
using Object = ZorvaEngine.Object;

namespace WeaponsSelfTest
{
    public static class WeaponCases
    {
        static SpriteButton[] Group()
        {
            Texture white = ScreenScaffold.FindLibrary().GetTexture("whiteTexture");
            SpriteButton[] group = new SpriteButton[3];
            for (int i = 0; i < 3; ++i)
            {
                group[i] = new SpriteButton(Scene.Unique("weapon look"), white, 0, 0f, 0f, 360f, 9);
                group[i].SetMainQuad(new SpriteFrame(8f, 8f, 0f, 0f, 1f, 1f, 1f, 1f, 1f, 1f, 0f, 0f, 1f, 1f), 0f);
            }
            return group;
        }

        // Available, selected, locked.
        static string Looks(SpriteButton[] group)
        {
            return string.Join(",", Array.ConvertAll(group, b => b.mainQuad.IsVisible() ? "1" : "0"));
        }

        // A controller set up as the level's flow sets it up, with the
        // shipped heat values and the sound off.
        static WeaponController NewWeapons(RecordingWeaponsController c)
        {
            if (c.weapon2Buttons == null)
            {
                c.weapon2Buttons = Group();
                c.weapon3Buttons = Group();
                c.weapon4Buttons = Group();
                c.weapon5Buttons = Group();
            }
            WeaponController w = new WeaponController();
            w.heatPerShot = 2;
            w.heatCooling = 1;
            w.heatLimit = 20;
            ResourceLibrary library = ScreenScaffold.FindLibrary();
            WeaponAssets assets = new WeaponAssets();
            assets.prefab1 = library.GetPrefab(GameNames.BulletPrefabName);
            assets.prefab2 = library.GetPrefab(GameNames.ChargePrefabName);
            assets.shotSpeed = 50f;
            w.Init(assets, null);
            w.soundOn = false;
            c.weaponController = w;
            return w;
        }

        static void Release(RecordingWeaponsController c, WeaponController w)
        {
            foreach (Projectile p in w.bullets)
                Object.Destroy(p.shotObject);
            foreach (ExplosiveProjectile p in w.charges)
                Object.Destroy(p.shotObject);
            c.rampUpdater.Remove(w.fireRamp);
            c.rampUpdater.Remove(w.soundRamp);
            c.weaponController = null;
        }

        // Frames until the controller is ready with the weapon, updating once a frame.
        static IEnumerator Ready(WeaponController w, int weapon)
        {
            for (int frame = 0; frame < 60 && !(w.phase == 3 && w.currentWeapon == weapon); ++frame)
            {
                yield return null;
                w.Update();
            }
            Check.True(w.phase == 3 && w.currentWeapon == weapon, "ready with weapon " + weapon);
        }

        [Case]
        public static IEnumerator HoldingTheTriggerFiresTenBulletsAndTheGunCoolsIn20Frames()
        {
            RecordingWeaponsController c = Scene.Core();
            WeaponController w = NewWeapons(c);
            w.SelectWeapon(2);
            Check.Equal(2, w.phase, "changing");
            IEnumerator ready = Ready(w, 2);
            while (ready.MoveNext())
                yield return ready.Current;
            w.FireSelectedWeapon(new Vector3(0f, 0f, 3000f));
            Check.Equal(1, w.phase, "firing");
            List<int> shotFrames = new List<int>();
            List<int> heats = new List<int>();
            int lastHeat = w.heat;
            for (int frame = 0; frame < 60; ++frame)
            {
                yield return null;
                w.Update();
                if (w.heat > lastHeat)
                {
                    shotFrames.Add(frame);
                    heats.Add(w.heat);
                }
                lastHeat = w.heat;
            }
            Check.Equal("2,4,6,8,10,12,14,16,18,20", string.Join(",", heats.ConvertAll(h => h.ToString()).ToArray()),
                        "the heat after each bullet");
            for (int i = 1; i < shotFrames.Count; ++i)
                Check.Equal(3, shotFrames[i] - shotFrames[i - 1], "frames between bullets " + i + " and " + (i + 1));
            Check.Equal(10, c.Of<MaterialFlashSequence>().Count, "one flash a bullet");
            Check.True(c.Of<MaterialFlashSequence>()[0].material == w.flashMaterial2, "the gun's flash");
            Check.Equal(20, w.heat, "full while the trigger is held");
            w.StopGun();
            Check.Equal(3, w.phase, "stopped");
            int frames = 0;
            while (w.heat > 0 && frames < 40)
            {
                yield return null;
                w.Update();
                ++frames;
            }
            Check.Equal(20, frames, "frames to cool");
            Release(c, w);
        }

        [Case]
        public static void ButtonLooksFollowThePrices()
        {
            RecordingWeaponsController c = Scene.Core();
            c.stats.Weapon3Price = 30;
            c.stats.Weapon4Price = 30;
            c.stats.RunningCost = 30;
            c.stats.Score = 30;
            WeaponController w = NewWeapons(c);
            Check.Equal("0,1,0", Looks(c.weapon2Buttons), "the gun selected at set-up");
            Check.Equal("1,0,0", Looks(c.weapon3Buttons), "weapon 3 at its price");
            Check.Equal("1,0,0", Looks(c.weapon4Buttons), "weapon 4 at its price");
            Check.Equal("0,0,1", Looks(c.weapon5Buttons), "weapon 5 at its price is locked");
            c.stats.Score = 31;
            w.RefreshWeaponButtons();
            Check.Equal("1,0,0", Looks(c.weapon5Buttons), "weapon 5 above its price");
            Check.Equal("1,0,0", Looks(c.weapon2Buttons), "no current weapon: nothing selected");
            // The current weapon no longer affordable: locked, and nothing selected.
            w.currentWeapon = 4;
            c.stats.Score = 29;
            w.RefreshWeaponButtons();
            Check.Equal("0,0,1", Looks(c.weapon4Buttons), "weapon 4 below its price");
            foreach (SpriteButton[] g in new[] { c.weapon2Buttons, c.weapon3Buttons, c.weapon5Buttons })
                Check.True(!g[1].mainQuad.IsVisible(), "no selected look");
            Release(c, w);
        }

        [Case]
        public static IEnumerator ALaunchTakesItsPriceOnlyWhenReadyAndTheLastOneFallsBackToTheGun()
        {
            RecordingWeaponsController c = Scene.Core();
            c.stats.Weapon4Price = 15;
            c.stats.Score = 30;
            WeaponController w = NewWeapons(c);
            w.SelectWeapon(4);
            w.FireSelectedWeapon(new Vector3(0f, 0f, 300f));
            Check.Equal(30, c.stats.Score, "changing: no money taken");
            Check.Equal(0, w.charges.Count, "changing: nothing launched");
            IEnumerator ready = Ready(w, 4);
            while (ready.MoveNext())
                yield return ready.Current;
            w.FireSelectedWeapon(new Vector3(0f, 0f, 300f));
            Check.Equal(15, c.stats.Score, "the first charge");
            w.FireSelectedWeapon(new Vector3(0f, 0f, 300f));
            Check.Equal(15, c.stats.Score, "acting: no money taken");
            Check.Equal(1, w.charges.Count, "acting: nothing launched");
            Check.Equal(4, w.requestedWeapon, "still affordable");
            ready = Ready(w, 4);
            while (ready.MoveNext())
                yield return ready.Current;
            w.FireSelectedWeapon(new Vector3(0f, 0f, 300f));
            Check.Equal(0, c.stats.Score, "the last affordable charge");
            Check.Equal(2, w.requestedWeapon, "the gun is selected at once");
            Check.Equal(2, w.phase, "its change starts");
            Check.Equal(2, w.charges.Count, "both charges fly");
            ExplosiveProjectile last = w.charges[1];
            Vector3 before = last.position;
            yield return null;
            w.Update();
            Check.Near(before + last.velocity, last.position, 0.001f, "the last charge flies on");
            Check.Near(12f, last.velocity.magnitude, 0.001f, "12 a step");
            Release(c, w);
        }

        [Case]
        public static IEnumerator UnlockedAimNeverGoesBelowTheMuzzleAndAReselectionChangesNothing()
        {
            RecordingWeaponsController c = Scene.Core();
            WeaponController w = NewWeapons(c);
            w.aimHeightLock = false;
            w.SelectWeapon(2);
            IEnumerator ready = Ready(w, 2);
            while (ready.MoveNext())
                yield return ready.Current;
            w.SelectWeapon(2);
            Check.Equal(3, w.phase, "the requested weapon again: no change starts");
            float muzzle = w.weaponModel2.position.y;
            var points = new[] { new { y = muzzle - 6f, aim = muzzle, rising = false },
                                 new { y = muzzle + 30f, aim = muzzle + 30f, rising = true } };
            foreach (var k in points)
            {
                w.FireSelectedWeapon(new Vector3(0f, k.y, 3000f));
                Check.Near(k.aim, w.aimPoint.y, 0.001f, "aim height for a point at " + k.y);
                int heat = w.heat;
                for (int frame = 0; frame < 5 && w.heat <= heat; ++frame)
                {
                    yield return null;
                    w.Update();
                }
                Check.True(w.heat > heat, "a bullet left");
                Projectile bullet = w.bullets[w.bullets.Count - 1];
                Check.Equal(k.rising, bullet.velocity.y > 0.001f, "rising shot for a point at " + k.y);
                Check.Near(50f, bullet.velocity.magnitude, 0.001f, "the shot speed");
                w.StopGun();
            }
            Release(c, w);
        }

        static readonly Vector3 One = new Vector3(1f, 1f, 1f);

        // Which parts the hiding leaves drawn, parts shown first as the
        // figure's clips would show them.
        static string Drawn(WeaponController w)
        {
            Transform[] parts = { w.weaponModel1, w.weaponModel2, w.weaponModel3, w.weaponModel4, w.weaponModel5 };
            foreach (Transform t in parts)
                t.localScale = One;
            w.HideUnusedWeaponModels();
            return string.Join(",", Array.ConvertAll(parts, t => t.localScale.x > 0f ? "1" : "0"));
        }

        [Case]
        public static IEnumerator WeaponThreeShowsItsPartOnlyDuringItsFirstClip()
        {
            RecordingWeaponsController c = Scene.Core();
            c.stats.Weapon3Price = 10;
            c.stats.Score = 100;
            WeaponController w = NewWeapons(c);
            Check.Equal("0,0,0,0,0", Drawn(w), "no weapon yet");
            w.SelectWeapon(3);
            Check.Equal("0,0,0,0,0", Drawn(w), "during the change to weapon 3");
            IEnumerator ready = Ready(w, 3);
            while (ready.MoveNext())
                yield return ready.Current;
            w.FireSelectedWeapon(Vector3.zero);
            Check.Equal(90, c.stats.Score, "its price");
            Check.Equal("0,0,1,0,0", Drawn(w), "the first clip");
            int frames = 0;
            while (w.specialStage == 0 && frames++ < 30)
            {
                yield return null;
                w.Update();
            }
            Check.Equal(1, w.specialStage, "the second clip started");
            Check.Equal("0,0,0,0,0", Drawn(w), "the second clip");
            ready = Ready(w, 3);
            while (ready.MoveNext())
                yield return ready.Current;
            Check.Equal("0,0,0,0,0", Drawn(w), "until the weapon acts again");
            Release(c, w);
        }
    }
}

// The walkers' update against the path samples it takes, done inline, a
// wave of 20 entries against making the same labels, markers and models
// directly, and a wave of 5,000 entries against one of 50 times 100. The field is made at run time: a controller (made and dropped in
// one frame, so it never starts), a statistics object, a walker model with
// body and skin, a marker and a ground plane.
using System;
using System.Collections;
using System.Collections.Generic;
using System.Diagnostics;
using ZorvaEngine;
using ZorvaSelfTest;
using Object = ZorvaEngine.Object;

namespace GameBenchmark
{
    public static class EnemyBench
    {
        static void Note(string what, long gameTicks, long bareTicks, int rounds)
        {
            double gameUs = gameTicks * 1e6 / Stopwatch.Frequency / rounds;
            double bareUs = bareTicks * 1e6 / Stopwatch.Frequency / rounds;
            ZorvaLogWriter.WriteStringToZorvaLog("selftest: note " + what + " " + gameUs.ToString("F3") + " us, bare " +
                                                 bareUs.ToString("F3") + " us, ratio " +
                                                 (gameUs / bareUs).ToString("F2") + "\n");
        }

        sealed class Field
        {
            public GameController Controller;
            public ResourceLibrary Library;
            public GameObject Ground;
            public readonly List<Object> Made = new List<Object>();

            public void Drop()
            {
                foreach (Object made in Made)
                    Object.Destroy(made);
                Object.Destroy(Controller);
            }
        }

        // A part that only draws, as the field's models and markers are made.
        static GameObject Drawn(string name)
        {
            GameObject part = new GameObject(name);
            part.AddComponent("MeshRenderer");
            return part;
        }

        static Field Build()
        {
            Field f = new Field();
            GameObject core = GameObject.Find(GameNames.ControllerObjectName);
            f.Controller = (GameController)core.AddComponent(typeof(GameController));
            GameObject statsObject = new GameObject(GameNames.PlayerStatsName);
            f.Made.Add(statsObject);
            PlayerStats stats = (PlayerStats)statsObject.AddComponent(typeof(PlayerStats));
            stats.LabelMaterial = new Material(Shader.Find(FrameworkNames.SpriteShader));
            f.Controller.stats = stats;
            f.Controller.rampUpdater = ScreenScaffold.FindRamps(f.Controller);
            f.Controller.soundOn = 0;
            f.Library = ScreenScaffold.FindLibrary();
            f.Controller.resources = f.Library;
            f.Library.Textures[GameNames.HudTextureName] = f.Library.GetTexture("whiteTexture");
            GameObject model = new GameObject(GameNames.WavePrefabNameA);
            GameObject body = new GameObject(GameNames.EntityLook[0].Substring(1));
            body.transform.parent = model.transform;
            body.AddComponent(typeof(CapsuleCollider));
            Drawn(GameNames.EntityLook[1].Substring(1)).transform.parent = model.transform;
            // Placed once its parts are on it: they sit at its origin, as a model's do.
            model.transform.position = new Vector3(0f, 0f, -5000f);
            f.Made.Add(model);
            f.Library.Prefabs[GameNames.WavePrefabNameA] = model;
            GameObject marker = Drawn(GameNames.MarkerPrefabName);
            marker.transform.position = new Vector3(100f, 0f, -5000f);
            f.Made.Add(marker);
            f.Library.Prefabs[GameNames.MarkerPrefabName] = marker;
            f.Ground = GameObject.CreatePrimitive(4);
            f.Ground.transform.localScale = new Vector3(100f, 1f, 100f);
            f.Made.Add(f.Ground);
            return f;
        }

        static void DropEntities(List<EntityBase> entities)
        {
            foreach (EntityBase e in entities)
            {
                Object.Destroy(e.model);
                Object.Destroy(e.marker);
                e.labelBatch.Destroy();
            }
            entities.Clear();
        }

        // The samples of one AdvanceOnPath, without moving anything.
        static float Walk(SplinePath path, float t, float stepLength, float y, float sample)
        {
            float walked = 0f;
            Vector3 previous = path.PointAt(t);
            previous.y = y;
            while (t < 1f && walked < stepLength)
            {
                t += sample;
                Vector3 next = path.PointAt(t);
                next.y = y;
                float dx = next.x - previous.x, dz = next.z - previous.z;
                walked += Mathf.Sqrt(dx * dx + dz * dz);
                previous = next;
            }
            return t;
        }

        [Case]
        static IEnumerator WalkersAgainstTheirPathSamples()
        {
            Field f = Build();
            try
            {
                WalkersBench(f);
            }
            finally
            {
                f.Drop();
            }
            yield return null;
        }

        static void WalkersBench(Field f)
        {
            PathSetBase set = new PathSet193();
            set.Build(-229f, 368f, 199f, -57f);
            List<EntityBase> walkers = new List<EntityBase>();
            EnemyFactory factory = new EnemyFactory();
            for (int i = 0; i < 30; ++i)
            {
                EntityBase e = factory.SpawnEntityBase(i, f.Library.GetPrefab(GameNames.WavePrefabNameA));
                e.controller = f.Controller;
                e.paths.AddRange(set.Sets);
                e.StartOnPath(i % set.Sets.Count);
                e.SetGroundCollider(f.Ground.collider);
                e.speedFactor = e.baseSpeedFactor = 30f;
                e.Update();
                e.Update();
                walkers.Add(e);
            }
            const int rounds = 400;
            float[] from = new float[walkers.Count];
            float sample = 0.000001f * f.Controller.stats.PathStepScale;
            long gameTicks = 0, bareTicks = 0;
            float sink = 0f;
            for (int round = 0; round < rounds; ++round)
            {
                for (int i = 0; i < walkers.Count; ++i)
                {
                    if (walkers[i].pathPosition > 0.8f)
                        walkers[i].pathPosition = 0.05f;
                    from[i] = walkers[i].pathPosition;
                }
                Stopwatch watch = Stopwatch.StartNew();
                foreach (EntityBase e in walkers)
                    e.Update();
                // The frame's next world read, where the walkers' moved bodies reach the physics world.
                RaycastHit unused;
                Physics.Raycast(new Vector3(0f, -3000f, 0f), new Vector3(0f, -1f, 0f), out unused, 1f);
                gameTicks += watch.ElapsedTicks;
                watch = Stopwatch.StartNew();
                for (int i = 0; i < walkers.Count; ++i)
                {
                    EntityBase e = walkers[i];
                    sink += Walk(e.currentPath.Path, from[i], e.currentPath.SpeedScale * e.speedFactor, 1f, sample);
                }
                bareTicks += watch.ElapsedTicks;
            }
            foreach (EntityBase e in walkers)
                Check.True(!e.finished && e.state == 1, "walking all along");
            Check.True(sink > 0f, "walked");
            Note("30 walkers' update", gameTicks, bareTicks, rounds);
            DropEntities(walkers);
        }

        // A model with the body and skin that the look names.
        static GameObject LookModel(Field f, string[] look, float x)
        {
            GameObject model = new GameObject("FighterModel");
            GameObject body = new GameObject(look[0].Substring(1));
            body.transform.parent = model.transform;
            body.AddComponent(typeof(CapsuleCollider));
            Drawn(look[1].Substring(1)).transform.parent = model.transform;
            model.transform.position = new Vector3(x, 0f, -5000f);
            f.Made.Add(model);
            return model;
        }

        [Case]
        static IEnumerator FightingKindsAgainstWalkers()
        {
            Field f = Build();
            GameObject point = new GameObject(GameNames.TargetPointName);
            // Far out, so no kind comes near enough to attack.
            point.transform.position = new Vector3(0f, 0f, 100000f);
            f.Made.Add(point);
            try
            {
                FightersBench(f);
            }
            finally
            {
                f.Drop();
            }
            yield return null;
        }

        // One update of 30 fighting kinds of eleven kinds in turn against one
        // of 30 base walkers, on the same paths at the same speed, in the same
        // rounds. Time stands still within the rounds (no ramp moves), as in
        // one frame: the phantoms wait unseen, the others walk their paths.
        static void FightersBench(Field f)
        {
            PathSetBase set = new PathSet193();
            set.Build(-229f, 368f, 199f, -57f);
            Func<string, EntityBase>[] kinds = {
                n => new Raider(n), n => new Grenadier(n), n => new BombCarrier(n), n => new RollingBomb(n),
                n => new Signaller(n), n => new Splitter(n), n => new Gunner(n), n => new BurstGunner(n),
                n => new Phantom(n), n => new Sentry(n), n => new TurningSentry(n),
            };
            string[][] looks = {
                GameNames.RaiderLook, GameNames.GrenadierLook, GameNames.BombCarrierLook, GameNames.RollingBombLook,
                GameNames.SignallerLook, GameNames.SplitterLook, GameNames.GunnerLook, GameNames.BurstGunnerLook,
                GameNames.PhantomLook, GameNames.SentryLook, GameNames.TurningSentryLook,
            };
            GameObject[] models = new GameObject[kinds.Length];
            for (int k = 0; k < kinds.Length; ++k)
                models[k] = LookModel(f, looks[k], 200f + 10f * k);
            EnemyFactory factory = new EnemyFactory();
            GameObject walkerPrefab = f.Library.GetPrefab(GameNames.WavePrefabNameA);
            List<EntityBase> walkers = new List<EntityBase>();
            List<EntityBase> fighters = new List<EntityBase>();
            for (int i = 0; i < 30; ++i)
            {
                walkers.Add(factory.SpawnEntityBase(i, walkerPrefab));
                // The spawner's label and marker, the kind's own model.
                EntityBase made = factory.SpawnEntityBase(100 + i, walkerPrefab);
                Object.Destroy(made.model);
                EntityBase fighter = kinds[i % kinds.Length]("Fighter" + i);
                fighter.AttachModel((GameObject)Object.Instantiate(models[i % kinds.Length], Vector3.zero,
                                                                   Quaternion.GetIdentityRotation()),
                                    made.labelBatch, made.marker);
                fighters.Add(fighter);
            }
            foreach (List<EntityBase> group in new[] { walkers, fighters })
                for (int i = 0; i < group.Count; ++i)
                {
                    EntityBase e = group[i];
                    e.controller = f.Controller;
                    e.paths.AddRange(set.Sets);
                    e.StartOnPath(i % set.Sets.Count);
                    e.SetGroundCollider(f.Ground.collider);
                    e.speedFactor = e.baseSpeedFactor = 10f;
                    // A bomb's random delay would need time to pass.
                    if (e is RollingBomb)
                        e.spawnRamp.Value = e.spawnRamp.Target;
                    e.Update();
                    e.Update();
                }
            const int rounds = 400;
            long fighterTicks = 0, walkerTicks = 0;
            for (int round = 0; round < rounds; ++round)
            {
                foreach (List<EntityBase> group in new[] { walkers, fighters })
                    foreach (EntityBase e in group)
                        if (e.pathPosition > 0.8f)
                            e.pathPosition = 0.05f;
                Stopwatch watch = Stopwatch.StartNew();
                foreach (EntityBase e in fighters)
                    e.Update();
                fighterTicks += watch.ElapsedTicks;
                watch = Stopwatch.StartNew();
                foreach (EntityBase e in walkers)
                    e.Update();
                walkerTicks += watch.ElapsedTicks;
            }
            foreach (EntityBase e in fighters)
                Check.True(!e.finished && e.appeared, "every fighter in play: " + e.name);
            Check.True(f.Controller.enemyQueue.Count == 0, "no carrier reached a path end");
            Note("30 fighting kinds' update against 30 walkers'", fighterTicks, walkerTicks, rounds);
            DropEntities(walkers);
            DropEntities(fighters);
        }

        // The label, marker and model of one walker, made directly.
        static void MakeDirectly(Field f, Material material, Texture texture, List<Object> made)
        {
            SpriteAtlas146 label = new SpriteAtlas146(GameNames.LabelBatchName, texture, material, 0f, 0f, 380f, 19);
            label.gameObject.transform.localScale = new Vector3(0.5f, 0.5f, 0.5f);
            label.gameObject.tag = GameNames.CharacterTag;
            HUDQuad quad = label.AddQuad(label.Frames[20], 0f);
            quad.SetPosition(0f, 0f);
            quad.SetVisible(true);
            quad.SetColor(1f, 1f, 1f, 0f);
            made.Add(label.gameObject);
            GameObject marker = (GameObject)Object.Instantiate(f.Library.GetPrefab(GameNames.MarkerPrefabName),
                                                               Vector3.zero, Quaternion.GetIdentityRotation());
            marker.layer = 8;
            marker.tag = GameNames.CharacterTag;
            made.Add(marker);
            GameObject model = (GameObject)Object.Instantiate(f.Library.GetPrefab(GameNames.WavePrefabNameA),
                                                              Vector3.zero, Quaternion.GetIdentityRotation());
            model.tag = GameNames.CharacterTag;
            made.Add(model);
        }

        [Case]
        static IEnumerator WaveAgainstMakingItsObjects()
        {
            Field f = Build();
            try
            {
                WaveBench(f);
            }
            finally
            {
                f.Drop();
            }
            yield return null;
        }

        static string WaveText(int entries)
        {
            System.Text.StringBuilder wave = new System.Text.StringBuilder();
            for (int i = 0; i < entries; ++i)
                wave.Append(i == 0 ? "" : "|").Append("0,walker,").Append(i % 7).Append(",30,7,10");
            return wave.ToString();
        }

        static void WaveBench(Field f)
        {
            string wave = WaveText(20);
            PlayerPrefs.SetInt(GameNames.HighDetailKey, 1);
            List<EntityBase> live = new List<EntityBase>();
            List<Object> made = new List<Object>();
            Material material = f.Controller.stats.LabelMaterial;
            Texture texture = f.Library.GetTexture(GameNames.HudTextureName);
            const int rounds = 30;
            long gameTicks = 0, bareTicks = 0;
            for (int round = 0; round < rounds; ++round)
            {
                Stopwatch watch = Stopwatch.StartNew();
                new WaveSpawner().LoadWave(wave, f.Library.GetPrefab(GameNames.WavePrefabNameA), null, f.Ground, live);
                gameTicks += watch.ElapsedTicks;
                watch = Stopwatch.StartNew();
                for (int i = 0; i < 20; ++i)
                    MakeDirectly(f, material, texture, made);
                bareTicks += watch.ElapsedTicks;
                Check.Equal(20, live.Count, "the wave's walkers");
                DropEntities(live);
                foreach (Object o in made)
                    Object.Destroy(o);
                made.Clear();
            }
            Note("wave of 20 entries", gameTicks, bareTicks, rounds);
        }

        // A long wave costs its length: one wave of 5,000 walkers, loaded and
        // walked for a few frames' updates (with the controller's ramps
        // advancing and the world read that takes their moved bodies), against
        // the same for 50 walkers times 100. A step that grows faster than the
        // wave shows as a ratio well above 1.
        [Case]
        static IEnumerator LongWaveAgainstAShortOneTimesTheirLengths()
        {
            PlayerPrefs.SetInt(GameNames.HighDetailKey, 1);
            // Each wave on a field of its own in a frame of its own: the last
            // one's objects are gone (destroyed at the frame's end) before the
            // next is made, and no field's controller lives to start.
            long shortTicks = long.MaxValue, longTicks = long.MaxValue;
            for (int run = 0; run < Runs + 2; ++run)
            {
                Field f = Build();
                try
                {
                    if (run < Runs)
                        shortTicks = System.Math.Min(shortTicks, WaveTicks(f, 50));
                    else
                        longTicks = System.Math.Min(longTicks, WaveTicks(f, 5000));
                }
                finally
                {
                    f.Drop();
                }
                yield return null;
            }
            double shortMs = shortTicks * 1e3 / Stopwatch.Frequency, longMs = longTicks * 1e3 / Stopwatch.Frequency;
            ZorvaLogWriter.WriteStringToZorvaLog("selftest: note wave of 5000 entries " + longMs.ToString("F1") +
                                                 " ms, 50 entries times 100 " + (shortMs * 100).ToString("F1") +
                                                 " ms, ratio " + (longMs / (shortMs * 100)).ToString("F2") + "\n");
        }

        const int Runs = 5;

        const int WaveFrames = 10;

        // Loads the wave and runs its walkers' frames; checks each walker
        // appeared and walked before the time counts.
        static long WaveTicks(Field f, int entries)
        {
            string wave = WaveText(entries);
            List<EntityBase> live = new List<EntityBase>();
            RampUpdater ramps = f.Controller.rampUpdater;
            int rampsBefore = ramps.Ramps.Count;
            Stopwatch watch = Stopwatch.StartNew();
            new WaveSpawner().LoadWave(wave, f.Library.GetPrefab(GameNames.WavePrefabNameA), null, f.Ground, live);
            RaycastHit unused;
            for (int frame = 0; frame < WaveFrames; ++frame)
            {
                ramps.Advance(1f / 30f);
                foreach (EntityBase e in live)
                    e.Update();
                Physics.Raycast(new Vector3(0f, -3000f, 0f), new Vector3(0f, -1f, 0f), out unused, 1f);
            }
            watch.Stop();
            Check.Equal(entries, live.Count, "the wave's walkers");
            int walking = 0;
            foreach (EntityBase e in live)
                if (e.appeared && !e.finished && e.pathPosition > 0f)
                    ++walking;
            Check.Equal(entries, walking, "every walker of the wave appeared and walks");
            DropEntities(live);
            // The walkers' own ramps go with them, as the controller's wave clean-up drops them.
            if (ramps.Ramps.Count > rampsBefore)
                ramps.Ramps.RemoveRange(rampsBefore, ramps.Ramps.Count - rampsBefore);
            return watch.ElapsedTicks;
        }
    }
}

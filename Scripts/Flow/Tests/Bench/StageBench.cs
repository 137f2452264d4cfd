// The level's one-frame set-up (a new flow's first step) against making the
// same objects directly: the same prefabs instantiated, the same batches,
// buttons and texts constructed, the same weapon controller set up and the
// same configuration read, without the flow's look-ups, tables and counters.
// Then one turn of the running flow against the Update calls of its enemies
// and units alone, and a frame of a long wave against one of a short wave
// with the same walkers on the field. Runs on the stage scene through its own
// target (zorva-stage-benchmark); elsewhere it notes that.
using System.Collections;
using System.Collections.Generic;
using System.Diagnostics;
using ZorvaEngine;
using ZorvaSelfTest;
using Object = ZorvaEngine.Object;

namespace GameBenchmark
{
    public static class StageBench
    {
        const int Rounds = 5;
        const int Runs = 8;

        static HashSet<int> Snapshot()
        {
            HashSet<int> ids = new HashSet<int>();
            foreach (Object o in Object.FindObjectsOfType(typeof(GameObject)))
                ids.Add(o.GetInstanceID());
            return ids;
        }

        static void DropNew(HashSet<int> before, GameController c)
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
            c.placementSpots.Clear();
            c.healthSegments.Clear();
        }

        static void Flow(GameController c)
        {
            IEnumerator flow = c.RunLevel();
            flow.MoveNext();
            ((RunLevelIterator)flow).Dispose();
        }

        static ButtonAtlas147 Button(Texture t, Material m, int frame, GameObject panel)
        {
            ButtonAtlas147 b = new ButtonAtlas147("bench button", t, m, 0f, 0f, 360f, 10);
            b.SetMainQuad(b.Frames[frame], 0f);
            b.ScaleToHalf();
            if (panel != null)
                b.gameObject.transform.parent = panel.transform;
            return b;
        }

        static readonly Color Black = new Color(0f, 0f, 0f, 1f);

        // The same objects, made directly.
        static void Direct(GameController c, Vector3[] spots)
        {
            ResourceLibrary l = c.resources;
            Quaternion q = Quaternion.GetIdentityRotation();
            Shader shader = Shader.Find(GameNames.HudShaderName);
            Material hud = new Material(shader);
            c.stats.LabelMaterial = new Material(shader);
            Texture t = l.GetTexture(GameNames.HudTextureName);
            SpriteAtlas140 backdrop = new SpriteAtlas140("bench backdrop", t, 1, 0f, 0f, 437f, 20);
            backdrop.AddQuad(backdrop.Frames[0], 0f);
            backdrop.meshRenderer.enabled = false;
            backdrop.AddMeshCollider();
            Object.Instantiate(l.GetPrefab(GameNames.RangeMarkerPrefabName), Vector3.zero, q);
            c.LoadLevelConfiguration();
            c.SpawnNext();
            Object.Instantiate(l.GetPrefab(GameNames.WeaponPrefabName), Vector3.zero, q);
            foreach (Vector3 p in spots)
                Object.Instantiate(l.GetPrefab(GameNames.SpotPrefabName), p, q);
            WeaponAssets assets = new WeaponAssets();
            assets.prefab1 = l.GetPrefab(GameNames.BulletPrefabName);
            assets.prefab2 = l.GetPrefab(GameNames.ChargePrefabName);
            GameObject cube = GameObject.CreatePrimitive(3);
            cube.renderer.enabled = false;
            SpriteAtlas146 plates = new SpriteAtlas146("bench plates", t, hud, 0f, 0f, 380f, 11);
            plates.AddQuad(plates.Frames[21], 0f);
            plates.AddQuad(plates.Frames[21], 0f);
            SpriteAtlas146 bar = new SpriteAtlas146("bench bar", t, hud, 0f, -142f, 380f, 9);
            c.healthBar = bar;
            bar.SetLive(false);
            for (int i = 0; i < 28; ++i)
            {
                HUDQuad segment = bar.AddQuad(bar.Frames[38 + i], 0f);
                segment.SetVisible(i == 27);
                segment.SetScale(2f, 1f);
                c.healthSegments[i] = segment;
            }
            bar.SetLive(true);
            Texture font = l.GetTexture(GameNames.BodyFontTextureName);
            c.livesText = new BitmapFontText294("bench lives", font, 0f, 0f, 380f, 12);
            c.livesText.SetText("x5");
            c.livesText.SetColor(Black);
            c.scoreText = new BitmapFontText294("bench score", font, 0f, 0f, 380f, 12);
            c.scoreText.SetText("$0");
            c.scoreText.SetColor(Black);
            Texture captionFont = l.GetTexture(GameNames.CaptionFontTextureName);
            foreach (string caption in new[] { GameNames.CaptionText1, GameNames.CaptionText2 })
            {
                BitmapFontText293 text = new BitmapFontText293("bench caption", captionFont, 0f, 0f, 380f, 16);
                text.SetText(caption);
                text.SetColor(Black);
                text.HolderRenderer.enabled = false;
            }
            SpriteAtlas146 gauge = new SpriteAtlas146("bench gauge", t, 1, 0f, 0f, 380f, 10);
            gauge.AddQuad(gauge.Frames[16], 0f);
            gauge.AddQuad(gauge.Frames[17], 0f);
            GameObject weaponPanel = new GameObject("bench weapons");
            GameObject upgradePanel = new GameObject("bench upgrades");
            for (int i = 0; i < 5; ++i)
                Button(t, hud, i, null);
            SpriteButton[][] groups = new SpriteButton[8][];
            for (int g = 0; g < 8; ++g)
            {
                int n = g == 7 ? 2 : 3;
                groups[g] = new SpriteButton[n];
                for (int i = 0; i < n; ++i)
                {
                    groups[g][i] = Button(t, hud, i, g < 4 ? weaponPanel : upgradePanel);
                    if (i != 1)
                        groups[g][i].SetVisible(false);
                }
            }
            c.weapon2Buttons = groups[0];
            c.weapon3Buttons = groups[1];
            c.weapon4Buttons = groups[2];
            c.weapon5Buttons = groups[3];
            WeaponController w = new WeaponController();
            c.weaponController = w;
            w.Init(assets, plates);
            for (int k = 0; k < 3; ++k)
                Object.Instantiate(l.GetPrefab(GameNames.LocationPrefabNames[0]), spots[k], q);
        }

        // The stage's controller with its collaborators, or null (with a note)
        // when the run is not on a stage scene.
        static GameController StageController(string what)
        {
            GameController c = CharacterLinks.FindController();
            if (c == null || GameObject.Find(GameNames.HudCameraName) == null)
            {
                ZorvaLogWriter.WriteStringToZorvaLog("selftest: note the stage " + what + " needs the stage scene\n");
                return null;
            }
            if (c.stats == null)
            {
                ScreenScaffold.AdoptStats();
                c.FindCollaborators();
                c.resources = ScreenScaffold.FindLibrary();
                c.soundOn = 0;
            }
            return c;
        }

        [Case]
        static IEnumerator TheSetUpAgainstMakingItsObjectsDirectly()
        {
            GameController c = StageController("set-up");
            if (c == null)
                yield break;
            c.stats.Level = 3;
            Vector3[] spots = new Vector3[11];
            for (int i = 0; i < spots.Length; ++i)
                spots[i] = new Vector3(10f * i, 1f, 50f);
            long bestFlow = long.MaxValue, bestDirect = long.MaxValue;
            Stopwatch watch = new Stopwatch();
            for (int run = 0; run < Runs; ++run)
            {
                for (int side = 0; side < 2; ++side)
                {
                    long ticks = 0;
                    for (int round = 0; round < Rounds; ++round)
                    {
                        HashSet<int> before = Snapshot();
                        watch.Reset();
                        watch.Start();
                        if (side == 0)
                            Flow(c);
                        else
                            Direct(c, spots);
                        watch.Stop();
                        ticks += watch.ElapsedTicks;
                        DropNew(before, c);
                        yield return null;
                    }
                    if (side == 0 && ticks < bestFlow)
                        bestFlow = ticks;
                    if (side == 1 && ticks < bestDirect)
                        bestDirect = ticks;
                }
            }
            double flowUs = bestFlow * 1e6 / Stopwatch.Frequency / Rounds;
            double directUs = bestDirect * 1e6 / Stopwatch.Frequency / Rounds;
            ZorvaLogWriter.WriteStringToZorvaLog("selftest: note stage set-up " + flowUs.ToString("F1") + " us, direct " +
                                                 directUs.ToString("F1") + " us, ratio " +
                                                 (flowUs / directUs).ToString("F2") + "\n");
        }

        const int TurnRounds = 60;

        // A stage's flow past its one-frame set-up, with no entity on the
        // field and none queued: the timed cases place their own.
        static RunLevelIterator StartEmptyFlow(GameController c)
        {
            c.stats.Level = 7;
            c.stats.FlowText = "";
            c.holdFlag = false;
            c.liveEntities.Clear();
            RunLevelIterator flow = (RunLevelIterator)c.RunLevel();
            flow.MoveNext();
            c.liveEntities.Clear();
            c.spawnQueue.Clear();
            return flow;
        }

        // One turn of the flow (no touch: the release stage) with 30 walking
        // enemies and 10 units, against the same 40 Update calls alone.
        [Case]
        static IEnumerator OneTurnAgainstItsUpdatesAlone()
        {
            GameController c = StageController("turn");
            if (c == null)
                yield break;
            HashSet<int> before = Snapshot();
            RunLevelIterator flow = StartEmptyFlow(c);
            List<string> wave = new List<string>();
            for (int i = 0; i < 30; ++i)
                wave.Add("0," + GameNames.WaveTypeNames[0] + "," + (i % 3) + ",0.05,100000,10");
            new WaveSpawner().LoadWave(string.Join("|", wave.ToArray()), c.resources.GetPrefab(GameNames.WavePrefabNameA),
                                       c.resources.GetPrefab(GameNames.WavePrefabNameB),
                                       GameObject.Find(GameNames.SpawnRootName), c.liveEntities);
            for (int i = 0; i < 10; ++i)
            {
                UnitSlot slot = c.placementSpots[i];
                Vector3 at = slot.Marker.transform.position;
                slot.Unit = i % 2 == 0 ? (UnitBase)new GunUnit(GameNames.UnitNamePrefixes[0] + i, at)
                                       : new SlowingUnit(GameNames.UnitNamePrefixes[1] + i, at);
                slot.Occupied = true;
            }
            c.stats.WaveSize = 1000;
            c.nextWavePending = false;
            // Let them appear first.
            for (int i = 0; i < 5; ++i)
            {
                flow.MoveNext();
                yield return null;
            }
            long bestTurn = long.MaxValue, bestBare = long.MaxValue;
            Stopwatch watch = new Stopwatch();
            for (int run = 0; run < Runs; ++run)
            {
                watch.Reset();
                watch.Start();
                for (int round = 0; round < TurnRounds; ++round)
                    flow.MoveNext();
                watch.Stop();
                bestTurn = System.Math.Min(bestTurn, watch.ElapsedTicks);
                yield return null;
                watch.Reset();
                watch.Start();
                for (int round = 0; round < TurnRounds; ++round)
                {
                    foreach (UnitSlot slot in c.placementSpots)
                        if (slot.Occupied && slot.Unit != null)
                            slot.Unit.Update();
                    foreach (EntityBase entity in c.liveEntities)
                        entity.Update();
                }
                watch.Stop();
                bestBare = System.Math.Min(bestBare, watch.ElapsedTicks);
                yield return null;
            }
            int live = c.liveEntities.Count;
            double turnUs = bestTurn * 1e6 / Stopwatch.Frequency / TurnRounds;
            double bareUs = bestBare * 1e6 / Stopwatch.Frequency / TurnRounds;
            ZorvaLogWriter.WriteStringToZorvaLog("selftest: note stage turn (" + live + " enemies, 10 units) " +
                                                 turnUs.ToString("F1") + " us, updates alone " +
                                                 bareUs.ToString("F1") + " us, ratio " +
                                                 (turnUs / bareUs).ToString("F2") + "\n");
            Check.Equal(30, live, "the enemies stay on their paths");
            c.liveEntities.Clear();
            c.StopAllCoroutines();
            flow.Dispose();
            DropNew(before, c);
        }

        const int OnField = 50;
        const int WaveRuns = 3;
        const int TimedWaveFrames = 30;
        const double MaxWaveRatio = 1.5;

        // A walker wave: every (entries / OnField)-th entry comes on the field
        // at once, the others wait far longer than the run.
        static string WalkerWave(int entries)
        {
            List<string> wave = new List<string>();
            int every = entries / OnField;
            for (int i = 0; i < entries; ++i)
                wave.Add((i % every == 0 ? "0" : "100000") + "," + GameNames.WaveTypeNames[0] + "," + (i % 3) +
                         ",0.05,100000,10");
            return string.Join("|", wave.ToArray());
        }

        // The field holds OnField walkers that appeared and walk, the rest of
        // the wave hidden and waiting; a run on any other field times
        // something else, so it fails.
        static void CheckField(GameController c, int entries, string when)
        {
            int walking = 0, waiting = 0;
            foreach (EntityBase e in c.liveEntities)
            {
                if (e.appeared && !e.finished && e.state == 1 && e.pathPosition > 0f)
                    ++walking;
                else if (!e.appeared && !e.finished && e.spawnRamp != null && e.spawnRamp.IsRunning())
                    ++waiting;
            }
            Check.Equal(entries, c.liveEntities.Count, "the wave's entries " + when);
            Check.Equal(OnField, walking, "walkers on the field " + when);
            Check.Equal(entries - OnField, waiting, "entries waiting unseen " + when);
            Check.Equal(OnField, c.stats.OnFieldCount, "the statistics' count on the field " + when);
        }

        static void DropWave(GameController c)
        {
            foreach (EntityBase e in c.liveEntities)
            {
                Object.Destroy(e.model);
                Object.Destroy(e.marker);
                e.labelBatch.Destroy();
            }
            c.liveEntities.Clear();
            c.rampUpdater.Ramps.Clear();
            c.stats.OnFieldCount = 0;
            c.stats.LiveCount = 0;
        }

        // The median time of one whole frame (the flow's pass and all the
        // player does until the next) with a wave of the given length.
        static IEnumerator WaveFrames(GameController c, RunLevelIterator flow, int entries, long[] median)
        {
            c.rampUpdater.Ramps.Clear();
            c.stats.OnFieldCount = 0;
            new WaveSpawner().LoadWave(WalkerWave(entries), c.resources.GetPrefab(GameNames.WavePrefabNameA),
                                       c.resources.GetPrefab(GameNames.WavePrefabNameB),
                                       GameObject.Find(GameNames.SpawnRootName), c.liveEntities);
            c.stats.WaveSize = 1000000;
            c.nextWavePending = false;
            // Let the first walkers appear.
            for (int i = 0; i < 5; ++i)
            {
                flow.MoveNext();
                yield return null;
            }
            CheckField(c, entries, "before the timed frames");
            long[] frames = new long[TimedWaveFrames];
            Stopwatch watch = new Stopwatch();
            for (int i = 0; i < TimedWaveFrames; ++i)
            {
                watch.Reset();
                watch.Start();
                flow.MoveNext();
                yield return null;
                watch.Stop();
                frames[i] = watch.ElapsedTicks;
            }
            CheckField(c, entries, "after the timed frames");
            System.Array.Sort(frames);
            median[0] = frames[TimedWaveFrames / 2];
            DropWave(c);
            // Their objects go at the frame's end.
            yield return null;
        }

        // A wave's entries that have not appeared cost a frame nothing: a
        // frame of a wave of 5,000 entries against one of 50, each with 50
        // walkers on the field, in interleaved runs, the best median of each;
        // the case fails above MaxWaveRatio.
        [Case]
        static IEnumerator LongWaveFrameAgainstAShortOne()
        {
            GameController c = StageController("wave frame");
            if (c == null)
                yield break;
            HashSet<int> before = Snapshot();
            RunLevelIterator flow = StartEmptyFlow(c);
            long bestShort = long.MaxValue, bestLong = long.MaxValue;
            long[] median = new long[1];
            for (int run = 0; run < WaveRuns; ++run)
            {
                IEnumerator shortSide = WaveFrames(c, flow, OnField, median);
                while (shortSide.MoveNext())
                    yield return shortSide.Current;
                bestShort = System.Math.Min(bestShort, median[0]);
                IEnumerator longSide = WaveFrames(c, flow, 5000, median);
                while (longSide.MoveNext())
                    yield return longSide.Current;
                bestLong = System.Math.Min(bestLong, median[0]);
            }
            double shortMs = bestShort * 1e3 / Stopwatch.Frequency, longMs = bestLong * 1e3 / Stopwatch.Frequency;
            double ratio = longMs / shortMs;
            ZorvaLogWriter.WriteStringToZorvaLog("selftest: note wave frame (" + OnField + " on the field) of 5000 entries " +
                                                 longMs.ToString("F2") + " ms, of 50 entries " +
                                                 shortMs.ToString("F2") + " ms, ratio " +
                                                 ratio.ToString("F2") + "\n");
            c.StopAllCoroutines();
            flow.Dispose();
            DropNew(before, c);
            Check.True(ratio <= MaxWaveRatio, "a frame of a wave of 5000 entries at most " +
                                              MaxWaveRatio.ToString("F1") + " times one of 50 with " + OnField +
                                              " on the field, not " + ratio.ToString("F2"));
        }
    }
}

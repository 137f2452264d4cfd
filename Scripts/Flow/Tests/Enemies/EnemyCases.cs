// The enemy characters' cases on the enemy field: the entity base's
// appearance, hits, label, slowing, walk and death; the point-in-polygon
// test; the spawn-list kinds, the walkers; the wave spawner and the factory.
using System;
using System.Collections;
using System.Collections.Generic;
using ZorvaEngine;
using ZorvaSelfTest;
using Object = ZorvaEngine.Object;
using Random = ZorvaEngine.Random;

namespace EnemySelfTest
{
    public static class EnemyCases
    {
        static GameObject PrefabA(GameController c)
        {
            return c.resources.GetPrefab(GameNames.WavePrefabNameA);
        }

        // A straight path along x at ground z 100, its points `spacing` apart.
        static PointSet Straight(int points, float spacing, float speedScale)
        {
            PointSet set = new PointSet("straight");
            for (int i = 0; i < points; ++i)
                set.Points.Add(new Vector3(-200f + i * spacing, 100f, 0f));
            set.SpeedScale = speedScale;
            return set;
        }

        // A walker from the factory, started on a straight path with the given
        // delay, in the live list.
        static EntityBase Walker(GameController c, EntityBase entity, float delay)
        {
            entity.spawnDelay = delay;
            // Clips play at a tenth of the speed factor: 10 plays them as made.
            entity.speedFactor = entity.baseSpeedFactor = 10f;
            entity.paths.Add(Straight(6, 100f, 1f));
            entity.StartOnPath(0);
            entity.SetGroundCollider(GameObject.Find(GameNames.SpawnRootName).collider);
            c.liveEntities.Add(entity);
            return entity;
        }

        static EntityBase Walker(GameController c)
        {
            return Walker(c, new EnemyFactory().SpawnEntityBase(0, PrefabA(c)), 0f);
        }

        static SpriteFrame LabelFrame(EntityBase e)
        {
            return e.labelBatch.quads[0].frame;
        }

        [Case]
        public static IEnumerator AppearsOnItsSecondUpdateAndABadStartPathFinishesIt()
        {
            yield return null;
            GameController c = EnemyField.Prepare();
            try
            {
                EntityBase e = Walker(c);
                Check.True(!e.skin.renderer.enabled && !e.marker.renderer.enabled, "hidden when started");
                Check.Equal(CharacterLinks.RayPassLayer, e.marker.layer, "a hidden marker stops no ray");
                e.Update();
                Check.True(!e.appeared && !e.skin.renderer.enabled, "still hidden after the first update");
                e.Update();
                Check.True(e.appeared && e.skin.renderer.enabled && e.marker.renderer.enabled, "shown after the second");
                Check.Equal(8, e.marker.layer, "the shown marker on layer 8, where touches and shots find it");
                Check.Equal(1, c.stats.OnFieldCount, "on the field");
                Check.True(e.pathPosition > 0f, "it walked in the update it appeared");

                EntityBase lost = new EnemyFactory().SpawnEntityBase(1, PrefabA(c));
                lost.paths.Add(Straight(6, 100f, 1f));
                lost.StartOnPath(1);
                Check.True(lost.finished, "a start path outside the list finishes it");
                Check.Equal(1, c.stats.WaveDeaths, "counted as resolved");
                lost.Update();
                Check.True(!lost.appeared, "an unstarted entity stays out of view");
                EnemyField.Drop(lost);

                PointSet walked = e.currentPath;
                e.SwitchPath(3);
                Check.True(walked == e.currentPath, "a switch to a path outside the list keeps the path");
                e.paths.Add(Straight(3, 50f, 1f));
                e.SwitchPath(1);
                Check.Equal(3, e.currentPath.Points.Count, "a switch copies the other path");
                Check.Equal(0f, e.pathPosition, "from its start");
            }
            finally
            {
                EnemyField.Clear(c);
            }
        }

        // A wave's entries that wait unseen cost a frame nothing of the
        // animation: their bodies are not sampled (a pose set on one stays)
        // until they appear, then they walk; one killed while it waits plays
        // its death and blinks out once its delay is over.
        [Case]
        public static IEnumerator WaitingEntriesAreNotAnimatedUntilTheyAppear()
        {
            yield return null;
            GameController c = EnemyField.Prepare();
            try
            {
                EnemyFactory factory = new EnemyFactory();
                EntityBase waiting = Walker(c, factory.SpawnEntityBase(0, PrefabA(c)), 1000f);
                EntityBase killed = Walker(c, factory.SpawnEntityBase(1, PrefabA(c)), 1000f);
                Vector3 set = new Vector3(0f, 3f, 0f);
                waiting.body.transform.localPosition = set;
                for (int frame = 0; frame < 3; ++frame)
                {
                    waiting.Update();
                    yield return null;
                }
                Check.True(!waiting.appeared, "still waiting");
                Check.Equal(set, waiting.body.transform.localPosition, "a waiting entry's body is not sampled");

                waiting.spawnRamp.Value = waiting.spawnRamp.Target;
                waiting.Update();
                waiting.Update();
                Check.True(waiting.appeared, "it appears once its delay is over");
                yield return null;
                Check.True(waiting.body.animation.IsPlaying(GameNames.EntityLook[3]), "and walks");
                Check.Equal(Vector3.zero, waiting.body.transform.localPosition, "its walk poses the body");

                killed.TakeDamage(100f);
                Check.Equal(13, killed.state, "killed while it waits");
                // It goes on once its delay is over, hidden, as a dying entity.
                killed.spawnRamp.Value = killed.spawnRamp.Target;
                for (int frame = 0; frame < 200 && !killed.finished; ++frame)
                {
                    killed.Update();
                    yield return null;
                }
                Check.True(killed.finished, "it dies and blinks out");
            }
            finally
            {
                EnemyField.Clear(c);
            }
        }

        [Case]
        public static IEnumerator HitsKillOnceAndShowTheHealthLabel()
        {
            yield return null;
            GameController c = EnemyField.Prepare();
            try
            {
                EntityBase e = Walker(c);
                SpriteAtlas146 atlas = (SpriteAtlas146)e.labelBatch;
                Check.True(LabelFrame(e) == atlas.Frames[20], "the label starts on frame 20");
                float[,] table = { { 3.5f, 51 }, { 7.5f, 63 }, { 0.2f, 37 }, { 7f, 63 } };
                for (int i = 0; i < table.GetLength(0); ++i)
                {
                    e.health = table[i, 0];
                    e.labelTimer = 0.4f;
                    e.TakeDamage(0f);
                    Check.True(LabelFrame(e) == atlas.Frames[(int)table[i, 1]],
                               "health " + table[i, 0] + " shows frame " + table[i, 1]);
                    Check.Equal(1f, e.labelTimer, "the label's timer after a hit of 0");
                }
                Check.Equal(7f, e.health, "a hit of 0 takes nothing");

                e.TakeDamage(7f);
                Check.Equal(13, e.state, "a hit to exactly 0 kills");
                Check.Equal(1, c.stats.WaveDeaths, "the kill is counted");
                Check.True(!e.marker.renderer.enabled, "the marker goes with the death");
                Check.Equal(CharacterLinks.RayPassLayer, e.marker.layer, "a fallen figure's marker stops no ray");
                e.labelTimer = 0.5f;
                e.stateStep = 1;
                e.TakeDamage(2f);
                Check.Equal(-2f, e.health, "a second hit still takes health");
                Check.Equal(1, c.stats.WaveDeaths, "but starts no second death");
                Check.Equal(0.5f, e.labelTimer, "and shows no label");
                Check.Equal(1, e.stateStep, "nor restarts the dying");
            }
            finally
            {
                EnemyField.Clear(c);
            }
        }

        [Case]
        public static IEnumerator SlowingHitsHalveTheBaseSpeedWithoutCompounding()
        {
            yield return null;
            GameController c = EnemyField.Prepare();
            try
            {
                EntityBase e = Walker(c);
                e.speedFactor = e.baseSpeedFactor = 4f;
                e.TakeDamage(-1f);
                Check.Equal(2f, e.speedFactor, "half the base speed");
                Check.Equal(7f, e.health, "a slowing hit takes no health");
                ValueRamp first = e.slowRamp;
                first.Value = 2f;
                e.TakeDamage(-1f);
                Check.Equal(2f, e.speedFactor, "a second slowing hit does not compound");
                Check.True(e.slowRamp != first && e.slowRamp.Value == 0f && e.slowRamp.Target == 3f,
                           "it restarts the 3 s");
                Check.True(!c.rampUpdater.Ramps.Contains(first), "the old ramp stops");
                e.Update();
                e.slowRamp.Value = 3f;
                e.Update();
                Check.True(e.slowRamp == null, "the slow effect ends at its target");
                Check.Equal(4f, e.speedFactor, "and the base speed returns");
            }
            finally
            {
                EnemyField.Clear(c);
            }
        }

        [Case]
        public static IEnumerator WalksByArcLengthAndStopsAtNineTenths()
        {
            yield return null;
            GameController c = EnemyField.Prepare();
            try
            {
                EntityBase e = Walker(c);
                e.currentPath = Straight(4, 100f, 0.1f);
                e.currentPath.BuildPath();
                e.speedFactor = 10f;
                e.Update();
                e.Update();
                int measured = 0;
                Vector3 last = e.model.transform.localPosition;
                float lastT = e.pathPosition;
                while (e.AdvanceOnPath())
                {
                    Vector3 now = e.model.transform.localPosition;
                    float dx = now.x - last.x, dz = now.z - last.z;
                    // The inner segment, whose neighbours are not clamped at the ends.
                    if (lastT > 0.25f && e.pathPosition < 0.5f)
                    {
                        Check.Near(1f, Mathf.Sqrt(dx * dx + dz * dz), 0.2f, "one unit an update at " + e.pathPosition);
                        ++measured;
                    }
                    last = now;
                    lastT = e.pathPosition;
                }
                Check.True(measured > 80, "measured on the inner segments: " + measured);
                Vector3 stop = e.model.transform.localPosition;
                e.pathPosition = 0.9f;
                Check.True(!e.AdvanceOnPath(), "from 0.9 it has arrived");
                Check.Near(stop, e.model.transform.localPosition, 0f, "without moving");
            }
            finally
            {
                EnemyField.Clear(c);
            }
        }

        // A path sampling too small to move the path position on, or not a
        // number, stops the walk's frame instead of looping for ever.
        [Case]
        public static IEnumerator AStalledPathSampleEndsTheFrame()
        {
            yield return null;
            GameController c = EnemyField.Prepare();
            try
            {
                foreach (float scale in new[] { 0f, 0.0001f, -400f, float.NaN })
                {
                    EntityBase e = Walker(c);
                    e.currentPath = Straight(4, 100f, 0.1f);
                    e.currentPath.BuildPath();
                    e.speedFactor = 10f;
                    e.pathPosition = 0.5f;
                    float kept = e.stats.PathStepScale;
                    e.stats.PathStepScale = scale;
                    try
                    {
                        Check.True(e.AdvanceOnPath(), scale + ": the walk goes on");
                    }
                    finally
                    {
                        e.stats.PathStepScale = kept;
                    }
                    Check.Equal(0.5f, e.pathPosition, scale + ": without moving on");
                }
            }
            finally
            {
                EnemyField.Clear(c);
            }
        }

        // The death clip, the blink-out, then the score and the early-kill bonus.
        static IEnumerator KillAt(GameController c, float position, int bonus)
        {
            EntityBase e = Walker(c);
            e.killPoints = 15;
            e.Update();
            e.Update();
            e.pathPosition = position;
            int before = c.stats.KillBonus;
            e.TakeDamage(10f);
            bool blinked = false;
            for (int frame = 0; frame < 300 && !e.finished; ++frame)
            {
                e.Update();
                blinked |= e.stateStep == 1 && !e.skin.renderer.enabled;
                yield return null;
            }
            Check.True(e.finished, "finished after the blink-out");
            Check.True(blinked, "the skin blinked");
            Check.Equal(bonus, c.stats.KillBonus - before, "early-kill bonus at " + position);
            Check.Equal(15, c.stats.Score, "the kill points are scored");
            Check.Equal(0, c.stats.OnFieldCount, "off the field");
            EnemyField.Clear(c);
            c.stats.Score = 0;
            c.stats.OnFieldCount = 0;
            yield return null;
        }

        [Case]
        public static IEnumerator KillBonusFallsWithThePathPosition()
        {
            yield return null;
            GameController c = EnemyField.Prepare();
            IEnumerator first = KillAt(c, 0.25f, 10);
            while (first.MoveNext())
                yield return first.Current;
            IEnumerator second = KillAt(c, 0.7f, 8);
            while (second.MoveNext())
                yield return second.Current;
        }

        [Case]
        public static void PointInPolygonCountsCrossings()
        {
            List<object> square = new List<object> { new Vector3(0f, 0f, 0f), new Vector3(10f, 0f, 0f),
                                                     new Vector3(10f, 0f, 10f), new Vector3(0f, 0f, 10f) };
            float[,] table = { { 0f, 5f, 1 }, { 5f, 0f, 1 }, { 10f, 5f, 0 }, { 5f, 10f, 0 }, { 5f, 5f, 1 },
                               { -1f, 5f, 0 } };
            for (int i = 0; i < table.GetLength(0); ++i)
                Check.Equal(table[i, 2] == 1, EntityBase.PointInPolygon(square, table[i, 0], table[i, 1]),
                            "(" + table[i, 0] + ", " + table[i, 1] + ")");
            List<object> line = new List<object> { new Vector3(0f, 0f, 0f), new Vector3(10f, 0f, 10f) };
            Check.True(!EntityBase.PointInPolygon(line, 5f, 5f), "a two-point area contains nothing");

            EntityBase e = new EntityBase("areas");
            e.hitAreas.Add(new HitArea());
            Check.True(!e.ContainsGroundPoint(5f, 99f, 5f), "the spawner's empty area contains nothing");
            HitArea area = new HitArea();
            area.points.AddRange(square);
            e.hitAreas.Add(area);
            Check.True(e.ContainsGroundPoint(5f, 99f, 5f), "any area of the list counts; y is not used");
        }

        [Case]
        public static IEnumerator EventMarkerAndDelayedTriggerActOnce()
        {
            yield return null;
            RecordingController c = EnemyField.Prepare();
            try
            {
                WaveSpawner spawner = new WaveSpawner();
                List<EntityBase> live = c.liveEntities;
                int wave = c.spawnCount;
                spawner.LoadWave("5,event,0,1,10,0|0,trigger,0,1,1,0,7|0,trigger,0,1,1,0", PrefabA(c), null,
                                 GameObject.Find(GameNames.SpawnRootName), live);
                Check.Equal(3, live.Count, "three entries");
                EventMarker marker = (EventMarker)live[0];
                DelayedTrigger valued = (DelayedTrigger)live[1], plain = (DelayedTrigger)live[2];
                Check.Equal(3, c.stats.WaveSize, "counted into the wave");

                EnemyField.Step(c);
                Check.True(marker.finished, "the marker acts in its first update, whatever its delay");
                Check.Equal(10f, c.stats.EventValue, "its health as the event value");
                Check.Equal(wave + 1, c.spawnCount, "the wave index rises");
                Check.Equal(2, c.stats.WaveSize, "and it leaves the wave's count");
                bool banner = false;
                foreach (IEnumerator r in c.Started)
                    banner |= r is WaveCountdownIterator && ((WaveCountdownIterator)r).seconds == 10f;
                Check.True(banner, "a banner of 10 s");
                Check.True(!valued.finished && c.triggerQueue.Count == 0, "a trigger waits one update");

                EnemyField.Step(c);
                Check.True(valued.finished && plain.finished, "the triggers act on their second update");
                Check.Equal(2, c.triggerQueue.Count, "both queued");
                Check.Equal(7, c.triggerQueue[0].Card, "the extra field's value");
                Check.Equal(0, c.triggerQueue[1].Card, "0 without it");
                Check.Equal(2, c.stats.WaveDeaths, "each resolved");
                Check.Equal(0, live.Count, "all removed");
                Check.Equal(0, c.stats.LiveCount, "and uncounted");
            }
            finally
            {
                c.triggerQueue.Clear();
                EnemyField.Clear(c);
            }
        }

        [Case]
        public static IEnumerator BonusDropFallsBouncesAndIsCollected()
        {
            yield return null;
            RecordingController c = EnemyField.Prepare();
            try
            {
                WaveSpawner spawner = new WaveSpawner();
                spawner.LoadWave("0,bonus,0,1,1,0,Medkit", PrefabA(c), null, GameObject.Find(GameNames.SpawnRootName),
                                 c.liveEntities);
                BonusDrop drop = (BonusDrop)c.liveEntities[0];
                Check.Equal(1, drop.bonusNames.Count, "the entry's names");
                drop.Update();
                Check.True(!drop.activated, "hidden while the delay runs");
                drop.Update();
                Check.True(drop.activated && drop.skin.renderer.enabled, "it starts to fall");
                Check.Equal("Medkit", drop.bonusName, "its one name is drawn");
                Check.Equal(1, c.stats.WaveDeaths, "and it is resolved for the wave");
                float ground = drop.groundSpot.y;
                int landed = 0;
                float speedAtLanding = 0f, speedAfter = 0f;
                for (int i = 1; i < 200; ++i)
                {
                    float before = drop.fallSpeed;
                    if (i > 1)
                        drop.Update();
                    Check.True(drop.dropPosition.y >= ground, "never below its spot");
                    if (landed == 0 && drop.fallSpeed < 0f)
                    {
                        landed = i;
                        speedAtLanding = before + 2.5f;
                        speedAfter = drop.fallSpeed;
                    }
                }
                Check.Equal(28, landed, "lands in its 28th falling update");
                Check.Equal(70f, speedAtLanding, "at speed 70");
                Check.Equal(-8.75f, speedAfter, "bouncing at an eighth");

                c.stats.Health = 100f;
                drop.TakeDamage(0f);
                Check.Equal(110f, c.stats.Health, "a medkit grants 10 health");
                Check.True(drop.finished, "collected");

                BonusDrop empty = new EnemyFactory().SpawnKind77(1);
                empty.TakeDamage(5f);
                Check.True(empty.finished, "the empty name finishes the drop");
                Check.Equal(110f, c.stats.Health, "and grants nothing");
                int bursts = 0;
                foreach (IEnumerator r in c.Started)
                    if (r is Flipbook143Sequence)
                        ++bursts;
                Check.Equal(2, bursts, "each touch shows the effect");
                EnemyField.Drop(empty);
            }
            finally
            {
                EnemyField.Clear(c);
            }
        }

        [Case]
        public static IEnumerator CiviliansAndHeavyWalkers()
        {
            yield return null;
            RecordingController c = EnemyField.Prepare();
            Civilian rescued = (Civilian)Walker(c, new EnemyFactory().SpawnKind80(0), 0f);
            rescued.Update();
            rescued.Update();
            rescued.pathPosition = 0.89f;
            rescued.Update();
            Check.True(rescued.finished && rescued.state == 0, "a civilian gets through");
            Check.Equal(1, c.stats.WaveOthers, "as a rescue");
            Check.Equal(1, c.stats.RescueProgress, "with progress");
            Check.Equal(0, MessageRecorder.Received.Count, "sending nothing");
            Check.Equal(0, c.stats.WaveEscapes, "and costing nothing");

            Civilian killed = (Civilian)Walker(c, new EnemyFactory().SpawnKind80(1), 0f);
            killed.Update();
            killed.Update();
            killed.TakeDamage(20f);
            Check.Equal(4, c.stats.Counter3, "a killed civilian costs a life");
            for (int frame = 0; frame < 300 && !killed.finished; ++frame)
            {
                killed.Update();
                yield return null;
            }
            Check.True(killed.finished, "it blinks out");
            Check.Equal(0, c.stats.Score, "scoring nothing");
            Check.Equal(940, c.stats.KillBonus, "and no early-kill bonus");

            HeavyWalker heavy = (HeavyWalker)Walker(c, new EnemyFactory().SpawnKind79(2), 0f);
            Check.Equal(11.5f, heavy.colliderRadius, "the heavy walker's collider");
            heavy.killPoints = 25;
            heavy.Update();
            heavy.Update();
            heavy.TakeDamage(100f);
            Check.Equal("down 25", string.Join(",", MessageRecorder.Received.ToArray()),
                        "its death sends the kill message with its points");
            Check.Equal(13, heavy.state, "and it dies");
            EnemyField.Clear(c);
        }

        [Case]
        public static IEnumerator CivilianLooksComeAboutEquallyWithTheirOwnParts()
        {
            yield return null;
            GameController c = EnemyField.Prepare();
            int second = 0;
            EnemyFactory factory = new EnemyFactory();
            try
            {
                for (int i = 0; i < 1000; ++i)
                {
                    Civilian civilian = factory.SpawnKind80(i);
                    if (civilian.variant)
                    {
                        ++second;
                        Check.Equal(0.005f, civilian.colliderRadius, "the second look's radius");
                        Check.True(civilian.name.StartsWith(GameNames.KindNamePrefixes[17]), "its name");
                    }
                    else
                    {
                        Check.Equal(0.003f, civilian.colliderRadius, "the first look keeps its radius");
                        Check.True(civilian.name.StartsWith(GameNames.KindNamePrefixes[4]), "its name");
                    }
                    if (i < 40)
                    {
                        civilian.paths.Add(Straight(4, 100f, 1f));
                        civilian.StartOnPath(0);
                        Check.True(civilian.skin != null && civilian.skinMaterial != null,
                                   "each look finds its own skin");
                    }
                    EnemyField.Drop(civilian);
                }
                // The run is seeded: the count is the same every run, and near half.
                Check.True(second > 430 && second < 570, "each look about half the time: " + second);
            }
            finally
            {
                EnemyField.Clear(c);
            }
        }

        [Case]
        public static IEnumerator WavesReadTheirEntries()
        {
            yield return null;
            GameController c = EnemyField.Prepare();
            try
            {
                List<EntityBase> live = c.liveEntities;
                GameObject ground = GameObject.Find(GameNames.SpawnRootName);
                PlayerPrefs.SetInt(GameNames.HighDetailKey, 0);
                new WaveSpawner().LoadWave("4,walker,0,3,7,10,ignored|1,WaLkEr,1,2,5,3|0,heavy,2,1,9,4|", PrefabA(c),
                                           null, ground, live);
                Check.Equal(3, c.stats.WaveSize, "three valid entries, the trailing \"|\" none");
                Check.Equal(3, c.stats.LiveCount, "all live");
                Check.Equal(3, live.Count, "in the list");
                for (int i = 0; i < 3; ++i)
                    Check.True(live[i].name.EndsWith(i.ToString()), "named by the wave's count: " + live[i].name);
                EntityBase first = live[0];
                Check.Equal(6f, first.spawnDelay, "delay 4 on low detail");
                Check.Equal(7f, first.health, "health 7");
                Check.Equal(7f, first.maxHealth, "maximum health 7");
                Check.Equal(3f, first.baseSpeedFactor, "speed");
                Check.Equal(10, first.killPoints, "points");
                Check.Equal(GameNames.CharacterTag, first.model.tag, "the model is tagged");
                Check.Equal(1, first.hitAreas.Count, "one empty area");
                Check.Equal(7, first.paths.Count, "the level's seven paths");
                Check.True(live[1].GetType() == typeof(EntityBase), "the lower-case type matches");
                Check.True(live[2] is HeavyWalker, "type 2");

                SpriteAtlas146 label = (SpriteAtlas146)first.labelBatch;
                HUDQuad quad = label.quads[0];
                Check.True(quad.frame == label.Frames[20] && quad.GetAlpha() == 0f && quad.IsVisible(),
                           "a label of frame 20 at alpha 0");
                Check.Equal(19, label.gameObject.layer, "on layer 19");
                Check.Near(new Vector3(0.5f, 0.5f, 0.5f), label.gameObject.transform.localScale, 0f, "at half scale");
                Check.Equal(GameNames.CharacterTag, label.gameObject.tag, "tagged");
                Check.Equal(CharacterLinks.RayPassLayer, first.marker.layer, "the marker waits hidden off layer 8");
                Check.Near(EnemyFactory.WalkerBox, first.marker.transform.localScale, 0f, "marker scale: the walker's box");

                PlayerPrefs.SetInt(GameNames.HighDetailKey, 1);
                EnemyField.Clear(c);
                yield return null;
                c.stats.WaveSize = c.stats.LiveCount = 0;
                // The second half of a level file's wave pair, the wave's end, makes nothing and is
                // not refused.
                string line = "\"0,walker,0,1,1,1\" " + GameNames.ScriptMark + " " + GameNames.WaveEndMark + "\n";
                string script = GameController.FindSpawnScript(c.ExtractScriptText(line).Split('&'));
                string[] halves = script.Split('!');
                Check.True(halves.Length >= 2, "a wave and its end: " + script);
                List<string> logged = new List<string>();
                Application.RegisterLogCallback((text, trace, type) => logged.Add(text));
                try
                {
                    new WaveSpawner().LoadWave(halves[1], PrefabA(c), null, ground, live);
                }
                finally
                {
                    Application.RegisterLogCallback(null);
                }
                Check.Equal(0, live.Count, "the wave's end makes no character");
                foreach (string text in logged)
                    Check.True(!text.StartsWith(GameNames.BadEntryLogPrefix), "the wave's end is refused: " + text);
                new WaveSpawner().LoadWave(
                    "4,walker,0,1,1,1|--,walker,0,1,1,1|1,walker,0,1,1,1,--|1,none,x,y,z,w|1,walker,0|" +
                    "x,walker,0,1,1,1|1,walker,0,1,1.5,1|1,ghost,0,1,1,1|1,trigger,0,1,1,1,8|1,trigger,0,1,1,1",
                    PrefabA(c), null, ground, live);
                Check.Equal(3, live.Count, "comments, skips, short, non-numeric and unknown entries make nothing");
                Check.Equal(4f, live[0].spawnDelay, "delay 4 stays on high detail");
                Check.Equal(8, ((DelayedTrigger)live[1]).triggerValue, "type 6 reads its seventh field");
                Check.Equal(0, ((DelayedTrigger)live[2]).triggerValue, "and keeps 0 without one");
                Check.True(live[1].marker == null && live[1].labelBatch == null, "type 6 has no marker nor label");
                int labels = 0;
                foreach (GameObject tagged in GameObject.FindGameObjectsWithTag(GameNames.CharacterTag))
                    if (tagged.name == GameNames.LabelBatchName)
                        ++labels;
                Check.Equal(2, labels, "its labels stay in the scene unattached and tagged");

                EnemyField.Clear(c);
                c.stats.WaveSize = 0;
                c.stats.Level = 400;
                new WaveSpawner().LoadWave("0,walker,0,1,1,1", PrefabA(c), null, ground, live);
                Check.Equal(0, live.Count, "a level outside the tables creates nothing");
                Check.Equal(0, c.stats.WaveSize, "and counts nothing");
            }
            finally
            {
                c.stats.Level = 3;
                EnemyField.Clear(c);
            }
        }

        [Case]
        public static IEnumerator EveryWaveTypeMakesItsKind()
        {
            yield return null;
            GameController c = EnemyField.Prepare();
            try
            {
                Type[] kinds = { typeof(EntityBase), typeof(EventMarker), typeof(HeavyWalker), typeof(Phantom),
                                 typeof(Civilian), typeof(BonusDrop), typeof(DelayedTrigger), typeof(Signaller),
                                 typeof(Sentry), typeof(Gunner), typeof(BurstGunner), typeof(Raider),
                                 typeof(Grenadier), typeof(BombCarrier), typeof(RollingBomb),
                                 typeof(TurningSentry), typeof(Splitter) };
                string wave = "";
                for (int i = 0; i < kinds.Length; ++i)
                    wave += (i == 0 ? "" : "|") + "1," + GameNames.WaveTypeNames[i] + ",1,1,3,2" + (i == 7 ? ",call" : "");
                new WaveSpawner().LoadWave(wave, PrefabA(c), c.resources.GetPrefab(GameNames.WavePrefabNameB),
                                           GameObject.Find(GameNames.SpawnRootName), c.liveEntities);
                Check.Equal(kinds.Length, c.liveEntities.Count, "one character per type");
                for (int i = 0; i < kinds.Length; ++i)
                {
                    EntityBase e = c.liveEntities[i];
                    Check.True(e.GetType() == kinds[i], "type " + i + " makes " + kinds[i].Name + ", not " +
                               e.GetType().Name);
                    Check.True(e.model != null, "type " + i + " has its model");
                    if (i != 1)
                        Check.True(e.skin != null, "type " + i + " finds its skin");
                }
                Check.Equal(1, c.stats.SpecialSpawns, "type 4 is counted");
                Check.True(((Signaller)c.liveEntities[7]).callAllowed, "the signaller's word");
                Check.True(((RollingBomb)c.liveEntities[14]).levelPlaced, "the bomb is level-placed");
                Splitter splitter = (Splitter)c.liveEntities[16];
                Check.True(splitter.extraList.Count == 1 && splitter.extraList[0].kind == 2 &&
                           (float)splitter.extraList[0].points[0] == 0.55f &&
                           (float)splitter.extraList[0].points[1] == 0.6f, "the splitter's record");
                Check.True(((Gunner)c.liveEntities[9]).target != null, "the second group finds the target point");
                Check.Equal(2.5f, new Gunner("g").speedFactor, "a gunner's own speed before the entry's");
                Check.Equal(1f, c.liveEntities[9].speedFactor, "the entry's speed over it");
            }
            finally
            {
                EnemyField.Clear(c);
            }
        }
    }
}

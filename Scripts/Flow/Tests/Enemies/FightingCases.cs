// The fighting kinds on the enemy field: their attacks on the player's
// target object, their own states, shots, releases and splits.
using System;
using System.Collections;
using System.Collections.Generic;
using ZorvaEngine;
using ZorvaSelfTest;
using Object = ZorvaEngine.Object;
using Random = ZorvaEngine.Random;

namespace EnemySelfTest
{
    public static class FightingCases
    {
        // Path points are (x, z) on the ground. The field's target point stands
        // at (0, 0, 330), the player's target object just behind it.
        static PointSet Line(float x0, float z0, float x1, float z1, float speedScale)
        {
            PointSet set = new PointSet("line");
            for (int i = 0; i <= 8; ++i)
                set.Points.Add(new Vector3(x0 + (x1 - x0) * i / 8f, z0 + (z1 - z0) * i / 8f, 0f));
            set.SpeedScale = speedScale;
            return set;
        }

        static PointSet Towards(float x, float from, float speedScale)
        {
            return Line(x, from, x, 360f, speedScale);
        }

        // A kind in the live list on the given paths, started on one of them,
        // its clips at their own speed (speed factor 10) unless told.
        static T Place<T>(GameController c, T e, IList<PointSet> paths, int start, float speed) where T : EntityBase
        {
            e.spawnDelay = 0f;
            e.paths.AddRange(paths);
            e.StartOnPath(start);
            e.SetGroundCollider(GameObject.Find(GameNames.SpawnRootName).collider);
            e.speedFactor = e.baseSpeedFactor = speed;
            e.killPoints = 5;
            if (e.model != null)
                e.model.tag = GameNames.CharacterTag;
            c.liveEntities.Add(e);
            return e;
        }

        // The model stands where its path starts, as a level places it, rather
        // than where it was made: kinds that measure their distance to the
        // target before their first step would measure it from there.
        static void AtPathStart(EntityBase e)
        {
            e.model.transform.localPosition = e.currentPath.Path.PointAt(0f);
        }

        static EnemyFactory Factory()
        {
            return new EnemyFactory();
        }

        static int StartedOf<T>(RecordingController c)
        {
            int n = 0;
            foreach (IEnumerator r in c.Started)
                if (r is T)
                    ++n;
            return n;
        }

        static int Count(string message)
        {
            int n = 0;
            foreach (string m in MessageRecorder.Received)
                if (m == message)
                    ++n;
            return n;
        }

        [Case]
        public static IEnumerator RaiderStrikesAtEachEndAndAlternatesItsPaths()
        {
            yield return null;
            RecordingController c = EnemyField.Prepare();
            try
            {
                PointSet[] paths = { Towards(0f, 100f, 1f), Line(0f, 320f, 0f, 150f, 1f), Line(0f, 150f, 0f, 360f, 1f) };
                Raider r = Place(c, Factory().SpawnKind81(0), paths, 0, 10f);
                List<int> states = new List<int>();
                List<float> healthAtStrike = new List<float>();
                float lowestOnStart = 0f, highestOnSecond = 0f;
                int walkingUpdates = 0;
                for (int frame = 0; frame < 900 && states.Count < 7; ++frame)
                {
                    int before = r.state;
                    if (r.appeared && (before == 1 || before == 2 || before == 3))
                        ++walkingUpdates;
                    EnemyField.Step(c);
                    float y = r.model.transform.localPosition.y;
                    if (r.state == 1 && r.appeared)
                        lowestOnStart = Math.Max(lowestOnStart, y);
                    if (r.state == 2 && r.pathPosition > 0.1f && r.pathPosition < 0.7f)
                        highestOnSecond = Math.Max(highestOnSecond, y);
                    if (r.state != before)
                    {
                        states.Add(r.state);
                        if (r.state == 2 || r.state == 3)
                            healthAtStrike.Add(c.stats.Health);
                    }
                    yield return null;
                }
                Check.Equal("11,2,12,3,11,2,12", string.Join(",", states.ConvertAll(s => s.ToString()).ToArray()),
                            "start path, strike, second path, strike, third path, strike");
                Check.Equal("110,80,50", string.Join(",", healthAtStrike.ConvertAll(h => h.ToString()).ToArray()),
                            "each blow lands before the strike clip ends and costs 30");
                Check.Equal(3, StartedOf<CameraShakeSequence>(c), "each blow shakes the camera");
                Check.Equal(0f, lowestOnStart, "no ground snap on the start path");
                int growls = 0, shouts = 0, blows = 0;
                foreach (string sound in c.Sounds)
                {
                    growls += sound == GameNames.RaiderSounds[1] || sound == GameNames.RaiderSounds[2] ? 1 : 0;
                    shouts += sound == GameNames.RaiderSounds[0] ? 1 : 0;
                    blows += sound == GameNames.RaiderSounds[3] ? 1 : 0;
                }
                Check.True(shouts == 4 && blows == 3, "a shout at each strike, a blow sound at each hit");
                float rate = 100f * growls / walkingUpdates;
                Check.True(growls > 0 && rate < 6f, "about 2 growls in 100 walking updates: " + growls + " in " +
                                                        walkingUpdates);
                Check.Near(1f, highestOnSecond, 1e-4f, "the second path keeps its feet on the ground");
            }
            finally
            {
                EnemyField.Clear(c);
            }
        }

        [Case]
        public static IEnumerator GrenadierHitsPathsAndThrownShell()
        {
            yield return null;
            RecordingController c = EnemyField.Prepare();
            try
            {
                List<PointSet> paths = new List<PointSet>();
                for (int i = 0; i < 6; ++i)
                    paths.Add(Line(-150f + 50f * i, 60f, -150f + 50f * i, 120f, 1f));
                Grenadier g = Place(c, Factory().SpawnKind82(0), paths, 0, 10f);
                Check.Equal(0.1f, g.currentPath.SpeedScale, "its first walk has step value 0.1");
                g.Update();
                g.Update();
                // Hits while walking, then while staggered.
                float[,] walking = { { 2.0f, 8f }, { 1.9f, 8f }, { 2.1f, 8f } };
                for (int i = 0; i < walking.GetLength(0); ++i)
                {
                    g.labelTimer = 0f;
                    g.TakeDamage(walking[i, 0]);
                    Check.Equal(walking[i, 1], g.health, "health after a walking hit of " + walking[i, 0]);
                    Check.Equal(walking[i, 0] <= 2f ? 1f : 0f, g.labelTimer, "label after " + walking[i, 0]);
                }
                // Path order from 0: 0, 1, 2, 1, 2; a hit while aiming staggers.
                List<float> walked = new List<float>();
                walked.Add(g.currentPath.Points[0].x);
                bool staggered = false;
                for (int leg = 0; leg < 4; ++leg)
                {
                    g.pathPosition = 0.89f;
                    g.Update();
                    Check.Equal(7, g.state, "aiming at the end of leg " + leg);
                    if (leg == 1)
                    {
                        int thrownBefore = g.shots.Count;
                        g.TakeDamage(1f);
                        Check.True(g.state == 17 && g.timerRamp.Target == 3f, "a hit while aiming staggers 3 s");
                        g.timerRamp.Value = 0.7f;
                        g.Update();
                        Check.True(g.state == 17 && g.shots.Count == thrownBefore, "and cancels the throw");
                        Check.Equal(7f, g.health, "a light hit while aiming hurts");
                        g.TakeDamage(2.5f);
                        Check.Equal(4.5f, g.health, "a staggered grenadier takes any hit");
                        staggered = true;
                    }
                    else
                    {
                        g.timerRamp.Value = g.timerRamp.Target;
                        g.Update();
                        Check.Equal(8, g.state, "thrown");
                    }
                    g.timerRamp.Value = g.timerRamp.Target;
                    g.Update();
                    Check.Equal(1, g.state, "walking again after leg " + leg);
                    walked.Add(g.currentPath.Points[0].x);
                }
                Check.True(staggered, "staggered once");
                Check.Equal("-150,-100,-50,-100,-50",
                            string.Join(",", walked.ConvertAll(x => x.ToString()).ToArray()), "paths 0, 1, 2, 1, 2");
                Check.Equal(1f, paths[1].SpeedScale, "later walks keep their paths' own step value");

                Grenadier h = Place(c, Factory().SpawnKind82(1), paths, 3, 10f);
                h.Update();
                h.Update();
                List<float> from3 = new List<float> { h.currentPath.Points[0].x };
                for (int leg = 0; leg < 4; ++leg)
                {
                    h.pathPosition = 0.89f;
                    h.Update();
                    h.timerRamp.Value = h.timerRamp.Target;
                    h.Update();
                    h.timerRamp.Value = h.timerRamp.Target;
                    h.Update();
                    from3.Add(h.currentPath.Points[0].x);
                }
                Check.Equal("0,50,100,50,100", string.Join(",", from3.ConvertAll(x => x.ToString()).ToArray()),
                            "paths 3, 4, 5, 4, 5");

                // The thrown shells fly, blow up at their impact point and cost 30 each.
                c.stats.Health = 500f;
                float health = c.stats.Health;
                // Standing still, they throw no more while these fly.
                g.speedFactor = h.speedFactor = 0f;
                int thrown = g.shots.Count + h.shots.Count;
                Check.True(thrown >= 3, "shells in flight: " + thrown);
                for (int frame = 0; frame < 120 && (g.shots.Count + h.shots.Count) > 0; ++frame)
                {
                    EnemyField.Step(c);
                    yield return null;
                }
                Check.Equal(0, g.shots.Count + h.shots.Count, "every shell is done");
                Check.Equal(health - 30f * thrown, c.stats.Health, "each shell costs the player 30");

                // A shell still flying when its grenadier goes goes with it.
                h.speedFactor = 10f;
                h.pathPosition = 0.89f;
                h.Update();
                h.timerRamp.Value = h.timerRamp.Target;
                h.Update();
                Check.Equal(1, h.shots.Count, "one shell thrown");
                GameObject shell = h.shots[0].shotObject;
                // Hits above 2 pass it by unless it is staggered.
                for (int hit = 0; hit < 10 && h.state != 13; ++hit)
                    h.TakeDamage(2f);
                for (int frame = 0; frame < 200 && !h.finished; ++frame)
                {
                    h.Update();
                    if (h.shots.Count > 0)
                        h.shots[0].position = new Vector3(0f, 4000f, 0f);
                    yield return null;
                }
                Check.True(h.finished, "the grenadier dies");
                Check.Equal(0, h.shots.Count, "and keeps no shells");
                yield return null;
                Check.True(shell == null, "its shell object is gone");
            }
            finally
            {
                EnemyField.Clear(c);
            }
        }

        [Case]
        public static IEnumerator BombCarrierReleasesThreeBombsAtEachPathEnd()
        {
            yield return null;
            RecordingController c = EnemyField.Prepare();
            try
            {
                List<PointSet> paths = new List<PointSet>();
                for (int i = 0; i < 8; ++i)
                    paths.Add(Line(-180f + 45f * i, 0f, -180f + 45f * i, 200f, 1f));
                BombCarrier b = Place(c, Factory().SpawnKind83(0), paths, 1, 10f);
                b.Update();
                b.Update();
                HashSet<string> names = new HashSet<string>();
                List<int> bombPaths = new List<int>();
                for (int leg = 0; leg < 5; ++leg)
                {
                    c.enemyQueue.Clear();
                    b.pathPosition = 0.89f;
                    b.Update();
                    Check.Equal(3, c.enemyQueue.Count, "three bombs at the end of leg " + leg);
                    RollingBomb first = (RollingBomb)c.enemyQueue[0];
                    foreach (EntityBase e in c.enemyQueue)
                    {
                        RollingBomb bomb = (RollingBomb)e;
                        Check.True(names.Add(bomb.name), "a new name " + bomb.name);
                        Check.True(bomb.labelBatch != null && bomb.marker != null && bomb.model != null,
                                   "with its own label, marker and model");
                        Check.True(bomb.pathIndex == first.pathIndex && bomb.health == 2f && bomb.maxHealth == 2f &&
                                   bomb.killPoints == 2 && !bomb.levelPlaced && bomb.paths.Count == 8,
                                   "the bombs of one release differ only in drift");
                        Vector3 d = bomb.drift;
                        Check.True(d.y == 0f && d.x >= -20f && d.x <= 19f && d.z >= -20f && d.z <= 19f &&
                                   d.x == (int)d.x && d.z == (int)d.z, "whole-number drift " + d);
                        EnemyField.Drop(bomb);
                    }
                    bombPaths.Add(first.pathIndex);
                }
                Check.Equal("6,5,7,5,6", string.Join(",", bombPaths.ConvertAll(p => p.ToString()).ToArray()),
                            "bombs onto paths 6, 5, 7, 5, 6");

                // From path 5 the counter wraps to 1 rather than walking off its list.
                c.enemyQueue.Clear();
                BombCarrier late = Place(c, Factory().SpawnKind83(1), paths, 5, 10f);
                late.Update();
                late.Update();
                late.pathPosition = 0.89f;
                late.Update();
                Check.Equal(1, late.pathCounter, "wrapped to path 1");
                Check.Equal(paths[1].Points[0].x, late.currentPath.Points[0].x, "and walking it");
                foreach (EntityBase e in c.enemyQueue)
                    EnemyField.Drop(e);
                c.enemyQueue.Clear();

                // Killed mid-path, it releases nothing more.
                b.pathPosition = 0.5f;
                b.TakeDamage(100f);
                Check.Equal("down 5", MessageRecorder.Received[MessageRecorder.Received.Count - 1],
                            "its death sends the kill message");
                for (int frame = 0; frame < 200 && !b.finished; ++frame)
                {
                    b.pathPosition = 0.89f;
                    b.Update();
                    yield return null;
                }
                Check.True(b.finished, "the carrier blinks out");
                Check.Equal(0, c.enemyQueue.Count, "releasing no more bombs");
            }
            finally
            {
                foreach (EntityBase e in c.enemyQueue)
                    EnemyField.Drop(e);
                c.enemyQueue.Clear();
                EnemyField.Clear(c);
            }
        }

        [Case]
        public static IEnumerator RollingBombArmsExplodesAndDies()
        {
            yield return null;
            RecordingController c = EnemyField.Prepare();
            try
            {
                // Comes into view inside the blast distance and rolls away: never explodes.
                RollingBomb away = Place(c, Factory().SpawnKind84(0), new[] { Line(0f, 325f, 0f, 100f, 1f) }, 0, 1f);
                AtPathStart(away);
                // Rolls in from afar: armed, it explodes near the target point.
                RollingBomb near = Place(c, Factory().SpawnKind84(1), new[] { Line(20f, 150f, 20f, 360f, 1f) }, 0, 1f);
                near.drift = Vector3.zero;
                bool onPath = true;
                for (int frame = 0; frame < 200 && !near.finished; ++frame)
                {
                    EnemyField.Step(c);
                    if (near.appeared && !near.finished)
                        onPath &= Math.Abs(near.model.transform.position.x - 20f) < 0.01f;
                    yield return null;
                }
                Check.True(near.finished && near.armed, "the bomb from afar explodes");
                Check.Equal(110f, c.stats.Health, "and costs the player 30");
                Check.True(onPath, "with no drift it rolls exactly on its path");
                Check.True(!away.finished, "the bomb that started close never exploded");
                Check.True(Vector3.Distance(away.model.transform.position, away.target.position) > 31.7f,
                           "it rolled out of the blast distance");

                // Released bombs: 2.5 passes them by, 2.0 kills at once, without a death clip.
                RollingBomb released = Place(c, Factory().SpawnKind84(2), new[] { Line(-100f, 0f, -100f, 200f, 1f) },
                                             0, 1f);
                released.health = released.maxHealth = 2f;
                released.killPoints = 2;
                for (int frame = 0; frame < 3 && !released.appeared; ++frame)
                {
                    EnemyField.Step(c);
                    yield return null;
                }
                Check.True(released.appeared, "a bomb with no delay comes into view at once, whatever its random delay");
                int score = c.stats.Score;
                released.TakeDamage(2.5f);
                Check.Equal(2f, released.health, "a hit of 2.5 is ignored");
                released.TakeDamage(2f);
                Check.True(released.finished && released.state == 1, "killed and finished at once, no dying state");
                Check.Equal(score + 2, c.stats.Score, "it scores its points");
                Check.Equal(1, StartedOf<Flipbook117Sequence>(c), "with its burst");
            }
            finally
            {
                EnemyField.Clear(c);
            }
        }

        [Case]
        public static IEnumerator SignallerSignalsOnlyWhenAllowedAndOnceFarther()
        {
            yield return null;
            RecordingController c = EnemyField.Prepare();
            try
            {
                Signaller s = Place(c, Factory().SpawnKind85(0), new[] { Towards(0f, 150f, 1f) }, 0, 10f);
                s.callAllowed = true;
                Signaller near = Place(c, Factory().SpawnKind85(1), new[] { Line(20f, 300f, 20f, 360f, 1f) }, 0, 1f);
                near.callAllowed = true;
                AtPathStart(near);
                Signaller quiet = Place(c, Factory().SpawnKind85(2), new[] { Towards(-60f, 150f, 1f) }, 0, 10f);
                // Passes within 50 of the target but never faces it within 0.9.
                Signaller across = Place(c, Factory().SpawnKind85(3), new[] { Line(-220f, 300f, 190f, 300f, 1f) }, 0,
                                         10f);
                across.callAllowed = true;
                across.model.transform.rotation = Quaternion.LookRotation(new Vector3(1f, 0f, 0f));
                float closest = 1000f;
                for (int frame = 0; frame < 120 && s.state == 1; ++frame)
                {
                    EnemyField.Step(c);
                    closest = Math.Min(closest, Vector3.Distance(s.model.transform.position, s.target.position));
                    yield return null;
                }
                Check.Equal(5, s.state, "it stops to attack");
                Check.True(closest < 50f, "within 50 of the target");
                Check.Equal(1, Count("signal"), "one signal");
                Check.Equal(1, Count("state 2"), "and the state message 2");
                Check.Equal(134f, c.stats.Health, "the signal costs 6");
                int signals = 0;
                for (int frame = 0; frame < 200; ++frame)
                {
                    EnemyField.Step(c);
                    yield return null;
                }
                signals = Count("signal") - 1;
                Check.True(signals >= 3 && signals <= 12, "about one in twenty updates after each clip: " + signals);
                Check.True(quiet.finished && quiet.state == 0, "without the call it walks its whole path");
                Check.True(across.finished && across.state == 0, "not facing the target, it walks past");
                Check.True(near.finished && near.state == 0 && Count("signal") == signals + 1,
                           "appearing within 50, it never attacked and walked through");
                s.TakeDamage(10f);
                Check.Equal(1, Count("state 3"), "its death sends the state message 3");
            }
            finally
            {
                EnemyField.Clear(c);
            }
        }

        [Case]
        public static IEnumerator SplitterHurtsBySizeAndSplitsIntoFour()
        {
            yield return null;
            RecordingController c = EnemyField.Prepare();
            try
            {
                float[] scales = { 1f, 0.5f, 0.25f, 0.3f };
                float[] damage = { 60f, 40f, 20f, 0f };
                for (int i = 0; i < scales.Length; ++i)
                {
                    Splitter s = Place(c, Factory().SpawnKind86(i), new[] { Towards(0f, 200f, 1f) }, 0, 10f);
                    s.model.transform.localScale = new Vector3(scales[i], scales[i], scales[i]);
                    float before = c.stats.Health;
                    int bursts = StartedOf<Flipbook100Sequence>(c);
                    for (int frame = 0; frame < 100 && !s.finished; ++frame)
                    {
                        EnemyField.Step(c);
                        yield return null;
                    }
                    Check.True(s.finished, "finished at close range, scale " + scales[i]);
                    Check.Equal(damage[i], before - c.stats.Health, "damage at scale " + scales[i]);
                    Check.Equal(damage[i] > 0f ? 1 : 0, StartedOf<Flipbook100Sequence>(c) - bursts,
                                "burst at scale " + scales[i]);
                }
                Check.Equal(4, c.stats.WaveDeaths, "each counted dead");

                // Killing a large one of maximum 8: four of 4, then sixteen of 2, and no more.
                Splitter big = Place(c, Factory().SpawnKind86(9), new[] { Line(-100f, 0f, -100f, 300f, 1f) }, 0, 10f);
                big.health = big.maxHealth = 8f;
                big.Update();
                big.Update();
                big.pathPosition = 0.3f;
                big.TakeDamage(8f);
                Check.Equal(8, big.state, "dying before the split");
                int made = 0;
                List<Splitter> generation = new List<Splitter> { big };
                for (int g = 0; g < 3 && generation.Count > 0; ++g)
                {
                    for (int frame = 0; frame < 300 && c.enemyQueue.Count < generation.Count * 4; ++frame)
                    {
                        foreach (Splitter s in generation)
                            s.Update();
                        yield return null;
                        if (g == 2 && frame > 60)
                            break;
                    }
                    List<Splitter> copies = new List<Splitter>();
                    foreach (EntityBase e in c.enemyQueue)
                        copies.Add((Splitter)e);
                    c.enemyQueue.Clear();
                    if (g == 0)
                    {
                        Check.Equal(4, copies.Count, "four copies");
                        for (int k = 0; k < copies.Count; ++k)
                        {
                            Splitter copy = copies[k];
                            float reach = 5f * (k + 1);
                            Check.True(copy.maxHealth == 4f && copy.health == 4f, "half the health");
                            Check.Near(11f, copy.speedFactor, 1e-4f, "1.1 times the base speed");
                            Check.Near(0.3f, copy.pathPosition, 1e-6f, "from the parent's point");
                            Check.True(Math.Abs(copy.offset.x) <= reach && Math.Abs(copy.offset.z) <= reach &&
                                       copy.offset.y == 0f, "offset within " + reach);
                            Check.Equal(0.5f, copy.model.transform.localScale.x, "half the size");
                        }
                    }
                    if (g == 1)
                        foreach (Splitter copy in copies)
                            Check.Equal(2f, copy.maxHealth, "a quarter of the large one's health");
                    made += copies.Count;
                    foreach (Splitter copy in copies)
                    {
                        copy.Update();
                        copy.Update();
                        copy.TakeDamage(100f);
                    }
                    foreach (Splitter s in generation)
                        EnemyField.Drop(s);
                    generation = copies;
                }
                foreach (Splitter s in generation)
                    EnemyField.Drop(s);
                Check.Equal(20, made, "at most 21 from one spawn, the first included");
            }
            finally
            {
                foreach (EntityBase e in c.enemyQueue)
                    EnemyField.Drop(e);
                c.enemyQueue.Clear();
                EnemyField.Clear(c);
            }
        }

        [Case]
        public static IEnumerator GunnersFireWhenTheySeeThePlayer()
        {
            yield return null;
            RecordingController c = EnemyField.Prepare();
            try
            {
                // A slow gunner walking straight at the target, one walking across.
                Gunner g = Place(c, Factory().SpawnKind87(0, c.resources.GetPrefab(GameNames.WavePrefabNameB)),
                                 new[] { Towards(0f, 0f, 0.1f) }, 0, 10f);
                Gunner across = Place(c, Factory().SpawnKind87(1, c.resources.GetPrefab(GameNames.WavePrefabNameB)),
                                      new[] { Line(-200f, 100f, 190f, 100f, 0.1f) }, 0, 10f);
                List<int> shotAt = new List<int>();
                int walking = 0;
                float health = c.stats.Health;
                for (int frame = 0; frame < 160 && shotAt.Count < 2; ++frame)
                {
                    bool walked = g.state == 1 && g.appeared;
                    EnemyField.Step(c);
                    if (walked)
                        ++walking;
                    if (g.state == 7 && (shotAt.Count == 0 || shotAt[shotAt.Count - 1] != walking))
                        shotAt.Add(walking);
                    yield return null;
                }
                Check.Equal(2, shotAt.Count, "two attacks");
                Check.True(shotAt[0] >= 50, "the first once cooldown ran below 0: " + shotAt[0]);
                Check.True(shotAt[1] - shotAt[0] >= 30 && shotAt[1] - shotAt[0] <= 40,
                           "the next about 30 walking updates later: " + (shotAt[1] - shotAt[0]));
                Check.Equal(2, Count("fired"), "each attack sends the shot message");
                Check.True(across.cooldown < 0f && across.shots.Count == 0 && across.state == 1,
                           "not facing the player, no shot");
                for (int frame = 0; frame < 30 && g.shots.Count > 0; ++frame)
                {
                    EnemyField.Step(c);
                    yield return null;
                }
                Check.Equal(health - 18f, c.stats.Health, "both shots hit for 9");
                EnemyField.Clear(c);

                // The burst: 9 then 1.75 six times, shots 2, 4 and 6 from muzzle B.
                BurstGunner b = Place(c, Factory().SpawnKind88(0), new[] { Towards(0f, 0f, 0.1f) }, 0, 10f);
                b.Update();
                b.Update();
                b.cooldown = 0.05f;
                health = c.stats.Health;
                List<string> muzzles = new List<string>();
                HashSet<Projectile> seen = new HashSet<Projectile>();
                for (int frame = 0; frame < 300 && muzzles.Count < 7; ++frame)
                {
                    b.Update();
                    // A new shot has not moved yet: it stands at its muzzle.
                    foreach (Projectile shot in b.shots)
                        if (seen.Add(shot))
                            muzzles.Add(Vector3.Distance(shot.position, b.muzzleB.position) < 0.01f ? "B" : "A");
                    yield return null;
                }
                Check.Equal("A,B,A,B,A,B,A", string.Join(",", muzzles.ToArray()), "seven shots, muzzles in turn");
                for (int frame = 0; frame < 30; ++frame)
                {
                    b.Update();
                    yield return null;
                }
                Check.Equal(1, b.state, "the burst is over");
                Check.Near(health - 9f - 6f * 1.75f, c.stats.Health, 1e-3f, "9 then 1.75 damage");

                // Killed mid-burst: it stops, its shots in flight still hit.
                b.cooldown = 0.05f;
                int fired = 0;
                for (int frame = 0; frame < 200 && fired < 3; ++frame)
                {
                    int before = b.shots.Count;
                    b.Update();
                    if (b.shots.Count > before)
                        ++fired;
                    yield return null;
                }
                health = c.stats.Health;
                int flying = b.shots.Count;
                b.TakeDamage(100f);
                Check.Equal(17, b.state, "dying in its own state");
                int shotsAfter = 0;
                HashSet<Projectile> inFlight = new HashSet<Projectile>(b.shots);
                for (int frame = 0; frame < 200 && !b.finished; ++frame)
                {
                    b.Update();
                    foreach (Projectile shot in b.shots)
                        if (!inFlight.Contains(shot))
                            ++shotsAfter;
                    yield return null;
                }
                Check.True(b.finished, "it blinks out");
                Check.Equal(0, shotsAfter, "no shot after its death");
                Check.True(flying > 0 && c.stats.Health < health, "shots in flight still hit");
            }
            finally
            {
                EnemyField.Clear(c);
            }
        }

        [Case]
        public static IEnumerator PhantomAppearsAttacksFadesAndReappears()
        {
            yield return null;
            RecordingController c = EnemyField.Prepare();
            try
            {
                List<PointSet> paths = new List<PointSet>();
                for (int i = 0; i < 5; ++i)
                    paths.Add(Line(-150f + 70f * i, 100f, -150f + 70f * i, 300f, 1f));
                Phantom p = Place(c, Factory().SpawnKind89(0), paths, 0, 2.5f);
                List<int> states = new List<int> { p.state };
                float health = c.stats.Health;
                for (int frame = 0; frame < 400 && states.Count < 6; ++frame)
                {
                    EnemyField.Step(c);
                    if (p.state != states[states.Count - 1])
                        states.Add(p.state);
                    yield return null;
                }
                Check.Equal("2,15,16,7,8,15", string.Join(",", states.ConvertAll(s => s.ToString()).ToArray()),
                            "hidden, invisible, visible, attacking, fading, invisible");
                for (int frame = 0; frame < 60 && p.shots.Count > 0; ++frame)
                {
                    EnemyField.Step(c);
                    yield return null;
                }
                Check.Near(health - 20f, c.stats.Health, 1e-3f, "its bolt hits the player for 20");

                p.TakeDamage(2f);
                Check.Equal(3f, p.health, "an explosion of 2 hurts it while invisible");
                for (int frame = 0; frame < 300 && p.state != 16; ++frame)
                {
                    EnemyField.Step(c);
                    yield return null;
                }
                p.TakeDamage(3f);
                Check.True(p.health == 3f && p.state == 16, "a hit of 3 while visible is ignored");
                p.TakeDamage(0.5f);
                Check.Equal(17, p.state, "a small hit while visible starts the hit reaction");
                p.TakeDamage(3f);
                Check.Equal(-0.5f, p.health, "a hit of 3 in the reaction counts");
                Check.Equal(14, p.state, "and kills");
                Check.Equal(1, c.stats.WaveDeaths, "counted dead");

                Phantom q = Place(c, Factory().SpawnKind89(1), paths, 0, 2.5f);
                for (int frame = 0; frame < 300 && q.state != 8; ++frame)
                {
                    EnemyField.Step(c);
                    yield return null;
                }
                EnemyField.Step(c);
                Check.True(q.fadeMaterial != null, "the fade shader is found");
                // The renderer wears its own copy of the material it is given.
                Check.True(q.skin.renderer.material != q.ownMaterial, "fading in the fade material");
                q.TakeDamage(2f);
                q.TakeDamage(2f);
                q.TakeDamage(2f);
                Check.Equal(14, q.state, "killed while fading");
                Material fading = q.skin.renderer.material;
                for (int frame = 0; frame < 30; ++frame)
                {
                    EnemyField.Step(c);
                    yield return null;
                }
                Check.True(q.skin.renderer.material == fading && fading != q.ownMaterial,
                           "it keeps its fade material while dying");
            }
            finally
            {
                EnemyField.Clear(c);
            }
        }

        [Case]
        public static IEnumerator SentriesPostAndFireVolleysFromAlternateHands()
        {
            yield return null;
            RecordingController c = EnemyField.Prepare();
            try
            {
                Sentry s = Place(c, Factory().SpawnKind90(0), new[] { Towards(-40f, 0f, 1f) }, 0, 10f);
                TurningSentry t = Place(c, Factory().SpawnKind91(1), new[] { Towards(40f, 0f, 1f) }, 0, 10f);
                float postedS = -1f, postedT = -1f;
                for (int frame = 0; frame < 120 && (s.state == 1 || t.state == 1); ++frame)
                {
                    EnemyField.Step(c);
                    if (postedS < 0f && s.state == 4)
                        postedS = s.pathPosition;
                    if (postedT < 0f && t.state == 4)
                        postedT = t.pathPosition;
                    yield return null;
                }
                Check.True(postedS > 0.65f && postedS < 0.7f, "the sentry posts at 0.65: " + postedS);
                Check.True(postedT > 0.85f && postedT < 0.9f, "the turning sentry at 0.85: " + postedT);
                Check.True(!t.restartWalk, "the turning sentry restarted its walk once");
                for (int frame = 0; frame < 40 && s.state == 4; ++frame)
                {
                    EnemyField.Step(c);
                    yield return null;
                }
                Check.Equal(5, s.state, "posted");
                s.cooldown = -1f;
                List<string> hands = new List<string>();
                Transform handA = s.model.transform.Find("HandA");
                for (int frame = 0; frame < 600 && hands.Count < 4; ++frame)
                {
                    int before = s.shots.Count;
                    EnemyField.Step(c);
                    if (s.shots.Count > before)
                        hands.Add(Vector3.Distance(s.shots[s.shots.Count - 1].position, handA.position) < 0.01f
                                      ? "first" : "second");
                    if (s.state == 5 && hands.Count == 3)
                        s.cooldown = -1f;
                    yield return null;
                }
                Check.Equal("first,second,first,second", string.Join(",", hands.ToArray()),
                            "a volley from the first, second and first hand; the next starts with the second");
                Check.True(Count("fired") >= 4, "each sentry shot sends the shot message");

                Sentry k = Place(c, Factory().SpawnKind90(2), new[] { Towards(0f, 0f, 1f) }, 0, 10f);
                for (int frame = 0; frame < 120 && k.state != 4; ++frame)
                {
                    k.Update();
                    yield return null;
                }
                k.cooldown = -1f;
                k.TakeDamage(100f);
                Check.Equal("state 3", MessageRecorder.Received[MessageRecorder.Received.Count - 1],
                            "its death sends the state message 3");
                for (int frame = 0; frame < 100 && !k.finished; ++frame)
                {
                    k.Update();
                    yield return null;
                }
                Check.True(k.finished && k.shotCount == 0, "killed while taking post, it never fired");
            }
            finally
            {
                EnemyField.Clear(c);
            }
        }
    }
}

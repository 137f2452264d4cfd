// A bullet's step against the raw operations it stands for: far from its
// impact point it is a move (against moving as many transforms by the same
// vectors), within a step of it a ray cast (against as many bare ray casts
// over the same segments; the rays meet nothing, so the bullets fly on).
using System.Collections;
using System.Diagnostics;
using ZorvaEngine;
using ZorvaSelfTest;

namespace GameBenchmark
{
    public static class WeaponsBench
    {
        const int Count = 200;
        // Short runs, many of them: the best one stands for the machine at rest.
        const int Rounds = 200;
        const int Runs = 15;

        static void Note(string what, long gameTicks, long bareTicks)
        {
            double gameUs = gameTicks * 1e6 / Stopwatch.Frequency / Rounds;
            double bareUs = bareTicks * 1e6 / Stopwatch.Frequency / Rounds;
            ZorvaLogWriter.WriteStringToZorvaLog("selftest: note " + what + " " + gameUs.ToString("F3") + " us, bare " +
                                                 bareUs.ToString("F3") + " us, ratio " +
                                                 (gameUs / bareUs).ToString("F2") + "\n");
        }

        static Projectile[] Bullets(Vector3 origin, float spacing, out Vector3[] starts)
        {
            Projectile[] bullets = new Projectile[Count];
            starts = new Vector3[Count];
            for (int i = 0; i < Count; ++i)
            {
                starts[i] = origin + new Vector3(i * spacing, 0f, 0f);
                Vector3 v = new Vector3(0.3f, 0.2f, 0.1f * (i % 7) + 1f);
                bullets[i] = new Projectile(new GameObject("bench bullet " + i), starts[i], v, 1f, ShotKind.PlayerShot);
            }
            return bullets;
        }

        static void Drop(Projectile[] bullets, Transform[] moved)
        {
            foreach (Projectile p in bullets)
                Object.Destroy(p.shotObject);
            if (moved != null)
                foreach (Transform t in moved)
                    Object.Destroy(t.gameObject);
        }

        [Case]
        static IEnumerator FarBulletsAgainstMovingTransforms()
        {
            Vector3[] starts;
            Projectile[] bullets = Bullets(new Vector3(0f, 5000f, 0f), 3f, out starts);
            Transform[] moved = new Transform[Count];
            Vector3[] positions = (Vector3[])starts.Clone();
            Vector3[] velocities = new Vector3[Count];
            for (int i = 0; i < Count; ++i)
            {
                moved[i] = new GameObject("bench moved " + i).transform;
                velocities[i] = bullets[i].velocity;
            }
            yield return null;
            long bestGame = long.MaxValue, bestBare = long.MaxValue;
            for (int run = 0; run < Runs; ++run)
            {
                Stopwatch watch = Stopwatch.StartNew();
                for (int round = 0; round < Rounds; ++round)
                    for (int i = 0; i < Count; ++i)
                        bullets[i].Step();
                bestGame = System.Math.Min(bestGame, watch.ElapsedTicks);
                watch = Stopwatch.StartNew();
                for (int round = 0; round < Rounds; ++round)
                    for (int i = 0; i < Count; ++i)
                    {
                        Vector3 v = velocities[i];
                        positions[i].x += v.x;
                        positions[i].y += v.y;
                        positions[i].z += v.z;
                        moved[i].localPosition = positions[i];
                    }
                bestBare = System.Math.Min(bestBare, watch.ElapsedTicks);
                yield return null;
            }
            Check.Near(positions[7], bullets[7].position, 0.01f, "the same moves");
            Note("200 bullet steps far from the impact point", bestGame, bestBare);
            Drop(bullets, moved);
        }

        [Case]
        static IEnumerator NearBulletsAgainstBareRayCasts()
        {
            // Nothing lies on layer 8 along their lines: their impact point is
            // the origin, and within a step of it they cast their short ray.
            Vector3[] starts;
            Projectile[] bullets = Bullets(new Vector3(-0.5f, -0.5f, -0.5f), 0f, out starts);
            yield return null;
            long bestGame = long.MaxValue, bestBare = long.MaxValue;
            int hits = 0;
            for (int run = 0; run < Runs; ++run)
            {
                long game = 0, bare = 0;
                for (int round = 0; round < Rounds; ++round)
                {
                    for (int i = 0; i < Count; ++i)
                        bullets[i].position = starts[i];
                    Stopwatch watch = Stopwatch.StartNew();
                    for (int i = 0; i < Count; ++i)
                        bullets[i].Step();
                    game += watch.ElapsedTicks;
                    watch = Stopwatch.StartNew();
                    RaycastHit hit;
                    for (int i = 0; i < Count; ++i)
                    {
                        Vector3 v = bullets[i].velocity;
                        if (Physics.Raycast(starts[i], v, out hit, v.magnitude))
                            ++hits;
                    }
                    bare += watch.ElapsedTicks;
                }
                bestGame = System.Math.Min(bestGame, game);
                bestBare = System.Math.Min(bestBare, bare);
                yield return null;
            }
            Check.Equal(0, hits, "the rays meet nothing");
            Check.Near(starts[0] + bullets[0].velocity, bullets[0].position, 0.0001f, "the bullets flew on");
            Note("200 bullet steps within a step of the impact point", bestGame, bestBare);
            Drop(bullets, null);
        }
    }
}

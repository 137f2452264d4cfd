// The game controller's target search over 100 live entities against the
// same loop over an array of their positions, and the level configuration's
// reading against splitting the same text at '&' and '=' alone.
using System.Collections;
using System.Diagnostics;
using System.Text;
using ZorvaEngine;
using ZorvaSelfTest;

namespace GameBenchmark
{
    public static class ControllerBench
    {
        const int Rounds = 2000;

        static void Note(string what, long gameTicks, long bareTicks, int rounds)
        {
            double gameUs = gameTicks * 1e6 / Stopwatch.Frequency / rounds;
            double bareUs = bareTicks * 1e6 / Stopwatch.Frequency / rounds;
            ZorvaLogWriter.WriteStringToZorvaLog("selftest: note " + what + " " + gameUs.ToString("F3") + " us, bare " +
                                                 bareUs.ToString("F3") + " us, ratio " +
                                                 (gameUs / bareUs).ToString("F2") + "\n");
        }

        static GameController NewController()
        {
            GameObject holder = new GameObject("controller bench");
            holder.active = false;
            GameController c = (GameController)holder.AddComponent(typeof(GameController));
            c.stats = (PlayerStats)new GameObject("stats bench").AddComponent(typeof(PlayerStats));
            return c;
        }

        static object BareNearest(Vector3 point, Vector3[] positions, float limit)
        {
            int best = -1;
            float bestValue = limit;
            for (int i = 0; i < positions.Length; ++i)
            {
                float v = (point - positions[i]).sqrMagnitude;
                if (v < limit && v < bestValue)
                {
                    best = i;
                    bestValue = v;
                }
            }
            return best;
        }

        [Case]
        static IEnumerator NearestEntityAgainstAnArrayLoop()
        {
            GameController c = NewController();
            Vector3[] positions = new Vector3[100];
            for (int i = 0; i < positions.Length; ++i)
            {
                positions[i] = new Vector3(Random.Range(-200, 200), 0f, Random.Range(-200, 200));
                EntityBase entity = new EntityBase("bench " + i);
                entity.model = new GameObject("bench model " + i);
                entity.model.transform.position = positions[i];
                entity.appeared = true;
                c.liveEntities.Add(entity);
            }
            yield return null;
            long gameTicks = 0, bareTicks = 0;
            object sink = null;
            for (int round = 0; round < Rounds; ++round)
            {
                Vector3 point = positions[round % positions.Length] + new Vector3(3f, 0f, 4f);
                Stopwatch watch = Stopwatch.StartNew();
                sink = c.FindNearestEntity(point, 2500f, false);
                gameTicks += watch.ElapsedTicks;
                watch = Stopwatch.StartNew();
                sink = BareNearest(point, positions, 2500f);
                bareTicks += watch.ElapsedTicks;
            }
            Check.True(sink != null, "found");
            Note("nearest entity of 100", gameTicks, bareTicks, Rounds);
            foreach (EntityBase entity in c.liveEntities)
                Object.Destroy(entity.model);
            Object.Destroy(c.stats.gameObject);
            Object.Destroy(c.gameObject);
            yield return null;
        }

        static long Sum(long[] values)
        {
            long sum = 0;
            foreach (long v in values)
                sum += v;
            return sum;
        }

        // Times each round's read and plain split into gameRounds and
        // bareRounds. Round -1 is untimed: it compiles both paths, so the
        // figures are the cost of a read rather than of a first call.
        static void TimeReads(GameController c, string configText, string scriptText, long[] gameRounds,
                              long[] bareRounds, ref int pieces)
        {
            for (int round = -1; round < gameRounds.Length; ++round)
            {
                c.spawnQueue.Clear();
                Stopwatch watch = Stopwatch.StartNew();
                c.LoadLevelTexts(configText, scriptText);
                long game = watch.ElapsedTicks;
                watch = Stopwatch.StartNew();
                foreach (string entry in configText.Split('&'))
                    pieces += entry.Split('=').Length;
                foreach (string entry in scriptText.Split('&'))
                    pieces += entry.Split('=').Length;
                long bare = watch.ElapsedTicks;
                if (round < 0)
                    continue;
                gameRounds[round] = game;
                bareRounds[round] = bare;
            }
        }

        [Case]
        static IEnumerator ConfigurationAgainstPlainSplitting()
        {
            GameController c = NewController();
            GameObject light = new GameObject(GameNames.LevelLightName);
            light.AddComponent(typeof(Light));
            c.stats.Level = 8;
            string m = GameNames.SettingMark;
            StringBuilder config = new StringBuilder();
            foreach (string location in GameNames.LocationPrefixes)
                config.Append(m + location + GameNames.LightIntensitySuffix + " = \"1.25\";\n" + m + location +
                              GameNames.LightRangeSuffix + " = \"80\";\n");
            foreach (string key in new[] { GameNames.ShotSpeedKey, GameNames.ShakeStepKey, GameNames.ShakeAmplitudeKey,
                                           GameNames.PathSamplingKey })
                config.Append(m + key + " = \"2.5\";\n");
            foreach (string key in GameNames.TuningKeys)
                config.Append(m + key + " = \"1.5\";\n");
            config.Append(m + GameNames.HeatLimitKey + " = \"25\";\n");
            config.Append(m + GameNames.FlickerKey + " = \"1,1.2,1.4,1.2,1\";\n");
            StringBuilder script = new StringBuilder();
            for (int wave = 0; wave < 10; ++wave)
                script.Append("  \"0.5|walker,0,1,7,10\" " + GameNames.ScriptMark + " " + GameNames.WaveEndMark + "\n");
            string configText = config.ToString(), scriptText = script.ToString();
            const int rounds = 200;
            int pieces = 0;
            long[] gameRounds = new long[rounds], bareRounds = new long[rounds];
            TimeReads(c, configText, scriptText, gameRounds, bareRounds, ref pieces);
            Check.Equal(10, c.spawnPairCount, "the script's waves");
            Check.True(pieces > 0, "split");
            Note("level configuration", Sum(gameRounds), Sum(bareRounds), rounds);
            // The typical read as well: on a busy machine the mean carries the
            // rounds that a collection or another process interrupted.
            System.Array.Sort(gameRounds);
            System.Array.Sort(bareRounds);
            Note("level configuration, median read", gameRounds[rounds / 2], bareRounds[rounds / 2], 1);
            // Early in a process the reads take fresh memory, and the first
            // touch of a fresh page is costly on virtual machines (60 to 75 us
            // a page measured on the build machine), so the figures above
            // mostly count the pages the read's log and entries take. After a
            // collection the reads reuse freed memory, as the game's level
            // loads do: the same reads again.
            System.GC.Collect();
            TimeReads(c, configText, scriptText, gameRounds, bareRounds, ref pieces);
            System.Array.Sort(gameRounds);
            System.Array.Sort(bareRounds);
            Note("level configuration, median read after a collection", gameRounds[rounds / 2], bareRounds[rounds / 2],
                 1);
            Object.Destroy(light);
            Object.Destroy(c.stats.gameObject);
            Object.Destroy(c.gameObject);
            yield return null;
        }
    }
}

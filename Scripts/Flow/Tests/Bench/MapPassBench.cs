// The map level's two measured paths, each against the bare work it rests on:
// a pass of the world map's loop with no tap (the award check, the pointer
// update over the map's eight buttons, taking the captured name) against the
// pointer update alone; and the results' record (77 counters and the save of
// the statistics' texts) against 77 raw string preferences (the engine writes
// the preferences file itself, outside both timings).
using System.Collections;
using System.Diagnostics;
using ZorvaEngine;
using ZorvaSelfTest;

namespace GameBenchmark
{
    public static class MapPassBench
    {
        const int Frames = 200;
        const int Passes = 10;
        const int Records = 100;

        // The best of the runs, per pass.
        static double Micros(long ticks, int passes)
        {
            return ticks * 1e6 / Stopwatch.Frequency / passes;
        }

        static void Note(string what, double oursUs, double bareUs)
        {
            ZorvaLogWriter.WriteStringToZorvaLog("selftest: note " + what + " " + oursUs.ToString("F2") + " us, bare " +
                                                 bareUs.ToString("F2") + " us, ratio " +
                                                 (oursUs / bareUs).ToString("F2") + "\n");
        }

        [Case]
        static IEnumerator WorldMapPassAgainstThePointerUpdate()
        {
            GameObject core = GameObject.Find(GameNames.ControllerObjectName);
            ResourceLibrary library = ScreenScaffold.FindLibrary();
            Texture white = library.GetTexture("whiteTexture");
            foreach (string sheet in new[] { GameNames.MapSheetName, GameNames.StarTextureName })
                library.Textures[sheet] = white;
            GameObject statsHolder = new GameObject("map bench stats");
            PlayerStats stats = (PlayerStats)statsHolder.AddComponent(typeof(PlayerStats));
            GameObject holder = new GameObject("map bench");
            holder.active = false;
            MenuController map = (MenuController)holder.AddComponent(typeof(MenuController));
            holder.active = true;
            map.Stats = stats;
            map.Library = library;
            map.Pointer = ScreenScaffold.FindPointer(core.transform);
            map.Ramps = ScreenScaffold.FindRamps(core.transform);
            map.AwardCheckRamp = map.Ramps.CreateRamp(0f, 1f, 1f);
            map.Progress = 36;
            map.BuildWorldMap(true);
            yield return null;
            long mapBest = long.MaxValue, bareBest = long.MaxValue;
            for (int frame = 0; frame < Frames; ++frame)
            {
                Stopwatch watch = Stopwatch.StartNew();
                for (int pass = 0; pass < Passes; ++pass)
                {
                    map.CheckAwards();
                    map.UpdatePointer();
                    string name = map.Pointer.ClearCapture();
                    if (System.Array.IndexOf(MenuController.RegionButtonNames, name) >= 0)
                        map.PlayClick();
                }
                mapBest = System.Math.Min(mapBest, watch.ElapsedTicks);
                watch = Stopwatch.StartNew();
                for (int pass = 0; pass < Passes; ++pass)
                    map.UpdatePointer();
                bareBest = System.Math.Min(bareBest, watch.ElapsedTicks);
                yield return null;
            }
            Note("world map pass", Micros(mapBest, Passes), Micros(bareBest, Passes));

            map.Stats.Level = 2;
            MenuController.StageScores scores = map.ComputeScores(2);
            string[] keys = new string[77];
            for (int i = 0; i < keys.Length; ++i)
                keys[i] = "bench_raw_" + i;
            long recordBest = long.MaxValue, rawBest = long.MaxValue;
            for (int round = 0; round < Records; ++round)
            {
                Stopwatch watch = Stopwatch.StartNew();
                map.RecordResults(2, false, scores);
                map.Stats.SaveNamedValues();
                recordBest = System.Math.Min(recordBest, watch.ElapsedTicks);
                string value = round.ToString();
                watch = Stopwatch.StartNew();
                for (int i = 0; i < keys.Length; ++i)
                    PlayerPrefs.SetString(keys[i], value);
                rawBest = System.Math.Min(rawBest, watch.ElapsedTicks);
                yield return null;
            }
            Note("results record", Micros(recordBest, 1), Micros(rawBest, 1));
            map.StopMarkers = true;
            Object.Destroy(holder);
            Object.Destroy(statsHolder);
            yield return new WaitForSeconds(0.2f);
        }
    }
}

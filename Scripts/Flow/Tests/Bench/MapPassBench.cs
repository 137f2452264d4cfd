// The map level's two measured paths, each against the bare work it rests on:
// a pass of the world map's loop with no tap (the award check, the pointer
// update over the map's eight buttons, taking the captured name) against the
// pointer update alone; and the results' record (77 counters and the save of
// the statistics' texts) against 77 raw string preferences (the engine writes
// the preferences file itself, outside both timings). The map is started as
// in its level, entered from the main menu with every stage reached (the
// frontier at 36, as the level data may set it), so that its flow opens the
// world map at once; the flow's own loop keeps running beside the timed passes.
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

        static long TimeMapPasses(MenuController map)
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
            return watch.ElapsedTicks;
        }

        static long TimePointerUpdates(MenuController map)
        {
            Stopwatch watch = Stopwatch.StartNew();
            for (int pass = 0; pass < Passes; ++pass)
                map.UpdatePointer();
            return watch.ElapsedTicks;
        }

        [Case]
        static IEnumerator WorldMapPassAgainstThePointerUpdate()
        {
            ScreenLevel level = new ScreenLevel(GameNames.HudCameraName, 11, true, GameNames.MapSheetName,
                                                GameNames.StarTextureName);
            MenuController map = level.AddScreen<MenuController>();
            map.Progress = 36;
            for (int frame = 0; frame < 60 && map.MapBackground == null; ++frame)
                yield return null;
            Check.True(map.Stats == level.Carried && GameObject.Find(GameNames.FreshPlayerStatsName) == null,
                       "the map adopted the carried statistics and dropped the level's copy");
            Check.True(map.Pointer == ScreenScaffold.FindPointer(level.Core.transform) && map.AwardCheckRamp != null,
                       "the map's pointer and award check");
            Check.True(map.MapBackground != null && map.Progress == 36, "the map's flow opened the world map");
            Check.Equal(8, GameObject.FindGameObjectsWithTag(GameNames.ButtonTag).Length, "the world map's buttons");
            long mapBest = long.MaxValue, bareBest = long.MaxValue;
            for (int frame = 0; frame < Frames; ++frame)
            {
                // The first passes after a frame (the level's cameras drawn, its
                // flow and manager run) meet cold caches: the sides take turns going first.
                if (frame % 2 == 1)
                    bareBest = System.Math.Min(bareBest, TimePointerUpdates(map));
                mapBest = System.Math.Min(mapBest, TimeMapPasses(map));
                if (frame % 2 == 0)
                    bareBest = System.Math.Min(bareBest, TimePointerUpdates(map));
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
            for (int frame = 0; frame < 60 && !map.MarkersIdle; ++frame)
                yield return null;
            level.Drop(map);
            map.DestroyWorldMap();
            Object.Destroy(map.NoticeHolder);
            yield return new WaitForSeconds(0.2f);
        }
    }
}

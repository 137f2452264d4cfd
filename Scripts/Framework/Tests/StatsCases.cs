// Player statistics: the level-name tables, named values and their saving,
// achievements through the bridge's command channel, and layer cameras.
using System;
using ZorvaEngine;
using ZorvaSelfTest;

namespace FrameworkSelfTest
{
    public static class StatsCases
    {
        const string CommandsKey = "QVCommands";

        static PlayerStats NewStats(string name)
        {
            GameObject holder = new GameObject(name);
            return (PlayerStats)holder.AddComponent(typeof(PlayerStats));
        }

        [Case]
        static void LevelNamesByGroupAndSpecialLevel()
        {
            PlayerStats stats = NewStats("stats names");
            string[] a = FrameworkNames.WorldTitles, b = FrameworkNames.MapNames, c = FrameworkNames.FinalPathSetNames;
            var cases = new[] {
                new { level = 3, world = a[0], map = b[0], path = b[0] },
                new { level = 5, world = a[0], map = b[0], path = c[0] },
                new { level = 35, world = a[5], map = b[5], path = c[5] },
                new { level = 102, world = a[2], map = b[2], path = c[2] },
            };
            foreach (var k in cases)
            {
                stats.Level = k.level;
                Check.Equal(k.world, stats.WorldTitle(), "world title of level " + k.level);
                Check.Equal(k.map, stats.MapName(), "map of level " + k.level);
                Check.Equal(k.path, stats.PathSetName(), "path set of level " + k.level);
            }
            Check.Equal(b[0], stats.DefaultMapName, "the default map is level 0's");
            stats.Level = 36;
            Check.Throws<IndexOutOfRangeException>(() => stats.MapName(), null, "level 36 has no names");
            ZorvaEngine.Object.Destroy(stats.gameObject);
        }

        [Case]
        static void NamedValuesAndTheirIndex()
        {
            PlayerStats stats = NewStats("stats values");
            stats.SetCounter("a.b", 7);
            Check.Equal(7, stats.GetCounter("a.b", 0), "read back");
            Check.Equal("7", stats.GetNamedString("a_b", null), "stored as text under the dotless name");
            Check.Equal(3, stats.GetCounter("absent", 3), "an absent name gives the default");
            Check.True(!stats.NamedValues.ContainsKey("absent"), "and is not added");
            stats.SetNamedString("broken", "7x");
            Check.Equal(4, stats.GetCounter("broken", 4), "a stored value that is no number gives the default");
            stats.SetNamedString("x|y", "1");
            Check.True(!stats.NamedValues.ContainsKey("x|y"), "a name holding the separator is refused");

            PlayerPrefs.SetString("a_b", "");
            stats.SaveNamedValues();
            Check.Equal("7", PlayerPrefs.GetString("a_b"), "saved as a string preference");
            Check.True(PlayerPrefs.GetString(FrameworkNames.NamedValueIndexKey).Contains("a_b|"), "the index");

            foreach (var k in new[] { new { t = 0f, bonus = 10 }, new { t = 0.7f, bonus = 8 }, new { t = 1f, bonus = 5 } })
            {
                int before = stats.KillBonus;
                stats.KillTable["left from the last kill"] = "x";
                stats.AddKillBonus(k.t);
                Check.Equal(k.bonus, stats.KillBonus - before, "kill bonus at " + k.t);
                Check.Equal(0, stats.KillTable.Count, "the kill's table starts anew at " + k.t);
            }
            ZorvaEngine.Object.Destroy(stats.gameObject);
        }

        [Case]
        static void ProgressPostsTheAchievementAtItsGoal()
        {
            PlayerStats stats = NewStats("stats achievements");
            stats.Achievements["Beat them all"] = new AchievementInfo("ach.all", "Beat them all");
            int counter = 998;
            PlayerPrefs.SetString(CommandsKey, "");
            Check.True(!stats.AddAchievementProgress(ref counter, 1, 1000, "Beat them all", "progress.all"),
                       "999 of 1000");
            Check.Equal("999", stats.GetNamedString("progress_all", null), "the progress is stored");
            Check.Equal("", PlayerPrefs.GetString(CommandsKey), "nothing posted yet");
            Check.True(stats.AddAchievementProgress(ref counter, 1, 1000, "Beat them all", "progress.all"), "1000");
            string sent = PlayerPrefs.GetString(CommandsKey);
            Check.True(sent.StartsWith("PostAchievement|ach.all|True|Beat them all|False"), "posted: " + sent);
            Check.True(sent.IndexOf("PostAchievement", 1, StringComparison.Ordinal) < 0, "once");

            PlayerPrefs.SetString(CommandsKey, "");
            counter = 0;
            stats.AddAchievementProgress(ref counter, 1000, 1000, "Not in the table", "progress.other");
            Check.Equal("", PlayerPrefs.GetString(CommandsKey), "an unknown description posts nothing");
            ZorvaEngine.Object.Destroy(stats.gameObject);
        }

        [Case]
        static System.Collections.IEnumerator LayerCamerasTakeTheFreeLayersInTurn()
        {
            PlayerStats stats = NewStats("stats cameras");
            GameObject template = new GameObject("camera template", typeof(Camera));
            stats.LayerCameraPrefab = template;
            GameObject root = new GameObject(FrameworkNames.InterfaceRootName);
            GameObject first = stats.CreateLayerCamera();
            GameObject second = stats.CreateLayerCamera();
            Check.Equal(15, first.layer, "the first layer camera");
            Check.Equal(16, second.layer, "the second");
            Check.Equal(FrameworkNames.LayerCameraPrefix + "16", second.name, "named after its layer");
            Check.True(second.transform.parent == root.transform, "under the interface root");
            Check.True(second.camera != null, "a camera");
            stats.ReleaseLayerCamera(second);
            Check.Equal(16, stats.NextCameraLayer, "releasing the second frees its layer");
            for (int layer = 16; layer <= 31; ++layer)
                Check.True(stats.CreateLayerCamera() != null, "layer " + layer);
            using (LogLines log = new LogLines())
            {
                Check.True(stats.CreateLayerCamera() == null, "the 18th unreleased one is refused");
                Check.Equal(1, log.Count("No layer is left"), "with an error");
            }
            Check.Equal(32, stats.NextCameraLayer, "the counter stays at the end");
            yield return null;
            ZorvaEngine.Object.Destroy(root);
            ZorvaEngine.Object.Destroy(template);
            ZorvaEngine.Object.Destroy(stats.gameObject);
        }
    }
}

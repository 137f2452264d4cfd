// The game controller's cases: health, hits and lives, score and button
// locks, explosions and the target search, the level configuration and the
// spawn script, the number format, the unit slot and the routine shape, on a
// controller built per case (its start does not run) with a statistics object
// of its own and stand-in entities on cube models.
using System;
using System.Collections;
using System.Collections.Generic;
using System.Globalization;
using System.Net;
using System.Net.Sockets;
using System.Text;
using System.Threading;
using ZorvaEngine;
using ZorvaSelfTest;
using Object = ZorvaEngine.Object;

namespace GameSelfTest
{
    // Records the routines the controller starts instead of running them.
    public class RecordingController : GameController
    {
        public List<IEnumerator> Started = new List<IEnumerator>();

        protected override Coroutine StartRoutine(IEnumerator routine)
        {
            Started.Add(routine);
            return null;
        }

        public int Count<T>()
        {
            int n = 0;
            foreach (IEnumerator routine in Started)
                if (routine is T)
                    ++n;
            return n;
        }
    }

    // Answers HTTP requests with texts by path (404 for others) on a thread
    // of its own, and keeps the paths asked for.
    public sealed class TextServer : IDisposable
    {
        readonly TcpListener listener;
        readonly Dictionary<string, string> texts;
        public readonly List<string> Paths = new List<string>();

        public TextServer(Dictionary<string, string> texts)
        {
            this.texts = texts;
            listener = new TcpListener(IPAddress.Loopback, 0);
            listener.Start();
            Thread thread = new Thread(Serve);
            thread.IsBackground = true;
            thread.Start();
        }

        public string Address { get { return "http://127.0.0.1:" + ((IPEndPoint)listener.LocalEndpoint).Port; } }

        void Serve()
        {
            while (true)
            {
                TcpClient client;
                try
                {
                    client = listener.AcceptTcpClient();
                }
                catch (Exception)
                {
                    return; // The listener was stopped.
                }
                try
                {
                    using (client)
                        Answer(client);
                }
                catch (Exception)
                {
                    // A connection that broke off; the next one is served.
                }
            }
        }

        void Answer(TcpClient client)
        {
            client.ReceiveTimeout = 2000;
            NetworkStream stream = client.GetStream();
            StringBuilder request = new StringBuilder();
            while (!request.ToString().Contains("\r\n\r\n"))
            {
                int b = stream.ReadByte();
                if (b < 0)
                    return;
                request.Append((char)b);
            }
            string path = request.ToString().Split(' ')[1];
            lock (Paths)
                Paths.Add(path);
            string body;
            string status = texts.TryGetValue(path, out body) ? "200 OK" : "404 Not Found";
            byte[] content = Encoding.UTF8.GetBytes(body ?? "");
            byte[] head = Encoding.ASCII.GetBytes("HTTP/1.0 " + status + "\r\nContent-Length: " + content.Length +
                                                  "\r\nConnection: close\r\n\r\n");
            stream.Write(head, 0, head.Length);
            stream.Write(content, 0, content.Length);
        }

        public void Dispose()
        {
            listener.Stop();
        }
    }

    // A unit whose next level costs what the case sets.
    public class PricedUnit : UnitBase
    {
        public int price;

        public PricedUnit() : base("priced unit")
        {
        }

        public override int GetUpgradePrice()
        {
            return price;
        }
    }

    public static class ControllerCases
    {
        const string CommandsKey = "QVCommands";

        public static RecordingController NewController()
        {
            GameObject holder = new GameObject("controller under test");
            holder.active = false;
            RecordingController c = (RecordingController)holder.AddComponent(typeof(RecordingController));
            c.stats = (PlayerStats)new GameObject("stats under test").AddComponent(typeof(PlayerStats));
            c.resources = ScreenScaffold.FindLibrary();
            c.soundOn = 0;
            c.weaponTransform = new GameObject("weapon under test").transform;
            return c;
        }

        public static void Drop(GameController c)
        {
            foreach (SpriteButton[] group in new[] { c.upgrade1Buttons, c.upgrade2Buttons, c.upgrade3Buttons,
                                                     c.upgrade4Buttons, c.weapon2Buttons, c.weapon3Buttons,
                                                     c.weapon4Buttons, c.weapon5Buttons,
                                                     new[] { c.spotActionButton1, c.spotActionButton2,
                                                             c.spotActionButton3 } })
                if (group != null)
                    foreach (SpriteButton button in group)
                        if (button != null)
                            button.Destroy();
            foreach (EntityBase entity in c.liveEntities)
                if (entity.model != null)
                    Object.Destroy(entity.model);
            Object.Destroy(c.weaponTransform.gameObject);
            Object.Destroy(c.stats.gameObject);
            Object.Destroy(c.gameObject);
        }

        static SpriteFrame Frame()
        {
            return new SpriteFrame(8f, 8f, 0f, 0f, 1f, 1f, 1f, 1f, 1f, 1f, 0f, 0f, 1f, 1f);
        }

        static SpriteBatch NewBar(GameController c)
        {
            SpriteBatch bar = new SpriteBatch("health bar under test", ScreenScaffold.FindLibrary().GetTexture("whiteTexture"),
                                              0, 0f, 0f, 380f, 9);
            for (int i = 0; i < GameController.HealthSegmentCount; ++i)
                c.healthSegments[i] = bar.AddQuad(Frame(), 0f);
            return bar;
        }

        static int VisibleSegment(GameController c)
        {
            int shown = -1;
            foreach (KeyValuePair<int, HUDQuad> segment in c.healthSegments)
                if (segment.Value.IsVisible())
                {
                    Check.Equal(-1, shown, "one segment at most");
                    shown = segment.Key;
                }
            return shown;
        }

        static EntityBase NewEntity(GameController c, string name, Vector3 at, bool armoured)
        {
            EntityBase entity = new EntityBase(name);
            entity.model = GameObject.CreatePrimitive(3);
            entity.model.name = name;
            entity.model.transform.position = at;
            entity.appeared = true;
            entity.armoured = armoured;
            c.liveEntities.Add(entity);
            return entity;
        }

        static GameObject NewCube(string name, Vector3 at)
        {
            GameObject cube = GameObject.CreatePrimitive(3);
            cube.name = name;
            cube.transform.position = at;
            return cube;
        }

        // The hit of a ray cast straight down onto the point.
        static RaycastHit HitAt(Vector3 point)
        {
            RaycastHit hit;
            Check.True(Physics.Raycast(point + new Vector3(0f, 20f, 0f), new Vector3(0f, -1f, 0f), out hit, 40f),
                       "a ray reaches " + point);
            return hit;
        }

        [Case]
        static void HealthBarShowsOneSegment()
        {
            RecordingController c = NewController();
            SpriteBatch bar = NewBar(c);
            var cases = new[] {
                new { health = 140f, segment = 27 }, new { health = 4.9f, segment = 0 },
                new { health = 0f, segment = -1 }, new { health = 131f, segment = 26 }, new { health = -3f, segment = -1 },
            };
            foreach (var k in cases)
            {
                c.stats.Health = k.health;
                c.ShowHealth();
                Check.Equal(k.segment, VisibleSegment(c), "health " + k.health);
            }
            bar.Destroy();
            Drop(c);
        }

        [Case]
        static IEnumerator ShotHitsPlayerEntitiesAndScenery()
        {
            RecordingController c = NewController();
            SpriteBatch bar = NewBar(c);
            GameObject player = NewCube(GameNames.PlayerHitObjectName, new Vector3(0f, 0f, 500f));
            GameObject front = NewCube(GameNames.PlayerHitChildName1, new Vector3(10f, 0f, 500f));
            front.transform.parent = player.transform;
            GameObject rock = NewCube("rock", new Vector3(20f, 0f, 500f));
            GameObject passable = NewCube(GameNames.ShotIgnorePrefix + " fence", new Vector3(30f, 0f, 500f));
            EntityBase armoured = NewEntity(c, "armoured walker", new Vector3(40f, 0f, 500f), true);
            EntityBase plain = NewEntity(c, "plain walker", new Vector3(50f, 0f, 500f), false);
            yield return null;

            c.stats.Health = 140f;
            Check.Equal(false, c.ApplyShotHit(HitAt(player.transform.position), 9f, 1), "a unit's shot on the player");
            Check.Equal(140f, c.stats.Health, "health after a unit's shot");
            Check.Equal(0, c.Started.Count, "nothing started by a unit's shot");

            Check.True(c.ApplyShotHit(HitAt(player.transform.position), 9f, 2), "an enemy shot on the player");
            Check.Equal(131f, c.stats.Health, "health after an enemy shot");
            Check.Equal(26, VisibleSegment(c), "segment after an enemy shot");
            Check.Equal(1, c.Count<DirectedFlashSequence>(), "the marker of the player's hit");
            Check.True(c.ApplyShotHit(HitAt(front.transform.position), 1f, 2), "a shot on the player's front part");
            Check.Equal(130f, c.stats.Health, "the front part counts as the player");
            Check.Equal(false, c.ApplyShotHit(HitAt(passable.transform.position), 9f, 2), "a passable object");

            c.Started.Clear();
            foreach (int kind in new[] { 1, 2 })
            {
                Check.True(c.ApplyShotHit(HitAt(armoured.model.transform.position), 5f, kind), "armour, kind " + kind);
                Check.Equal(7f, armoured.health, "armour takes no damage from kind " + kind);
            }
            Check.Equal(2, c.Count<DirectedFlashSequence>(), "the marker still shows on armour");
            Check.True(c.ApplyShotHit(HitAt(armoured.model.transform.position), 5f, 0), "armour, the player's gun");
            Check.Equal(2f, armoured.health, "the player's gun hurts armour");
            Check.True(c.ApplyShotHit(HitAt(plain.model.transform.position), 1f, 1), "a weak unit shot");
            Check.Equal(6f, plain.health, "a unit's shot hurts a plain entity");
            Check.Equal(3, c.Count<DirectedFlashSequence>(), "no marker for damage of 1");

            c.Started.Clear();
            Check.True(c.ApplyShotHit(HitAt(rock.transform.position), 5f, 0), "a hit on scenery is taken");
            Check.Equal(1, c.Count<ImpactPuffSequence>(), "the impact puff");
            Check.Equal(1, c.Started.Count, "only the puff");

            foreach (GameObject o in new[] { player, rock, passable })
                Object.Destroy(o);
            bar.Destroy();
            Drop(c);
        }

        [Case]
        static void LevelEndStartsOnce()
        {
            var cases = new[] {
                new { what = "the last life lost twice", defeats = 0, livesLost = 2 },
                new { what = "three hits at health 0", defeats = 3, livesLost = 0 },
                new { what = "a defeat, then the last life", defeats = 1, livesLost = 1 },
            };
            foreach (var k in cases)
            {
                RecordingController c = NewController();
                c.stats.Counter3 = 1;
                c.stats.Health = 0f;
                for (int i = 0; i < k.defeats; ++i)
                    c.DamagePlayer(5f);
                for (int i = 0; i < k.livesLost; ++i)
                    c.OnCivilianKilled();
                Check.Equal(1, c.Count<LevelEndSequenceIterator>(), k.what);
                Check.Equal(false, c.StartLevelEnd(false), k.what + ": a won wave end after it");
                Check.Equal(1, c.Count<LevelEndSequenceIterator>(), k.what + ": still one end");
                Check.True(((LevelEndSequenceIterator)c.levelEndSequence).lost, k.what + ": the level is lost");
                Check.Equal(Math.Max(0, 1 - k.livesLost), c.stats.Counter3, k.what + ": lives never below 0");
                Drop(c);
            }
        }

        [Case]
        static void HealthBonusAndLostCivilians()
        {
            var bonuses = new[] {
                new { health = 130f, amount = 10, result = 135f }, new { health = 140f, amount = 10, result = 140f },
                new { health = 100f, amount = 10, result = 110f }, new { health = 136f, amount = 2, result = 136f },
            };
            RecordingController c = NewController();
            foreach (var k in bonuses)
            {
                c.stats.Health = k.health;
                c.GrantBonus(-1, k.amount);
                Check.Equal(k.result, c.stats.Health, "a bonus of " + k.amount + " at " + k.health);
            }
            c.stats.Health = 100f;
            c.GrantBonus(2, 10);
            Check.Equal(100f, c.stats.Health, "another kind leaves the health");

            var losses = new[] { new { bonus = 250, after = 150 }, new { bonus = 50, after = 0 } };
            foreach (var k in losses)
            {
                c.stats.Counter3 = 2;
                c.stats.WaveEscapes = 3;
                c.stats.LevelBonus = k.bonus;
                c.OnCivilianKilled();
                Check.Equal(1, c.stats.Counter3, "lives after a loss");
                Check.Equal(4, c.stats.WaveEscapes, "escapes after a loss");
                Check.Equal(k.after, c.stats.LevelBonus, "level bonus from " + k.bonus);
            }
            Check.Equal(0, c.Count<LevelEndSequenceIterator>(), "lives left: no end");
            Drop(c);
        }

        static SpriteButton[] Group(int looks)
        {
            Texture white = ScreenScaffold.FindLibrary().GetTexture("whiteTexture");
            SpriteButton[] group = new SpriteButton[looks];
            for (int i = 0; i < looks; ++i)
            {
                group[i] = new SpriteButton("look under test", white, 0, 0f, 0f, 360f, 9);
                group[i].SetMainQuad(Frame(), 0f);
            }
            return group;
        }

        static bool[] Looks(SpriteButton[] group)
        {
            bool[] shown = new bool[group.Length];
            for (int i = 0; i < group.Length; ++i)
                shown[i] = group[i].mainQuad.IsVisible();
            return shown;
        }

        static string Text(bool[] looks)
        {
            return string.Join(",", Array.ConvertAll(looks, b => b ? "1" : "0"));
        }

        [Case]
        static void PricesChooseTheLooks()
        {
            RecordingController c = NewController();
            c.upgrade1Buttons = Group(3);
            c.upgrade2Buttons = Group(3);
            c.upgrade3Buttons = Group(3);
            c.upgrade4Buttons = Group(2);
            c.stats.Level = 22;
            c.stats.Score = c.stats.UpgradePrice1;
            c.RefreshUpgradeButtons();
            Check.Equal("1,1,1", Text(Looks(c.upgrade1Buttons)), "nothing changes while the panel is away");
            c.upgradePanelShown = true;
            c.RefreshUpgradeButtons();
            Check.Equal("1,0,0", Text(Looks(c.upgrade1Buttons)), "score equal to the price");
            Check.Equal("1,0,0", Text(Looks(c.upgrade2Buttons)), "score above the price");
            Check.Equal("0,0,1", Text(Looks(c.upgrade3Buttons)), "score below the price");
            Check.Equal("1,0", Text(Looks(c.upgrade4Buttons)), "the fourth upgrade");

            // The selected unit's next level: buy (button 2) or locked (button 3).
            SpriteButton[] spot = Group(3);
            c.spotActionButton1 = spot[0];
            c.spotActionButton2 = spot[1];
            c.spotActionButton3 = spot[2];
            GameObject marker = NewCube("slot marker", new Vector3(0f, 0f, 900f));
            c.selectedSpot = new UnitSlot("slot 0", marker, 0f, 0f);
            PricedUnit unit = new PricedUnit();
            c.selectedSpot.Unit = unit;
            var prices = new[] {
                new { price = 0, looks = "0,0" }, new { price = 50, looks = "1,0" }, new { price = 61, looks = "0,1" },
                new { price = -1, looks = "0,1" },
            };
            foreach (var k in prices)
            {
                unit.price = k.price;
                c.RefreshUpgradeButtons();
                Check.Equal(k.looks, Text(Looks(new[] { spot[1], spot[2] })), "unit price " + k.price + " at 60");
            }
            c.selectedSpot.Unit = null;
            spot[1].SetVisible(true);
            c.RefreshUpgradeButtons();
            Check.True(spot[1].mainQuad.IsVisible(), "no unit on the slot: the buttons stay");

            c.placementSpots.Add(c.selectedSpot);
            c.selectedSpot.ShowMarker(true);
            c.stats.Score = c.stats.UpgradePrice2 - 1;
            c.RefreshUpgradeButtons();
            Check.Equal(false, marker.renderer.enabled, "slot markers hide below the second price");
            Object.Destroy(marker);
            Drop(c);
        }

        [Case]
        static void LevelsUnlockTheGroups()
        {
            // Hidden groups in the order weapons 2 to 5, upgrades 1 to 4.
            var cases = new[] {
                new { level = 0, hidden = "0,1,1,1,1,1,1,1" }, new { level = 7, hidden = "0,0,1,1,0,0,1,0" },
                new { level = 3, hidden = "0,0,1,1,0,1,1,0" }, new { level = 22, hidden = "0,0,0,0,0,0,0,0" },
            };
            foreach (var k in cases)
            {
                RecordingController c = NewController();
                SpriteButton[][] groups = {
                    c.weapon2Buttons = Group(3), c.weapon3Buttons = Group(3), c.weapon4Buttons = Group(3),
                    c.weapon5Buttons = Group(3), c.upgrade1Buttons = Group(3), c.upgrade2Buttons = Group(3),
                    c.upgrade3Buttons = Group(3), c.upgrade4Buttons = Group(2),
                };
                c.stats.Level = k.level;
                c.HideLockedButtons();
                string[] hidden = new string[groups.Length];
                for (int i = 0; i < groups.Length; ++i)
                    hidden[i] = Text(Looks(groups[i])).Contains("1") ? "0" : "1";
                Check.Equal(k.hidden, string.Join(",", hidden), "level " + k.level);
                Drop(c);
            }
        }

        [Case]
        static void KillsPostTheAchievements()
        {
            RecordingController c = NewController();
            string[] awards = { GameNames.KillAwardA, GameNames.KillAwardB, GameNames.KillAwardC };
            for (int i = 0; i < awards.Length; ++i)
                c.stats.Achievements[awards[i]] = new AchievementInfo("kills" + i, awards[i]);
            c.stats.KillAchievementCounter = 0;
            c.stats.KillAchievementCounter2 = 0;
            c.stats.Kills = 0;
            c.stats.Score = 0;
            PlayerPrefs.SetString(CommandsKey, "");
            for (int i = 0; i < 999; ++i)
                c.AddKillScore(Vector3.zero, 2);
            Check.Equal("", PlayerPrefs.GetString(CommandsKey), "nothing posted after 999 kills");
            c.AddKillScore(Vector3.zero, 2);
            string posted = PlayerPrefs.GetString(CommandsKey);
            Check.True(posted.Contains("PostAchievement|kills0|"), "A after 1000 kills: " + posted);
            Check.True(posted.Contains("PostAchievement|kills1|"), "B after 1000 kills: " + posted);
            Check.True(!posted.Contains("PostAchievement|kills2|"), "no C after 1000 kills: " + posted);
            Check.Equal(1000, c.stats.Kills, "kills");
            Check.Equal(2000, c.stats.Score, "score");
            c.stats.KillAchievementCounter2 = 9999;
            PlayerPrefs.SetString(CommandsKey, "");
            c.AddKillScore(Vector3.zero, 2);
            Check.True(PlayerPrefs.GetString(CommandsKey).Contains("PostAchievement|kills2|"), "C at 10000");
            PlayerPrefs.SetString(CommandsKey, "");
            Drop(c);
        }

        // The service ids among the posted achievements, sorted.
        static string PostedServiceIds()
        {
            string posted = PlayerPrefs.GetString(CommandsKey);
            var ids = new List<string>();
            foreach (string id in GameNames.AwardServiceIds)
                if (posted.Contains("PostAchievement|" + id + "|"))
                    ids.Add(id);
            return Sorted(ids.ToArray());
        }

        static string Sorted(params string[] ids)
        {
            string[] copy = (string[])ids.Clone();
            Array.Sort(copy, StringComparer.Ordinal);
            return string.Join(",", copy);
        }

        // With the menu's own award table: the kills post their own awards,
        // never a region's.
        [Case]
        static void KillsPostTheirOwnAwards()
        {
            RecordingController c = NewController();
            GameObject holder = new GameObject("menu under test");
            holder.active = false;
            MainMenuScreen menu = (MainMenuScreen)holder.AddComponent(typeof(MainMenuScreen));
            menu.Stats = c.stats;
            menu.FillAwardTable();
            string b = c.stats.Achievements[GameNames.KillAwardB].Id;
            string kc = c.stats.Achievements[GameNames.KillAwardC].Id;
            PlayerPrefs.SetString(CommandsKey, "");
            var cases = new[] { new { from = 998, posted = "" }, new { from = 999, posted = b },
                                new { from = 9998, posted = b }, new { from = 9999, posted = Sorted(b, kc) } };
            foreach (var k in cases)
            {
                c.stats.KillAchievementCounter = 0;
                c.stats.KillAchievementCounter2 = k.from;
                c.AddKillScore(Vector3.zero, 0);
                Check.Equal(k.posted, PostedServiceIds(), "services posted at kill " + (k.from + 1));
                PlayerPrefs.SetString(CommandsKey, "");
            }
            // A stage's thousandth kill has no record: nothing reaches the service.
            c.stats.KillAchievementCounter = 999;
            c.stats.KillAchievementCounter2 = 0;
            c.AddKillScore(Vector3.zero, 0);
            Check.Equal("", PostedServiceIds(), "a stage's thousandth kill");
            PlayerPrefs.SetString(CommandsKey, "");
            Object.Destroy(holder);
            Drop(c);
        }

        [Case]
        static void ExplosionsReachHundredUnits()
        {
            foreach (bool includeArmoured in new[] { false, true })
            {
                RecordingController c = NewController();
                EntityBase near = NewEntity(c, "near", new Vector3(0f, -10f, 90f), false);
                EntityBase edge = NewEntity(c, "edge", new Vector3(0f, -10f, 100f), false);
                EntityBase armoured = NewEntity(c, "armoured", new Vector3(0f, -10f, 10f), true);
                EntityBase hidden = NewEntity(c, "not yet there", new Vector3(0f, -10f, 10f), false);
                hidden.appeared = false;
                c.Explode(Vector3.zero, 0f, 3f, 1f, includeArmoured, false);
                string with = includeArmoured ? " (armour included)" : "";
                Check.Equal(4f, near.health, "90 away" + with);
                Check.Equal(7f, edge.health, "100 away" + with);
                Check.Equal(includeArmoured ? 4f : 7f, armoured.health, "armoured" + with);
                Check.Equal(7f, hidden.health, "not appeared" + with);
                Drop(c);
            }
        }

        [Case]
        static void DebrisCountsStayInTheirRanges()
        {
            RecordingController c = NewController();
            var cases = new[] { new { lo = 15, hi = 30 }, new { lo = 5, hi = 10 } };
            foreach (var k in cases)
            {
                int least = int.MaxValue, most = 0, total = 0;
                c.Started.Clear();
                for (int run = 0; run < 200; ++run)
                {
                    int n = c.ThrowDebris(Vector3.zero, k.lo, k.hi);
                    least = Math.Min(least, n);
                    most = Math.Max(most, n);
                    total += n;
                }
                Check.True(least >= k.lo && most < k.hi, "[" + k.lo + ", " + k.hi + "): " + least + " to " + most);
                Check.True(most > least, "the count varies");
                Check.Equal(total, c.Count<DebrisSequence>(), "one piece started per count");
            }
            c.Started.Clear();
            c.SpawnBurst(Vector3.zero);
            int pieces = c.Count<DebrisSequence>();
            Check.True(pieces >= 5 && pieces <= 9, "a burst throws " + pieces);
            Drop(c);
        }

        [Case]
        static void NearestEntityWithinTheLimit()
        {
            RecordingController c = NewController();
            EntityBase far = NewEntity(c, "51 away", new Vector3(51f, 0f, 0f), false);
            EntityBase first = NewEntity(c, "49 away", new Vector3(0f, 49f, 0f), false);
            EntityBase second = NewEntity(c, "49 away too", new Vector3(0f, -49f, 0f), false);
            Check.True(c.FindNearestEntity(Vector3.zero, 2500f, false) == first, "the earlier of two at 49");
            first.state = 13;
            Check.True(c.FindNearestEntity(Vector3.zero, 2500f, false) == second, "the dying one skipped");
            second.slowRamp = new ValueRamp(0f, 1f, 1f, 1f);
            Check.True(c.FindNearestEntity(Vector3.zero, 2500f, true) == null, "the slowed one skipped");
            Check.True(c.FindNearestEntity(Vector3.zero, 2500f, false) == second, "slowed ones count otherwise");
            Check.True(c.FindNearestEntity(Vector3.zero, 2602f, true) == far, "51 away within a larger limit");
            Drop(c);
        }

        public static GameObject NewLight()
        {
            GameObject holder = new GameObject(GameNames.LevelLightName);
            holder.AddComponent(typeof(Light));
            return holder;
        }

        [Case]
        static void ConfigurationEntriesSetTheirValues()
        {
            RecordingController c = NewController();
            GameObject light = NewLight();
            string prefix = GameNames.LocationPrefixes[1];
            string flicker40 = string.Join(",", Array.ConvertAll(new int[40], i => "0.25"));
            c.ApplyConfiguration(new[] {
                GameNames.FlickerKey + "=" + flicker40,
                prefix + GameNames.LightColourSuffix + "=0.5,0.25,1=" + GameNames.ShotSpeedKey,
                prefix + GameNames.LightIntensitySuffix + "=2.5",
                prefix + GameNames.LightPositionSuffix + "=1,2,3",
                GameNames.TuningKeys[2] + "=4.5",
                GameNames.HeatLimitKey + "=30",
            }, prefix);
            Check.Equal(0.25f, c.lightFlicker[28], "a list of 40 fills the 29th entry");
            Check.Equal(29, c.lightFlicker.Length, "and no more");
            Check.Equal(50f, c.weaponShotSpeed, "a colour entry naming another key sets only the colour");
            Check.Equal(2.5f, c.lightIntensity, "intensity");
            Check.Near(new Vector3(1f, 2f, 3f), light.transform.localPosition, 1e-6f, "the light's position");
            Check.Equal(4.5f, c.stats.ShotDamage, "shot damage");
            Check.Equal(30, c.weaponHeatLimit, "heat limit");

            c.ApplyConfiguration(new[] { GameNames.FlickerKey + "=1,2,3" }, prefix);
            Check.Equal("1,2,3,0.25", string.Join(",", Array.ConvertAll(c.lightFlicker, f => f.ToString(
                CultureInfo.InvariantCulture))).Substring(0, 10), "a list of 3 changes the first 3");

            c.ApplyConfiguration(new[] { GameNames.ShotSpeedKey + "=70", GameNames.ShakeAmplitudeKey + "=lots",
                                         GameNames.ShakeStepKey + "=0.5" }, prefix);
            Check.Equal(70f, c.weaponShotSpeed, "the value before a bad one stays");
            Check.Equal(5f, c.shakeAmplitude, "the bad value changes nothing");
            Check.Equal(0.03f, c.shakeStep, "the reading stops at the bad value");

            // A number out of range stops the reading as a malformed one does.
            c.ApplyConfiguration(new[] { GameNames.ShotSpeedKey + "=71", GameNames.TuningKeys[1] + "=1e400",
                                         GameNames.ShakeStepKey + "=0.5" }, prefix);
            Check.Equal(71f, c.weaponShotSpeed, "the value before an out-of-range one stays");
            Check.Equal(1.1f, c.stats.TuningValue2, "the out-of-range value changes nothing");
            Check.Equal(0.03f, c.shakeStep, "the reading stops at the out-of-range value");
            Object.Destroy(light);
            Drop(c);
        }

        // A value that would stall or break a stage is refused by name; the
        // earlier value stays and the entries after it are still read.
        [Case]
        static void ConfigurationValuesThatBreakAStageAreRefused()
        {
            RecordingController c = NewController();
            GameObject light = NewLight();
            string prefix = GameNames.LocationPrefixes[1];
            var cases = new[] {
                new { Key = GameNames.PathSamplingKey, Text = "0", Read = (Func<float>)(() => c.stats.PathStepScale) },
                new { Key = GameNames.PathSamplingKey, Text = "0.0001", Read = (Func<float>)(() => c.stats.PathStepScale) },
                new { Key = GameNames.PathSamplingKey, Text = "-400", Read = (Func<float>)(() => c.stats.PathStepScale) },
                new { Key = GameNames.PathSamplingKey, Text = "NaN", Read = (Func<float>)(() => c.stats.PathStepScale) },
                new { Key = GameNames.PathSamplingKey, Text = "1e39", Read = (Func<float>)(() => c.stats.PathStepScale) },
                new { Key = GameNames.ShotSpeedKey, Text = "0", Read = (Func<float>)(() => c.weaponShotSpeed) },
                new { Key = GameNames.ShotSpeedKey, Text = "-Infinity", Read = (Func<float>)(() => c.weaponShotSpeed) },
                new { Key = GameNames.ShakeAmplitudeKey, Text = "NaN", Read = (Func<float>)(() => c.shakeAmplitude) },
                new { Key = GameNames.TuningKeys[2], Text = "NaN", Read = (Func<float>)(() => c.stats.ShotDamage) },
                new { Key = GameNames.HeatLimitKey, Text = "0", Read = (Func<float>)(() => c.weaponHeatLimit) },
                new { Key = GameNames.HeatCoolingKey, Text = "-1", Read = (Func<float>)(() => c.weaponHeatCooling) },
                new { Key = GameNames.HeatPerShotKey, Text = "-2", Read = (Func<float>)(() => c.weaponHeatPerShot) },
                new { Key = prefix + GameNames.LightIntensitySuffix, Text = "NaN",
                      Read = (Func<float>)(() => c.lightIntensity) },
                // The light's range and colour cannot be read back: their log line tells.
                new { Key = prefix + GameNames.LightRangeSuffix, Text = "-5", Read = (Func<float>)null },
                new { Key = prefix + GameNames.LightPositionSuffix, Text = "1,NaN,3",
                      Read = (Func<float>)(() => light.transform.localPosition.x) },
                new { Key = prefix + GameNames.LightColourSuffix, Text = "0.5,Infinity,1", Read = (Func<float>)null },
                new { Key = GameNames.FlickerKey, Text = "NaN", Read = (Func<float>)(() => c.lightFlicker[0]) },
            };
            List<string> logged = new List<string>();
            Application.RegisterLogCallback((text, trace, type) => logged.Add(text));
            try
            {
                foreach (var k in cases)
                {
                    float before = k.Read != null ? k.Read() : 0f;
                    logged.Clear();
                    c.weaponShotSetting = 3;
                    c.ApplyConfiguration(new[] { k.Key + "=" + k.Text, GameNames.ShotSettingKey + "=4" }, prefix);
                    string what = k.Key + "=" + k.Text;
                    if (k.Read != null)
                        Check.Equal(before, k.Read(), what + " keeps the earlier value");
                    Check.True(!logged.Exists(line => line.Contains(GameNames.ConfigLogPrefix + k.Text)),
                               what + " is not set");
                    Check.True(logged.Exists(line => line.Contains("refused") && line.Contains(what)),
                               what + " is refused by name: " + string.Join(" | ", logged.ToArray()));
                    Check.Equal(4, c.weaponShotSetting, what + ": the entries after it are read");
                }
            }
            finally
            {
                Application.RegisterLogCallback(null);
            }
            // The least values that are taken.
            c.ApplyConfiguration(new[] { GameNames.PathSamplingKey + "=1", GameNames.HeatLimitKey + "=1",
                                         GameNames.HeatCoolingKey + "=0", GameNames.HeatPerShotKey + "=0" }, prefix);
            Check.Equal(1f, c.stats.PathStepScale, "a sampling of 1");
            Check.Equal(1, c.weaponHeatLimit, "a heat limit of 1");
            Check.Equal(0, c.weaponHeatCooling, "no cooling");
            Check.Equal(0, c.weaponHeatPerShot, "no heat per shot");
            Object.Destroy(light);
            Drop(c);
        }

        static int Bits(float f)
        {
            return BitConverter.ToInt32(BitConverter.GetBytes(f), 0);
        }

        // Every form of number reads as the class library reads it under the
        // invariant culture: the plain forms the reader takes itself (among
        // them values the library rounds a unit off in double precision) and
        // the rest it leaves to the library.
        [Case]
        static void NumbersReadAsTheLibraryReadsThem()
        {
            CultureInfo before = Thread.CurrentThread.CurrentCulture;
            Thread.CurrentThread.CurrentCulture = new CultureInfo("de-DE");
            RecordingController c = NewController();
            try
            {
                List<string[]> lists = new List<string[]> {
                    new[] { "2.5", "-0.000001234", "007", "1.", ".5", "-0", "0", "+3", " 4 ", "1e3", "0.1",
                            "123456789012345", "1234567890123456", "-123456789012345", "3.10524", "53154445.71184",
                            "37.29802982", "0.30000000000000004", "16777217", "16777219", "1.00000005960464",
                            "3.4028235e38", "0.000000000000001", "999999999999999", "-.5", "1.2.3", "5-" },
                };
                System.Random random = new System.Random(70);
                for (int n = 0; n < 40; ++n)
                {
                    string[] list = new string[29];
                    for (int i = 0; i < list.Length; ++i)
                    {
                        StringBuilder b = new StringBuilder(random.Next(4) == 0 ? "-" : "");
                        int digits = random.Next(1, 16), point = random.Next(0, digits + 1);
                        for (int d = 0; d < digits; ++d)
                            b.Append(d == point && d > 0 ? "." : "").Append((char)('0' + random.Next(10)));
                        list[i] = b.ToString();
                    }
                    lists.Add(list);
                }
                foreach (string[] list in lists)
                {
                    float[] expected = new float[list.Length];
                    int readable = 0;
                    for (; readable < list.Length; ++readable)
                    {
                        double value;
                        if (!double.TryParse(list[readable], NumberStyles.Float, CultureInfo.InvariantCulture, out value))
                            break;
                        expected[readable] = (float)value;
                    }
                    c.ApplyConfiguration(new[] { GameNames.FlickerKey + "=" + string.Join(",", list) }, null);
                    for (int i = 0; i < readable; ++i)
                        Check.Equal(Bits(expected[i]), Bits(c.lightFlicker[i]), "\"" + list[i] + "\"");
                }
                foreach (string text in new[] { "25", "-3", "007", "+12", " 7 ", "-0", "2147483647", "-2147483648",
                                                "999999999", "1000000000", "-999999999" })
                {
                    // The shot setting is stored only, so any number is taken.
                    c.weaponShotSetting = 1;
                    c.ApplyConfiguration(new[] { GameNames.ShotSettingKey + "=" + text }, null);
                    Check.Equal(int.Parse(text, NumberStyles.Integer, CultureInfo.InvariantCulture), c.weaponShotSetting,
                                "\"" + text + "\"");
                }
                foreach (string text in new[] { "2147483648", "1.5", "", "--1", "1 2" })
                {
                    c.weaponShotSetting = 1;
                    c.ApplyConfiguration(new[] { GameNames.ShotSettingKey + "=" + text }, null);
                    Check.Equal(1, c.weaponShotSetting, "\"" + text + "\" does not read");
                }
            }
            finally
            {
                Thread.CurrentThread.CurrentCulture = before;
                Drop(c);
            }
        }

        [Case]
        static void NumbersReadTheSameInEveryCulture()
        {
            CultureInfo before = Thread.CurrentThread.CurrentCulture;
            Thread.CurrentThread.CurrentCulture = new CultureInfo("de-DE");
            try
            {
                RecordingController c = NewController();
                c.ApplyConfiguration(new[] { GameNames.ShakeAmplitudeKey + "=2.5" }, null);
                Check.Equal(2.5f, c.shakeAmplitude, "2.5 under a decimal comma");
                Drop(c);
            }
            finally
            {
                Thread.CurrentThread.CurrentCulture = before;
            }
        }

        [Case]
        static void TextsBecomeEntriesAndScripts()
        {
            RecordingController c = NewController();
            string m = GameNames.SettingMark;
            string config = m + GameNames.ShotSpeedKey + " = \"60\"; note\n" +
                            "other line\n" +
                            m + GameNames.HeatLimitKey + " = \"2 5\";\n";
            Check.Equal(GameNames.ShotSpeedKey + "=60&" + GameNames.HeatLimitKey + "=25&", c.ConvertConfigText(config),
                        "converted");
            string script = "  \"a|1\" " + GameNames.ScriptMark + "\n" +
                            "skipped\n" +
                            "  \"b|2\" " + GameNames.ScriptMark + " " + GameNames.WaveEndMark + "\n";
            string extracted = c.ExtractScriptText(script);
            Check.Equal(GameNames.ScriptKey + "a|1" + GameNames.ScriptMark + "b|2" + GameNames.ScriptMark +
                        GameNames.WaveEndText + GameNames.ScriptClosingText, extracted, "extracted");
            c.LoadSpawnScript(GameController.FindSpawnScript(extracted.Split('&')));
            Check.Equal(2, c.spawnPairCount, "pairs of the extracted script");

            // The edges of both texts: a last line without its line feed, a
            // name of the mark alone, the filler inside names and values, a
            // ';' cutting a quoted value, a '=' inside one, lines without
            // quotes or '=', and a wave-end mark at the start of a line.
            string edges = m + "k = \"v\"\r\nnoise\n " + m + "lead = \"x\"\n" + m + " = \"w\"\n" + m + "a b = \"1 2\";x\n" +
                           m + "q = \"a;b\"\n" + m + "n = v;\n" + m + "e \"v\"\n" + m + "r = \"x=y\" \"z\"";
            Check.Equal("k=v&=w&ab=12&r=x=y&", c.ConvertConfigText(edges), "converted edges");
            Check.Equal("", c.ConvertConfigText(""), "nothing to convert");
            string sm = GameNames.ScriptMark;
            string scriptEdges = GameNames.WaveEndMark + " \"c\" " + sm + "\n\"d " + sm + "\n\"e\"" + sm;
            Check.Equal(GameNames.ScriptKey + "c" + sm + "e" + sm + GameNames.ScriptClosingText,
                        c.ExtractScriptText(scriptEdges), "extracted edges");

            c.spawnQueue.Clear();
            c.spawnCount = 3;
            c.LoadSpawnScript("a!b!c!d!e");
            Check.Equal(2, c.spawnPairCount, "five parts make two pairs");
            Check.Equal(5, c.spawnQueue.Count, "five entries");
            Check.Equal(0, c.spawnCount, "the counter starts again");
            Drop(c);
        }

        [Case]
        static void LevelsOutsideTheTableBuildEmpty()
        {
            foreach (int level in new[] { 400, 36, 99, 106, -1, 3 })
            {
                RecordingController c = NewController();
                c.stats.Level = level;
                c.LoadLevelConfiguration();
                Check.Equal(1, c.spawnQueue.Count, "level " + level + ": one empty entry");
                Check.Equal("", c.spawnQueue[0], "level " + level);
                Check.Equal(0, c.spawnPairCount, "level " + level + ": no pairs");
                c.SpawnNext();
                Check.True(c.spawnQueueEmpty, "level " + level + ": the queue is used up");
                c.SpawnNext();
                Check.Equal(0, c.spawnQueue.Count, "an empty queue stays empty");
                Drop(c);
            }
            // With texts at hand, level 400 still takes the keys that need no location.
            RecordingController texts = NewController();
            texts.stats.Level = 400;
            string m = GameNames.SettingMark;
            texts.LoadLevelTexts(m + GameNames.LocationPrefixes[0] + GameNames.LightIntensitySuffix + " = \"3\";\n" +
                                 m + GameNames.ShotSpeedKey + " = \"60\";\n", null);
            Check.Equal(1.5f, texts.lightIntensity, "level 400: no location key applied");
            Check.Equal(60f, texts.weaponShotSpeed, "level 400: other keys applied");
            Check.Equal(0, texts.spawnPairCount, "level 400: an empty script");
            // An int out of range ends the configuration's reading, not the level's.
            texts.LoadLevelTexts(m + GameNames.HeatLimitKey + " = \"2147483648\";\n",
                                 "  \"a|1\" " + GameNames.ScriptMark + "\n  \"b|2\" " + GameNames.ScriptMark + "\n");
            Check.Equal(1, texts.spawnPairCount, "the script read after an int out of range");
            // A '&' inside a value splits the converted text there as well.
            texts.LoadLevelTexts(m + "other = \"1&" + GameNames.ShotSpeedKey + "=70\";\n", null);
            Check.Equal(70f, texts.weaponShotSpeed, "the entry after the '&' in a value");
            Drop(texts);
            Check.Equal(null, GameController.LocationPrefix(36), "level 36");
            Check.Equal(GameNames.LocationPrefixes[5], GameController.LocationPrefix(105), "level 105");
            Check.Equal(GameNames.LocationPrefixes[5], GameController.LocationPrefix(35), "level 35");
        }

        [Case]
        static void ThousandsAreGrouped()
        {
            RecordingController c = NewController();
            var cases = new[] {
                new { n = 999, text = "999" }, new { n = 1000, text = "1,000" }, new { n = 1234567, text = "1,234,567" },
                new { n = 1000000000, text = GameNames.BigNumberText }, new { n = 0, text = "0" },
                new { n = 1005, text = "1,005" },
            };
            foreach (var k in cases)
                Check.Equal(k.text, c.FormatThousands(k.n), k.n.ToString());
            Drop(c);
        }

        [Case]
        static void SlotMarkersShowOnlyWhenFree()
        {
            GameObject marker = NewCube("marker", Vector3.zero);
            BoxCollider box = marker.GetComponent(GameNames.BoxColliderTypeName) as BoxCollider;
            UnitSlot slot = new UnitSlot("slot 4", marker, 10f, 20f);
            Check.Equal("slot 4", marker.name, "the marker takes the slot's name");
            Check.Equal(false, marker.renderer.enabled, "a new slot is hidden");
            Check.True(slot.MarkerCollider == box, "the box collider");
            // The collider's size decides whether a touch reaches the marker.
            // A ray just inside the shown size's edge (half of 0.279 across).
            Ray down = new Ray(new Vector3(0.12f, 5f, 0.12f), new Vector3(0f, -1f, 0f));
            var cases = new[] {
                new { occupied = false, show = true, touchable = true, renderer = true, before = false },
                new { occupied = false, show = false, touchable = false, renderer = false, before = true },
                new { occupied = true, show = true, touchable = false, renderer = false, before = false },
                new { occupied = true, show = false, touchable = false, renderer = true, before = true },
            };
            foreach (var k in cases)
            {
                string what = (k.occupied ? "occupied" : "free") + (k.show ? ", shown" : ", hidden");
                slot.Occupied = k.occupied;
                marker.renderer.enabled = k.before;
                box.size = new Vector3(1f, 1f, 1f);
                slot.ShowMarker(k.show);
                RaycastHit hit;
                Check.Equal(k.touchable, box.Raycast(down, out hit, 10f), what + ": touchable");
                if (k.touchable)
                    Check.Near(0.05f, hit.point.y, 1e-4f, what + ": the marker is 0.1 high");
                Check.Equal(k.renderer, marker.renderer.enabled, what + ": renderer");
            }
            Object.Destroy(marker);
            NameFlagPair pair = new NameFlagPair();
            pair.SetTextIfFlagged("x");
            Check.Equal("", pair.text, "a fresh pair keeps its empty text");
            pair.flag = true;
            pair.SetTextIfFlagged("x");
            Check.Equal("x", pair.text, "a flagged pair takes the text");
        }

        static RecordingController StartedController(string name)
        {
            GameObject holder = new GameObject(name);
            holder.active = false;
            holder.AddComponent(typeof(PointerState));
            holder.AddComponent(typeof(RampUpdater));
            holder.AddComponent(typeof(FrameRateMeter));
            RecordingController c = (RecordingController)holder.AddComponent(typeof(RecordingController));
            holder.active = true;
            return c;
        }

        // The start on a live object: the settings, one statistics object
        // across two starts, the collaborators, the level's routine, the
        // per-frame collapse and the messages the enemies send by name.
        [Case]
        static IEnumerator StartFindsEverythingAndStartsTheLevel()
        {
            PlayerPrefs.SetInt(GameNames.SoundOnKey, 0);
            PlayerPrefs.SetInt(GameNames.MusicOnKey, 0);
            PlayerPrefs.SetInt(GameNames.HintsOnKey, 0);
            GameObject ambience = new GameObject(GameNames.BackgroundMusicName);
            ambience.AddComponent(typeof(AudioSource));
            new GameObject(GameNames.FreshPlayerStatsName).AddComponent(typeof(PlayerStats));
            RecordingController c = StartedController("first controller");
            yield return null;
            Check.Equal("0,0,0", c.soundOn + "," + c.musicOn + "," + c.thirdSetting, "the three settings");
            Check.Equal(GameNames.PlayerStatsName, c.stats.gameObject.name, "the scene's statistics adopted");
            Check.True(c.pointerState != null && c.rampUpdater != null && c.resources != null, "collaborators");
            Check.True(c.linkedBehaviour is FrameRateMeter, "the linked behaviour");
            Check.Equal(1, c.Count<RunLevelIterator>(), "the level's routine");
            Check.Equal(1, c.Started.Count, "and nothing else");

            new GameObject(GameNames.FreshPlayerStatsName).AddComponent(typeof(PlayerStats));
            RecordingController second = StartedController("second controller");
            yield return null;
            yield return null;
            Check.True(second.stats == c.stats, "the second start keeps the first statistics");
            Check.True(GameObject.Find(GameNames.FreshPlayerStatsName) == null, "the new copy is gone");

            Transform shrinking = new GameObject("shrinking").transform;
            c.AddShrinkable(shrinking);
            yield return null;
            Check.Near(Vector3.zero, shrinking.localScale, 0f, "collapsed after the frame");

            c.stats.WaveDeaths = 0;
            c.stats.Health = 140f;
            c.stats.Counter3 = 3;
            c.weaponTransform = shrinking;
            c.gameObject.SendMessage(GameNames.KillMessageName, 12);
            c.gameObject.SendMessage(GameNames.KindMessageName, 3);
            c.gameObject.SendMessage(GameNames.SignalMessageName, new Vector3(1f, 2f, 3f));
            c.gameObject.SendMessage(GameNames.GotThroughMessageName);
            c.gameObject.SendMessage(GameNames.ShotMessageName);
            Check.Equal(2, c.stats.WaveDeaths, "a kill and a kind-3 state count");
            Check.Equal(134f, c.stats.Health, "a signal hurts by 6");
            Check.Equal(2, c.stats.Counter3, "a got-through enemy costs a life");

            foreach (string key in new[] { GameNames.SoundOnKey, GameNames.MusicOnKey, GameNames.HintsOnKey })
                PlayerPrefs.SetInt(key, 1);
            foreach (Object o in new Object[] { shrinking.gameObject, ambience, c.stats.gameObject, c.gameObject,
                                                second.gameObject })
                Object.Destroy(o);
            yield return null;
        }

        [Case]
        static void RoutinesShareOneShape()
        {
            RecordingController c = NewController();
            c.StartTimedEvent(2f);
            c.QueueTrigger(7);
            Check.Equal(1, c.spawnCount, "a timed event counts");
            Check.Equal(7, c.triggerQueue[0].Card, "the queued hint");
            WaveCountdownIterator countdown = (WaveCountdownIterator)c.Started[0];
            Check.True(countdown.owner == c, "owner");
            Check.Equal(2f, countdown.secondsArgument, "argument");
            Check.Equal(null, countdown.Current, "nothing yielded yet");
            countdown.Dispose();
            Check.Equal(false, countdown.MoveNext(), "a disposed countdown ends");
            Check.Equal(-1, countdown.state, "finished");
            Check.Throws<NotSupportedException>(() => countdown.Reset(), null, "reset");
            ControllerRoutine download = (ControllerRoutine)c.DownloadConfiguration();
            download.Dispose();
            Check.Equal(false, download.MoveNext(), "a disposed routine ends");
            Drop(c);
        }
    }

    // The cases that take some frames (the configuration download, the
    // defeat clip); they run after the cases that the replayed input times.
    public static class TimedControllerCases
    {
        static RecordingController NewController() { return ControllerCases.NewController(); }
        static void Drop(GameController c) { ControllerCases.Drop(c); }
        static GameObject NewLight() { return ControllerCases.NewLight(); }

        // The defeat plays the player figure's clip at three-quarter speed.
        [Case]
        static IEnumerator DefeatPlaysTheClip()
        {
            RecordingController c = NewController();
            GameObject figure = GameObject.Find(GameNames.PlayerModelName);
            c.stats.Health = 5f;
            c.DamagePlayer(9f);
            float played = 0f;
            for (int frame = 0; frame < 20; ++frame)
            {
                yield return null;
                played += Time.deltaTime;
            }
            Check.Near(10f * 0.75f * played, figure.transform.localPosition.x, 0.8f, "the clip after " + played + " s");
            Check.True(figure.transform.localPosition.x > 1f, "the clip moves the figure");
            Drop(c);
        }

        // Steps a routine once a frame until it ends, within a few seconds of
        // real time. The downloads advance in real time between the frames,
        // so each frame lasts at least 10 ms; the routine's own waits of a
        // tenth of a second would only stretch the case over more frames.
        static IEnumerator Run(IEnumerator routine, string what)
        {
            System.Diagnostics.Stopwatch clock = System.Diagnostics.Stopwatch.StartNew();
            while (routine.MoveNext())
            {
                Check.True(clock.ElapsedMilliseconds < 3000, what + " ends within 3 s");
                Thread.Sleep(10);
                yield return null;
            }
        }

        [Case]
        static IEnumerator DownloadedTextsApplyAsTheAssets()
        {
            string prefix = GameNames.LocationPrefixes[0];
            TextServer server = new TextServer(new Dictionary<string, string> {
                { "/tuning", prefix + GameNames.LightPositionSuffix + "=1,2,3&" + GameNames.ShotSpeedKey + "=70&" },
                { "/level006.txt", "other=1&" + GameNames.ScriptKey + "a!b!c!d&" },
            });
            GameObject light = NewLight();
            var cases = new[] {
                new { what = "both served", config = "/tuning", script = server.Address + "/level",
                      speed = 70f, pairs = 2, entries = 4 },
                new { what = "the script refused", config = "/tuning", script = "http://127.0.0.1:1/level",
                      speed = 70f, pairs = 0, entries = 1 },
                new { what = "no such configuration", config = "/none", script = server.Address + "/level",
                      speed = 50f, pairs = 2, entries = 4 },
            };
            foreach (var k in cases)
            {
                RecordingController c = NewController();
                c.stats.Level = 5;
                c.configAddress = server.Address + k.config;
                c.scriptAddressPrefix = k.script;
                c.scriptAddressSuffix = ".txt";
                light.transform.localPosition = Vector3.zero;
                IEnumerator steps = Run(c.DownloadConfiguration(), k.what);
                while (steps.MoveNext())
                    yield return steps.Current;
                Check.Equal(k.speed, c.weaponShotSpeed, k.what + ": shot speed");
                Check.Near(k.speed == 70f ? new Vector3(1f, 2f, 3f) : Vector3.zero, light.transform.localPosition,
                           1e-6f, k.what + ": light position");
                Check.Equal(k.pairs, c.spawnPairCount, k.what + ": pairs");
                Check.Equal(k.entries, c.spawnQueue.Count, k.what + ": entries");
                Drop(c);
            }
            lock (server.Paths)
                Check.Equal("/tuning,/level006.txt,/tuning,/none,/level006.txt", string.Join(",", server.Paths.ToArray()),
                            "the requests");

            RecordingController other = NewController();
            other.configAddress = "file:///etc/hostname";
            other.scriptAddressPrefix = "ftp://127.0.0.1/level";
            IEnumerator local = Run(other.DownloadConfiguration(), "other schemes");
            while (local.MoveNext())
                yield return local.Current;
            Check.Equal(1, other.spawnQueue.Count, "other schemes are not fetched");
            Check.True(!ConfigDownloadIterator.IsWebAddress("file:///etc/hostname"), "file is not a web address");
            Check.True(ConfigDownloadIterator.IsWebAddress("HTTPS://example.org/x"), "https is");
            Drop(other);
            server.Dispose();
            Object.Destroy(light);
        }
    }
}

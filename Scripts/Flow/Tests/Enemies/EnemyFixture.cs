// The enemy field's shared pieces: a controller that records the routines it
// would start, a receiver of the controller's messages, the set-up of the
// field's collaborators, and the run that the end-to-end test plays.
using System.Collections;
using System.Collections.Generic;
using ZorvaEngine;

namespace EnemySelfTest
{
    public class RecordingController : GameController
    {
        public List<IEnumerator> Started = new List<IEnumerator>();
        public List<string> Sounds = new List<string>();

        public override void PlaySound(AudioClip clip)
        {
            Sounds.Add(clip != null ? clip.name : "");
        }

        protected override Coroutine StartRoutine(IEnumerator routine)
        {
            Started.Add(routine);
            return null;
        }
    }

    // Sits beside the controller and keeps what the characters send it.
    public class MessageRecorder : MonoBehaviour
    {
        public static List<string> Received = new List<string>();

        void EnemyDown(int points)
        {
            Received.Add("down " + points);
        }

        void EnemyStateChanged(int kind)
        {
            Received.Add("state " + kind);
        }

        void SignalAt(Vector3 point)
        {
            Received.Add("signal");
        }

        void EnemyFired()
        {
            Received.Add("fired");
        }

        void EnemyGotThrough()
        {
            Received.Add("through");
            Debug.Log("enemy field: got through");
        }
    }

    public static class EnemyField
    {
        // The scene's controller, wired to the field's statistics, library and
        // ramps, quiet, with the statistics of a fresh level.
        public static RecordingController Prepare()
        {
            RecordingController c = GameObject.Find(GameNames.ControllerObjectName)
                                        .GetComponent(GameNames.GameControllerTypeName) as RecordingController;
            c.stats = ScreenScaffold.FindStats();
            c.resources = ScreenScaffold.FindLibrary();
            c.rampUpdater = ScreenScaffold.FindRamps(c);
            c.soundOn = 0;
            c.weaponTransform = c.transform;
            c.Started.Clear();
            c.Sounds.Clear();
            PlayerStats s = c.stats;
            if (s.LabelMaterial == null)
                s.LabelMaterial = new Material(Shader.Find(FrameworkNames.SpriteShader));
            if (s.SlowMaterial == null)
                s.SlowMaterial = new Material(Shader.Find(FrameworkNames.SpriteShader));
            s.Level = 3;
            s.WaveSize = s.WaveDeaths = s.WaveEscapes = s.WaveOthers = s.SpecialSpawns = 0;
            s.LiveCount = s.OnFieldCount = 0;
            s.Counter3 = 5;
            s.KillBonus = 940;
            s.Kills = 0;
            s.Score = 0;
            s.Health = 140f;
            MessageRecorder.Received.Clear();
            return c;
        }

        // The flow's enemy step: every live entity once, then the finished
        // ones leave the list and the scene, last first.
        public static void Step(GameController c)
        {
            foreach (EntityBase entity in c.liveEntities)
                entity.Update();
            for (int i = c.liveEntities.Count - 1; i >= 0; --i)
            {
                EntityBase entity = c.liveEntities[i];
                if (!entity.finished)
                    continue;
                c.stats.LiveCount -= 1;
                Drop(entity);
                c.liveEntities.RemoveAt(i);
            }
            c.liveEntities.AddRange(c.enemyQueue);
            c.enemyQueue.Clear();
        }

        public static void Drop(EntityBase entity)
        {
            if (entity.model != null)
                Object.Destroy(entity.model);
            if (entity.labelBatch != null)
                entity.labelBatch.Destroy();
            if (entity.marker != null)
                Object.Destroy(entity.marker);
        }

        // Between cases: every character object goes, and the live list empties.
        public static void Clear(GameController c)
        {
            c.gameOverStarted = false;
            c.ClearTaggedObjects();
            foreach (EntityBase entity in c.liveEntities)
                Drop(entity);
            c.liveEntities.Clear();
        }
    }

    // The end-to-end run: one wave of three walkers on the level's paths,
    // stepped once a frame as the flow steps them, and the statistics logged
    // once the last has gone.
    public class EnemyFieldRun : MonoBehaviour
    {
        RecordingController controller;
        bool reported;

        void Start()
        {
            controller = EnemyField.Prepare();
            PlayerPrefs.SetInt(GameNames.HighDetailKey, 1);
            new WaveSpawner().LoadWave("0,walker,0,30,7,10|0.5,walker,2,30,7,10|1,walker,4,30,7,10",
                                       controller.resources.GetPrefab(GameNames.WavePrefabNameA),
                                       controller.resources.GetPrefab(GameNames.WavePrefabNameB),
                                       GameObject.Find(GameNames.SpawnRootName), controller.liveEntities);
        }

        void Update()
        {
            if (reported)
                return;
            EnemyField.Step(controller);
            if (controller.liveEntities.Count > 0)
                return;
            reported = true;
            PlayerStats s = controller.stats;
            Debug.Log("enemy field: WaveSize " + s.WaveSize + ", WaveEscapes " + s.WaveEscapes + ", lives " +
                      s.Counter3 + ", LiveCount " + s.LiveCount + ", on the field " + s.OnFieldCount);
        }
    }

    // The fighting run: one entity of each fighting kind walking towards the
    // target point, stepped once a frame; the first attack of each kind and,
    // after 30 seconds, the player's health are logged.
    public class FightingFieldRun : MonoBehaviour
    {
        RecordingController controller;
        readonly List<EntityBase> fighters = new List<EntityBase>();
        readonly HashSet<string> reported = new HashSet<string>();
        int frames;

        // Path points are (x, z) on the ground; the target point is at (0, 0, 330).
        static PointSet Line(float x0, float z0, float x1, float z1)
        {
            PointSet set = new PointSet("run");
            for (int i = 0; i <= 8; ++i)
                set.Points.Add(new Vector3(x0 + (x1 - x0) * i / 8f, z0 + (z1 - z0) * i / 8f, 0f));
            return set;
        }

        // The gunners walk slowly, so they are still far out when they may fire.
        static PointSet SlowLine(float x, float z0)
        {
            PointSet set = Line(x, z0, x, 360f);
            set.SpeedScale = 0.1f;
            return set;
        }

        void Add(EntityBase e, float speed, int start, params PointSet[] paths)
        {
            e.spawnDelay = 0.5f;
            e.paths.AddRange(paths);
            e.StartOnPath(start);
            e.SetGroundCollider(GameObject.Find(GameNames.SpawnRootName).collider);
            e.speedFactor = e.baseSpeedFactor = speed;
            e.health = e.maxHealth = 10f;
            e.killPoints = 5;
            e.model.tag = GameNames.CharacterTag;
            controller.liveEntities.Add(e);
            fighters.Add(e);
            controller.stats.LiveCount += 1;
        }

        void Start()
        {
            controller = EnemyField.Prepare();
            EnemyFactory f = new EnemyFactory();
            GameObject gunnerModel = controller.resources.GetPrefab(GameNames.WavePrefabNameB);
            Add(f.SpawnKind81(0), 10f, 0, Line(-40f, 0f, -40f, 360f), Line(-40f, 320f, -40f, 150f),
                Line(-40f, 150f, -40f, 360f));
            Add(f.SpawnKind82(1), 10f, 0, Line(-120f, 60f, -120f, 140f), Line(-140f, 60f, -140f, 140f),
                Line(-160f, 60f, -160f, 140f));
            PointSet[] carrier = new PointSet[8];
            for (int i = 0; i < 5; ++i)
                carrier[i] = Line(120f + 10f * i, 0f, 120f + 10f * i, 60f);
            for (int i = 5; i < 8; ++i)
                carrier[i] = Line(100f - 20f * i, 60f, 100f - 20f * i, 360f);
            Add(f.SpawnKind83(2), 10f, 1, carrier);
            Add(f.SpawnKind84(3), 1f, 0, Line(30f, 100f, 30f, 360f));
            Signaller signaller = f.SpawnKind85(4);
            signaller.callAllowed = true;
            Add(signaller, 3f, 0, Line(-20f, 100f, -20f, 360f));
            Add(f.SpawnKind86(5), 10f, 0, Line(-10f, 150f, -10f, 360f));
            Add(f.SpawnKind87(6, gunnerModel), 10f, 0, SlowLine(0f, -40f));
            Add(f.SpawnKind88(7), 10f, 0, SlowLine(6f, -50f));
            PointSet[] phantom = new PointSet[5];
            for (int i = 0; i < 5; ++i)
                phantom[i] = Line(-180f + 80f * i, 120f, -180f + 80f * i, 300f);
            Add(f.SpawnKind89(8), 2.5f, 0, phantom);
            Add(f.SpawnKind90(9), 10f, 0, Line(70f, 0f, 70f, 360f));
            Add(f.SpawnKind91(10), 10f, 0, Line(-80f, 0f, -80f, 360f));
        }

        // Whether the kind has made its first attack by now.
        static bool Attacked(EntityBase e)
        {
            if (e is Raider)
                return e.state == 11;
            if (e is Grenadier)
                return e.state == 8;
            if (e is BombCarrier)
                return ((BombCarrier)e).releasedCount > 0;
            if (e is RollingBomb)
                return e.finished && ((RollingBomb)e).armed;
            if (e is Signaller || e is Gunner || e is BurstGunner)
                return e.state == 5 || e.state == 7;
            if (e is Splitter)
                return e.finished && e.state == 1;
            if (e is Phantom)
                return ((Phantom)e).shots.Count > 0;
            if (e is Sentry)
                return ((Sentry)e).shotCount > 0;
            return false;
        }

        void Update()
        {
            if (frames > 900)
                return;
            EnemyField.Step(controller);
            foreach (EntityBase e in fighters)
            {
                string kind = e.GetType().Name;
                if (!reported.Contains(kind) && Attacked(e))
                {
                    reported.Add(kind);
                    Debug.Log("fighting field: first attack " + kind);
                }
            }
            if (++frames == 900)
                Debug.Log("fighting field: attacks " + reported.Count + ", player health " +
                          controller.stats.Health.ToString(System.Globalization.CultureInfo.InvariantCulture));
        }
    }
}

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
}

// What the menu and map levels carry beside their screen, made on the fixture
// scene for a benchmark that starts one of those screens there, and taken
// away again when it is done: the statistics carried from the level before
// and the level's own fresh copy, the camera the screen casts its pointer
// rays with, the layer cameras from 2 up, the ambience player and, for the
// map, the orientation manager; the sheets the screen draws are the fixture's
// white texture. The screen itself goes on the central object, beside the
// pointer state its buttons read and the ramp updater, as in the levels. The
// manager turns the central camera to the player's device orientation; the
// camera is turned back afterwards.
using System.Collections.Generic;
using System.Globalization;
using ZorvaEngine;

namespace GameBenchmark
{
    public sealed class ScreenLevel
    {
        public readonly GameObject Core;
        public readonly PlayerStats Carried;
        readonly ResourceLibrary library;
        readonly RampUpdater ramps;
        readonly List<ValueRamp> rampsBefore;
        readonly List<string> addedSheets = new List<string>();
        readonly List<GameObject> made = new List<GameObject>();
        readonly bool orientationManager;
        readonly Quaternion coreRotation;
        readonly float coreFieldOfView;

        public ScreenLevel(string pointerCamera, int lastLayerCamera, bool orientationManager, params string[] sheets)
        {
            Core = GameObject.Find(GameNames.ControllerObjectName);
            coreRotation = Core.transform.rotation;
            coreFieldOfView = Core.camera.fieldOfView;
            this.orientationManager = orientationManager;
            ramps = ScreenScaffold.FindRamps(Core.transform);
            rampsBefore = new List<ValueRamp>(ramps.Ramps);
            library = ScreenScaffold.FindLibrary();
            Texture white = library.GetTexture("whiteTexture");
            foreach (string sheet in sheets)
            {
                if (library.Textures.ContainsKey(sheet))
                    continue;
                library.Textures[sheet] = white;
                addedSheets.Add(sheet);
            }
            GameObject template = GameObject.Find("CameraTemplate");
            Carried = NewStats(GameNames.PlayerStatsName, template);
            NewStats(GameNames.FreshPlayerStatsName, template);
            NewCamera(template, pointerCamera, -1f, 0);
            // Each layer camera draws a layer of its own, as in the map level's data.
            for (int n = 2; n <= lastLayerCamera; ++n)
                NewCamera(template, GameNames.LayerCameraPrefix + n.ToString(CultureInfo.InvariantCulture), n,
                          1 << (7 + n));
            Made(GameNames.BackgroundMusicName).AddComponent(typeof(AudioSource));
        }

        GameObject Made(string name)
        {
            GameObject o = new GameObject(name);
            made.Add(o);
            return o;
        }

        PlayerStats NewStats(string name, GameObject layerCameraTemplate)
        {
            PlayerStats stats = (PlayerStats)Made(name).AddComponent(typeof(PlayerStats));
            stats.LayerCameraPrefab = layerCameraTemplate;
            return stats;
        }

        void NewCamera(GameObject template, string name, float depth, int cullingMask)
        {
            GameObject copy = (GameObject)Object.Instantiate(template, new Vector3(0f, 0f, -10f),
                                                             new Quaternion(0f, 0f, 0f, 1f));
            copy.name = name;
            copy.camera.depth = depth;
            copy.camera.cullingMask = cullingMask;
            made.Add(copy);
        }

        // The screen on the central object: its awake runs here, its start on
        // the next frame, so level data set on it before then is what it starts
        // with. The manager comes after it, as the last object of the map
        // level, and so starts with the cameras the screen has handed it.
        public T AddScreen<T>() where T : MonoBehaviour
        {
            T screen = (T)Core.AddComponent(typeof(T));
            if (orientationManager)
                Made(GameNames.OrientationManagerName).AddComponent(typeof(OrientationManager));
            return screen;
        }

        // The screen with its coroutines, then what the level brought; the
        // fresh copy is gone already when the screen adopted the carried one.
        public void Drop(MonoBehaviour screen)
        {
            screen.StopAllCoroutines();
            Object.Destroy(screen);
            foreach (GameObject o in made)
                if (o != null)
                    Object.Destroy(o);
            foreach (string sheet in addedSheets)
                library.Textures.Remove(sheet);
            ramps.Ramps.RemoveAll(ramp => !rampsBefore.Contains(ramp));
            Core.transform.rotation = coreRotation;
            Core.camera.fieldOfView = coreFieldOfView;
        }

        // A batch the screen made and keeps no reference to, found by its name.
        public static void DestroyNamed(params string[] names)
        {
            foreach (string name in names)
            {
                GameObject o = GameObject.Find(name);
                if (o != null)
                    Object.Destroy(o);
            }
        }

        // A button the screen made, through the link its object carries.
        public static void DestroyButtons(params string[] names)
        {
            foreach (string name in names)
            {
                GameObject o = GameObject.Find(name);
                if (o == null)
                    continue;
                SpriteButtonLink link = o.GetComponent(GameNames.SpriteButtonLinkTypeName) as SpriteButtonLink;
                if (link != null)
                    link.button.Destroy();
            }
        }
    }
}

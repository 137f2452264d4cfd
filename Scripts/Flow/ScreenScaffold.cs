using System.Collections;
using System.Globalization;
using System.Reflection;
using ZorvaEngine;

// The start-up and the pointer update that every screen of the game flow and
// the game controller share: one surviving statistics object, the shared
// collaborators found by name, the UI cameras' sizes, the orientation
// manager's cameras, guarded one-shot sounds, and the pointer update that
// turns touches into button presses.
public static class ScreenScaffold
{
    // The UI cameras' half height: the phone's 160, more on a screen
    // narrower than 3:2 (UiCameraFit).
    public static float UiCameraSize
    {
        get { return UiCameraFit.HalfHeight(); }
    }
    public const float UiFieldOfView = 22f;

    // Every level carries its own statistics object under the fresh name; the
    // first one adopted lives on across levels and later copies are dropped.
    public static void AdoptStats()
    {
        if (GameObject.Find(GameNames.PlayerStatsName) != null)
        {
            // The carried statistics stay; what belongs to this scene alone
            // (its configuration, wave scripts, wave pause and highlight) is
            // taken over first.
            GameObject fresh = GameObject.Find(GameNames.FreshPlayerStatsName);
            PlayerStats own = fresh != null ? fresh.GetComponent(GameNames.PlayerStatsName) as PlayerStats : null;
            if (own != null)
            {
                PlayerStats kept = FindStats();
                if (own.ConfigText != null)
                    kept.ConfigText = own.ConfigText;
                if (own.LevelScripts != null && own.LevelScripts.Length > 0)
                    kept.LevelScripts = own.LevelScripts;
                // So are a stage's pause between waves and its detonators' highlight.
                if (own.WavePause > 0f)
                    kept.WavePause = own.WavePause;
                if (own.HighlightMaterial != null)
                    kept.HighlightMaterial = own.HighlightMaterial;
            }
            Object.DestroyObject(fresh);
        }
        else
            GameObject.Find(GameNames.FreshPlayerStatsName).name = GameNames.PlayerStatsName;
    }

    public static PlayerStats FindStats()
    {
        return GameObject.Find(GameNames.PlayerStatsName).GetComponent(GameNames.PlayerStatsName) as PlayerStats;
    }

    public static ResourceLibrary FindLibrary()
    {
        return GameObject.Find(GameNames.ResourceLibraryObjectName).GetComponent(GameNames.ResourceLibraryTypeName)
            as ResourceLibrary;
    }

    public static PointerState FindPointer(Component owner)
    {
        return owner.GetComponent(GameNames.PointerStateTypeName) as PointerState;
    }

    public static RampUpdater FindRamps(Component owner)
    {
        return owner.GetComponent(GameNames.RampUpdaterTypeName) as RampUpdater;
    }

    // The controller's camera, then the layer cameras 2 to lastLayerCamera.
    public static void SizeCameras(int lastLayerCamera)
    {
        UiCameraFit.FitAll();
        GameObject.Find(GameNames.ControllerObjectName).camera.orthographicSize = UiCameraSize;
        for (int i = 2; i <= lastLayerCamera; ++i)
            GameObject.Find(GameNames.LayerCameraPrefix + i.ToString(CultureInfo.InvariantCulture)).camera
                .orthographicSize = UiCameraSize;
    }

    public static void SetVolume(string objectName, float volume)
    {
        GameObject.Find(objectName).audio.volume = volume;
    }

    // Hands the controller's camera and its field of view (for both
    // orientations) to the orientation manager. The manager's class is reached
    // by its operation's name so that levels without one still run; a level
    // without the object is reported once and goes on.
    public static bool WireOrientation()
    {
        return WireOrientation(GameNames.ControllerObjectName);
    }

    // The same with the cameras of the named objects, in order, each at the
    // UI field of view. The object without the manager, or a named object
    // missing or without a camera, is reported with what is missing, and the
    // manager is handed nothing: the screen keeps its orientation. Answers
    // whether the cameras were handed over.
    public static bool WireOrientation(params string[] cameraObjects)
    {
        GameObject holder = GameObject.Find(GameNames.OrientationManagerName);
        if (holder == null)
        {
            Debug.Log(GameNames.NoOrientationLogText);
            return false;
        }
        Component manager = holder.GetComponent(GameNames.OrientationManagerTypeName);
        MethodInfo setCameras = manager != null ? manager.GetType().GetMethod(GameNames.SetCamerasOperationName) : null;
        if (setCameras == null)
        {
            Debug.LogError("The object \"" + GameNames.OrientationManagerName + "\" has no " +
                           GameNames.OrientationManagerTypeName + ": the screen keeps its orientation");
            return false;
        }
        Camera[] cameras = new Camera[cameraObjects.Length];
        float[] fieldOfView = new float[cameraObjects.Length];
        for (int i = 0; i < cameraObjects.Length; ++i)
        {
            GameObject holderOfCamera = GameObject.Find(cameraObjects[i]);
            cameras[i] = holderOfCamera != null ? holderOfCamera.camera : null;
            if (cameras[i] == null)
            {
                Debug.LogError("The orientation manager gets no cameras: \"" + cameraObjects[i] + "\" " +
                               (holderOfCamera == null ? "is not in the level" : "has no camera") +
                               "; the screen keeps its orientation");
                return false;
            }
            fieldOfView[i] = UiFieldOfView;
        }
        setCameras.Invoke(manager, new object[] { cameras, fieldOfView, fieldOfView });
        return true;
    }

    // A one-shot sound on the sound player, only while the switch is above 0.
    public static void PlaySound(int soundSwitch, AudioClip clip)
    {
        if (soundSwitch > 0)
            GameObject.Find(GameNames.SoundPlayerName).audio.PlayOneShot(clip);
    }

    // One pointer update: the down flag sampled once; while down, a ray through
    // the first touch and then one through the emulated mouse (the average of
    // the touches) are cast with the given camera, the second deciding the hit
    // flag; then every tagged button reacts to the stored sample.
    public static void UpdatePointer(PointerState pointer, GameObject cameraObject)
    {
        if (pointer == null)
            return;
        int touches = Input.touchCount;
        pointer.buttonDown = touches > 0 || Input.GetMouseButton(0);
        if (cameraObject != null && pointer.buttonDown)
        {
            Camera rays = cameraObject.camera;
            if (touches > 0)
            {
                Vector2 position = Input.GetTouch(0).position;
                Ray touchRay = rays.ScreenPointToRay(new Vector3(position.x, position.y, 0f));
                pointer.hasHit = Physics.Raycast(touchRay, out pointer.hit, float.PositiveInfinity);
            }
            Ray mouseRay = rays.ScreenPointToRay(Input.mousePosition);
            pointer.hasHit = Physics.Raycast(mouseRay, out pointer.hit, float.PositiveInfinity);
        }
        foreach (GameObject button in GameObject.FindGameObjectsWithTag(GameNames.ButtonTag))
        {
            SpriteButtonLink link = button.GetComponent(GameNames.SpriteButtonLinkTypeName) as SpriteButtonLink;
            link.button.Update();
        }
    }

    public static LevelLoader FindLoader()
    {
        return GameObject.Find(GameNames.LevelLoaderName).GetComponent(GameNames.LevelLoaderName) as LevelLoader;
    }

    // The award notice of the main menu and the map: a plate with the award's
    // icon under the holder, raised 25 over two seconds, kept two seconds,
    // faded out over two and destroyed.
    public static IEnumerator AwardNotice(RampUpdater ramps, GameObject holder, Texture sheet, int awardIndex)
    {
        SpriteAtlas97 notice = new SpriteAtlas97(GameNames.NoticeBatchName, sheet, 1, 166f, -145f, 380f, 11);
        HUDQuad plate = notice.AddQuad(notice.Frames[0], 0f);
        plate.SetPosition(0f, -27f);
        plate.HalveScale();
        notice.gameObject.transform.parent = holder.transform;
        HUDQuad icon = notice.AddQuad(notice.Frames[awardIndex], 0f);
        icon.SetScale(0.25f, 0.25f);
        icon.SetPosition(-57f, -27.27f);
        ValueRamp ramp = ramps.CreateRamp(0f, 1f, 2f);
        float previous = 0f;
        while (ramp.IsRunning())
        {
            holder.transform.Translate(new Vector3(0f, (ramp.Value - previous) * 25f, 0f));
            previous = ramp.Value;
            yield return new WaitForSeconds(0.03f);
        }
        ramps.Remove(ramp);
        yield return new WaitForSeconds(2f);
        ramp = ramps.CreateRamp(1f, 0f, 2f);
        while (ramp.IsRunning())
        {
            plate.SetAlpha(ramp.Value);
            icon.SetAlpha(ramp.Value);
            yield return new WaitForSeconds(0.03f);
        }
        ramps.Remove(ramp);
        notice.Destroy();
        yield return new WaitForSeconds(0f);
    }
}

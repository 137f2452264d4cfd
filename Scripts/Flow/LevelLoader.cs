using System.Collections;
using System.Collections.Generic;
using System.Globalization;
using ZorvaEngine;

// Every level change goes through the loader of the current level (object
// and component both named LevelLoaderName): it picks the low-detail variant
// on low-detail devices, requests the level, and shows a loading overlay drawn
// by cameras on layers of their own. It also hands out numbered overlay
// cameras, one layer each from layer 15 up.
public class LevelLoader : MonoBehaviour
{
    public const int SparkleSlots = 200;
    public const int FirstOverlayLayer = 15;

    public Texture overlayTexture;
    public Texture fontTexture;
    public GameObject cameraPrefab;
    public GameObject overlayRoot;
    public PlayerStats stats;
    public float[] sparkleTimers = new float[SparkleSlots];
    public float clock;
    public float spinAngle;
    public int nextSlot;
    public int nextLayer = FirstOverlayLayer;

    // The statistics object's layer counter outlives this loader: the cameras
    // taken from it go back, newest first, when the loader goes.
    readonly List<GameObject> borrowedCameras = new List<GameObject>();
    string pendingLevel;

    // A second request while one is pending is ignored: the stage end, the
    // pause menu and the results panel can each ask.
    public void LoadLevel(string levelName)
    {
        if (pendingLevel != null)
        {
            Debug.Log(GameNames.RepeatedLoadLogText + levelName);
            return;
        }
        pendingLevel = levelName;
        StartCoroutine(CreateLoadRoutine(levelName));
    }

    public bool IsLoading()
    {
        return pendingLevel != null;
    }

    public void Unused()
    {
    }

    public GameObject NewLayerCamera()
    {
        GameObject copy = (GameObject)Instantiate(cameraPrefab, Vector3.zero, new Quaternion(0f, 0f, 0f, 1f));
        copy.name = GameNames.OverlayCameraPrefix + nextLayer.ToString(CultureInfo.InvariantCulture);
        copy.layer = nextLayer;
        copy.camera.cullingMask = CullingMaskOf(nextLayer);
        copy.camera.depth = nextLayer;
        UiCameraFit.Fit(copy.camera);
        ++nextLayer;
        return copy;
    }

    // Only the bit of the camera's own layer.
    public static int CullingMaskOf(int layer)
    {
        return 2 << ((layer - 1) % 32);
    }

    void Update()
    {
        float dt = Time.deltaTime;
        clock += dt;
        for (int i = 0; i < SparkleSlots; ++i)
            sparkleTimers[i] += dt;
    }

    void OnDestroy()
    {
        if (stats == null)
            return;
        for (int i = borrowedCameras.Count - 1; i >= 0; --i)
            stats.ReleaseLayerCamera(borrowedCameras[i]);
        borrowedCameras.Clear();
    }

    // The level name the engine is asked for: the low-detail variant unless
    // the boot stored high detail.
    public static string DetailLevelName(string levelName)
    {
        return PlayerPrefs.GetInt(GameNames.HighDetailKey, 0) == 0 ? levelName + GameNames.LowDetailSuffix
                                                                     : levelName;
    }

    public static string ProgressText(float progress)
    {
        return GameNames.LoadingProgressPrefix + ((int)(progress * 100f)).ToString(CultureInfo.InvariantCulture) +
               GameNames.LoadingProgressSuffix;
    }

    // The two overlay cameras: the statistics object's when there is one (kept
    // to be given back), else this loader's own.
    public void TakeOverlayCameras(out GameObject cameraA, out GameObject cameraB)
    {
        GameObject statsObject = GameObject.Find(GameNames.PlayerStatsName);
        stats = statsObject != null ? statsObject.GetComponent(GameNames.PlayerStatsName) as PlayerStats : null;
        if (stats == null)
        {
            cameraA = NewLayerCamera();
            cameraB = NewLayerCamera();
            return;
        }
        cameraA = BorrowCamera();
        cameraB = BorrowCamera();
    }

    GameObject BorrowCamera()
    {
        GameObject camera = stats.CreateLayerCamera();
        borrowedCameras.Add(camera);
        stats.DebugLog(GameNames.LoaderCameraLogPrefix + camera.layer.ToString(CultureInfo.InvariantCulture));
        return camera;
    }

    // The next sparkle slot, its age reset; the ring wraps after the last slot.
    public int TakeSparkleSlot()
    {
        int slot = nextSlot;
        if (++nextSlot >= SparkleSlots)
            nextSlot = 0;
        sparkleTimers[slot] = 0f;
        return slot;
    }

    public IEnumerator CreateLoadRoutine(string levelName)
    {
        return LevelLoadRoutine(levelName);
    }

    public IEnumerator StartSparkle(Vector3 position, int layer)
    {
        return LoadingSparkle(position, layer);
    }

    IEnumerator LevelLoadRoutine(string levelName)
    {
        string name = levelName;
        int platform = (int)Application.platform;
        if (platform != 3 && platform != 5)
        {
            name = DetailLevelName(levelName);
            Application.LoadLevel(name);
            yield return null;
        }
        GameObject cameraA, cameraB;
        TakeOverlayCameras(out cameraA, out cameraB);
        SpriteAtlas217 overlay = new SpriteAtlas217(GameNames.OverlayBatchName, overlayTexture, 1, 0f, -350f, 360f,
                                                    cameraA.layer);
        HUDQuad curtain = overlay.AddQuad(overlay.frames[0], 0f);
        curtain.SetScale(100f, 2f);
        curtain.SetColor(0f, 0f, 0f, 0f);
        BitmapText percent = new BitmapFontText297(GameNames.ProgressTextName, fontTexture, 347f, -358f, 190f,
                                                   cameraB.layer);
        percent.HorizontalAlignment = 1;
        percent.SetText("");
        clock = 0f;
        overlayRoot = new GameObject(GameNames.OverlayRootName);
        overlayRoot.transform.position = Vector3.zero;
        while (true)
        {
            spinAngle += 0.2f;
            if (clock < 1f)
            {
                curtain.SetAlpha(1f);
                StartCoroutine(StartSparkle(new Vector3(519f + 11.5f * Mathf.Sin(spinAngle),
                                                        -350f + 11.5f * Mathf.Cos(spinAngle), 360f),
                                            cameraB.layer));
            }
            float progress = Application.GetStreamProgressForLevel(name);
            if (progress == 1f)
            {
                if (clock < 1f || clock > 2f)
                    Application.LoadLevel(name);
            }
            else
            {
                percent.SetText(ProgressText(progress));
            }
            yield return new WaitForSeconds(0.03f);
        }
    }

    IEnumerator LoadingSparkle(Vector3 position, int layer)
    {
        SpriteAtlas217 batch = new SpriteAtlas217(GameNames.SparkleBatchName, overlayTexture, 2, position.x, position.y,
                                                  position.z, layer);
        batch.gameObject.transform.parent = overlayRoot.transform;
        HUDQuad quad = batch.AddQuad(batch.frames[1], 0f);
        quad.SetScale(0.41f, 0.41f);
        int slot = TakeSparkleSlot();
        while (sparkleTimers[slot] < 1f)
        {
            quad.SetAlpha(1f - sparkleTimers[slot]);
            yield return new WaitForSeconds(0f);
        }
        batch.Destroy();
        yield return new WaitForSeconds(0f);
    }
}

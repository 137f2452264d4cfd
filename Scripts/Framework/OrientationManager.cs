using System.Collections;
using ZorvaEngine;

// The fixed texts of the orientation manager and its two users.
public static class OrientationNames
{
    public const string StandardPrefix = "orientation/standard/";
    public const string HighResPrefix = "orientation/highres/";
    public const string NoInstance = "There is no orientation manager in the scene.";
    public const string CamerasSet = "Orientation cameras set.";
    public const string NoCameras = "No orientation cameras: the main camera is used.";
    public const string NoFovTables = "No field-of-view tables: they are made from the main camera.";
    public const string NoMainCamera = "No orientation cameras and no main camera: the GUI turns without cameras.";
    public const string AnglesSet = "Orientation angles set.";
    public const string MissingCamera = "An orientation camera is missing.";
    public const string GivesWay = "An orientation manager kept from an earlier level serves this one: the level's own gives way.";
    public const string FovFrom = "Field of view from ";
    public const string FovTo = " to ";
    public const string FovDone = "Field of view set to ";

    // The panel's picture, skin and button captions.
    public const string PictureName = "overlaypicture";
    public const string SkinName = "overlayskin";
    public const string TopLeftCaption = "Top left";
    public const string TopRightCaption = "Top right";
    public const string BottomLeftCaption = "Bottom left";
    public const string BottomRightCaption = "Bottom right";
}

// Keeps the immediate-mode GUI and a set of cameras turned the way the player
// holds the device, while the engine's screen orientation stays fixed: a GUI
// matrix about the screen centre, a frame size that swaps across a quarter
// turn, and the cameras' roll and field of view, eased over 0.4 s of real time.
public class OrientationManager : MonoBehaviour
{
    public const float TurnDuration = 0.4f;

    public string StandardPrefix = OrientationNames.StandardPrefix;
    public string HighResPrefix = OrientationNames.HighResPrefix;
    public Camera[] Cameras = new Camera[0];
    public float[] PortraitFov = new float[0];
    public float[] LandscapeFov = new float[0];
    public bool ForceHighRes;
    public bool AllowLandscapeLeft = true;
    public bool AllowLandscapeRight = true;
    public bool AllowPortrait = true;
    public bool AllowPortraitUpsideDown = true;
    public bool KeyboardFollowsAllowed;
    public bool RollCameras = true;
    public bool AnimateFov = true;
    public float AngleLandscapeLeft = 0f;
    public float AnglePortraitUpsideDown = 270f;
    public float AngleLandscapeRight = 180f;
    public float AnglePortrait = 90f;
    public int CurrentOrientation;
    public bool CentreOrigin = true;
    public float GuiAngle;
    public float NormalisedAngle;
    public float ExtraAngle;
    public Vector3 GuiOrigin = Vector3.zero;
    public Vector3 OriginOffset = Vector3.zero;
    public Vector3 GuiScale = Vector3.one;
    public float ScaleFactor = 1f;
    public Matrix4x4 GuiMatrix = Matrix4x4.identity;
    public Quaternion GuiRotation = Quaternion.GetIdentityRotation();
    public bool LandscapeLayout = true;
    public int GuiWidth;
    public int GuiHeight;
    public int LastScreenWidth;
    public int LastScreenHeight;
    public float HeightOverWidth;
    public float WidthOverHeight;
    public bool Rotating;
    public bool Ready;

    // The matrix inputs at the last rebuild; all zero, so the first frame rebuilds.
    float builtAngle;
    float builtExtraAngle;
    Vector3 builtOrigin = Vector3.zero;
    Vector3 builtScale = Vector3.zero;

    static OrientationManager instance;

    public static OrientationManager Instance
    {
        get
        {
            if (instance == null)
            {
                instance = (OrientationManager)FindObjectOfType(typeof(OrientationManager));
                if (instance == null)
                    Debug.Log(OrientationNames.NoInstance);
            }
            return instance;
        }
    }

    // Every level that turns with the device holds a manager, and a started
    // one outlives its level: the one kept from an earlier level stays (its
    // angles were taken when the screen had settled), the newcomer leaves
    // before any screen of its level looks the manager up by name. Switched
    // off at once, since the destruction itself waits for the frame's end.
    void Awake()
    {
        if (KeptManager() == null)
            return;
        print(OrientationNames.GivesWay);
        gameObject.active = false;
        Destroy(gameObject);
    }

    OrientationManager KeptManager()
    {
        Object[] managers = FindObjectsOfType(typeof(OrientationManager));
        for (int i = 0; i < managers.Length; ++i)
        {
            OrientationManager other = (OrientationManager)managers[i];
            if (other != this && other.Ready)
                return other;
        }
        return null;
    }

    void Start()
    {
        Initialise();
    }

    void Update()
    {
        UpdateFrame();
    }

    void OnDestroy()
    {
        ReleaseInstance();
    }

    public void ReleaseInstance()
    {
        instance = null;
    }

    public void Initialise()
    {
        DontDestroyOnLoad(gameObject);
        CheckScreenSize();
        InitOrientationAngles();
        InitCameras();
        bool follow = KeyboardFollowsAllowed;
        iPhoneKeyboard.autorotateToPortrait = follow && AllowPortrait;
        iPhoneKeyboard.autorotateToPortraitUpsideDown = follow && AllowPortraitUpsideDown;
        iPhoneKeyboard.autorotateToLandscapeLeft = follow && AllowLandscapeLeft;
        iPhoneKeyboard.autorotateToLandscapeRight = follow && AllowLandscapeRight;
        ScaleFactor = IsHighResolution() || ForceHighRes ? 2f : 1f;
        Ready = true;
    }

    static bool IsHighResolution()
    {
        if (iPhoneSettings.generation == iPhoneGeneration.iPhone4)
            return true;
        int width = Screen.width;
        return width == 960 || width == 640 || width == 2048 || width == 1536;
    }

    public void CheckScreenSize()
    {
        int width = Screen.width, height = Screen.height;
        if (width == LastScreenWidth && height == LastScreenHeight)
            return;
        if (CentreOrigin)
        {
            GuiOrigin.x = Mathf.Round(width * 0.5f) + OriginOffset.x;
            GuiOrigin.y = Mathf.Round(height * 0.5f) + OriginOffset.y;
        }
        LastScreenWidth = width;
        LastScreenHeight = height;
        HeightOverWidth = (float)height / width;
        WidthOverHeight = (float)width / height;
        GuiWidth = width;
        GuiHeight = height;
        StartCoroutine(ApplyGuiSize(0f, CurrentOrientation));
    }

    public void InitOrientationAngles()
    {
        switch ((int)Screen.orientation)
        {
        case 3:
            SetAngles(3, 0f, 270f, 180f, 90f);
            break;
        case 1:
            SetAngles(1, 270f, 180f, 90f, 0f);
            break;
        case 4:
            SetAngles(4, 180f, 90f, 0f, 270f);
            break;
        case 2:
            SetAngles(2, 90f, 0f, 270f, 180f);
            break;
        }
        Debug.Log(OrientationNames.AnglesSet);
    }

    void SetAngles(int orientation, float landscapeLeft, float portraitUpsideDown, float landscapeRight, float portrait)
    {
        CurrentOrientation = orientation;
        AngleLandscapeLeft = landscapeLeft;
        AnglePortraitUpsideDown = portraitUpsideDown;
        AngleLandscapeRight = landscapeRight;
        AnglePortrait = portrait;
    }

    public void InitCameras()
    {
        Camera[] cameras = Cameras;
        if (cameras == null || cameras.Length == 0)
        {
            Debug.LogWarning(OrientationNames.NoCameras);
            Camera main = Camera.main;
            if (main == null)
            {
                // Nothing to roll: the GUI still turns.
                Debug.LogWarning(OrientationNames.NoMainCamera);
                cameras = new Camera[0];
            }
            else
            {
                cameras = new Camera[] { main };
                if (LandscapeFov == null || LandscapeFov.Length == 0)
                {
                    Debug.LogWarning(OrientationNames.NoFovTables);
                    LandscapeFov = new float[] { main.fieldOfView * HeightOverWidth };
                    PortraitFov = new float[] { main.fieldOfView };
                }
            }
        }
        SetCameras(cameras, LandscapeFov, PortraitFov);
    }

    public void SetCameras(Camera[] cameras, float[] landscapeFov, float[] portraitFov)
    {
        Cameras = cameras;
        LandscapeFov = landscapeFov;
        PortraitFov = portraitFov;
        print(OrientationNames.CamerasSet);
    }

    public void UpdateFrame()
    {
        float angle = GuiAngle;
        while (angle < 0f)
            angle += 360f;
        while (angle > 360f)
            angle -= 360f;
        NormalisedAngle = angle;

        int width = Screen.width, height = Screen.height;
        float wide = 480f * ScaleFactor;
        bool quarter = (angle > 45f && angle < 135f) || (angle > 225f && angle < 315f);
        bool straight = angle <= 45f || (angle >= 135f && angle <= 225f) || angle >= 315f;
        LandscapeLayout = (width > wide && height > wide) || (width < wide && quarter) || (height < wide && straight);

        if (RollCameras)
        {
            for (int i = 0; i < Cameras.Length; ++i)
            {
                Camera camera = Cameras[i];
                if (camera)
                {
                    Transform t = camera.transform;
                    Vector3 euler = t.eulerAngles;
                    t.eulerAngles = new Vector3(euler.x, euler.y, angle);
                }
                else
                    print(OrientationNames.MissingCamera);
            }
        }

        if (!Rotating)
        {
            int device = (int)Input.deviceOrientation;
            if (device != CurrentOrientation && device != 0 && device != 5 && device != 6)
            {
                float delta = AngleOf(CurrentOrientation) - AngleOf(device);
                if (delta > 180f)
                    delta -= 360f;
                if (delta < -180f)
                    delta += 360f;
                StartCoroutine(RotateTo(GuiAngle + delta, TurnDuration, device));
            }
        }

        if (GuiAngle != builtAngle || ExtraAngle != builtExtraAngle || GuiOrigin != builtOrigin ||
            GuiScale != builtScale)
        {
            GuiRotation = Quaternion.Euler(0f, 0f, GuiAngle + ExtraAngle);
            GuiMatrix = Matrix4x4.TRS(GuiOrigin, GuiRotation, GuiScale);
            builtAngle = GuiAngle;
            builtExtraAngle = ExtraAngle;
            builtOrigin = GuiOrigin;
            builtScale = GuiScale;
        }
    }

    float AngleOf(int orientation)
    {
        switch (orientation)
        {
        case 1:
            return AnglePortrait;
        case 2:
            return AnglePortraitUpsideDown;
        case 3:
            return AngleLandscapeLeft;
        case 4:
            return AngleLandscapeRight;
        }
        return 0f;
    }

    public bool IsAllowed(int orientation)
    {
        return (orientation == 1 && AllowPortrait) || (orientation == 2 && AllowPortraitUpsideDown) ||
               (orientation == 3 && AllowLandscapeLeft) || (orientation == 4 && AllowLandscapeRight);
    }

    // The frame size for an orientation, false when the screen's orientation
    // and the allow flags give none.
    bool FrameSizeFor(int orientation, out int width, out int height)
    {
        int screenWidth = Screen.width, screenHeight = Screen.height;
        int screen = (int)Screen.orientation;
        bool screenLandscape = screen == 3 || screen == 4;
        bool screenPortrait = screen == 1 || screen == 2;
        bool portrait = (orientation == 1 && AllowPortrait) || (orientation == 2 && AllowPortraitUpsideDown);
        bool landscape = (orientation == 3 && AllowLandscapeLeft) || (orientation == 4 && AllowLandscapeRight);
        if ((screenLandscape && portrait) || (screenPortrait && landscape))
        {
            width = screenHeight;
            height = screenWidth;
            return true;
        }
        if ((screenLandscape && landscape) || (screenPortrait && portrait))
        {
            width = screenWidth;
            height = screenHeight;
            return true;
        }
        width = GuiWidth;
        height = GuiHeight;
        return false;
    }

    public IEnumerator ApplyGuiSize(float delay, int orientation)
    {
        float start = Time.realtimeSinceStartup;
        while (Time.realtimeSinceStartup - start < delay)
            yield return null;
        int width, height;
        if (FrameSizeFor(orientation, out width, out height))
        {
            GuiWidth = width;
            GuiHeight = height;
        }
    }

    public IEnumerator AnimateGuiSize(float duration, int orientation)
    {
        float start = Time.realtimeSinceStartup;
        float rate = 1f / duration;
        int fromWidth = GuiWidth, fromHeight = GuiHeight;
        int toWidth, toHeight;
        FrameSizeFor(orientation, out toWidth, out toHeight);
        float elapsed = Time.realtimeSinceStartup - start;
        while (elapsed < duration)
        {
            elapsed = Time.realtimeSinceStartup - start;
            GuiWidth = (int)Mathf.SmoothStep(fromWidth, toWidth, elapsed * rate);
            GuiHeight = (int)Mathf.SmoothStep(fromHeight, toHeight, elapsed * rate);
            yield return null;
        }
        GuiWidth = toWidth;
        GuiHeight = toHeight;
    }

    public IEnumerator RotateTo(float target, float duration, int orientation)
    {
        if (!IsAllowed(orientation))
            yield break;
        Rotating = true;
        if (AnimateFov && RollCameras)
        {
            bool portrait = orientation == 1 || orientation == 2;
            float[] table = portrait ? PortraitFov : LandscapeFov;
            for (int i = 0; i < Cameras.Length; ++i)
            {
                // A camera without an entry keeps its field of view.
                if (table == null || i >= table.Length)
                    continue;
                StartCoroutine(AnimateFieldOfView(Cameras[i], table[i], duration));
            }
        }
        StartCoroutine(AnimateGuiSize(duration, orientation));
        float from = GuiAngle;
        float start = Time.realtimeSinceStartup;
        float rate = 1f / duration;
        while (Time.realtimeSinceStartup - start < duration)
        {
            GuiAngle = Mathf.SmoothStep(from, target, (Time.realtimeSinceStartup - start) * rate);
            yield return null;
        }
        GuiAngle = target;
        CurrentOrientation = orientation;
        Rotating = false;
    }

    public IEnumerator AnimateFieldOfView(Camera camera, float target, float duration)
    {
        float from = camera.fieldOfView;
        float start = Time.realtimeSinceStartup;
        float rate = 1f / duration;
        print(OrientationNames.FovFrom + from.ToString() + OrientationNames.FovTo + target.ToString());
        while (Time.realtimeSinceStartup - start < duration)
        {
            camera.fieldOfView = Mathf.SmoothStep(from, target, (Time.realtimeSinceStartup - start) * rate);
            yield return null;
        }
        camera.fieldOfView = target;
        print(OrientationNames.FovDone + target.ToString());
    }

    public Rect ScaleRect(Rect rect)
    {
        float k = ScaleFactor;
        return new Rect(rect.x * k, rect.y * k, rect.width * k, rect.height * k);
    }

    Rect Anchored(Rect rect, float cx, float cy, float k)
    {
        return new Rect(cx + rect.x * k, cy + rect.y * k, rect.width * k, rect.height * k);
    }

    public Rect TopLeftRect(Rect rect)
    {
        return Anchored(rect, -GuiWidth * 0.5f, -GuiHeight * 0.5f, ScaleFactor);
    }

    public Rect TopRightRect(Rect rect)
    {
        return Anchored(rect, GuiWidth * 0.5f, -GuiHeight * 0.5f, ScaleFactor);
    }

    public Rect BottomLeftRect(Rect rect)
    {
        return Anchored(rect, -GuiWidth * 0.5f, GuiHeight * 0.5f, ScaleFactor);
    }

    public Rect BottomRightRect(Rect rect)
    {
        return Anchored(rect, GuiWidth * 0.5f, GuiHeight * 0.5f, ScaleFactor);
    }

    public Rect TopLeftRectUnscaled(Rect rect)
    {
        return Anchored(rect, -GuiWidth * 0.5f, -GuiHeight * 0.5f, 1f);
    }

    public Rect TopRightRectUnscaled(Rect rect)
    {
        return Anchored(rect, GuiWidth * 0.5f, -GuiHeight * 0.5f, 1f);
    }

    public Rect BottomLeftRectUnscaled(Rect rect)
    {
        return Anchored(rect, -GuiWidth * 0.5f, GuiHeight * 0.5f, 1f);
    }

    public Rect BottomRightRectUnscaled(Rect rect)
    {
        return Anchored(rect, GuiWidth * 0.5f, GuiHeight * 0.5f, 1f);
    }

    public string ResourcePrefix()
    {
        return ScaleFactor > 1.5f ? HighResPrefix : StandardPrefix;
    }

    public Texture2D LoadTexture(string name)
    {
        return (Texture2D)Resources.Load(ResourcePrefix() + name, typeof(Texture));
    }

    public Vector2 ScreenToGui(Vector2 point)
    {
        Vector3 p = GuiMatrix.inverse.TransformPointAffine(new Vector3(point.x, Screen.height - point.y, 0f));
        return new Vector2(p.x, p.y);
    }
}

using System.Collections;
using ZorvaEngine;

// The fixed texts of the orientation follower and its two users.
public static class FollowerTexts
{
    public const string StandardPrefix = "orientation/standard/";
    public const string HighResPrefix = "orientation/highres/";
    public const string Starting = "Orientation follower starting.";
    public const string CamerasSet = "Follower cameras set.";
    public const string NoCameras = "No follower cameras: the main camera is used.";
    public const string NoFovTables = "No follower field-of-view tables: they are made from the main camera.";
    public const string NoMainCamera = "No follower cameras and no main camera: the GUI turns without cameras.";
    public const string AnglesSet = "Follower angles set.";
    public const string MissingCamera = "A follower camera is missing.";
    public const string NoInstance = "There is no orientation follower in the scene.";
    public const string SizeApplied = "Follower frame size applied.";
    public const string TurnEnded = "Follower turn ended.";
    public const string FovSeparator = " -> ";
    public const string FovDone = "Follower field of view: ";
    public const string NoTarget = "The bar drag rotator has no target or no orientation follower: it waits.";

    public const string PictureName = "overlaypicture";
    public const string SkinName = "overlayskin";
    public const string TopLeftCaption = "North west";
    public const string TopRightCaption = "North east";
    public const string BottomLeftCaption = "South west";
    public const string BottomRightCaption = "South east";
}

// Turns the immediate-mode GUI and a set of cameras with the device while the
// engine's screen orientation stays fixed: a frame matrix about the screen
// centre, a frame size that swaps across a quarter turn (eased over half the
// turn), the cameras' roll and their field of view per orientation kind.
public class OrientationFollower : MonoBehaviour
{
    public const float TurnDuration = 0.4f;

    public static OrientationFollower Instance;

    public string StandardPrefix = FollowerTexts.StandardPrefix;
    public string HighResPrefix = FollowerTexts.HighResPrefix;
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
    public float AppliedAngle;
    public float NormalisedAngle;
    public float ExtraAngle;
    public float AppliedExtraAngle;
    public Vector3 GuiOrigin = Vector3.zero;
    public Vector3 AppliedOrigin = Vector3.zero;
    public Vector3 OriginOffset = Vector3.zero;
    public Vector3 GuiScale = Vector3.one;
    public Vector3 AppliedScale = Vector3.zero;
    public float ScaleFactor = 1f;
    public Matrix4x4 GuiMatrix = Matrix4x4.identity;
    public Quaternion GuiRotation = Quaternion.GetIdentityRotation();
    public int GuiWidth;
    public int GuiHeight;
    public int LastScreenWidth;
    public int LastScreenHeight;
    public float HeightOverWidth;
    public bool Rotating;

    void Awake()
    {
        FindInstance();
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

    public virtual void FindInstance()
    {
        Instance = (OrientationFollower)FindObjectOfType(typeof(OrientationFollower));
        if (Instance == null)
            Debug.Log(FollowerTexts.NoInstance);
    }

    public virtual void ReleaseInstance()
    {
        Instance = null;
    }

    public virtual void UpdateFrame()
    {
        float angle = GuiAngle;
        while (angle < 0f)
            angle += 360f;
        while (angle > 360f)
            angle -= 360f;
        NormalisedAngle = angle;

        if (RollCameras)
        {
            for (int i = 0; i < Cameras.Length; ++i)
            {
                Camera camera = Cameras[i];
                if (camera)
                {
                    Transform t = camera.transform;
                    Vector3 euler = t.eulerAngles;
                    t.eulerAngles = new Vector3(euler.x, euler.y, NormalisedAngle);
                }
                else
                    Debug.Log(FollowerTexts.MissingCamera);
            }
        }

        int device = (int)Input.deviceOrientation;
        if (!Rotating && device != CurrentOrientation && device != 0 && device != 5 && device != 6)
        {
            float delta = AngleOf(CurrentOrientation) - AngleOf(device);
            if (delta > 180f)
                delta -= 360f;
            if (delta < -180f)
                delta += 360f;
            StartCoroutine(RotateTo(GuiAngle + delta, TurnDuration, device));
        }

        if (GuiAngle != AppliedAngle || GuiOrigin != AppliedOrigin || ExtraAngle != AppliedExtraAngle ||
            GuiScale != AppliedScale)
        {
            GuiRotation = Quaternion.Euler(0f, 0f, GuiAngle + ExtraAngle);
            GuiMatrix = Matrix4x4.TRS(GuiOrigin, GuiRotation, GuiScale);
            AppliedAngle = GuiAngle;
            AppliedExtraAngle = ExtraAngle;
            AppliedOrigin = GuiOrigin;
            AppliedScale = GuiScale;
        }
    }

    float AngleOf(int orientation)
    {
        if (orientation == 1)
            return AnglePortrait;
        if (orientation == 2)
            return AnglePortraitUpsideDown;
        if (orientation == 3)
            return AngleLandscapeLeft;
        if (orientation == 4)
            return AngleLandscapeRight;
        return 0f;
    }

    bool IsAllowed(int orientation)
    {
        return (orientation == 3 && AllowLandscapeLeft) || (orientation == 4 && AllowLandscapeRight) ||
               (orientation == 1 && AllowPortrait) || (orientation == 2 && AllowPortraitUpsideDown);
    }

    public virtual Vector2 ScreenToGui(Vector2 point)
    {
        Vector3 p = GuiMatrix.inverse.TransformPointAffine(new Vector3(point.x, Screen.height - point.y, 0f));
        return new Vector2(p.x, p.y);
    }

    public virtual IEnumerator AnimateFieldOfView(Camera camera, float target, float duration)
    {
        float from = camera.fieldOfView;
        float start = Time.realtimeSinceStartup;
        float rate = 1f / duration;
        Debug.Log(from.ToString() + FollowerTexts.FovSeparator + target.ToString());
        while (Time.realtimeSinceStartup - start < duration)
        {
            camera.fieldOfView = Mathf.SmoothStep(from, target, (Time.realtimeSinceStartup - start) * rate);
            yield return null;
        }
        camera.fieldOfView = target;
        Debug.Log(FollowerTexts.FovDone + target.ToString());
    }

    public virtual IEnumerator RotateTo(float target, float duration, int orientation)
    {
        if (!IsAllowed(orientation))
            yield break;
        Rotating = true;
        if (AnimateFov && RollCameras)
        {
            bool portrait = orientation == 1 || orientation == 2;
            for (int i = 0; i < Cameras.Length; ++i)
            {
                float[] table = portrait ? PortraitFov : LandscapeFov;
                // A camera without an entry keeps its field of view.
                if (table == null || i >= table.Length)
                    continue;
                StartCoroutine(AnimateFieldOfView(Cameras[i], table[i], duration));
            }
        }
        StartCoroutine(AnimateGuiSize(duration * 0.5f, orientation));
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
        Debug.Log(FollowerTexts.TurnEnded);
    }

    // The size rule: false when the orientation gives no frame size.
    bool FrameSizeFor(int orientation, out int width, out int height)
    {
        int screenWidth = Screen.width, screenHeight = Screen.height;
        int screen = (int)Screen.orientation;
        bool screenLandscape = screen == 3 || screen == 4;
        bool screenPortrait = screen == 1 || screen == 2;
        bool portrait = (orientation == 1 && AllowPortrait) || (orientation == 2 && AllowPortraitUpsideDown);
        bool landscape = (orientation == 3 && AllowLandscapeLeft) || (orientation == 4 && AllowLandscapeRight);
        width = screenWidth;
        height = screenHeight;
        if ((screenLandscape && portrait) || (screenPortrait && landscape))
        {
            width = screenHeight;
            height = screenWidth;
            return true;
        }
        return (screenLandscape && landscape) || (screenPortrait && portrait);
    }

    public virtual IEnumerator AnimateGuiSize(float duration, int orientation)
    {
        float start = Time.realtimeSinceStartup;
        float rate = 1f / duration;
        int fromWidth = GuiWidth, fromHeight = GuiHeight;
        int toWidth, toHeight;
        if (!FrameSizeFor(orientation, out toWidth, out toHeight))
        {
            toWidth = fromWidth;
            toHeight = fromHeight;
        }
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

    public virtual IEnumerator ApplyGuiSize(float delay, int orientation)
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
        Debug.Log(FollowerTexts.SizeApplied);
    }

    public virtual void CheckScreenSize()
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
        GuiWidth = width;
        GuiHeight = height;
        StartCoroutine(ApplyGuiSize(0f, CurrentOrientation));
    }

    public virtual void InitOrientationAngles()
    {
        int screen = (int)Screen.orientation;
        if (screen == 3)
            SetAngles(3, 0f, 270f, 180f, 90f);
        else if (screen == 1)
            SetAngles(1, 270f, 180f, 90f, 0f);
        else if (screen == 4)
            SetAngles(4, 180f, 90f, 0f, 270f);
        else if (screen == 2)
            SetAngles(2, 90f, 0f, 270f, 180f);
        Debug.Log(FollowerTexts.AnglesSet);
    }

    void SetAngles(int orientation, float landscapeLeft, float portraitUpsideDown, float landscapeRight, float portrait)
    {
        CurrentOrientation = orientation;
        AngleLandscapeLeft = landscapeLeft;
        AnglePortraitUpsideDown = portraitUpsideDown;
        AngleLandscapeRight = landscapeRight;
        AnglePortrait = portrait;
    }

    public virtual void InitCameras()
    {
        if (Cameras != null && Cameras.Length > 0)
        {
            SetCameras(Cameras, LandscapeFov, PortraitFov);
            return;
        }
        Debug.LogWarning(FollowerTexts.NoCameras);
        Camera main = Camera.main;
        if (main == null)
        {
            // Nothing to roll: the GUI still turns.
            Debug.LogWarning(FollowerTexts.NoMainCamera);
            SetCameras(new Camera[0], LandscapeFov, PortraitFov);
            return;
        }
        float[] landscape = LandscapeFov, portrait = PortraitFov;
        if (landscape == null || landscape.Length == 0)
        {
            Debug.LogWarning(FollowerTexts.NoFovTables);
            landscape = new float[] { main.fieldOfView * HeightOverWidth };
            portrait = new float[] { main.fieldOfView };
        }
        SetCameras(new Camera[] { main }, landscape, portrait);
    }

    public virtual void SetCameras(Camera[] cameras, float[] landscapeFov, float[] portraitFov)
    {
        Cameras = cameras;
        LandscapeFov = landscapeFov;
        PortraitFov = portraitFov;
        Debug.Log(FollowerTexts.CamerasSet);
    }

    public virtual void Initialise()
    {
        Debug.Log(FollowerTexts.Starting);
        CheckScreenSize();
        InitOrientationAngles();
        InitCameras();
        bool follow = KeyboardFollowsAllowed;
        iPhoneKeyboard.autorotateToPortrait = follow && AllowPortrait;
        iPhoneKeyboard.autorotateToPortraitUpsideDown = follow && AllowPortraitUpsideDown;
        iPhoneKeyboard.autorotateToLandscapeLeft = follow && AllowLandscapeLeft;
        iPhoneKeyboard.autorotateToLandscapeRight = follow && AllowLandscapeRight;
        int width = Screen.width;
        bool highRes = iPhoneSettings.generation == iPhoneGeneration.iPhone4 || width == 960 || width == 640 ||
                       width == 2048 || width == 1536;
        ScaleFactor = highRes || ForceHighRes ? 2f : 1f;
    }

    public virtual Texture2D LoadTexture(string name)
    {
        return (Texture2D)Resources.Load(ResourcePrefix() + name, typeof(Texture2D));
    }

    public virtual string ResourcePrefix()
    {
        return ScaleFactor > 1.5f ? HighResPrefix : StandardPrefix;
    }

    public virtual Rect BottomRightRectUnscaled(Rect rect)
    {
        return ScaleRectAt(rect, 1f, GuiWidth * 0.5f, GuiHeight * 0.5f);
    }

    public virtual Rect BottomLeftRectUnscaled(Rect rect)
    {
        return ScaleRectAt(rect, 1f, -(GuiWidth * 0.5f), GuiHeight * 0.5f);
    }

    public virtual Rect TopRightRectUnscaled(Rect rect)
    {
        return ScaleRectAt(rect, 1f, GuiWidth * 0.5f, -(GuiHeight * 0.5f));
    }

    public virtual Rect TopLeftRectUnscaled(Rect rect)
    {
        return ScaleRectAt(rect, 1f, -(GuiWidth * 0.5f), -(GuiHeight * 0.5f));
    }

    public virtual Rect BottomRightRect(Rect rect)
    {
        return ScaleRectAt(rect, ScaleFactor, GuiWidth * 0.5f, GuiHeight * 0.5f);
    }

    public virtual Rect BottomLeftRect(Rect rect)
    {
        return ScaleRectAt(rect, ScaleFactor, -(GuiWidth * 0.5f), GuiHeight * 0.5f);
    }

    public virtual Rect TopRightRect(Rect rect)
    {
        return ScaleRectAt(rect, ScaleFactor, GuiWidth * 0.5f, -(GuiHeight * 0.5f));
    }

    public virtual Rect TopLeftRect(Rect rect)
    {
        return ScaleRectAt(rect, ScaleFactor, -(GuiWidth * 0.5f), -(GuiHeight * 0.5f));
    }

    static Rect ScaleRectAt(Rect rect, float k, float cx, float cy)
    {
        return new Rect(rect.x * k + cx, rect.y * k + cy, rect.width * k, rect.height * k);
    }

    public virtual Rect ScaleRectBy(Rect rect, float factor)
    {
        return new Rect(rect.x * factor, rect.y * factor, rect.width * factor, rect.height * factor);
    }

    public virtual Rect ScaleRect(Rect rect)
    {
        return ScaleRectBy(rect, ScaleFactor);
    }
}

// The orientation manager on the self-test screen (480 x 320 landscape left,
// the default machine model, the device held in portrait): start-up, the
// anchored rectangles, the layout flag, and the turn to portrait that the
// device's orientation starts.
using Func = System.Func<float, ZorvaEngine.Vector3>;
using System.Collections;
using System.Collections.Generic;
using ZorvaEngine;
using ZorvaSelfTest;

namespace FrameworkSelfTest
{
    public static class OrientationCases
    {
        const int MaxFrames = 60;

        // The shell turns the screen to the scene's landscape orientation after
        // the first frame; managers made before then would start in portrait.
        static bool ScreenIsLandscape()
        {
            return Screen.orientation == ScreenOrientation.LandscapeLeft && Screen.width == 480;
        }

        static OrientationManager NewManager(string name, bool allowPortrait)
        {
            OrientationManager manager = new GameObject(name).AddComponent<OrientationManager>();
            manager.AllowPortrait = allowPortrait;
            return manager;
        }


        static void CheckRect(Rect expected, Rect actual, string what)
        {
            Check.Near(expected.x, actual.x, 1e-4f, what + " x");
            Check.Near(expected.y, actual.y, 1e-4f, what + " y");
            Check.Near(expected.width, actual.width, 1e-4f, what + " width");
            Check.Near(expected.height, actual.height, 1e-4f, what + " height");
        }

        [Case]
        static IEnumerator StartUpTakesTheScreenAndTheMachine()
        {
            // Portrait is not allowed here, so the device's portrait starts no turn.
            for (int i = 0; i < MaxFrames && !ScreenIsLandscape(); ++i)
                yield return null;
            Check.True(ScreenIsLandscape(), "the screen turned to landscape left");
            OrientationManager manager = NewManager("orientation start", false);
            for (int i = 0; i < MaxFrames && !manager.Ready; ++i)
                yield return null;
            Check.True(manager.Ready, "the manager started");
            Check.True(OrientationManager.Instance == manager, "Instance finds the scene's manager");
            Check.Equal(3, manager.CurrentOrientation, "current orientation");
            Check.Equal(0f, manager.AngleLandscapeLeft, "landscape left angle");
            Check.Equal(270f, manager.AnglePortraitUpsideDown, "upside-down angle");
            Check.Equal(180f, manager.AngleLandscapeRight, "landscape right angle");
            Check.Equal(90f, manager.AnglePortrait, "portrait angle");
            Check.Near(new Vector3(240f, 160f, 0f), manager.GuiOrigin, 0f, "origin");
            Check.Equal(480, manager.GuiWidth, "frame width");
            Check.Equal(320, manager.GuiHeight, "frame height");
            Check.Near(0.6667f, manager.HeightOverWidth, 1e-4f, "height over width");
            Check.Near(1.5f, manager.WidthOverHeight, 1e-6f, "width over height");
            Check.Equal(2f, manager.ScaleFactor, "the default model is high-resolution");
            Check.Equal(manager.HighResPrefix, manager.ResourcePrefix(), "resource prefix");
            // The self-test scene's camera is not tagged as main: the manager runs without cameras.
            Check.Equal(0, manager.Cameras.Length, "no cameras");
            for (int i = 0; i < 3; ++i)
                yield return null;
            Check.True(!manager.Rotating, "a disallowed orientation starts no lasting turn");
            Check.Equal(0f, manager.GuiAngle, "the GUI has not turned");
            Check.Equal(3, manager.CurrentOrientation, "still landscape left");
            Check.Equal(480, manager.GuiWidth, "frame width kept");
            Vector3 centre = manager.GuiMatrix.TransformPointAffine(Vector3.zero);
            Check.Near(new Vector3(240f, 160f, 0f), centre, 1e-4f, "the matrix moves the GUI origin to the centre");
            Object.Destroy(manager.gameObject);
            yield return null;
        }

        [Case]
        static void AnchoredRectanglesFollowTheFrameAndScale()
        {
            OrientationManager manager = NewManager("orientation rects", false);
            manager.GuiWidth = 960;
            manager.GuiHeight = 640;
            manager.ScaleFactor = 2f;
            Rect button = new Rect(10f, 10f, 90f, 42f);
            CheckRect(new Rect(-460f, -300f, 180f, 84f), manager.TopLeftRect(button), "top left");
            CheckRect(new Rect(500f, -300f, 180f, 84f), manager.TopRightRect(button), "top right");
            CheckRect(new Rect(-460f, 340f, 180f, 84f), manager.BottomLeftRect(button), "bottom left");
            CheckRect(new Rect(300f, 76f, 180f, 84f), manager.BottomRightRect(new Rect(-90f, -122f, 90f, 42f)),
                      "bottom right");
            CheckRect(new Rect(-470f, -310f, 90f, 42f), manager.TopLeftRectUnscaled(button), "top left unscaled");
            CheckRect(new Rect(490f, 330f, 90f, 42f), manager.BottomRightRectUnscaled(button),
                      "bottom right unscaled");
            CheckRect(new Rect(-256f, -200f, 512f, 256f), manager.ScaleRect(new Rect(-128f, -100f, 256f, 128f)),
                      "picture");
            CheckRect(new Rect(-480f, 160f, 960f, 160f), CornerButtonPanel.BarRect(manager), "bar at scale 2");
            Check.Equal(manager.HighResPrefix, manager.ResourcePrefix(), "prefix at scale 2");
            manager.GuiWidth = 481;
            manager.GuiHeight = 320;
            manager.ScaleFactor = 1f;
            CheckRect(new Rect(-240.5f, -160f, 90f, 42f), manager.TopLeftRect(new Rect(0f, 0f, 90f, 42f)),
                      "an odd width gives a half pixel");
            CheckRect(new Rect(-240.5f, 80f, 481f, 80f), CornerButtonPanel.BarRect(manager), "bar at scale 1");
            Check.Equal(manager.StandardPrefix, manager.ResourcePrefix(), "prefix at scale 1");
            Object.Destroy(manager.gameObject);
        }

        [Case]
        static IEnumerator LandscapeLayoutFollowsTheAngle()
        {
            for (int i = 0; i < MaxFrames && !ScreenIsLandscape(); ++i)
                yield return null;
            OrientationManager manager = NewManager("orientation layout", false);
            for (int i = 0; i < MaxFrames && !manager.Ready; ++i)
                yield return null;
            Check.True(manager.Ready, "the manager started");
            manager.ScaleFactor = 1f;
            float[] angles = { 0f, 45f, 90f, 135f, 180f, 225f, 270f, 315f, 360f, -90f, 450f };
            bool[] wide = { true, true, false, true, true, true, false, true, true, false, false };
            for (int i = 0; i < angles.Length; ++i)
            {
                manager.GuiAngle = angles[i];
                manager.UpdateFrame();
                Check.Equal(wide[i], manager.LandscapeLayout, "layout at " + angles[i] + " degrees, scale 1");
            }
            manager.GuiAngle = -90f;
            manager.UpdateFrame();
            Check.Equal(270f, manager.NormalisedAngle, "-90 normalised");
            manager.GuiAngle = -360f;
            manager.UpdateFrame();
            Check.Equal(0f, manager.NormalisedAngle, "-360 normalised");
            manager.GuiAngle = 360f;
            manager.UpdateFrame();
            Check.Equal(360f, manager.NormalisedAngle, "360 stays");
            // At scale 2 the landscape width is 960, wider and taller than the screen.
            manager.ScaleFactor = 2f;
            for (int i = 0; i < angles.Length; ++i)
            {
                manager.GuiAngle = angles[i];
                manager.UpdateFrame();
                Check.Equal(true, manager.LandscapeLayout, "layout at " + angles[i] + " degrees, scale 2");
            }
            manager.GuiAngle = 0f;
            Object.Destroy(manager.gameObject);
            yield return null;
        }

        [Case]
        static IEnumerator TheDeviceInPortraitTurnsTheGuiAndTheCameras()
        {
            for (int i = 0; i < MaxFrames && !ScreenIsLandscape(); ++i)
                yield return null;
            OrientationManager manager = NewManager("orientation turn", true);
            Camera first = new GameObject("orientation camera 1").AddComponent<Camera>();
            Camera second = new GameObject("orientation camera 2").AddComponent<Camera>();
            first.fieldOfView = 60f;
            second.fieldOfView = 40f;
            // The portrait table is shorter than the camera list: the second
            // camera keeps its field of view and the turn goes on.
            manager.Cameras = new Camera[] { first, second };
            manager.PortraitFov = new float[] { 30f };
            manager.LandscapeFov = new float[] { 60f, 40f };
            for (int i = 0; i < MaxFrames && !manager.Ready; ++i)
                yield return null;
            Check.True(manager.Ready, "the manager started");
            bool turned = false, sawHalfWay = false;
            for (int i = 0; i < MaxFrames && !(turned = manager.CurrentOrientation == 1 && !manager.Rotating); ++i)
            {
                if (manager.Rotating && manager.GuiAngle < -30f && manager.GuiAngle > -60f)
                    sawHalfWay = true;
                yield return null;
            }
            Check.True(turned, "the turn to portrait ended");
            Check.True(sawHalfWay, "the angle eased through the middle of the turn");
            Check.Equal(-90f, manager.GuiAngle, "GUI angle");
            Check.Equal(320, manager.GuiWidth, "frame width");
            Check.Equal(480, manager.GuiHeight, "frame height");
            Check.Equal(30f, first.fieldOfView, "the first camera's portrait field of view");
            Check.Equal(40f, second.fieldOfView, "the second camera keeps its field of view");
            yield return null;
            Check.Equal(270f, manager.NormalisedAngle, "normalised angle");
            Check.Near(270f, first.transform.eulerAngles.z, 1e-3f, "first camera's roll");
            Check.Near(270f, second.transform.eulerAngles.z, 1e-3f, "second camera's roll");
            Check.True(manager.LandscapeLayout, "at scale 2 the layout stays landscape");
            Vector2 gui = manager.ScreenToGui(new Vector2(240f + 100f, 160f));
            Check.Near(0f, gui.x, 1e-3f, "a point right of the centre lies below it in the turned frame (x)");
            Check.Near(100f, gui.y, 1e-3f, "a point right of the centre lies below it in the turned frame (y)");
            Object.Destroy(first.gameObject);
            Object.Destroy(second.gameObject);
            Object.Destroy(manager.gameObject);
            yield return null;
        }

        // A press in the bar without a target is reported once and turns
        // nothing; with a target, a drag over half the bar turns it 90 degrees.
        [Case]
        static IEnumerator TheSwipeRotatorWaitsForItsTarget()
        {
            OrientationManager manager = NewManager("orientation swipe", false);
            for (int i = 0; i < MaxFrames && !manager.Ready; ++i)
                yield return null;
            Check.True(manager.Ready, "the manager started");
            SwipeRotator rotator = new GameObject("swipe rotator").AddComponent<SwipeRotator>();
            Rect bar = CornerButtonPanel.BarRect(manager);
            float middle = bar.x + bar.width / 2f, level = bar.y + bar.height / 2f;
            Func mouseAt = x =>
            {
                Vector3 screen = manager.GuiMatrix.TransformPointAffine(new Vector3(x, level, 0f));
                return new Vector3(screen.x, Screen.height - screen.y, 0f);
            };
            Touch[] none = new Touch[0];
            using (LogLines log = new LogLines())
            {
                rotator.UpdateDrag(true, true, false, mouseAt(middle), none);
                rotator.UpdateDrag(false, true, false, mouseAt(middle + 10f), none);
                Check.Equal(1, log.Count(SwipeRotator.NoTargetText), "reported once");
            }
            Check.Equal(0, rotator.MouseDragging, "no drag without a target");
            Transform target = new GameObject("swiped").transform;
            rotator.Target = target;
            rotator.UpdateDrag(true, true, false, mouseAt(middle), none);
            rotator.UpdateDrag(false, true, false, mouseAt(middle + bar.width / 2f), none);
            Check.Near(90f, target.eulerAngles.y, 1e-3f, "half the bar turns the target by 90 degrees");
            Object.Destroy(target.gameObject);
            Object.Destroy(rotator.gameObject);
            Object.Destroy(manager.gameObject);
            yield return null;
            yield return null;
        }

        [Case]
        static IEnumerator InstanceIsFoundAgainAfterTheManagerIsDestroyed()
        {
            OrientationManager manager = NewManager("orientation instance", false);
            Check.True(OrientationManager.Instance == manager, "found on first use");
            Object.Destroy(manager.gameObject);
            yield return null;
            yield return null;
            Check.True(OrientationManager.Instance == null, "none once destroyed");
        }

        // A started manager outlives its level; the next level's own one gives
        // way as it wakes, before its screens look it up. Two that have not
        // started yet (one level holding both) both stay.
        [Case]
        static IEnumerator ALevelsOwnManagerGivesWayToTheOneKept()
        {
            for (int i = 0; i < MaxFrames && !ScreenIsLandscape(); ++i)
                yield return null;
            OrientationManager first = NewManager("orientation first", false);
            OrientationManager second = NewManager("orientation second", false);
            Check.True(first.gameObject.active && second.gameObject.active, "none started: both stay");
            Object.Destroy(second.gameObject);
            for (int i = 0; i < MaxFrames && !first.Ready; ++i)
                yield return null;
            Check.True(first.Ready, "the first started");

            List<string> logged = new List<string>();
            Application.RegisterLogCallback((text, trace, type) => logged.Add(text));
            OrientationManager newcomer;
            try
            {
                newcomer = NewManager("orientation newcomer", false);
            }
            finally
            {
                Application.RegisterLogCallback(null);
            }
            Check.True(logged.Contains(OrientationNames.GivesWay), "reported: " + string.Join(" | ", logged.ToArray()));
            Check.True(!newcomer.gameObject.active, "switched off at once");
            Check.True(GameObject.Find("orientation newcomer") == null, "not found by name");
            Check.True(GameObject.Find("orientation first") != null, "the kept one is");
            yield return null;
            yield return null;
            Check.True(newcomer == null, "the newcomer is destroyed");
            Check.True(first != null && first.Ready, "the kept one stays");
            Check.True(OrientationManager.Instance == first, "Instance is the kept one");
            Object.Destroy(first.gameObject);
            yield return null;
        }
    }
}

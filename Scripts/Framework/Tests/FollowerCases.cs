// The orientation follower and the bar drag rotator on the self-test screen
// (480 x 320 landscape left, the default machine model, no main camera):
// start-up without cameras, the anchored rectangles, and a rotator that has
// no target or no follower.
using System.Collections;
using ZorvaEngine;
using ZorvaSelfTest;

namespace FrameworkSelfTest
{
    public static class FollowerCases
    {
        const int MaxFrames = 60;

        static void CheckRect(Rect expected, Rect actual, string what)
        {
            Check.Near(expected.x, actual.x, 1e-4f, what + " x");
            Check.Near(expected.y, actual.y, 1e-4f, what + " y");
            Check.Near(expected.width, actual.width, 1e-4f, what + " width");
            Check.Near(expected.height, actual.height, 1e-4f, what + " height");
        }

        [Case]
        static IEnumerator StartsWithoutCamerasWhenThereIsNoMainCamera()
        {
            for (int i = 0; i < MaxFrames && Screen.orientation != ScreenOrientation.LandscapeLeft; ++i)
                yield return null;
            OrientationFollower follower = new GameObject("follower start").AddComponent<OrientationFollower>();
            follower.AllowPortrait = false;
            Check.True(OrientationFollower.Instance == follower, "found when it woke");
            for (int i = 0; i < MaxFrames && follower.ScaleFactor != 2f; ++i)
                yield return null;
            // The start-up went past the cameras to the scale factor.
            Check.Equal(2f, follower.ScaleFactor, "the default model is high-resolution");
            Check.Equal(0, follower.Cameras.Length, "no cameras");
            Check.Equal(3, follower.CurrentOrientation, "current orientation");
            Check.Equal(480, follower.GuiWidth, "frame width");
            Check.Equal(320, follower.GuiHeight, "frame height");
            Check.Equal(follower.HighResPrefix, follower.ResourcePrefix(), "resource prefix");
            yield return null;
            Check.True(!follower.Rotating, "a disallowed orientation does not turn");
            Check.Equal(0f, follower.GuiAngle, "the frame has not turned");
            Object.Destroy(follower.gameObject);
            yield return null;
            Check.True(OrientationFollower.Instance == null, "released when destroyed");
        }

        [Case]
        static void AnchoredRectanglesUseHalfSizesInFloatingPoint()
        {
            OrientationFollower follower = new GameObject("follower rects").AddComponent<OrientationFollower>();
            follower.GuiWidth = 960;
            follower.GuiHeight = 640;
            follower.ScaleFactor = 2f;
            Rect button = new Rect(0f, 0f, 90f, 42f);
            CheckRect(new Rect(-480f, -320f, 180f, 84f), follower.TopLeftRect(button), "top left");
            CheckRect(new Rect(300f, -320f, 180f, 84f), follower.TopRightRect(new Rect(-90f, 0f, 90f, 42f)),
                      "top right");
            CheckRect(new Rect(-480f, 76f, 180f, 84f), follower.BottomLeftRect(new Rect(0f, -122f, 90f, 42f)),
                      "bottom left");
            CheckRect(new Rect(300f, 76f, 180f, 84f), follower.BottomRightRect(new Rect(-90f, -122f, 90f, 42f)),
                      "bottom right");
            CheckRect(new Rect(390f, 198f, 90f, 42f),
                      follower.BottomRightRectUnscaled(new Rect(-90f, -122f, 90f, 42f)), "bottom right unscaled");
            CheckRect(new Rect(-10f, -10f, 20f, 20f), follower.ScaleRectBy(new Rect(-1f, -1f, 2f, 2f), 10f),
                      "scaled by 10");
            follower.GuiWidth = 481;
            follower.ScaleFactor = 1f;
            CheckRect(new Rect(240.5f, -320f, 90f, 42f), follower.TopRightRect(button), "an odd width gives a half pixel");
            Check.Equal(follower.StandardPrefix, follower.ResourcePrefix(), "prefix at scale 1");
            Object.Destroy(follower.gameObject);
        }

        [Case]
        static IEnumerator ARotatorWithoutTargetOrFollowerWaits()
        {
            // Whatever follower an earlier case left is gone by now.
            yield return null;
            BarDragRotator rotator = new GameObject("rotator alone").AddComponent<BarDragRotator>();
            Check.True(OrientationFollower.Instance == null, "no follower");
            rotator.UpdateDrag();
            rotator.UpdateDrag();
            Check.Equal(0f, rotator.BarRect.width, "no bar without a follower");

            OrientationFollower follower = new GameObject("rotator follower").AddComponent<OrientationFollower>();
            follower.AllowPortrait = false;
            follower.GuiWidth = 480;
            follower.GuiHeight = 320;
            rotator.UpdateDrag();
            Check.Equal(0f, rotator.BarRect.width, "no bar without a target");

            rotator.Target = new GameObject("rotator target").transform;
            rotator.UpdateDrag();
            CheckRect(new Rect(-240f, 80f, 480f, 80f), rotator.BarRect, "the bar once both exist");
            Object.Destroy(rotator.Target.gameObject);
            Object.Destroy(rotator.gameObject);
            Object.Destroy(follower.gameObject);
            yield return null;
        }
    }
}

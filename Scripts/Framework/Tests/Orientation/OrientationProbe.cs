// Prints, after the frame's scripts and coroutines, what the orientation
// manager and the orientation follower show, for the end-to-end run to check:
// once the start-up state and the placed rectangles, then one line a frame.
using System;
using ZorvaEngine;

public class OrientationProbe : MonoBehaviour
{
    public Camera CameraA;
    public Camera CameraB;
    public Camera CameraC;
    public Transform BarTarget;
    public Transform SwipeTarget;
    public OverlayGui Overlay;

    bool reported;
    bool followerWasRotating;
    float turnStart;

    static string F(float v)
    {
        return v.ToString("R", System.Globalization.CultureInfo.InvariantCulture);
    }

    static string R(Rect r)
    {
        return "(" + F(r.x) + ", " + F(r.y) + ", " + F(r.width) + ", " + F(r.height) + ")";
    }

    static void Print(string line)
    {
        ZorvaLogWriter.WriteStringToZorvaLog("orient: " + line + "\n");
    }

    void LateUpdate()
    {
        OrientationFollower f = OrientationFollower.Instance;
        OrientationManager m = OrientationManager.Instance;
        if (!reported && f.GuiWidth > 0 && m.Ready)
        {
            reported = true;
            Print("start screen " + Screen.width + "x" + Screen.height + " orientation " + (int)Screen.orientation);
            Print("follower angles " + F(f.AngleLandscapeLeft) + " " + F(f.AnglePortraitUpsideDown) + " " +
                  F(f.AngleLandscapeRight) + " " + F(f.AnglePortrait) + " origin " + F(f.GuiOrigin.x) + " " +
                  F(f.GuiOrigin.y) + " " + F(f.GuiOrigin.z) + " frame " + f.GuiWidth + "x" + f.GuiHeight +
                  " scale " + F(f.ScaleFactor) + " hw " + f.HeightOverWidth.ToString("F4") + " prefix " +
                  f.ResourcePrefix() + " current " + f.CurrentOrientation);
            Print("manager angles " + F(m.AngleLandscapeLeft) + " " + F(m.AnglePortraitUpsideDown) + " " +
                  F(m.AngleLandscapeRight) + " " + F(m.AnglePortrait) + " origin " + F(m.GuiOrigin.x) + " " +
                  F(m.GuiOrigin.y) + " " + F(m.GuiOrigin.z) + " frame " + m.GuiWidth + "x" + m.GuiHeight +
                  " scale " + F(m.ScaleFactor) + " hw " + m.HeightOverWidth.ToString("F4") + " prefix " +
                  m.ResourcePrefix() + " current " + m.CurrentOrientation + " layout " + m.LandscapeLayout);
            Print("manager topleft " + R(m.TopLeftRect(new Rect(10f, 10f, 90f, 42f))));
            Print("overlay picture " + (Overlay.Picture != null) + " skin " + (Overlay.Skin != null));
        }
        if (f.Rotating && !followerWasRotating)
            turnStart = Time.realtimeSinceStartup;
        followerWasRotating = f.Rotating;
        int sinceTurn = (int)Math.Round((Time.realtimeSinceStartup - turnStart) * 32f);
        Rect bar = Overlay.BarRect();
        Print("frame " + Time.frameCount + " turn " + sinceTurn + "/32 follower " + f.GuiWidth + "x" + f.GuiHeight +
              " angle " + F(f.GuiAngle) + " normalised " + F(f.NormalisedAngle) + " current " +
              f.CurrentOrientation + " rotating " + f.Rotating + " | manager " + m.GuiWidth + "x" + m.GuiHeight +
              " angle " + F(m.GuiAngle) + " current " + m.CurrentOrientation + " layout " + m.LandscapeLayout +
              " | cameras " + F(Mathf.Round(CameraA.transform.eulerAngles.z)) + " " + F(CameraA.fieldOfView) + " " +
              F(Mathf.Round(CameraB.transform.eulerAngles.z)) + " " + F(CameraB.fieldOfView) + " " +
              F(Mathf.Round(CameraC.transform.eulerAngles.z)) + " " + F(CameraC.fieldOfView) + " | yaw " +
              F(Mathf.Round(BarTarget.eulerAngles.y * 1000f) / 1000f) + " " +
              F(Mathf.Round(SwipeTarget.eulerAngles.y * 1000f) / 1000f) + " | picture " +
              R(f.ScaleRect(Overlay.PictureRect)) + " buttons " + R(f.TopLeftRect(new Rect(0f, 0f, 90f, 42f))) +
              R(f.TopRightRect(new Rect(-90f, 0f, 90f, 42f))) + R(f.BottomLeftRect(new Rect(0f, -122f, 90f, 42f))) +
              R(f.BottomRightRect(new Rect(-90f, -122f, 90f, 42f))) + " bar " + R(bar));
    }
}

using System;
using ZorvaEngine;

// The 2D screens and the HUD are laid out in the phone's 480 x 320 units: the
// UI cameras are orthographic with a half height of 160. On a screen narrower
// than 3:2 (the tablet's 4:3) that half height leaves the layout's left and
// right edges off the frame, so there the cameras show the whole 480 units
// across instead, the spare height above and below. On the phone nothing
// changes.
public static class UiCameraFit
{
    public const float PhoneHalfHeight = 160f;
    const float LayoutAspect = 1.5f;

    public static float HalfHeight(int width, int height)
    {
        int wide = Math.Max(width, height), narrow = Math.Min(width, height);
        if (narrow <= 0)
            return PhoneHalfHeight;
        float aspect = (float)wide / narrow;
        return aspect >= LayoutAspect ? PhoneHalfHeight : PhoneHalfHeight * LayoutAspect / aspect;
    }

    public static float HalfHeight()
    {
        return HalfHeight(Screen.width, Screen.height);
    }

    public static bool Narrow()
    {
        return HalfHeight() != PhoneHalfHeight;
    }

    // Every camera of the running scenes, on a narrow screen. A perspective
    // camera only stores the value; the UI cameras all share the one size.
    public static void FitAll()
    {
        if (!Narrow())
            return;
        float size = HalfHeight();
        SizeEveryCamera(size);
    }

    static void SizeEveryCamera(float size)
    {
        ZorvaEngine.Object[] cameras = ZorvaEngine.Object.FindObjectsOfType(typeof(Camera));
        if (cameras == null)
            return;
        foreach (ZorvaEngine.Object o in cameras)
        {
            Camera camera = o as Camera;
            if (camera != null)
                camera.orthographicSize = size;
        }
    }

    // A camera copied from a template at run time.
    public static void Fit(Camera camera)
    {
        if (camera != null && Narrow())
            camera.orthographicSize = HalfHeight();
    }
}

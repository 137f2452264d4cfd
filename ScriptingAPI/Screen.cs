namespace ZorvaEngine
{
    // The screen manager's orientation codes.
    public enum ScreenOrientation
    {
        Unknown = 0,
        Portrait = 1,
        PortraitUpsideDown = 2,
        LandscapeLeft = 3,
        LandscapeRight = 4,
        AutoRotation = 5,
    }

    // The screen's current size in pixels and orientation.
    public sealed partial class Screen
    {
    }
}

using ZorvaEngine;

// An immediate-mode GUI overlay in the orientation follower's turning frame:
// a picture around the frame's centre, four captioned corner buttons and a
// bar along the bottom edge (the bar drag rotator's drag area).
public class OverlayGui : MonoBehaviour
{
    public const float BarHeight = 80f;

    public string TextureName = FollowerTexts.PictureName;
    public Texture2D Picture;
    public string SkinName = FollowerTexts.SkinName;
    public GUISkin Skin;
    public Rect PictureRect = new Rect(-128f, -100f, 256f, 128f);
    public bool ShowPicture = true;

    static readonly GUIContentItem EmptyContent = new GUIContentItem();

    void Start()
    {
        Prepare();
    }

    void OnGUI()
    {
        DrawGui();
    }

    public virtual void DrawGui()
    {
        OrientationFollower follower = OrientationFollower.Instance;
        GUI.matrix = follower.GuiMatrix;
        GUI.skin = Skin;
        if (ShowPicture)
            GUI.DrawTexture(follower.ScaleRect(PictureRect), Picture);
        GUI.Button(follower.TopLeftRect(new Rect(0f, 0f, 90f, 42f)), FollowerTexts.TopLeftCaption);
        GUI.Button(follower.TopRightRect(new Rect(-90f, 0f, 90f, 42f)), FollowerTexts.TopRightCaption);
        GUI.Button(follower.BottomLeftRect(new Rect(0f, -122f, 90f, 42f)), FollowerTexts.BottomLeftCaption);
        GUI.Button(follower.BottomRightRect(new Rect(-90f, -122f, 90f, 42f)), FollowerTexts.BottomRightCaption);
        GUI.Label(BarRect(), EmptyContent);
    }

    public virtual void LoadResources()
    {
        OrientationFollower follower = OrientationFollower.Instance;
        Picture = follower.LoadTexture(TextureName);
        Skin = Resources.Load(follower.ResourcePrefix() + SkinName, typeof(GUISkin)) as GUISkin;
    }

    public virtual void Prepare()
    {
        LoadResources();
    }

    // The bottom bar in frame coordinates.
    public virtual Rect BarRect()
    {
        OrientationFollower follower = OrientationFollower.Instance;
        float k = follower.ScaleFactor;
        return new Rect(-follower.GuiWidth * 0.5f, follower.GuiHeight * 0.5f - BarHeight * k, follower.GuiWidth,
                        BarHeight * k);
    }
}

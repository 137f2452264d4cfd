using ZorvaEngine;

// A GUI overlay that turns with the orientation manager's frame: a picture
// around the frame's centre, a button in each corner and a bar along the
// bottom edge, all scaled by the manager's scale factor and skinned from the
// resource set of the screen's resolution.
public class CornerButtonPanel : MonoBehaviour
{
    public const float BarHeight = 80f;

    public string TextureName = OrientationNames.PictureName;
    public Texture2D Picture;
    public string SkinName = OrientationNames.SkinName;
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

    public void Prepare()
    {
        LoadResources();
    }

    public void LoadResources()
    {
        OrientationManager manager = OrientationManager.Instance;
        Picture = manager.LoadTexture(TextureName);
        Skin = (GUISkin)Resources.Load(manager.ResourcePrefix() + SkinName, typeof(Object));
    }

    public void DrawGui()
    {
        OrientationManager manager = OrientationManager.Instance;
        GUI.matrix = manager.GuiMatrix;
        GUI.skin = Skin;
        if (ShowPicture)
            GUI.DrawTexture(manager.ScaleRect(PictureRect), Picture);
        GUI.Button(manager.TopLeftRect(new Rect(0f, 0f, 90f, 42f)), OrientationNames.TopLeftCaption);
        GUI.Button(manager.TopRightRect(new Rect(-90f, 0f, 90f, 42f)), OrientationNames.TopRightCaption);
        GUI.Button(manager.BottomLeftRect(new Rect(0f, -122f, 90f, 42f)), OrientationNames.BottomLeftCaption);
        GUI.Button(manager.BottomRightRect(new Rect(-90f, -122f, 90f, 42f)), OrientationNames.BottomRightCaption);
        GUI.Label(BarRect(manager), EmptyContent);
    }

    // The bottom bar in GUI coordinates, shared with the swipe rotator.
    public static Rect BarRect(OrientationManager manager)
    {
        float k = manager.ScaleFactor;
        return new Rect(-manager.GuiWidth * 0.5f, manager.GuiHeight * 0.5f - BarHeight * k, manager.GuiWidth,
                        BarHeight * k);
    }
}

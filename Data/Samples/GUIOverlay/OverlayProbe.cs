// An overlay drawn with its own skin: a picture in the top-left corner, a
// score label and a button that logs its clicks.
using ZorvaEngine;

public class OverlayProbe : MonoBehaviour
{
    public GUISkin skin;
    public Texture2D picture;

    void OnGUI()
    {
        GUI.skin = skin;
        GUI.DrawTexture(new Rect(0, 0, 64, 64), picture);
        GUI.Label(new Rect(100, 20, 120, 30), "Score");
        if (GUI.Button(new Rect(100, 100, 120, 40), "Go"))
            ZorvaLogWriter.WriteStringToZorvaLog("clicked Go\n");
    }
}

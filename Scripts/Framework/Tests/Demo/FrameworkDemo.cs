// The framework end to end in the player: "sprite" shows the single-frame
// atlas's quad on the red texture (hidden when hideSprite is set); "button"
// makes the button atlas with a mesh collider, runs a screen's pointer pass
// each frame and prints "demo: fired <name> at frame <n>". After the first
// firing the button's quad moves to (-100, 50).
using ZorvaEngine;

public class FrameworkDemo : MonoBehaviour
{
    public string mode = "sprite";
    public bool hideSprite;

    SpriteButton button;
    PointerState pointer;
    int fired;

    void Start()
    {
        Texture red = (Texture)Resources.Load("framework/red", typeof(Texture));
        if (mode == "sprite")
        {
            SpriteAtlas50 atlas = new SpriteAtlas50("demo sprite", red, 1, 0f, 0f, 0f, 0);
            HUDQuad quad = atlas.AddQuad(atlas.Frame0, 0f);
            if (hideSprite)
                quad.SetVisible(false);
        }
        else
        {
            button = new ButtonAtlas42("demo button", red, 1, 0f, 0f, 0f, 0);
            button.AddMeshCollider();
            button.SetMainQuad(((ButtonAtlas42)button).Frame0, 0f);
            pointer = GameObject.Find(FrameworkNames.CentralObject).GetComponent<PointerState>();
        }
        Debug.Log("demo: screen " + Screen.width + " x " + Screen.height);
    }

    void Update()
    {
        if (button == null)
            return;
        foreach (GameObject tagged in GameObject.FindGameObjectsWithTag(FrameworkNames.ButtonTag))
        {
            SpriteButtonLink link = tagged.GetComponent<SpriteButtonLink>();
            if (link != null && link.button != null)
                link.button.Update();
        }
        string name = pointer.ClearCapture();
        if (string.IsNullOrEmpty(name))
            return;
        Debug.Log("demo: fired " + name + " at frame " + Time.frameCount);
        if (++fired == 1)
            button.mainQuad.SetPosition(-100f, 50f);
    }
}

using ZorvaEngine;

// The one pointer sample of a frame, on the scene's central object: the latest
// ray cast through the pointer, whether the pointer is down, and the name of
// the button that fired last and was not yet taken by a screen.
public class PointerState : MonoBehaviour
{
    public RaycastHit hit;
    public string captureName;
    public bool hasHit;
    public bool buttonDown;

    public void SetCapture(string name)
    {
        captureName = name;
    }

    // The name of the button that fired last; the empty text once taken (none
    // before any button fired).
    public string ClearCapture()
    {
        string name = captureName;
        captureName = "";
        return name;
    }
}

// Fills the pointer state of its own object once a frame from a ray through
// the pointer position with the object's camera.
public class PointerUpdater : MonoBehaviour
{
    public PointerState pointer;

    void Start()
    {
        pointer = GetComponent<PointerState>();
    }

    void Update()
    {
        if (pointer == null || camera == null)
            return;
        Ray ray = camera.ScreenPointToRay(Input.mousePosition);
        pointer.hasHit = Physics.Raycast(ray, out pointer.hit, float.PositiveInfinity);
        pointer.buttonDown = Input.GetMouseButton(0);
    }
}

// Marks a button's object with the button tag and leads back to the button,
// so a screen finds every button of the scene by the tag.
public class SpriteButtonLink : MonoBehaviour
{
    public SpriteButton button;

    public void Bind(SpriteButton button)
    {
        this.button = button;
        gameObject.tag = FrameworkNames.ButtonTag;
    }
}

using ZorvaEngine;

// Turns a target about its vertical axis while the mouse or a finger drags
// sideways in the bottom bar of the orientation manager's GUI frame: a drag
// across the whole bar turns it by 180 degrees.
public class SwipeRotator : MonoBehaviour
{
    public int[] FingerDragging = new int[10];
    public Transform Target;
    public Rect BarRect;
    public Vector3 ScreenPoint;
    public Vector3 GuiPoint;
    public Vector3 DragStart;
    public int MouseDragging;
    public float StartYaw;

    public const string NoTargetText = "The swipe rotator has no target or no orientation manager: it waits.";

    // Whether the missing target or manager has been reported.
    bool reportedMissing;

    void Update()
    {
        UpdateDrag();
    }

    public void UpdateDrag()
    {
        UpdateDrag(Input.GetMouseButtonDown(0), Input.GetMouseButton(0), Input.GetMouseButtonUp(0),
                   Input.mousePosition, Input.touches);
    }

    // One pass over the input given: the mouse button's states this frame,
    // the mouse position and the touches. Without a target or a manager
    // nothing can turn: that is reported once, and the rotator waits.
    public void UpdateDrag(bool down, bool held, bool up, Vector3 mouse, Touch[] touches)
    {
        OrientationManager manager = OrientationManager.Instance;
        if (manager == null || Target == null)
        {
            if (!reportedMissing)
                Debug.LogWarning(NoTargetText);
            reportedMissing = true;
            return;
        }
        BarRect = CornerButtonPanel.BarRect(manager);
        Matrix4x4 toGui = manager.GuiMatrix.inverse;
        int screenHeight = Screen.height;

        if (held || up)
        {
            Map(toGui, mouse.x, mouse.y, screenHeight);
            if (down && BarRect.Contains(new Vector2(GuiPoint.x, GuiPoint.y)))
            {
                MouseDragging = 1;
                StartYaw = Target.eulerAngles.y;
            }
            if (MouseDragging == 1)
            {
                if (down)
                    DragStart = GuiPoint;
                Turn();
                if (up)
                    MouseDragging = 0;
            }
        }

        for (int i = 0; i < touches.Length; ++i)
        {
            Touch touch = touches[i];
            int finger = touch.fingerId;
            // A finger without a drag slot cannot be tracked: it is ignored.
            if (finger < 0 || finger >= FingerDragging.Length)
                continue;
            Map(toGui, touch.position.x, touch.position.y, screenHeight);
            bool began = touch.phase == TouchPhase.Began;
            if (began && BarRect.Contains(new Vector2(GuiPoint.x, GuiPoint.y)))
            {
                FingerDragging[finger] = 1;
                StartYaw = Target.eulerAngles.y;
            }
            if (FingerDragging[finger] == 1)
            {
                if (began)
                    DragStart = GuiPoint;
                Turn();
            }
            if (touch.phase == TouchPhase.Ended || touch.phase == TouchPhase.Canceled)
                FingerDragging[finger] = 0;
        }
    }

    void Map(Matrix4x4 toGui, float x, float y, int screenHeight)
    {
        ScreenPoint = new Vector3(x, screenHeight - y, 0f);
        GuiPoint = toGui.TransformPointAffine(ScreenPoint);
    }

    void Turn()
    {
        float yaw = StartYaw - (180f / BarRect.width) * (DragStart.x - GuiPoint.x);
        Vector3 euler = Target.eulerAngles;
        Target.eulerAngles = new Vector3(euler.x, yaw, euler.z);
    }
}

using ZorvaEngine;

// Turns a target about its vertical axis while the mouse or a finger drags
// sideways along the bar at the bottom of the orientation follower's frame:
// a drag over the bar's whole width turns it by 180 degrees.
public class BarDragRotator : MonoBehaviour
{
    public const float BarHeight = 80f;

    public int[] FingerDragging = new int[10];
    public Transform Target;
    public Rect BarRect = new Rect(0f, 0f, 0f, 0f);
    public Vector3 ScreenPoint = Vector3.zero;
    public Vector3 GuiPoint = Vector3.zero;
    public Vector3 DragStart = Vector3.zero;
    public int MouseDragging;
    public float StartYaw;

    // Whether the missing target or follower has been reported.
    bool reportedMissing;

    void Update()
    {
        UpdateDrag();
    }

    public virtual void UpdateDrag()
    {
        OrientationFollower follower = OrientationFollower.Instance;
        if (follower == null || Target == null)
        {
            if (!reportedMissing)
                Debug.LogWarning(FollowerTexts.NoTarget);
            reportedMissing = true;
            return;
        }
        float k = follower.ScaleFactor;
        BarRect = new Rect(-follower.GuiWidth * 0.5f, follower.GuiHeight * 0.5f - BarHeight * k, follower.GuiWidth,
                           BarHeight * k);
        Matrix4x4 toGui = follower.GuiMatrix.inverse;
        int screenHeight = Screen.height;

        bool down = Input.GetMouseButtonDown(0);
        bool up = Input.GetMouseButtonUp(0);
        if (Input.GetMouseButton(0) || up)
        {
            Vector3 mouse = Input.mousePosition;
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

        Touch[] touches = Input.touches;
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

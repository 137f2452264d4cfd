using ZorvaEngine;

// A text with a flag; the text changes only while the flag is set.
public class NameFlagPair
{
    public string text = "";
    public bool flag;

    public void SetTextIfFlagged(string value)
    {
        if (flag)
            text = value;
    }
}

// One build slot of a level: its marker object, the unit on it and where its
// pop-up goes. The marker's box collider decides whether touches reach it.
public class UnitSlot
{
    public static readonly Vector3 ShownSize = new Vector3(0.279f, 0.1f, 0.279f);

    public UnitBase Unit;
    public GameObject Marker;
    public string Name = "";
    public BoxCollider MarkerCollider;
    public bool Occupied;
    public float PopupX, PopupY;

    public UnitSlot(string name, GameObject marker, float popupX, float popupY)
    {
        Name = name;
        PopupX = popupX;
        PopupY = popupY;
        Marker = marker;
        marker.name = name;
        marker.transform.renderer.enabled = false;
        MarkerCollider = marker.GetComponent(GameNames.BoxColliderTypeName) as BoxCollider;
    }

    public void ShowMarker(bool show)
    {
        if (!Occupied)
        {
            Marker.transform.renderer.enabled = show;
            if (MarkerCollider != null)
                MarkerCollider.size = show ? ShownSize : Vector3.zero;
            return;
        }
        if (MarkerCollider != null)
            MarkerCollider.size = Vector3.zero;
    }
}

// The number of one hint waiting in the controller's queue.
public class QueuedMessage
{
    public int Card;

    public QueuedMessage(int card)
    {
        Card = card;
    }
}

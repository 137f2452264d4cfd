using ZorvaEngine;

// Tells the controller object that something happened to this object: sends
// its own name with the notice message. Run by an engine message or an
// animation event; the receiver tells objects apart by their names.
public class NameMessenger : MonoBehaviour
{
    public void Notify()
    {
        GameObject target = GameObject.Find(GameNames.ControllerObjectName);
        target.SendMessage(GameNames.NotifyMessageName, gameObject.name);
    }

    public void Unused1()
    {
    }

    public void Unused2()
    {
    }
}

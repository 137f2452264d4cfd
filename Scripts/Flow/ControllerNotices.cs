using ZorvaEngine;

// The controller's answers to the notices that level objects send it by
// message name: a drop-in prop that removed itself, and an object that
// reports something happened to it (by its name).
public partial class GameController
{
    public void OnDropInLanded()
    {
        Debug.Log(GameNames.DropInDoneLogText);
    }

    public void OnLevelObjectNotice(string objectName)
    {
        Debug.Log(GameNames.NotifyLogText + objectName);
    }
}

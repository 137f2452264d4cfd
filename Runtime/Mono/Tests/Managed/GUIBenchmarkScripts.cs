// Scripts for the GUI benchmark: an empty OnGUI, and an empty static method
// for the bare calls it is measured against.
public class BenchGUI : ZorvaEngine.MonoBehaviour
{
    void OnGUI()
    {
    }

    public static void Empty()
    {
    }
}

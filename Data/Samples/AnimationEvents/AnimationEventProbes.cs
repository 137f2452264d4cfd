// Behaviours of the animation-events scene: two listeners of the clip's
// "Half" event, one with a signature events cannot call, and a probe that
// prints the mover's x in every fixed step, and after every frame's update
// with whether "slide" plays.
using ZorvaEngine;

public class HalfListener : MonoBehaviour
{
    public string label;

    void Half(string data)
    {
        ZorvaLogWriter.WriteStringToZorvaLog("half:" + data + " " + label + "\n");
    }
}

public class HalfTwoArguments : MonoBehaviour
{
    void Half(int first, int second)
    {
        ZorvaLogWriter.WriteStringToZorvaLog("half called with two arguments\n");
    }
}

public class MoverProbe : MonoBehaviour
{
    void FixedUpdate()
    {
        ZorvaLogWriter.WriteStringToZorvaLog("mover fixed x " + transform.localPosition.x.ToString("F4") + "\n");
    }

    void LateUpdate()
    {
        ZorvaLogWriter.WriteStringToZorvaLog("mover frame " + Time.frameCount + " x " +
                                             transform.localPosition.x.ToString("F4") + " playing " +
                                             (animation.IsPlaying("slide") ? 1 : 0) + "\n");
    }
}

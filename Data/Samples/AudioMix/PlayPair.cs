// Starts the two sources of the mix scene: "A" at once, "B" one second of
// 44100 Hz samples later.
using ZorvaEngine;

public class PlayPair : MonoBehaviour
{
    void Start()
    {
        GameObject.Find("A").audio.Play();
        GameObject.Find("B").audio.Play(44100);
    }
}

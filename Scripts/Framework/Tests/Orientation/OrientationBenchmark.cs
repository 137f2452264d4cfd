// The idle per-frame step of the orientation manager and of the follower,
// each with two cameras, against a bare step that makes the same engine calls
// (screen size, device orientation, each camera's existence, transform and
// Euler angles) without the logic. Best of several rounds, in one run.
using System.Diagnostics;
using ZorvaEngine;

public class OrientationBenchmark : MonoBehaviour
{
    public Camera CameraA;
    public Camera CameraB;

    const int Steps = 10000;
    const int Rounds = 25;

    int frames;
    Camera[] cameras;

    // The engine calls of one idle step, with nothing decided.
    float BareStep()
    {
        int width = Screen.width, height = Screen.height;
        float sum = width + height;
        for (int i = 0; i < cameras.Length; ++i)
        {
            Camera camera = cameras[i];
            if (camera)
            {
                Transform t = camera.transform;
                Vector3 euler = t.eulerAngles;
                t.eulerAngles = new Vector3(euler.x, euler.y, 0f);
                sum += euler.z;
            }
        }
        return sum + (int)Input.deviceOrientation;
    }

    // Seconds per step of one round.
    static double Round(System.Action step)
    {
        Stopwatch watch = Stopwatch.StartNew();
        for (int i = 0; i < Steps; ++i)
            step();
        return watch.Elapsed.TotalSeconds / Steps;
    }

    void Update()
    {
        // The manager and the follower have started and their first matrices are built.
        if (++frames != 3)
            return;
        OrientationManager manager = OrientationManager.Instance;
        OrientationFollower follower = OrientationFollower.Instance;
        cameras = new Camera[] { CameraA, CameraB };
        float sink = 0f;
        System.Action bareStep = () => { sink += BareStep(); };
        System.Action managerAction = manager.UpdateFrame;
        System.Action followerAction = follower.UpdateFrame;
        // The three interleaved, so a busy moment of the machine hits them alike; the best round of each.
        double bare = double.MaxValue, managerStep = double.MaxValue, followerStep = double.MaxValue;
        for (int round = 0; round < Rounds; ++round)
        {
            bare = System.Math.Min(bare, Round(bareStep));
            managerStep = System.Math.Min(managerStep, Round(managerAction));
            followerStep = System.Math.Min(followerStep, Round(followerAction));
        }
        Print("manager idle step " + (managerStep * 1e9).ToString("F0") + " ns, bare calls " +
              (bare * 1e9).ToString("F0") + " ns, ratio " + (managerStep / bare).ToString("F2") + " (busy " +
              manager.Rotating + ")");
        Print("follower idle step " + (followerStep * 1e9).ToString("F0") + " ns, bare calls " +
              (bare * 1e9).ToString("F0") + " ns, ratio " + (followerStep / bare).ToString("F2") + " (busy " +
              follower.Rotating + ", " + sink.ToString("F0").Length + ")");
    }

    static void Print(string line)
    {
        ZorvaLogWriter.WriteStringToZorvaLog("orientation: benchmark " + line + "\n");
    }
}

using System.Threading;
using ZorvaEngine;

// Caps the frame rate of its level by sleeping the main thread for the rest
// of each frame's time slice, measured from one limiting step to the next.
public class FrameLimiter : MonoBehaviour
{
    public float LastTime;
    public float Interval;
    public float Now;
    public float Elapsed;
    public int TargetRate = 10;

    // A rate of 0 or less gives no time slice: the frame rate is left alone
    // (an interval of 0 never sleeps), with one warning.
    public void Start()
    {
        if (TargetRate <= 0)
        {
            Debug.LogWarning(GameNames.FrameLimiterRateLogText);
            Interval = 0f;
        }
        else
            Interval = 1f / (float)TargetRate;
        LastTime = Time.realtimeSinceStartup;
    }

    public void Update()
    {
        Now = Time.realtimeSinceStartup;
        Elapsed = Now - LastTime;
        if (Elapsed < Interval)
            Thread.Sleep(SleepMilliseconds(Interval, Elapsed));
        LastTime = Time.realtimeSinceStartup;
    }

    // The rest of the slice in whole milliseconds, the fraction dropped; 0
    // when the slice is used up.
    public static int SleepMilliseconds(float interval, float elapsed)
    {
        if (elapsed >= interval)
            return 0;
        return (int)(1000f * (interval - elapsed));
    }
}

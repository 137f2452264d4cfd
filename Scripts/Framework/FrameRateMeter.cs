using ZorvaEngine;

// Measures the frame rate over intervals of game time and keeps the result as
// a text; it draws nothing itself.
public class FrameRateMeter : MonoBehaviour
{
    public string text = "";
    public float interval = 0.5f;
    // The sum of the frames' rates in the current interval.
    public float accumulated;
    public int frameCount;
    public float timeLeft;

    void Start()
    {
        timeLeft = interval;
    }

    void Update()
    {
        Step(Time.deltaTime, Time.timeScale);
    }

    // A frame without time has no rate and is skipped.
    public void Step(float dt, float timeScale)
    {
        if (dt == 0f)
            return;
        timeLeft -= dt;
        accumulated += timeScale / dt;
        ++frameCount;
        if (timeLeft <= 0f)
        {
            text = string.Format(System.Globalization.CultureInfo.InvariantCulture, FrameworkNames.FrameRateFormat,
                                 accumulated / frameCount);
            timeLeft = interval;
            accumulated = 0f;
            frameCount = 0;
        }
    }
}

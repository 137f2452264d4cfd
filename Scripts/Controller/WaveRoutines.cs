using System.Collections;
using ZorvaEngine;

// The pause between two waves: at least the given seconds and until no pickup
// is left, then the wave's leftovers go and the next wave starts.
public class NextWaveAfterIterator : BodyRoutine
{
    public float delay, delayArgument;

    protected override IEnumerator Body()
    {
        owner.stats.DebugLog(GameNames.WavePauseLogTexts[0]);
        ValueRamp clock = owner.rampUpdater.CreateRamp(0f, delay, 1f);
        while (clock.IsRunning())
            yield return null;
        owner.rampUpdater.Remove(clock);
        while (owner.PickupLeft())
            yield return null;
        owner.ClearWave();
        owner.stats.DebugLog(GameNames.WavePauseLogTexts[1]);
        owner.SpawnNext();
    }
}

// The level's end: after 2 s and the last pickups (unless the player is out
// of health or lives) the outcome and the objectives are recorded and the map
// level is loaded.
public class LevelEndSequenceIterator : BodyRoutine
{
    public bool lost, lostArgument;

    protected override IEnumerator Body()
    {
        owner.SilenceFlame();
        owner.stats.DebugLog(GameNames.LevelEndLogTexts[0]);
        yield return new WaitForSeconds(2f);
        while (owner.stats.Health > 0f && owner.stats.Counter3 > 0 && owner.PickupLeft())
            yield return null;
        owner.stats.Flag1 = false;
        owner.stats.Defeated = lost;
        owner.stats.DebugLog(GameNames.LevelEndLogTexts[1]);
        string[] objectives = GameNames.LocationObjectNames;
        owner.stats.Objective1Done = GameObject.Find(objectives[0]) != null;
        owner.stats.Objective2Done = GameObject.Find(objectives[1]) != null;
        owner.stats.Objective3Done = GameObject.Find(objectives[2]) != null;
        owner.SilenceFlame();
        GameObject holder = GameObject.Find(GameNames.LevelLoaderName);
        LevelLoader loader = holder != null ? holder.GetComponent(GameNames.LevelLoaderName) as LevelLoader : null;
        if (loader == null)
            Debug.Log(GameNames.NoLevelLoaderLogText);
        else
            loader.LoadLevel(GameNames.ResultsLevelName);
    }
}

public partial class GameController
{
    // What is left of the flame weapon's paid time slice.
    public float flameFuel = 1f;

    // A bonus drop of the wave still waiting to be picked up.
    public bool PickupLeft()
    {
        foreach (EntityBase entity in liveEntities)
            if (entity is BonusDrop && !entity.finished)
                return true;
        return false;
    }

    // The wave's leftovers: every character's model, label and marker (a
    // body still falling included), not only the list that updates them;
    // dropped from the list alone they would stand on the field for good.
    public void ClearWave()
    {
        ClearTaggedObjects();
    }

    public void SilenceFlame()
    {
        GameObject flame = GameObject.Find(GameNames.FlameSoundName);
        if (flame != null && flame.audio != null)
            flame.audio.volume = 0f;
    }
}

// The wave banner: it slides in at the top, counts the whole seconds begun
// down to 1 (rewriting its text only when the number changes) and slides out.
public class WaveCountdownIterator : BodyRoutine
{
    public const float SlideStep = 0.06f;
    static readonly Color BannerGreen = new Color(0.2901961f, 1f, 0f, 1f);

    public float seconds, secondsArgument;
    public ValueRamp clock;
    public SpriteAtlas146 banner;
    public HUDQuad quad;
    public BitmapFontText293 text;
    public float slide;
    public int shown;
    // How many slide steps each way (kept for whoever watches).
    public int slideInSteps, slideOutSteps;

    string Text(string countdown)
    {
        string[] parts = GameNames.WaveBannerTexts;
        return parts[0] + Decimal(owner.spawnCount) + parts[1] + Decimal(owner.spawnPairCount) + parts[2] + countdown;
    }

    static string Decimal(int n)
    {
        return n.ToString(System.Globalization.CultureInfo.InvariantCulture);
    }

    void Place(float t)
    {
        banner.gameObject.transform.localPosition = new Vector3(0f, Mathf.Lerp(50f, 4f, t), 380f);
        text.GameObject.transform.localPosition = new Vector3(-68f, Mathf.Lerp(189f, 143f, t), 360f);
    }

    protected override IEnumerator Body()
    {
        clock = owner.rampUpdater.CreateRamp(seconds, 0f, 1f);
        banner = new SpriteAtlas146(GameNames.WaveBannerName, owner.resources.GetTexture(GameNames.HudTextureName), 1,
                                    0f, 0f, 380f, 9);
        quad = banner.AddQuad(banner.Frames[25], 0f);
        quad.HalveScale();
        quad.SetPosition(0f, 146f);
        text = new BitmapFontText293(GameNames.WaveBannerTextName,
                                     owner.resources.GetTexture(GameNames.CaptionFontTextureName), -68f, 139f, 360f, 10);
        // The seconds as given, in the invariant form ("7.5" whatever the culture).
        text.SetText(Text(seconds.ToString(System.Globalization.CultureInfo.InvariantCulture)));
        text.SetColor(BannerGreen);
        for (slide = 0f; slide < 1f; slide += SlideStep)
        {
            Place(slide);
            slideInSteps += 1;
            yield return new WaitForSeconds(0.03f);
        }
        Place(1f);
        shown = (int)clock.Value;
        while (clock.IsRunning())
        {
            if ((int)clock.Value != shown)
            {
                shown = (int)clock.Value;
                text.SetText(Text(Decimal(shown + 1)));
            }
            yield return new WaitForSeconds(0f);
        }
        owner.rampUpdater.Remove(clock);
        for (slide = 1f; slide > 0f; slide -= SlideStep)
        {
            Place(slide);
            slideOutSteps += 1;
            yield return new WaitForSeconds(0.03f);
        }
        text.Destroy();
        banner.Destroy();
        yield return new WaitForSeconds(0f);
    }
}

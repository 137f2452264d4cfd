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
    // A bonus drop of the wave still waiting to be picked up.
    public bool PickupLeft()
    {
        foreach (EntityBase entity in liveEntities)
            if (entity is BonusDrop && !entity.finished)
                return true;
        return false;
    }

    public void ClearWave()
    {
        liveEntities.Clear();
    }

    public void SilenceFlame()
    {
        GameObject flame = GameObject.Find(GameNames.FlameSoundName);
        if (flame != null && flame.audio != null)
            flame.audio.volume = 0f;
    }
}

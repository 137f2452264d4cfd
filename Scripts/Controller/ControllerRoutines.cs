using System;
using System.Collections;
using ZorvaEngine;

// The shape every coroutine of the game controller shares: its owner, the
// arguments (the working copy and the value as passed), the resume state (0
// fresh, -1 finished) and the value last yielded. Reset is refused.
public abstract class ControllerRoutine : IEnumerator, IDisposable
{
    public GameController owner;
    public int state;
    public object current;

    public object Current
    {
        get { return current; }
    }

    public bool MoveNext()
    {
        int resumeAt = state;
        state = -1;
        return Step(resumeAt);
    }

    // One step from the given resume state; true while the routine goes on.
    protected abstract bool Step(int resumeAt);

    public void Dispose()
    {
        state = -1;
    }

    public void Reset()
    {
        throw new NotSupportedException();
    }
}

// A routine whose body belongs to a part of the game not built yet: it ends
// at its first step, having done nothing.
public abstract class PendingRoutine : ControllerRoutine
{
    protected override bool Step(int resumeAt)
    {
        return false;
    }
}

public class PointRoutine : PendingRoutine
{
    public Vector3 point, pointArgument;
}

public class PointSizeRoutine : PendingRoutine
{
    public Vector3 point, pointArgument;
    public float size, sizeArgument;
}

public class TwoPointRoutine : PendingRoutine
{
    public Vector3 from, fromArgument, to, toArgument;
}

public class RunLevelIterator : PendingRoutine { }
public class ShowHintIterator : PendingRoutine { public int hint, hintArgument; }
public class EmitterEffect1Iterator : PointRoutine { }
public class ImpactEffectIterator : PointRoutine { }
public class EmitterEffect3Iterator : PointRoutine { }
public class DebrisPieceIterator : PointRoutine { }
public class DebrisPiece2Iterator : PointRoutine { }
public class HitMarkerIterator : TwoPointRoutine { }
public class LightFlickerIterator : PendingRoutine { }
public class FlashMaterialIterator : PendingRoutine { public Material material, materialArgument; }
public class WaveCountdownIterator : PendingRoutine { public float seconds, secondsArgument; }
public class LevelEndSequenceIterator : PendingRoutine { public bool lost, lostArgument; }
public class NextWaveAfterIterator : PendingRoutine { public float delay, delayArgument; }
public class CameraShakeIterator : PendingRoutine { public float amount, amountArgument; }
public class FlashEffect1Iterator : PointSizeRoutine { }
public class FlashEffect2Iterator : PointSizeRoutine { }
public class ExplosionFlashIterator : PendingRoutine
{
    public Vector3 point, pointArgument;
    public bool variant, variantArgument;
}
public class BurstFlashIterator : PointRoutine { }
public class SmokePuffIterator : PointSizeRoutine { }
public class TintedPuffIterator : PointSizeRoutine { }
public class TravelEffectIterator : TwoPointRoutine { }
public class ArcEffectIterator : TwoPointRoutine { }
public class PanelEffectIterator : PendingRoutine
{
    public float first, firstArgument, second, secondArgument;
}
public class MessageBoxIterator : PendingRoutine { public string text, textArgument; }

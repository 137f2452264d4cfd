using System.Collections.Generic;
using System.Reflection;
using ZorvaEngine;

// Told once when a ramp it waits on has reached its target, or was changed
// by anything but its updater's advance.
public interface IRampWaiter
{
    void RampArrived(ValueRamp ramp);
}

// A float that moves at a fixed speed towards a target and stops exactly
// there; advanced once a frame by the RampUpdater that made it.
//
// Value, Speed, Target, Direction and HoldCount read and write as fields; a
// ramp that a waiter waits on may sleep in its updater's RampClock meanwhile
// (RampUpdater.WaitFor), where its value is the clock's, and any write wakes
// it first.
public class ValueRamp
{
    internal float value;
    internal float speed;
    internal float target;
    // +1 rising, -1 falling.
    internal float direction;
    public bool ArrivalReported;
    // The ramp moves only while this is 0 or less.
    internal int holdCount;
    // Who waits for the ramp to reach its target without asking it every
    // frame: told once, then forgotten.
    internal IRampWaiter Waiter;
    // The updater that made it; its place in that updater's list of ramps it
    // advances one by one (-1 when in none), or the clock it sleeps in.
    internal RampUpdater Owner;
    internal int AwakeIndex = -1;
    internal RampClock Clock;

    public ValueRamp(float value, float speed, float target, float direction)
    {
        this.value = value;
        this.speed = speed;
        this.target = target;
        this.direction = direction;
    }

    public float Value
    {
        get { return Clock != null ? Clock.Value : value; }
        set
        {
            Touched();
            this.value = value;
        }
    }

    public float Speed
    {
        get { return speed; }
        set
        {
            Touched();
            speed = value;
        }
    }

    public float Target
    {
        get { return target; }
        set
        {
            Touched();
            target = value;
        }
    }

    public float Direction
    {
        get { return direction; }
        set
        {
            Touched();
            direction = value;
        }
    }

    public int HoldCount
    {
        get { return holdCount; }
        set
        {
            Touched();
            holdCount = value;
        }
    }

    // A write from outside the advance: the ramp wakes (its value is its own
    // again) and a waiter asks it again.
    void Touched()
    {
        if (Clock != null)
            Clock.Owner.Wake(this);
        if (Waiter != null)
            TellWaiter();
    }

    internal void TellWaiter()
    {
        IRampWaiter waiter = Waiter;
        Waiter = null;
        waiter.RampArrived(this);
    }

    public bool IsAtTarget()
    {
        return Value == Target;
    }

    // True while moving, and once more in the first call that finds the ramp
    // at its target, so a caller polling each frame sees the final value.
    public bool IsRunning()
    {
        if (Value != Target)
            return true;
        if (ArrivalReported)
            return false;
        ArrivalReported = true;
        return true;
    }
}

// Ramps of one updater that moved alike (the same value, speed and direction,
// unheld, each short of its target) and that waiters wait on: their value is
// the clock's, advanced once a frame by the very sum each of them would have
// taken, and each wakes in the advance whose value reaches its target.
// Sleepers are kept with the next to arrive last.
internal class RampClock
{
    internal RampUpdater Owner;
    internal float Value, Speed, Direction;
    internal List<ValueRamp> Sleepers = new List<ValueRamp>();
    internal bool Sorted = true;
}

// Owns a list of ramps and advances them once a frame by the frame time.
// Ramps stay in the list until removed, also after reaching their targets.
//
// A long wave's thousands of waiting spawn ramps cost every frame a look at
// each: those that waiters wait on sleep in clocks instead, so a frame costs
// one sum for all that moved alike. Ramps is the list, as it stands; the
// ramps advanced one by one are kept beside it, and a change of Ramps that
// did not come through the updater (found by the list's version) rebuilds
// them. A list that holds a ramp twice or one of another updater is advanced
// as it stands, with no ramp asleep.
public class RampUpdater : MonoBehaviour
{
    public const string SurplusReleaseMessage = "A value ramp was released more often than it was held";

    public List<ValueRamp> Ramps = new List<ValueRamp>();

    readonly List<ValueRamp> awake = new List<ValueRamp>();
    readonly List<RampClock> clocks = new List<RampClock>();
    List<ValueRamp> seenList;
    // The ramps that the last advance moved one by one: the others slept.
    internal int WalkedInLastAdvance;
    int seenVersion;
    bool plain;

    static readonly FieldInfo ListVersion =
        typeof(List<ValueRamp>).GetField("_version", BindingFlags.Instance | BindingFlags.NonPublic);

    static int VersionOf(List<ValueRamp> list)
    {
        return ListVersion != null ? (int)ListVersion.GetValue(list) : 0;
    }

    bool InStep()
    {
        return ListVersion != null && seenList == Ramps && VersionOf(Ramps) == seenVersion;
    }

    void Seen()
    {
        seenVersion = VersionOf(Ramps);
    }

    // Argument order: start, target, speed (units per second).
    public ValueRamp CreateRamp(float start, float target, float speed)
    {
        ValueRamp ramp = new ValueRamp(start, speed, target, start < target ? 1f : -1f);
        ramp.Owner = this;
        bool inStep = InStep();
        Ramps.Add(ramp);
        if (inStep)
        {
            if (!plain)
                AddAwake(ramp);
            Seen();
        }
        return ramp;
    }

    public void Clear()
    {
        WakeAll();
        foreach (ValueRamp ramp in awake)
            ramp.AwakeIndex = -1;
        awake.Clear();
        Ramps.Clear();
        plain = ListVersion == null;
        seenList = Ramps;
        Seen();
    }

    public void Remove(ValueRamp ramp)
    {
        bool inStep = InStep();
        if (!Ramps.Remove(ramp) || !inStep)
            return;
        // Not plain: the ramp was listed once, and is this updater's.
        if (ramp.Clock != null)
            Detach(ramp);
        else if (ramp.AwakeIndex >= 0)
            RemoveAwake(ramp);
        Seen();
    }

    public void HoldAll()
    {
        WakeAll();
        foreach (ValueRamp ramp in Ramps)
            ++ramp.holdCount;
    }

    // A surplus release is logged once for each ramp it drives below zero; the
    // count stays negative and the ramp keeps moving. Ramps waited on that
    // move again go back to sleep.
    public void ReleaseAll()
    {
        WakeAll();
        foreach (ValueRamp ramp in Ramps)
            if (--ramp.holdCount < 0)
                Debug.Log(SurplusReleaseMessage);
        foreach (ValueRamp ramp in Ramps)
            if (ramp.Waiter != null)
                Sleep(ramp);
    }

    // The waiter is told once the ramp has reached its target (or was changed
    // from outside); meanwhile the ramp may sleep.
    public void WaitFor(ValueRamp ramp, IRampWaiter waiter)
    {
        ramp.Waiter = waiter;
        Sleep(ramp);
    }

    void Update()
    {
        Advance(Time.deltaTime);
    }

    // The clamp is System.Math's Min and Max written out: the target when it
    // is nearer or not a number, else the new value, rounded to a float as
    // the calls' arguments were.
    public void Advance(float dt)
    {
        if (!InStep())
            Rebuild();
        List<ValueRamp> ramps = plain ? Ramps : awake;
        int count = ramps.Count;
        WalkedInLastAdvance = count;
        for (int i = 0; i < count; ++i)
        {
            ValueRamp ramp = ramps[i];
            float target = ramp.target;
            if (ramp.holdCount <= 0)
            {
                float value = (float)(ramp.value + ramp.speed * ramp.direction * dt);
                bool keepTarget = ramp.direction > 0f ? target < value : target > value;
                ramp.value = keepTarget || float.IsNaN(target) ? target : value;
            }
            if (ramp.Waiter != null && ramp.value == target)
                ramp.TellWaiter();
        }
        for (int c = clocks.Count - 1; c >= 0; --c)
        {
            RampClock clock = clocks[c];
            List<ValueRamp> sleepers = clock.Sleepers;
            clock.Value = (float)(clock.Value + clock.Speed * clock.Direction * dt);
            if (!clock.Sorted)
            {
                if (clock.Direction > 0f)
                    sleepers.Sort((a, b) => b.target.CompareTo(a.target));
                else
                    sleepers.Sort((a, b) => a.target.CompareTo(b.target));
                clock.Sorted = true;
            }
            while (sleepers.Count > 0)
            {
                ValueRamp ramp = sleepers[sleepers.Count - 1];
                if (ramp.Clock == clock)
                {
                    bool arrived = clock.Direction > 0f ? ramp.target <= clock.Value : ramp.target >= clock.Value;
                    if (!arrived)
                        break;
                    ramp.Clock = null;
                    ramp.value = ramp.target;
                    AddAwake(ramp);
                    if (ramp.Waiter != null)
                        ramp.TellWaiter();
                }
                sleepers.RemoveAt(sleepers.Count - 1);
            }
            if (sleepers.Count == 0)
                clocks.RemoveAt(c);
        }
    }

    // ---- Sleep

    void AddAwake(ValueRamp ramp)
    {
        ramp.AwakeIndex = awake.Count;
        awake.Add(ramp);
    }

    void RemoveAwake(ValueRamp ramp)
    {
        int index = ramp.AwakeIndex;
        ValueRamp last = awake[awake.Count - 1];
        awake[index] = last;
        last.AwakeIndex = index;
        awake.RemoveAt(awake.Count - 1);
        ramp.AwakeIndex = -1;
    }

    // A ramp that moves towards its target by a finite, positive speed, unheld,
    // joins the clock of the ramps that move as it does.
    void Sleep(ValueRamp ramp)
    {
        if (plain || ramp.Clock != null || ramp.Owner != this || ramp.AwakeIndex < 0 || !InStep())
            return;
        float value = ramp.value, target = ramp.target, speed = ramp.speed, direction = ramp.direction;
        if (ramp.holdCount > 0 || !(speed > 0f) || float.IsInfinity(speed) || float.IsInfinity(value) ||
            float.IsInfinity(target))
            return;
        if (!(direction == 1f && value < target) && !(direction == -1f && value > target))
            return;
        RampClock clock = null;
        foreach (RampClock c in clocks)
            if (c.Value == value && c.Speed == speed && c.Direction == direction)
            {
                clock = c;
                break;
            }
        if (clock == null)
        {
            clock = new RampClock { Owner = this, Value = value, Speed = speed, Direction = direction };
            clocks.Add(clock);
        }
        RemoveAwake(ramp);
        ramp.Clock = clock;
        clock.Sleepers.Add(ramp);
        clock.Sorted = false;
    }

    // Its value its own again, no longer advanced by the clock.
    void Detach(ValueRamp ramp)
    {
        ramp.value = ramp.Clock.Value;
        ramp.Clock = null;
    }

    internal void Wake(ValueRamp ramp)
    {
        Detach(ramp);
        AddAwake(ramp);
    }

    void WakeAll()
    {
        foreach (RampClock clock in clocks)
            foreach (ValueRamp ramp in clock.Sleepers)
                if (ramp.Clock == clock)
                    Wake(ramp);
        clocks.Clear();
    }

    // The ramps advanced one by one become those of Ramps as it stands.
    void Rebuild()
    {
        HashSet<ValueRamp> listed = new HashSet<ValueRamp>();
        plain = ListVersion == null;
        foreach (ValueRamp ramp in Ramps)
            if (!listed.Add(ramp) || ramp.Owner != this)
                plain = true;
        foreach (RampClock clock in clocks)
            foreach (ValueRamp ramp in clock.Sleepers)
                if (ramp.Clock == clock)
                {
                    Detach(ramp);
                    ramp.AwakeIndex = -1;
                }
        clocks.Clear();
        foreach (ValueRamp ramp in awake)
            ramp.AwakeIndex = -1;
        awake.Clear();
        if (!plain)
            foreach (ValueRamp ramp in Ramps)
                AddAwake(ramp);
        seenList = Ramps;
        Seen();
        // Ramps waited on since the list last changed from outside.
        for (int i = 0; i < Ramps.Count && !plain; ++i)
            if (Ramps[i].Waiter != null)
                Sleep(Ramps[i]);
    }
}

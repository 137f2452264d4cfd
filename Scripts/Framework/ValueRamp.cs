using System.Collections.Generic;
using ZorvaEngine;

// Told once when a ramp it waits on has reached its target.
public interface IRampWaiter
{
    void RampArrived(ValueRamp ramp);
}

// A float that moves at a fixed speed towards a target and stops exactly
// there; advanced once a frame by the RampUpdater that made it.
public class ValueRamp
{
    public float Value;
    public float Speed;
    public float Target;
    // +1 rising, -1 falling.
    public float Direction;
    public bool ArrivalReported;
    // The ramp moves only while this is 0 or less.
    public int HoldCount;
    // Who waits for the ramp to reach its target without asking it every
    // frame: the advance that finds it there tells it once and forgets it.
    internal IRampWaiter Waiter;

    public ValueRamp(float value, float speed, float target, float direction)
    {
        Value = value;
        Speed = speed;
        Target = target;
        Direction = direction;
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

// Owns a list of ramps and advances them once a frame by the frame time.
// Ramps stay in the list until removed, also after reaching their targets.
public class RampUpdater : MonoBehaviour
{
    public const string SurplusReleaseMessage = "A value ramp was released more often than it was held";

    public List<ValueRamp> Ramps = new List<ValueRamp>();

    // Argument order: start, target, speed (units per second).
    public ValueRamp CreateRamp(float start, float target, float speed)
    {
        ValueRamp ramp = new ValueRamp(start, speed, target, start < target ? 1f : -1f);
        Ramps.Add(ramp);
        return ramp;
    }

    public void Clear()
    {
        Ramps.Clear();
    }

    public void Remove(ValueRamp ramp)
    {
        Ramps.Remove(ramp);
    }

    public void HoldAll()
    {
        foreach (ValueRamp ramp in Ramps)
            ++ramp.HoldCount;
    }

    // A surplus release is logged once for each ramp it drives below zero; the
    // count stays negative and the ramp keeps moving.
    public void ReleaseAll()
    {
        foreach (ValueRamp ramp in Ramps)
            if (--ramp.HoldCount < 0)
                Debug.Log(SurplusReleaseMessage);
    }

    void Update()
    {
        Advance(Time.deltaTime);
    }

    // The clamp is System.Math's Min and Max written out (a long wave's
    // thousands of waiting ramps paid the calls every frame): the target when
    // it is nearer or not a number, else the new value, rounded to a float as
    // the calls' arguments were.
    public void Advance(float dt)
    {
        List<ValueRamp> ramps = Ramps;
        int count = ramps.Count;
        for (int i = 0; i < count; ++i)
        {
            ValueRamp ramp = ramps[i];
            float target = ramp.Target;
            if (ramp.HoldCount <= 0)
            {
                float value = (float)(ramp.Value + ramp.Speed * ramp.Direction * dt);
                bool keepTarget = ramp.Direction > 0f ? target < value : target > value;
                ramp.Value = keepTarget || target != target ? target : value;
            }
            if (ramp.Waiter != null && ramp.Value == target)
            {
                IRampWaiter waiter = ramp.Waiter;
                ramp.Waiter = null;
                waiter.RampArrived(ramp);
            }
        }
    }
}

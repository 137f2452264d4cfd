using System.Collections.Generic;
using ZorvaEngine;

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

    public void Advance(float dt)
    {
        List<ValueRamp> ramps = Ramps;
        for (int i = 0; i < ramps.Count; ++i)
        {
            ValueRamp ramp = ramps[i];
            if (ramp.HoldCount > 0)
                continue;
            float value = ramp.Value + ramp.Speed * ramp.Direction * dt;
            ramp.Value = ramp.Direction > 0f ? System.Math.Min(ramp.Target, value) : System.Math.Max(ramp.Target, value);
        }
    }
}

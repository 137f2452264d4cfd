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
// A routine whose body is a C# iterator: each value it yields is the wait.
public abstract class BodyRoutine : ControllerRoutine
{
    IEnumerator body;

    protected abstract IEnumerator Body();

    protected override bool Step(int resumeAt)
    {
        if (resumeAt == 0)
            body = Body();
        else if (resumeAt != 1 || body == null)
            return false;
        if (!body.MoveNext())
            return false;
        current = body.Current;
        state = 1;
        return true;
    }
}

public abstract class PendingRoutine : ControllerRoutine
{
    protected override bool Step(int resumeAt)
    {
        return false;
    }
}


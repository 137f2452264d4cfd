using System;
using System.Collections.Generic;
using ZorvaEngine;

// A flip-book animation: frames shown one after another.
public class SpriteAnimation
{
    public List<SpriteFrame> Frames = new List<SpriteFrame>();
    // 0 stops at the last frame, 1 wraps around.
    public int Mode;
    public int FrameCount;
}

// A sprite batch that switches its newest quad's frame as a clock ramp on the
// shared updater advances: speed frames a second.
public class SpriteAnimator : SpriteBatch
{
    const float ClockEnd = 99999f;

    public SpriteAnimation Current;
    public List<SpriteAnimation> Animations;
    public RampUpdater Updater;
    public ValueRamp Clock;
    public HUDQuad ShownQuad;
    // In frames.
    public float Position;
    public float LastClock;

    bool reportedNoUpdater;

    public SpriteAnimator(string name, Texture texture, int shaderKind, float x, float y, float z, int layer)
        : base(name, texture, shaderKind, x, y, z, layer)
    {
        Animations = new List<SpriteAnimation>();
        GameObject clocks = GameObject.Find(FrameworkNames.UpdaterObjectName);
        if (clocks == null)
        {
            // The base construction made the object, mesh and material: they
            // go with the refused animator.
            Destroy();
            throw new InvalidOperationException("Sprite animator '" + name + "' needs the object \"" +
                                                FrameworkNames.UpdaterObjectName + "\" in the scene");
        }
        Updater = clocks.GetComponent<RampUpdater>();
    }

    // Adds an animation of one frame with a quad of its own, which becomes the
    // shown quad. The first argument is not used. Answers 0.
    public int AddAnimation(int unused, SpriteFrame frame, int mode)
    {
        SpriteAnimation animation = new SpriteAnimation();
        animation.Frames.Add(frame);
        animation.Mode = mode;
        animation.FrameCount = 1;
        Animations.Add(animation);
        ShownQuad = AddQuad(frame, 0f);
        return 0;
    }

    public void AddFrame(int index, SpriteFrame frame)
    {
        SpriteAnimation animation = Animations[index];
        animation.Frames.Add(frame);
        animation.FrameCount = animation.Frames.Count;
    }

    // An earlier clock keeps running in the updater; without an updater the
    // animator reports it once and stays stopped.
    public void Play(int index, float speed)
    {
        SpriteAnimation animation = Animations[index];
        if (Updater == null)
        {
            if (!reportedNoUpdater)
            {
                reportedNoUpdater = true;
                Debug.LogError("Sprite animator '" + gameObject.name + "' cannot play: \"" +
                               FrameworkNames.UpdaterObjectName + "\" has no " + FrameworkNames.UpdaterComponentName);
            }
            return;
        }
        Current = animation;
        Position = 0f;
        Clock = Updater.CreateRamp(0f, ClockEnd, speed);
        LastClock = 0f;
    }

    public void Stop()
    {
        Current = null;
        if (Updater != null && Clock != null)
            Updater.Remove(Clock);
    }

    // Once a frame while playing: the position follows the clock's progress.
    public void Advance()
    {
        if (Current == null)
            return;
        Position += Clock.Value - LastClock;
        LastClock = Clock.Value;
        int last = Current.FrameCount - 1;
        if (Current.Mode == 0)
            Position = Math.Min(Position, last);
        else if (Current.Mode == 1 && last > 0)
            Position = Position - (float)Math.Floor(Position / last) * last;
        // Mode 1 of one frame, and other modes past the end, show a frame that
        // exists: the first, or the last.
        int shown = (int)Position;
        if (Current.Mode == 1 && last <= 0)
            shown = 0;
        shown = Math.Max(0, Math.Min(shown, last));
        ShownQuad.frame = Current.Frames[shown];
        RebuildMesh();
    }
}

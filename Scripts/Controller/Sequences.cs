using System.Collections;
using ZorvaEngine;

// A timed sequence of the controller: the routine shape of every controller
// coroutine around a body written as an iterator. The body keeps what it
// needs between steps in the sequence's own fields.
public abstract class ControllerSequence : ControllerRoutine
{
    public static readonly Quaternion Identity = new Quaternion(0f, 0f, 0f, 1f);

    IEnumerator body;

    protected abstract IEnumerator Run();

    protected override bool Step(int resumeAt)
    {
        if (resumeAt < 0)
            return false;
        if (body == null)
            body = Run();
        if (!body.MoveNext())
        {
            current = null;
            return false;
        }
        current = body.Current;
        state = 1;
        return true;
    }

    protected static WaitForSeconds Wait(float seconds)
    {
        return new WaitForSeconds(seconds);
    }
}

// What the sequences share on the controller.
public partial class GameController
{
    // The info card on show, and the cards started while it is: each waits
    // for its turn before it takes the pause.
    public InfoCardSequence shownCard;
    public System.Collections.Generic.List<InfoCardSequence> waitingCards =
        new System.Collections.Generic.List<InfoCardSequence>();

    // Starts a sequence as the controller's own coroutine.
    public Coroutine RunSequence(IEnumerator sequence)
    {
        return StartRoutine(sequence);
    }

    // A copy of the library's prefab at the position, or null, logged with the
    // prefab's name, when there is no such prefab or the copy is not a game
    // object.
    public GameObject CopyEffectPrefab(string prefabName, Vector3 position, Quaternion rotation)
    {
        GameObject prefab = resources == null ? null : resources.GetPrefab(prefabName);
        GameObject copy = prefab == null ? null : Object.Instantiate(prefab, position, rotation) as GameObject;
        if (copy == null)
            Debug.Log(GameNames.MissingPrefabLogText + prefabName);
        return copy;
    }

    // The clip range of the camera on the named object; an overlay camera
    // shows its layer at 50 to 450 and nothing at 0 to 0.01.
    public virtual void SetClipRange(string cameraObjectName, float near, float far)
    {
        GameObject holder = GameObject.Find(cameraObjectName);
        Camera camera = holder != null ? holder.camera : null;
        if (camera == null)
        {
            Debug.Log(GameNames.MissingSceneObjectLogPrefix + cameraObjectName);
            return;
        }
        camera.nearClipPlane = near;
        camera.farClipPlane = far;
    }

    public virtual void SetLightLevel(Light light, float intensity)
    {
        light.intensity = intensity;
    }

    public Texture LibraryTexture(string name)
    {
        return resources.GetTexture(name);
    }
}

// ---- Particle effects: a prefab copy that emits, lingers and goes ----

public abstract class EmitterSequence : ControllerSequence
{
    public Vector3 position, positionArgument;
    public GameObject effect;

    protected abstract string PrefabName { get; }
    // Below 0: the prefab's own layer.
    protected abstract int Layer { get; }
    protected abstract float EmitTime { get; }
    protected abstract float LingerTime { get; }

    protected virtual Quaternion Rotation()
    {
        return Identity;
    }

    protected override IEnumerator Run()
    {
        effect = owner.CopyEffectPrefab(PrefabName, position, Rotation());
        if (effect == null)
            yield break;
        if (Layer >= 0)
            effect.layer = Layer;
        ParticleEmitter emitter = effect.particleEmitter;
        if (emitter != null)
            emitter.emit = true;
        yield return Wait(EmitTime);
        if (emitter != null)
            emitter.emit = false;
        yield return Wait(LingerTime);
        Object.Destroy(effect);
    }
}

public class SmokePuffSequence : EmitterSequence
{
    protected override string PrefabName { get { return GameNames.SmokePuffPrefabName; } }
    protected override int Layer { get { return -1; } }
    protected override float EmitTime { get { return 0.25f; } }
    protected override float LingerTime { get { return 0.5f; } }
}

public class ImpactPuffSequence : EmitterSequence
{
    protected override string PrefabName { get { return GameNames.ImpactPuffPrefabName; } }
    protected override int Layer { get { return 8; } }
    protected override float EmitTime { get { return 0.5f; } }
    protected override float LingerTime { get { return 0.5f; } }
}

public class LongPuffSequence : EmitterSequence
{
    protected override string PrefabName { get { return GameNames.LongPuffPrefabName; } }
    protected override int Layer { get { return 8; } }
    protected override float EmitTime { get { return 2f; } }
    protected override float LingerTime { get { return 5f; } }
}

// Placed at the point, facing away from the source, level with the ground.
public class DirectedFlashSequence : EmitterSequence
{
    public Vector3 source, sourceArgument;

    protected override string PrefabName { get { return GameNames.DirectedFlashPrefabName; } }
    protected override int Layer { get { return 19; } }
    protected override float EmitTime { get { return 0.05f; } }
    protected override float LingerTime { get { return 0.3f; } }

    protected override Quaternion Rotation()
    {
        return Quaternion.LookRotation(new Vector3(position.x, 0f, position.z) - new Vector3(source.x, 0f, source.z));
    }
}

// A piece thrown upwards from below the point, slowed and pulled down each
// step; the velocity is a displacement per step.
public abstract class DebrisFlightSequence : ControllerSequence
{
    public Vector3 position, positionArgument;
    public Vector3 velocity;
    public int stepCount, step;
    public GameObject effect;

    protected abstract string PrefabName { get; }
    protected abstract float MinSpeed { get; }
    protected abstract float MaxSpeed { get; }
    protected abstract int MinSteps { get; }
    // Excluded.
    protected abstract int MaxSteps { get; }
    protected abstract float Damping { get; }
    protected abstract float Fall { get; }

    // The waits a flight yields, made once for every flight: the engine reads
    // the seconds when a step yields them and nothing changes them after.
    static readonly WaitForSeconds StepWait = Wait(0.0333333f);
    static readonly WaitForSeconds LingerWait = Wait(0.5f);

    protected override IEnumerator Run()
    {
        position.y -= 15f;
        velocity = Random.onUnitSphere * Random.Range(MinSpeed, MaxSpeed);
        velocity.y = Mathf.Abs(velocity.y);
        effect = owner.CopyEffectPrefab(PrefabName, position, Identity);
        if (effect == null)
            yield break;
        effect.layer = 19;
        ParticleEmitter emitter = effect.particleEmitter;
        if (emitter != null)
            emitter.emit = true;
        stepCount = Random.Range(MinSteps, MaxSteps);
        Transform moved = effect.transform;
        float damping = Damping, fall = Fall;
        for (step = 0; step < stepCount; ++step)
        {
            moved.Translate(velocity);
            yield return StepWait;
            velocity *= damping;
            velocity.y -= fall;
        }
        if (emitter != null)
            emitter.emit = false;
        yield return LingerWait;
        Object.Destroy(effect);
    }
}

public class DebrisSequence : DebrisFlightSequence
{
    protected override string PrefabName { get { return GameNames.DebrisPrefabName; } }
    protected override float MinSpeed { get { return 5f; } }
    protected override float MaxSpeed { get { return 10f; } }
    protected override int MinSteps { get { return 15; } }
    protected override int MaxSteps { get { return 30; } }
    protected override float Damping { get { return 0.9f; } }
    protected override float Fall { get { return 0.1f; } }
}

public class SlowDebrisSequence : DebrisFlightSequence
{
    protected override string PrefabName { get { return GameNames.SlowDebrisPrefabName; } }
    protected override float MinSpeed { get { return 2f; } }
    protected override float MaxSpeed { get { return 5f; } }
    protected override int MinSteps { get { return 7; } }
    protected override int MaxSteps { get { return 15; } }
    protected override float Damping { get { return 0.95f; } }
    protected override float Fall { get { return 0.05f; } }
}

// ---- Whole-view effects ----

// Jolts the controller object's camera up and down around its rest position
// while a clock runs, the amplitude dying away by a tenth a step.
public class CameraShakeSequence : ControllerSequence
{
    public float amplitude, amplitudeArgument;
    public Transform cameraTransform;
    public ValueRamp clock;
    public int counter;
    public float offset;

    protected override IEnumerator Run()
    {
        cameraTransform = GameObject.Find(GameNames.ControllerObjectName).camera.transform;
        clock = owner.rampUpdater.CreateRamp(0f, 53f, 30f);
        counter = 0;
        while (clock.IsRunning())
        {
            offset = Random.Range(0f, owner.shakeAmplitude);
            ++counter;
            if (counter % 2 == 0)
                offset = -offset;
            Vector3 rest = owner.cameraStartPosition;
            cameraTransform.localPosition = new Vector3(rest.x, rest.y + offset * amplitude, rest.z);
            yield return Wait(0.03f);
            amplitude *= 0.9f;
        }
        cameraTransform.localPosition = owner.cameraStartPosition;
        owner.rampUpdater.Remove(clock);
    }
}

// Shows the material's texture whole for one short moment.
public class MaterialFlashSequence : ControllerSequence
{
    public Material material, materialArgument;

    protected override IEnumerator Run()
    {
        material.mainTextureScale = new Vector2(1f, 1f);
        yield return Wait(0.03f);
        material.mainTextureScale = new Vector2(0f, 0f);
    }
}

// Steps the level light through the flicker table from a random start, then
// back to the level's base intensity.
public class LightFlickerSequence : ControllerSequence
{
    public Light light;
    public int start;
    public int index;

    protected override IEnumerator Run()
    {
        GameObject holder = GameObject.Find(GameNames.LevelLightName);
        light = holder == null ? null : holder.GetComponent(GameNames.LightTypeName) as Light;
        if (light == null)
        {
            Debug.Log(GameNames.NoLightLogText + GameNames.LevelLightName);
            yield break;
        }
        start = Random.Range(0, 10);
        if (start < 3)
            owner.PlaySound(owner.resources.GetAudioClip(GameNames.FlickerSoundName));
        float[] table = owner.lightFlicker;
        for (index = start; index < table.Length; ++index)
        {
            owner.SetLightLevel(light, table[index]);
            yield return Wait(0.05f);
        }
        owner.SetLightLevel(light, owner.lightIntensity);
    }
}

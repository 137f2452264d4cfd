using System.Collections.Generic;
using System.Globalization;
using ZorvaEngine;

// Finds a component by its object's name and its type name, as
// GameObject.Find and GetComponent do, and keeps it: a wave makes its
// characters in one frame, and each would search the whole scene for the same
// statistics, controller and library. A kept component is used while it lives,
// is active and keeps its object's name; otherwise the scene is searched again.
public static class SceneLookup
{
    static readonly Dictionary<string, Component> kept = new Dictionary<string, Component>();

    public static Component Find(string objectName, string typeName)
    {
        string key = objectName + "\n" + typeName;
        Component component;
        if (kept.TryGetValue(key, out component) && component != null && component.gameObject.active &&
            component.gameObject.name == objectName)
            return component;
        GameObject holder = GameObject.Find(objectName);
        component = holder != null ? holder.GetComponent(typeName) : null;
        if (component != null)
            kept[key] = component;
        else
            kept.Remove(key);
        return component;
    }
}

// A ground polygon (boxed Vector3 vertices, x and z used) or a small record
// of values, with a kind number.
public class HitArea
{
    public List<object> points = new List<object>();
    public int kind;
}

// Where a kind finds its animated body and its skin under the model, and the
// names of its walk and death clips: a names-table entry of five texts.
public class CharacterLook
{
    public readonly string BodySuffix, SkinSuffix, SkinSuffixAlt, WalkClip, DeathClip;

    public CharacterLook(string[] texts)
    {
        BodySuffix = texts[0];
        SkinSuffix = texts[1];
        SkinSuffixAlt = texts[2];
        WalkClip = texts[3];
        DeathClip = texts[4];
    }
}

// The enemy base and the plainest kind: appears after its spawn delay on one
// of the level's paths, walks it, and either gets through or is killed. A
// plain object stepped once a frame by the game flow; it drives the objects
// the spawner gives it and owns none of its own.
//
// Calling order: constructor, AttachModel, spawnDelay, paths, StartOnPath,
// SetGroundCollider, speed factors, health and kill points, then Update once
// a frame until finished.
public class EntityBase : IRampWaiter
{
    static readonly bool[] BlinkData = {
        false, true, false, true, false, false, true, false, false,
        true, false, false, false, true, false, false, false, false,
    };
    const float GroundRayLength = float.PositiveInfinity;
    static readonly CharacterLook BaseLook = new CharacterLook(GameNames.EntityLook);

    public string name;
    public List<PointSet> paths;
    public PointSet currentPath;
    public GameObject model;
    public SpriteBatch labelBatch;
    public GameObject body;
    public GameObject skin;
    public bool[] blinkPattern;
    public PlayerStats stats;
    public GameObject marker;
    public Collider groundCollider;
    public ValueRamp spawnRamp;
    public ValueRamp timerRamp;
    public ValueRamp slowRamp;
    public GameController controller;
    public ResourceLibrary library;
    public Material skinMaterial;
    public List<HitArea> hitAreas;
    public int hitGate;
    public int killPoints;
    public bool activated;
    public float speedFactor;
    public float baseSpeedFactor;
    public float pathPosition;
    public float spawnDelay;
    public float maxHealth;
    public float health;
    public bool finished;
    // Beside finished, which the flow's removal walk reads every frame, so
    // that its update walk's look at an entity waiting unseen (WaitsUnseen)
    // costs no other memory.
    bool waitingUnseen;
    public bool appeared;
    public bool armoured;
    public int state;
    public int stateStep;
    public int blinkIndex;
    public float labelTimer;
    public int healthFrame;
    public float animationSpeed;
    public float savedAnimationSpeed;
    public float colliderRadius;
    public float groundProbeHeight;
    public float groundProbeHeightAfterHit;
    public int pathIndex;

    // The parts' components, looked up once: an update touches them several times.
    Transform modelTransform, labelTransform, markerTransform;
    Renderer skinRenderer, labelRenderer;
    bool labelShown = true;

    // An entity that waits unseen starts its looped walk when it appears: a
    // long wave's hidden figures are then neither sampled nor move their
    // bodies' colliders every frame, and nothing of a hidden pose is seen.
    Animation waitingLoop;
    string waitingClip;

    // The spawn ramp that the last update found the entity waiting on, unseen
    // (waitingUnseen), or null. Only an update shows an entity and only its
    // start sets its spawn ramp, so until the ramp has reached its target or
    // was written (the ramp tells the entity of either, RampUpdater.WaitFor)
    // each update would again find the entity waiting and do nothing else;
    // the flow passes it by meanwhile, and a long wave's entries that have
    // not appeared cost a frame no call and no look at their ramps.
    ValueRamp unseenWait;

    public bool WaitsUnseen
    {
        get { return waitingUnseen; }
    }

    void IRampWaiter.RampArrived(ValueRamp ramp)
    {
        if (unseenWait != ramp)
            return;
        unseenWait = null;
        waitingUnseen = false;
    }

    // The spawn ramp of a start: a new ramp from 0 to the spawn delay at 1 per
    // second, of the game controller's ramp updater.
    protected void StartSpawnRamp()
    {
        unseenWait = null;
        waitingUnseen = false;
        spawnRamp = controller.rampUpdater.CreateRamp(0f, spawnDelay, 1f);
    }

    public EntityBase(string name)
    {
        paths = new List<PointSet>();
        hitAreas = new List<HitArea>();
        blinkPattern = (bool[])BlinkData.Clone();
        hitGate = 10;
        speedFactor = 1f;
        baseSpeedFactor = 1f;
        maxHealth = 7f;
        health = 7f;
        state = 1;
        animationSpeed = 1f;
        savedAnimationSpeed = 1f;
        colliderRadius = 0.0805f;
        groundProbeHeight = 50f;
        groundProbeHeightAfterHit = 5f;
        this.name = name;
        stats = FindComponent(GameNames.PlayerStatsName, GameNames.PlayerStatsName) as PlayerStats;
        controller = FindComponent(GameNames.ControllerObjectName, GameNames.GameControllerTypeName)
            as GameController;
    }

    protected static Component FindComponent(string objectName, string typeName)
    {
        return SceneLookup.Find(objectName, typeName);
    }

    // The target point that the second group of kinds turns to and fires at.
    protected static Transform FindTargetPoint()
    {
        GameObject point = GameObject.Find(GameNames.TargetPointName);
        return point != null ? point.transform : null;
    }

    // The body, skin and clips this kind uses; kinds with their own give theirs.
    protected virtual CharacterLook Look
    {
        get { return BaseLook; }
    }

    public void AttachModel(GameObject model, SpriteBatch labelBatch, GameObject marker)
    {
        library = FindComponent(GameNames.ResourceLibraryObjectName, GameNames.ResourceLibraryTypeName)
            as ResourceLibrary;
        this.model = model;
        this.labelBatch = labelBatch;
        if (model != null)
            model.name = name;
        if (labelBatch != null)
            labelBatch.gameObject.name = name + GameNames.EntityLabelSuffix;
        this.marker = marker;
        modelTransform = model != null ? model.transform : null;
        labelTransform = labelBatch != null ? labelBatch.gameObject.transform : null;
        labelRenderer = labelBatch != null ? labelBatch.gameObject.renderer : null;
        markerTransform = marker != null ? marker.transform : null;
    }

    public void SetGroundCollider(Collider ground)
    {
        groundCollider = ground;
    }

    public void SetAnimationSpeed(float tenths)
    {
        animationSpeed = tenths / 10f;
        Animation animation = body != null ? body.animation : null;
        if (animation == null)
            return;
        foreach (AnimationState clip in animation)
            clip.speed = animationSpeed;
    }

    public void PauseAnimations()
    {
        savedAnimationSpeed = animationSpeed * 10f;
        SetAnimationSpeed(0f);
    }

    public void ResumeAnimations()
    {
        SetAnimationSpeed(savedAnimationSpeed);
    }

    // ---- The five overridable operations, in slot order.

    public virtual void TakeDamage(float amount)
    {
        if (ApplyHit(amount))
        {
            if (controller != null)
                controller.OnEnemyKilled(killPoints);
            StartDying();
        }
    }

    public virtual void Update()
    {
        if (!AppearWhenDue(true))
            return;
        FadeLabel();
        EndSlowWhenDue();
        PreStateUpdate();
        if (finished)
            return;
        if (state == 1)
        {
            if (!AdvanceOnPath(float.PositiveInfinity))
            {
                GetThrough();
                SnapToGround();
            }
        }
        else if (state == 13)
            UpdateDying(true);
        PostStateUpdate();
    }

    public virtual void PostStateUpdate()
    {
    }

    public virtual void PreStateUpdate()
    {
    }

    public virtual void StartOnPath(int pathIndex)
    {
        StartWithLook(pathIndex, Look);
    }

    // ---- Steps the kinds share.

    // A start path outside the list leaves nothing to walk: the entity is
    // finished at once and counted as resolved, so the wave can still end.
    protected bool CheckStartPath(int index)
    {
        if (index >= 0 && index < paths.Count)
            return true;
        string text = string.Format(CultureInfo.InvariantCulture, GameNames.StartPathErrorFormat, index, name,
                                    paths.Count);
        if (stats != null)
            stats.DebugLog(text);
        Debug.LogError(text);
        Debug.Break();
        finished = true;
        if (stats != null)
            stats.WaveDeaths += 1;
        return false;
    }

    protected void StartWithLook(int index, CharacterLook look)
    {
        if (!CheckStartPath(index))
            return;
        pathIndex = index;
        StartSpawnRamp();
        CopyPath(index);
        if (model != null)
        {
            body = FindPart(look.BodySuffix) ?? model;
            skin = FindPart(look.SkinSuffix) ?? FindPart(look.SkinSuffixAlt);
            skinRenderer = skin != null ? skin.renderer : null;
            if (skinRenderer != null)
                skinMaterial = skinRenderer.material;
            Animation animation = LoopAnimation();
            if (animation != null)
            {
                animation.wrapMode = WrapMode.Loop;
                waitingLoop = animation;
                waitingClip = look.WalkClip;
            }
            SetCapsule(0f, 0f);
        }
        ShowRenderer(skin, false);
        ShowLabel(false);
        ShowMarker(false);
    }

    // The animation that plays the looped walk clip: the body's, unless a kind
    // animates another part.
    protected virtual Animation LoopAnimation()
    {
        return body.animation;
    }

    // The object named the model's name followed by the suffix ("/" and a
    // child's path): looked up under the model itself rather than in the
    // whole scene, which gives the same object for a model of its own name.
    protected GameObject FindPart(string suffix)
    {
        if (!suffix.StartsWith("/"))
            return GameObject.Find(model.name + suffix);
        Transform part = model.transform.Find(suffix.Substring(1));
        return part != null ? part.gameObject : null;
    }

    void CopyPath(int index)
    {
        PointSet source = paths[index];
        PointSet copy = new PointSet(GameNames.PathCopyName);
        copy.Points.AddRange(source.Points);
        copy.SpeedScale = source.SpeedScale;
        copy.BuildPath();
        currentPath = copy;
        pathPosition = 0f;
    }

    public void SwitchPath(int index)
    {
        if (index < 0 || index >= paths.Count)
        {
            string text = string.Format(CultureInfo.InvariantCulture, GameNames.SwitchPathErrorFormat, index, name,
                                        paths.Count);
            Debug.LogError(text);
            return;
        }
        CopyPath(index);
    }

    protected static void ShowRenderer(GameObject target, bool shown)
    {
        if (target != null && target.renderer != null)
            target.renderer.enabled = shown;
    }

    // The marker answers rays only while it shows: hidden (before the figure
    // appears, once it is down) it moves to the layer that rays pass by, so
    // neither a touch nor a shot stops at a figure that is not there.
    protected void ShowMarker(bool shown)
    {
        ShowRenderer(marker, shown);
        if (marker != null)
            marker.layer = shown ? CharacterLinks.ShotLayer : CharacterLinks.RayPassLayer;
    }

    protected static bool RendererShown(GameObject target)
    {
        return target != null && target.renderer != null && target.renderer.enabled;
    }

    // The label's renderer is switched only by this, so its last state is known.
    protected void ShowLabel(bool shown)
    {
        if (labelBatch == null || (shown == labelShown && labelRenderer != null))
            return;
        labelShown = shown;
        ShowRenderer(labelBatch.gameObject, shown);
    }

    protected void SetCapsule(float radius, float height)
    {
        if (body == null)
            return;
        CapsuleCollider capsule = body.GetComponent(GameNames.CapsuleColliderTypeName) as CapsuleCollider;
        if (capsule == null)
            return;
        capsule.radius = radius;
        capsule.height = height;
    }

    // An update's first test: hidden (for a kind that shows nothing, always)
    // and the spawn ramp still running (ValueRamp.IsRunning). The entity then
    // waits unseen, unless the ramp reports its arrival in this very call.
    protected bool WaitingForSpawn(bool hidden)
    {
        unseenWait = null;
        waitingUnseen = false;
        if (!hidden || !spawnRamp.IsRunning())
            return false;
        if (spawnRamp.Value != spawnRamp.Target)
        {
            unseenWait = spawnRamp;
            waitingUnseen = true;
            controller.rampUpdater.WaitFor(spawnRamp, this);
        }
        return true;
    }

    // Update's first two steps: false while the entity waits for its delay
    // (or was never started); on the first update after it, the entity comes
    // into view.
    protected bool AppearWhenDue(bool logAppearance)
    {
        if (spawnRamp == null)
            return false;
        bool hidden = skinRenderer != null ? !skinRenderer.enabled : !RendererShown(skin);
        if (WaitingForSpawn(hidden))
            return false;
        if (hidden && state == 1)
        {
            controller.rampUpdater.Remove(spawnRamp);
            stats.OnFieldCount += 1;
            if (logAppearance)
                stats.DebugLog(GameNames.AppearanceLogPrefix + pathIndex.ToString(CultureInfo.InvariantCulture));
            ShowRenderer(skin, true);
            ShowLabel(true);
            ShowMarker(true);
            appeared = true;
            SetCapsule(colliderRadius, 200f);
            WakeLoopAnimation();
            SetAnimationSpeed(speedFactor);
            timerRamp = controller.rampUpdater.CreateRamp(0f, 1f, 0.03f);
        }
        return true;
    }

    protected void WakeLoopAnimation()
    {
        Animation animation = waitingLoop;
        waitingLoop = null;
        if (animation != null)
            animation.Play(waitingClip, PlayMode.StopAll);
    }

    protected void FadeLabel()
    {
        if (labelBatch == null)
            return;
        if (labelTimer > 0f)
        {
            ShowLabel(true);
            labelTimer -= 0.03f;
            if (labelBatch.quads.Count > 0)
                labelBatch.quads[0].SetAlpha(labelTimer);
        }
        else
            ShowLabel(false);
    }

    protected void EndSlowWhenDue()
    {
        if (slowRamp == null || !slowRamp.IsAtTarget())
            return;
        controller.rampUpdater.Remove(slowRamp);
        slowRamp = null;
        if (skin != null && skin.renderer != null)
            skin.renderer.material = skinMaterial;
        speedFactor = baseSpeedFactor;
    }

    void GetThrough()
    {
        state = 0;
        finished = true;
        controller.gameObject.SendMessage(GameNames.GotThroughMessageName);
        stats.OnFieldCount -= 1;
    }

    protected void SnapToGround()
    {
        if (groundCollider == null || model == null)
            return;
        Transform t = modelTransform != null ? modelTransform : model.transform;
        Vector3 p = t.localPosition;
        if (GroundUnder(ref p))
            t.localPosition = p;
    }

    // Puts p one unit above the ground under it; false, p unchanged, when the
    // ground is not there.
    bool GroundUnder(ref Vector3 p)
    {
        Vector3 from = p + new Vector3(0f, groundProbeHeight, 0f);
        RaycastHit hit;
        if (!groundCollider.Raycast(new Ray(from, new Vector3(0f, -1f, 0f)), out hit, GroundRayLength))
            return false;
        groundProbeHeight = groundProbeHeightAfterHit;
        p = new Vector3(p.x, hit.point.y + 1f, p.z);
        return true;
    }

    // The ground under the point, probed from groundProbeHeight above it.
    protected bool ProbeGround(Vector3 p, out RaycastHit hit)
    {
        hit = new RaycastHit();
        if (groundCollider == null)
            return false;
        Vector3 from = p + new Vector3(0f, groundProbeHeight, 0f);
        if (!groundCollider.Raycast(new Ray(from, new Vector3(0f, -1f, 0f)), out hit, GroundRayLength))
            return false;
        groundProbeHeight = groundProbeHeightAfterHit;
        return true;
    }

    // The dying state's three steps: the death clip, the blink-out, the end.
    protected void UpdateDying(bool scores)
    {
        if (stateStep == 0)
        {
            if (DeathClipPlaying())
                return;
            stateStep = 1;
            if (scores)
                controller.AddKillScore(model.transform.position, killPoints);
            blinkIndex = 0;
        }
        else if (stateStep == 1)
        {
            ShowBlink(blinkPattern[blinkIndex]);
            blinkIndex += 1;
            if (blinkIndex >= blinkPattern.Length)
                stateStep = 2;
        }
        else if (stateStep == 2)
        {
            if (scores)
                stats.AddKillBonus(pathPosition);
            finished = true;
            stats.OnFieldCount -= 1;
        }
    }

    // One frame of the blink-out.
    protected virtual void ShowBlink(bool shown)
    {
        ShowRenderer(skin, shown);
    }

    protected virtual bool DeathClipPlaying()
    {
        Animation animation = body != null ? body.animation : null;
        return animation != null && animation.IsPlaying(Look.DeathClip);
    }

    public bool AdvanceOnPath()
    {
        return AdvanceOnPath(float.NegativeInfinity);
    }

    // AdvanceOnPath followed by SnapToGround when the walk goes on and ends
    // short of snapBefore on the path: the model is placed once, on the ground.
    protected bool AdvanceOnPath(float snapBefore)
    {
        SplinePath path = currentPath.Path;
        Transform t = modelTransform != null ? modelTransform : model.transform;
        float stepLength = currentPath.SpeedScale * speedFactor;
        float walked = 0f;
        float y = t.localPosition.y;
        float sample = 0.000001f * stats.PathStepScale;
        Vector3 previous = path.PointAt(pathPosition);
        previous.y = y;
        Vector3 start = previous;
        while (pathPosition < 1f && walked < stepLength)
        {
            // A sample too small to move the position on (or not a number)
            // would loop for ever: the walk stops for this frame instead.
            float moved = pathPosition + sample;
            if (!(moved > pathPosition))
                break;
            pathPosition = moved;
            Vector3 next = path.PointAt(pathPosition);
            next.y = y;
            float dx = next.x - previous.x, dz = next.z - previous.z;
            walked += Mathf.Sqrt(dx * dx + dz * dz);
            previous = next;
        }
        if (pathPosition >= 0.9f)
            return false;
        Vector3 placed = previous;
        if (pathPosition < snapBefore && groundCollider != null)
            GroundUnder(ref placed);
        t.localPosition = placed;
        if (labelBatch != null)
            (labelTransform != null ? labelTransform : labelBatch.gameObject.transform).localPosition =
                previous + new Vector3(0f, 27f, 0f);
        Transform markerT = markerTransform != null ? markerTransform : (marker != null ? marker.transform : null);
        if (markerT != null)
            markerT.localPosition = previous + new Vector3(0f, 4f, 0f);
        Vector3 direction = previous - start;
        Vector3 turn;
        // No step, no heading to turn to.
        if (direction.x != 0f || direction.z != 0f)
        {
            Quaternion turned = Quaternion.Slerp(t.rotation, Quaternion.LookRotation(direction), 0.1f);
            // Tilt and roll dropped: only the heading stays.
            turn = new Vector3(0f, turned.eulerAngles.y, 0f);
            t.rotation = Quaternion.Euler(turn);
        }
        else
            turn = t.eulerAngles;
        if (markerT != null)
            markerT.eulerAngles = new Vector3(-90f, turn.y, turn.z);
        return true;
    }

    // Health and the label of a hit; true when this hit killed. A negative
    // amount slows instead.
    protected bool ApplyHit(float amount)
    {
        float before = health;
        if (amount < 0f)
        {
            Slow();
            return false;
        }
        health -= amount;
        if (health > 0f)
            ShowHealthLabel();
        return before > 0f && health <= 0f;
    }

    void Slow()
    {
        if (skin != null && skin.renderer != null && stats != null)
            skin.renderer.material = stats.SlowMaterial;
        if (slowRamp != null)
            controller.rampUpdater.Remove(slowRamp);
        slowRamp = controller.rampUpdater.CreateRamp(0f, 3f, 1f);
        speedFactor = baseSpeedFactor / 2f;
    }

    protected void ShowHealthLabel()
    {
        int frame = (int)(28f * health / maxHealth);
        healthFrame = frame < 0 ? 0 : (frame > 26 ? 26 : frame);
        SpriteAtlas146 atlas = labelBatch as SpriteAtlas146;
        if (atlas != null && atlas.quads.Count > 0)
        {
            atlas.AssignFrame(atlas.quads[0], atlas.Frames[37 + healthFrame]);
            atlas.RebuildMesh();
        }
        labelTimer = 1f;
    }

    protected void StartDying()
    {
        StartDying(Look.DeathClip);
    }

    protected void StartDying(string deathClip)
    {
        // The death clip would stop a walk that had not started.
        waitingLoop = null;
        if (labelBatch != null)
            labelBatch.HideAllQuads();
        Animation animation = body != null ? body.animation : null;
        if (animation != null)
        {
            animation.wrapMode = WrapMode.Once;
            animation.Play(deathClip);
            animation.Rewind(deathClip);
        }
        ShowMarker(false);
        SetCapsule(0f, 0f);
        state = 13;
        ShowLabel(false);
        stateStep = 0;
    }

    public bool ContainsGroundPoint(float x, float y, float z)
    {
        foreach (HitArea area in hitAreas)
            if (PointInPolygon(area.points, x, z))
                return true;
        return false;
    }

    public static bool PointInPolygon(List<object> vertices, float x, float z)
    {
        int count = vertices.Count;
        if (count < 3)
            return false;
        bool inside = false;
        for (int i = 0; i < count; ++i)
        {
            Vector3 a = (Vector3)vertices[i];
            Vector3 b = (Vector3)vertices[(i + 1) % count];
            bool spans = (a.z <= z && z < b.z) || (b.z <= z && z < a.z);
            if (spans && x < a.x + (b.x - a.x) * (z - a.z) / (b.z - a.z))
                inside = !inside;
        }
        return inside;
    }
}

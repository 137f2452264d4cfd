using System.Collections.Generic;
using System.Globalization;
using ZorvaEngine;

// What the fighting kinds share: sounds from the library, the marker's lift,
// timers, facing the target, and their shots.
public static class FightingSupport
{
    public const float LongRay = float.PositiveInfinity;

    public static void PlaySound(EntityBase e, string clipName)
    {
        if (e.controller == null || e.library == null)
            return;
        AudioClip clip = e.library.GetAudioClip(clipName);
        if (clip != null)
            e.controller.PlaySound(clip);
    }

    // The marker rides a little above and ahead of the figure, along its own axes.
    public static void LiftMarker(EntityBase e)
    {
        if (e.marker != null)
            e.marker.transform.Translate(new Vector3(0f, 5f, 5f));
    }

    public static void Restart(ValueRamp ramp, float value, float target)
    {
        ramp.Value = value;
        ramp.Target = target;
        ramp.ArrivalReported = false;
    }

    // A ramp that replaces another: the old one leaves the updater.
    public static ValueRamp Replace(EntityBase e, ValueRamp old, float start, float target, float speed)
    {
        if (old != null)
            e.controller.rampUpdater.Remove(old);
        return e.controller.rampUpdater.CreateRamp(start, target, speed);
    }

    // Turns the model to face the point, keeping only its heading.
    public static void Face(Transform t, Vector3 point)
    {
        Vector3 d = point - t.position;
        if (d.sqrMagnitude <= 0f)
            return;
        t.rotation = Quaternion.LookRotation(d);
        t.eulerAngles = new Vector3(0f, t.eulerAngles.y, 0f);
    }

    public static void Send(EntityBase e, string message)
    {
        if (e.controller != null)
            e.controller.gameObject.SendMessage(message);
    }

    public static void Send(EntityBase e, string message, object value)
    {
        if (e.controller != null)
            e.controller.gameObject.SendMessage(message, value);
    }

    // An enemy bullet of the given prefab at the start, turned along its flight.
    public static Projectile FireBullet(EntityBase e, string prefab, Vector3 start, Vector3 velocity, float damage,
                                        float yawTurn, bool scaled)
    {
        GameObject shot = (GameObject)Object.Instantiate(e.library.GetPrefab(prefab), start,
                                                         Quaternion.GetIdentityRotation());
        Transform t = shot.transform;
        if (velocity.sqrMagnitude > 0f)
            t.rotation = Quaternion.LookRotation(velocity.normalized);
        t.eulerAngles = new Vector3(0f, t.eulerAngles.y + yawTurn, 90f);
        if (scaled)
            t.localScale = new Vector3(50f, 50f, 50f);
        shot.layer = CharacterLinks.ShotLayer;
        shot.tag = GameNames.CharacterTag;
        return new Projectile(shot, start, velocity, damage, ShotKind.EnemyShot);
    }

    // Steps every bullet, then drops the finished ones, last first.
    public static void StepShots(GameController owner, List<Projectile> shots)
    {
        for (int i = 0; i < shots.Count; ++i)
            shots[i].Step();
        for (int i = shots.Count - 1; i >= 0; --i)
            if (shots[i].done)
            {
                owner.DestroyObject(shots[i].shotObject);
                shots.RemoveAt(i);
            }
    }

    // A label of the shared character atlas as the spawner makes it, showing
    // the first health-bar frame, transparent until a hit.
    public static SpriteAtlas146 NewLabel(EntityBase e)
    {
        SpriteAtlas146 label = new SpriteAtlas146(GameNames.LabelBatchName,
                                                  e.library.GetTexture(GameNames.HudTextureName),
                                                  e.stats.LabelMaterial, 0f, 0f, 380f, 19);
        label.gameObject.transform.localScale = new Vector3(0.5f, 0.5f, 0.5f);
        label.gameObject.tag = GameNames.CharacterTag;
        HUDQuad quad = label.AddQuad(label.Frames[37], 0f);
        quad.SetPosition(0f, 0f);
        quad.SetVisible(true);
        quad.SetColor(1f, 1f, 1f, 0f);
        return label;
    }

    public static GameObject NewMarker(EntityBase e, Vector3 scale)
    {
        GameObject marker = (GameObject)Object.Instantiate(e.library.GetPrefab(GameNames.MarkerPrefabName),
                                                           Vector3.zero, Quaternion.GetIdentityRotation());
        marker.layer = 8;
        marker.tag = GameNames.CharacterTag;
        marker.transform.eulerAngles = new Vector3(-90f, 0f, 0f);
        marker.transform.localScale = scale;
        return marker;
    }

    public static GameObject NewModel(EntityBase e, int kind)
    {
        GameObject model = (GameObject)Object.Instantiate(e.library.GetPrefab(GameNames.KindModelPrefabs[kind]),
                                                          Vector3.zero, Quaternion.GetIdentityRotation());
        model.tag = GameNames.CharacterTag;
        return model;
    }
}

// Walks in, strikes the player, walks out on the second path and back on the
// third, striking at each end, until it is killed.
public class Raider : EntityBase
{
    static readonly CharacterLook KindLook = new CharacterLook(GameNames.RaiderLook);

    public ValueRamp attackRamp;

    public Raider(string name) : base(name)
    {
        health = maxHealth = 10f;
        colliderRadius = 0.0805f;
    }

    protected override CharacterLook Look { get { return KindLook; } }

    public override void StartOnPath(int pathIndex)
    {
        StartWithLook(pathIndex, Look);
    }

    public override void TakeDamage(float amount)
    {
        if (!ApplyHit(amount))
            return;
        FightingSupport.PlaySound(this, GameNames.RaiderSounds[4]);
        StartDying(GameNames.RaiderDeathClips[Random.Range(0, 100) > 50 ? 0 : 1]);
    }

    protected override bool DeathClipPlaying()
    {
        Animation a = body != null ? body.animation : null;
        return a != null && (a.IsPlaying(GameNames.RaiderDeathClips[0]) || a.IsPlaying(GameNames.RaiderDeathClips[1]));
    }

    public override void Update()
    {
        if (!AppearWhenDue(false))
            return;
        FadeLabel();
        EndSlowWhenDue();
        Animation a = body != null ? body.animation : null;
        if (state == 1 || state == 2 || state == 3)
        {
            if (!AdvanceOnPath())
            {
                if (a != null)
                {
                    a.wrapMode = WrapMode.Once;
                    a.Play(GameNames.StrikeClipName);
                }
                state = state == 2 ? 12 : 11;
                FightingSupport.PlaySound(this, GameNames.RaiderSounds[0]);
                attackRamp = controller.rampUpdater.CreateRamp(0f, 1.25f, 1f);
            }
            else
            {
                if (state != 1 && pathPosition < 0.8f)
                    SnapToGround();
                FightingSupport.LiftMarker(this);
                int growl = Random.Range(0, 100);
                if (growl == 1)
                    FightingSupport.PlaySound(this, GameNames.RaiderSounds[1]);
                else if (growl == 2)
                    FightingSupport.PlaySound(this, GameNames.RaiderSounds[2]);
            }
        }
        else if (state == 11 || state == 12)
        {
            if (attackRamp != null && attackRamp.IsAtTarget())
            {
                attackRamp.Value = 0f;
                controller.rampUpdater.Remove(attackRamp);
                Vector3 at = model.transform.position;
                controller.StartLongPuff(at);
                controller.StartCameraShake(1f);
                controller.DamagePlayer(30f);
                FightingSupport.PlaySound(this, GameNames.RaiderSounds[3]);
            }
            if (a == null || !a.IsPlaying(GameNames.StrikeClipName))
            {
                if (a != null)
                {
                    a.wrapMode = WrapMode.Loop;
                    a.Play(Look.WalkClip);
                }
                if (state == 11)
                {
                    state = 2;
                    SwitchPath(1);
                }
                else
                {
                    state = 3;
                    SwitchPath(2);
                }
            }
        }
        else if (state == 13)
        {
            Debug.Log(GameNames.RaiderDyingLogText);
            UpdateDying(true);
            if (finished)
                controller.CountDeadEnemy();
        }
    }
}

// Walks a path, turns to the target, throws a shell, rests, and walks the
// next of its two paths. A hit while it aims staggers it. Its shells are its
// own: it steps them, and they go when it goes.
public class Grenadier : EntityBase
{
    static readonly CharacterLook KindLook = new CharacterLook(GameNames.GrenadierLook);

    public Transform target;
    public Transform weaponPart;
    public List<EnemyShell> shots = new List<EnemyShell>();
    public GameController controllerRef;
    public int pathCounter;

    public Grenadier(string name) : base(name)
    {
        health = maxHealth = 10f;
        colliderRadius = 0.0805f;
        controllerRef = controller;
    }

    protected override CharacterLook Look { get { return KindLook; } }

    public override void StartOnPath(int pathIndex)
    {
        pathCounter = pathIndex;
        StartWithLook(pathIndex, Look);
        if (currentPath == null)
            return;
        currentPath.SpeedScale = 0.1f;
        target = FindTargetPoint();
        GameObject part = model != null ? FindPart(GameNames.GrenadierWeaponSuffix) : null;
        weaponPart = part != null ? part.transform : null;
        SetWeaponScale(0f);
    }

    void SetWeaponScale(float s)
    {
        if (weaponPart != null)
            weaponPart.localScale = new Vector3(s, s, s);
    }

    void PlayClip(string clip, bool rewind)
    {
        Animation a = body != null ? body.animation : null;
        if (a == null)
            return;
        a.Play(clip);
        if (rewind)
            a.Rewind(clip);
    }

    public override void TakeDamage(float amount)
    {
        float before = health;
        if (amount > 2f && state != 17)
            return;
        health -= amount;
        if (health > 0f)
            ShowHealthLabel();
        if (before > 0f && health <= 0f)
        {
            FightingSupport.PlaySound(this, GameNames.GrenadierSounds[1]);
            StartDying(GameNames.GrenadierDeathClips[Random.Range(0, 100) > 50 ? 0 : 1]);
            return;
        }
        if (amount < 2f && state == 1)
            health = before;
        if (state == 7)
        {
            PlayClip(GameNames.GrenadierStaggerClip, true);
            FightingSupport.Restart(timerRamp, 0f, 3f);
            state = 17;
        }
    }

    protected override bool DeathClipPlaying()
    {
        Animation a = body != null ? body.animation : null;
        return a != null &&
               (a.IsPlaying(GameNames.GrenadierDeathClips[0]) || a.IsPlaying(GameNames.GrenadierDeathClips[1]));
    }

    public override void Update()
    {
        bool wasShown = appeared;
        if (!AppearWhenDue(false))
            return;
        if (!wasShown && appeared)
        {
            SetAnimationSpeed(speedFactor / 2f);
            SetWeaponScale(1f);
        }
        FadeLabel();
        EndSlowWhenDue();
        StepShells();
        if (state == 1)
        {
            if (AdvanceOnPath())
            {
                FightingSupport.LiftMarker(this);
                return;
            }
            pathCounter += 1;
            if (pathCounter == 3)
                pathCounter = 1;
            else if (pathCounter == 6)
                pathCounter = 4;
            string[] throws = GameNames.GrenadierThrowClips;
            PlayClip(throws[Random.Range(0, 10) > 5 ? 0 : 1], true);
            timerRamp = FightingSupport.Replace(this, timerRamp, 0f, 0.7f, 1f);
            state = 7;
            if (target != null)
                FightingSupport.Face(model.transform, target.position);
        }
        else if (state == 7)
        {
            if (!timerRamp.IsAtTarget())
                return;
            FightingSupport.PlaySound(this, GameNames.GrenadierSounds[0]);
            SetWeaponScale(0f);
            FightingSupport.Restart(timerRamp, 0f, 1f);
            state = 8;
            ThrowShot();
        }
        else if (state == 8 || state == 17)
        {
            if (!timerRamp.IsAtTarget())
                return;
            controller.rampUpdater.Remove(timerRamp);
            SwitchPath(pathCounter);
            pathPosition = 0f;
            state = 1;
            PlayClip(Look.WalkClip, true);
            SetWeaponScale(1f);
        }
        else if (state == 13)
        {
            UpdateDying(true);
            if (!finished)
                return;
            controller.CountDeadEnemy();
            if (weaponPart != null)
                controller.RemoveShrinkable(weaponPart);
            DropShells();
        }
    }

    void StepShells()
    {
        for (int i = 0; i < shots.Count; ++i)
            shots[i].Step();
        for (int i = shots.Count - 1; i >= 0; --i)
            if (shots[i].finished)
            {
                controllerRef.DestroyObject(shots[i].shotObject);
                shots.RemoveAt(i);
            }
    }

    // The grenadier is removed in the update it finishes: nothing would step
    // its shells any more, so they go with it.
    void DropShells()
    {
        foreach (EnemyShell shell in shots)
            controllerRef.DestroyObject(shell.shotObject);
        shots.Clear();
    }

    public void ThrowShot()
    {
        if (target == null || weaponPart == null || library == null)
            return;
        Vector3 from = weaponPart.position;
        Vector3 direction = (target.position + new Vector3(0f, 5f, 0f) - from).normalized;
        GameObject shell = (GameObject)Object.Instantiate(library.GetPrefab(GameNames.GrenadeShotPrefab), from,
                                                          Quaternion.GetIdentityRotation());
        shell.name = GameNames.GrenadeShotName;
        shell.tag = GameNames.CharacterTag;
        // Made active: an inactive shell would hang where it was thrown and
        // hurt nobody. Its own hit damage stays 0; the blast costs the player.
        shots.Add(new EnemyShell(shell, from, direction * 10f, 0f, true));
    }
}

// Walks its paths in turn and leaves three rolling bombs at the end of each.
public class BombCarrier : EntityBase
{
    static readonly CharacterLook KindLook = new CharacterLook(GameNames.BombCarrierLook);

    public ValueRamp soundRamp;
    public GameObject secondPart;
    public int pathCounter;
    public int releasedCount;

    public BombCarrier(string name) : base(name)
    {
        health = maxHealth = 10f;
        colliderRadius = 0.2645f;
    }

    protected override CharacterLook Look { get { return KindLook; } }

    public override void StartOnPath(int pathIndex)
    {
        pathCounter = pathIndex;
        StartWithLook(pathIndex, Look);
        if (currentPath == null)
            return;
        currentPath.SpeedScale = 0.1f;
        secondPart = model != null ? FindPart(GameNames.CarrierSecondPartSuffix) : null;
        ShowRenderer(secondPart, false);
    }

    public override void TakeDamage(float amount)
    {
        if (!ApplyHit(amount))
            return;
        FightingSupport.Send(this, GameNames.KillMessageName, killPoints);
        StartDying();
    }

    protected override void ShowBlink(bool shown)
    {
        ShowRenderer(skin, shown);
        ShowRenderer(secondPart, shown);
    }

    public override void Update()
    {
        bool wasShown = appeared;
        if (!AppearWhenDue(false))
            return;
        if (!wasShown && appeared)
        {
            ShowRenderer(secondPart, true);
            soundRamp = controller.rampUpdater.CreateRamp(0f, 1f, 2f);
        }
        FadeLabel();
        EndSlowWhenDue();
        if (state == 1)
        {
            bool walking = AdvanceOnPath();
            if (soundRamp != null && soundRamp.IsAtTarget())
            {
                soundRamp.Value = 0f;
                FightingSupport.PlaySound(this, GameNames.FootstepSoundName);
            }
            if (walking)
            {
                FightingSupport.LiftMarker(this);
                return;
            }
            int walked = pathCounter;
            pathCounter += 1;
            // Paths 1 to 4 in turn; a start path past them wraps as well.
            if (pathCounter > 4)
                pathCounter = 1;
            for (int i = 0; i < 3; ++i)
                ReleaseBomb(walked);
            SwitchPath(pathCounter);
            pathPosition = 0f;
        }
        else if (state == 13)
            UpdateDying(true);
    }

    void ReleaseBomb(int walked)
    {
        SpriteAtlas146 label = FightingSupport.NewLabel(this);
        GameObject bombMarker = FightingSupport.NewMarker(this, EnemyFactory.BombBox);
        releasedCount += 1;
        // The carrier's name keeps the bombs of two carriers apart.
        RollingBomb bomb = new RollingBomb(name + GameNames.CarriedBombInfix +
                                           releasedCount.ToString(CultureInfo.InvariantCulture));
        GameObject bombModel = FightingSupport.NewModel(this, 14);
        bomb.AttachModel(bombModel, label, bombMarker);
        int a = Random.Range(-20, 20);
        int b = Random.Range(-20, 20);
        bomb.drift = new Vector3(a, 0f, b);
        bombMarker.transform.localScale = new Vector3(10f, 10f, 10f);
        bombModel.transform.localRotation = model.transform.localRotation;
        bomb.spawnDelay = 0f;
        bomb.paths.AddRange(paths);
        bomb.StartOnPath(walked == 1 ? 6 : (walked == 3 ? 7 : 5));
        bomb.pathPosition = 0f;
        bomb.groundCollider = groundCollider;
        bomb.health = bomb.maxHealth = 2f;
        bomb.killPoints = 2;
        controller.enemyQueue.Add(bomb);
    }
}

// Rolls along its path and blows up near the target point.
public class RollingBomb : EntityBase
{
    static readonly CharacterLook KindLook = new CharacterLook(GameNames.RollingBombLook);

    public Transform target;
    public CapsuleCollider bodyCollider;
    public bool armed;
    public Vector3 drift;
    public float rollAngle;
    public Vector3 lastBodyPosition;
    public bool levelPlaced;

    public RollingBomb(string name) : base(name)
    {
        target = FindTargetPoint();
        health = maxHealth = 1f;
        colliderRadius = 18.4f;
    }

    protected override CharacterLook Look { get { return KindLook; } }

    protected override Animation LoopAnimation()
    {
        return skin != null ? skin.animation : null;
    }

    public override void StartOnPath(int pathIndex)
    {
        StartWithLook(pathIndex, Look);
        if (currentPath == null)
            return;
        currentPath.SpeedScale = 2f;
        if (skin != null && skin.renderer != null && skinMaterial != null)
        {
            if (levelPlaced && library != null)
                skinMaterial.mainTexture = library.GetTexture(GameNames.BombSkinTextureName);
            skin.renderer.material = skinMaterial;
        }
        bodyCollider = body != null ? body.GetComponent(GameNames.CapsuleColliderTypeName) as CapsuleCollider : null;
        speedFactor += Random.Range(0f, 0.3f);
        spawnRamp.Value = 0f;
        spawnRamp.Target = Random.Range(0f, 1.5f);
    }

    public override void PreStateUpdate()
    {
        if (state != 1)
            return;
        if (bodyCollider != null)
        {
            bodyCollider.radius = 16f;
            bodyCollider.height = 160f;
        }
        lastBodyPosition = body.transform.position;
        Vector3 at = model.transform.position;
        float d = (at - target.position).sqrMagnitude;
        if (d > 1000f)
            armed = true;
        if (armed && d < 1000f)
        {
            controller.Explode(at, 1f, 0f, 2f, false, false);
            controller.DamagePlayer(30f);
            finished = true;
        }
    }

    public override void PostStateUpdate()
    {
        if (state != 1)
            return;
        Transform t = model.transform;
        t.localPosition = t.position + drift;
        FightingSupport.LiftMarker(this);
        Transform b = body.transform;
        Vector3 now = b.position;
        Vector3 back = lastBodyPosition - now;
        if (back.sqrMagnitude > 0f)
        {
            b.rotation = Quaternion.LookRotation(back);
            b.eulerAngles = new Vector3(0f, b.eulerAngles.y, 0f);
        }
        rollAngle -= 8f * Vector3.Distance(now, lastBodyPosition);
        if (skin != null)
            skin.transform.eulerAngles = new Vector3(rollAngle, b.eulerAngles.y, 0f);
    }

    public override void TakeDamage(float amount)
    {
        if (!levelPlaced && amount > 2f)
            return;
        if (!ApplyHit(amount))
            return;
        Vector3 at = model.transform.position;
        FightingSupport.PlaySound(this, GameNames.BombDeathSoundName);
        controller.KillBurst(at, Random.Range(2f, 3f));
        controller.AddKillScore(at, killPoints);
        if (labelBatch != null)
            labelBatch.HideAllQuads();
        if (levelPlaced)
            stats.WaveDeaths += 1;
        finished = true;
    }
}

// Near the target point and facing it, stops and signals the controller.
public class Signaller : EntityBase
{
    static readonly CharacterLook KindLook = new CharacterLook(GameNames.SignallerLook);

    public Transform target;
    public bool armed;
    public bool callAllowed;

    public Signaller(string name) : base(name)
    {
        target = FindTargetPoint();
        health = maxHealth = 4f;
        colliderRadius = 15f;
    }

    protected override CharacterLook Look { get { return KindLook; } }

    public override void StartOnPath(int pathIndex)
    {
        StartWithLook(pathIndex, Look);
    }

    public override void TakeDamage(float amount)
    {
        if (!ApplyHit(amount))
            return;
        FightingSupport.Send(this, GameNames.KindMessageName, 3);
        StartDying();
    }

    void Signal(Animation a)
    {
        if (a != null)
        {
            a.wrapMode = WrapMode.Once;
            a.Play(GameNames.SignalClipName);
        }
        FightingSupport.Send(this, GameNames.SignalMessageName, model.transform.localPosition);
        FightingSupport.Send(this, GameNames.KindMessageName, 2);
    }

    public override void PreStateUpdate()
    {
        Animation a = body != null ? body.animation : null;
        if (state == 1)
        {
            Transform t = model.transform;
            float d = Vector3.Distance(t.position, target.position);
            if (d > 50f)
                armed = true;
            if (!armed || d >= 50f || !callAllowed)
                return;
            float facing = Vector3.Dot(t.forward.normalized, (target.position - t.position).normalized);
            if (facing <= 0.9f)
                return;
            state = 5;
            Signal(a);
        }
        else if (state == 5)
        {
            if (a != null && a.IsPlaying(GameNames.SignalClipName))
                return;
            if (Random.Range(0, 20) == 1)
                Signal(a);
        }
    }
}

// Hurts the player at close range by its size; killed, it splits into four
// copies of half its size, down to the small ones.
public class Splitter : EntityBase
{
    static readonly CharacterLook KindLook = new CharacterLook(GameNames.SplitterLook);

    public List<HitArea> extraList = new List<HitArea>();
    public Transform target;
    public ValueRamp splitRamp;
    public ValueRamp blendRamp;
    public bool armed;
    public Vector3 offset;
    public float spread;

    public Splitter(string name) : base(name)
    {
        target = FindTargetPoint();
        health = maxHealth = 4f;
        colliderRadius = 0.115f;
    }

    protected override CharacterLook Look { get { return KindLook; } }

    public override void StartOnPath(int pathIndex)
    {
        StartWithLook(pathIndex, Look);
        if (currentPath == null)
            return;
        offset = Vector3.zero;
        blendRamp = controller.rampUpdater.CreateRamp(0f, 1f, 1f);
    }

    // The size class from the model's scale: effect size and damage, or
    // none for a scale of no class.
    bool SizeClass(out float effect, out float damage)
    {
        int c = (int)(model.transform.localScale.x * 100f);
        effect = damage = 0f;
        if (c == 100)
        {
            effect = 6f;
            damage = 60f;
        }
        else if (c == 50)
        {
            effect = 4f;
            damage = 40f;
        }
        else if (c == 25)
        {
            effect = 2f;
            damage = 20f;
        }
        else
            return false;
        return true;
    }

    public override void TakeDamage(float amount)
    {
        if (!ApplyHit(amount))
            return;
        FightingSupport.PlaySound(this, GameNames.SplitterDeathSoundName);
        SetAnimationSpeed(10f);
        StartDying();
        state = 8;
    }

    public override void PreStateUpdate()
    {
        float effect, damage;
        if (state == 1)
        {
            Vector3 at = model.transform.position;
            float d = (at - target.position).sqrMagnitude;
            if (d > 1000f)
                armed = true;
            if (!armed || d >= 1000f)
                return;
            if (SizeClass(out effect, out damage))
            {
                controller.ImpactBurst(at, effect);
                controller.DamagePlayer(damage);
            }
            finished = true;
            controller.CountDeadEnemy();
        }
        else if (state == 8)
        {
            if (DeathClipPlaying())
                return;
            Vector3 at = model.transform.position;
            FightingSupport.PlaySound(this, GameNames.SplitSoundName);
            stats.AddKillBonus(pathPosition);
            controller.AddKillScore(at, killPoints);
            if (SizeClass(out effect, out damage))
                controller.ImpactBurst(at, effect);
            state = 9;
            splitRamp = controller.rampUpdater.CreateRamp(0f, 1f, 1f);
            if (model.transform.localScale.x >= 0.5f)
                for (int i = 0; i < 4; ++i)
                    MakeCopy();
        }
        else if (state == 9)
        {
            ShowRenderer(skin, false);
            if (!splitRamp.IsAtTarget())
                return;
            controller.rampUpdater.Remove(splitRamp);
            splitRamp.Value = 0f;
            controller.CountDeadEnemy();
            finished = true;
        }
    }

    void MakeCopy()
    {
        SpriteAtlas146 label = FightingSupport.NewLabel(this);
        GameObject copyMarker = FightingSupport.NewMarker(this, EnemyFactory.SplitterBox * 0.5f);
        stats.SplitNameCounter += 1;
        Splitter copy = new Splitter(GameNames.SplitterCopyPrefix +
                                     stats.SplitNameCounter.ToString(CultureInfo.InvariantCulture));
        GameObject copyModel = FightingSupport.NewModel(this, 16);
        copy.AttachModel(copyModel, label, copyMarker);
        Transform parent = model.transform;
        copyModel.transform.localScale = parent.localScale * 0.5f;
        copyModel.transform.localRotation = parent.localRotation;
        copy.spawnDelay = 0f;
        copy.paths.AddRange(paths);
        copy.StartOnPath(pathIndex);
        copy.pathPosition = pathPosition;
        copy.groundCollider = groundCollider;
        copy.speedFactor = copy.baseSpeedFactor = baseSpeedFactor * 1.1f;
        copy.health = copy.maxHealth = maxHealth * 0.5f;
        spread += 0.25f;
        copy.spread = spread;
        float reach = 20f * spread;
        copy.offset = new Vector3(Random.Range(-reach, reach), 0f, Random.Range(-reach, reach));
        copy.killPoints = killPoints;
        controller.enemyQueue.Add(copy);
        stats.LiveCount += 1;
        stats.WaveSize += 1;
    }

    public override void PostStateUpdate()
    {
        if (state != 1)
            return;
        Transform t = model.transform;
        RaycastHit hit;
        if (pathPosition < 0.8f && ProbeGround(t.position, out hit))
        {
            Vector3 p = t.position;
            float b = blendRamp != null ? blendRamp.Value : 0f;
            float h = hit.point.y + 1f;
            t.localPosition = new Vector3(Mathf.Lerp(p.x, p.x + offset.x, b), Mathf.Lerp(h, h + offset.y, b),
                                          Mathf.Lerp(p.z, p.z + offset.z, b));
        }
        FightingSupport.LiftMarker(this);
    }
}

// The gunners' sight: facing the target point closely and with the player's
// target object first along the facing ray.
public static class GunnerSight
{
    public static bool CanSee(Transform model, Transform target)
    {
        if (target == null)
            return false;
        Vector3 from = model.position;
        Vector3 to = (target.position + new Vector3(0f, 20f, 0f) - from).normalized;
        Vector3 facing = model.forward.normalized;
        if (Vector3.Dot(facing, to) < 0.995f)
            return false;
        RaycastHit hit;
        if (!Physics.Raycast(from, facing, out hit, FightingSupport.LongRay))
            return false;
        return hit.transform != null && hit.transform.gameObject.name == GameNames.PlayerHitObjectName;
    }

    public static Vector3 Velocity(Transform target, Vector3 start)
    {
        return (target.position + new Vector3(0f, 10f, 0f) - start).normalized * 35f;
    }
}

// Stops and fires one shot whenever it sees the player's target object.
public class Gunner : EntityBase
{
    static readonly CharacterLook KindLook = new CharacterLook(GameNames.GunnerLook);

    public Transform muzzle;
    public Transform target;
    public List<Projectile> shots = new List<Projectile>();
    public GameController controllerRef;
    public GameObject gun;
    public float cooldown = 5f;
    public bool gunShown;

    public Gunner(string name) : base(name)
    {
        target = FindTargetPoint();
        controllerRef = controller;
        health = maxHealth = 5f;
        speedFactor = 2.5f;
        colliderRadius = 3.45f;
    }

    protected override CharacterLook Look { get { return KindLook; } }

    public override void StartOnPath(int pathIndex)
    {
        StartWithLook(pathIndex, Look);
        if (currentPath == null || model == null)
            return;
        gun = FindPart(GameNames.GunSuffix);
        if (gun == null)
            return;
        muzzle = gun.transform;
        if (gun.renderer != null)
            gun.renderer.material = gun.renderer.material;
        ShowRenderer(gun, false);
    }

    public bool CanSeeTarget()
    {
        return GunnerSight.CanSee(model.transform, target);
    }

    public override void TakeDamage(float amount)
    {
        if (!ApplyHit(amount))
            return;
        FightingSupport.Send(this, GameNames.KillMessageName, killPoints);
        StartDying();
        ShowRenderer(gun, false);
    }

    public override void PreStateUpdate()
    {
        if (!gunShown && appeared)
        {
            gunShown = true;
            ShowRenderer(gun, true);
        }
        FightingSupport.StepShots(controllerRef, shots);
        Animation a = body != null ? body.animation : null;
        if (state == 1)
        {
            cooldown -= 0.1f;
            if (cooldown >= 0f || Random.Range(0, 1000) <= 90 || !CanSeeTarget())
                return;
            cooldown = 3f;
            if (a != null)
            {
                a.wrapMode = WrapMode.Once;
                a.CrossFade(GameNames.GunnerShotClip, 0.1f);
            }
            state = 7;
            stateStep = 0;
            FightingSupport.Send(this, GameNames.ShotMessageName);
            Vector3 start = muzzle.position;
            shots.Add(FightingSupport.FireBullet(this, GameNames.EnemyShotPrefab, start,
                                                 GunnerSight.Velocity(target, start), 9f, 90f, true));
        }
        else if (state == 7 && stateStep == 0)
        {
            if (a != null && a.IsPlaying(GameNames.GunnerShotClip))
                return;
            if (a != null)
            {
                a.wrapMode = WrapMode.Loop;
                a.CrossFade(Look.WalkClip, 0.5f);
            }
            state = 1;
        }
    }
}

// Fires bursts of seven shots from two muzzles in turn, the first strong.
public class BurstGunner : EntityBase
{
    static readonly CharacterLook KindLook = new CharacterLook(GameNames.BurstGunnerLook);

    public Transform muzzleA;
    public Transform muzzleB;
    public Transform target;
    public List<Projectile> shots = new List<Projectile>();
    public GameController controllerRef;
    public float cooldown = 5f;
    public int burstCount;

    public BurstGunner(string name) : base(name)
    {
        target = FindTargetPoint();
        controllerRef = controller;
        health = maxHealth = 5f;
        speedFactor = 2.5f;
        colliderRadius = 0.046f;
    }

    protected override CharacterLook Look { get { return KindLook; } }

    public override void StartOnPath(int pathIndex)
    {
        StartWithLook(pathIndex, Look);
        if (currentPath == null || model == null)
            return;
        GameObject a = FindPart(GameNames.BurstMuzzleSuffixes[0]);
        GameObject b = FindPart(GameNames.BurstMuzzleSuffixes[1]);
        muzzleA = a != null ? a.transform : null;
        muzzleB = b != null ? b.transform : null;
    }

    public bool CanSeeTarget()
    {
        return GunnerSight.CanSee(model.transform, target);
    }

    protected override bool DeathClipPlaying()
    {
        Animation a = body != null ? body.animation : null;
        if (a == null)
            return false;
        foreach (string clip in GameNames.BurstDeathClips)
            if (a.IsPlaying(clip))
                return true;
        return false;
    }

    public override void TakeDamage(float amount)
    {
        if (!ApplyHit(amount))
            return;
        FightingSupport.Send(this, GameNames.KillMessageName, killPoints);
        if (labelBatch != null)
            labelBatch.HideAllQuads();
        Animation a = body != null ? body.animation : null;
        string clip = GameNames.BurstDeathClips[Random.Range(0, 3)];
        if (a != null)
        {
            a.wrapMode = WrapMode.Once;
            AnimationState s = a[clip];
            if (s != null)
                s.speed = 2f;
            a.Play(clip);
            a.Rewind(clip);
        }
        FightingSupport.PlaySound(this, GameNames.BurstSounds[1]);
        ShowMarker(false);
        SetCapsule(0f, 0f);
        state = 17;
        ShowLabel(false);
        stateStep = 0;
    }

    void Fire(Transform from, float damage)
    {
        Vector3 start = from.position;
        shots.Add(FightingSupport.FireBullet(this, GameNames.EnemyShotPrefab, start,
                                             GunnerSight.Velocity(target, start), damage, 90f, true));
    }

    public override void PreStateUpdate()
    {
        FightingSupport.StepShots(controllerRef, shots);
        Animation a = body != null ? body.animation : null;
        if (state == 1)
        {
            cooldown -= 0.1f;
            if (cooldown >= 0f || Random.Range(0, 1000) <= 90 || !CanSeeTarget())
                return;
            cooldown = 3f;
            burstCount = 0;
            if (a != null)
            {
                AnimationState s = a[GameNames.BurstShotClip];
                if (s != null)
                    s.speed = 6f;
                a.wrapMode = WrapMode.Once;
                a.CrossFade(GameNames.BurstShotClip, 0.1f);
            }
            state = 7;
            stateStep = 0;
            FightingSupport.PlaySound(this, GameNames.BurstSounds[0]);
            Fire(muzzleA, 9f);
        }
        else if (state == 7 && stateStep == 0)
        {
            if (a != null && a.IsPlaying(GameNames.BurstShotClip))
                return;
            if (a != null)
            {
                a.wrapMode = WrapMode.Loop;
                a.CrossFade(Look.WalkClip, 0.5f);
            }
            burstCount += 1;
            if (burstCount > 6)
                state = 1;
            else
                stateStep = 1;
        }
        else if (state == 7 && stateStep == 1)
        {
            if (a != null)
            {
                a.wrapMode = WrapMode.Once;
                a.CrossFade(GameNames.BurstShotClip, 0.1f);
            }
            stateStep = 0;
            FightingSupport.PlaySound(this, GameNames.BurstSounds[0]);
            Fire(burstCount % 2 == 0 ? muzzleA : muzzleB, 1.75f);
        }
        else if (state == 17)
            UpdateDying(true);
    }
}

// Does not walk: materialises at a random path start, stands, fires one slow
// bolt, fades out, and comes back elsewhere.
public class Phantom : EntityBase
{
    static readonly CharacterLook KindLook = new CharacterLook(GameNames.PhantomLook);

    public Transform muzzle;
    public Transform target;
    public List<TracerShot> shots = new List<TracerShot>();
    public GameController controllerRef;
    public ValueRamp fireRamp;
    public Material fadeMaterial;
    public Material ownMaterial;
    public ValueRamp phaseRamp;
    public ValueRamp dyingRamp;

    public Phantom(string name) : base(name)
    {
        target = FindTargetPoint();
        controllerRef = controller;
        health = maxHealth = 5f;
        speedFactor = 2.5f;
        colliderRadius = 0.046f;
    }

    protected override CharacterLook Look { get { return KindLook; } }

    public override void StartOnPath(int pathIndex)
    {
        StartWithLook(pathIndex, Look);
        if (currentPath == null)
            return;
        muzzle = skin != null ? skin.transform : null;
        ownMaterial = skinMaterial;
        Shader fade = Shader.Find(GameNames.FadeShaderName);
        if (fade != null)
        {
            fadeMaterial = new Material(fade);
            if (ownMaterial != null)
                fadeMaterial.mainTexture = ownMaterial.mainTexture;
        }
        state = 2;
    }

    void SetSkinColour(float alpha)
    {
        if (skin != null && skin.renderer != null)
            skin.renderer.material.SetColor(GameNames.FadeColourProperty, new Color(0.5f, 0.5f, 0.5f, alpha));
    }

    void StartFade()
    {
        timerRamp = FightingSupport.Replace(this, timerRamp, 1f, 0f, 1f);
        state = 8;
        if (skin != null && skin.renderer != null && fadeMaterial != null)
            skin.renderer.material = fadeMaterial;
        SetSkinColour(1f);
    }

    void Play(string clip, WrapMode mode)
    {
        Animation a = body != null ? body.animation : null;
        if (a == null)
            return;
        a.wrapMode = mode;
        a.Play(clip);
    }

    public void FireProjectile()
    {
        if (target == null || muzzle == null || library == null)
            return;
        Vector3 from = muzzle.position;
        Vector3 direction = (target.position + new Vector3(0f, 5f, 0f) - from).normalized;
        GameObject bolt = (GameObject)Object.Instantiate(library.GetPrefab(GameNames.PhantomShotPrefab), from,
                                                         Quaternion.GetIdentityRotation());
        // Named after its phantom: the shot finds its smoke and body by its name.
        bolt.name = name + GameNames.PhantomShotSuffix;
        bolt.tag = GameNames.CharacterTag;
        Transform t = bolt.transform;
        if (direction.sqrMagnitude > 0f)
            t.rotation = Quaternion.LookRotation(direction);
        t.eulerAngles = new Vector3(0f, t.eulerAngles.y, 90f);
        bolt.layer = CharacterLinks.ShotLayer;
        shots.Add(new TracerShot(bolt, from, direction * 15f, 20f, false));
    }

    void StepBolts()
    {
        for (int i = 0; i < shots.Count; ++i)
            shots[i].Step();
        for (int i = shots.Count - 1; i >= 0; --i)
            if (shots[i].finished)
            {
                controllerRef.DestroyObject(shots[i].shotObject);
                shots.RemoveAt(i);
            }
    }

    public override void Update()
    {
        if (spawnRamp == null)
            return;
        bool hidden = !RendererShown(skin);
        if (WaitingForSpawn(hidden))
            return;
        if (hidden && state == 2)
        {
            controller.rampUpdater.Remove(spawnRamp);
            stats.OnFieldCount += 1;
            appeared = true;
            WakeLoopAnimation();
            timerRamp = controller.rampUpdater.CreateRamp(0f, Random.Range(1f, 2f), 1f);
            SwitchPath(Random.Range(0, 5));
            state = 15;
        }
        FadeLabel();
        StepBolts();
        switch (state)
        {
        case 15:
            if (!timerRamp.IsAtTarget())
                return;
            ShowRenderer(skin, true);
            ShowLabel(true);
            SetCapsule(colliderRadius, 200f);
            ShowMarker(true);
            state = 16;
            FightingSupport.Restart(timerRamp, 0f, 2f);
            pathPosition = 0f;
            AdvanceOnPath();
            if (target != null)
                FightingSupport.Face(model.transform, target.position);
            controller.StartTintedFlashBelow(model.transform.position);
            FightingSupport.PlaySound(this, GameNames.PhantomSounds[0]);
            phaseRamp = FightingSupport.Replace(this, phaseRamp, 0f, 2f, 1f);
            break;
        case 16:
            if (phaseRamp.IsAtTarget())
            {
                SetCapsule(0f, 0f);
                controller.rampUpdater.Remove(phaseRamp);
                phaseRamp.Value = 0f;
            }
            if (!timerRamp.IsAtTarget())
                return;
            Play(GameNames.PhantomClips[0], WrapMode.Once);
            state = 7;
            FightingSupport.Restart(timerRamp, 0f, 2f);
            fireRamp = FightingSupport.Replace(this, fireRamp, 0f, 0.7f, 1f);
            FightingSupport.PlaySound(this, GameNames.PhantomSounds[1]);
            break;
        case 7:
            if (fireRamp.IsAtTarget())
            {
                FireProjectile();
                controller.rampUpdater.Remove(fireRamp);
                fireRamp.Value = 0f;
            }
            if (!timerRamp.IsAtTarget())
                return;
            ShowLabel(false);
            SetCapsule(0f, 0f);
            ShowMarker(false);
            StartFade();
            break;
        case 8:
            SetSkinColour(timerRamp.Value);
            if (!timerRamp.IsAtTarget())
                return;
            controller.rampUpdater.Remove(timerRamp);
            ShowRenderer(skin, false);
            Play(Look.WalkClip, WrapMode.Once);
            if (skin != null && skin.renderer != null)
                skin.renderer.material = ownMaterial;
            timerRamp = controller.rampUpdater.CreateRamp(0f, Random.Range(1f, 2f), 1f);
            SwitchPath(Random.Range(0, 5));
            state = 15;
            Play(GameNames.PhantomClips[0], WrapMode.Once);
            break;
        case 17:
            if (!phaseRamp.IsAtTarget())
                return;
            controller.rampUpdater.Remove(phaseRamp);
            phaseRamp.Value = 0f;
            ShowLabel(false);
            SetCapsule(0f, 0f);
            ShowMarker(false);
            StartFade();
            Play(Look.WalkClip, WrapMode.Loop);
            if (body != null && body.animation != null)
                body.animation.Rewind(Look.WalkClip);
            break;
        case 14:
            if (stateStep == 0)
            {
                if (!dyingRamp.IsAtTarget())
                    return;
                controller.rampUpdater.Remove(dyingRamp);
                stateStep = 1;
                controller.AddKillScore(model.transform.position, killPoints);
                blinkIndex = 0;
            }
            else
                UpdateDying(true);
            break;
        }
    }

    public override void TakeDamage(float amount)
    {
        if (amount > 2f && state != 17)
            return;
        if (amount < 0f)
        {
            ApplyHit(amount);
            return;
        }
        if (ApplyHit(amount))
        {
            controller.CountDeadEnemy();
            FightingSupport.PlaySound(this, GameNames.PhantomSounds[2]);
            StartDying();
            state = 14;
            dyingRamp = FightingSupport.Replace(this, dyingRamp, 0f, 2f, 1f);
            return;
        }
        if (health <= 0f || state != 16)
            return;
        stats.DebugLog(GameNames.PhantomHitLogText);
        state = 17;
        Play(GameNames.PhantomClips[1], WrapMode.Loop);
        if (body != null && body.animation != null)
            body.animation.Rewind(GameNames.PhantomClips[1]);
        phaseRamp = FightingSupport.Replace(this, phaseRamp, 0f, 2f, 1f);
    }
}

// Walks to its post, takes it, and fires three-shot volleys from its hands.
public class Sentry : EntityBase
{
    static readonly CharacterLook KindLook = new CharacterLook(GameNames.SentryLook);

    public Transform target;
    public List<Projectile> shots = new List<Projectile>();
    public GameController controllerRef;
    public ValueRamp postRamp;
    public float cooldown = 5f;
    public int shotCount;
    public int volleyCount;

    public Sentry(string name) : base(name)
    {
        target = FindTargetPoint();
        controllerRef = controller;
        health = maxHealth = 10f;
        speedFactor = 2.5f;
        colliderRadius = 0.0575f;
    }

    protected override CharacterLook Look { get { return KindLook; } }

    // The sentry's and the turning sentry's differences.
    protected virtual float PostAt { get { return 0.65f; } }
    protected virtual string[] MuzzleSuffixes { get { return GameNames.SentryMuzzleSuffixes; } }

    protected virtual void BeforeState()
    {
    }

    protected virtual void TakingPost()
    {
    }

    protected virtual void AnnounceShot()
    {
        FightingSupport.Send(this, GameNames.ShotMessageName);
    }

    protected virtual Projectile MakeShot(Vector3 start, Vector3 velocity)
    {
        return FightingSupport.FireBullet(this, GameNames.EnemyShotPrefab, start, velocity, 4f, 90f, true);
    }

    protected virtual void AfterShot(Vector3 muzzle)
    {
    }

    public override void StartOnPath(int pathIndex)
    {
        StartWithLook(pathIndex, Look);
    }

    public override void TakeDamage(float amount)
    {
        if (!ApplyHit(amount))
            return;
        FightingSupport.Send(this, GameNames.KindMessageName, 3);
        StartDying();
    }

    protected void CrossFade(string clip, float seconds)
    {
        Animation a = body != null ? body.animation : null;
        if (a != null)
            a.CrossFade(clip, seconds);
    }

    public void FireShot()
    {
        Animation a = body != null ? body.animation : null;
        if (a != null)
            a.wrapMode = WrapMode.Once;
        shotCount += 1;
        bool first = shotCount % 2 == 1;
        CrossFade(GameNames.SentryClips[first ? 2 : 3], 0.1f);
        state = 7;
        stateStep = 0;
        AnnounceShot();
        GameObject hand = FindPart(MuzzleSuffixes[first ? 0 : 1]);
        if (hand == null || target == null)
            return;
        Vector3 start = hand.transform.position;
        Vector3 velocity = (target.position + new Vector3(0f, 5f, 0f) - start).normalized * 35f;
        shots.Add(MakeShot(start, velocity));
        AfterShot(start);
    }

    public override void PreStateUpdate()
    {
        BeforeState();
        FightingSupport.StepShots(controllerRef, shots);
        if (state == 1)
        {
            if (pathPosition <= PostAt)
                return;
            TakingPost();
            state = 4;
            CrossFade(GameNames.SentryClips[0], 0.5f);
            postRamp = controllerRef.rampUpdater.CreateRamp(0f, 1f, 1.5f);
        }
        else if (state == 4)
        {
            if (!postRamp.IsAtTarget())
                return;
            controllerRef.rampUpdater.Remove(postRamp);
            state = 5;
            CrossFade(GameNames.SentryClips[1], 0.5f);
        }
        else if (state == 5)
        {
            cooldown -= 0.1f;
            if (cooldown >= 0f)
                return;
            if (Random.Range(0, 1000) > 900)
            {
                cooldown = 3f;
                FireShot();
            }
        }
        else if (state == 7 && stateStep == 0)
        {
            Animation a = body != null ? body.animation : null;
            if (a != null && (a.IsPlaying(GameNames.SentryClips[2]) || a.IsPlaying(GameNames.SentryClips[3])))
                return;
            volleyCount += 1;
            if (volleyCount <= 2)
                FireShot();
            else
            {
                volleyCount = 0;
                CrossFade(GameNames.SentryClips[1], 0.5f);
                state = 5;
            }
        }
    }
}

// A sentry that posts later, turning to the target, with its own shot.
public class TurningSentry : Sentry
{
    static readonly CharacterLook KindLook = new CharacterLook(GameNames.TurningSentryLook);

    public bool restartWalk = true;

    public TurningSentry(string name) : base(name)
    {
    }

    protected override CharacterLook Look { get { return KindLook; } }
    protected override float PostAt { get { return 0.85f; } }
    protected override string[] MuzzleSuffixes { get { return GameNames.TurningSentryMuzzleSuffixes; } }

    protected override void BeforeState()
    {
        if (!restartWalk)
            return;
        Animation a = body != null ? body.animation : null;
        if (a != null)
        {
            a.wrapMode = WrapMode.Loop;
            a.Play(Look.WalkClip, PlayMode.StopAll);
        }
        restartWalk = false;
    }

    protected override void TakingPost()
    {
        if (target != null)
            FightingSupport.Face(model.transform, target.position);
    }

    protected override void AnnounceShot()
    {
        FightingSupport.PlaySound(this, GameNames.TurningShotSoundName);
    }

    protected override Projectile MakeShot(Vector3 start, Vector3 velocity)
    {
        return FightingSupport.FireBullet(this, GameNames.TurningShotPrefab, start, velocity, 4f, 90f, false);
    }

    protected override void AfterShot(Vector3 muzzle)
    {
        controller.SmokeBurst(muzzle, 0.5f);
    }
}

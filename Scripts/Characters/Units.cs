using System.Collections.Generic;
using ZorvaEngine;

// The fixed data of one unit kind: its six models, the suffix of its
// turning (or muzzle) part per level, its ramps and its per-level tables.
public class UnitKindData
{
    public string[] modelNames;
    public string[] partSuffixes;
    // The fire ramp runs from 0 to this; the retarget ramp too, at 1 a second.
    public float rampTarget;
    // Squared distances: FindNearestEntity compares them with squared distances.
    public float[] range;
    // Indexed by level; 0 at level 5, where there is no further upgrade.
    public int[] upgradePrice;
    public int[] sellValue;
    public string shotSoundName;
    public string achievementKey;

    // Fire ramp speed by level: 1 at 0, 2 at 1, 4 from 2 on.
    public static float FireSpeed(int level)
    {
        return level == 0 ? 1f : level == 1 ? 2f : 4f;
    }
}

// A defence the player places on a unit spot, upgrades from level 0 to 5 and
// sells. Units are plain objects: the game flow updates every placed unit
// once a frame. Each kind finds the parts of its model by the unit's name and
// a per-level suffix, since a replaced model lives until the frame ends.
public class UnitBase
{
    public const int MaxLevel = 5;
    public const int Searching = 5, Engaged = 1, Loading = 3, Recoiling = 4;

    public string unitName;
    public GameController controller;
    public ResourceLibrary library;
    public PlayerStats stats;
    public Transform turretPart;
    public GameObject model;
    public EntityBase target;
    public GameObject marker;
    public ValueRamp retargetRamp;
    public ValueRamp fireRamp;
    public CapsuleCollider hitCollider;
    public int state;
    public int level;

    public UnitBase(string name)
    {
        unitName = name;
        state = Searching;
    }

    public virtual void Update() { }

    public virtual void ClearShots() { }

    public virtual void Upgrade() { }

    public virtual int GetUpgradePrice() { return 0; }

    public virtual int GetSellValue() { return 0; }

    public virtual void SetColliderActive(bool on)
    {
        hitCollider.radius = on ? 10f : 0f;
        hitCollider.height = on ? 40f : 0f;
    }

    public virtual void Destroy()
    {
        ClearShots();
    }
}

// What the three kinds share: the construction, the upgrade, the tables and
// the search.
public abstract class PlacedUnit : UnitBase
{
    protected readonly UnitKindData kind;

    protected PlacedUnit(string name, Vector3 point, UnitKindData kind) : base(name)
    {
        this.kind = kind;
        library = CharacterLinks.FindLibrary();
        stats = CharacterLinks.FindStats();
        controller = CharacterLinks.FindController();
        PlaceModel(point);
        FindParts();
        retargetRamp = controller.rampUpdater.CreateRamp(0f, kind.rampTarget, 1f);
        fireRamp = controller.rampUpdater.CreateRamp(0f, kind.rampTarget, UnitKindData.FireSpeed(0));
        hitCollider.radius = 0f;
        hitCollider.height = 0f;
    }

    void PlaceModel(Vector3 point)
    {
        model = Clone(kind.modelNames[level], point);
        model.name = unitName;
        hitCollider = model.GetComponent(GameNames.CapsuleColliderTypeName) as CapsuleCollider;
    }

    protected Transform FindPart(string[] suffixes)
    {
        return GameObject.Find(unitName + suffixes[level]).transform;
    }

    // The level's named parts.
    protected virtual void FindParts()
    {
        turretPart = FindPart(kind.partSuffixes);
    }

    protected GameObject Clone(string prefabName, Vector3 at)
    {
        return Object.Instantiate(library.GetPrefab(prefabName), at, Quaternion.GetIdentityRotation()) as GameObject;
    }

    // Level 5 is the last: the tables have no entries beyond it. A restore
    // that replays a stored level above 5 stops here too.
    public override void Upgrade()
    {
        if (level >= MaxLevel)
        {
            Debug.Log("Unit " + unitName + " is at its last level; it is not upgraded");
            return;
        }
        level += 1;
        Vector3 p = model.transform.position;
        controller.DestroyObject(model);
        PlaceModel(p);
        FindParts();
        controller.rampUpdater.Remove(fireRamp);
        fireRamp = controller.rampUpdater.CreateRamp(0f, kind.rampTarget, UnitKindData.FireSpeed(level));
        AfterUpgrade();
        if (level == MaxLevel)
            stats.UnlockAchievement(kind.achievementKey);
    }

    protected abstract void AfterUpgrade();

    public override int GetUpgradePrice()
    {
        return kind.upgradePrice[level];
    }

    public override int GetSellValue()
    {
        return kind.sellValue[level];
    }

    protected EntityBase Search(bool skipSlowed)
    {
        return controller.FindNearestEntity(model.transform.position, kind.range[level], skipSlowed);
    }

    protected void PlayShotSound()
    {
        controller.PlaySound(library.GetAudioClip(kind.shotSoundName));
    }

    protected void DropShot(GameObject shotObject)
    {
        controller.DestroyObject(shotObject);
    }
}

// The two turret kinds: they turn their part towards the target and fire
// bullets at it.
public abstract class TurretUnit : PlacedUnit
{
    public List<Projectile> shots = new List<Projectile>();
    readonly bool skipSlowed;
    readonly string bulletPrefabName;
    readonly float shotDamage;

    protected TurretUnit(string name, Vector3 point, UnitKindData kind, bool skipSlowed, string bulletPrefabName,
                         float shotDamage)
        : base(name, point, kind)
    {
        this.skipSlowed = skipSlowed;
        this.bulletPrefabName = bulletPrefabName;
        this.shotDamage = shotDamage;
        marker = Clone(GameNames.UnitMarkerPrefabName, point + new Vector3(0f, 5f, 0f));
        marker.layer = CharacterLinks.ShotLayer;
        marker.transform.localScale = new Vector3(300f, 300f, 300f);
        marker.transform.eulerAngles = new Vector3(270f, 0f, 0f);
        marker.name = GameNames.UnitMarkerName;
    }

    // The part that turns and where the shots leave.
    protected abstract Transform TurningPart();

    protected override void AfterUpgrade()
    {
        float s = 100f * (level + 3);
        marker.transform.localScale = new Vector3(s, s, s);
    }

    public override void Update()
    {
        for (int i = 0; i < shots.Count; ++i)
            shots[i].Step();
        for (int i = shots.Count - 1; i >= 0; --i)
            if (shots[i].done)
            {
                DropShot(shots[i].shotObject);
                shots.RemoveAt(i);
            }
        if (state == Searching)
        {
            target = Search(skipSlowed);
            if (target != null)
                state = Engaged;
            return;
        }
        if (state != Engaged)
            return;
        if (target.finished)
        {
            target = null;
            state = Searching;
        }
        if (retargetRamp.IsAtTarget())
        {
            retargetRamp.Value = 0f;
            target = Search(skipSlowed);
            if (target == null)
                state = Searching;
        }
        if (target != null)
            TurnAndShoot();
    }

    // Only the yaw turns, half of the remaining angle a frame.
    void TurnAndShoot()
    {
        Transform t = TurningPart();
        Vector3 e = t.eulerAngles;
        Vector3 a = model.transform.position;
        Vector3 b = target.model.transform.position;
        a.y = 0f;
        b.y = 0f;
        t.rotation = Quaternion.Slerp(t.rotation, Quaternion.LookRotation(b - a), 0.5f);
        t.eulerAngles = new Vector3(e.x, t.eulerAngles.y, e.z);
        if (!fireRamp.IsAtTarget())
            return;
        PlayShotSound();
        fireRamp.Value = 0f;
        Vector3 muzzle = t.position + new Vector3(0f, 15f, 0f);
        Vector3 aim = target.model.transform.position + new Vector3(0f, 5f, 0f);
        Vector3 direction = (aim - muzzle).normalized;
        GameObject bullet = Clone(bulletPrefabName, muzzle);
        Transform bt = bullet.transform;
        bt.rotation = Quaternion.LookRotation(direction);
        bt.eulerAngles = new Vector3(0f, bt.eulerAngles.y + 90f, 90f);
        bt.localScale = new Vector3(50f, 50f, 50f);
        bullet.layer = CharacterLinks.ShotLayer;
        shots.Add(new Projectile(bullet, muzzle, direction * 35f, shotDamage, ShotKind.UnitShot));
    }

    public override void ClearShots()
    {
        for (int i = shots.Count - 1; i >= 0; --i)
        {
            DropShot(shots[i].shotObject);
            shots.RemoveAt(i);
        }
    }

    public override void Destroy()
    {
        ClearShots();
        controller.DestroyObject(model);
        controller.DestroyObject(marker);
    }
}

// A turret whose bullets hurt (damage 3).
public class GunUnit : TurretUnit
{
    static readonly UnitKindData Data = new UnitKindData {
        modelNames = GameNames.GunUnitModelNames,
        partSuffixes = GameNames.GunUnitTurretSuffixes,
        rampTarget = 1f,
        range = new float[] { 3600f, 4900f, 6400f, 8100f, 10000f, 12100f },
        upgradePrice = new int[] { 30, 45, 60, 80, 100, 0, 0 },
        sellValue = new int[] { 20, 45, 75, 110, 150, 200, 0 },
        shotSoundName = GameNames.UnitShotSoundNames[0],
        achievementKey = GameNames.UnitAchievementKeys[0],
    };

    public GunUnit(string name, Vector3 point)
        : base(name, point, Data, false, GameNames.BulletPrefabName, 3f)
    {
    }

    protected override Transform TurningPart()
    {
        return turretPart;
    }
}

// A turret whose bullets slow the entity they hit instead of hurting it; it
// never picks an entity that is slowed already.
public class SlowingUnit : TurretUnit
{
    static readonly UnitKindData Data = new UnitKindData {
        modelNames = GameNames.SlowingUnitModelNames,
        partSuffixes = GameNames.SlowingUnitBarrelSuffixes,
        rampTarget = 1f,
        range = new float[] { 2500f, 3600f, 4900f, 6400f, 8100f, 10000f },
        upgradePrice = new int[] { 25, 40, 55, 70, 90, 0, 0 },
        sellValue = new int[] { 15, 35, 60, 85, 120, 160, 0 },
        shotSoundName = GameNames.UnitShotSoundNames[1],
        achievementKey = GameNames.UnitAchievementKeys[1],
    };

    public Transform barrel;

    public SlowingUnit(string name, Vector3 point)
        : base(name, point, Data, true, GameNames.SlowBulletPrefabName, -5f)
    {
    }

    protected override void FindParts()
    {
        barrel = FindPart(kind.partSuffixes);
    }

    protected override Transform TurningPart()
    {
        return barrel;
    }
}

// A launcher that does not turn: it lobs a shell towards where its target
// stood when it was chosen. Loading and recoiling wait for the launcher's clips.
public class MortarUnit : PlacedUnit
{
    static readonly UnitKindData Data = new UnitKindData {
        modelNames = GameNames.MortarUnitModelNames,
        partSuffixes = GameNames.MortarMuzzleSuffixes,
        rampTarget = 5f,
        range = new float[] { 10000f, 12100f, 14400f, 16900f, 19600f, 22500f },
        upgradePrice = new int[] { 50, 70, 90, 110, 130, 0, 0 },
        sellValue = new int[] { 40, 75, 110, 150, 195, 245, 0 },
        shotSoundName = GameNames.UnitShotSoundNames[2],
        achievementKey = GameNames.UnitAchievementKeys[2],
    };

    public List<LobbedBomb> shots = new List<LobbedBomb>();
    public GameObject launcher;
    public GameObject loadedShell;
    public Vector3 targetPosition;

    public MortarUnit(string name, Vector3 point) : base(name, point, Data)
    {
        loadedShell = Clone(GameNames.SmallShellPrefabName, turretPart.position);
    }

    protected override void FindParts()
    {
        turretPart = FindPart(kind.partSuffixes);
        launcher = FindPart(GameNames.MortarLauncherSuffixes).gameObject;
    }

    protected override void AfterUpgrade()
    {
        loadedShell.transform.position = turretPart.position;
        if (level == 4)
        {
            controller.DestroyObject(loadedShell);
            loadedShell = Clone(GameNames.LargeShellPrefabName, turretPart.position);
        }
    }

    void Choose(EntityBase found)
    {
        target = found;
        if (found != null)
            targetPosition = found.model.transform.position;
        else
            state = Searching;
    }

    public override void Update()
    {
        for (int i = 0; i < shots.Count; ++i)
            shots[i].Step();
        for (int i = shots.Count - 1; i >= 0; --i)
            if (shots[i].finished)
            {
                DropShot(shots[i].shotObject);
                shots.RemoveAt(i);
            }
        switch (state)
        {
        case Searching:
            EntityBase found = Search(false);
            if (found != null)
            {
                Choose(found);
                state = Engaged;
            }
            break;
        case Engaged:
            if (target.finished)
            {
                target = null;
                state = Searching;
            }
            if (retargetRamp.IsAtTarget())
            {
                retargetRamp.Value = 0f;
                Choose(Search(false));
            }
            if (target != null && fireRamp.IsAtTarget())
            {
                fireRamp.Value = 0f;
                launcher.animation.Play(GameNames.MortarLoadClipName);
                state = Loading;
            }
            break;
        case Loading:
            loadedShell.transform.position = turretPart.position;
            if (!launcher.animation.isPlaying)
                Launch();
            break;
        case Recoiling:
            if (!launcher.animation.isPlaying)
            {
                state = Engaged;
                loadedShell.transform.localScale = new Vector3(1f, 1f, 1f);
            }
            break;
        }
    }

    // The shell's start velocity does not depend on the distance: five times
    // the level direction and five upwards.
    void Launch()
    {
        PlayShotSound();
        Vector3 muzzle = turretPart.position + new Vector3(0f, 15f, 0f);
        Vector3 aim = targetPosition + new Vector3(0f, 5f, 0f);
        Vector3 direction = (aim - muzzle).normalized;
        string prefab = level < 4 ? GameNames.SmallShellPrefabName : GameNames.LargeShellPrefabName;
        GameObject shell = Clone(prefab, turretPart.position);
        Vector3 velocity = direction * 5f;
        velocity.y = 5f;
        shots.Add(new LobbedBomb(shell, muzzle, velocity, 5f));
        launcher.animation.Play(GameNames.MortarFireClipName);
        state = Recoiling;
        loadedShell.transform.localScale = Vector3.zero;
    }

    public override void ClearShots()
    {
        for (int i = shots.Count - 1; i >= 0; --i)
        {
            DropShot(shots[i].shotObject);
            shots.RemoveAt(i);
        }
    }

    public override void Destroy()
    {
        ClearShots();
        controller.DestroyObject(model);
        controller.DestroyObject(loadedShell);
    }
}

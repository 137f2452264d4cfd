using System.Collections.Generic;
using ZorvaEngine;

// The fighting kinds with their own fields, starting values and looks. Their
// attacks are not here yet: until they arrive each walks its path as the
// base does. Their shot lists come with their attacks, as do the shot classes.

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
}

public class Grenadier : EntityBase
{
    static readonly CharacterLook KindLook = new CharacterLook(GameNames.GrenadierLook);

    public Transform target;
    public Transform weaponPart;
    public GameController controllerRef;
    public int pathCounter;

    public Grenadier(string name) : base(name)
    {
        health = maxHealth = 10f;
        colliderRadius = 0.0805f;
    }

    protected override CharacterLook Look { get { return KindLook; } }
}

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
}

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
}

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
}

public class Splitter : EntityBase
{
    static readonly CharacterLook KindLook = new CharacterLook(GameNames.SplitterLook);

    public Transform target;
    public List<HitArea> extraList = new List<HitArea>();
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
}

public class Gunner : EntityBase
{
    static readonly CharacterLook KindLook = new CharacterLook(GameNames.GunnerLook);

    public Transform target;
    public Transform muzzle;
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
}

public class BurstGunner : EntityBase
{
    static readonly CharacterLook KindLook = new CharacterLook(GameNames.BurstGunnerLook);

    public Transform target;
    public Transform muzzleA;
    public Transform muzzleB;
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
}

public class Phantom : EntityBase
{
    static readonly CharacterLook KindLook = new CharacterLook(GameNames.PhantomLook);

    public Transform target;
    public Transform muzzle;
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
}

public class Sentry : EntityBase
{
    static readonly CharacterLook KindLook = new CharacterLook(GameNames.SentryLook);

    public Transform target;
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
}

public class TurningSentry : Sentry
{
    static readonly CharacterLook KindLook = new CharacterLook(GameNames.TurningSentryLook);

    public bool restartWalk = true;

    public TurningSentry(string name) : base(name)
    {
    }

    protected override CharacterLook Look { get { return KindLook; } }
}

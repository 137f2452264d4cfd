using ZorvaEngine;

// A big, sturdier walker whose death is announced to the controller's object
// with its kill points.
public class HeavyWalker : EntityBase
{
    static readonly CharacterLook HeavyLook = new CharacterLook(GameNames.HeavyWalkerLook);

    public HeavyWalker(string name) : base(name)
    {
        health = 10f;
        maxHealth = 10f;
        colliderRadius = 11.5f;
    }

    protected override CharacterLook Look
    {
        get { return HeavyLook; }
    }

    public override void TakeDamage(float amount)
    {
        if (!ApplyHit(amount))
            return;
        if (controller != null)
            controller.gameObject.SendMessage(GameNames.KillMessageName, killPoints);
        StartDying();
    }

    public override void StartOnPath(int pathIndex)
    {
        StartWithLook(pathIndex, Look);
    }
}

// A figure the player must not shoot: getting through is a rescue, being
// killed costs a life. The units leave it alone.
public class Civilian : EntityBase
{
    static readonly CharacterLook FirstLook = new CharacterLook(GameNames.CivilianLook);
    static readonly CharacterLook SecondLook = new CharacterLook(GameNames.CivilianLookB);

    public bool variant;

    public Civilian(string name) : base(name)
    {
        health = 10f;
        maxHealth = 10f;
        colliderRadius = 0.003f;
        armoured = true;
    }

    protected override CharacterLook Look
    {
        get { return variant ? SecondLook : FirstLook; }
    }

    public override void TakeDamage(float amount)
    {
        if (!ApplyHit(amount))
            return;
        if (controller != null)
        {
            controller.OnCivilianKilled();
            AudioClip cry = library != null ? library.GetAudioClip(GameNames.CivilianDeathSounds[variant ? 1 : 0])
                                            : null;
            if (cry != null)
                controller.PlaySound(cry);
        }
        StartDying();
    }

    public override void Update()
    {
        if (!AppearWhenDue(false))
            return;
        FadeLabel();
        EndSlowWhenDue();
        PreStateUpdate();
        if (state == 1)
        {
            if (!AdvanceOnPath(0.8f))
                Rescue();
        }
        else if (state == 13)
            UpdateDying(false);
    }

    void Rescue()
    {
        state = 0;
        finished = true;
        stats.OnFieldCount -= 1;
        stats.WaveOthers += 1;
        stats.AddAchievementProgress(ref stats.RescueProgress, 1, 100, GameNames.RescueAward,
                                     GameNames.RescueProgressKey);
    }

    public override void StartOnPath(int pathIndex)
    {
        StartWithLook(pathIndex, Look);
    }
}

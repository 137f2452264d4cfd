using System.Collections.Generic;
using ZorvaEngine;

// The player weapon's sounds, prefabs and shot speed, gathered by the level's
// set-up and handed to WeaponController.Init.
public class WeaponAssets
{
    public AudioClip clip3;
    public AudioClip clip4;
    public GameObject prefab1;
    public GameObject prefab2;
    public float shotSpeed;
}

// The player's armoury: weapon 2 the gun (bullets while the trigger is held,
// limited by heat), 3 the special attack (two clips of the figure, paid per
// use), 4 the launcher (one charge per use), 5 the continuous weapon that the
// game flow drives. A plain object that the flow creates, sets up once and
// updates once a frame. Phases: 1 acting, 2 changing weapon, 3 ready; a phase
// moves on only while the figure's animation plays no clip at all.
public class WeaponController
{
    public Transform weaponModel1, weaponModel2, weaponModel3, weaponModel4, weaponModel5;
    public Transform upperBody;
    public Animation playerAnimation;
    public List<Projectile> bullets = new List<Projectile>();
    public List<ExplosiveProjectile> charges = new List<ExplosiveProjectile>();
    public GameObject bulletPrefab;
    public GameObject chargePrefab;
    public GameController controller;
    public GameObject flashObject;
    public Material flashMaterial1, flashMaterial2;
    public PlayerStats stats;
    public ValueRamp fireRamp;
    public ValueRamp soundRamp;
    public AudioClip gunSound, launchSound, switchSound;
    public int currentWeapon;
    public int phase;
    public int requestedWeapon;
    public Vector3 aimPoint = Vector3.zero;
    public float shotSpeed = 50f;
    public bool aimHeightLock = true;
    public int specialStage;
    public int heat;
    public int heatPerShot = 4;
    public int heatLimit = 40;
    public int heatCooling = 1;
    public bool soundOn = true;

    const int Available = 0, Selected = 1, Locked = 2;

    // The sprite batch is not read.
    public void Init(WeaponAssets assets, SpriteBatch unused)
    {
        string[] parts = GameNames.WeaponPartNames;
        weaponModel1 = GameObject.Find(parts[0]).transform;
        weaponModel2 = GameObject.Find(parts[1]).transform;
        weaponModel3 = GameObject.Find(parts[2]).transform;
        weaponModel4 = GameObject.Find(parts[3]).transform;
        weaponModel5 = GameObject.Find(parts[4]).transform;
        upperBody = GameObject.Find(GameNames.UpperBodyName).transform;
        playerAnimation = GameObject.Find(GameNames.PlayerModelName).animation;
        controller = CharacterLinks.FindController();
        bulletPrefab = assets.prefab1;
        chargePrefab = assets.prefab2;
        stats = CharacterLinks.FindStats();
        launchSound = assets.clip3;
        switchSound = assets.clip4;
        gunSound = CharacterLinks.FindLibrary().GetAudioClip(GameNames.GunSoundName);
        shotSpeed = assets.shotSpeed;
        flashObject = GameObject.Find(GameNames.FlashObjectName);
        Material[] materials = flashObject.renderer.materials;
        flashMaterial1 = materials[1];
        flashMaterial2 = materials[2];
        flashMaterial1.mainTextureScale = Vector2.zero;
        flashMaterial2.mainTextureScale = Vector2.zero;
        fireRamp = controller.rampUpdater.CreateRamp(0f, 1f, 10f);
        soundRamp = controller.rampUpdater.CreateRamp(0f, 1f, 2.7f);
        soundOn = PlayerPrefs.GetInt(GameNames.SoundOnKey, 1) == 1;
        SetWeapon2Buttons(0);
        SetWeapon3Buttons(Affordable(3) ? 1 : 2);
        SetWeapon4Buttons(Affordable(4) ? 1 : 2);
        SetWeapon5Buttons(Affordable(5) ? 1 : 2);
    }

    public bool Affordable(int weapon)
    {
        int score = stats.Score;
        switch (weapon)
        {
        case 3:
            return score >= stats.Weapon3Price;
        case 4:
            return score >= stats.Weapon4Price;
        case 5:
            return score > stats.RunningCost;
        default:
            return true;
        }
    }

    public void PlayWeaponSound(AudioClip clip)
    {
        if (soundOn)
            GameObject.Find(GameNames.SoundPlayerName).audio.PlayOneShot(clip);
    }

    public void SetWeapon2Buttons(int look) { SetButtons(2, look); }
    public void SetWeapon3Buttons(int look) { SetButtons(3, look); }
    public void SetWeapon4Buttons(int look) { SetButtons(4, look); }
    public void SetWeapon5Buttons(int look) { SetButtons(5, look); }

    SpriteButton[] Group(int weapon)
    {
        switch (weapon)
        {
        case 2:
            return controller.weapon2Buttons;
        case 3:
            return controller.weapon3Buttons;
        case 4:
            return controller.weapon4Buttons;
        default:
            return controller.weapon5Buttons;
        }
    }

    static void Show(SpriteButton[] group, bool available, bool selected, bool locked)
    {
        if (group == null)
            return;
        group[Available].SetVisible(available);
        group[Selected].SetVisible(selected);
        group[Locked].SetVisible(locked);
    }

    // Look 0 selected, 1 available or locked by the price, 2 locked (weapon 2
    // is never locked); other looks change nothing. The level's locks have the
    // last word.
    void SetButtons(int weapon, int look)
    {
        SpriteButton[] group = Group(weapon);
        if (look == 0)
        {
            Show(group, false, true, false);
            foreach (int other in OthersOf(weapon))
                SetButtons(other, 1);
        }
        else if (look == 1 || look == 2)
        {
            bool available = weapon == 2 || (look == 1 && Affordable(weapon));
            Show(group, available, false, !available);
        }
        controller.HideLockedButtons();
    }

    static readonly int[][] Others = { new[] { 4, 3, 5 }, new[] { 2, 4, 5 }, new[] { 2, 3, 5 }, new[] { 2, 3, 4 } };

    static int[] OthersOf(int weapon)
    {
        return Others[weapon - 2];
    }

    public void RefreshWeaponButtons()
    {
        SetWeapon2Buttons(1);
        SetWeapon3Buttons(Affordable(3) ? 1 : 2);
        SetWeapon4Buttons(Affordable(4) ? 1 : 2);
        SetWeapon5Buttons(Affordable(5) ? 1 : 2);
        if (currentWeapon == 2)
            SetWeapon2Buttons(0);
        else if (currentWeapon >= 3 && currentWeapon <= 5 && Affordable(currentWeapon))
            SetButtons(currentWeapon, 0);
    }

    // A number outside 2 to 5 changes no button but is still stored and
    // starts a change.
    public void SelectWeapon(int weapon)
    {
        if (weapon == requestedWeapon)
            return;
        if (weapon >= 2 && weapon <= 5)
            SetButtons(weapon, 0);
        requestedWeapon = weapon;
        if (weapon == 3)
        {
            playerAnimation.Play(GameNames.ChangeToSpecialClipName);
            currentWeapon = 0;
        }
        else
        {
            PlayWeaponSound(switchSound);
            playerAnimation.Play(GameNames.ChangeWeaponClipName);
        }
        phase = 2;
    }

    public void SetPointXZ(Vector3 point)
    {
        aimPoint.x = point.x;
        aimPoint.z = point.z;
    }

    public void StopGun()
    {
        if (currentWeapon == 2 && phase == 1)
            phase = 3;
    }

    // Only the current weapon's part is drawn; weapon 3's part goes once its
    // second clip has started.
    public void HideUnusedWeaponModels()
    {
        int w = currentWeapon;
        if (w < 0 || w > 5)
            return;
        Hide(weaponModel1, w != 1);
        Hide(weaponModel2, w != 2);
        Hide(weaponModel3, w != 3 || specialStage > 0);
        Hide(weaponModel4, w != 4);
        Hide(weaponModel5, w != 5);
    }

    static void Hide(Transform part, bool hidden)
    {
        if (hidden)
            part.localScale = Vector3.zero;
    }

    public void Update()
    {
        bool idle = !playerAnimation.isPlaying;
        if (currentWeapon != requestedWeapon && phase == 2 && idle)
        {
            currentWeapon = requestedWeapon;
            if (currentWeapon != 3)
                playerAnimation.Play(GameNames.HoldClipName);
        }
        else if (currentWeapon == 3 && idle && phase == 1)
        {
            if (specialStage == 0)
            {
                specialStage = 1;
                playerAnimation.Play(GameNames.SpecialClipNames[1]);
            }
            else
                phase = 3;
        }
        else if (idle && !(currentWeapon == 2 && phase == 1))
            phase = 3;

        if (currentWeapon == 2 && phase == 1)
        {
            if (fireRamp.IsAtTarget() && heat < heatLimit)
                FireBullet();
        }
        else
        {
            heat -= heatCooling;
            if (heat < 0)
                heat = 0;
        }

        for (int i = 0; i < bullets.Count; ++i)
            bullets[i].Step();
        for (int i = bullets.Count - 1; i >= 0; --i)
            if (bullets[i].done)
            {
                controller.DestroyObject(bullets[i].shotObject);
                bullets.RemoveAt(i);
            }
        for (int i = 0; i < charges.Count; ++i)
            charges[i].Step();
        for (int i = charges.Count - 1; i >= 0; --i)
            if (charges[i].done)
            {
                controller.DestroyObject(charges[i].shotObject);
                charges.RemoveAt(i);
            }
    }

    // Locked: aim at the height of the part; unlocked: never below it.
    float AimHeight(float y, float partHeight)
    {
        if (aimHeightLock || y < partHeight)
            return partHeight;
        return y;
    }

    void FireBullet()
    {
        fireRamp.Value = 0f;
        if (soundRamp.IsAtTarget())
        {
            PlayWeaponSound(gunSound);
            soundRamp.Value = 0f;
        }
        controller.StartMaterialFlash(flashMaterial2);
        heat += heatPerShot;
        if (heat > heatLimit)
            heat = heatLimit;
        Vector3 muzzle = weaponModel2.position;
        aimPoint.y = AimHeight(aimPoint.y, muzzle.y);
        Vector3 direction = (aimPoint - muzzle).normalized;
        GameObject bullet = Object.Instantiate(bulletPrefab, muzzle, Quaternion.GetIdentityRotation()) as GameObject;
        Transform t = bullet.transform;
        t.rotation = Quaternion.LookRotation(direction);
        t.eulerAngles = new Vector3(0f, t.eulerAngles.y + 90f, 90f);
        t.localScale = new Vector3(50f, 50f, 50f);
        bullet.layer = CharacterLinks.ShotLayer;
        bullets.Add(new Projectile(bullet, muzzle, direction * shotSpeed, stats.ShotDamage, ShotKind.PlayerShot));
    }

    public void FireSelectedWeapon(Vector3 point)
    {
        if (phase != 3)
            return;
        if (currentWeapon == 2)
        {
            PlayOnUpperBody(GameNames.GunClipName);
            phase = 1;
            aimPoint = point;
            aimPoint.y = AimHeight(aimPoint.y, weaponModel2.position.y);
        }
        else if (currentWeapon == 4)
            LaunchCharge(point);
        else if (currentWeapon == 3)
        {
            playerAnimation.Play(GameNames.SpecialClipNames[0]);
            specialStage = 0;
            phase = 1;
            stats.Score -= stats.Weapon3Price;
            if (controller != null)
                controller.LogMoney(GameController.MoneyAfterWeaponUse, "3");
            if (stats.Score < stats.Weapon3Price)
                SelectWeapon(2);
        }
    }

    // The clip plays on layer 2 and moves only the upper body and its
    // children, so the legs keep their own clip.
    void PlayOnUpperBody(string clip)
    {
        AnimationState state = playerAnimation[clip];
        state.layer = 2;
        state.AddMixingTransform(upperBody, true);
        playerAnimation.Play(clip);
    }

    void LaunchCharge(Vector3 point)
    {
        Vector3 b = weaponModel4.position;
        Vector3 p = b + new Vector3(0f, 1.5f, 0f);
        point.y = p.y;
        PlayWeaponSound(launchSound);
        PlayOnUpperBody(GameNames.LauncherClipName);
        phase = 1;
        point.y = AimHeight(point.y, b.y);
        Vector3 direction = (point - b).normalized;
        GameObject charge = Object.Instantiate(chargePrefab, p, Quaternion.GetIdentityRotation()) as GameObject;
        charge.layer = CharacterLinks.ShotLayer;
        ExplosiveProjectile shot = new ExplosiveProjectile(charge, p, direction * 12f);
        shot.targetPoint = point;
        charges.Add(shot);
        phase = 1;
        stats.Score -= stats.Weapon4Price;
        if (controller != null)
            controller.LogMoney(GameController.MoneyAfterWeaponUse, "4");
        if (stats.Score < stats.Weapon4Price)
            SelectWeapon(2);
    }
}

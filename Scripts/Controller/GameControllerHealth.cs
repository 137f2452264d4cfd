using System.Collections;
using System.Globalization;
using ZorvaEngine;

// The player's health, the hits that shots report, and the lives.
public partial class GameController
{
    public bool ApplyShotHit(RaycastHit hit, float damage, int kind)
    {
        if (hit.transform == null)
            return false;
        string name = HitName(hit);
        if (name.StartsWith(GameNames.ShotIgnorePrefix, System.StringComparison.Ordinal))
            return false;
        if (name == GameNames.PlayerHitObjectName)
        {
            if (kind != 2)
                return false;
            StartRoutine(DirectedFlash(weaponTransform.localPosition, hit.point));
            float old = stats.Health;
            stats.Health = old - damage;
            if (old > 0f && stats.Health <= 0f)
                Defeat(true);
            ShowHealth();
            return true;
        }
        foreach (EntityBase entity in liveEntities)
        {
            // A player's shot that passes over a landed drop collects it, as a touch does.
            if (kind == 0 && IsCollectable(entity) && HitsEntity(hit, name, entity))
            {
                CollectDrop(entity, 1);
                return true;
            }
            if (!entity.appeared || !HitsEntity(hit, name, entity))
                continue;
            if (!entity.armoured || kind == 0)
                entity.TakeDamage(damage);
            if (!entity.name.Contains(GameNames.NoMarkerMark) && damage > 1f)
                StartRoutine(DirectedFlash(hit.point, weaponTransform.localPosition));
            return true;
        }
        StartRoutine(ImpactPuff(hit.point));
        return true;
    }

    public void ApplyShotHitToEntity(RaycastHit hit, float damage, EntityBase target)
    {
        if (hit.transform == null)
            return;
        string name = HitName(hit);
        if (!target.appeared || target.hitGate <= 0)
            return;
        if (!HitsEntity(hit, name, target))
            return;
        target.TakeDamage(damage);
        if (!target.name.Contains(GameNames.NoMarkerMark) && damage >= 1f)
            StartRoutine(DirectedFlash(hit.point, weaponTransform.localPosition));
    }

    // The hit object's name; the player's two child parts count as the player.
    static string HitName(RaycastHit hit)
    {
        string name = hit.transform.gameObject.name;
        if ((name == GameNames.PlayerHitChildName1 || name == GameNames.PlayerHitChildName2) &&
            hit.transform.parent != null)
            name = hit.transform.parent.gameObject.name;
        return name;
    }

    // The entity's model, a part of it, or its marker (which covers the figure drawn).
    static bool HitsEntity(RaycastHit hit, string name, EntityBase entity)
    {
        if (entity.name == name)
            return true;
        if (entity.marker != null && hit.transform.gameObject == entity.marker)
            return true;
        Transform parent = hit.transform.parent;
        return parent != null && parent.gameObject.name == entity.name;
    }

    // A drop that has landed (or is falling) and is not yet taken.
    public static bool IsCollectable(EntityBase entity)
    {
        return entity is BonusDrop && entity.activated && !entity.finished;
    }

    // The first drop that lands in a player's game brings its card (hints
    // on): the wave waits until the drop is taken, which nothing else says.
    public void OnDropLanded(EntityBase drop)
    {
        Debug.Log(GameNames.DropLandedLogPrefix + drop.name);
        if (thirdSetting <= 0 || PlayerPrefs.GetInt(GameNames.DropCardSeenKey, 0) != 0)
            return;
        PlayerPrefs.SetInt(GameNames.DropCardSeenKey, 1);
        StartCoroutine(ShowInfoCard(InfoCardLayouts.DropCard));
    }

    // how: 0 a touch on the crate, 1 a shot that passed over it.
    public void CollectDrop(EntityBase drop, int how)
    {
        Debug.Log(GameNames.DropCollectedLogTexts[how] + drop.name);
        drop.TakeDamage(0f);
    }

    // The live figure (or landed drop) whose marker or body a ray hit on
    // layer 8 found; null for anything else there (a spot, a unit, the player).
    public EntityBase EntityAt(RaycastHit hit)
    {
        if (hit.transform == null)
            return null;
        string name = HitName(hit);
        foreach (EntityBase entity in liveEntities)
        {
            if (entity.finished || !(entity.appeared || IsCollectable(entity)))
                continue;
            if (HitsEntity(hit, name, entity))
                return entity;
        }
        return null;
    }

    public void DamagePlayer(float damage)
    {
        stats.Health -= damage;
        if (stats.Health < 0f)
            stats.Health = 0f;
        if (stats.Health <= 0f)
            Defeat(false);
        ShowHealth();
    }

    public void DamagePlayerAt(Vector3 point)
    {
        StartRoutine(DirectedFlash(weaponTransform.localPosition, point));
        stats.Health -= 6f;
        if (stats.Health <= 0f)
            Defeat(false);
        ShowHealth();
    }

    // The player falls: the defeat clip at three-quarter speed (and the cry),
    // then the lost level's end. Only the first start of the level's end does
    // this; later defeats, lost lives and won waves change nothing.
    void Defeat(bool withSound)
    {
        if (gameOverStarted)
            return;
        GameObject figure = GameObject.Find(GameNames.PlayerModelName);
        if (figure != null && figure.animation != null)
        {
            foreach (AnimationState state in figure.animation)
                state.speed = 0.75f;
            figure.animation.Play(GameNames.DefeatClipName);
        }
        if (withSound)
            PlayLibrarySound(GameNames.DefeatSoundName);
        StartLevelEnd(true);
    }

    // The one way into the level's end sequence; true when this call started it.
    public bool StartLevelEnd(bool lost)
    {
        if (gameOverStarted)
            return false;
        gameOverStarted = true;
        levelEndSequence = LevelEndSequence(lost);
        StartRoutine(levelEndSequence);
        return true;
    }

    public void OnCivilianKilled()
    {
        LoseLife(false);
    }

    public void OnCivilianKilledWithDeveloperKey()
    {
        LoseLife(true);
    }

    void LoseLife(bool developerVariant)
    {
        if (stats.Counter3 > 0)
            stats.Counter3 -= 1;
        if (stats.Counter3 == 0)
        {
            if (developerVariant && stats.CheatMode && Input.GetKey(KeyCode.A))
                return;
            if (!gameOverStarted)
            {
                PlayLibrarySound(GameNames.GameOverSoundName);
                StartLevelEnd(true);
            }
            ShowLives();
            return;
        }
        if (developerVariant)
            PlayLibrarySound(GameNames.LifeLostSoundName);
        stats.WaveEscapes += 1;
        stats.LevelBonus = System.Math.Max(0, stats.LevelBonus - 100);
        ShowLives();
    }

    void ShowLives()
    {
        if (livesText != null)
            livesText.SetText(GameNames.LivesPrefix + stats.Counter3.ToString(CultureInfo.InvariantCulture));
    }

    // A health bonus never lowers the health: the cap of 135 applies only to
    // what the bonus adds.
    public void GrantBonus(int kind, int amount)
    {
        if (kind == -1)
        {
            float raised = stats.Health + amount;
            if (raised > 135f)
                raised = System.Math.Max(135f, stats.Health);
            stats.Health = raised;
            ShowHealth();
        }
        if (weaponController != null)
            weaponController.RefreshWeaponButtons();
    }

    // The bar's segment for the current health, or -1 when none shows.
    public int HealthSegmentIndex()
    {
        if (stats.Health <= 0f)
            return -1;
        int index = (int)(HealthSegmentCount * stats.Health / FullHealth);
        if (index > healthSegments.Count - 1)
            index = healthSegments.Count - 1;
        return index < 0 ? 0 : index;
    }

    public void ShowHealth()
    {
        foreach (HUDQuad segment in healthSegments.Values)
            segment.SetVisible(false);
        int index = HealthSegmentIndex();
        HUDQuad shown;
        if (index >= 0 && healthSegments.TryGetValue(index, out shown))
            shown.SetVisible(true);
    }
}

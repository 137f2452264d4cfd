using System.Collections;
using ZorvaEngine;

// Explosions, effect bursts and the units' target search.
public partial class GameController
{
    // Before each piece a fresh bound is drawn from [lo, hi); pieces are
    // thrown while the count stays below it. Returns the number thrown.
    public int ThrowDebris(Vector3 point, int lo, int hi)
    {
        int count = 0;
        while (count < Random.Range(lo, hi))
        {
            StartRoutine(Debris(point));
            ++count;
        }
        return count;
    }

    public void Explode(Vector3 point, float ignored, float damage, float size, bool includeArmoured, bool variant)
    {
        PlayLibrarySound(GameNames.ExplosionSoundName);
        StartRoutine(Flipbook267(point, variant));
        StartRoutine(GrowingFlash(point, size));
        ThrowDebris(point, 15, 30);
        Vector3 centre = point - new Vector3(0f, 5f, 0f);
        foreach (EntityBase entity in liveEntities)
        {
            if (!entity.appeared || (entity.armoured && !includeArmoured))
                continue;
            Vector3 raised = entity.model.transform.position + new Vector3(0f, 5f, 0f);
            if (Vector3.Distance(raised, centre) < 100f)
                entity.TakeDamage(damage);
        }
    }

    public void SpawnBurst(Vector3 point)
    {
        StartRoutine(Flipbook143(point));
        StartRoutine(GrowingFlash(point + new Vector3(-10f, -15f, 0f), 5f));
        ThrowDebris(point, 5, 10);
    }

    public void SpawnBurstWithSound(Vector3 point)
    {
        PlayLibrarySound(GameNames.ExplosionSoundName);
        SpawnBurst(point);
    }

    public void ShowBonusEffect(Vector3 point)
    {
        PlayLibrarySound(GameNames.BonusSoundName);
        SpawnBurst(point);
    }

    public void ImpactBurst(Vector3 point, float size)
    {
        StartRoutine(Flipbook100(point, size));
        StartRoutine(GrowingFlash(point + new Vector3(-10f, -15f, 0f), size));
    }

    public void KillBurst(Vector3 point, float size)
    {
        StartRoutine(Flipbook117(point, size));
        StartRoutine(GrowingFlash(point + new Vector3(-10f, -15f, 0f), size));
    }

    public void SmokeBurst(Vector3 point, float size)
    {
        StartRoutine(GrowingFlash(point, size));
    }

    // The nearest target within the limit (a squared distance); ties keep
    // the earlier entity.
    public EntityBase FindNearestEntity(Vector3 point, float limit, bool skipSlowed)
    {
        EntityBase best = null;
        float bestValue = limit;
        foreach (EntityBase entity in liveEntities)
        {
            if (!entity.appeared || entity.finished || entity.state == 13 || entity.armoured ||
                (skipSlowed && entity.slowRamp != null))
                continue;
            float v = (point - entity.model.transform.position).sqrMagnitude;
            if (v < limit && v < bestValue)
            {
                best = entity;
                bestValue = v;
            }
        }
        return best;
    }
}

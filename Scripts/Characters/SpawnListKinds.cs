using System.Collections.Generic;
using System.Globalization;
using ZorvaEngine;

// An entry of the spawn list that starts the wave banner, with its health as
// the seconds, on its first update, whatever its delay.
public class EventMarker : EntityBase
{
    public EventMarker(string name) : base(name)
    {
        if (stats != null)
            stats.DebugLog(GameNames.EventMarkerLogText);
    }

    public override void StartOnPath(int pathIndex)
    {
    }

    public override void Update()
    {
        if (finished)
            return;
        stats.EventValue = health;
        controller.StartTimedEvent(health);
        finished = true;
        // It was counted into the wave by the spawner but is no character.
        stats.WaveSize -= 1;
    }
}

// An entry of the spawn list that queues a hint number after its delay.
public class DelayedTrigger : EntityBase
{
    public int triggerValue;

    public DelayedTrigger(string name) : base(name)
    {
        if (stats != null)
            stats.DebugLog(GameNames.DelayedTriggerLogText);
    }

    public override void StartOnPath(int pathIndex)
    {
        if (model != null)
        {
            body = model;
            skin = FindPart(GameNames.PickupSkinSuffix);
            ShowRenderer(skin, false);
        }
        StartSpawnRamp();
    }

    public override void Update()
    {
        if (spawnRamp == null || finished || WaitingForSpawn(true))
            return;
        controller.rampUpdater.Remove(spawnRamp);
        controller.QueueTrigger(triggerValue);
        stats.WaveDeaths += 1;
        finished = true;
    }
}

// A pick-up that falls onto one of five ground spots after its delay, bounces
// to rest while it spins, and grants its bonus when the player touches it.
public class BonusDrop : EntityBase
{
    // The grant of each entry of the bonus names, as (kind, amount); kind 0 grants nothing.
    static readonly int[,] Grants = { { 0, 0 }, { 3, 3 }, { 0, 0 }, { 4, 3 }, { 0, 0 }, { 2, 3 }, { -1, 10 },
                                      { 1, 5 }, { 0, 0 }, { 0, 0 } };
    static Dictionary<string, int> bonusTable;

    public Vector3[] dropSpots;
    public string bonusName;
    public List<string> bonusNames;
    public Vector3 groundSpot;
    public Vector3 dropPosition;
    public float fallAcceleration;
    public float fallSpeed;
    // Set at the first bounce, when the controller is told that it landed.
    public bool landed;

    public BonusDrop(string name) : base(name)
    {
        dropSpots = new[] { new Vector3(-63f, 5f, 85f), new Vector3(41f, 5f, 63f), new Vector3(-96f, 5f, 159f),
                            new Vector3(60f, 5f, 181f), new Vector3(0f, 5f, 249f) };
        bonusName = "";
        bonusNames = new List<string>();
        fallAcceleration = 5f;
        health = 10f;
        maxHealth = 10f;
        if (stats != null)
            stats.DebugLog(GameNames.BonusDropLogText);
    }

    public override void StartOnPath(int pathIndex)
    {
        if (model != null)
        {
            body = model;
            skin = FindPart(GameNames.PickupSkinSuffix);
        }
        ShowRenderer(skin, false);
        ShowLabel(false);
        ShowMarker(false);
        StartSpawnRamp();
        stats.DebugLog(GameNames.BonusDropDelayLogPrefix + spawnDelay.ToString(CultureInfo.InvariantCulture));
    }

    public override void Update()
    {
        if (spawnRamp == null)
            return;
        bool hidden = !RendererShown(skin);
        if (WaitingForSpawn(hidden))
            return;
        if (hidden && !activated)
            StartFalling();
        if (!activated)
            return;
        if (hidden)
        {
            ShowRenderer(skin, true);
            ShowMarker(true);
            if (marker != null)
                marker.transform.localPosition = groundSpot + new Vector3(0f, 4f, 0f);
        }
        if (state != 1)
            return;
        fallSpeed += fallAcceleration * 0.5f;
        dropPosition.y -= fallSpeed;
        if (dropPosition.y < groundSpot.y)
        {
            fallSpeed = -fallSpeed / 8f;
            dropPosition.y = groundSpot.y;
            if (!landed)
            {
                landed = true;
                controller.OnDropLanded(this);
            }
        }
        if (model != null)
        {
            model.transform.localPosition = dropPosition;
            model.transform.Rotate(new Vector3(0f, 2.5f, 0f));
        }
    }

    // The bonus is drawn from the entry's names as the drop starts to fall;
    // no names give the empty name, which grants nothing.
    void StartFalling()
    {
        activated = true;
        controller.rampUpdater.Remove(spawnRamp);
        groundSpot = dropSpots[Random.Range(0, 5)];
        dropPosition = groundSpot + new Vector3(0f, 1000f, 0f);
        stats.WaveDeaths += 1;
        bonusName = bonusNames.Count > 0 ? bonusNames[Random.Range(0, bonusNames.Count)] : "";
    }

    public override void TakeDamage(float amount)
    {
        if (bonusName != null)
        {
            if (bonusTable == null)
            {
                bonusTable = new Dictionary<string, int>();
                for (int i = 0; i < GameNames.BonusNames.Length; ++i)
                    bonusTable[GameNames.BonusNames[i]] = i;
            }
            int entry;
            if (bonusTable.TryGetValue(bonusName, out entry) && Grants[entry, 0] != 0)
                controller.GrantBonus(Grants[entry, 0], Grants[entry, 1]);
        }
        Vector3 at = model != null ? model.transform.localPosition : dropPosition;
        controller.ShowBonusEffect(at + new Vector3(0f, 28f, 0f));
        finished = true;
    }
}

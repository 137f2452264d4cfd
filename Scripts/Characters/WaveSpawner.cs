using System;
using System.Collections.Generic;
using System.Globalization;
using ZorvaEngine;

// Reads one wave text ("|" between entries, "," between fields: delay, type,
// path, speed, health, points and an optional kind field) and creates its
// characters with the factory's operations, gives each the level's paths and
// its figures, starts it and hands it to the controller's live list.
public class WaveSpawner : EnemyFactory
{
    static Dictionary<string, int> pathSetTable;
    static Dictionary<string, int> waveTypeTable;

    // Index i of the path-set keys builds path set i: the regular levels of
    // each location share key 2k, its final level has key 2k + 1.
    static PathSetBase NewPathSet(int index)
    {
        switch (index)
        {
        case 0: return new PathSet193();
        case 1: return new PathSet131();
        case 2: return new PathSet205();
        case 3: return new PathSet135();
        case 4: return new PathSet209();
        case 5: return new PathSet261();
        case 6: return new PathSet276();
        case 7: return new PathSet265();
        case 8: return new PathSet280();
        case 9: return new PathSet111();
        case 10: return new PathSet284();
        default: return new PathSet115();
        }
    }

    static void BuildTables()
    {
        if (pathSetTable != null)
            return;
        pathSetTable = new Dictionary<string, int>();
        for (int k = 0; k < FrameworkNames.MapNames.Length; ++k)
        {
            pathSetTable[FrameworkNames.MapNames[k]] = 2 * k;
            pathSetTable[FrameworkNames.FinalPathSetNames[k]] = 2 * k + 1;
        }
        waveTypeTable = new Dictionary<string, int>();
        for (int i = 0; i < GameNames.WaveTypeNames.Length; ++i)
            waveTypeTable[GameNames.WaveTypeNames[i]] = i;
    }

    // An entry's fields read as numbers; false when one of them is not.
    struct Entry
    {
        public float Delay, Speed;
        public int PathIndex, Health, Points, Parameter;
        public bool HasParameter;
    }

    static bool ReadEntry(string[] fields, out Entry entry)
    {
        CultureInfo c = CultureInfo.InvariantCulture;
        entry = new Entry();
        bool ok = float.TryParse(fields[0], NumberStyles.Float, c, out entry.Delay) &&
                  int.TryParse(fields[2], NumberStyles.Integer, c, out entry.PathIndex) &&
                  float.TryParse(fields[3], NumberStyles.Float, c, out entry.Speed) &&
                  int.TryParse(fields[4], NumberStyles.Integer, c, out entry.Health) &&
                  int.TryParse(fields[5], NumberStyles.Integer, c, out entry.Points);
        return ok;
    }

    // The level's path set, or null (logged) when the level has none.
    static PathSetBase LevelPathSet(PlayerStats stats)
    {
        string key = null;
        try
        {
            key = stats.PathSetName();
        }
        catch (IndexOutOfRangeException)
        {
            // A level number outside the tables has no key.
        }
        int index;
        if (key != null && pathSetTable.TryGetValue(key, out index))
        {
            PathSetBase set = NewPathSet(index);
            set.Build(-229f, 368f, 199f, -57f);
            return set;
        }
        stats.DebugLog(GameNames.MissingPathSetPrefix + LevelSceneName(stats));
        Debug.Break();
        return null;
    }

    static string LevelSceneName(PlayerStats stats)
    {
        try
        {
            return stats.MapName();
        }
        catch (IndexOutOfRangeException)
        {
            return "(level " + stats.Level.ToString(CultureInfo.InvariantCulture) + ")";
        }
    }

    public void LoadWave(string waveText, GameObject basePrefab, GameObject kind87Prefab, GameObject groundObject,
                         List<EntityBase> liveList)
    {
        BuildTables();
        PlayerStats stats = SceneLookup.Find(GameNames.PlayerStatsName, GameNames.PlayerStatsName) as PlayerStats;
        if (stats == null)
        {
            Debug.LogError(GameNames.NoStatsLogText);
            return;
        }
        string[] entries = waveText.Split('|');
        int n = 0;
        string key = null;
        try
        {
            key = stats.PathSetName();
        }
        catch (IndexOutOfRangeException)
        {
        }
        Debug.Log(GameNames.WaveLogPrefix + key);
        PathSetBase pathSet = LevelPathSet(stats);
        if (pathSet == null)
            return;
        stats.DebugLog(GameNames.PathSetLogText);
        stats.DebugLog(GameNames.PathCountLogPrefix + pathSet.Sets.Count.ToString(CultureInfo.InvariantCulture));
        MeshCollider ground = groundObject != null
            ? groundObject.GetComponent(GameNames.MeshColliderTypeName) as MeshCollider
            : null;
        bool lowDetail = PlayerPrefs.GetInt(GameNames.HighDetailKey, 0) == 0;

        foreach (string text in entries)
        {
            if (text.Length == 0 || text.Contains(GameNames.CommentMarker))
                continue;
            string[] fields = text.Split(',');
            if (fields.Length < 6)
            {
                stats.DebugLog(GameNames.BadEntryLogPrefix + text);
                continue;
            }
            string type = fields[1].ToUpperInvariant();
            if (type == GameNames.SkipTypeName)
                continue;
            Entry entry;
            if (!ReadEntry(fields, out entry))
            {
                stats.DebugLog(GameNames.BadEntryLogPrefix + text);
                continue;
            }
            int kind;
            if (!waveTypeTable.TryGetValue(type, out kind))
            {
                stats.DebugLog(GameNames.UnknownTypeLogPrefix + type);
                Debug.Break();
                continue;
            }
            if (kind == 6 && fields.Length > 6)
            {
                if (!int.TryParse(fields[6], NumberStyles.Integer, CultureInfo.InvariantCulture,
                                  out entry.Parameter))
                {
                    stats.DebugLog(GameNames.BadEntryLogPrefix + text);
                    continue;
                }
                entry.HasParameter = true;
            }

            EntityBase character = Spawn(kind, n, basePrefab, kind87Prefab);
            ApplyKindField(stats, kind, fields, entry, character);

            n += 1;
            if (character.model != null)
                character.model.tag = GameNames.CharacterTag;
            character.spawnDelay = lowDetail ? entry.Delay * 1.5f : entry.Delay;
            character.paths.AddRange(pathSet.Sets);
            character.StartOnPath(entry.PathIndex);
            character.SetGroundCollider(ground);
            character.speedFactor = entry.Speed;
            character.baseSpeedFactor = entry.Speed;
            character.maxHealth = entry.Health;
            character.health = entry.Health;
            character.killPoints = entry.Points;
            character.hitAreas.Add(new HitArea());
            liveList.Add(character);
            stats.LiveCount += 1;
            stats.WaveSize += 1;
        }
    }

    EntityBase Spawn(int kind, int n, GameObject basePrefab, GameObject kind87Prefab)
    {
        switch (kind)
        {
        case 0: return SpawnEntityBase(n, basePrefab);
        case 1: return SpawnKind76(n);
        case 2: return SpawnKind79(n);
        case 3: return SpawnKind89(n);
        case 4: return SpawnKind80(n);
        case 5: return SpawnKind77(n);
        case 6: return SpawnKind78(n);
        case 7: return SpawnKind85(n);
        case 8: return SpawnKind90(n);
        case 9: return SpawnKind87(n, kind87Prefab);
        case 10: return SpawnKind88(n);
        case 11: return SpawnKind81(n);
        case 12: return SpawnKind82(n);
        case 13: return SpawnKind83(n);
        case 14: return SpawnKind84(n);
        case 15: return SpawnKind91(n);
        default: return SpawnKind86(n);
        }
    }

    static void ApplyKindField(PlayerStats stats, int kind, string[] fields, Entry entry, EntityBase character)
    {
        switch (kind)
        {
        case 4:
            stats.SpecialSpawns += 1;
            break;
        case 5:
            // A bonus entry without its names keeps the empty list.
            if (fields.Length > 6)
                foreach (string bonus in fields[6].Split(GameNames.BonusNameSeparator[0]))
                {
                    ((BonusDrop)character).bonusNames.Add(bonus);
                    stats.DebugLog(GameNames.BonusNameLogPrefix + bonus);
                }
            break;
        case 6:
            if (entry.HasParameter)
                ((DelayedTrigger)character).triggerValue = entry.Parameter;
            break;
        case 7:
            stats.DebugLog(GameNames.SignallerFieldsLogPrefix + fields.Length.ToString(CultureInfo.InvariantCulture));
            foreach (string field in fields)
                stats.DebugLog(field);
            ((Signaller)character).callAllowed = fields.Length >= 7 && fields[6] == GameNames.Kind85FlagText;
            break;
        case 14:
            ((RollingBomb)character).levelPlaced = true;
            break;
        case 16:
            HitArea record = new HitArea();
            record.kind = 2;
            record.points.Add(0.55f);
            record.points.Add(0.6f);
            ((Splitter)character).extraList.Add(record);
            break;
        }
    }
}

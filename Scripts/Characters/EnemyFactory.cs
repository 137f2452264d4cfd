using System;
using System.Globalization;
using ZorvaEngine;

// One spawn operation per wave type: the character of its class with a label
// batch of the shared character atlas, a ground marker and its model, wired
// together by AttachModel. The wave spawner places and starts them.
public class EnemyFactory
{
    public ResourceLibrary library;

    PlayerStats stats;

    // Model and marker scales applied after the model is attached; 0 leaves
    // the scale unchanged.
    struct Scales
    {
        public float Model;
        public Vector3 MarkerAfter;
        public float MarkerAtOnce;
    }

    static Scales After(float model, float marker)
    {
        Scales s = new Scales();
        s.Model = model;
        s.MarkerAfter = new Vector3(marker, marker, marker);
        return s;
    }

    static Scales AtOnce(float marker)
    {
        Scales s = new Scales();
        s.MarkerAtOnce = marker;
        return s;
    }

    void FillLibrary()
    {
        if (library == null)
            library = SceneLookup.Find(GameNames.ResourceLibraryObjectName, GameNames.ResourceLibraryTypeName)
                as ResourceLibrary;
    }

    // Steps 1 to 3: the library, the statistics, the label and the marker.
    SpriteAtlas146 MakeLabel()
    {
        FillLibrary();
        stats = SceneLookup.Find(GameNames.PlayerStatsName, GameNames.PlayerStatsName) as PlayerStats;
        SpriteAtlas146 label = new SpriteAtlas146(GameNames.LabelBatchName,
                                                  library.GetTexture(GameNames.HudTextureName), stats.LabelMaterial,
                                                  0f, 0f, 380f, 19);
        label.gameObject.transform.localScale = new Vector3(0.5f, 0.5f, 0.5f);
        label.gameObject.tag = GameNames.CharacterTag;
        HUDQuad quad = label.AddQuad(label.Frames[20], 0f);
        quad.SetPosition(0f, 0f);
        quad.SetVisible(true);
        quad.SetColor(1f, 1f, 1f, 0f);
        return label;
    }

    GameObject MakeMarker(Scales scales)
    {
        GameObject marker = (GameObject)ZorvaEngine.Object.Instantiate(library.GetPrefab(GameNames.MarkerPrefabName),
                                                           Vector3.zero, Quaternion.GetIdentityRotation());
        marker.layer = 8;
        marker.tag = GameNames.CharacterTag;
        if (scales.MarkerAtOnce != 0f)
            marker.transform.localScale = new Vector3(scales.MarkerAtOnce, scales.MarkerAtOnce, scales.MarkerAtOnce);
        return marker;
    }

    static string NameOf(int prefix, int n)
    {
        return GameNames.KindNamePrefixes[prefix] + n.ToString(CultureInfo.InvariantCulture);
    }

    GameObject MakeModel(GameObject prefab)
    {
        return (GameObject)ZorvaEngine.Object.Instantiate(prefab, Vector3.zero, Quaternion.GetIdentityRotation());
    }

    GameObject Prefab(int kind)
    {
        FillLibrary();
        return library.GetPrefab(GameNames.KindModelPrefabs[kind]);
    }

    GameObject SharedPrefab()
    {
        FillLibrary();
        return library.GetPrefab(GameNames.SharedModelPrefab);
    }

    // Steps 2 to 6 of every kind with a marker, in their order.
    T Spawn<T>(Func<string, T> make, string name, GameObject prefab, Scales scales) where T : EntityBase
    {
        SpriteAtlas146 label = MakeLabel();
        GameObject marker = MakeMarker(scales);
        T entity = make(name);
        GameObject model = MakeModel(prefab);
        entity.AttachModel(model, label, marker);
        if (scales.Model != 0f)
            model.transform.localScale = new Vector3(scales.Model, scales.Model, scales.Model);
        if (scales.MarkerAfter != Vector3.zero)
            marker.transform.localScale = scales.MarkerAfter;
        return entity;
    }

    public EntityBase SpawnEntityBase(int n, GameObject basePrefab)
    {
        return Spawn(x => new EntityBase(x), NameOf(0, n), basePrefab, After(1f, 200f));
    }

    public EventMarker SpawnKind76(int n)
    {
        return Spawn(x => new EventMarker(x), NameOf(1, n), SharedPrefab(), After(100f, 200f));
    }

    public HeavyWalker SpawnKind79(int n)
    {
        return Spawn(x => new HeavyWalker(x), NameOf(2, n), Prefab(2), After(1f, 250f));
    }

    public Phantom SpawnKind89(int n)
    {
        return Spawn(x => new Phantom(x), NameOf(3, n), Prefab(3), After(1f, 250f));
    }

    // Either look with equal chance, drawn first. Only the second look has
    // its flag and collider radius set; the first keeps the constructor's.
    public Civilian SpawnKind80(int n)
    {
        bool first = ZorvaEngine.Random.Range(0, 10) > 4;
        int look = first ? 4 : 17;
        Civilian civilian = Spawn(x => new Civilian(x), NameOf(look, n), Prefab(look), After(1f, 250f));
        if (!first)
        {
            civilian.variant = true;
            civilian.colliderRadius = 0.005f;
        }
        return civilian;
    }

    public BonusDrop SpawnKind77(int n)
    {
        return Spawn(x => new BonusDrop(x), NameOf(5, n), SharedPrefab(), After(0f, 250f));
    }

    // No marker, and its label stays in the scene unattached (tagged, so the
    // next wave's clean-up removes it).
    public DelayedTrigger SpawnKind78(int n)
    {
        MakeLabel();
        DelayedTrigger trigger = new DelayedTrigger(NameOf(6, n));
        trigger.AttachModel(MakeModel(SharedPrefab()), null, null);
        return trigger;
    }

    public Signaller SpawnKind85(int n)
    {
        Scales s = new Scales();
        s.MarkerAfter = new Vector3(100f, 600f, 100f);
        return Spawn(x => new Signaller(x), NameOf(7, n), Prefab(7), s);
    }

    public Sentry SpawnKind90(int n)
    {
        return Spawn(x => new Sentry(x), NameOf(8, n), Prefab(8), AtOnce(300f));
    }

    public Gunner SpawnKind87(int n, GameObject kind87Prefab)
    {
        return Spawn(x => new Gunner(x), NameOf(9, n), kind87Prefab, AtOnce(300f));
    }

    public BurstGunner SpawnKind88(int n)
    {
        return Spawn(x => new BurstGunner(x), NameOf(10, n), Prefab(10), AtOnce(300f));
    }

    public Raider SpawnKind81(int n)
    {
        return Spawn(x => new Raider(x), NameOf(11, n), Prefab(11), AtOnce(450f));
    }

    public Grenadier SpawnKind82(int n)
    {
        return Spawn(x => new Grenadier(x), NameOf(12, n), Prefab(12), AtOnce(450f));
    }

    public BombCarrier SpawnKind83(int n)
    {
        return Spawn(x => new BombCarrier(x), NameOf(13, n), Prefab(13), AtOnce(450f));
    }

    public RollingBomb SpawnKind84(int n)
    {
        return Spawn(x => new RollingBomb(x), NameOf(14, n), Prefab(14), AtOnce(10f));
    }

    public TurningSentry SpawnKind91(int n)
    {
        return Spawn(x => new TurningSentry(x), NameOf(15, n), Prefab(15), AtOnce(300f));
    }

    public Splitter SpawnKind86(int n)
    {
        return Spawn(x => new Splitter(x), NameOf(16, n), Prefab(16), After(0f, 1f));
    }
}

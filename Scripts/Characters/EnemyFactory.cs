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
        public Vector3 MarkerAtOnce;
    }

    // The marker's scale is the box, in world units, that its collider (a
    // unit box standing on the marker) fills: as wide and deep as the figure
    // drawn with its arms, and as tall as it is with its head, so that a
    // touch or a shot anywhere on the figure as drawn finds it on layer 8.
    static Vector3 Box(float width, float height)
    {
        return new Vector3(width, width, height);
    }

    public static readonly Vector3 WalkerBox = Box(26f, 50f), HeavyBox = Box(36f, 72f), PhantomBox = Box(16f, 34f),
        VillagerBox = Box(18f, 36f), SignallerBox = Box(19f, 38f), SentryBox = Box(18f, 36f), GunnerBox = Box(22f, 44f),
        BurstBox = Box(15f, 30f), CarrierBox = Box(31f, 62f), BombBox = Box(12f, 12f), SplitterBox = Box(24f, 24f),
        // A drop's column rises over the crate, so that a shot passing over it collects it.
        DropBox = Box(14f, 50f),
        // An event marker never shows; its marker stays a speck.
        SpeckBox = Box(1f, 1f);

    static Scales After(float model, Vector3 marker)
    {
        Scales s = new Scales();
        s.Model = model;
        s.MarkerAfter = marker;
        return s;
    }

    static Scales AtOnce(Vector3 marker)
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
        // Upright from the start: a kind that never walks (the drop) keeps it.
        marker.transform.eulerAngles = new Vector3(-90f, 0f, 0f);
        if (scales.MarkerAtOnce != Vector3.zero)
            marker.transform.localScale = scales.MarkerAtOnce;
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
        return Spawn(x => new EntityBase(x), NameOf(0, n), basePrefab, After(1f, WalkerBox));
    }

    public EventMarker SpawnKind76(int n)
    {
        return Spawn(x => new EventMarker(x), NameOf(1, n), SharedPrefab(), After(100f, SpeckBox));
    }

    public HeavyWalker SpawnKind79(int n)
    {
        return Spawn(x => new HeavyWalker(x), NameOf(2, n), Prefab(2), After(1f, HeavyBox));
    }

    public Phantom SpawnKind89(int n)
    {
        return Spawn(x => new Phantom(x), NameOf(3, n), Prefab(3), After(1f, PhantomBox));
    }

    // Either look with equal chance, drawn first. Only the second look has
    // its flag and collider radius set; the first keeps the constructor's.
    public Civilian SpawnKind80(int n)
    {
        bool first = ZorvaEngine.Random.Range(0, 10) > 4;
        int look = first ? 4 : 17;
        Civilian civilian = Spawn(x => new Civilian(x), NameOf(look, n), Prefab(look), After(1f, VillagerBox));
        if (!first)
        {
            civilian.variant = true;
            civilian.colliderRadius = 0.005f;
        }
        return civilian;
    }

    public BonusDrop SpawnKind77(int n)
    {
        return Spawn(x => new BonusDrop(x), NameOf(5, n), SharedPrefab(), After(0f, DropBox));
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
        return Spawn(x => new Signaller(x), NameOf(7, n), Prefab(7), After(0f, SignallerBox));
    }

    public Sentry SpawnKind90(int n)
    {
        return Spawn(x => new Sentry(x), NameOf(8, n), Prefab(8), AtOnce(SentryBox));
    }

    public Gunner SpawnKind87(int n, GameObject kind87Prefab)
    {
        return Spawn(x => new Gunner(x), NameOf(9, n), kind87Prefab, AtOnce(GunnerBox));
    }

    public BurstGunner SpawnKind88(int n)
    {
        return Spawn(x => new BurstGunner(x), NameOf(10, n), Prefab(10), AtOnce(BurstBox));
    }

    public Raider SpawnKind81(int n)
    {
        return Spawn(x => new Raider(x), NameOf(11, n), Prefab(11), AtOnce(WalkerBox));
    }

    public Grenadier SpawnKind82(int n)
    {
        return Spawn(x => new Grenadier(x), NameOf(12, n), Prefab(12), AtOnce(WalkerBox));
    }

    public BombCarrier SpawnKind83(int n)
    {
        return Spawn(x => new BombCarrier(x), NameOf(13, n), Prefab(13), AtOnce(CarrierBox));
    }

    public RollingBomb SpawnKind84(int n)
    {
        return Spawn(x => new RollingBomb(x), NameOf(14, n), Prefab(14), AtOnce(BombBox));
    }

    public TurningSentry SpawnKind91(int n)
    {
        return Spawn(x => new TurningSentry(x), NameOf(15, n), Prefab(15), AtOnce(SentryBox));
    }

    public Splitter SpawnKind86(int n)
    {
        return Spawn(x => new Splitter(x), NameOf(16, n), Prefab(16), After(0f, SplitterBox));
    }
}

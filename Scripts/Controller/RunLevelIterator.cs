using System.Collections;
using System.Collections.Generic;
using System.Globalization;
using ZorvaEngine;
using Object = ZorvaEngine.Object;

// The level's central flow: its first step builds the whole level in one
// frame (spots, weapon, heads-up display, location objects, score, lives and
// the units carried over from the location's earlier levels) and then runs the
// level as passes, at most one every 0.03 s. The body is a C# iterator; this
// object keeps the controller's routine shape around it (resume state, the
// value waited on, Dispose ending it, Reset refused).
public partial class RunLevelIterator : ControllerRoutine
{
    // The values of the resume state while the flow waits.
    public const int HoldWait = 1, MessageWait = 2, PauseMenuWait = 3, PassWait = 4;
    public const float PassSeconds = 0.03f;
    public const int SpotArraySize = 64;

    // Ground points (x, z; y is 1) of the unit spots of the six locations.
    static readonly float[][] SpotTables = {
        new float[] { 52, 29, 78, 80, -76, 72, -26, 92, -39, 122, -129, 171, -151, 232, -6, 266, 69, 255,
                      105, 230, 26, 171 },
        new float[] { -85, 39, 1.6f, 80, -34, 143, -89, 204, -149, 222, -31, 276, 21, 260, 62, 169, 72, 126,
                      114, 116, 115, 187 },
        new float[] { 79, 17, 16, 65, -34, 90, -89, 76, -51, 40, 98, 146, 34, 218, 97, 264, 60, 60, -51, 301,
                      -74, 247, -99, 164, -138, 225, -51, 171 },
        new float[] { 95, 27, 105, 97, -1, 80, -96, 122, -130, 153, -88, 189, -147, 198, -46, 244, -117, 245,
                      70, 222, 80, 278, 133, 191 },
        new float[] { 68, 49, -47, 75, -150, 127, -157, 186, 2.4f, 238, 54, 223, 111, 239, 123, 174, 13, 161,
                      75, 153, -77, 181 },
        new float[] { 77, 27, -67, 26, -153, 161, -106, 243, -71, 264, -27, 214, 57, 224, 113, 244, 109, 142,
                      106, 97, 56, 163 },
    };

    // The three location objects of each location (world positions) and the
    // yaw of each placement.
    static readonly Vector3[][] LocationObjectPositions = {
        new[] { new Vector3(72, 6, 135), new Vector3(-24, 6, 265), new Vector3(-140, 6, 188) },
        new[] { new Vector3(111, 6, 230), new Vector3(-102, 6, 47), new Vector3(-103, 6, 216) },
        new[] { new Vector3(121, 4, 113), new Vector3(8, 4, 176), new Vector3(-92, 5, 293) },
        new[] { new Vector3(39, 6, 41), new Vector3(57, 6, 278), new Vector3(-68, 6, 258) },
        new[] { new Vector3(68, 5, 237), new Vector3(-150, 5, 206), new Vector3(-48, 5, 153) },
        new[] { new Vector3(119, 5, 224), new Vector3(19, 5, 158), new Vector3(-156, 5, 197) },
    };
    static readonly float[] LocationObjectYaws = { 147f, 163f, 213f };

    public const int StartingLives = 5;

    // Set-up.
    public Material hudMaterial;
    public SpriteAtlas140 backdropBatch;
    public GameObject rangeMarker;
    public Vector3[] spotPositions0, spotPositions1, spotPositions2, spotPositions3, spotPositions4, spotPositions5;
    public Vector3[] placedSpotPositions;
    public int placedSpotCount;
    public WeaponAssets weaponAssets;
    public Camera mainCamera;
    public SpriteAtlas146 cornerBatch;
    public HUDQuad livesPlate, scorePlate;
    public HUDQuad segmentQuad, firstSegmentQuad;
    public SpriteAtlas146 heatGaugeBatch;
    public ButtonAtlas147 pauseButton;
    public ButtonAtlas147 weaponTabSelected, weaponTabButton, upgradeTabSelected, upgradeTabButton;
    public GameObject weaponPanel, upgradePanel;
    public GameObject placedObject;
    public GameObject[] taggedObjects;
    public int placeCounter1, placeCounter2, placeCounter3;

    // The running loop.
    public bool shotFired;
    public bool startDone;
    public FrameRateMeter frameRateMeter;
    public int logPassCounter;
    public Transform aimPivot;
    public GameObject cameraObject;

    IEnumerator body;
    int waitState;

    PlayerStats Stats { get { return owner.stats; } }

    protected override bool Step(int resumeAt)
    {
        if (resumeAt == 0)
            body = Body();
        else if (resumeAt < 1 || resumeAt > PassWait || body == null)
            return false;
        if (!body.MoveNext())
            return false;
        current = body.Current;
        state = waitState;
        return true;
    }

    // The value to hand the scheduler, remembering where to resume.
    object Wait(int resumeState, object value)
    {
        waitState = resumeState;
        return value;
    }

    IEnumerator Body()
    {
        BuildLevel();
        while (true)
        {
            // The start of a pass.
            while (owner.holdFlag)
                yield return Wait(HoldWait, null);
            if (!string.IsNullOrEmpty(Stats.FlowText))
            {
                yield return Wait(MessageWait, owner.StartCoroutineWith(Stats.FlowText));
                Stats.FlowText = "";
            }
            DeveloperKeys();
            if (owner.pressRamp != null && owner.pressedTransform != null)
                owner.pressedTransform.localScale = new Vector3(100f, 100f, 100f);
            LogFrameRate();
            owner.UpdateHudButtons();
            // The command dispatch and the rest of the pass; the pause menu
            // waits in state 3 inside it.
            IEnumerator rest = RestOfPass();
            while (rest.MoveNext())
                yield return Wait(PauseMenuWait, rest.Current);
            ScreenProbe.Log(owner, mainCamera);
            yield return Wait(PassWait, new WaitForSeconds(PassSeconds));
        }
    }

    // Everything of a pass after the pointer update: the command dispatch,
    // the weapon controller, touches, units, enemies and the end of a wave.
    // Each value it yields is a wait of the pause menu.
    protected virtual IEnumerator RestOfPass()
    {
        return RunPass();
    }

    public void BuildLevel()
    {
        CreateStartObjects();
        BuildSpotTables();
        PlaceSpots();
        BuildWeaponAssets();
        BuildPlates();
        BuildHealthBar();
        CreateWeaponController();
        BuildTexts();
        BuildTabsAndWeaponButtons();
        BuildWeapon5AndUpgradeButtons();
        HandOverWeapon();
        PlaceLocationObjects();
        StartLevel();
        PrepareLoop();
    }

    // ---- Look-ups that name what they miss ----

    static GameObject FindObject(string name)
    {
        GameObject found = GameObject.Find(name);
        if (found == null)
            Debug.Log(GameNames.MissingSceneObjectLogPrefix + name);
        return found;
    }

    GameObject Prefab(string name)
    {
        GameObject prefab = owner.resources.GetPrefab(name);
        if (prefab == null)
            Debug.Log(GameNames.MissingSceneObjectLogPrefix + name);
        return prefab;
    }

    Texture LibraryTexture(string name)
    {
        Texture texture = owner.resources.GetTexture(name);
        if (texture == null)
            Debug.Log(GameNames.MissingSceneObjectLogPrefix + name);
        return texture;
    }

    AudioClip Clip(string name)
    {
        AudioClip clip = owner.resources.GetAudioClip(name);
        if (clip == null)
            Debug.Log(GameNames.MissingSceneObjectLogPrefix + name);
        return clip;
    }

    // A clone of the named prefab at the point, or null (logged) without one.
    GameObject Place(string prefabName, Vector3 at)
    {
        GameObject prefab = Prefab(prefabName);
        if (prefab == null)
            return null;
        return Object.Instantiate(prefab, at, Quaternion.GetIdentityRotation()) as GameObject;
    }

    static void SetLayer(GameObject target, int layer)
    {
        if (target != null)
            target.layer = layer;
    }

    static string Decimal(int n)
    {
        return n.ToString(CultureInfo.InvariantCulture);
    }

    // ---- Start-up objects and the level's resets ----

    void CreateStartObjects()
    {
        Shader sprite = Shader.Find(GameNames.HudShaderName);
        hudMaterial = new Material(sprite);
        Stats.LabelMaterial = new Material(sprite);
        Texture atlas = LibraryTexture(GameNames.HudTextureName);
        backdropBatch = new SpriteAtlas140(GameNames.StageBackdropName, atlas, 1, 0f, 0f, 437f, 20);
        backdropBatch.AddQuad(backdropBatch.Frames[0], 0f);
        backdropBatch.meshRenderer.enabled = false;
        backdropBatch.AddMeshCollider();
        rangeMarker = Place(GameNames.RangeMarkerPrefabName, Vector3.zero);
        if (rangeMarker != null)
        {
            rangeMarker.renderer.enabled = false;
            rangeMarker.layer = 21;
        }
        Stats.Health = GameController.FullHealth;
        Stats.WaveEscapes = 0;
        Stats.WaveDeaths = 0;
        Stats.LiveCount = 0;
        Stats.WaveSize = 0;
        Stats.KillAchievementCounter = 0;
        Stats.Kills = 0;
        Stats.WaveOthers = 0;
        Stats.Counter3 = StartingLives;
        owner.LoadLevelConfiguration();
        owner.SpawnNext();
        GameObject weapon = Place(GameNames.WeaponPrefabName, new Vector3(-11f, 8.91f, 5.6f));
        if (weapon != null)
        {
            weapon.name = GameNames.WeaponObjectName;
            weapon.layer = 8;
        }
        SetLayer(FindObject(GameNames.PlayerModelName), 8);
        SetLayer(FindObject(GameNames.FlashObjectName), 8);
    }

    // ---- Unit spots ----

    void BuildSpotTables()
    {
        spotPositions0 = SpotTable(0);
        spotPositions1 = SpotTable(1);
        spotPositions2 = SpotTable(2);
        spotPositions3 = SpotTable(3);
        spotPositions4 = SpotTable(4);
        spotPositions5 = SpotTable(5);
    }

    static Vector3[] SpotTable(int location)
    {
        float[] xz = SpotTables[location];
        Vector3[] points = new Vector3[xz.Length / 2];
        for (int i = 0; i < points.Length; ++i)
            points[i] = new Vector3(xz[2 * i], 1f, xz[2 * i + 1]);
        return points;
    }

    public Vector3[] SpotPositionsOf(int location)
    {
        switch (location)
        {
        case 0: return spotPositions0;
        case 1: return spotPositions1;
        case 2: return spotPositions2;
        case 3: return spotPositions3;
        case 4: return spotPositions4;
        case 5: return spotPositions5;
        default: return null;
        }
    }

    // The location of a level, or -1 for a level of none (400 among them).
    public static int LocationOf(int level)
    {
        if (level >= 0 && level <= 35)
            return level / 6;
        if (level >= 100 && level <= 105)
            return level - 100;
        return -1;
    }

    void PlaceSpots()
    {
        placedSpotPositions = new Vector3[SpotArraySize];
        placedSpotCount = 0;
        Vector3[] table = SpotPositionsOf(LocationOf(Stats.Level));
        if (table == null)
            return;
        for (int i = 0; i < table.Length; ++i)
        {
            GameObject marker = Place(GameNames.SpotPrefabName, table[i]);
            if (marker == null)
                continue;
            owner.placementSpots.Add(new UnitSlot(GameNames.SpotNamePrefix + Decimal(i), marker, 0f, 0f));
            placedSpotPositions[placedSpotCount] = table[i];
            placedSpotCount += 1;
        }
    }

    // ---- Weapon assets, hidden cube, camera pose, weapon controller ----

    void BuildWeaponAssets()
    {
        weaponAssets = new WeaponAssets();
        weaponAssets.clip3 = Clip(GameNames.LaunchSoundName);
        weaponAssets.clip4 = Clip(GameNames.SwitchSoundName);
        weaponAssets.prefab1 = Prefab(GameNames.BulletPrefabName);
        weaponAssets.shotSpeed = owner.weaponShotSpeed;
        weaponAssets.prefab2 = Prefab(GameNames.ChargePrefabName);
        GameObject cube = GameObject.CreatePrimitive(3);
        cube.transform.localScale = new Vector3(3f, 3f, 3f);
        cube.renderer.enabled = false;
        owner.hiddenCube = cube;
        GameObject cameraHolder = FindObject(GameNames.ControllerObjectName);
        mainCamera = cameraHolder != null ? cameraHolder.camera : null;
        if (mainCamera != null)
            owner.cameraStartPosition = mainCamera.transform.localPosition;
    }

    void CreateWeaponController()
    {
        WeaponController weapons = new WeaponController();
        weapons.heatPerShot = owner.weaponHeatPerShot;
        weapons.heatCooling = owner.weaponHeatCooling;
        weapons.heatLimit = owner.weaponHeatLimit;
        owner.weaponController = weapons;
    }

    // ---- Plates, health bar, texts and the heat gauge ----

    void BuildPlates()
    {
        cornerBatch = new SpriteAtlas146(GameNames.CornerBatchName, LibraryTexture(GameNames.HudTextureName),
                                         hudMaterial, 0f, 0f, 380f, 11);
        livesPlate = cornerBatch.AddQuad(cornerBatch.Frames[21], 0f);
        livesPlate.SetPosition(190f, -140f);
        scorePlate = cornerBatch.AddQuad(cornerBatch.Frames[21], 0f);
        scorePlate.HalveScale();
        scorePlate.SetPosition(-174f, 140f);
        livesPlate.HalveScale();
    }

    void BuildHealthBar()
    {
        SpriteAtlas146 bar = new SpriteAtlas146(GameNames.HealthBarName, LibraryTexture(GameNames.HudTextureName),
                                                hudMaterial, 0f, -142f, 380f, 9);
        owner.healthBar = bar;
        bar.SetLive(false);
        segmentQuad = null;
        firstSegmentQuad = null;
        for (int i = 0; i < GameController.HealthSegmentCount; ++i)
        {
            segmentQuad = bar.AddQuad(bar.Frames[38 + i], 0f);
            segmentQuad.SetVisible(false);
            if (firstSegmentQuad != null)
            {
                Vector2 p = firstSegmentQuad.GetPosition();
                segmentQuad.SetPosition(p.x, p.y);
            }
            segmentQuad.SetScale(2f, 1f);
            owner.healthSegments[i] = segmentQuad;
            if (firstSegmentQuad == null)
                firstSegmentQuad = segmentQuad;
        }
        segmentQuad.SetVisible(true);
        bar.SetLive(true);
    }

    static readonly Color Black = new Color(0f, 0f, 0f, 1f);

    void BuildTexts()
    {
        Texture valueFont = LibraryTexture(GameNames.BodyFontTextureName);
        BitmapFontText294 lives = new BitmapFontText294(GameNames.LivesTextName, valueFont, 152f, -147f, 380f, 12);
        lives.GameObject.transform.localScale = new Vector3(0.822f, 0.822f, 0.822f);
        lives.SetText(GameNames.LivesPrefix + Decimal(Stats.Counter3));
        lives.SetColor(Black);
        owner.livesText = lives;
        BitmapFontText294 score = new BitmapFontText294(GameNames.ScoreTextName, valueFont, -195.9f, 133.9f, 380f, 12);
        score.SetText(GameNames.ScorePrefix + Decimal(Stats.Score));
        score.SetColor(Black);
        score.GameObject.transform.localScale = new Vector3(0.75f, 0.75f, 0.75f);
        owner.scoreText = score;
        owner.captionText1 = Caption(GameNames.CaptionTextName1, GameNames.CaptionText1);
        owner.captionText2 = Caption(GameNames.CaptionTextName2, GameNames.CaptionText2);
        heatGaugeBatch = new SpriteAtlas146(GameNames.HeatGaugeName, LibraryTexture(GameNames.HudTextureName), 1,
                                            -227f, 13.8f, 380f, 10);
        HUDQuad heat = heatGaugeBatch.AddQuad(heatGaugeBatch.Frames[16], 0f);
        heat.HalveScale();
        heat.SetPivot(0f, 100f);
        heat.SetPosition(0f, -50f);
        owner.heatBar = heat;
        HUDQuad frame = heatGaugeBatch.AddQuad(heatGaugeBatch.Frames[17], 0f);
        frame.HalveScale();
        owner.heatBarFrame = frame;
    }

    BitmapText Caption(string name, string text)
    {
        BitmapFontText293 caption = new BitmapFontText293(name, LibraryTexture(GameNames.CaptionFontTextureName),
                                                          -192f, 130f, 380f, 16);
        caption.HorizontalAlignment = 1;
        caption.SetText(text);
        caption.SetColor(Black);
        caption.HolderRenderer.enabled = false;
        caption.GameObject.transform.localScale = new Vector3(0.6f, 0.6f, 0.6f);
        return caption;
    }

    // ---- Buttons, tabs and panels ----

    public ButtonAtlas147 Button(string name, int frame, float x, float y, int layer)
    {
        ButtonAtlas147 button = new ButtonAtlas147(name, LibraryTexture(GameNames.HudTextureName), hudMaterial, x, y,
                                                   360f, layer);
        button.SetMainQuad(button.Frames[frame], 0f);
        return button;
    }

    void BuildTabsAndWeaponButtons()
    {
        pauseButton = Button(GameNames.PauseButtonName, 24, -217f, 138f, 11);
        pauseButton.ScaleToHalf();
        weaponTabSelected = Button(GameNames.WeaponTabSelectedName, 0, 220f, 139f, 10);
        weaponTabSelected.ScaleToHalf();
        weaponTabButton = Button(GameNames.WeaponTabButtonName, 1, 220f, 139f, 10);
        weaponTabButton.SetVisible(false);
        weaponTabButton.ScaleToHalf();
        upgradeTabSelected = Button(GameNames.UpgradeTabSelectedName, 5, 220f, 101f, 10);
        upgradeTabSelected.SetVisible(false);
        upgradeTabSelected.ScaleToHalf();
        upgradeTabButton = Button(GameNames.UpgradeTabButtonName, 6, 220f, 101f, 10);
        upgradeTabButton.ScaleToHalf();
        weaponPanel = new GameObject(GameNames.WeaponPanelName);
        weaponPanel.transform.position = Vector3.zero;
        upgradePanel = new GameObject(GameNames.UpgradePanelName);
        upgradePanel.transform.position = Vector3.zero;
        owner.weapon2Buttons = WeaponGroup(GameNames.WeaponButtonNames2, 21, -212f, -73f, false);
        owner.weapon3Buttons = WeaponGroup(GameNames.WeaponButtonNames3, 10, -212f, -130f, true);
        owner.weapon4Buttons = WeaponGroup(GameNames.WeaponButtonNames4, 2, -104f, -130f, true);
    }

    // Available (frame n), selected (n + 2) and locked (n + 1) at one place on
    // the weapon panel; only the selected one shows.
    SpriteButton[] WeaponGroup(string[] names, int n, float x, float y, bool disableLocked)
    {
        SpriteButton[] group = {
            Button(names[0], n, x, y, 10), Button(names[1], n + 2, x, y, 10), Button(names[2], n + 1, x, y, 10),
        };
        foreach (SpriteButton button in group)
            button.ScaleToHalf();
        group[0].SetVisible(false);
        group[2].SetVisible(false);
        if (disableLocked)
            group[2].CountDisable(true);
        foreach (SpriteButton button in group)
            button.gameObject.transform.parent = weaponPanel.transform;
        return group;
    }

    // An upgrade group on the upgrade panel: only its available button shows.
    SpriteButton[] UpgradeGroup(string[] names, int n, float x, float y)
    {
        SpriteButton[] group = names.Length == 3
            ? new SpriteButton[] { Button(names[0], n, x, y, 10), Button(names[1], n + 2, x, y, 10),
                                   Button(names[2], n + 1, x, y, 10) }
            : new SpriteButton[] { Button(names[0], n, x, y, 10), Button(names[1], n + 1, x, y, 10) };
        foreach (SpriteButton button in group)
            button.ScaleToHalf();
        for (int i = 1; i < group.Length; ++i)
            group[i].SetVisible(false);
        group[group.Length - 1].CountDisable(true);
        foreach (SpriteButton button in group)
            button.gameObject.transform.parent = upgradePanel.transform;
        return group;
    }

    void BuildWeapon5AndUpgradeButtons()
    {
        owner.weapon5Buttons = WeaponGroup(GameNames.WeaponButtonNames5, 7, -158f, -130f, true);
        owner.upgrade1Buttons = UpgradeGroup(GameNames.UpgradeButtonNames1, 29, -212f, -130f);
        owner.upgrade2Buttons = UpgradeGroup(GameNames.UpgradeButtonNames2, 26, -158f, -130f);
        owner.upgrade3Buttons = UpgradeGroup(GameNames.UpgradeButtonNames3, 18, -104f, -130f);
        owner.upgrade4Buttons = UpgradeGroup(GameNames.UpgradeButtonNames4, 13, -212f, -73f);
        owner.HideLockedButtons();
        upgradePanel.transform.position = new Vector3(0f, 10000f, 0f);
    }

    // ---- Weapon hand-over and the location objects ----

    void HandOverWeapon()
    {
        owner.weaponController.Init(weaponAssets, cornerBatch);
        int level = Stats.Level;
        owner.weaponController.aimHeightLock = !(level > 11 && level < 18);
    }

    string CounterName(string suffix)
    {
        return GameNames.StageStatPrefix + Decimal(Stats.Level) + suffix;
    }

    void PlaceLocationObjects()
    {
        int level = Stats.Level;
        placeCounter1 = Stats.GetCounter(CounterName(GameNames.StartObjective1Suffix), 1);
        placeCounter2 = Stats.GetCounter(CounterName(GameNames.StartObjective2Suffix), 1);
        placeCounter3 = Stats.GetCounter(CounterName(GameNames.StartObjective3Suffix), 1);
        if (level >= 0 && level <= 35 && level % 6 == 0)
            placeCounter1 = placeCounter2 = placeCounter3 = 1;
        if (level >= 0 && level <= 35)
        {
            int location = level / 6;
            int[] counters = { placeCounter1, placeCounter2, placeCounter3 };
            for (int k = 0; k < 3; ++k)
            {
                if (counters[k] <= 0)
                    continue;
                placedObject = Place(GameNames.LocationPrefabNames[location], LocationObjectPositions[location][k]);
                if (placedObject == null)
                    continue;
                placedObject.transform.eulerAngles = new Vector3(0f, LocationObjectYaws[k], 0f);
                placedObject.name = GameNames.LocationObjectNames[k];
            }
            if (location == 0 && level < 3)
                foreach (string name in GameNames.LocationObjectNames)
                {
                    GameObject placed = GameObject.Find(name);
                    if (placed != null)
                        placed.transform.position = new Vector3(10000f, 0f, 0f);
                }
        }
    }

    // ---- Level start: score, lives, restored units ----

    void StartLevel()
    {
        int level = Stats.Level;
        if ((level < 0 || level > 35) && level != 400)
        {
            taggedObjects = GameObject.FindGameObjectsWithTag(GameNames.StageTag);
            foreach (GameObject tagged in taggedObjects)
            {
                Renderer r = tagged.renderer;
                if (r != null)
                    r.enabled = true;
                else
                    Debug.Log(GameNames.UntaggedRendererLogPrefix + tagged.name);
            }
        }
        Stats.Score = level % 6 == 0 || level > 99 ? 0 : Stats.GetCounter(CounterName(GameNames.StartScoreSuffix), 0);
        Stats.Counter3 = level >= 100 ? StartingLives : StartingLives - LivesLostElsewhere(level);
        // More lives lost than a location has would leave a count below zero,
        // which no loss could end and the display would show as negative.
        if (Stats.Counter3 < 0)
            Stats.Counter3 = 0;
        owner.livesText.SetText(GameNames.LivesPrefix + Decimal(Stats.Counter3));
        for (int i = 0; i < 32; ++i)
        {
            Stats.IntArray1[i] = 0;
            Stats.IntArray2[i] = 0;
        }
        int inLocation = level % 6;
        if (level < 100 && inLocation >= 1 && inLocation <= 5)
            for (int i = 0; i < placedSpotCount && i < owner.placementSpots.Count; ++i)
                RestoreUnit(i);
        if (Stats.CheatMode && Input.GetKey(KeyCode.C))
            Stats.Score = 10000;
        owner.scoreText.SetText(GameNames.ScorePrefix + Decimal(Stats.Score));
        Stats.StageStartLives = Stats.Counter3;
    }

    int LivesLostElsewhere(int level)
    {
        int inLocation = level % 6;
        int first = level - inLocation;
        int lost = 0;
        for (int k = 0; k < 6; ++k)
            if (k != inLocation)
                lost += Stats.GetCounter(GameNames.StageStatPrefix + Decimal(first + k) + GameNames.StageLivesSuffix, 0);
        return lost;
    }

    void RestoreUnit(int i)
    {
        int kind = Stats.GetCounter(CounterName(GameNames.StartSlotKindSuffix) + Decimal(i), 0);
        int upgrades = Stats.GetCounter(CounterName(GameNames.StartSlotLevelSuffix) + Decimal(i), 0);
        Stats.IntArray1[i] = kind;
        Stats.IntArray2[i] = upgrades;
        UnitSlot spot = owner.placementSpots[i];
        Vector3 at = placedSpotPositions[i];
        UnitBase unit;
        switch (kind)
        {
        case 1:
            unit = new GunUnit(GameNames.UnitNamePrefixes[0] + Decimal(i), at);
            break;
        case 2:
            unit = new SlowingUnit(GameNames.UnitNamePrefixes[1] + Decimal(i), at);
            break;
        case 3:
            unit = new MortarUnit(GameNames.UnitNamePrefixes[2] + Decimal(i), at);
            break;
        default:
            return;
        }
        spot.Unit = unit;
        for (int n = 0; n < upgrades; ++n)
            unit.Upgrade();
        unit.SetColliderActive(false);
        spot.Occupied = true;
        spot.ShowMarker(false);
    }

    // ---- The running loop ----

    void PrepareLoop()
    {
        shotFired = false;
        startDone = false;
        frameRateMeter = owner.GetComponent(GameNames.LinkedBehaviourTypeName) as FrameRateMeter;
        if (frameRateMeter == null)
            Debug.Log(GameNames.MissingSceneObjectLogPrefix + GameNames.LinkedBehaviourTypeName);
        logPassCounter = 0;
        GameObject pivot = FindObject(GameNames.AimPivotName);
        aimPivot = pivot != null ? pivot.transform : null;
        GameObject weapon = FindObject(GameNames.WeaponObjectName);
        owner.weaponTransform = weapon != null ? weapon.transform : null;
        cameraObject = FindObject(GameNames.ControllerObjectName);
        GameObject surface = FindObject(GameNames.AimSurfaceName);
        owner.aimCollider = surface != null ? surface.collider : null;
    }

    void DeveloperKeys()
    {
        if (!Stats.CheatMode)
            return;
        if (Input.GetKeyDown(KeyCode.N))
        {
            Stats.Score = 10000;
            foreach (EntityBase entity in owner.liveEntities)
                entity.TakeDamage(1000000f);
        }
        if (Input.GetKeyDown(KeyCode.P))
            foreach (EntityBase entity in owner.liveEntities)
            {
                entity.PauseAnimations();
                entity.speedFactor = 0.001f;
            }
        if (Input.GetKeyDown(KeyCode.Q))
            TakeLevelWonStep();
    }

    // The won level: the level flags cleared, the end sequence started.
    public void TakeLevelWonStep()
    {
        Stats.Flag1 = false;
        Stats.Defeated = false;
        owner.StartLevelEnd(false);
        owner.levelWon = true;
    }

    void LogFrameRate()
    {
        logPassCounter += 1;
        if (logPassCounter > 100)
        {
            logPassCounter = 0;
            Stats.DebugLog(GameNames.FrameRateLogPrefix + (frameRateMeter != null ? frameRateMeter.text : ""));
        }
    }
}

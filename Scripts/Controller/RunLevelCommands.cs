using System.Collections;
using System.Collections.Generic;
using System.Globalization;
using ZorvaEngine;

// The commands of a pass: the name of the control that the last touch
// captured is looked up in one table shared by every level of the run, and
// its command is carried out (the tabs, the weapons, the chosen unit's sale
// and upgrade, the unit kinds and the health).
public partial class GameController
{
    public const int CommandCount = 13;
    public const int WeaponTabCommand = 0, UpgradeTabCommand = 1, PauseCommand = 12;

    // Built at its first use and kept for the rest of the run.
    public static Dictionary<string, int> commandMap;

    // The command of a control name, or -1 for none. The map is made the
    // first time a name is given.
    public int CommandOf(string name)
    {
        if (name == null)
            return -1;
        if (commandMap == null)
        {
            commandMap = new Dictionary<string, int>(CommandCount);
            string[] names = {
                GameNames.WeaponTabButtonName, GameNames.UpgradeTabButtonName,
                GameNames.WeaponButtonNames2[0], GameNames.WeaponButtonNames4[0],
                GameNames.WeaponButtonNames3[0], GameNames.WeaponButtonNames5[0],
                GameNames.SellButtonName, GameNames.UpgradeButtonName,
                GameNames.UpgradeButtonNames1[0], GameNames.UpgradeButtonNames2[0],
                GameNames.UpgradeButtonNames3[0], GameNames.UpgradeButtonNames4[0],
                GameNames.PauseButtonName,
            };
            for (int i = 0; i < names.Length; ++i)
                commandMap.Add(names[i], i);
        }
        int command;
        return commandMap.TryGetValue(name, out command) ? command : -1;
    }

    public void ShowScore()
    {
        if (scoreText != null)
            scoreText.SetText(GameNames.ScorePrefix + stats.Score.ToString(CultureInfo.InvariantCulture));
    }

    // The chosen unit's pop-up goes: its buttons and both price texts.
    public void ClosePopup()
    {
        if (spotActionButton1 != null)
            spotActionButton1.Destroy();
        if (spotActionButton2 != null)
            spotActionButton2.Destroy();
        if (spotActionButton3 != null)
            spotActionButton3.Destroy();
        spotActionButton1 = spotActionButton2 = spotActionButton3 = null;
        HideText(sellPriceText);
        HideText(upgradePriceText);
    }

    public BitmapText sellPriceText, upgradePriceText;

    public static void HideText(BitmapText text)
    {
        if (text != null && text.GameObject != null)
            text.GameObject.renderer.enabled = false;
    }

    // The segment quad of the current health alone, after buying health.
    public void BuyHealth()
    {
        stats.Score -= stats.UpgradePrice4;
        LogMoney(MoneyAfterHealth, "");
        RefreshUpgradeButtons();
        ShowScore();
        stats.Health = System.Math.Min(stats.Health + 70f, FullHealth);
        PlayLibrarySound(GameNames.HealthClip);
        if (healthBar != null)
            healthBar.HideAllQuads();
        int k = HealthSegmentIndex();
        HUDQuad shown;
        if (k >= 0 && healthSegments.TryGetValue(k, out shown))
            shown.SetVisible(true);
        HideLockedButtons();
    }
}

public partial class RunLevelIterator
{
    // The last command carried out, -1 for none (kept for whoever watches).
    public int lastCommand = -1;

    // ---- The pause menu ----

    public const int ResumeEntry = 0, RestartEntry = 1, QuitEntry = 2;
    static Dictionary<string, int> pauseMap;
    public SpriteAtlas152 pausePanel;
    public ButtonAtlas153 resumeButton, restartButton, quitButton;
    // The menu's choice, -1 while none (kept for whoever watches).
    public int pauseChoice = -1;

    public static int PauseEntryOf(string name)
    {
        if (name == null)
            return -1;
        if (pauseMap == null)
        {
            pauseMap = new Dictionary<string, int>(3);
            pauseMap.Add(GameNames.CardButtonName, ResumeEntry);
            pauseMap.Add(GameNames.RestartButtonName, RestartEntry);
            pauseMap.Add(GameNames.QuitButtonName, QuitEntry);
        }
        int entry;
        return pauseMap.TryGetValue(name, out entry) ? entry : -1;
    }

    ButtonAtlas153 PauseButton(string name, Texture sheet, float y, int frame)
    {
        ButtonAtlas153 button = new ButtonAtlas153(name, sheet, 1, 0f, y, 340f, 18);
        button.SetMainQuad(button.Frames[frame], 0f);
        button.ScaleToHalf();
        return button;
    }

    // The game held under a menu of three buttons until one is pressed; the
    // next upkeep releases the ramps and the hold.
    IEnumerator PauseMenu()
    {
        pauseChoice = -1;
        owner.PlayNamedSound();
        owner.rampUpdater.HoldAll();
        owner.holdFlag = true;
        foreach (EntityBase entity in owner.liveEntities)
            entity.PauseAnimations();
        owner.SetClipRange(GameNames.OverlayCameraAName, 50f, 450f);
        owner.SetClipRange(GameNames.OverlayCameraBName, 50f, 450f);
        Texture sheet = LibraryTexture(GameNames.PauseTextureName);
        pausePanel = new SpriteAtlas152(GameNames.PausePanelName, sheet, 1, 0f, 0f, 340f, 17);
        pausePanel.AddQuad(pausePanel.Frames[0], 0f).HalveScale();
        resumeButton = PauseButton(GameNames.CardButtonName, sheet, 74.52069f, 2);
        restartButton = PauseButton(GameNames.RestartButtonName, sheet, 9.165462f, 1);
        quitButton = PauseButton(GameNames.QuitButtonName, sheet, -68.26727f, 0);
        while (pauseChoice < 0)
        {
            yield return new WaitForSeconds(PassSeconds);
            owner.UpdateHudButtons();
            pauseChoice = PauseEntryOf(owner.pointerState.ClearCapture());
        }
        owner.PlayNamedSound();
        pausePanel.Destroy();
        resumeButton.Destroy();
        quitButton.Destroy();
        restartButton.Destroy();
        if (pauseChoice == ResumeEntry)
        {
            foreach (EntityBase entity in owner.liveEntities)
                entity.ResumeAnimations();
            owner.SetClipRange(GameNames.OverlayCameraAName, 0f, 0.01f);
            owner.SetClipRange(GameNames.OverlayCameraBName, 0f, 0.01f);
            yield break;
        }
        // Quitting to the menu is the carried "quit to menu" flag.
        if (pauseChoice == QuitEntry)
            Stats.NamedValuesLoadedA = true;
        GameObject holder = GameObject.Find(GameNames.LevelLoaderName);
        LevelLoader loader = holder != null ? holder.GetComponent(GameNames.LevelLoaderName) as LevelLoader : null;
        string level = pauseChoice == QuitEntry ? GameNames.MenuLevelName : Stats.MapName();
        if (loader == null)
            Debug.Log(GameNames.NoLevelLoaderLogText);
        else
            loader.LoadLevel(level);
    }

    IEnumerator RunPass()
    {
        int command = owner.CommandOf(owner.pointerState != null ? owner.pointerState.ClearCapture() : null);
        lastCommand = command;
        if (command == GameController.PauseCommand)
        {
            IEnumerator menu = PauseMenu();
            while (menu.MoveNext())
                yield return menu.Current;
        }
        else if (command >= 0)
            RunCommand(command);
        Upkeep();
        if (owner.pointerState != null && owner.pointerState.buttonDown && cameraObject != null)
            TouchStage();
        else
            ReleaseStage();
        EndOfTurn();
        yield break;
    }

    // Every command but the pause menu's.
    public void RunCommand(int command)
    {
        switch (command)
        {
        case 0: ShowWeaponPanel(); break;
        case 1: ShowUpgradePanel(); break;
        case 2: SelectWeapon(2); break;
        case 3: SelectWeapon(4); break;
        case 4: SelectWeapon(3); break;
        case 5: SelectWeapon(5); break;
        case 6: SellSelectedUnit(); break;
        case 7: UpgradeSelectedUnit(); break;
        case 8: case 9: case 10: ChooseKind(command - 8); break;
        case 11: owner.BuyHealth(); break;
        }
    }

    void SelectWeapon(int weapon)
    {
        if (owner.weaponController != null)
            owner.weaponController.SelectWeapon(weapon);
    }

    void PlayLibraryClip(string name)
    {
        owner.PlaySound(owner.resources != null ? owner.resources.GetAudioClip(name) : null);
    }

    void HideRangeMarker()
    {
        if (rangeMarker != null)
            rangeMarker.renderer.enabled = false;
    }

    void CollapseSpots()
    {
        foreach (UnitSlot spot in owner.placementSpots)
            spot.ShowMarker(false);
    }

    void SetUnitCollidersActive(bool on)
    {
        foreach (UnitSlot spot in owner.placementSpots)
            if (spot.Occupied)
                spot.Unit.SetColliderActive(on);
    }

    static void DestroyButton(ref SpriteButton button)
    {
        if (button != null)
            button.Destroy();
        button = null;
    }

    // The chosen unit's pop-up goes with its buttons: its two prices too, or
    // they would stay on the field.
    void DestroyActionButtons()
    {
        DestroyButton(ref owner.spotActionButton1);
        DestroyButton(ref owner.spotActionButton2);
        DestroyButton(ref owner.spotActionButton3);
        GameController.HideText(owner.sellPriceText);
        GameController.HideText(owner.upgradePriceText);
    }

    public void ShowWeaponPanel()
    {
        PlayLibraryClip(GameNames.ClickSoundName);
        weaponTabSelected.SetVisible(true);
        weaponTabButton.SetVisible(false);
        upgradeTabSelected.SetVisible(false);
        upgradeTabButton.SetVisible(true);
        owner.upgradePanelShown = false;
        HideRangeMarker();
        GameController.HideText(owner.captionText1);
        GameController.HideText(owner.captionText2);
        SetUnitCollidersActive(false);
        DestroyActionButtons();
        weaponPanel.transform.position = Vector3.zero;
        upgradePanel.transform.position = new Vector3(0f, 10000f, 0f);
        CollapseSpots();
        if (owner.weaponController != null)
            owner.weaponController.RefreshWeaponButtons();
    }

    public void ShowUpgradePanel()
    {
        PlayLibraryClip(GameNames.ClickSoundName);
        weaponTabSelected.SetVisible(false);
        weaponTabButton.SetVisible(true);
        upgradeTabSelected.SetVisible(true);
        upgradeTabButton.SetVisible(false);
        owner.upgradePanelShown = true;
        HideRangeMarker();
        SetUnitCollidersActive(true);
        upgradePanel.transform.position = Vector3.zero;
        weaponPanel.transform.position = new Vector3(0f, 10000f, 0f);
        owner.RefreshUpgradeButtons();
        DestroyActionButtons();
        CollapseSpots();
    }

    // The ring under a unit of the level: 75 at level 0, 25 more a level.
    public static float RingScale(int level)
    {
        return 25f * (level + 1) + 50f;
    }

    public void SellSelectedUnit()
    {
        UnitSlot slot = owner.selectedSpot;
        PlayLibraryClip(GameNames.SellClip);
        owner.ClosePopup();
        HideRangeMarker();
        if (slot == null || slot.Unit == null)
            return;
        Stats.Score += slot.Unit.GetSellValue();
        owner.LogMoney(GameController.MoneyAfterSale, slot.Unit.unitName);
        slot.Unit.Destroy();
        slot.Occupied = false;
        slot.ShowMarker(true);
        owner.ShowScore();
        owner.RefreshUpgradeButtons();
        int i = owner.spotIndex;
        if (i >= 0 && i < Stats.IntArray1.Length)
        {
            Stats.IntArray2[i] = 0;
            Stats.IntArray1[i] = 0;
        }
    }

    public void UpgradeSelectedUnit()
    {
        UnitSlot slot = owner.selectedSpot;
        PlayLibraryClip(GameNames.BuildClip);
        owner.ClosePopup();
        if (slot == null || slot.Unit == null)
            return;
        Stats.Score -= slot.Unit.GetUpgradePrice();
        slot.Unit.Upgrade();
        owner.LogMoney(GameController.MoneyAfterUpgrade, slot.Unit.unitName + " " + Decimal(slot.Unit.level));
        int i = owner.spotIndex;
        if (i >= 0 && i < Stats.IntArray2.Length)
            Stats.IntArray2[i] += 1;
        if (rangeMarker != null)
        {
            float s = RingScale(slot.Unit.level);
            rangeMarker.transform.localScale = new Vector3(s, s, s);
        }
        owner.ShowScore();
        owner.RefreshUpgradeButtons();
    }

    public void ChooseKind(int kind)
    {
        PlayLibraryClip(GameNames.ToggleClip);
        owner.ClosePopup();
        owner.SelectedKind = kind;
        foreach (UnitSlot spot in owner.placementSpots)
            spot.ShowMarker(true);
        owner.HideLockedButtons();
        owner.RefreshUpgradeButtons();
    }
}

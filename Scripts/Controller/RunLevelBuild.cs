using System.Globalization;
using ZorvaEngine;

// A touch in build mode: a free spot's marker gets a unit of the chosen kind,
// paid from the score; a unit gets its pop-up with the sell and upgrade
// buttons, their prices and the range ring.
public partial class RunLevelIterator
{
    public const int FullSpotsAward = 26;
    static readonly Vector3 PopupPlace = new Vector3(123f, -132f, 360f);

    public void BuildTap(string touched)
    {
        Debug.Log(GameNames.TouchedLogPrefix + touched);
        if (touched.Contains(GameNames.SlotNameMarker))
            PlaceUnit(touched);
        if (!owner.TouchHandled && IsUnitName(touched))
            OpenPopup(touched);
    }

    static bool IsUnitName(string name)
    {
        foreach (string marker in GameNames.KindMarkers)
            if (name.Contains(marker))
                return true;
        return false;
    }

    void PlaceUnit(string touched)
    {
        int index = -1;
        UnitSlot slot = null;
        for (int i = 0; i < owner.placementSpots.Count; ++i)
        {
            UnitSlot s = owner.placementSpots[i];
            if (s.Name == touched && !s.Occupied)
            {
                slot = s;
                index = i;
                break;
            }
        }
        if (slot == null)
            return;
        PlayLibraryClip(GameNames.BuildClip);
        slot.ShowMarker(false);
        slot.Occupied = true;
        Vector3 at = slot.Marker.transform.position;
        string name = GameNames.UnitNamePrefixes[owner.SelectedKind] + slot.Name;
        switch (owner.SelectedKind)
        {
        case 0:
            slot.Unit = new GunUnit(name, at);
            Stats.Score -= Stats.UpgradePrice1;
            break;
        case 1:
            slot.Unit = new SlowingUnit(name, at);
            Stats.Score -= Stats.UpgradePrice2;
            break;
        default:
            slot.Unit = new MortarUnit(name, at);
            Stats.Score -= Stats.UpgradePrice3;
            break;
        }
        Stats.IntArray1[index] = owner.SelectedKind + 1;
        slot.Unit.SetColliderActive(true);
        owner.TouchHandled = true;
        Stats.DebugLog(GameNames.PlacedLogPrefix + slot.Name + GameNames.PlacedScoreLogText + Decimal(Stats.Score));
        owner.LogMoney(GameController.MoneyAfterBuilding, name);
        owner.RefreshUpgradeButtons();
        owner.ShowScore();
        owner.ClosePopup();
        HideRangeMarker();
        if (owner.placementSpots.TrueForAll(s => s.Occupied))
            Stats.UnlockAchievement(GameNames.AwardIds[FullSpotsAward]);
    }

    void OpenPopup(string touched)
    {
        DestroyActionButtons();
        PlayLibraryClip(GameNames.SelectUnitClip);
        owner.TouchHandled = true;
        GameObject unitObject = GameObject.Find(touched);
        if (unitObject != null && rangeMarker != null)
        {
            rangeMarker.renderer.enabled = true;
            rangeMarker.transform.position = unitObject.transform.position;
        }
        Texture hud = LibraryTexture(GameNames.HudTextureName);
        owner.spotActionButton1 = PopupButton(GameNames.SellButtonName, hud, 25);
        owner.spotActionButton2 = PopupButton(GameNames.UpgradeButtonName, hud, 32);
        owner.spotActionButton3 = PopupButton(GameNames.UpgradeLockedName, hud, 33);
        owner.spotActionButton3.SetLive(false);
        for (int i = 0; i < owner.placementSpots.Count; ++i)
        {
            UnitSlot slot = owner.placementSpots[i];
            if (!slot.Occupied || slot.Unit == null || slot.Unit.unitName != touched)
                continue;
            owner.spotIndex = i;
            owner.selectedSpot = slot;
            float s = RingScale(slot.Unit.level);
            if (rangeMarker != null)
                rangeMarker.transform.localScale = new Vector3(s, s, s);
            int cost = slot.Unit.GetUpgradePrice();
            owner.spotActionButton2.SetVisible(cost > 0 && Stats.Score >= cost);
            owner.spotActionButton3.SetVisible(cost < 0 || Stats.Score < cost);
            BitmapText sale = PriceText(ref owner.sellPriceText, GameNames.SellPriceTextName);
            sale.SetText(GameNames.ScorePrefix + Decimal(slot.Unit.GetSellValue()));
            BitmapText upgrade = PriceText(ref owner.upgradePriceText, GameNames.UpgradePriceTextName);
            upgrade.SetText(cost > 0 ? GameNames.ScorePrefix + Decimal(cost) : "");
            if (Stats.Level < 2)
            {
                owner.spotActionButton2.SetVisible(false);
                owner.spotActionButton3.SetVisible(false);
                upgrade.GameObject.renderer.enabled = false;
            }
            if (owner.PopupRoot != null)
                Object.Destroy(owner.PopupRoot);
            owner.PopupRoot = new GameObject(GameNames.PopupRootName);
            owner.PopupRoot.layer = 15;
            slot.PopupX = PopupPlace.x;
            slot.PopupY = PopupPlace.y;
            owner.PopupRoot.transform.position = PopupPlace;
            Attach(owner.spotActionButton1.gameObject, new Vector3(93f, -132f, 360f));
            Attach(owner.spotActionButton2.gameObject, new Vector3(153f, -132f, 360f));
            Attach(owner.spotActionButton3.gameObject, new Vector3(153f, -132f, 360f));
            Attach(sale.GameObject, new Vector3(104f, -150f, 360f));
            Attach(upgrade.GameObject, new Vector3(167f, -150f, 360f));
            sale.GameObject.transform.localScale = new Vector3(0.71f, 0.71f, 0.71f);
            upgrade.GameObject.transform.localScale = new Vector3(0.71f, 0.71f, 0.71f);
            break;
        }
        if (owner.pointerState != null)
            owner.pointerState.captureName = "";
    }

    void Attach(GameObject part, Vector3 at)
    {
        part.transform.parent = owner.PopupRoot.transform;
        part.transform.position = at;
    }

    // The pop-up's buttons stand at the fixed pop-up place from the start.
    ButtonAtlas147 PopupButton(string name, Texture hud, int frame)
    {
        ButtonAtlas147 button = new ButtonAtlas147(name, hud, 1, PopupPlace.x, PopupPlace.y, 340f, 15);
        button.SetMainQuad(button.Frames[frame], 0f);
        button.ScaleToHalf();
        return button;
    }

    // A price text, made at its first use and shown from then on.
    BitmapText PriceText(ref BitmapText text, string name)
    {
        if (text == null || text.GameObject == null)
            text = new BitmapFontText294(name, LibraryTexture(GameNames.BodyFontTextureName), 0f, 0f, 360f, 15);
        text.GameObject.renderer.enabled = true;
        return text;
    }
}

using System.Globalization;
using ZorvaEngine;

// Kills, the score (which is also the money) and which shop buttons show.
public partial class GameController
{
    // One of the first choices of the picks, each an entry of the kill sounds.
    void PlayKillSound(int choices, params int[] picks)
    {
        PlayLibrarySound(GameNames.KillSoundNames[picks[Random.Range(0, choices)]]);
    }

    void CountKill()
    {
        stats.WaveDeaths += 1;
        RefreshWeaponButtons();
        RefreshUpgradeButtons();
    }

    void RefreshWeaponButtons()
    {
        if (weaponController != null)
            weaponController.RefreshWeaponButtons();
    }

    public void OnEnemyKilled(int ignored)
    {
        PlayKillSound(4, 0, 1, 2, 2);
        CountKill();
    }

    public void OnEnemyKilled2()
    {
        PlayKillSound(3, 3, 4, 5);
        CountKill();
    }

    public void OnEnemyKilled3()
    {
        PlayKillSound(3, 6, 6, 6);
        stats.WaveDeaths += 1;
    }

    public void OnEnemyKilledByKind(int kind)
    {
        if (kind < 1 || kind > 3)
            return;
        PlayLibrarySound(GameNames.KindSoundNames[kind - 1]);
        if (kind != 3)
            return;
        stats.WaveDeaths += 1;
        RefreshUpgradeButtons();
        RefreshWeaponButtons();
    }

    public void OnEnemyKilled4()
    {
        PlayKillSound(4, 7, 7, 7, 7);
        CountKill();
    }

    public void OnEnemyKilled5()
    {
        PlayKillSound(4, 0, 3, 5, 7);
        CountKill();
    }

    public void CountDeadEnemy()
    {
        stats.WaveDeaths += 1;
        RefreshUpgradeButtons();
        RefreshWeaponButtons();
    }

    public void PlayFixedSound1()
    {
        PlayLibrarySound(GameNames.FixedSoundName1);
    }

    public void PlayFixedSound2()
    {
        PlayLibrarySound(GameNames.FixedSoundName2);
    }

    // What a person's money did, with the money after it, so that a replay's
    // log tells what each kill paid and each purchase cost.
    public void LogMoney(int what, string detail)
    {
        Debug.Log(GameNames.MoneyLogPrefix + stats.Score.ToString(CultureInfo.InvariantCulture) +
                  GameNames.MoneyLogTexts[what] + detail);
    }

    public const int MoneyAfterKill = 0, MoneyAfterUpgrade = 1, MoneyAfterSale = 2, MoneyAfterHealth = 3,
                     MoneyAfterWeaponUse = 4, MoneyAfterFlame = 5, MoneyAfterPickup = 6,
                     MoneyAfterBuilding = 7;

    public void AddKillScore(Vector3 position, int points)
    {
        stats.Kills += 1;
        stats.Score += points;
        LogMoney(MoneyAfterKill, points.ToString(CultureInfo.InvariantCulture));
        if (scoreText != null)
            scoreText.SetText(GameNames.ScorePrefix + stats.Score.ToString(CultureInfo.InvariantCulture));
        RefreshWeaponButtons();
        RefreshUpgradeButtons();
        stats.AddAchievementProgress(ref stats.KillAchievementCounter, 1, 1000, GameNames.KillAwardA,
                                     GameNames.KillProgressKeyA);
        stats.ResetTable3();
        stats.AddAchievementProgress(ref stats.KillAchievementCounter2, 1, 1000, GameNames.KillAwardB,
                                     GameNames.KillProgressKeyB);
        stats.AddAchievementProgress(ref stats.KillAchievementCounter2, 0, 10000, GameNames.KillAwardC,
                                     GameNames.KillProgressKeyB);
    }

    static void Show(SpriteButton button, bool visible)
    {
        if (button != null)
            button.SetVisible(visible);
    }

    static void Hide(SpriteButton[] group)
    {
        if (group == null)
            return;
        foreach (SpriteButton button in group)
            Show(button, false);
    }

    // A group of available, selected and unaffordable looks (the fourth
    // upgrade has no selected look).
    static void ShowPriced(SpriteButton[] group, int score, int price)
    {
        if (group == null)
            return;
        Show(group[0], score >= price);
        if (group.Length == 3)
        {
            Show(group[1], false);
            Show(group[2], score < price);
        }
        else
            Show(group[1], score < price);
    }

    public void RefreshUpgradeButtons()
    {
        if (!upgradePanelShown)
            return;
        int s = stats.Score;
        ShowPriced(upgrade1Buttons, s, stats.UpgradePrice1);
        ShowPriced(upgrade2Buttons, s, stats.UpgradePrice2);
        ShowPriced(upgrade3Buttons, s, stats.UpgradePrice3);
        ShowPriced(upgrade4Buttons, s, stats.UpgradePrice4);
        if (s < stats.UpgradePrice2)
            foreach (UnitSlot slot in placementSpots)
                slot.ShowMarker(false);
        // Without a selected slot holding a unit there is no price to show.
        if (spotActionButton2 != null && stats.Level > 1 && selectedSpot != null && selectedSpot.Unit != null)
        {
            int q = selectedSpot.Unit.GetUpgradePrice();
            Show(spotActionButton2, q > 0 && s >= q);
            Show(spotActionButton3, q < 0 || s < q);
        }
        HideLockedButtons();
    }

    public void HideLockedButtons()
    {
        int level = stats.Level;
        if (level < 22)
            Hide(weapon4Buttons);
        if (level < 8)
            Hide(weapon5Buttons);
        if (level < 1)
        {
            Hide(upgrade1Buttons);
            Hide(weapon3Buttons);
        }
        if (level < 7)
            Hide(upgrade2Buttons);
        if (level < 13)
            Hide(upgrade3Buttons);
        if (level < 3)
            Hide(upgrade4Buttons);
    }
}

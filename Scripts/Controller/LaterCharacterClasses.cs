using ZorvaEngine;

// Stand-ins for the units and the weapon controller until they land: only
// what the game controller reads of them. Each goes when its real class arrives.

public class UnitBase
{
    // The price of the unit's next level; below 0 when there is none.
    public int upgradePrice = -1;

    public virtual int GetUpgradePrice()
    {
        return upgradePrice;
    }
}

public class WeaponController
{
    public virtual void RefreshWeaponButtons() { }

    public virtual void HideUnusedWeaponModels() { }
}

using System.Collections.Generic;
using System.Globalization;
using ZorvaEngine;

// The rest of a pass after its command: the weapon's upkeep, the touch (its
// three world rays, the aim point and the aim pivot) or its release, and the
// end of the pass (info cards, units, enemies, removals, new enemies and the
// end of a wave).
public partial class RunLevelIterator
{
    public bool anyButtonHeld;
    public Ray pointerRay;
    public RaycastHit groundHit, aimHit, pickupHit;
    public bool groundFound, aimFound, pickupFound;
    public Vector3 aimPoint;

    // ---- Upkeep ----

    void Upkeep()
    {
        WeaponController weapons = owner.weaponController;
        if (weapons != null)
        {
            weapons.Update();
            if (owner.heatBar != null && weapons.heatLimit != 0)
                owner.heatBar.SetScale(0.5f, 0.5f * ((float)weapons.heat / (float)weapons.heatLimit));
        }
        // The pause menu closes with the game still held: its ramps go now.
        if (owner.holdFlag)
        {
            owner.rampUpdater.ReleaseAll();
            owner.holdFlag = false;
        }
        if (!startDone)
        {
            startDone = true;
            if (weapons != null)
                weapons.SelectWeapon(2);
        }
        anyButtonHeld = AnyHeld(pauseButton, weaponTabSelected, weaponTabButton, upgradeTabSelected, upgradeTabButton)
            || AnyHeld(owner.weapon2Buttons) || AnyHeld(owner.weapon3Buttons) || AnyHeld(owner.weapon4Buttons)
            || AnyHeld(owner.weapon5Buttons) || AnyHeld(owner.upgrade1Buttons);
    }

    static bool AnyHeld(params SpriteButton[] buttons)
    {
        if (buttons == null)
            return false;
        foreach (SpriteButton button in buttons)
            if (button != null && button.pressState != 0)
                return true;
        return false;
    }

    // ---- The touch ----

    void TouchStage()
    {
        Camera camera = cameraObject.camera;
        if (camera == null)
        {
            ReleaseStage();
            return;
        }
        pointerRay = camera.ScreenPointToRay(Input.mousePosition);
        CastRays();
        AimAtFigure();
        if (groundFound && owner.upgradePanelShown && !owner.TouchHandled)
            BuildTap(groundHit.transform.name);
        Aim(aimFound);
        CombatTaps();
    }

    // ---- Combat taps (the touch is down) ----

    // Outside build mode, off the display's buttons and while the player
    // lives: a detonator held, a pickup or an enemy's part touched, then the
    // flame weapon and the selected special weapon (one special shot a
    // touch). A detonator held or a pickup taken keeps the touch on it.
    public void CombatTaps()
    {
        if (owner.upgradePanelShown || anyButtonHeld || Stats.Health <= 0f)
            return;
        Transform part = pickupFound ? pickupHit.transform : null;
        string touched = part != null ? part.name : "";
        if (touched.StartsWith(GameNames.DetonatorPrefix, System.StringComparison.Ordinal))
            HoldDetonator(touched);
        if (!owner.TouchOnTarget && touched.StartsWith(GameNames.PickupTag, System.StringComparison.Ordinal))
            TakePickup(touched);
        if (!owner.TouchOnTarget && touched.Contains(GameNames.EntityPartMarker))
            TapPart(part);
        if (owner.TouchOnTarget)
            return;
        WeaponController weapons = owner.weaponController;
        if (weapons == null)
            return;
        if (Stats.Score > 0 && weapons.currentWeapon == 5)
            SprayFlame(weapons);
        if (!shotFired && weapons.phase == 3)
        {
            shotFired = true;
            weapons.FireSelectedWeapon(aimHit.point);
            owner.ShowScore();
            if (weapons.currentWeapon == 3 && owner.weaponTransform != null)
                owner.StartCoroutine(owner.LobBomb(owner.weaponTransform.position, aimHit.point));
        }
    }

    // A pickup is named prefix_text_value: it counts, puffs away and adds its
    // value to the score. A value that is no decimal number adds nothing.
    public void TakePickup(string touched)
    {
        Stats.Kills += 1;
        PlayLibraryClip(GameNames.PickupClip);
        string[] fields = touched.Split('_');
        GameObject pickup = GameObject.Find(touched);
        if (pickup != null)
        {
            owner.StartCoroutine(owner.SmokePuff(pickup.transform.position));
            Object.Destroy(pickup);
        }
        int value;
        if (fields.Length < 3 ||
            !int.TryParse(fields[2], NumberStyles.AllowLeadingSign, CultureInfo.InvariantCulture, out value))
        {
            Debug.Log(GameNames.PickupValueLogPrefix + touched);
            value = 0;
        }
        Stats.Score += value;
        owner.LogMoney(GameController.MoneyAfterPickup, Decimal(value));
        owner.ShowScore();
        if (owner.weaponController != null)
            owner.weaponController.RefreshWeaponButtons();
        owner.RefreshUpgradeButtons();
        owner.TouchOnTarget = true;
    }

    // A touched part names its entity through its parent (the entity's
    // model). A bonus drop is collected, which grants its bonus and ends it;
    // any other entity ends at once, counts as downed so that its wave can
    // still end, and bursts where it was touched. Hidden parts (a drop not yet
    // fallen) and entities already ended are not touched.
    public void TapPart(Transform part)
    {
        if (part == null || part.parent == null)
            return;
        Renderer shown = part.renderer;
        if (shown != null && !shown.enabled)
            return;
        string entityName = part.parent.name;
        Vector3 at = part.position;
        foreach (EntityBase entity in owner.liveEntities)
        {
            if (entity.finished || entity.name != entityName)
                continue;
            if (entity is BonusDrop)
            {
                owner.CollectDrop(entity, 0);
                continue;
            }
            entity.finished = true;
            owner.CountDeadEnemy();
            owner.SpawnBurstWithSound(at);
        }
    }

    public const float DetonatorHold = 0.5f, DetonatorReach = 150f, DetonatorDamage = 100f;

    // A detonator held for 0.5 s blows up, hurting every appeared enemy
    // closer than 150; meanwhile it shows enlarged and blinks.
    public void HoldDetonator(string touched)
    {
        GameObject target = GameObject.Find(touched);
        if (target == null)
            return;
        if (owner.pressRamp == null)
        {
            owner.pressRamp = owner.rampUpdater.CreateRamp(0f, DetonatorHold, 1f);
            owner.pressedTransform = target.transform;
        }
        else if (owner.pressedTransform != null)
            owner.pressedTransform.localScale = new Vector3(400f, 400f, 400f);
        float r = Mathf.Repeat(owner.pressRamp.Value, 0.15f);
        // A detonator without a renderer does not blink; it still blows up.
        Renderer shown = target.renderer;
        if (r > 0.075f && owner.SavedMaterial == null && Stats.HighlightMaterial != null && shown != null)
        {
            owner.BlinkObject = target;
            owner.SavedMaterial = shown.material;
            shown.material = Stats.HighlightMaterial;
            Debug.Log(GameNames.DetonatorHighlightLogPrefix + target.name);
        }
        else if (r <= 0.075f && owner.SavedMaterial != null)
        {
            RestoreBlinkMaterial();
            owner.SavedMaterial = null;
        }
        if (owner.pressRamp.IsAtTarget())
        {
            owner.SavedMaterial = null;
            owner.rampUpdater.Remove(owner.pressRamp);
            owner.pressRamp = null;
            Vector3 at = target.transform.position;
            Debug.Log(GameNames.DetonatorBlownLogPrefix + target.name);
            owner.SpawnBurst(at + new Vector3(0f, 25f, 0f));
            Object.Destroy(target);
            PlayLibraryClip(GameNames.ExplosionSoundName);
            foreach (EntityBase entity in owner.liveEntities)
                if (entity.appeared && entity.model != null &&
                    Vector3.Distance(entity.model.transform.position, at) < DetonatorReach)
                    entity.TakeDamage(DetonatorDamage);
        }
        owner.TouchOnTarget = true;
    }

    void SprayFlame(WeaponController weapons)
    {
        GameObject flame = GameObject.Find(GameNames.FlameSoundName);
        if (flame != null && flame.audio != null)
            flame.audio.volume = 1f;
        if (owner.weaponTransform != null)
        {
            Vector3 d = aimHit.point - owner.weaponTransform.position;
            d.y = 0f;
            d = d.normalized;
            owner.StartCoroutine(owner.SprayShot(owner.weaponTransform.position + new Vector3(0f, 5f, 0f) + d * 15f,
                                                 d * 10f));
        }
        owner.flameFuel -= 0.05f;
        if (owner.flameFuel < 0f)
        {
            owner.flameFuel = 1f;
            Stats.Score -= Stats.RunningCost;
            owner.LogMoney(GameController.MoneyAfterFlame, "");
            if (Stats.Score <= 0)
            {
                weapons.SelectWeapon(2);
                Stats.Score = 0;
            }
            weapons.RefreshWeaponButtons();
            owner.ShowScore();
        }
    }

    // The weapon's target from the aim hit (the last one again without a new
    // hit) and, out of build mode, the pivot turned towards it.
    public void Aim(bool newHit)
    {
        if (newHit)
            aimPoint = CorrectAim(aimHit.point);
        if (owner.weaponController != null)
            owner.weaponController.SetPointXZ(aimPoint);
        if (aimPivot != null && !owner.upgradePanelShown)
            TurnPivot();
    }

    // A touch on a figure (its marker, which covers it as drawn, or its body)
    // aims at the figure, not at the aim surface behind it: seen from above
    // and behind, that point lies off the figure's line from the gun
    // everywhere but straight ahead. The same for a landed drop.
    void AimAtFigure()
    {
        if (!groundFound || owner.upgradePanelShown || owner.EntityAt(groundHit) == null)
            return;
        aimHit = groundHit;
        aimFound = true;
    }

    // The old hit data stays when a ray finds nothing; only the flags renew.
    void CastRays()
    {
        RaycastHit hit;
        groundFound = Physics.Raycast(pointerRay, out hit, float.PositiveInfinity, 1 << 8);
        if (groundFound)
            groundHit = hit;
        aimFound = owner.aimCollider != null && owner.aimCollider.Raycast(pointerRay, out hit, float.PositiveInfinity);
        if (aimFound)
            aimHit = hit;
        pickupFound = Physics.Raycast(pointerRay, out hit, float.PositiveInfinity, unchecked((int)0x80000000));
        if (pickupFound)
            pickupHit = hit;
    }

    // The aim point at the weapon's height less 1.5; a touch near or behind
    // the weapon (z below 25) aims 200 units out, from the touched point
    // towards the spot 26 units ahead of the weapon.
    public Vector3 CorrectAim(Vector3 point)
    {
        if (owner.weaponTransform == null)
            return point;
        Vector3 weapon = owner.weaponTransform.localPosition;
        point.y = weapon.y - 1.5f;
        if (point.z < 25f)
        {
            Debug.Log(GameNames.CloseAimLogText);
            Vector3 ahead = weapon + new Vector3(0f, 0f, 26f);
            point = (ahead - point).normalized * 200f;
        }
        return point;
    }

    // Half-way towards the aim point each pass, pitch and roll kept, the yaw
    // then set 45 degrees on.
    void TurnPivot()
    {
        Vector3 kept = aimPivot.eulerAngles;
        Vector3 from = owner.weaponTransform != null ? owner.weaponTransform.localPosition : Vector3.zero;
        from.y = 0f;
        Vector3 to = aimPoint;
        to.y = 0f;
        aimPivot.rotation = Quaternion.Slerp(aimPivot.rotation, Quaternion.LookRotation(to - from), 0.5f);
        float yaw = aimPivot.eulerAngles.y;
        aimPivot.eulerAngles = new Vector3(kept.x, yaw + 45f, kept.z);
    }

    // ---- The release ----

    void ReleaseStage()
    {
        if (owner.TouchHandled)
            Debug.Log(GameNames.TouchEndLogText);
        owner.TouchHandled = false;
        shotFired = false;
        owner.TouchOnTarget = false;
        owner.SilenceFlame();
        if (owner.weaponController != null)
            owner.weaponController.StopGun();
        if (owner.pressRamp != null)
        {
            owner.rampUpdater.Remove(owner.pressRamp);
            owner.pressRamp = null;
        }
        if (owner.SavedMaterial != null)
        {
            if (owner.BlinkObject != null)
                owner.BlinkObject.transform.localScale = new Vector3(100f, 100f, 100f);
            RestoreBlinkMaterial();
            owner.SavedMaterial = null;
        }
    }

    // The blinking detonator's own material back, when it is still there
    // with its renderer.
    void RestoreBlinkMaterial()
    {
        Renderer shown = owner.BlinkObject != null ? owner.BlinkObject.renderer : null;
        if (shown != null)
            shown.material = owner.SavedMaterial;
    }

    // ---- The end of the pass ----

    public void EndOfTurn()
    {
        StartQueuedCards();
        foreach (UnitSlot slot in owner.placementSpots)
            if (slot.Occupied && slot.Unit != null)
                slot.Unit.Update();
        // An entity waiting unseen for its spawn ramp would do nothing in its
        // update but find the ramp still running.
        foreach (EntityBase entity in owner.liveEntities)
            if (!entity.WaitsUnseen)
                entity.Update();
        RemoveFinished();
        owner.liveEntities.AddRange(owner.enemyQueue);
        owner.enemyQueue.Clear();
        EndWaveWhenDone();
    }

    void StartQueuedCards()
    {
        while (owner.triggerQueue.Count > 0)
        {
            if (owner.thirdSetting > 0)
                owner.StartCoroutine(owner.ShowInfoCard(owner.triggerQueue[0].Card));
            owner.triggerQueue.RemoveAt(0);
        }
    }

    void RemoveFinished()
    {
        List<EntityBase> live = owner.liveEntities;
        for (int i = live.Count - 1; i >= 0; --i)
        {
            EntityBase entity = live[i];
            if (!entity.finished)
                continue;
            Stats.LiveCount -= 1;
            if (entity.model != null)
                Object.Destroy(entity.model);
            if (entity.labelBatch != null)
                entity.labelBatch.Destroy();
            if (entity.marker != null)
                Object.Destroy(entity.marker);
            live.RemoveAt(i);
            Debug.Log(GameNames.RemovedLogTexts[0] + Decimal(Stats.WaveDeaths) + GameNames.RemovedLogTexts[1] +
                      Decimal(Stats.WaveSize) + GameNames.RemovedLogTexts[2] + Decimal(Stats.LiveCount));
        }
    }

    // Once a wave: the pause before the next one, or after the last the
    // level's end. Once the level is ending (won or lost) nothing starts.
    void EndWaveWhenDone()
    {
        if (owner.nextWavePending || owner.gameOverStarted)
            return;
        if (Stats.WaveDeaths + Stats.WaveEscapes + Stats.WaveOthers < Stats.WaveSize)
            return;
        if (owner.spawnQueueEmpty)
        {
            Stats.Flag1 = false;
            Stats.Defeated = false;
            owner.StartLevelEnd(false);
            return;
        }
        owner.StartCoroutine(owner.NextWaveAfter(Stats.WavePause));
        owner.nextWavePending = true;
    }
}

using ZorvaEngine;

// A replay's eye on the stage: while the preference named by ScreenProbeKey
// holds "1", every pass of the running loop logs where the main camera shows
// each live character (its chest part when its model has one, else its
// model's origin) and its feet (its model's origin), each falling or fallen
// bonus drop, each unit spot, the muzzle while it flashes, the gun's aim
// point while it fires and each of the player's shots, in screen pixels from
// the bottom left. A headless run then reads the frame's pixels at those
// points. Off by default: nothing is read or logged.
public static class ScreenProbe
{
    public static void Log(GameController owner, Camera camera)
    {
        if (camera == null || owner == null || PlayerPrefs.GetString(GameNames.ScreenProbeKey) != "1")
            return;
        string frame = GameNames.ScreenProbeLogPrefix + Time.frameCount + " ";
        foreach (EntityBase entity in owner.liveEntities)
        {
            // A bonus drop never appears as the fighters do: it shows once it falls.
            if (entity is BonusDrop && entity.activated && !entity.finished && entity.model != null)
                Line(frame + "drop " + entity.model.name, camera, entity.model.transform.position);
            if (!entity.appeared || entity.model == null)
                continue;
            Transform chest = entity.body != null ? entity.body.transform.Find(GameNames.ProbePartName) : null;
            Vector3 at = chest != null ? chest.position : entity.model.transform.position;
            Line(frame + "state " + entity.state + " " + entity.model.name, camera, at);
            // Where its feet stand: the ground point a touch aims the gun at.
            Line(frame + "feet " + entity.model.name, camera, entity.model.transform.position);
        }
        for (int i = 0; i < owner.placementSpots.Count; ++i)
        {
            GameObject marker = owner.placementSpots[i].Marker;
            if (marker != null)
                Line(frame + "spot " + i, camera, marker.transform.position);
        }
        WeaponController weapons = owner.weaponController;
        if (weapons == null)
            return;
        GameObject flash = weapons.flashObject;
        if (flash != null && flash.renderer != null && flash.renderer.enabled)
            Line(frame + "muzzle", camera, flash.transform.position);
        if (weapons.currentWeapon == 2 && weapons.phase == 1)
            Line(frame + "aim", camera, weapons.aimPoint);
        foreach (Projectile shot in weapons.bullets)
            if (shot.shotObject != null)
                Line(frame + "shot", camera, shot.shotObject.transform.position);
    }

    static void Line(string what, Camera camera, Vector3 world)
    {
        Vector3 screen = camera.WorldToScreenPoint(world);
        if (screen.z <= 0f)
            return;
        Debug.Log(what + " " + (int)Mathf.Round(screen.x) + " " + (int)Mathf.Round(screen.y));
    }
}

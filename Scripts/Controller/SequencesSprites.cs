using System.Collections;
using System.Collections.Generic;
using ZorvaEngine;

// ---- Flipbooks: every frame of an effect sheet added once, then one frame
// shown at a time as a ramp counts through them ----

public abstract class FlipbookSequence : ControllerSequence
{
    public Vector3 position, positionArgument;
    public SpriteBatch batch;
    public ValueRamp ramp;
    public int frame;

    protected abstract float Rate { get; }
    // Upward move of the batch each step.
    protected virtual float Rise { get { return 0f; } }

    // What comes before the batch exists.
    protected virtual void Begin()
    {
    }

    protected abstract SpriteBatch MakeBatch();
    protected abstract SpriteFrame[] Frames();

    protected virtual void Shape()
    {
    }

    // Shows the one quad of the frame, as hiding all quads and showing that
    // one would, with one rebuild instead of two: the batch keeps one visible
    // slot, so the rebuild sends only the channels of that quad that differ
    // (its texture corners) and keeps the normals and triangles, where the
    // hide and the show would each clear and refill the whole mesh.
    public void ShowFrame(int index)
    {
        batch.SetLive(false);
        List<HUDQuad> quads = batch.quads;
        for (int i = 0; i < quads.Count; ++i)
            quads[i].visible = false;
        quads[index].visible = true;
        batch.SetLive(true);
    }

    protected override IEnumerator Run()
    {
        Begin();
        batch = MakeBatch();
        batch.SetLive(false);
        Shape();
        SpriteFrame[] frames = Frames();
        for (frame = 0; frame < frames.Length; ++frame)
            batch.AddQuad(frames[frame], 0f);
        batch.HideAllQuads();
        batch.SetLive(true);
        ramp = owner.rampUpdater.CreateRamp(0f, frames.Length - 1, Rate);
        while (ramp.IsRunning())
        {
            ShowFrame((int)ramp.Value);
            if (Rise != 0f)
                batch.gameObject.transform.Translate(new Vector3(0f, Rise, 0f));
            yield return Wait(0.03f);
        }
        owner.rampUpdater.Remove(ramp);
        batch.Destroy();
        yield return Wait(1.5f);
    }
}

public class Flipbook100Sequence : FlipbookSequence
{
    public float size, sizeArgument;

    protected override float Rate { get { return 50f; } }

    protected override void Begin()
    {
        size = size / 3f;
    }

    protected override SpriteBatch MakeBatch()
    {
        return new SpriteAtlas100(GameNames.Flipbook100Name, owner.LibraryTexture(GameNames.Flipbook100Name), 1,
                                  position.x, position.y, position.z, 19);
    }

    protected override SpriteFrame[] Frames()
    {
        return ((SpriteAtlas100)batch).Frames;
    }

    protected override void Shape()
    {
        batch.gameObject.transform.localScale = new Vector3(size, size, size);
    }
}

public class Flipbook117Sequence : FlipbookSequence
{
    public float size, sizeArgument;

    protected override float Rate { get { return 50f; } }

    protected override void Begin()
    {
        size = size / 3f;
    }

    protected override SpriteBatch MakeBatch()
    {
        return new SpriteAtlas117(GameNames.Flipbook117ObjectName,
                                  owner.LibraryTexture(GameNames.Flipbook117TextureName), 2, position.x, position.y,
                                  position.z, 19);
    }

    protected override SpriteFrame[] Frames()
    {
        return ((SpriteAtlas117)batch).Frames;
    }

    protected override void Shape()
    {
        Transform t = batch.gameObject.transform;
        t.localScale = new Vector3(size, size, size);
        t.localEulerAngles = new Vector3(0f, 0f, Random.Range(0, 360));
    }
}

public class Flipbook267Sequence : FlipbookSequence
{
    public bool shake, shakeArgument;

    protected override float Rate { get { return 30f; } }
    protected override float Rise { get { return 0.5f; } }

    protected override void Begin()
    {
        if (shake)
            owner.StartCameraShake(1f);
    }

    protected override SpriteBatch MakeBatch()
    {
        return new SpriteAtlas267(GameNames.Flipbook267ObjectName,
                                  owner.LibraryTexture(GameNames.Flipbook267TextureName), 2, position.x, position.y,
                                  position.z, 19);
    }

    protected override SpriteFrame[] Frames()
    {
        return ((SpriteAtlas267)batch).frames;
    }

    protected override void Shape()
    {
        batch.gameObject.transform.localScale = new Vector3(2f, 2f, 2f);
    }
}

public class Flipbook143Sequence : FlipbookSequence
{
    protected override float Rate { get { return 30f; } }

    protected override void Begin()
    {
        owner.StartCameraShake(0.2f);
    }

    protected override SpriteBatch MakeBatch()
    {
        return new SpriteAtlas143(GameNames.Flipbook143Name, owner.LibraryTexture(GameNames.Flipbook143Name), 2,
                                  position.x, position.y, position.z, 19);
    }

    protected override SpriteFrame[] Frames()
    {
        return ((SpriteAtlas143)batch).Frames;
    }
}

// ---- Flashes: one quad grown by a ramp from 0 to the size ----

public abstract class FlashSequence : ControllerSequence
{
    public Vector3 position, positionArgument;
    public float size, sizeArgument;
    public SpriteAtlas229 batch;
    public HUDQuad quad;
    public ValueRamp ramp;

    protected abstract string ObjectName { get; }
    protected abstract int Frame { get; }
    protected abstract float Rate { get; }

    protected virtual void Tint()
    {
    }

    protected override IEnumerator Run()
    {
        batch = new SpriteAtlas229(ObjectName, owner.LibraryTexture(GameNames.Atlas229TextureName), 2, position.x,
                                   position.y, position.z, 19);
        quad = batch.AddQuad(batch.frames[Frame], 0f);
        Tint();
        ramp = owner.rampUpdater.CreateRamp(0f, size, Rate);
        while (ramp.IsRunning())
        {
            quad.SetScale(ramp.Value, ramp.Value);
            yield return Wait(0.03f);
        }
        owner.rampUpdater.Remove(ramp);
        batch.Destroy();
        yield return Wait(1.5f);
    }
}

public class GrowingFlashSequence : FlashSequence
{
    protected override string ObjectName { get { return GameNames.GrowingFlashObjectName; } }
    protected override int Frame { get { return 0; } }
    protected override float Rate { get { return 30f; } }
}

public class TintedFlashSequence : FlashSequence
{
    protected override string ObjectName { get { return GameNames.Atlas229ObjectName; } }
    protected override int Frame { get { return 4; } }
    protected override float Rate { get { return 10f; } }

    protected override void Tint()
    {
        quad.SetColor(0.7f, 0.7f, 0.4f, 1f);
    }
}

// ---- Shots ----

// One spinning flame sprite flown by its step towards what a ray along its
// path hits, growing and fading; within reach of the hit it hands the hit to
// the controller after one more move.
public class SprayShotSequence : ControllerSequence
{
    public Vector3 origin, originArgument;
    public Vector3 step, stepArgument;
    public RaycastHit hit;
    public bool hitSomething;
    public SpriteAtlas229 batch;
    public HUDQuad quad;
    public ValueRamp scaleRamp, fadeRamp;
    public float spin;
    public bool arrived;

    protected override IEnumerator Run()
    {
        hitSomething = Physics.Raycast(origin, step, out hit);
        batch = new SpriteAtlas229(GameNames.SprayShotObjectName, owner.LibraryTexture(GameNames.Atlas229TextureName),
                                   2, origin.x, origin.y, origin.z, 19);
        quad = batch.AddQuad(batch.frames[Random.Range(1, 4)], 0f);
        scaleRamp = owner.rampUpdater.CreateRamp(0.3f, Random.Range(0.6f, 1.5f), 1f);
        fadeRamp = owner.rampUpdater.CreateRamp(1f, 0f, 1.3f);
        spin = Random.Range(0f, 360f);
        arrived = false;
        Transform moved = batch.gameObject.transform;
        while (scaleRamp.IsRunning() && !arrived)
        {
            if (hitSomething && (moved.position - hit.point).sqrMagnitude < 20f)
                arrived = true;
            batch.SetLive(false);
            quad.SetAngle(spin);
            quad.SetScale(scaleRamp.Value, scaleRamp.Value);
            moved.position = moved.position + step;
            batch.SetLive(true);
            quad.SetAlpha(fadeRamp.Value);
            yield return Wait(0.03f);
        }
        owner.rampUpdater.Remove(scaleRamp);
        owner.rampUpdater.Remove(fadeRamp);
        if (arrived)
            owner.ApplyShotHit(hit, 2.5f, 0);
        batch.Destroy();
        yield return Wait(0f);
    }
}

// The bomb thrown along a high arc; where it lands it hurts every targetable
// enemy within reach and leaves an explosion. Without a bomb object (no
// prefab, or a copy that is not a game object) it still flies its time and
// lands.
public class LobBombSequence : ControllerSequence
{
    public Vector3 start, startArgument;
    public Vector3 target, targetArgument;
    public GameObject bomb;
    public SplinePath path;
    public ValueRamp ramp;
    public Vector3 spin;
    public Vector3 position;
    public EntityBase enemy;

    protected override IEnumerator Run()
    {
        yield return Wait(0.6f);
        bomb = owner.CopyEffectPrefab(GameNames.BombPrefabName, start, ControllerSequence.Identity);
        path = new SplinePath();
        path.AddPoint(start);
        Vector3 middle = start + (target - start) / 2f;
        middle.y = 100f;
        path.AddPoint(middle);
        path.AddPoint(target);
        ramp = owner.rampUpdater.CreateRamp(0.1f, 0.7f, 0.6f);
        spin = new Vector3(Random.Range(-20, 20), Random.Range(-20, 20), Random.Range(-20, 20));
        while (ramp.IsRunning())
        {
            position = path.PointAt(ramp.Value);
            if (bomb != null)
            {
                bomb.transform.position = position;
                bomb.transform.Rotate(spin);
            }
            yield return Wait(0.03f);
        }
        owner.rampUpdater.Remove(ramp);
        if (bomb != null)
            Object.Destroy(bomb);
        owner.PlaySound(owner.resources.GetAudioClip(GameNames.ExplosionSoundName));
        Vector3 landing = target - new Vector3(0f, 5f, 0f);
        // By index: a hit may not change the list, but an enumeration would throw if it did.
        for (int i = 0; i < owner.liveEntities.Count; ++i)
        {
            enemy = owner.liveEntities[i];
            if (enemy.appeared &&
                Vector3.Distance(enemy.model.transform.position + new Vector3(0f, 5f, 0f), landing) < 50f)
                enemy.TakeDamage(25f);
        }
        owner.RunSequence(owner.Flipbook143(landing + new Vector3(0f, 30f, 0f)));
        owner.RunSequence(owner.GrowingFlash(landing + new Vector3(-10f, 15f, 0f), 10f));
        owner.ThrowDebris(landing, 5, 10);
    }
}

using ZorvaEngine;

// Who fired a shot, as GameController.ApplyShotHit reads it: only enemy shots
// hurt the player, and armoured entities take damage from the player's shots only.
public static class ShotKind
{
    public const int PlayerShot = 0;
    public const int UnitShot = 1;
    public const int EnemyShot = 2;
}

// Lookups the characters share.
public static class CharacterLinks
{
    // Layer 8 holds the shots and the markers they are meant to hit.
    public const int ShotLayer = 8;
    public const int ShotLayerMask = 1 << ShotLayer;
    // The layer that ray casts pass by: a marker waits there while hidden.
    public const int RayPassLayer = 2;
    // Every layer but the one that ignores ray casts (2).
    public const int DefaultLayers = ~(1 << 2);

    public static GameController FindController()
    {
        return GameObject.Find(GameNames.ControllerObjectName).GetComponent(GameNames.GameControllerTypeName)
            as GameController;
    }

    public static PlayerStats FindStats()
    {
        return ScreenScaffold.FindStats();
    }

    public static ResourceLibrary FindLibrary()
    {
        return ScreenScaffold.FindLibrary();
    }

    // Where a shot starting at the point would first meet something along
    // the velocity; (0, 0, 0) when nothing lies that way.
    public static Vector3 FindImpactPoint(Vector3 start, Vector3 velocity, int layerMask)
    {
        RaycastHit hit;
        if (Physics.Raycast(start, velocity, out hit, velocity.magnitude * 10000f, layerMask))
            return hit.point;
        return Vector3.zero;
    }

    public static void StopEmitter(GameObject shot)
    {
        ParticleEmitter trail = shot.GetComponent(GameNames.ParticleEmitterTypeName) as ParticleEmitter;
        trail.emit = false;
    }
}

// A straight bullet with a short life. It casts a ray only in the steps that
// start within one step of the impact point its constructor found, so a
// bullet far from anything costs one vector add and a move. Its owner steps it
// and destroys the object once it is done.
public class Projectile
{
    public GameObject shotObject;
    public GameController controller;
    public Vector3 position;
    public Vector3 velocity;
    public Vector3 impactPoint;
    public bool done;
    public int stepsLeft;
    public float damage;
    public int shotKind;

    // Kept at construction: reaching the transform through the object each
    // step would cost a component look-up per move, and a bullet's velocity
    // does not change, so neither does the square of its length.
    readonly Transform shotTransform;
    readonly float reach2;
    // A bullet flies straight at a fixed velocity, so after k moves it is
    // still at least (start distance - k x reach) from its impact point: the
    // moves before it can come within one step of it need no test (one move
    // of margin for rounding).
    int farMoves;

    public Projectile(GameObject shotObject, Vector3 start, Vector3 velocity, float damage, int shotKind)
    {
        stepsLeft = 20;
        this.shotObject = shotObject;
        position = start;
        this.velocity = velocity;
        this.damage = damage;
        this.shotKind = shotKind;
        controller = CharacterLinks.FindController();
        impactPoint = CharacterLinks.FindImpactPoint(start, velocity, CharacterLinks.ShotLayerMask);
        shotTransform = shotObject.transform;
        reach2 = velocity.sqrMagnitude;
        float reach = Mathf.Sqrt(reach2);
        if (reach > 0f)
        {
            float far = (Vector3.Distance(start, impactPoint) - reach) / reach - 1f;
            farMoves = far > 0f ? (int)System.Math.Min(far, 1000000f) : 0;
        }
    }

    public void Step()
    {
        if (farMoves > 0)
            --farMoves;
        else
        {
            // Squared lengths: the same test as |velocity| >= |position - impactPoint|
            // without a root per step.
            float dx = position.x - impactPoint.x, dy = position.y - impactPoint.y, dz = position.z - impactPoint.z;
            RaycastHit hit;
            if (reach2 >= dx * dx + dy * dy + dz * dz &&
                Physics.Raycast(position, velocity, out hit, Mathf.Sqrt(reach2)))
            {
                controller.ApplyShotHit(hit, damage, shotKind);
                done = true;
                return;
            }
        }
        position.x += velocity.x;
        position.y += velocity.y;
        position.z += velocity.z;
        shotTransform.localPosition = position;
        if (--stepsLeft < 0)
            done = true;
    }
}

// The launcher's charge: flies straight, goes off on the first collider in
// its way or within 10 of its target point, then stands with its trail off
// until its 200 counted steps are over.
public class ExplosiveProjectile
{
    public GameObject shotObject;
    public GameController controller;
    public Vector3 position;
    public Vector3 velocity;
    public bool done;
    public bool exploded;
    public int stepsLeft;
    public Vector3 targetPoint;

    public ExplosiveProjectile(GameObject shotObject, Vector3 start, Vector3 velocity)
    {
        stepsLeft = 200;
        this.shotObject = shotObject;
        position = start;
        this.velocity = velocity;
        controller = CharacterLinks.FindController();
    }

    public void Step()
    {
        if (!exploded)
        {
            RaycastHit hit;
            if (Physics.Raycast(position, velocity, out hit, velocity.magnitude))
            {
                controller.ApplyShotHit(hit, 10f, ShotKind.PlayerShot);
                CharacterLinks.StopEmitter(shotObject);
                controller.Explode(hit.point, 60f, 100f, 10f, true, true);
                exploded = true;
                return;
            }
            position += velocity;
            shotObject.transform.localPosition = position;
            if (Vector3.Distance(position, targetPoint) < 10f)
            {
                CharacterLinks.StopEmitter(shotObject);
                controller.Explode(targetPoint, 60f, 100f, 10f, true, true);
                exploded = true;
            }
        }
        stepsLeft -= 1;
        if (stepsLeft < 0)
            done = true;
    }
}

// A slow enemy shot drawn with a flickering trail sprite. After a hit it
// lingers 101 steps, its smoke off and its body hidden, so the smoke dies out.
public class TracerShot
{
    public GameObject shotObject;
    public GameController controller;
    public PlayerStats stats;
    public Vector3 position;
    public Vector3 velocity;
    public bool finished;
    public SpriteAtlas229 trailBatch;
    public HUDQuad trailQuad;
    public Vector3 impactPoint;
    public int life = 200;
    public float damage = 1.1f;
    public bool trailOn = true;
    public bool alive = true;

    public TracerShot(GameObject shotObject, Vector3 start, Vector3 velocity, float damage, bool trailOn)
    {
        this.shotObject = shotObject;
        controller = CharacterLinks.FindController();
        stats = CharacterLinks.FindStats();
        position = start;
        this.velocity = velocity;
        this.damage = damage;
        this.trailOn = trailOn;
        impactPoint = CharacterLinks.FindImpactPoint(start, velocity, CharacterLinks.DefaultLayers);
        Texture texture = CharacterLinks.FindLibrary().GetTexture(GameNames.TracerTextureName);
        trailBatch = new SpriteAtlas229(GameNames.TracerBatchName, texture, 2, start.x, start.y, start.z, 19);
        trailQuad = trailBatch.AddQuad(trailBatch.frames[0], 0);
        trailQuad.SetColor(0.7f, 0.7f, 0.4f, 1f);
    }

    public void Step()
    {
        if (!alive)
        {
            life -= 1;
            if (life < 0)
                Finish();
            trailQuad.SetVisible(false);
            return;
        }
        float reach = velocity.magnitude;
        if (reach >= Vector3.Distance(position, impactPoint))
        {
            RaycastHit hit;
            if (Physics.Raycast(position, velocity, out hit, reach))
            {
                controller.ApplyShotHit(hit, damage, ShotKind.EnemyShot);
                life = 100;
                alive = false;
                string name = shotObject.name;
                CharacterLinks.StopEmitter(GameObject.Find(name + GameNames.TracerEmitterSuffix));
                GameObject.Find(name + GameNames.TracerRendererSuffix).renderer.enabled = false;
                return;
            }
        }
        position += velocity;
        shotObject.transform.localPosition = position;
        if (trailOn)
        {
            trailBatch.gameObject.transform.position = position;
            trailQuad.SetScale(Random.Range(0, 2) + 1, Random.Range(0, 2) + 1);
        }
        else
            trailQuad.SetVisible(false);
        life -= 1;
        if (life < 0)
            Finish();
    }

    void Finish()
    {
        trailBatch.Destroy();
        finished = true;
    }
}

// An enemy shell: on a hit it reports the hit as an enemy shot, explodes
// there and costs the player 30 health.
public class EnemyShell
{
    public GameObject shotObject;
    public GameController controller;
    public PlayerStats stats;
    public Vector3 position;
    public Vector3 velocity;
    public bool finished;
    public Vector3 impactPoint;
    public int life = 200;
    public float damage = 200f;
    public bool active = true;

    public EnemyShell(GameObject shotObject, Vector3 start, Vector3 velocity, float damage, bool active)
    {
        this.shotObject = shotObject;
        controller = CharacterLinks.FindController();
        stats = CharacterLinks.FindStats();
        position = start;
        this.velocity = velocity;
        this.damage = damage;
        this.active = active;
        impactPoint = CharacterLinks.FindImpactPoint(start, velocity, CharacterLinks.DefaultLayers);
    }

    public void Step()
    {
        if (!active)
        {
            life -= 1;
            if (life < 0)
                finished = true;
            return;
        }
        float reach = velocity.magnitude;
        if (reach >= Vector3.Distance(position, impactPoint))
        {
            RaycastHit hit;
            if (Physics.Raycast(position, velocity, out hit, reach))
            {
                controller.ApplyShotHit(hit, damage, ShotKind.EnemyShot);
                finished = true;
                controller.Explode(hit.point, 1f, 0f, 2f, false, false);
                controller.DamagePlayer(30f);
                return;
            }
        }
        position += velocity;
        shotObject.transform.localPosition = position;
        life -= 1;
        if (life < 0)
            finished = true;
    }
}

// A bomb that falls one unit per step faster each step and goes off on the
// first step below the ground plane (y 0); it has no life limit.
public class LobbedBomb
{
    public GameObject shotObject;
    public GameController controller;
    public PlayerStats stats;
    public Vector3 position;
    public Vector3 velocity;
    public bool finished;
    public int life = 20;
    public float damage = 1.1f;

    public LobbedBomb(GameObject shotObject, Vector3 start, Vector3 velocity, float damage)
    {
        this.shotObject = shotObject;
        controller = CharacterLinks.FindController();
        stats = CharacterLinks.FindStats();
        position = start;
        this.velocity = velocity;
        this.damage = damage;
    }

    public void Step()
    {
        velocity.y -= 1f;
        position += velocity;
        shotObject.transform.localPosition = position;
        if (position.y < 0f)
        {
            controller.Explode(position, 20f, 12f, 5f, false, false);
            finished = true;
        }
    }
}

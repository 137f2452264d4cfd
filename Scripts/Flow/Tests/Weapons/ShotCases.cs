// The shots on the weapons scene, with stand-in colliders and entities made
// per case: a bullet's moves and hits, a charge's explosion and count-down,
// the lobbed bomb's fall, the tracer's linger and the enemy shell's hit.
using System.Collections;
using System.Collections.Generic;
using ZorvaEngine;
using ZorvaSelfTest;
using Object = ZorvaEngine.Object;

namespace WeaponsSelfTest
{
    // The scene's controller: it records the routines it would start (the
    // effects are not what these cases test) instead of running them.
    public class RecordingWeaponsController : GameController
    {
        public List<IEnumerator> Started = new List<IEnumerator>();

        protected override Coroutine StartRoutine(IEnumerator routine)
        {
            Started.Add(routine);
            return null;
        }

        public List<T> Of<T>()
        {
            List<T> found = new List<T>();
            foreach (IEnumerator routine in Started)
                if (routine is T)
                    found.Add((T)(object)routine);
            return found;
        }
    }

    public static class Scene
    {
        static int serial;

        // The scene's controller with its collaborators wired (its start does
        // not run), nothing recorded and no entity.
        public static RecordingWeaponsController Core()
        {
            RecordingWeaponsController c = (RecordingWeaponsController)CharacterLinks.FindController();
            if (c.stats == null)
            {
                c.FindCollaborators();
                c.resources = ScreenScaffold.FindLibrary();
                c.soundOn = 0;
                c.weaponTransform = new GameObject("weapon stand-in").transform;
            }
            c.Started.Clear();
            c.liveEntities.Clear();
            c.stats.Health = GameController.FullHealth;
            c.stats.Level = 30;
            return c;
        }

        public static string Unique(string prefix)
        {
            return prefix + " " + (++serial);
        }

        public static GameObject Cube(string name, Vector3 at, int layer)
        {
            GameObject cube = GameObject.CreatePrimitive(3);
            cube.name = name;
            cube.transform.position = at;
            cube.layer = layer;
            return cube;
        }

        // A live entity whose model is a unit cube on layer 8 at the point.
        public static EntityBase Entity(GameController c, Vector3 at)
        {
            EntityBase entity = new EntityBase(Unique("entity"));
            entity.model = Cube(entity.name, at, CharacterLinks.ShotLayer);
            entity.appeared = true;
            c.liveEntities.Add(entity);
            return entity;
        }

        public static void Drop(GameController c)
        {
            foreach (EntityBase entity in c.liveEntities)
                Object.Destroy(entity.model);
            c.liveEntities.Clear();
        }
    }

    public static class ShotCases
    {
        [Case]
        public static void BulletFarFromItsImpactPointMoves21Times()
        {
            Scene.Core();
            GameObject shot = new GameObject(Scene.Unique("bullet"));
            Vector3 start = new Vector3(0f, 1000f, 0f), v = new Vector3(0f, 0f, 5f);
            Projectile p = new Projectile(shot, start, v, 1f, ShotKind.PlayerShot);
            Check.Near(Vector3.zero, p.impactPoint, 0f, "nothing on layer 8 that way");
            for (int n = 1; n <= 21; ++n)
            {
                p.Step();
                Check.Equal(20 - n, p.stepsLeft, "steps left after move " + n);
                Check.Equal(n == 21, p.done, "done after move " + n);
            }
            Check.Near(start + v * 21f, p.position, 0.001f, "21 moves");
            Check.Near(p.position, shot.transform.localPosition, 0.001f, "the object follows");
            Object.Destroy(shot);
        }

        [Case]
        public static void BulletHitsALayer8ColliderNearerThanOneStepWithoutMoving()
        {
            RecordingWeaponsController c = Scene.Core();
            // The scene's target: a 10-unit box on layer 8 at (0, 0, 400).
            Vector3 start = new Vector3(0f, 0f, 380f);
            Projectile p = new Projectile(new GameObject(Scene.Unique("bullet")), start, new Vector3(0f, 0f, 20f), 1f,
                                          ShotKind.PlayerShot);
            Check.Near(new Vector3(0f, 0f, 395f), p.impactPoint, 0.01f, "impact point on the target's face");
            p.Step();
            Check.True(p.done, "done in its first step");
            Check.Near(start, p.position, 0f, "not moved");
            Check.Equal(20, p.stepsLeft, "no step counted");
            List<ImpactPuffSequence> impacts = c.Of<ImpactPuffSequence>();
            Check.Equal(1, impacts.Count, "the hit reached the controller");
            Check.Near(new Vector3(0f, 0f, 395f), impacts[0].position, 0.01f, "at the hit point");
            Object.Destroy(p.shotObject);

            // From afar: it moves until within one step of the face, then hits.
            c.Started.Clear();
            p = new Projectile(new GameObject(Scene.Unique("bullet")), new Vector3(0f, 0f, 190f),
                               new Vector3(0f, 0f, 20f), 1f, ShotKind.PlayerShot);
            for (int n = 1; n <= 11; ++n)
            {
                p.Step();
                Check.Equal(n == 11, p.done, "done after step " + n);
            }
            Check.Near(new Vector3(0f, 0f, 390f), p.position, 0.001f, "ten moves, then the hit");
            Check.Equal(10, p.stepsLeft, "ten steps counted");
            Check.Equal(1, c.Of<ImpactPuffSequence>().Count, "one hit");
            Object.Destroy(p.shotObject);
        }

        [Case]
        public static void OnlyThePlayersShotsHurtArmouredEntities()
        {
            RecordingWeaponsController c = Scene.Core();
            var kinds = new[] {
                new { kind = ShotKind.UnitShot, armoured = true, health = 7f },
                new { kind = ShotKind.PlayerShot, armoured = true, health = 4f },
                new { kind = ShotKind.UnitShot, armoured = false, health = 4f },
            };
            // Each at a place of its own: a destroyed model lingers until the frame ends.
            float x = 0f;
            foreach (var k in kinds)
            {
                x += 50f;
                EntityBase e = Scene.Entity(c, new Vector3(x, 1500f, 10f));
                e.armoured = k.armoured;
                Projectile p = new Projectile(new GameObject(Scene.Unique("bullet")), new Vector3(x, 1500f, 0f),
                                              new Vector3(0f, 0f, 35f), 3f, k.kind);
                p.Step();
                string what = "kind " + k.kind + (k.armoured ? " on armour" : " on an entity");
                Check.True(p.done, what + ": done");
                Check.Near(k.health, e.health, 0f, what + ": health");
                Object.Destroy(p.shotObject);
                Scene.Drop(c);
            }
        }

        static ExplosiveProjectile Charge(Vector3 start, Vector3 v, Vector3 target)
        {
            GameObject shot = Object.Instantiate(ScreenScaffold.FindLibrary().GetPrefab(GameNames.ChargePrefabName),
                                                 start, Quaternion.GetIdentityRotation()) as GameObject;
            ExplosiveProjectile charge = new ExplosiveProjectile(shot, start, v);
            charge.targetPoint = target;
            return charge;
        }

        [Case]
        public static void AChargeNearItsTargetExplodesThereAndCountsOn()
        {
            RecordingWeaponsController c = Scene.Core();
            EntityBase near = Scene.Entity(c, new Vector3(50f, 2000f, 60f));
            Vector3 target = new Vector3(3f, 2000f, 60f);
            ExplosiveProjectile charge = Charge(new Vector3(0f, 2000f, 0f), new Vector3(0f, 0f, 12f), target);
            for (int n = 1; n <= 201; ++n)
            {
                charge.Step();
                Check.Equal(n >= 5, charge.exploded, "exploded after step " + n);
                Check.Equal(n == 201, charge.done, "done after step " + n);
            }
            Check.Near(new Vector3(0f, 2000f, 60f), charge.position, 0.001f, "it stands where it went off");
            List<Flipbook267Sequence> flashes = c.Of<Flipbook267Sequence>();
            Check.Equal(1, flashes.Count, "one explosion");
            Check.Near(target, flashes[0].position, 0f, "at the target point, not at the charge");
            Check.Near(-93f, near.health, 0f, "the entity near the target took 100");
            Object.Destroy(charge.shotObject);
            Scene.Drop(c);
        }

        [Case]
        public static void AChargeThatMeetsNothingIsDoneOnItsStep201WithoutExploding()
        {
            RecordingWeaponsController c = Scene.Core();
            ExplosiveProjectile charge = Charge(new Vector3(0f, 3000f, 0f), new Vector3(0f, 0f, 1f),
                                                new Vector3(0f, 3000f, -500f));
            for (int n = 1; n <= 201; ++n)
            {
                charge.Step();
                Check.Equal(n == 201, charge.done, "done after step " + n);
            }
            Check.True(!charge.exploded, "not exploded");
            Check.Equal(0, c.Of<Flipbook267Sequence>().Count, "no explosion");
            Object.Destroy(charge.shotObject);
        }

        [Case]
        public static void AChargeHitExplodesAtTheHitWithoutCountingThatStep()
        {
            RecordingWeaponsController c = Scene.Core();
            EntityBase e = Scene.Entity(c, new Vector3(0f, 3500f, 10f));
            ExplosiveProjectile charge = Charge(new Vector3(0f, 3500f, 0f), new Vector3(0f, 0f, 12f),
                                                new Vector3(0f, 3500f, 500f));
            charge.Step();
            Check.True(charge.exploded, "exploded on the hit");
            Check.Equal(200, charge.stepsLeft, "the hit's step is not counted");
            List<Flipbook267Sequence> flashes = c.Of<Flipbook267Sequence>();
            Check.Equal(1, flashes.Count, "one explosion");
            Check.Near(new Vector3(0f, 3500f, 9.5f), flashes[0].position, 0.01f, "at the hit point");
            Check.Near(7f - 10f - 100f, e.health, 0f, "the hit's 10 and the blast's 100");
            Object.Destroy(charge.shotObject);
            Scene.Drop(c);
        }

        [Case]
        public static void ALobbedBombExplodesOnItsFirstStepBelowTheGround()
        {
            RecordingWeaponsController c = Scene.Core();
            LobbedBomb bomb = new LobbedBomb(new GameObject(Scene.Unique("bomb")), new Vector3(0f, 15f, 0f),
                                             new Vector3(4.97519f, 5f, 0f), 5f);
            for (int n = 1; n <= 12; ++n)
            {
                bomb.Step();
                Check.Equal(n == 12, bomb.finished, "finished after step " + n);
            }
            Check.Near(new Vector3(59.70f, -3f, 0f), bomb.position, 0.01f, "where it went off");
            List<Flipbook267Sequence> flashes = c.Of<Flipbook267Sequence>();
            Check.Equal(1, flashes.Count, "one explosion");
            Check.Near(bomb.position, flashes[0].position, 0f, "at the bomb");
            Object.Destroy(bomb.shotObject);
        }

        [Case]
        public static void ATracerThatHitLingers101StepsWithItsTrailHidden()
        {
            RecordingWeaponsController c = Scene.Core();
            EntityBase e = Scene.Entity(c, new Vector3(0f, 4000f, 30f));
            GameObject shot = Object.Instantiate(GameObject.Find("TracerTestShot"), new Vector3(0f, 4000f, 0f),
                                                 Quaternion.GetIdentityRotation()) as GameObject;
            shot.name = Scene.Unique("tracer");
            TracerShot tracer = new TracerShot(shot, new Vector3(0f, 4000f, 0f), new Vector3(0f, 0f, 20f), 2f, true);
            tracer.Step();
            Check.True(tracer.trailQuad.IsVisible(), "the trail shows in flight");
            Check.Near(new Vector3(0f, 4000f, 20f), tracer.trailBatch.gameObject.transform.position, 0.001f,
                       "the trail follows the shot");
            tracer.Step();
            Check.True(!tracer.alive, "hit in its second step");
            Check.Near(5f, e.health, 0f, "the hit's damage");
            Check.True(!GameObject.Find(shot.name + GameNames.TracerRendererSuffix).renderer.enabled, "body hidden");
            for (int n = 1; n <= 101; ++n)
            {
                tracer.Step();
                Check.True(!tracer.trailQuad.IsVisible(), "trail hidden while lingering");
                Check.Equal(n == 101, tracer.finished, "finished after lingering step " + n);
            }
            Object.Destroy(shot);
            Scene.Drop(c);
        }

        [Case]
        public static void AnEnemyShellHitHurtsAsAnEnemyShotExplodesAndCosts30()
        {
            RecordingWeaponsController c = Scene.Core();
            GameObject player = Scene.Cube(GameNames.PlayerHitObjectName, new Vector3(0f, 4500f, 30f), 0);
            EnemyShell shell = new EnemyShell(new GameObject(Scene.Unique("shell")), new Vector3(0f, 4500f, 0f),
                                              new Vector3(0f, 0f, 20f), 5f, true);
            shell.Step();
            Check.True(!shell.finished, "in flight");
            shell.Step();
            Check.True(shell.finished, "finished on the hit");
            Check.Near(140f - 5f - 30f, c.stats.Health, 0f, "its damage as an enemy shot, then 30");
            List<Flipbook267Sequence> flashes = c.Of<Flipbook267Sequence>();
            Check.Equal(1, flashes.Count, "one explosion");
            Check.Near(new Vector3(0f, 4500f, 29.5f), flashes[0].position, 0.01f, "at the hit point");
            Object.Destroy(player);
            Object.Destroy(shell.shotObject);
        }
    }
}

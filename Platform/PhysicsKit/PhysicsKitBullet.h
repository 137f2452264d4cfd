#pragma once
// The Bullet world under a kit scene, for measurements against the bare
// library only; the engine never reaches past the kit.
class btDiscreteDynamicsWorld;

namespace PhysicsKit
{
class Scene;
btDiscreteDynamicsWorld& BulletWorldOf(Scene& scene);
} // namespace PhysicsKit

#pragma once
// The Bullet world under a kit scene, for measurements against the bare
// library only; the engine never reaches past the kit.
class btDiscreteDynamicsWorld;
class btBvhTriangleMeshShape;
class btConvexHullShape;

namespace PhysicsKit
{
class Scene;
class TriangleMesh;
class ConvexMesh;
btDiscreteDynamicsWorld& BulletWorldOf(Scene& scene);
btBvhTriangleMeshShape& BulletShapeOf(TriangleMesh& mesh);
btConvexHullShape& BulletShapeOf(ConvexMesh& mesh);
} // namespace PhysicsKit

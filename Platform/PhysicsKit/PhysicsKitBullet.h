#pragma once
// The Bullet world under a kit scene, for measurements against the bare
// library only; the engine never reaches past the kit.
class btDiscreteDynamicsWorld;
class btBvhTriangleMeshShape;
class btConvexHullShape;
class btTriangleCallback;
class btVector3;

namespace PhysicsKit
{
class Scene;
class TriangleMesh;
class ConvexMesh;
btDiscreteDynamicsWorld& BulletWorldOf(Scene& scene);
btBvhTriangleMeshShape& BulletShapeOf(TriangleMesh& mesh);
btConvexHullShape& BulletShapeOf(ConvexMesh& mesh);
// Hands the mesh's triangles that the segment from..to may cross, in the mesh's
// own frame, to the callback: the triangles, in the order, that Bullet's ray
// walk of the mesh's tree hands on.
void RayTriangleMeshTree(const TriangleMesh& mesh, const btVector3& from, const btVector3& to,
                         btTriangleCallback& callback);
} // namespace PhysicsKit

// Mesh colliders through the engine API (the managed API has no mesh renderer
// class, so the quads carry a filter and a collider only): a ray on a quad
// reports the hit triangle and its texture coordinates, and a collider added
// while its mesh was still empty takes the mesh once it is filled and
// assigned again.
using ZorvaEngine;

namespace ZorvaSelfTest
{
    public static class MeshColliderCases
    {
        const int QuadLayer = 9;

        static void FillQuad(Mesh mesh)
        {
            mesh.vertices = new Vector3[] { new Vector3(-1f, -1f, 0f), new Vector3(1f, -1f, 0f),
                                            new Vector3(-1f, 1f, 0f), new Vector3(1f, 1f, 0f) };
            mesh.uv = new Vector2[] { new Vector2(0f, 0f), new Vector2(1f, 0f), new Vector2(0f, 1f), new Vector2(1f, 1f) };
            mesh.triangles = new int[] { 0, 1, 2, 2, 1, 3 };
        }

        static GameObject NewQuadHolder(string name, Vector3 position)
        {
            GameObject holder = new GameObject(name, typeof(MeshFilter));
            holder.layer = QuadLayer;
            holder.transform.position = position;
            return holder;
        }

        static void CheckNear(Vector2 expected, Vector2 actual, string what)
        {
            Check.Near(expected.x, actual.x, 1e-4f, what + " (u)");
            Check.Near(expected.y, actual.y, 1e-4f, what + " (v)");
        }

        [Case]
        static void ARayOnAQuadReportsItsTriangleAndTextureCoordinates()
        {
            GameObject holder = NewQuadHolder("MC quad", new Vector3(0f, 0f, 5f));
            Mesh mesh = holder.GetComponent<MeshFilter>().mesh;
            FillQuad(mesh);
            MeshCollider collider = holder.AddComponent<MeshCollider>();
            collider.sharedMesh = mesh;

            RaycastHit hit;
            Check.True(Physics.Raycast(new Vector3(0.5f, -0.25f, 0f), new Vector3(0f, 0f, 1f), out hit, 100f,
                                       1 << QuadLayer), "the ray hits the quad");
            Check.True(hit.collider == collider, "the collider");
            Check.Near(5f, hit.distance, 1e-4f, "the distance");
            Check.Near(new Vector3(0.5f, -0.25f, 5f), hit.point, 1e-4f, "the point");
            Check.Equal(1, hit.triangleIndex, "the triangle");
            CheckNear(new Vector2(0.75f, 0.375f), hit.textureCoord, "the texture coordinate");
            CheckNear(new Vector2(0.75f, 0.375f), hit.textureCoord2, "the second falls back to the first");

            GameObject boxHolder = new GameObject("MC box");
            boxHolder.layer = QuadLayer;
            boxHolder.transform.position = new Vector3(20f, 0f, 5f);
            boxHolder.AddComponent<BoxCollider>();
            Check.True(Physics.Raycast(new Vector3(20f, 0f, 0f), new Vector3(0f, 0f, 1f), out hit, 100f,
                                       1 << QuadLayer), "the ray hits the box");
            CheckNear(new Vector2(0f, 0f), hit.textureCoord, "a box has no texture coordinate");
            Object.Destroy(boxHolder);
            Object.Destroy(holder);
        }

        [Case]
        static void AColliderOnAnEmptyMeshTakesTheMeshOnceFilled()
        {
            GameObject holder = NewQuadHolder("MC batch", new Vector3(40f, 0f, 5f));
            Mesh mesh = holder.GetComponent<MeshFilter>().mesh;
            MeshCollider collider = holder.AddComponent<MeshCollider>();
            collider.sharedMesh = mesh;
            RaycastHit hit;
            Vector3 origin = new Vector3(40.5f, -0.25f, 0f);
            Check.True(!Physics.Raycast(origin, new Vector3(0f, 0f, 1f), out hit, 100f, 1 << QuadLayer),
                       "no shape while the mesh is empty");

            FillQuad(mesh);
            collider.sharedMesh = mesh;
            Check.True(Physics.Raycast(origin, new Vector3(0f, 0f, 1f), out hit, 100f, 1 << QuadLayer),
                       "the filled mesh, assigned again, is hit");
            Check.True(hit.collider == collider, "the collider");
            Object.Destroy(holder);
        }
    }
}

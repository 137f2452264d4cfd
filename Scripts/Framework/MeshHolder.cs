using ZorvaEngine;

// The scene object that a sprite batch or a bitmap text draws with: a mesh
// filter and a renderer of its own and no collider, so ray casts pass through
// it unless a collider is added.
static class MeshHolder
{
    // The object at the local position in the layer, its renderer drawing with
    // the material, and its own mesh, cleared.
    public static GameObject Create(string name, Material material, float x, float y, float z, int layer,
                                    out Renderer renderer, out Mesh mesh)
    {
        GameObject holder = new GameObject(name, typeof(MeshFilter));
        holder.AddComponent("MeshRenderer");
        holder.transform.localPosition = new Vector3(x, y, z);
        holder.layer = layer;
        renderer = holder.renderer;
        renderer.material = material;
        mesh = holder.GetComponent<MeshFilter>().mesh;
        mesh.Clear();
        return holder;
    }

    // Clears the mesh and gives it the arrays in this order, the triangles as
    // its only sub-mesh.
    public static void Fill(Mesh mesh, Vector3[] vertices, Color[] colours, Vector3[] normals, Vector2[] uv,
                            int[] triangles)
    {
        mesh.Clear();
        mesh.vertices = vertices;
        mesh.colors = colours;
        mesh.normals = normals;
        mesh.uv = uv;
        mesh.triangles = triangles;
    }
}

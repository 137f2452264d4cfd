// Shaders found by name, materials made from them, the screen, and meshes
// made and edited by scripts.
using System;
using ZorvaEngine;

namespace ZorvaSelfTest
{
    public static class RenderingCases
    {
        [Case]
        static void ShaderFindFindsBuiltInShadersByName()
        {
            string[] names = { "Diffuse", "VertexLit", "Particle Add" };
            foreach (string name in names)
            {
                Shader shader = Shader.Find(name);
                Check.True(shader != null, "Shader.Find(\"" + name + "\")");
                Check.True(shader == Shader.Find(name), "the same shader again for " + name);
            }
            Check.True(Shader.Find("No/Such Shader") == null, "an unknown name gives null");
            Check.True(Shader.Find("") == null, "the empty name gives null");
        }

        [Case]
        static void MaterialsAreMadeFromAShaderAndTakeValues()
        {
            Material material = new Material(Shader.Find("Diffuse"));
            Check.True(material != null, "the material is alive");
            Check.True(material.GetInstanceID() != 0, "the material has an instance ID");
            Check.True(material.mainTexture == null, "no main texture at first");
            Check.True(material.GetTexture("_NoSuchTexture") == null, "no texture under an unknown name");
            material.SetColor("_Color", new Color(0.25f, 0.5f, 0.75f, 1f));
            material.SetTextureScale("_MainTex", new Vector2(2f, 3f));
            material.mainTextureScale = new Vector2(1f, 1f);
            material.SetTexture("_MainTex", null);
            material.mainTexture = null;
            Check.True(material.mainTexture == null, "the main texture set to none");
        }

        [Case]
        static void AMaterialNeedsALiveShader()
        {
            Check.Throws<NullReferenceException>(() => new Material(null), "", "new Material(null)");
        }

        [Case]
        static void TheScreenHasThePlayersSize()
        {
            // The headless player's default screen: 320 x 480 points at scale 1, in either orientation.
            Check.Equal(480, Math.Max(Screen.width, Screen.height), "the long side");
            Check.Equal(320, Math.Min(Screen.width, Screen.height), "the short side");
            Check.True(Screen.orientation >= ScreenOrientation.Portrait &&
                       Screen.orientation <= ScreenOrientation.LandscapeRight, "the screen has an orientation");
        }

        static Mesh NewQuad()
        {
            Mesh mesh = new Mesh();
            mesh.vertices = new Vector3[] { new Vector3(-1, -1, 0), new Vector3(1, -1, 0),
                                            new Vector3(-1, 1, 0), new Vector3(1, 1, 0) };
            mesh.uv = new Vector2[] { new Vector2(0, 0), new Vector2(1, 0), new Vector2(0, 1), new Vector2(1, 1) };
            mesh.triangles = new int[] { 0, 1, 2, 2, 1, 3 };
            return mesh;
        }

        [Case]
        static void ANewMeshTakesVerticesUVAndTriangles()
        {
            Mesh mesh = NewQuad();
            Check.True(mesh != null, "the mesh is bound");
            Check.Equal(4, mesh.vertexCount, "vertexCount");
            Check.Equal(4, mesh.uv.Length, "uv");
            Check.Equal(6, mesh.triangles.Length, "triangles");
            Check.Equal(3, mesh.triangles[5], "the last index");
            Check.Equal(1, mesh.subMeshCount, "one sub-mesh after triangles");
            mesh.subMeshCount = 3;
            mesh.triangles = new int[] { 0, 1, 2 };
            Check.Equal(1, mesh.subMeshCount, "triangles leaves one sub-mesh");
            Check.Equal(0, mesh.normals.Length, "no normals yet");
        }

        [Case]
        static void BoundsAndNormalsAreRecalculated()
        {
            Mesh mesh = NewQuad();
            mesh.RecalculateBounds();
            Check.Near(new Vector3(0, 0, 0), mesh.bounds.center, 1e-6f, "bounds centre");
            Check.Near(new Vector3(1, 1, 0), mesh.bounds.extents, 1e-6f, "bounds extent");
            mesh.RecalculateNormals();
            Vector3[] normals = mesh.normals;
            Check.Equal(4, normals.Length, "a normal per vertex");
            foreach (Vector3 normal in normals)
                Check.Near(new Vector3(0, 0, 1), normal, 1e-6f, "a unit normal along z");
        }

        [Case]
        static void CombineMeshesJoinsTwoQuads()
        {
            Mesh quad = NewQuad();
            CombineInstance[] combine = new CombineInstance[2];
            combine[0].mesh = quad;
            combine[0].transform = Matrix4x4.identity;
            combine[1].mesh = quad;
            combine[1].transform = Matrix4x4.TRS(new Vector3(0, 0, 2), new Quaternion(0, 0, 0, 1), new Vector3(1, 1, 1));
            Mesh combined = new Mesh();
            combined.CombineMeshes(combine);
            Check.Equal(8, combined.vertexCount, "the vertices of both quads");
            Check.Equal(12, combined.triangles.Length, "the indices of both quads");
            Check.Equal(7, combined.triangles[11], "the second quad's indices follow its vertices");
            Check.Near(new Vector3(1, 1, 2), combined.vertices[7], 1e-6f, "the second quad is moved by its matrix");
            Check.Equal(1, combined.subMeshCount, "merged into one sub-mesh");
            combined.CombineMeshes(combine, false, false);
            Check.Equal(2, combined.subMeshCount, "a sub-mesh per quad");
            Check.Near(new Vector3(1, 1, 0), combined.vertices[7], 1e-6f, "without matrices the vertices are copied");
        }

        [Case]
        static void MeshSettersRefuseWhatDoesNotFit()
        {
            Mesh mesh = NewQuad();
            mesh.normals = new Vector3[3];
            Check.Equal(0, mesh.normals.Length, "normals of the wrong length are refused");
            mesh.triangles = new int[] { 0, 1, 9 };
            Check.Equal(6, mesh.triangles.Length, "an index past the vertices is refused");
            mesh.colors = new Color[] { Color.red, Color.red, Color.red, Color.red };
            Check.Equal(1f, mesh.colors[2].r, "colours read back");
            Check.Throws<NullReferenceException>(() => mesh.vertices = null, "", "vertices = null");
        }

        [Case]
        static void APrimitiveCubeDrawsTheBuiltInCubeWithItsOwnMaterials()
        {
            GameObject cube = GameObject.CreatePrimitive(3);
            MeshFilter filter = cube.GetComponent<MeshFilter>();
            Check.True(filter != null, "the cube has a mesh filter");
            Mesh mesh = filter.mesh;
            Check.True(mesh != null, "the filter has a mesh");
            Check.Near(new Vector3(0.5f, 0.5f, 0.5f), mesh.bounds.extents, 1e-6f, "the cube's extent");
            Check.True(mesh == filter.mesh, "the filter's own mesh the second time");
            Material[] materials = cube.GetComponent<Renderer>().materials;
            Check.True(materials.Length > 0, "the renderer has materials");
            foreach (Material material in materials)
                Check.True(material.name.EndsWith(" (Instance)"), "\"" + material.name + "\" is the renderer's own");
            ZorvaEngine.Object.Destroy(cube);
        }
    }
}

// Shaders found by name, materials made from them, the screen, and what mesh
// calls do in a player without the mesh subsystem.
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

        // Meshes come with the render subsystem: until then a new mesh stays
        // unbound, equals null, and every call on it raises.
        [Case]
        static void MeshCallsRaiseWithoutTheMeshSubsystem()
        {
            Mesh mesh = new Mesh();
            Check.True(mesh == null, "the mesh is not bound");
            Check.Throws<NullReferenceException>(() => mesh.vertices = new Vector3[3], "", "vertices");
            Check.Throws<NullReferenceException>(() => { int[] t = mesh.triangles; }, "", "triangles");
            Check.Throws<NullReferenceException>(() => mesh.RecalculateBounds(), "", "RecalculateBounds");
            Check.Throws<NullReferenceException>(() => mesh.CombineMeshes(new CombineInstance[1]), "", "CombineMeshes");
        }
    }
}

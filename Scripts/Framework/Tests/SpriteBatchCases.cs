// The sprite batch, its quads and the single-frame atlases, read back from the
// batch's mesh where the mesh is what counts.
using System;
using ZorvaEngine;
using ZorvaSelfTest;

namespace FrameworkSelfTest
{
    public static class Fixture
    {
        public const int Layer = 8;

        public static Texture RedTexture()
        {
            Texture texture = (Texture)Resources.Load("framework/red", typeof(Texture));
            Check.True(texture != null, "the scene's red texture");
            return texture;
        }

        public static SpriteFrame Frame(float w, float h)
        {
            return new SpriteFrame(new Vector2(w, h), new Vector2(0f, 0f), new Vector2(1f, 1f),
                                   new Color(1f, 1f, 1f, 1f), 0.1f, 0.9f, 0.6f, 0.4f);
        }

        public static void Near(Vector2 expected, Vector2 actual, string what)
        {
            Check.Near(expected.x, actual.x, 1e-4f, what + " (x)");
            Check.Near(expected.y, actual.y, 1e-4f, what + " (y)");
        }

        public static void Corners(Vector3[] expected, Vector3[] actual, string what)
        {
            Check.Equal(expected.Length, actual.Length, what + ": corner count");
            for (int i = 0; i < expected.Length; ++i)
                Check.Near(expected[i], actual[i], 2e-4f, what + ": corner " + i);
        }
    }

    public static class SpriteBatchCases
    {
        // The three frame constructors keep the same bits (negative zero
        // included), and the corners read like an array of four.
        [Case]
        static void AFrameFromItsNumbersEqualsTheFrameFromVectors()
        {
            SpriteFrame vectors = new SpriteFrame(new Vector2(30f, 5f), new Vector2(-0f, -0.65f), new Vector2(2f, 1f),
                                                  new Color(0.5f, 0.25f, 1f, 0.75f), 0.104f, 0.802f, 0.205f, 0.701f);
            SpriteFrame numbers = new SpriteFrame(30f, 5f, -0f, -0.65f, 2f, 1f, 0.5f, 0.25f, 1f, 0.75f, 0.104f, 0.802f,
                                                  0.205f, 0.701f);
            // The same numbers as the second row of a table, after a row of others.
            float[] table = { 1f, 2f, 3f, 4f, 5f, 6f, 7f, 8f, 9f, 10f, 11f, 12f, 13f, 14f,
                              30f, 5f, -0f, -0.65f, 2f, 1f, 0.5f, 0.25f, 1f, 0.75f, 0.104f, 0.802f, 0.205f, 0.701f };
            SpriteFrame row = new SpriteFrame(table, 14);
            float[] a = { vectors.size.x, vectors.size.y, vectors.offset.x, vectors.offset.y, vectors.scale.x,
                          vectors.scale.y, vectors.colour.r, vectors.colour.g, vectors.colour.b, vectors.colour.a };
            float[] b = { numbers.size.x, numbers.size.y, numbers.offset.x, numbers.offset.y, numbers.scale.x,
                          numbers.scale.y, numbers.colour.r, numbers.colour.g, numbers.colour.b, numbers.colour.a };
            float[] c = { row.size.x, row.size.y, row.offset.x, row.offset.y, row.scale.x,
                          row.scale.y, row.colour.r, row.colour.g, row.colour.b, row.colour.a };
            for (int i = 0; i < a.Length; ++i)
            {
                Check.Equal(BitConverter.ToInt32(BitConverter.GetBytes(a[i]), 0),
                            BitConverter.ToInt32(BitConverter.GetBytes(b[i]), 0), "value " + i + " bit for bit");
                Check.Equal(BitConverter.ToInt32(BitConverter.GetBytes(a[i]), 0),
                            BitConverter.ToInt32(BitConverter.GetBytes(c[i]), 0), "table value " + i + " bit for bit");
            }
            Check.Equal(4, numbers.uvs.Length, "four corners");
            Vector2[] expected = { new Vector2(0.104f, 0.802f), new Vector2(0.205f, 0.802f), new Vector2(0.205f, 0.701f),
                                   new Vector2(0.104f, 0.701f) };
            for (int i = 0; i < 4; ++i)
            {
                Check.True(numbers.uvs[i].x == expected[i].x && numbers.uvs[i].y == expected[i].y, "corner " + i);
                Check.True(vectors.uvs[i].x == expected[i].x && vectors.uvs[i].y == expected[i].y,
                           "corner " + i + " from vectors");
                Check.True(row.uvs[i].x == expected[i].x && row.uvs[i].y == expected[i].y,
                           "corner " + i + " from a table row");
            }
            Check.Throws<IndexOutOfRangeException>(() => numbers.uvs[4].ToString(), null, "no corner 4");
            Check.Throws<IndexOutOfRangeException>(() => numbers.uvs[-1].ToString(), null, "no corner -1");
        }

        [Case]
        static void TheSingleFrameAtlasPlacesItsFrameNearTheBottomRightCorner()
        {
            SpriteAtlas50 atlas = new SpriteAtlas50("atlas 50", Fixture.RedTexture(), 1, 0f, 0f, 0f, Fixture.Layer);
            Check.True(atlas.Frame0 != null, "Build made the frame inside construction");
            Check.Equal(0, atlas.mesh.vertexCount, "the mesh starts empty");
            Check.Equal("atlas 50" + FrameworkNames.MeshSuffix, atlas.mesh.name, "the mesh's name");

            HUDQuad quad = atlas.AddQuad(atlas.Frame0, 0f);
            Fixture.Near(new Vector2(211.8912f, -134.805f), quad.position, "position");
            Vector3[] corners = { new Vector3(186.6412f, -109.555f, 0f), new Vector3(237.1412f, -109.555f, 0f),
                                  new Vector3(237.1412f, -160.055f, 0f), new Vector3(186.6412f, -160.055f, 0f) };
            Fixture.Corners(corners, atlas.mesh.vertices, "mesh vertices");
            Vector2[] uv = atlas.mesh.uv;
            Fixture.Near(new Vector2(0.586f, 0.408f), uv[0], "uv 0");
            Fixture.Near(new Vector2(0.641f, 0.408f), uv[1], "uv 1");
            Fixture.Near(new Vector2(0.641f, 0.349f), uv[2], "uv 2");
            Fixture.Near(new Vector2(0.586f, 0.349f), uv[3], "uv 3");
            Check.Equal("0 1 2 0 2 3", string.Join(" ", atlas.mesh.triangles), "indices");
            atlas.Destroy();
        }

        [Case]
        static void TurningPivotingAndMirroringAQuad()
        {
            SpriteBatch batch = new SpriteBatch("geometry", Fixture.RedTexture(), 0, 0f, 0f, 0f, Fixture.Layer);
            SpriteFrame frame = Fixture.Frame(100f, 20f);
            HUDQuad quad = batch.AddQuad(frame, 0f);
            Fixture.Near(new Vector2(0f, 0f), quad.position, "a zero offset puts the quad at the origin");

            quad.SetAngle(90f);
            Fixture.Corners(new Vector3[] { new Vector3(10.1f, 50.5f, 0f), new Vector3(10.1f, -50.5f, 0f),
                                            new Vector3(-10.1f, -50.5f, 0f), new Vector3(-10.1f, 50.5f, 0f) },
                            batch.mesh.vertices, "a clockwise quarter turn");

            quad.SetAngle(0f);
            quad.SetPivot(10f, 0f);
            Vector3[] v = batch.mesh.vertices;
            Check.Near(10.1f, (v[0].x + v[1].x) / 2f, 1e-4f, "the pivot moves the centre right by 10.1");
            Check.Near(0f, (v[0].y + v[3].y) / 2f, 1e-4f, "and not up or down");

            quad.SetFlipX(true);
            quad.SetFlipY(true);
            Vector2[] uv = batch.mesh.uv;
            Fixture.Near(new Vector2(0.6f, 0.4f), uv[0], "both flips: uRight, vBottom");
            Fixture.Near(new Vector2(0.1f, 0.4f), uv[1], "uLeft, vBottom");
            Fixture.Near(new Vector2(0.1f, 0.9f), uv[2], "uLeft, vTop");
            Fixture.Near(new Vector2(0.6f, 0.9f), uv[3], "uRight, vTop");
            Fixture.Near(new Vector2(0.1f, 0.9f), frame.uvs[0], "the frame itself is unchanged");

            quad.SetColor(1f, 0f, 0f, 1f);
            quad.SetAlpha(0.5f);
            Check.Near(0.5f, quad.GetAlpha(), 0f, "the quad's alpha");
            // The mesh keeps colours in 8 bits a channel.
            foreach (Color c in batch.mesh.colors)
            {
                Check.Near(1f, c.r, 1f / 255f, "red kept");
                Check.Near(0f, c.g, 1f / 255f, "green kept");
                Check.Near(0.5f, c.a, 1f / 255f, "alpha halved");
            }

            quad.SetScale(2f, 2f);
            quad.HalveScale();
            Fixture.Near(new Vector2(1f, 1f), quad.scale, "halved");
            quad.DoubleScale();
            Fixture.Near(new Vector2(2f, 2f), quad.scale, "doubled");
            quad.MoveBy(3f, -4f);
            Fixture.Near(new Vector2(3f, -4f), quad.position, "moved");
            batch.Destroy();
        }

        [Case]
        static void HiddenQuadsLeaveZeroSlotsAtTheEnd()
        {
            SpriteBatch batch = new SpriteBatch("slots", Fixture.RedTexture(), 1, 0f, 0f, 0f, Fixture.Layer);
            SpriteFrame frame = Fixture.Frame(10f, 10f);
            batch.AddQuad(frame, 0f);
            HUDQuad middle = batch.AddQuad(frame, 0f);
            HUDQuad last = batch.AddQuad(frame, 0f);
            last.SetPosition(100f, 0f);
            middle.SetVisible(false);

            Vector3[] vertices = batch.mesh.vertices;
            Check.Equal(12, vertices.Length, "three quads' vertices");
            Check.Equal("0 1 2 0 2 3 4 5 6 4 6 7 0 0 0 0 0 0", string.Join(" ", batch.mesh.triangles),
                        "the third quad takes the second slot; the last slot's indices are zero");
            Check.Near(100f, (vertices[4].x + vertices[5].x) / 2f, 1e-4f, "slot 1 holds the third quad");
            for (int i = 8; i < 12; ++i)
                Check.Near(Vector3.zero, vertices[i], 0f, "the hidden slot's vertex " + i);
            Check.Equal(last, batch.GetLastQuad(), "the last quad");
            batch.Destroy();
        }

        // Rebuilds that find a quad unchanged reuse its corners; a value
        // written straight into the quad or its frame still shows.
        [Case]
        static void CornersFollowValuesWrittenStraightIntoTheQuadOrItsFrame()
        {
            SpriteBatch batch = new SpriteBatch("direct", Fixture.RedTexture(), 1, 0f, 0f, 0f, Fixture.Layer);
            HUDQuad quad = batch.AddQuad(Fixture.Frame(10f, 10f), 0f);
            batch.RebuildMesh();
            Check.Near(-5.05f, batch.mesh.vertices[0].x, 1e-4f, "the first corner");
            quad.position = new Vector2(20f, 0f);
            batch.RebuildMesh();
            Check.Near(14.95f, batch.mesh.vertices[0].x, 1e-4f, "a position written into the quad");
            SpriteFrame wide = Fixture.Frame(30f, 10f);
            batch.AssignFrame(quad, wide);
            batch.RebuildMesh();
            Check.Near(4.85f, batch.mesh.vertices[0].x, 1e-4f, "another frame's width");
            wide.size = new Vector2(50f, 10f);
            quad.depth = 3f;
            batch.RebuildMesh();
            Check.Near(-5.25f, batch.mesh.vertices[0].x, 1e-4f, "a size written into the frame");
            Check.Near(3f, batch.mesh.vertices[0].z, 0f, "a depth written into the quad");
            quad.angle = 90f;
            batch.RebuildMesh();
            Check.Near(20f + 5.05f, batch.mesh.vertices[0].x, 1e-4f, "an angle written into the quad");
            batch.Destroy();
        }

        // A live batch hands its mesh only the channels a change touched; after
        // every kind of change it must hold what a batch built at once from the
        // same values holds, hidden slots included.
        static void SameMesh(SpriteBatch expected, SpriteBatch actual, string step)
        {
            Mesh e = expected.mesh, a = actual.mesh;
            Check.Equal(string.Join(" ", e.triangles), string.Join(" ", a.triangles), step + ": triangles");
            Vector3[] ev = e.vertices, av = a.vertices, en = e.normals, an = a.normals;
            Vector2[] eu = e.uv, au = a.uv;
            Color[] ec = e.colors, ac = a.colors;
            Check.Equal(ev.Length, av.Length, step + ": vertex count");
            for (int i = 0; i < ev.Length; ++i)
            {
                Check.Near(ev[i], av[i], 0f, step + ": vertex " + i);
                Check.Near(en[i], an[i], 0f, step + ": normal " + i);
                Check.Near(eu[i].x, au[i].x, 0f, step + ": u " + i);
                Check.Near(eu[i].y, au[i].y, 0f, step + ": v " + i);
                Check.True(ec[i].r == ac[i].r && ec[i].g == ac[i].g && ec[i].b == ac[i].b && ec[i].a == ac[i].a,
                           step + ": colour " + i + " " + ec[i] + " against " + ac[i]);
            }
        }

        static void SameMeshAsBuiltAtOnce(SpriteBatch stepped, string step)
        {
            SpriteBatch atOnce = new SpriteBatch("at once", stepped.texture, 1, 0f, 0f, 0f, Fixture.Layer);
            atOnce.SetLive(false);
            foreach (HUDQuad quad in stepped.quads)
            {
                HUDQuad copy = atOnce.AddQuad(quad.frame, quad.depth);
                copy.SetPosition(quad.position.x, quad.position.y);
                copy.SetAngle(quad.angle);
                copy.SetScale(quad.scale.x, quad.scale.y);
                copy.SetColor(quad.tint.r, quad.tint.g, quad.tint.b, quad.tint.a);
                copy.SetFlipX(quad.flipX);
                copy.SetFlipY(quad.flipY);
                copy.SetVisible(quad.visible);
            }
            atOnce.SetLive(true);
            SameMesh(atOnce, stepped, step);
            atOnce.Destroy();
        }

        [Case]
        static void ALiveBatchChangedStepByStepHoldsTheMeshOfOneBuiltAtOnce()
        {
            Texture texture = Fixture.RedTexture();
            SpriteFrame square = Fixture.Frame(10f, 10f), wide = Fixture.Frame(30f, 6f);
            wide.uvs.topLeft = new Vector2(0.5f, 0.25f);
            SpriteBatch stepped = new SpriteBatch("stepped", texture, 1, 0f, 0f, 0f, Fixture.Layer);
            HUDQuad[] quads = { stepped.AddQuad(square, 0f), stepped.AddQuad(square, 1f), stepped.AddQuad(square, 2f) };
            Action<HUDQuad>[] steps = {
                q => q.SetPosition(40f, -7f), q => q.SetAlpha(0.25f), q => q.SetColor(0.5f, 0f, 1f, 1f),
                q => q.SetFlipX(true), q => q.SetAngle(30f), q => q.SetScale(2f, 0.5f),
                q => { stepped.AssignFrame(q, wide); stepped.RebuildMesh(); }, q => q.SetVisible(false),
                q => q.SetVisible(true), q => q.SetFlipY(true), q => q.SetPosition(40f, -7f)
            };
            string[] names = { "a move", "a fade", "a tint", "a mirror", "a turn", "a scale", "another frame", "a hide",
                               "a show", "a flip", "the same move again" };
            for (int s = 0; s < steps.Length; ++s)
            {
                for (int target = 0; target < quads.Length; ++target)
                {
                    steps[s](quads[target]);
                    SameMeshAsBuiltAtOnce(stepped, names[s] + " of quad " + target);
                }
            }
            // As many quads shown as before, but the first one's slot now holds another.
            quads[2].SetVisible(false);
            stepped.SetLive(false);
            quads[0].SetVisible(false);
            quads[2].SetVisible(true);
            stepped.SetLive(true);
            SameMeshAsBuiltAtOnce(stepped, "a quad shown in place of another");
            stepped.RemoveQuad(quads[0]);
            Check.Equal(8, stepped.mesh.vertexCount, "removing the hidden quad shrinks the mesh");
            Check.Equal("0 1 2 0 2 3 4 5 6 4 6 7", string.Join(" ", stepped.mesh.triangles), "two quads drawn");
            stepped.Destroy();
        }

        // The mesh and collider are open to scripts: a rebuild with no quad
        // changed still fills a mesh that was cleared, put in its place or
        // left out, and hands the mesh to a collider put in its place.
        [Case]
        static System.Collections.IEnumerator ARebuildRepairsAMeshOrColliderAScriptClearedOrReplaced()
        {
            SpriteBatch batch = new SpriteBatch("repaired", Fixture.RedTexture(), 1, 0f, 0f, 0f, Fixture.Layer);
            SpriteFrame square = Fixture.Frame(10f, 10f);
            batch.AddQuad(square, 0f).SetPosition(20f, 0f);
            batch.AddQuad(square, 1f).SetVisible(false);
            Mesh own = batch.mesh;
            Mesh other = new Mesh();
            var cases = new[] {
                new { What = "the mesh cleared", Change = (Action)(() => batch.mesh.Clear()) },
                new { What = "another mesh in its place", Change = (Action)(() => batch.mesh = other) },
                new { What = "the field cleared", Change = (Action)(() => batch.mesh = null) },
            };
            foreach (var k in cases)
            {
                k.Change();
                batch.RebuildMesh();
                RepairedMesh(batch, k.What);
            }
            Check.True(batch.mesh == own, "the cleared field takes back the mesh the object draws");
            // Destroyed: the object's filter makes a new one.
            ZorvaEngine.Object.Destroy(batch.mesh);
            yield return null;
            batch.RebuildMesh();
            RepairedMesh(batch, "the mesh destroyed");

            // A collider put in place of the batch's is handed the mesh: a ray
            // through the visible quad hits it.
            batch.AddMeshCollider();
            batch.RebuildMesh();
            batch.meshCollider = (MeshCollider)new GameObject("other collider").AddComponent(typeof(MeshCollider));
            batch.gameObject.transform.position = new Vector3(0f, 0f, 0f);
            batch.RebuildMesh();
            RaycastHit hit;
            Check.True(batch.meshCollider.Raycast(new Ray(new Vector3(20f, 0f, -50f), new Vector3(0f, 0f, 1f)), out hit,
                                                  100f), "the new collider holds the quad");
            ZorvaEngine.Object.Destroy(batch.meshCollider.gameObject);
            ZorvaEngine.Object.Destroy(other);
            batch.Destroy();
        }

        static void RepairedMesh(SpriteBatch batch, string what)
        {
            Check.True(batch.mesh != null, what + ": a mesh");
            Check.Equal(8, batch.mesh.vertexCount, what + ": both quads' slots");
            Check.Equal("0 1 2 0 2 3 0 0 0 0 0 0", string.Join(" ", batch.mesh.triangles), what + ": triangles");
            SameMeshAsBuiltAtOnce(batch, what);
        }

        [Case]
        static void ABatchThatIsNotLiveShowsItsChangesWhenSwitchedOn()
        {
            SpriteBatch batch = new SpriteBatch("not live", Fixture.RedTexture(), 1, 0f, 0f, 0f, Fixture.Layer);
            HUDQuad quad = batch.AddQuad(Fixture.Frame(10f, 10f), 0f);
            batch.SetLive(false);
            quad.SetPosition(50f, 0f);
            Check.Near(0f, batch.mesh.vertices[0].x + 5.05f, 1e-4f, "the mesh keeps the old position");
            batch.SetLive(true);
            Check.Near(44.95f, batch.mesh.vertices[0].x, 1e-4f, "switching live on shows the new one");

            batch.HideAllQuads();
            Check.True(batch.IsLive(), "live after hiding all");
            Check.Equal("0 0 0 0 0 0", string.Join(" ", batch.mesh.triangles), "nothing drawn");
            quad.SetVisible(true);
            Check.Equal("0 1 2 0 2 3", string.Join(" ", batch.mesh.triangles), "showing a quad rebuilds at once");

            batch.RemoveQuad(quad);
            Check.Equal(0, batch.mesh.vertexCount, "no quads, no vertices");
            batch.RemoveQuad(quad); // not there: the list stays, the batch still rebuilds
            Check.Throws<ArgumentOutOfRangeException>(() => batch.GetLastQuad(), null, "an empty batch has no last quad");
            batch.Destroy();
        }

        [Case]
        static void BadConstructionAndFramesAreRefusedNamingTheBatch()
        {
            Texture texture = Fixture.RedTexture();
            ArgumentException kind = Check.Throws<ArgumentException>(
                () => new SpriteBatch("kind seven", texture, 7, 0f, 0f, 0f, Fixture.Layer), null, "shader kind 7");
            Check.True(kind.Message.Contains("kind seven"), "the message names the batch: " + kind.Message);
            Check.True(GameObject.Find("kind seven") == null, "no object was made");

            ArgumentException noTexture = Check.Throws<ArgumentException>(
                () => new SpriteBatch("no texture", null, 1, 0f, 0f, 0f, Fixture.Layer), null, "a missing texture");
            Check.True(noTexture.Message.Contains("no texture"), "the message names the batch: " + noTexture.Message);

            SpriteBatch batch = new SpriteBatch("frames", texture, 1, 0f, 0f, 0f, Fixture.Layer);
            HUDQuad quad = batch.AddQuad(Fixture.Frame(10f, 10f), 0f);
            Check.Throws<ArgumentNullException>(() => batch.AssignFrame(quad, null), null, "no frame");
            Check.True(quad.frame != null, "the quad keeps its frame");
            batch.Destroy();
        }

        [Case]
        static void KindsZeroAndOneShareAShaderAndEveryKindIsInTheData()
        {
            Check.Equal(SpriteBatch.ShaderNameOfKind(0), SpriteBatch.ShaderNameOfKind(1), "kinds 0 and 1");
            for (int kind = 0; kind <= 3; ++kind)
                Check.True(Shader.Find(SpriteBatch.ShaderNameOfKind(kind)) != null, "the shader of kind " + kind);
        }

        [Case]
        static System.Collections.IEnumerator DestroyingABatchTakesItsMeshAndOwnMaterialButNotAHandedOne()
        {
            Texture texture = Fixture.RedTexture();
            SpriteBatch own = new SpriteBatch("own material", texture, 1, 0f, 0f, 0f, Fixture.Layer);
            Material shared = new Material(Shader.Find(FrameworkNames.SpriteShader));
            SpriteBatch handed = new SpriteBatch("handed material", texture, shared, 0f, 0f, 0f, Fixture.Layer);
            HUDQuad quad = own.AddQuad(Fixture.Frame(10f, 10f), 0f);
            Mesh mesh = own.mesh;
            Material material = own.material;
            own.Destroy();
            handed.Destroy();
            quad.SetPosition(5f, 5f); // rebuilds nothing once destroyed
            yield return null;
            Check.True(mesh == null, "the batch's mesh is destroyed");
            Check.True(material == null, "the material it made is destroyed");
            Check.True(shared != null, "a material handed in stays");
            Check.True(GameObject.Find("own material") == null, "the object is gone");
        }

        [Case]
        static void TwoBatchesOnOneMaterialShowTheTextureGivenLast()
        {
            Material shared = new Material(Shader.Find(FrameworkNames.SpriteShader));
            Texture red = Fixture.RedTexture();
            Texture white = (Texture)Resources.Load("framework/white", typeof(Texture));
            SpriteBatch first = new SpriteBatch("first", red, shared, 0f, 0f, 0f, Fixture.Layer);
            SpriteBatch second = new SpriteBatch("second", white, shared, 0f, 0f, 0f, Fixture.Layer);
            Check.True(first.material.mainTexture == white, "the shared material shows the last texture");
            Check.Near(4f, second.textureWidth, 0f, "the texture's width in pixels");
            first.Destroy();
            second.Destroy();
        }
    }
}

using System;
using System.Collections.Generic;
using ZorvaEngine;

// All quads cut from one atlas texture, drawn as one mesh with one material by
// one scene object. Units are the frames' pixels, seen through an orthographic
// view 320 units high on the 480 x 320 screen with (0, 0) at its centre.
//
// While the batch is live every quad change rebuilds the mesh at once; code
// that changes many quads switches live off first and back on at the end.
public class SpriteBatch
{
    const float Pi = 3.1415927f;
    // AddQuad scales a frame's offset by these (238.08 and 156.75): offsets of
    // -1 to 1 reach nearly to the edges of the view.
    const float OffsetScaleX = 384f * 0.62f;
    const float OffsetScaleY = 285f * 0.55f;
    // Every quad is one percent larger than its picture times its scale.
    const float QuadGrowth = 1.01f;

    public Material material;
    public Mesh mesh;
    public Renderer meshRenderer;
    public MeshCollider meshCollider;
    public Texture texture;
    public GameObject gameObject;
    // The draw order, hidden quads included.
    public List<HUDQuad> quads;
    public float textureWidth;
    public float textureHeight;
    public bool live;

    // The material was made here (and is destroyed with the batch), not handed in.
    bool ownsMaterial;
    bool destroyed;
    // What the mesh was last given; meshSlots is the number of visible quads then.
    Vector3[] meshVertices, meshNormals;
    Vector2[] meshUv;
    Color[] meshColours;
    int[] meshTriangles;
    int meshSlots;
    // A collider added since the last rebuild has not been handed the mesh yet.
    bool colliderNeedsMesh;
    // The mesh last filled and the collider last handed it: mesh and
    // meshCollider are open to scripts, which may clear or replace them.
    Mesh filledMesh;
    MeshCollider filledCollider;

    public SpriteBatch(string name, Texture texture, int shaderKind, float x, float y, float z, int layer)
    {
        CheckTexture(name, texture);
        Shader shader = FindKindShader(name, shaderKind);
        Construct(name, texture, new Material(shader), true, x, y, z, layer);
    }

    // The material is shared, not copied: its main texture becomes this texture
    // for every batch that uses it.
    public SpriteBatch(string name, Texture texture, Material material, float x, float y, float z, int layer)
    {
        CheckTexture(name, texture);
        if (material == null)
            throw new ArgumentException("Sprite batch '" + name + "' has no material");
        Construct(name, texture, material, false, x, y, z, layer);
    }

    // The shader a batch of the kind draws with, by name; kinds 0 and 1 share one.
    public static string ShaderNameOfKind(int shaderKind)
    {
        switch (shaderKind)
        {
        case 0:
        case 1:
            return FrameworkNames.SpriteShader;
        case 2:
            return FrameworkNames.AdditiveSpriteShader;
        case 3:
            return FrameworkNames.MultiplySpriteShader;
        default:
            return null;
        }
    }

    static void CheckTexture(string name, Texture texture)
    {
        if (texture == null)
            throw new ArgumentException("Sprite batch '" + name + "' has no texture (missing or destroyed)");
    }

    static Shader FindKindShader(string name, int shaderKind)
    {
        string shaderName = ShaderNameOfKind(shaderKind);
        if (shaderName == null)
            throw new ArgumentException("Sprite batch '" + name + "': shader kind " + shaderKind +
                                        " is not one of 0 to 3");
        Shader shader = Shader.Find(shaderName);
        if (shader == null)
            throw new ArgumentException("Sprite batch '" + name + "': the shader \"" + shaderName +
                                        "\" is not in the data");
        return shader;
    }

    void Construct(string name, Texture texture, Material material, bool ownsMaterial, float x, float y, float z,
                   int layer)
    {
        live = true;
        quads = new List<HUDQuad>();
        this.texture = texture;
        this.material = material;
        this.ownsMaterial = ownsMaterial;
        material.mainTexture = texture;
        textureWidth = texture.width;
        textureHeight = texture.height;

        // Ray casts pass through a batch until AddMeshCollider.
        gameObject = MeshHolder.Create(name, material, x, y, z, layer, out meshRenderer, out mesh);
        mesh.name = name + FrameworkNames.MeshSuffix;

        Build();
    }

    // Subclasses make their frames here. It runs once, as the last step of the
    // base construction, so a subclass's field initialisers have run but its
    // constructor body has not.
    public virtual void Build()
    {
    }

    // Destroys the scene object with its components, and the mesh and the
    // material the batch made (a material handed in stays). The quads stay as
    // objects; their setters no longer rebuild anything.
    public virtual void Destroy()
    {
        destroyed = true;
        ZorvaEngine.Object.Destroy(gameObject);
        ZorvaEngine.Object.Destroy(mesh);
        if (ownsMaterial)
            ZorvaEngine.Object.Destroy(material);
    }

    public HUDQuad AddQuad(SpriteFrame frame, float depth)
    {
        HUDQuad quad = new HUDQuad();
        quad.frame = frame;
        quad.batch = this;
        quad.position = new Vector2(frame.offset.x * OffsetScaleX, frame.offset.y * OffsetScaleY);
        quad.scale = frame.scale;
        quad.depth = depth;
        quad.tint = frame.colour;
        quad.dirty = true;
        RecomputeCorners(quad);
        quads.Add(quad);
        RebuildMesh();
        return quad;
    }

    public HUDQuad GetLastQuad()
    {
        return quads[quads.Count - 1];
    }

    public void RemoveQuad(HUDQuad quad)
    {
        quads.Remove(quad);
        RebuildMesh();
    }

    // Hides every quad with one rebuild; the batch is live afterwards.
    public void HideAllQuads()
    {
        live = false;
        foreach (HUDQuad quad in quads)
            quad.SetVisible(false);
        live = true;
        RebuildMesh();
    }

    public bool IsLive()
    {
        return live;
    }

    public void SetLive(bool on)
    {
        live = on;
        if (on)
            RebuildMesh();
    }

    // From now on every rebuild hands the collider the mesh, so rays hit the visible quads.
    public void AddMeshCollider()
    {
        meshCollider = (MeshCollider)gameObject.AddComponent(typeof(MeshCollider));
        colliderNeedsMesh = true;
    }

    public void SetColor(float r, float g, float b, float a)
    {
        material.SetColor(FrameworkNames.ColorProperty, new Color(r, g, b, a));
    }

    // Shows at the next rebuild.
    public void AssignFrame(HUDQuad quad, SpriteFrame frame)
    {
        if (frame == null)
            throw new ArgumentNullException("frame", "Sprite batch '" + Name() + "': a quad needs a frame");
        quad.frame = frame;
    }

    // Stored as top-left, top-right, bottom-right, bottom-left; computed in
    // place, as every rebuild recomputes every visible quad.
    public void RecomputeCorners(HUDQuad quad)
    {
        float sx = quad.scale.x * QuadGrowth, sy = quad.scale.y * QuadGrowth;
        float a = -quad.angle * Pi / 180f;
        float s = (float)Math.Sin(a);
        float c = (float)Math.Cos(a);
        float w = quad.frame.size.x, h = quad.frame.size.y;
        float left = -w / 2f + quad.pivot.x, right = w / 2f + quad.pivot.x;
        float bottom = -h / 2f + quad.pivot.y, top = h / 2f + quad.pivot.y;
        float px = quad.position.x, py = quad.position.y, z = quad.depth;
        Vector3[] corners = quad.corners;
        quad.NoteCornerInputs();
        corners[0] = new Vector3(left * c * sx - top * s * sy + px, left * s * sx + top * c * sy + py, z);
        corners[1] = new Vector3(right * c * sx - top * s * sy + px, right * s * sx + top * c * sy + py, z);
        corners[2] = new Vector3(right * c * sx - bottom * s * sy + px, right * s * sx + bottom * c * sy + py, z);
        corners[3] = new Vector3(left * c * sx - bottom * s * sy + px, left * s * sx + bottom * c * sy + py, z);
    }

    // The corners of a w x h rectangle centred at (ox, oy), scaled along its own
    // axes and turned by angle degrees clockwise; with scaleAfterTurn the scale
    // is applied along the screen axes after turning instead.
    public static QuadCorners ComputeCorners(float angle, float w, float h, float sx, float sy, bool scaleAfterTurn,
                                             float ox, float oy)
    {
        float a = -angle * Pi / 180f;
        float s = (float)Math.Sin(a);
        float c = (float)Math.Cos(a);
        float kx = scaleAfterTurn ? 1f : sx;
        float ky = scaleAfterTurn ? 1f : sy;
        float left = -w / 2f + ox, right = w / 2f + ox, bottom = -h / 2f + oy, top = h / 2f + oy;

        QuadCorners corners = new QuadCorners();
        corners.x0 = left * c * kx - bottom * s * ky;
        corners.y0 = left * s * kx + bottom * c * ky;
        corners.x1 = right * c * kx - bottom * s * ky;
        corners.y1 = right * s * kx + bottom * c * ky;
        corners.x2 = right * c * kx - top * s * ky;
        corners.y2 = right * s * kx + top * c * ky;
        corners.x3 = left * c * kx - top * s * ky;
        corners.y3 = left * s * kx + top * c * ky;
        if (scaleAfterTurn)
        {
            corners.x0 *= sx;
            corners.x1 *= sx;
            corners.x2 *= sx;
            corners.x3 *= sx;
            corners.y0 *= sy;
            corners.y1 *= sy;
            corners.y2 *= sy;
            corners.y3 *= sy;
        }
        return corners;
    }

    // Visible quads take the first slots in list order; the slots of hidden
    // quads stay zero at the end (degenerate triangles at the origin).
    //
    // The rule: the batch keeps the arrays it last gave its mesh, and a
    // rebuild sends the mesh only what differs from them.
    // - Refill (clear the mesh, send all five channels): the number of quads
    //   or of visible quads changed, or the mesh is not the one last filled
    //   as it was left (a script cleared it, put another in its place, or
    //   cleared the field: the object's own drawn mesh is then taken back).
    // - Otherwise the triangles and normals are already right, and of the
    //   vertex, colour and texture channels only those that differ are sent
    //   (a move sends the vertices alone, a fade the colours alone).
    // - The collider is handed the mesh after any change, and after it was
    //   added or replaced.
    // Either way the mesh ends holding what a full rebuild would give it, but
    // for the sign of a zero: the channels are compared with the float
    // comparison, under which 0 and -0 are equal, so a value that changes only
    // from one to the other is not sent (the two draw alike).
    public void RebuildMesh()
    {
        if (!live || destroyed)
            return;
        int n = quads.Count;
        bool refill = MeshLostItsContents() || meshVertices == null || meshVertices.Length != 4 * n;
        if (refill)
            NewMeshArrays(n);
        if (!ReferenceEquals(meshCollider, filledCollider))
            colliderNeedsMesh = true;
        int slots;
        bool verticesChanged, coloursChanged, uvChanged;
        WriteVisibleQuads(out slots, out verticesChanged, out coloursChanged, out uvChanged);

        if (refill || slots != meshSlots)
            RefillMesh(slots, n);
        else
        {
            if (verticesChanged)
                mesh.vertices = meshVertices;
            if (coloursChanged)
                mesh.colors = meshColours;
            if (uvChanged)
                mesh.uv = meshUv;
            // Nothing differs and the collider already has this mesh's shape.
            if (!verticesChanged && !coloursChanged && !uvChanged && !colliderNeedsMesh)
                return;
        }
        if (meshCollider != null)
        {
            // A collider ignores being given the mesh it was built from, so it
            // lets go of it first and builds its shape from the new vertices.
            meshCollider.sharedMesh = null;
            meshCollider.sharedMesh = mesh;
            colliderNeedsMesh = false;
        }
        filledCollider = meshCollider;
    }

    // Whether the mesh is not the one last filled, with what it was given. A
    // cleared field (or a destroyed mesh) gives the batch its object's drawn
    // mesh again.
    bool MeshLostItsContents()
    {
        if (mesh == null)
        {
            mesh = gameObject.GetComponent<MeshFilter>().mesh;
            mesh.name = gameObject.name + FrameworkNames.MeshSuffix;
            return true;
        }
        return !ReferenceEquals(mesh, filledMesh) || meshVertices == null || mesh.vertexCount != meshVertices.Length;
    }

    void NewMeshArrays(int n)
    {
        meshVertices = new Vector3[4 * n];
        meshNormals = new Vector3[4 * n];
        meshUv = new Vector2[4 * n];
        meshColours = new Color[4 * n];
        meshTriangles = new int[6 * n];
        meshSlots = -1;
    }

    // Clears the mesh and gives it all five channels.
    void RefillMesh(int slots, int n)
    {
        // The slots of hidden quads are zero, though visible quads may have filled them last time.
        int tail = 4 * slots, tailLength = 4 * n - tail;
        Array.Clear(meshVertices, tail, tailLength);
        Array.Clear(meshColours, tail, tailLength);
        Array.Clear(meshUv, tail, tailLength);
        FillNormalsAndTriangles(slots, n);
        MeshHolder.Fill(mesh, meshVertices, meshColours, meshNormals, meshUv, meshTriangles);
        filledMesh = mesh;
    }

    // Writes the visible quads into the kept arrays, in order, and answers
    // their number and which channels differ from what the arrays held. Once a
    // channel differs, every later slot of it is simply written.
    void WriteVisibleQuads(out int slots, out bool verticesChanged, out bool coloursChanged, out bool uvChanged)
    {
        Vector3[] vertices = meshVertices;
        Vector2[] uv = meshUv;
        Color[] colours = meshColours;
        verticesChanged = coloursChanged = uvChanged = false;
        int n = quads.Count;

        int slot = 0;
        for (int q = 0; q < n; ++q)
        {
            HUDQuad quad = quads[q];
            if (!quad.visible)
                continue;
            // Corners already computed from the quad's present values come out the same.
            if (quad.dirty && !quad.CornersCurrent())
                RecomputeCorners(quad);
            int v = 4 * slot;
            Vector3[] corners = quad.corners;
            if (verticesChanged || !SameCorners(vertices, v, corners))
            {
                verticesChanged = true;
                vertices[v] = corners[0];
                vertices[v + 1] = corners[1];
                vertices[v + 2] = corners[2];
                vertices[v + 3] = corners[3];
            }
            if (coloursChanged || !SameTint(colours, v, quad))
            {
                coloursChanged = true;
                Color tint = quad.tint;
                colours[v] = tint;
                colours[v + 1] = tint;
                colours[v + 2] = tint;
                colours[v + 3] = tint;
            }
            Vector2 t0, t1, t2, t3;
            CornerUvs(quad, out t0, out t1, out t2, out t3);
            if (uvChanged || uv[v].x != t0.x || uv[v].y != t0.y || uv[v + 1].x != t1.x || uv[v + 1].y != t1.y ||
                uv[v + 2].x != t2.x || uv[v + 2].y != t2.y || uv[v + 3].x != t3.x || uv[v + 3].y != t3.y)
            {
                uvChanged = true;
                uv[v] = t0;
                uv[v + 1] = t1;
                uv[v + 2] = t2;
                uv[v + 3] = t3;
            }
            ++slot;
        }
        slots = slot;
    }

    // The texture corners of the quad's frame (top-left, top-right,
    // bottom-right, bottom-left), mirrored as the quad is.
    static void CornerUvs(HUDQuad quad, out Vector2 t0, out Vector2 t1, out Vector2 t2, out Vector2 t3)
    {
        SpriteFrame frame = quad.frame;
        t0 = frame.uvs.topLeft;
        t1 = frame.uvs.topRight;
        t2 = frame.uvs.bottomRight;
        t3 = frame.uvs.bottomLeft;
        if (quad.flipX)
        {
            float u = t0.x;
            t0.x = t1.x;
            t1.x = u;
            u = t2.x;
            t2.x = t3.x;
            t3.x = u;
        }
        if (quad.flipY)
        {
            float w = t0.y;
            t0.y = t2.y;
            t2.y = w;
            w = t1.y;
            t1.y = t3.y;
            t3.y = w;
        }
    }

    // The first slots hold the triangles (top-left, top-right, bottom-right)
    // and (top-left, bottom-right, bottom-left) of a visible quad each and face
    // up; the rest are zero.
    void FillNormalsAndTriangles(int slots, int n)
    {
        Vector3 up = new Vector3(0f, 1f, 0f);
        Vector3 none = new Vector3(0f, 0f, 0f);
        for (int v = 0; v < 4 * n; ++v)
            meshNormals[v] = v < 4 * slots ? up : none;
        for (int s = 0; s < n; ++s)
        {
            int t = 6 * s, v = s < slots ? 4 * s : 0;
            meshTriangles[t] = v;
            meshTriangles[t + 1] = s < slots ? v + 1 : 0;
            meshTriangles[t + 2] = s < slots ? v + 2 : 0;
            meshTriangles[t + 3] = v;
            meshTriangles[t + 4] = s < slots ? v + 2 : 0;
            meshTriangles[t + 5] = s < slots ? v + 3 : 0;
        }
        meshSlots = slots;
    }

    // Compared channel by channel with the float comparison, not the engine's
    // vector and colour comparisons, which are approximate; 0 and -0 count as
    // the same (see RebuildMesh).
    static bool SameCorners(Vector3[] vertices, int v, Vector3[] corners)
    {
        for (int i = 0; i < 4; ++i)
        {
            if (vertices[v + i].x != corners[i].x || vertices[v + i].y != corners[i].y ||
                vertices[v + i].z != corners[i].z)
                return false;
        }
        return true;
    }

    static bool SameTint(Color[] colours, int v, HUDQuad quad)
    {
        for (int i = v; i < v + 4; ++i)
        {
            if (colours[i].r != quad.tint.r || colours[i].g != quad.tint.g || colours[i].b != quad.tint.b ||
                colours[i].a != quad.tint.a)
                return false;
        }
        return true;
    }

    string Name()
    {
        return gameObject != null ? gameObject.name : "(destroyed)";
    }
}

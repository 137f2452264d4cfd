namespace ZorvaEngine
{
    // Vertex channels, sub-meshes of triangles and bounds, filled by scripts.
    public partial class Mesh : Object
    {
        public Mesh()
        {
            Internal_Create(this);
        }

        public void Clear()
        {
            INTERNAL_CALL_Clear(this);
        }

        public void RecalculateBounds()
        {
            INTERNAL_CALL_RecalculateBounds(this);
        }

        public void RecalculateNormals()
        {
            INTERNAL_CALL_RecalculateNormals(this);
        }

        public void Optimize()
        {
            INTERNAL_CALL_Optimize(this);
        }

        // The older name of the second texture-coordinate channel.
        public Vector2[] uv1
        {
            get { return uv2; }
            set { uv2 = value; }
        }

        public Bounds bounds
        {
            get
            {
                Bounds value;
                INTERNAL_get_bounds(out value);
                return value;
            }
            set { INTERNAL_set_bounds(ref value); }
        }

        public void CombineMeshes(CombineInstance[] combine, bool mergeSubMeshes)
        {
            CombineMeshes(combine, mergeSubMeshes, true);
        }

        public void CombineMeshes(CombineInstance[] combine)
        {
            CombineMeshes(combine, true, true);
        }
    }
}

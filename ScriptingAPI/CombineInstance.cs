namespace ZorvaEngine
{
    // One mesh (or one of its sub-meshes) to combine, with its placement. The
    // mesh is kept as its instance ID, which the engine resolves when combining.
    public partial struct CombineInstance
    {
        public Mesh mesh
        {
            // A destroyed mesh keeps its ID; the engine finds nothing behind it.
            set { m_MeshInstanceID = (object)value != null ? value.GetInstanceID() : 0; }
        }

        public int subMeshIndex
        {
            get { return m_SubMeshIndex; }
            set { m_SubMeshIndex = value; }
        }

        public Matrix4x4 transform
        {
            get { return m_Transform; }
            set { m_Transform = value; }
        }
    }
}

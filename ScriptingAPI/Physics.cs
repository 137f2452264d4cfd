namespace ZorvaEngine
{
    // Ray casts against the scene's colliders.
    public sealed partial class Physics
    {
        // Every layer but layer 2, the one that ignores ray casts.
        const int DefaultRaycastLayers = ~(1 << 2);

        private static bool Internal_Raycast(Vector3 origin, Vector3 direction, out RaycastHit hitInfo, float distance,
                                             int layerMask)
        {
            return INTERNAL_CALL_Internal_Raycast(ref origin, ref direction, out hitInfo, distance, layerMask);
        }

        public static bool Raycast(Vector3 origin, Vector3 direction, out RaycastHit hitInfo, float distance,
                                   int layerMask)
        {
            return Internal_Raycast(origin, direction, out hitInfo, distance, layerMask);
        }

        public static bool Raycast(Vector3 origin, Vector3 direction, out RaycastHit hitInfo, float distance)
        {
            return Internal_Raycast(origin, direction, out hitInfo, distance, DefaultRaycastLayers);
        }

        public static bool Raycast(Vector3 origin, Vector3 direction, out RaycastHit hitInfo)
        {
            return Internal_Raycast(origin, direction, out hitInfo, float.PositiveInfinity, DefaultRaycastLayers);
        }

        public static bool Raycast(Ray ray, out RaycastHit hitInfo, float distance, int layerMask)
        {
            return Internal_Raycast(ray.origin, ray.direction, out hitInfo, distance, layerMask);
        }

        public static bool Raycast(Ray ray, out RaycastHit hitInfo, float distance)
        {
            return Internal_Raycast(ray.origin, ray.direction, out hitInfo, distance, DefaultRaycastLayers);
        }
    }

    // What a ray cast hit.
    public partial struct RaycastHit
    {
        public Vector3 point
        {
            get { return m_Point; }
            set { m_Point = value; }
        }

        public Vector3 normal
        {
            get { return m_Normal; }
        }

        public float distance
        {
            get { return m_Distance; }
        }

        public Collider collider
        {
            get { return m_Collider; }
        }

        public Rigidbody rigidbody
        {
            get { return m_Collider != null ? m_Collider.attachedRigidbody : null; }
        }

        // The rigid body's transform when the collider belongs to one.
        public Transform transform
        {
            get
            {
                Rigidbody body = rigidbody;
                if (body != null)
                    return body.transform;
                if (m_Collider != null)
                    return m_Collider.transform;
                return null;
            }
        }

        // The index of the hit triangle in a mesh collider's mesh.
        public int triangleIndex
        {
            get { return m_FaceID; }
        }

        // The first texture coordinate at the hit on a mesh collider; zero elsewhere.
        public Vector2 textureCoord
        {
            get { return INTERNAL_CALL_CalculateRaycastTexCoord(m_Collider, ref m_UV, ref m_Point, m_FaceID, 0); }
        }

        // The second texture coordinate, or the first when the mesh has no second set.
        public Vector2 textureCoord2
        {
            get { return INTERNAL_CALL_CalculateRaycastTexCoord(m_Collider, ref m_UV, ref m_Point, m_FaceID, 1); }
        }
    }
}

using System.Runtime.InteropServices;

namespace ZorvaEngine
{
    public partial class Collider
    {
        // Against this collider only.
        public bool Raycast(Ray ray, out RaycastHit hitInfo, float distance)
        {
            return INTERNAL_CALL_Internal_Raycast(this, ref ray, out hitInfo, distance);
        }
    }

    public partial class BoxCollider : Collider
    {
        public Vector3 size
        {
            set { INTERNAL_set_size(ref value); }
        }
    }

    public partial class CapsuleCollider : Collider
    {
    }

    public partial class MeshCollider : Collider
    {
    }
}

namespace ZorvaEngine
{
    // One contact of a collision, seen from the body that received it.
    public partial struct ContactPoint
    {
        public Vector3 point
        {
            get { return m_Point; }
        }

        public Vector3 normal
        {
            get { return m_Normal; }
        }

        public Collider thisCollider
        {
            get { return m_ThisCollider; }
        }

        public Collider otherCollider
        {
            get { return m_OtherCollider; }
        }
    }

    // The argument of the collision messages: the other body and the contacts.
    [StructLayout(LayoutKind.Sequential)]
    public class Collision
    {
#pragma warning disable 649
        internal Vector3 m_RelativeVelocity;
        internal Rigidbody m_Rigidbody;
        internal Collider m_Collider;
        internal ContactPoint[] m_Contacts;
#pragma warning restore 649

        public Vector3 relativeVelocity
        {
            get { return m_RelativeVelocity; }
        }

        public Rigidbody rigidbody
        {
            get { return m_Rigidbody; }
        }

        public Collider collider
        {
            get { return m_Collider; }
        }

        public ContactPoint[] contacts
        {
            get { return m_Contacts; }
        }
    }
}

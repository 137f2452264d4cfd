using System;
using System.Runtime.CompilerServices;

namespace ZorvaEngine
{
    public partial struct Rect
    {
        // Too long for the JIT to inline unasked; the GUI makes many of these per control.
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public Rect(float left, float top, float width, float height)
        {
            m_XMin = left;
            m_YMin = top;
            m_Width = width;
            m_Height = height;
        }

        public void Set(float left, float top, float width, float height)
        {
            m_XMin = left;
            m_YMin = top;
            m_Width = width;
            m_Height = height;
        }

        public float x { get { return m_XMin; } set { m_XMin = value; } }
        public float y { get { return m_YMin; } set { m_YMin = value; } }
        public float width { get { return m_Width; } set { m_Width = value; } }
        public float height { get { return m_Height; } set { m_Height = value; } }

        public float xMin
        {
            get { return m_XMin; }
            set
            {
                // The old right edge stays where it was.
                float right = xMax;
                m_XMin = value;
                m_Width = right - m_XMin;
            }
        }

        public float yMin
        {
            get { return m_YMin; }
            set
            {
                float bottom = yMax;
                m_YMin = value;
                m_Height = bottom - m_YMin;
            }
        }

        public float xMax
        {
            get { return m_XMin + m_Width; }
            set { m_Width = value - m_XMin; }
        }

        public float yMax
        {
            get { return m_YMin + m_Height; }
            set { m_Height = value - m_YMin; }
        }

        public override string ToString()
        {
            return String.Format("(left:{0:F2}, top:{1:F2}, width:{2:F2}, height:{3:F2})", new object[] { m_XMin, m_YMin, m_Width, m_Height });
        }

        public bool Contains(Vector2 point)
        {
            return point.x >= m_XMin && point.x < xMax && point.y >= m_YMin && point.y < yMax;
        }

        public bool Contains(Vector3 point)
        {
            return point.x >= m_XMin && point.x < xMax && point.y >= m_YMin && point.y < yMax;
        }

        public override int GetHashCode()
        {
            return FloatBits.Of(m_XMin) ^ (FloatBits.Of(m_Width) << 2) ^ (FloatBits.Of(m_YMin) >> 2) ^ (FloatBits.Of(m_Height) >> 1);
        }

        public override bool Equals(object other)
        {
            if (!(other is Rect))
                return false;
            Rect r = (Rect)other;
            return m_XMin.Equals(r.m_XMin) && m_YMin.Equals(r.m_YMin) && m_Width.Equals(r.m_Width) && m_Height.Equals(r.m_Height);
        }

        public static bool operator !=(Rect lhs, Rect rhs)
        {
            return lhs.m_XMin != rhs.m_XMin || lhs.m_YMin != rhs.m_YMin || lhs.m_Width != rhs.m_Width || lhs.m_Height != rhs.m_Height;
        }

        // The language requires the pair: exactly the negation of the inequality.
        public static bool operator ==(Rect lhs, Rect rhs)
        {
            return !(lhs != rhs);
        }
    }

    public partial struct Bounds
    {
        public Vector3 center { get { return m_Center; } }
        public Vector3 extents { get { return m_Extents; } }

        public override int GetHashCode()
        {
            return m_Center.GetHashCode() ^ (m_Extents.GetHashCode() << 2);
        }

        public override bool Equals(object other)
        {
            if (!(other is Bounds))
                return false;
            Bounds b = (Bounds)other;
            return m_Center.Equals(b.m_Center) && m_Extents.Equals(b.m_Extents);
        }

        public override string ToString()
        {
            return String.Format("Center: {0}, Extents: {1}", m_Center, m_Extents);
        }
    }
}

using System;

namespace ZorvaEngine
{
    // Arithmetic widens to double and rounds once on store, so a dot product of
    // large and small components keeps the small ones.
    public partial struct Vector3
    {
        public Vector3(float x, float y, float z)
        {
            this.x = x;
            this.y = y;
            this.z = z;
        }

        public Vector3(float x, float y)
        {
            this.x = x;
            this.y = y;
            this.z = 0f;
        }

        public float this[int index]
        {
            set
            {
                switch (index)
                {
                    case 0: x = value; break;
                    case 1: y = value; break;
                    case 2: z = value; break;
                    default: throw new IndexOutOfRangeException("Invalid Vector3 index!");
                }
            }
        }

        public void Scale(Vector3 scale)
        {
            x = (float)((double)x * scale.x);
            y = (float)((double)y * scale.y);
            z = (float)((double)z * scale.z);
        }

        public override int GetHashCode()
        {
            return FloatBits.Of(x) ^ (FloatBits.Of(y) << 2) ^ (FloatBits.Of(z) >> 2);
        }

        public override bool Equals(object other)
        {
            if (!(other is Vector3))
                return false;
            Vector3 v = (Vector3)other;
            return x.Equals(v.x) && y.Equals(v.y) && z.Equals(v.z);
        }

        public static Vector3 Normalize(Vector3 value)
        {
            float m = Magnitude(value);
            if (m > 1E-05f)
                return value / m;
            return zero;
        }

        public void Normalize()
        {
            this = Normalize(this);
        }

        public Vector3 normalized { get { return Normalize(this); } }

        public override string ToString()
        {
            return String.Format("({0:F1}, {1:F1}, {2:F1})", x, y, z);
        }

        public static float Dot(Vector3 lhs, Vector3 rhs)
        {
            return (float)((double)lhs.x * rhs.x + (double)lhs.y * rhs.y + (double)lhs.z * rhs.z);
        }

        public static float Distance(Vector3 a, Vector3 b)
        {
            Vector3 d = a - b;
            return Mathf.Sqrt(SqrMagnitude(d));
        }

        public static float Magnitude(Vector3 v)
        {
            return Mathf.Sqrt(SqrMagnitude(v));
        }

        public float magnitude { get { return Magnitude(this); } }

        public static float SqrMagnitude(Vector3 v)
        {
            return (float)((double)v.x * v.x + (double)v.y * v.y + (double)v.z * v.z);
        }

        public float sqrMagnitude { get { return SqrMagnitude(this); } }

        public static Vector3 zero { get { return new Vector3(0f, 0f, 0f); } }
        public static Vector3 one { get { return new Vector3(1f, 1f, 1f); } }
        public static Vector3 forward { get { return new Vector3(0f, 0f, 1f); } }
        public static Vector3 up { get { return new Vector3(0f, 1f, 0f); } }
        public static Vector3 right { get { return new Vector3(1f, 0f, 0f); } }

        public static Vector3 operator +(Vector3 a, Vector3 b)
        {
            return new Vector3(a.x + b.x, a.y + b.y, a.z + b.z);
        }

        public static Vector3 operator -(Vector3 a, Vector3 b)
        {
            return new Vector3(a.x - b.x, a.y - b.y, a.z - b.z);
        }

        public static Vector3 operator -(Vector3 a)
        {
            return new Vector3(-a.x, -a.y, -a.z);
        }

        public static Vector3 operator *(Vector3 a, float d)
        {
            return new Vector3((float)((double)a.x * d), (float)((double)a.y * d), (float)((double)a.z * d));
        }

        public static Vector3 operator /(Vector3 a, float d)
        {
            return new Vector3((float)((double)a.x / d), (float)((double)a.y / d), (float)((double)a.z / d));
        }

        // The language requires the pair; like the inequality, a NaN difference gives false.
        public static bool operator ==(Vector3 lhs, Vector3 rhs)
        {
            return SqrMagnitude(lhs - rhs) < 9.99999944E-11f;
        }

        public static bool operator !=(Vector3 lhs, Vector3 rhs)
        {
            return SqrMagnitude(lhs - rhs) >= 9.99999944E-11f;
        }
    }
}

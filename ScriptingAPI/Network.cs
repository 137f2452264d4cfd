using System;

namespace ZorvaEngine
{
    // Marks a script method that remote peers may call.
    [AttributeUsage(AttributeTargets.Method, AllowMultiple = false)]
    public sealed class RPC : Attribute
    {
    }

    // A connected player's number; its fields come from the bindings table.
    public partial struct NetworkPlayer
    {
        public override string ToString()
        {
            return index.ToString();
        }
    }

    // A network view's identifier: level prefix, ID and type.
    public partial struct NetworkViewID
    {
        public override string ToString()
        {
            return m_Type == 1 ? "SceneID: " + m_ID + " Level Prefix: " + m_LevelPrefix : "AllocatedID: " + m_ID;
        }
    }

    // What a script is told with a received state.
    public partial struct NetworkMessageInfo
    {
        public double timestamp { get { return m_TimeStamp; } }
        public NetworkPlayer sender { get { return m_Sender; } }
    }

    // The stream a script's OnSerializeNetworkView is handed: tied to the
    // engine's state packer only during that call.
    public sealed class BitStream
    {
        internal IntPtr m_Ptr;
    }
}

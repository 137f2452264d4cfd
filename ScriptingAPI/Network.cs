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

namespace ZorvaEngine
{
    // One host of a master-server reply, in the order the engine fills it.
    public sealed class HostData
    {
        int m_Nat;
        string m_GameType;
        string m_GameName;
        int m_ConnectedPlayers;
        int m_PlayerLimit;
        string[] m_IP;
        int m_Port;
        bool m_PasswordProtected;
        string m_Comment;
        string m_GUID;

        public bool useNat { get { return m_Nat != 0; } set { m_Nat = value ? 1 : 0; } }
        public string gameType { get { return m_GameType; } set { m_GameType = value; } }
        public string gameName { get { return m_GameName; } set { m_GameName = value; } }
        public int connectedPlayers { get { return m_ConnectedPlayers; } set { m_ConnectedPlayers = value; } }
        public int playerLimit { get { return m_PlayerLimit; } set { m_PlayerLimit = value; } }
        public string[] ip { get { return m_IP; } set { m_IP = value; } }
        public int port { get { return m_Port; } set { m_Port = value; } }
        public bool passwordProtected { get { return m_PasswordProtected; } set { m_PasswordProtected = value; } }
        public string comment { get { return m_Comment; } set { m_Comment = value; } }
        public string guid { get { return m_GUID; } set { m_GUID = value; } }
    }
}

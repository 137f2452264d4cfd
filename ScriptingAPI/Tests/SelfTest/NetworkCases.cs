// The network view as scripts reach it, and the network value types' layouts.
using System.Runtime.InteropServices;
using ZorvaEngine;

namespace ZorvaSelfTest
{
    public static class NetworkCases
    {
        [Case]
        static void NetworkViewIsFoundOrNull()
        {
            GameObject plain = new GameObject("Without a view");
            GameObject viewed = new GameObject("With a view");
            Check.True(plain.networkView == null, "null without a network view");
            Component view = viewed.AddComponent(typeof(NetworkView));
            Check.True(view != null, "a network view is added");
            Check.True(viewed.networkView == view, "the game object's network view");
            ZorvaEngine.Object.Destroy(plain);
            ZorvaEngine.Object.Destroy(viewed);
        }

        [Case]
        static void NetworkValueTypesHaveTheEnginesSizes()
        {
            Check.Equal(4, Marshal.SizeOf(typeof(NetworkPlayer)), "NetworkPlayer");
            Check.Equal(12, Marshal.SizeOf(typeof(NetworkViewID)), "NetworkViewID");
            Check.Equal(24, Marshal.SizeOf(typeof(NetworkMessageInfo)), "NetworkMessageInfo");
        }
    }
}

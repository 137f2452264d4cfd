// The scripts of the RPC sample: the board answers "Greet" calls and reports
// players joining; the crate reports where it was made over the network.
using ZorvaEngine;

public class RPCBoard : MonoBehaviour
{
    [RPC]
    void Greet(int number, string text, Vector3 where, NetworkMessageInfo info)
    {
        Debug.Log("Greet " + number + " " + text + " " + where + " from " + info.sender);
    }

    void OnPlayerConnected(NetworkPlayer player)
    {
        Debug.Log("server OnPlayerConnected " + player);
    }
}

public class CrateProbe : MonoBehaviour
{
    void OnNetworkInstantiate(NetworkMessageInfo info)
    {
        Debug.Log("Crate at " + transform.position + " from " + info.sender);
    }
}

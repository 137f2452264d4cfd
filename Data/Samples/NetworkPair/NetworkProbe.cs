// Reports the network messages of its peer and where the cube is: a line when
// the cube's position differs from the last one reported.
using ZorvaEngine;

public class NetworkProbe : MonoBehaviour
{
    Vector3 reported = new Vector3(float.NaN, 0f, 0f);

    void OnConnectedToServer()
    {
        Debug.Log("client OnConnectedToServer");
    }

    void OnPlayerConnected(NetworkPlayer player)
    {
        Debug.Log("server OnPlayerConnected " + player);
    }

    void OnPlayerDisconnected(NetworkPlayer player)
    {
        Debug.Log("server OnPlayerDisconnected " + player);
    }

    void Update()
    {
        Vector3 position = GameObject.Find("Cube").transform.position;
        if (position.Equals(reported))
            return;
        reported = position;
        Debug.Log("Cube at " + position);
    }
}

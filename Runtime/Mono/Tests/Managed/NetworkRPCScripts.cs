using System;
using System.Collections;
using System.Reflection;
using ZorvaEngine;

// Receivers of remote calls: each logs what it was handed.
public class RpcReceiver : MonoBehaviour
{
    static string ViewOf(NetworkMessageInfo info)
    {
        FieldInfo field = typeof(NetworkMessageInfo).GetField("m_ViewID", BindingFlags.NonPublic | BindingFlags.Instance);
        return field.GetValue(info).ToString();
    }

    [RPC]
    void Take(int number, Vector3 position, NetworkMessageInfo info, bool flag)
    {
        CallLog.Add("Take " + number + " " + position.x + " " + position.y + " " + position.z + " " + info.timestamp +
                    " " + info.sender + " " + ViewOf(info) + " " + flag);
    }

    // More values than fit the invocation's inline storage.
    [RPC]
    void Turns(Quaternion a, Quaternion b, Quaternion c, Quaternion d, Quaternion e, Quaternion f, Quaternion g,
               Quaternion h, Quaternion i, NetworkMessageInfo info)
    {
        CallLog.Add("Turns " + a.w + " " + b.w + " " + c.w + " " + d.w + " " + e.w + " " + f.w + " " + g.w + " " + h.w +
                    " " + i.w + " " + info.sender);
    }

    [RPC]
    void Bytes(byte[] data)
    {
        CallLog.Add("Bytes " + BitConverter.ToString(data));
    }

    [RPC]
    void Ints(int[] data)
    {
        CallLog.Add("Ints");
    }

    [RPC]
    void Real(double value)
    {
        CallLog.Add("Real");
    }

    [RPC]
    void Say(string text, int number)
    {
        CallLog.Add("Say [" + text + "] " + number);
    }

    [RPC]
    void Note(string text)
    {
        CallLog.Add(text == null ? "Note null" : "Note [" + text + "]");
    }

    [RPC]
    IEnumerator Later(int number)
    {
        CallLog.Add("Later " + number);
        yield return null;
        CallLog.Add("Later resumed");
    }

    [RPC]
    void Shared(int number)
    {
        CallLog.Add("first " + number);
    }

    [RPC]
    void Fails(int number)
    {
        CallLog.Add("first fails " + number);
        throw new InvalidOperationException("refused");
    }

    void Plain(int number)
    {
        CallLog.Add("first plain");
    }
}

public class RpcSecondReceiver : MonoBehaviour
{
    [RPC]
    void Shared(int number)
    {
        CallLog.Add("second " + number);
    }

    [RPC]
    void Fails(int number)
    {
        CallLog.Add("second " + number);
    }

    [RPC]
    void Plain(int number)
    {
        CallLog.Add("second plain");
    }
}

public class RpcBenchReceiver : MonoBehaviour
{
    public float total;

    [RPC]
    void Move(int step, float scale, Vector3 offset)
    {
        total += step * scale + offset.x;
    }
}

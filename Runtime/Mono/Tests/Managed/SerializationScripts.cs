// Script classes for the script-field serialization tests.
using System;
using System.Collections.Generic;
using ZorvaEngine;

public enum ByteEnum : byte { First = 1, Second = 2 }
public enum IntEnum { Seven = 7 }
public enum ShortEnum : short { One = 1 }

public class RoundTrip : MonoBehaviour
{
    public int publicInt = 0x11223344;
    private int privateInt = 5;
    [SerializeField] private float marked = 1.5f;
    public bool flag = true;
    public string text;
    public List<int> numbers;

    public RoundTrip()
    {
        numbers = new List<int>(8);
        numbers.Add(1);
        numbers.Add(2);
        numbers.Add(3);
    }

    public int PrivateInt() { return privateInt; }
    public float Marked() { return marked; }
    public string Describe()
    {
        return publicInt + " " + marked + " " + flag + " " + (text == null ? "null" : "'" + text + "'") + " [" +
               string.Join(",", numbers.ConvertAll(n => n.ToString()).ToArray()) + "] count " + numbers.Count +
               " capacity " + numbers.Capacity;
    }
}

public class SelectionBase : MonoBehaviour
{
    public int baseInt;
    protected int baseProtected;
}

#pragma warning disable 169, 414
[SerializePrivateVariables]
public class FieldSelection : SelectionBase
{
    public int publicInt;
    private int privateInt;
    protected int protectedInt;
    internal int internalInt;
    static int staticInt;
    readonly int readonlyInt;
    const int constInt = 3;
    [NonSerialized] public int notSerialized;
    public ShortEnum shortEnum;
    public ByteEnum byteEnum;
    public IntEnum intEnum;
    public double number;
    public Vector3 position;
    public Color32 tint;
    public LayerMask layers;
    public Matrix4x4 matrix;
    public Bounds bounds;
    public TextAsset asset;
    public FieldSelection self;
    public Nested nested;
    public NotSerializable refused;
    public bool[] flags;
    public double[] doubles;
    public int[][] jagged;
    public Dictionary<int, int> map;
    public TextAsset[] assets;
    public List<Nested> items;
    public List<string> names;
}
#pragma warning restore 169, 414

public class NotSerializable
{
    public int value;
}

[Serializable]
public class Nested
{
    public int value = 3;
    public string label = "nested";
}

[Serializable]
public class Ping
{
    public int ping;
    public Pong next;
}

[Serializable]
public class Pong
{
    public int pong;
    public Ping next;
}

public class DeepHolder : MonoBehaviour
{
    public Ping root;
}

public class ReferenceHolder : MonoBehaviour
{
    public TextAsset asset;
    public TextAsset[] assets;
    public Nested[] items;
    public List<float> empty;

    public string Describe()
    {
        string text = (asset == null ? "null" : asset.text) + " [";
        if (assets == null)
            text += "none";
        else
            foreach (TextAsset a in assets)
                text += (a == null ? "null" : a.text) + ";";
        text += "] items";
        foreach (Nested n in items)
            text += " " + (n == null ? "null" : n.value.ToString());
        return text + " empty " + (empty == null ? "null" : empty.Count.ToString());
    }

    public void SetItems(int count)
    {
        items = new Nested[count];
    }
}

// A stored curve and a null one, which the first transfer fills with an empty curve.
public class CurveHolder : MonoBehaviour
{
    public AnimationCurve curve = new AnimationCurve(new Keyframe(0f, 1f, 0f, 0f), new Keyframe(2f, 3f, 1f, 1f));
    public AnimationCurve unset;

    public void Loop() { curve.postWrapMode = WrapMode.Loop; }
    public string Describe()
    {
        return curve.length + " " + curve[1].value + " " + curve[1].inTangent + " " + curve.postWrapMode + " " +
               (unset == null ? "null" : unset.length.ToString());
    }
}

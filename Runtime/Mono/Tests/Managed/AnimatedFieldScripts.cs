// A script whose fields animation curves write: a float and a bool in the
// behaviour, and a float in a nested object outside it.
using System;
using ZorvaEngine;

[Serializable]
public class AnimatedInner
{
    public float amount = 4.0f;
}

public class AnimatedFields : MonoBehaviour
{
    public float speed = 1.0f;
    public bool lit = false;
    public AnimatedInner inner = new AnimatedInner();
}

namespace ZorvaEngine
{
    // The managed classes that stand for engine classes, with their bases. Their
    // members are written in the files of their areas (partial classes), so any
    // area can name any other's types.
    public partial class GameObject : Object { }
    public partial class Transform : Component { }
    public partial class Camera : Component { }
    public partial class Light : Component { }
    public partial class Renderer : Component { }
    public partial class MeshFilter : Component { }
    public partial class ParticleEmitter : Component { }
    public partial class Animation : Behaviour { }
    public partial class AnimationClip : Object { }
    public partial class Rigidbody : Component { }
    public partial class ConstantForce : Behaviour { }
    public partial class Joint : Component { }
    public partial class HingeJoint : Joint { }
    public partial class AudioSource : Behaviour { }
    public partial class AudioClip : Object { }
    public partial class GUIElement : Behaviour { }
    public partial class GUIText : GUIElement { }
    public partial class GUITexture : GUIElement { }
    public partial class NetworkView : Behaviour { }
    public partial class Mesh : Object { }
    public partial class Material : Object { }
    public partial class Shader : Object { }
    public partial class Texture : Object { }
    public partial class Texture2D : Texture { }
    public partial class RenderTexture : Texture { }
    public partial class Font : Object { }
    public partial class AssetBundle : Object { }
}

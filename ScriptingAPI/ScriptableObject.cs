namespace ZorvaEngine
{
    // A script object that lives without a game object. One made with "new"
    // gets its engine object from the constructor (with a warning).
    public partial class ScriptableObject : Object
    {
        public ScriptableObject()
        {
            Internal_CreateScriptableObject(this);
        }
    }
}

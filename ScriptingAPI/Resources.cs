namespace ZorvaEngine
{
    // Assets the build put in the resources container, loaded by their path
    // (any letter case) and class; Load is the engine's own call.
    public sealed partial class Resources
    {
    }
}

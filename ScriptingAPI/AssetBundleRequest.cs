namespace ZorvaEngine
{
    // The background load of an object out of an asset bundle. Nothing in this
    // build starts one; the script host knows the class so that yielding one
    // from a coroutine waits like any other load.
    public sealed partial class AssetBundleRequest : AsyncOperation
    {
    }
}

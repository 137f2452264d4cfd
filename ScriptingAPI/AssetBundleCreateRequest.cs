namespace ZorvaEngine
{
    // The background load of an asset bundle; its bundle once the load is done.
    public sealed partial class AssetBundleCreateRequest : AsyncOperation
    {
    }
}

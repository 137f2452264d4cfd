// An assembly that references the test scripts' assembly and loads nothing
// else: the runtime opens the test scripts itself, at the first call.
public static class Referrer
{
    public static int CallLogCount()
    {
        return CallLog.Count();
    }
}

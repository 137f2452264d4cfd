namespace ZorvaEngine
{
    public partial class Debug
    {
        public static void Log(object message)
        {
            Internal_Log(0, message != null ? message.ToString() : "Null", null);
        }

        // Unlike Log, these take the message's text without a null test.
        public static void LogWarning(object message)
        {
            Internal_Log(1, message.ToString(), null);
        }

        public static void LogError(object message)
        {
            Internal_Log(2, message.ToString(), null);
        }

        public static void DrawLine(Vector3 start, Vector3 end)
        {
            Color color = Color.white;
            INTERNAL_CALL_DrawLine(ref start, ref end, ref color, 0f);
        }
    }
}

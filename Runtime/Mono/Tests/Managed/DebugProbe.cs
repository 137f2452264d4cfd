// Managed half of the Debug tests: each method logs through the engine API.
using System;
using ZorvaEngine;

namespace ZorvaTests
{
    public static class DebugProbe
    {
        public static string LogAll()
        {
            Debug.Log("plain message");
            Debug.Log(null);
            Debug.Log(new Vector3(1f, 2f, 3f));
            Debug.LogWarning("careful now");
            Debug.LogError("it broke");
            Debug.DrawLine(Vector3.zero, Vector3.one);
            Debug.Break();
            return "done";
        }

        public static string NullWarningRaises()
        {
            string raised = "";
            try { Debug.LogWarning(null); }
            catch (NullReferenceException) { raised += "W"; }
            try { Debug.LogError(null); }
            catch (NullReferenceException) { raised += "E"; }
            return raised;
        }
    }
}

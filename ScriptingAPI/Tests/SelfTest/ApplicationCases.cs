// Cases of Application, the GUI clip stack, WWW, the on-screen keyboard and
// the device generation, as a script sees them in the player.
using System;
using System.Collections;
using System.Collections.Generic;
using System.Reflection;
using System.Runtime.Serialization;
using ZorvaEngine;

namespace ZorvaSelfTest
{
    public static class ApplicationCases
    {
        // The messages logged while the action runs, through the scripts' log callback.
        static List<string> Logged(Action action)
        {
            List<string> messages = new List<string>();
            Application.RegisterLogCallback((text, trace, type) => messages.Add(text));
            try
            {
                action();
            }
            finally
            {
                Application.RegisterLogCallback(null);
            }
            return messages;
        }

        static string Joined(List<string> messages)
        {
            return string.Join("|", messages.ToArray());
        }

        [Case]
        static void ExternalEvalEndsTheScriptWithOneSemicolon()
        {
            string[,] cases = {
                {"a", "External Call: a;"},
                {"a;", "External Call: a;"},
                {"", "External Call: "},
            };
            for (int i = 0; i < cases.GetLength(0); ++i)
            {
                string script = cases[i, 0];
                Check.Equal(cases[i, 1], Joined(Logged(() => Application.ExternalEval(script))), "eval of " + script);
            }
            Check.Equal("External Call: f(1,\"a\\\"b\",null,[2,\"c\"]);",
                        Joined(Logged(() => Application.ExternalCall("f", 1, "a\"b", null, new object[] {2, "c"}))),
                        "call text");
        }

        [Case]
        static void RegisterLogCallbackWithNullRemovesTheCallback()
        {
            List<string> seen = new List<string>();
            Application.RegisterLogCallback((text, trace, type) => seen.Add(text + "/" + type));
            Debug.Log("first");
            Application.RegisterLogCallback(null);
            Debug.Log("second");
            Check.Equal("first/3", Joined(seen), "messages seen");
        }

        [Case]
        static void LoadingAnUnknownLevelLogsAndGivesNull()
        {
            AsyncOperation operation = null;
            List<string> messages = Logged(() => operation = Application.LoadLevel("NoSuchLevel"));
            Check.True(operation == null, "no operation");
            Check.Equal("Level 'NoSuchLevel' (-1) couldn't be loaded because it has not been added to the build " +
                            "settings.\nTo add a level to the build settings use the menu File->Build Settings...",
                        Joined(messages), "message");
            Check.True(Application.LoadLevelAsync(7) == null, "unknown index");
        }

        [Case]
        static void StreamProgressAndLevelQueries()
        {
            int count = Application.levelCount;
            Check.Equal(1, count, "levels in the self-test build");
            int[] indices = {-1, 0, count};
            float[] progress = {0f, 1f, 0f};
            for (int i = 0; i < indices.Length; ++i)
            {
                Check.Equal(progress[i], Application.GetStreamProgressForLevel(indices[i]), "progress of " + indices[i]);
                Check.Equal(progress[i] == 1f, Application.CanStreamedLevelBeLoaded(indices[i]),
                            "can load " + indices[i]);
            }
            Check.Equal(1f, Application.GetStreamProgressForLevel("anything"), "progress by name");
            Check.True(Application.CanStreamedLevelBeLoaded("selftest"), "level name in another case");
            Check.True(!Application.CanStreamedLevelBeLoaded("NoSuchLevel"), "unknown name");
            Check.Equal(0, Application.streamedBytes, "streamed bytes");
            Check.Equal(RuntimePlatform.IPhonePlayer, Application.platform, "platform");
            Check.True(Application.isPlaying && Application.isPlayer && !Application.isEditor, "player flags");
            Check.Equal("3.4.0f5", Application.zorvaVersion, "version");
        }

        [Case]
        static void ScreenshotNamesMustStayInTheDocumentsFolder()
        {
            foreach (string name in new[] {"../outside.png", "/tmp/outside.png"})
            {
                string captured = name;
                List<string> messages = Logged(() => Application.CaptureScreenshot(captured));
                Check.Equal(1, messages.Count, "refusal of " + name);
                Check.True(messages[0].Contains("is not a file name inside the Documents folder"), "message");
            }
        }

        [Case]
        static void GUIClipReportsUnbalancedPasses()
        {
            Event evt = new Event();
            List<string> messages = Logged(() =>
            {
                GUIClip.Begin(evt);
                GUIClip.End(EventType.Repaint);
                GUIClip.Begin(evt);
                GUIClip.Push(evt, new Rect(0, 0, 10, 10), Vector2.zero, Vector2.zero, false);
                GUIClip.End(EventType.Repaint); // reported with the type's number; the stack stays
                GUIClip.Pop(evt);
                GUIClip.End(EventType.Layout);  // the root, silently
                GUIClip.End(EventType.Layout);
                GUIClip.Begin(evt);
                GUIClip.Pop(evt);
                GUIClip.EndThroughException();
            });
            Check.Equal("GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced " +
                            "(type:7)|GUI Error: You are popping more GUIClips than you are pushing. Make " +
                            "sure they are balanced (type:8)|Invalid GUIClip stack popping",
                        Joined(messages), "errors");
        }

        [Case]
        static void EdgeOffsetsAddAndRemove()
        {
            GUIEdgeOffsets offsets = new GUIEdgeOffsets();
            Check.Equal(0, offsets.horizontal, "zeroed");
            offsets.left = 1;
            offsets.right = 2;
            offsets.top = 3;
            offsets.bottom = 4;
            Check.Equal(3, offsets.horizontal, "horizontal");
            Check.Equal(7, offsets.vertical, "vertical");
            Rect start = new Rect(10, 20, 30, 40);
            Rect grown = offsets.Add(start);
            Check.Equal(new Rect(9, 17, 33, 47), grown, "added");
            Check.Equal(start, offsets.Remove(grown), "removed again");
        }

        [Case]
        static void GUIConstants()
        {
            Check.True(GUI.usePageScrollbars, "page scrollbars");
            Check.Equal(2f, new GUISettings().cursorFlashSpeed, "flash speed");
        }

        [Case]
        static void DisposedDownloadsRaiseExceptForTheirError()
        {
            // An odd element at the end of the flattened headers is ignored.
            WWW download = (WWW)FormatterServices.GetUninitializedObject(typeof(WWW));
            typeof(WWW).GetMethod("InitWWW", BindingFlags.Instance | BindingFlags.NonPublic)
                .Invoke(download, new object[] {"http://127.0.0.1:9/", null, new[] {"X-Key", "value", "X-Odd"}});
            bool done = download.isDone;
            download.Dispose();
            Check.Equal("WWW request was cancelled", download.error, "error after disposal");
            Check.Throws<NullReferenceException>(() => done = download.isDone, "WWW class has already been disposed.",
                                                 "isDone after disposal");
            Check.Throws<NullReferenceException>(() => download.bytes.ToString(),
                                                 "WWW class has already been disposed.", "bytes after disposal");
            download.Dispose();
        }

        [Case]
        static IEnumerator YieldingADownloadWaitsUntilItIsDone()
        {
            // A port just given back by the system has no listener: the download ends with an error.
            System.Net.Sockets.TcpListener listener = new System.Net.Sockets.TcpListener(System.Net.IPAddress.Loopback, 0);
            listener.Start();
            int port = ((System.Net.IPEndPoint)listener.LocalEndpoint).Port;
            listener.Stop();
            WWW download = new WWW("http://127.0.0.1:" + port + "/");
            yield return download;
            Check.True(download.isDone, "done when the coroutine goes on");
            Check.True(!string.IsNullOrEmpty(download.error), "the refused connection's error");
            Check.Equal(0, download.bytes.Length, "no bytes");
            download.Dispose();
        }

        [Case]
        static void TheDefaultMachineIsAnIPhone4()
        {
            Check.Equal(iPhoneGeneration.iPhone4, iPhoneSettings.generation, "generation of iPhone3,1");
            Check.Equal(8, (int)iPhoneSettings.generation, "its number");
        }

        [Case]
        static void ADestroyedKeyboardReadsEmptyAndNotDone()
        {
            iPhoneKeyboard keyboard = iPhoneKeyboard.Open("hello", iPhoneKeyboardType.Default, false, false, false);
            MethodInfo destroy = typeof(iPhoneKeyboard).GetMethod("Destroy", BindingFlags.Instance | BindingFlags.NonPublic);
            destroy.Invoke(keyboard, null);
            Check.Equal("", keyboard.text, "text");
            Check.True(!keyboard.done, "done");
            destroy.Invoke(keyboard, null);
            Check.Equal("", keyboard.text, "text after a second destroy");
        }

        [Case]
        static void TextLabelsHoldOneText()
        {
            Check.Equal("iPad2Gen", new TextLabel(iPhoneGeneration.iPad2Gen).ToString(), "from an enumeration value");
            Check.Equal("given", new TextLabel("given").ToString(), "from a string");
        }
    }
}

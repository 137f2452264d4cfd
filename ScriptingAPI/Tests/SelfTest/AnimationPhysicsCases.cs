// Cases of the animation, curve, preference, resource, audio and physics API
// on objects made by the cases themselves.
using System;
using System.Collections;
using ZorvaEngine;

namespace ZorvaSelfTest
{
    public static class AnimationPhysicsCases
    {
        [Case]
        static void PreferencesGiveTheDefaultForAnotherKind()
        {
            PlayerPrefs.SetInt("selftest.int", 42);
            PlayerPrefs.SetString("selftest.text", "abc");
            Check.Equal(42, PlayerPrefs.GetInt("selftest.int", 0), "int read as int");
            Check.Equal(1.5f, PlayerPrefs.GetFloat("selftest.int", 1.5f), "int read as float");
            Check.Equal(0.0f, PlayerPrefs.GetFloat("selftest.int"), "int read as float, no default");
            Check.Equal("d", PlayerPrefs.GetString("selftest.int", "d"), "int read as text");
            Check.Equal("abc", PlayerPrefs.GetString("selftest.text"), "text read as text");
            Check.Equal(7, PlayerPrefs.GetInt("selftest.text", 7), "text read as int");
            Check.Equal("", PlayerPrefs.GetString("selftest.missing"), "missing text");
            Check.Equal(-3, PlayerPrefs.GetInt("selftest.missing", -3), "missing int");
            PlayerPrefs.SetInt("selftest.int", -8);
            Check.Equal(-8, PlayerPrefs.GetInt("selftest.int", 0), "int overwritten");
        }

        [Case]
        static void CurveWrapModesReadBackAsTheCurveKeepsThem()
        {
            WrapMode[,] cases = {
                {(WrapMode)1, WrapMode.ClampForever},
                {WrapMode.Default, WrapMode.ClampForever},
                {WrapMode.ClampForever, WrapMode.ClampForever},
                {(WrapMode)3, WrapMode.ClampForever},
                {WrapMode.Loop, WrapMode.Loop},
                {WrapMode.PingPong, WrapMode.PingPong},
            };
            AnimationCurve curve = new AnimationCurve();
            Check.Equal(WrapMode.ClampForever, curve.preWrapMode, "new curve, pre");
            Check.Equal(WrapMode.ClampForever, curve.postWrapMode, "new curve, post");
            for (int i = 0; i < cases.GetLength(0); i++)
            {
                curve.postWrapMode = cases[i, 0];
                Check.Equal(cases[i, 1], curve.postWrapMode, "post " + (int)cases[i, 0]);
                curve.preWrapMode = cases[i, 0];
                Check.Equal(cases[i, 1], curve.preWrapMode, "pre " + (int)cases[i, 0]);
            }
        }

        [Case]
        static void CurveKeysStayInTimeOrder()
        {
            AnimationCurve curve = new AnimationCurve(new Keyframe(2, 20, 0, 0), new Keyframe(0, 0, 0, 0),
                                                      new Keyframe(1, 10, 0, 0));
            Check.Equal("0,1,2", Times(curve), "constructed keys sorted");
            Check.Equal(-1, curve.AddKey(new Keyframe(1, 99, 0, 0)), "a taken time is refused");
            Check.Equal(10.0f, curve[1].value, "refused key left the curve alone");
            Check.Equal(0, curve.AddKey(-1, 5), "added before every key");
            Check.Equal("-1,0,1,2", Times(curve), "after AddKey");
            Check.Equal(2, curve.MoveKey(2, new Keyframe(1.999995f, 7, 0, 0)), "moved onto a neighbour");
            Check.Equal("-1,0,1,2", Times(curve), "a key moved next to another keeps its time");
            Check.Equal(7.0f, curve[2].value, "the moved key's value");
            curve.RemoveKey(0);
            Check.Equal(3, curve.length, "after RemoveKey");
            curve.keys = null;
            Check.Equal(0, curve.keys.Length, "null keys empty the curve");
        }

        [Case]
        static void CurvesEvaluateWithTheirWrapModes()
        {
            AnimationCurve line = AnimationCurve.Linear(0, 1, 2, 5);
            float[,] cases = {
                {1, 3}, {0.5f, 2}, {-1, 1}, {9, 5},
            };
            for (int i = 0; i < cases.GetLength(0); i++)
                Check.Near(cases[i, 1], line.Evaluate(cases[i, 0]), 1e-5f, "line at " + cases[i, 0]);
            line.postWrapMode = WrapMode.Loop;
            Check.Near(line.Evaluate(0.5f), line.Evaluate(2.5f), 1e-5f, "looped");
            line.postWrapMode = WrapMode.PingPong;
            Check.Near(line.Evaluate(1.5f), line.Evaluate(2.5f), 1e-5f, "ping-pong");
            Check.Near(0.5f, AnimationCurve.EaseInOut(0, 0, 1, 1).Evaluate(0.5f), 1e-5f, "ease midway");
            Check.Equal(0.0f, new AnimationCurve().Evaluate(3), "no keys");
            AnimationCurve nullCurve = null;
            Check.Throws<NullReferenceException>(() => nullCurve.Evaluate(0), null, "null curve");
        }

        [Case]
        static void CurveIndexesOutOfRangeThrowBeforeAnyChange()
        {
            AnimationCurve curve = new AnimationCurve(new Keyframe(0, 0, 0, 0), new Keyframe(1, 1, 0, 0));
            Action[] calls = {
                () => { Keyframe unused = curve[2]; },
                () => { Keyframe unused = curve[-1]; },
                () => curve.RemoveKey(2),
                () => curve.MoveKey(-1, new Keyframe(5, 5, 0, 0)),
                () => curve.SmoothTangents(9, 0),
            };
            for (int i = 0; i < calls.Length; i++)
                Check.Throws<IndexOutOfRangeException>(calls[i], "", "call " + i);
            Check.Equal("0,1", Times(curve), "keys unchanged");
        }

        [Case]
        static void LinearCurveOverNoTimeHasANonFiniteTangent()
        {
            // Both keys share one time, so their order in the curve is not fixed.
            AnimationCurve rising = AnimationCurve.Linear(1, 0, 1, 2);
            Keyframe start = rising[0].value == 0 ? rising[0] : rising[1];
            Keyframe end = rising[0].value == 0 ? rising[1] : rising[0];
            Check.True(float.IsPositiveInfinity(start.outTangent), "rising: infinite out tangent");
            Check.True(float.IsPositiveInfinity(end.inTangent), "rising: infinite in tangent");
            AnimationCurve flat = AnimationCurve.Linear(1, 3, 1, 3);
            Check.True(float.IsNaN(flat[0].outTangent), "flat: NaN tangent");

            AnimationCurve line = AnimationCurve.Linear(0, 1, 2, 5);
            Check.Equal(0.0f, line[0].inTangent, "line: first in tangent");
            Check.Equal(2.0f, line[0].outTangent, "line: first out tangent");
            Check.Equal(2.0f, line[1].inTangent, "line: last in tangent");
            Check.Equal(0.0f, line[1].outTangent, "line: last out tangent");

            AnimationCurve ease = AnimationCurve.EaseInOut(0, 1, 2, 5);
            Check.Equal(2, ease.length, "ease: two keys");
            Check.True(ease[0].inTangent == 0 && ease[0].outTangent == 0, "ease: flat first key");
            Check.True(ease[1].inTangent == 0 && ease[1].outTangent == 0, "ease: flat last key");
            Check.Equal(5.0f, ease[1].value, "ease: end value");
        }

        [Case]
        static void RaycastWithoutADirectionMissesInEveryOverload()
        {
            Vector3 origin = new Vector3(1, 2, 3);
            Vector3[] directions = {Vector3.zero, new Vector3(0, 0.000001f, 0), new Vector3(0, 0, 5)};
            foreach (Vector3 direction in directions)
            {
                RaycastHit hit;
                string what = " toward " + direction;
                Check.True(!Physics.Raycast(origin, direction, out hit), "three arguments" + what);
                Check.True(hit.collider == null, "no collider" + what);
                Check.True(hit.transform == null && hit.rigidbody == null, "no transform or body" + what);
                Check.True(!Physics.Raycast(origin, direction, out hit, 10), "with distance" + what);
                Check.True(!Physics.Raycast(origin, direction, out hit, 10, 1), "with mask" + what);
                Ray ray = new Ray(origin, direction);
                Check.True(!Physics.Raycast(ray, out hit, 10), "ray" + what);
                Check.True(!Physics.Raycast(ray, out hit, 10, -1), "ray with mask" + what);
            }
        }

        [Case]
        static void ResourcesLoadIgnoresThePathsLetterCase()
        {
            string[] paths = {"selftest/greeting", "SelfTest/Greeting", "SELFTEST/GREETING"};
            foreach (string path in paths)
            {
                TextAsset text = Resources.Load(path, typeof(TextAsset)) as TextAsset;
                Check.True(text != null, path + " found");
                Check.Equal("hello", text.text, path + " text");
                Check.True(Resources.Load(path, typeof(Material)) == null, path + " is no material");
            }
            Check.True(Resources.Load("selftest/missing", typeof(ZorvaEngine.Object)) == null, "missing path");
            Check.Throws<NullReferenceException>(() => Resources.Load("selftest/greeting", null), "", "null type");
        }

        [Case]
        static IEnumerator AnimationWithoutStatesPlaysNothing()
        {
            GameObject holder = new GameObject("Animated", typeof(Animation));
            Animation animation = holder.GetComponent(typeof(Animation)) as Animation;
            Check.True(!animation.Play("Walk"), "Play of a missing state answers false");
            Check.True(!animation.IsPlaying("Walk") && !animation.isPlaying, "nothing plays");
            Check.True(animation["Walk"] == null, "no state by name");
            int count = 0;
            foreach (AnimationState state in animation)
                count++;
            Check.Equal(0, count, "no states to enumerate");
            ZorvaEngine.Object.Destroy(holder);
            yield return null;
            Check.Throws<NullReferenceException>(() => animation.Play("Walk"), "", "destroyed animation");
        }

        [Case]
        static IEnumerator AudioSourceWithoutClipOrSource()
        {
            GameObject holder = new GameObject("Audible", typeof(AudioSource));
            AudioSource source = holder.GetComponent(typeof(AudioSource)) as AudioSource;
            source.clip = null;
            source.loop = true;
            source.volume = 2;
            source.Play();
            source.Play(44100);
            source.Stop();
            ZorvaEngine.Object.Destroy(holder);
            yield return null;
            source.PlayOneShot(null);
            Check.Throws<NullReferenceException>(() => source.Play(), "", "destroyed source");
        }

        static string Times(AnimationCurve curve)
        {
            Keyframe[] keys = curve.keys;
            string[] times = new string[keys.Length];
            for (int i = 0; i < keys.Length; i++)
                times[i] = keys[i].time.ToString("R");
            return string.Join(",", times);
        }
    }
}

// Cases of the Animation component on the self-test scene's "Mover", which
// lists the clip "slide" (x from 0 to 10 over one second) and does not play it
// on its own.
using System;
using System.Collections;
using ZorvaEngine;

namespace ZorvaSelfTest
{
    public static class AnimationComponentCases
    {
        static Animation Mover()
        {
            GameObject mover = GameObject.Find("Mover");
            Animation animation = mover != null ? mover.animation : null;
            Check.True(animation != null, "the mover's animation");
            return animation;
        }

        [Case]
        static void SampleAnimationWritesTheClipAtTheTime()
        {
            Animation animation = Mover();
            AnimationClip slide = Resources.Load("selftest/slide", typeof(AnimationClip)) as AnimationClip;
            Check.True(slide != null, "the slide clip");
            float[,] cases = {{0.25f, 2.5f}, {0.5f, 5.0f}, {2.0f, 10.0f}};
            for (int i = 0; i < cases.GetLength(0); i++)
            {
                animation.gameObject.SampleAnimation(slide, cases[i, 0]);
                Check.Near(cases[i, 1], animation.transform.localPosition.x, 1e-4f, "x at " + cases[i, 0]);
            }
            animation.gameObject.SampleAnimation(slide, 0.0f);
        }

        [Case]
        static void StatesAppearOnFirstUseAndIndexesAreChecked()
        {
            Animation animation = Mover();
            Check.True(!animation.isPlaying, "nothing plays before the states exist");
            IEnumerator states = animation.GetEnumerator();
            Check.Throws<ZorvaException>(() => { object before = states.Current; }, "Animation State out of bounds!",
                                         "index -1");
            int count = 0;
            while (states.MoveNext())
            {
                Check.True(states.Current is AnimationState, "a state");
                count++;
            }
            Check.Equal(1, count, "one state per clip");
            Check.Throws<ZorvaException>(() => { object after = states.Current; }, "Animation State out of bounds!",
                                         "index count");
        }

        [Case]
        static void PlayAnswersWhetherAStateWasPlayed()
        {
            Animation animation = Mover();
            Check.True(!animation.Play("missing"), "a missing state");
            Check.True(!animation.IsPlaying("missing"), "the missing state does not play");
            Check.True(animation.Play("slide"), "the slide state");
            Check.True(animation.IsPlaying("slide") && animation.isPlaying, "slide plays");
        }
    }
}

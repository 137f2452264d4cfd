namespace ZorvaEngine
{
    // A sound source: one main sound of its clip, plus any number of one-shots.
    public partial class AudioSource
    {
        public void Play()
        {
            Play(0);
        }

        public void Stop()
        {
            INTERNAL_CALL_Stop(this);
        }

        public void PlayOneShot(AudioClip clip)
        {
            PlayOneShot(clip, 1.0f);
        }
    }
}

using System.Collections;
using ZorvaEngine;

// The coroutine methods (each builds its routine without starting it) and the
// starters of the routines that callers start through the controller.
public partial class GameController
{
    // Every routine of the controller starts here.
    protected virtual Coroutine StartRoutine(IEnumerator routine)
    {
        return StartCoroutine(routine);
    }

    static T Own<T>(T routine, GameController owner) where T : ControllerRoutine
    {
        routine.owner = owner;
        return routine;
    }

    static T At<T>(T r, Vector3 position) where T : EmitterSequence
    {
        r.position = r.positionArgument = position;
        return r;
    }

    static T FlightAt<T>(T r, Vector3 position) where T : DebrisFlightSequence
    {
        r.position = r.positionArgument = position;
        return r;
    }

    static T Flash<T>(T r, Vector3 position, float size) where T : FlashSequence
    {
        r.position = r.positionArgument = position;
        r.size = r.sizeArgument = size;
        return r;
    }

    public IEnumerator RunLevel() { return Own(new RunLevelIterator(), this); }

    public IEnumerator DownloadConfiguration() { return Own(new ConfigDownloadIterator(), this); }

    public IEnumerator ShowInfoCard(int card)
    {
        InfoCardSequence r = Own(new InfoCardSequence(), this);
        r.card = r.cardArgument = card;
        return r;
    }

    public IEnumerator SmokePuff(Vector3 position) { return At(Own(new SmokePuffSequence(), this), position); }
    public IEnumerator ImpactPuff(Vector3 position) { return At(Own(new ImpactPuffSequence(), this), position); }
    public IEnumerator LongPuff(Vector3 position) { return At(Own(new LongPuffSequence(), this), position); }
    public IEnumerator Debris(Vector3 position) { return FlightAt(Own(new DebrisSequence(), this), position); }

    // Reached by message name only; the engine runs the returned sequence.
    public IEnumerator SlowDebris(Vector3 position) { return FlightAt(Own(new SlowDebrisSequence(), this), position); }

    public IEnumerator DirectedFlash(Vector3 point, Vector3 source)
    {
        DirectedFlashSequence r = At(Own(new DirectedFlashSequence(), this), point);
        r.source = r.sourceArgument = source;
        return r;
    }

    public IEnumerator Flipbook100(Vector3 position, float size)
    {
        Flipbook100Sequence r = Own(new Flipbook100Sequence(), this);
        r.position = r.positionArgument = position;
        r.size = r.sizeArgument = size;
        return r;
    }

    public IEnumerator Flipbook117(Vector3 position, float size)
    {
        Flipbook117Sequence r = Own(new Flipbook117Sequence(), this);
        r.position = r.positionArgument = position;
        r.size = r.sizeArgument = size;
        return r;
    }

    public IEnumerator Flipbook267(Vector3 position, bool shake)
    {
        Flipbook267Sequence r = Own(new Flipbook267Sequence(), this);
        r.position = r.positionArgument = position;
        r.shake = r.shakeArgument = shake;
        return r;
    }

    public IEnumerator Flipbook143(Vector3 position)
    {
        Flipbook143Sequence r = Own(new Flipbook143Sequence(), this);
        r.position = r.positionArgument = position;
        return r;
    }

    public IEnumerator GrowingFlash(Vector3 position, float size)
    {
        return Flash(Own(new GrowingFlashSequence(), this), position, size);
    }

    public IEnumerator TintedFlash(Vector3 position, float size)
    {
        return Flash(Own(new TintedFlashSequence(), this), position, size);
    }

    public IEnumerator SprayShot(Vector3 origin, Vector3 step)
    {
        SprayShotSequence r = Own(new SprayShotSequence(), this);
        r.origin = r.originArgument = origin;
        r.step = r.stepArgument = step;
        return r;
    }

    public IEnumerator LobBomb(Vector3 start, Vector3 target)
    {
        LobBombSequence r = Own(new LobBombSequence(), this);
        r.start = r.startArgument = start;
        r.target = r.targetArgument = target;
        return r;
    }

    // Reached by message name only; the engine runs the returned sequence.
    public IEnumerator LightFlicker() { return Own(new LightFlickerSequence(), this); }

    public IEnumerator MaterialFlash(Material material)
    {
        MaterialFlashSequence r = Own(new MaterialFlashSequence(), this);
        r.material = r.materialArgument = material;
        return r;
    }

    public IEnumerator WaveCountdown(float seconds)
    {
        WaveCountdownIterator r = Own(new WaveCountdownIterator(), this);
        r.seconds = r.secondsArgument = seconds;
        return r;
    }

    public IEnumerator LevelEndSequence(bool lost)
    {
        LevelEndSequenceIterator r = Own(new LevelEndSequenceIterator(), this);
        r.lost = r.lostArgument = lost;
        return r;
    }

    public IEnumerator NextWaveAfter(float delay)
    {
        NextWaveAfterIterator r = Own(new NextWaveAfterIterator(), this);
        r.delay = r.delayArgument = delay;
        return r;
    }

    public IEnumerator CameraShake(float amplitude)
    {
        CameraShakeSequence r = Own(new CameraShakeSequence(), this);
        r.amplitude = r.amplitudeArgument = amplitude;
        return r;
    }

    public IEnumerator PanelEffect(float first, float second)
    {
        PanelEffectSequence r = Own(new PanelEffectSequence(), this);
        r.first = r.firstArgument = first;
        r.second = r.secondArgument = second;
        return r;
    }

    public IEnumerator MessagePopup(string message)
    {
        MessagePopupSequence r = Own(new MessagePopupSequence(), this);
        r.message = r.messageArgument = message;
        return r;
    }

    public void StartLongPuff(Vector3 position) { StartRoutine(LongPuff(position)); }

    public void StartMaterialFlash(Material material) { StartRoutine(MaterialFlash(material)); }

    public void StartTimedEvent(float seconds)
    {
        spawnCount += 1;
        StartRoutine(WaveCountdown(seconds));
    }

    public void StartCameraShake(float amplitude) { StartRoutine(CameraShake(amplitude)); }

    public void StartTintedFlashBelow(Vector3 position)
    {
        StartRoutine(TintedFlash(position + new Vector3(0f, -10f, 0f), 8f));
    }

    public Coroutine StartPanelEffect(float first, float second) { return StartRoutine(PanelEffect(first, second)); }

    public Coroutine StartCoroutineWith(string text) { return StartRoutine(MessagePopup(text)); }

    public void QueueTrigger(int value)
    {
        triggerQueue.Add(new QueuedMessage(value));
    }
}

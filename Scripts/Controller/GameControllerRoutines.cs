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

    static PointRoutine WithPoint(PointRoutine r, Vector3 point)
    {
        r.point = r.pointArgument = point;
        return r;
    }

    static PointSizeRoutine WithPointSize(PointSizeRoutine r, Vector3 point, float size)
    {
        r.point = r.pointArgument = point;
        r.size = r.sizeArgument = size;
        return r;
    }

    static TwoPointRoutine WithPoints(TwoPointRoutine r, Vector3 from, Vector3 to)
    {
        r.from = r.fromArgument = from;
        r.to = r.toArgument = to;
        return r;
    }

    public IEnumerator RunLevel() { return Own(new RunLevelIterator(), this); }

    public IEnumerator DownloadConfiguration() { return Own(new ConfigDownloadIterator(), this); }

    public IEnumerator ShowHint(int hint)
    {
        ShowHintIterator r = Own(new ShowHintIterator(), this);
        r.hint = r.hintArgument = hint;
        return r;
    }

    public IEnumerator EmitterEffect1(Vector3 point) { return WithPoint(Own(new EmitterEffect1Iterator(), this), point); }
    public IEnumerator ImpactEffect(Vector3 point) { return WithPoint(Own(new ImpactEffectIterator(), this), point); }
    public IEnumerator EmitterEffect3(Vector3 point) { return WithPoint(Own(new EmitterEffect3Iterator(), this), point); }
    public IEnumerator DebrisPiece(Vector3 point) { return WithPoint(Own(new DebrisPieceIterator(), this), point); }
    public IEnumerator DebrisPiece2(Vector3 point) { return WithPoint(Own(new DebrisPiece2Iterator(), this), point); }
    public IEnumerator BurstFlash(Vector3 point) { return WithPoint(Own(new BurstFlashIterator(), this), point); }

    public IEnumerator HitMarker(Vector3 from, Vector3 to)
    {
        return WithPoints(Own(new HitMarkerIterator(), this), from, to);
    }

    public IEnumerator TravelEffect(Vector3 from, Vector3 to)
    {
        return WithPoints(Own(new TravelEffectIterator(), this), from, to);
    }

    public IEnumerator ArcEffect(Vector3 from, Vector3 to)
    {
        return WithPoints(Own(new ArcEffectIterator(), this), from, to);
    }

    public IEnumerator FlashEffect1(Vector3 point, float size)
    {
        return WithPointSize(Own(new FlashEffect1Iterator(), this), point, size);
    }

    public IEnumerator FlashEffect2(Vector3 point, float size)
    {
        return WithPointSize(Own(new FlashEffect2Iterator(), this), point, size);
    }

    public IEnumerator SmokePuff(Vector3 point, float size)
    {
        return WithPointSize(Own(new SmokePuffIterator(), this), point, size);
    }

    public IEnumerator TintedPuff(Vector3 point, float size)
    {
        return WithPointSize(Own(new TintedPuffIterator(), this), point, size);
    }

    public IEnumerator LightFlicker() { return Own(new LightFlickerIterator(), this); }

    public IEnumerator FlashMaterial(Material material)
    {
        FlashMaterialIterator r = Own(new FlashMaterialIterator(), this);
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

    public IEnumerator CameraShake(float amount)
    {
        CameraShakeIterator r = Own(new CameraShakeIterator(), this);
        r.amount = r.amountArgument = amount;
        return r;
    }

    public IEnumerator ExplosionFlash(Vector3 point, bool variant)
    {
        ExplosionFlashIterator r = Own(new ExplosionFlashIterator(), this);
        r.point = r.pointArgument = point;
        r.variant = r.variantArgument = variant;
        return r;
    }

    public IEnumerator PanelEffect(float first, float second)
    {
        PanelEffectIterator r = Own(new PanelEffectIterator(), this);
        r.first = r.firstArgument = first;
        r.second = r.secondArgument = second;
        return r;
    }

    public IEnumerator MessageBox(string text)
    {
        MessageBoxIterator r = Own(new MessageBoxIterator(), this);
        r.text = r.textArgument = text;
        return r;
    }

    public void StartEmitterEffect3(Vector3 point) { StartRoutine(EmitterEffect3(point)); }

    public void StartFlashMaterial(Material material) { StartRoutine(FlashMaterial(material)); }

    public void StartTimedEvent(float seconds)
    {
        spawnCount += 1;
        StartRoutine(WaveCountdown(seconds));
    }

    public void ShakeCamera(float amount) { StartRoutine(CameraShake(amount)); }

    public Coroutine StartPanelEffect(float first, float second) { return StartRoutine(PanelEffect(first, second)); }

    public Coroutine StartCoroutineWith(string text) { return StartRoutine(MessageBox(text)); }

    public void QueueTrigger(int value)
    {
        triggerQueue.Add(new QueuedMessage(value));
    }
}

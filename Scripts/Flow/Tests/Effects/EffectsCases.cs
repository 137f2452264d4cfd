// The controller's timed sequences on the effects scene: the info card, the
// particle, sprite and whole-view effects, the shots and the message popup.
// Most run on a controller built per case (its start does not run) whose
// ramps and sequences the cases step frame by frame at 1/30 s, as the
// player does with that frame time; the message names run on a live one.
using System;
using System.Collections;
using System.Collections.Generic;
using System.Reflection;
using ZorvaEngine;
using ZorvaSelfTest;
using Object = ZorvaEngine.Object;

namespace EffectsSelfTest
{
    // Records what the sequences start, the sounds, the camera clip ranges
    // and the light levels; started sequences are stepped with the others
    // when the frames follow them.
    public class EffectsController : GameController
    {
        public List<IEnumerator> Started = new List<IEnumerator>();
        public List<AudioClip> Sounds = new List<AudioClip>();
        public Dictionary<string, Vector2> ClipRanges = new Dictionary<string, Vector2>();
        public List<float> LightLevels = new List<float>();

        // The live controller's start (the level's flow) is not wanted here.
        void Start()
        {
        }

        protected override Coroutine StartRoutine(IEnumerator routine)
        {
            Started.Add(routine);
            return null;
        }

        public override void PlaySound(AudioClip clip)
        {
            Sounds.Add(clip);
        }

        public override void SetClipRange(string cameraObjectName, float near, float far)
        {
            ClipRanges[cameraObjectName] = new Vector2(near, far);
            base.SetClipRange(cameraObjectName, near, far);
        }

        public override void SetLightLevel(Light light, float intensity)
        {
            LightLevels.Add(intensity);
            base.SetLightLevel(light, intensity);
        }

        public int Count<T>()
        {
            int n = 0;
            foreach (IEnumerator routine in Started)
                if (routine is T)
                    ++n;
            return n;
        }
    }

    // Frames of 1/30 s: the ramps move, then every sequence whose wait is
    // over takes its next step, as in the player loop.
    public sealed class Frames
    {
        public const float Dt = 1f / 30f;
        static readonly FieldInfo Seconds = typeof(WaitForSeconds).GetField("m_Seconds",
                                                                             BindingFlags.NonPublic | BindingFlags.Instance);

        sealed class Running
        {
            public IEnumerator Sequence;
            public int Due, Waited;
            public int Steps;
            public bool Done;
        }

        readonly RampUpdater ramps;
        readonly List<Running> running = new List<Running>();
        readonly EffectsController follow;
        int followed;

        // With a controller, what it starts runs too, from the frame it was started in.
        public Frames(RampUpdater ramps, EffectsController follow)
        {
            this.ramps = ramps;
            this.follow = follow;
        }

        public void Start(IEnumerator sequence)
        {
            Running r = new Running();
            r.Sequence = sequence;
            running.Add(r);
            Resume(r);
        }

        void Resume(Running r)
        {
            ++r.Steps;
            if (!r.Sequence.MoveNext())
            {
                r.Done = true;
                return;
            }
            // A wait lasts the frames that cover it; null and 0 s, the next frame.
            WaitForSeconds wait = r.Sequence.Current as WaitForSeconds;
            float seconds = wait == null ? 0f : (float)Seconds.GetValue(wait);
            r.Due = Math.Max(1, (int)Math.Ceiling(seconds / Dt - 1e-3));
            r.Waited = 0;
        }

        void TakeStarted()
        {
            if (follow == null)
                return;
            while (followed < follow.Started.Count)
                Start(follow.Started[followed++]);
        }

        // One frame; answers whether the first sequence took a step.
        public bool Next()
        {
            TakeStarted();
            ramps.Advance(Dt);
            bool firstStepped = false;
            for (int i = 0; i < running.Count; ++i)
            {
                Running r = running[i];
                if (r.Done)
                    continue;
                if (++r.Waited >= r.Due)
                {
                    Resume(r);
                    if (i == 0)
                        firstStepped = true;
                }
            }
            TakeStarted();
            return firstStepped;
        }

        // Frames until the first sequence has taken its next step.
        public void Step()
        {
            for (int guard = 0; guard < 1000; ++guard)
                if (Done(0) || Next())
                    return;
            throw new CheckFailed("a sequence waited more than 1000 frames");
        }

        // Frames until the sequence has ended; answers the number of frames.
        public int RunOut(int index)
        {
            int frames = 0;
            while (!Done(index))
            {
                Next();
                if (++frames > 5000)
                    throw new CheckFailed("a sequence ran more than 5000 frames");
            }
            return frames;
        }

        public bool Done(int index)
        {
            return running[index].Done;
        }

        public int Steps(int index)
        {
            return running[index].Steps;
        }
    }

    public static class EffectsCases
    {
        static GameObject Core()
        {
            return GameObject.Find(GameNames.ControllerObjectName);
        }

        // A controller on an inactive object, with ramps of its own that only the frames move.
        public static EffectsController NewController()
        {
            GameObject holder = new GameObject("effects controller under test");
            holder.active = false;
            EffectsController c = (EffectsController)holder.AddComponent(typeof(EffectsController));
            c.stats = (PlayerStats)new GameObject("stats under test").AddComponent(typeof(PlayerStats));
            c.resources = ScreenScaffold.FindLibrary();
            c.rampUpdater = (RampUpdater)holder.AddComponent(typeof(RampUpdater));
            c.pointerState = Core().GetComponent<PointerState>();
            // Sounds are recorded, not played.
            c.soundOn = 1;
            c.weaponTransform = new GameObject("weapon under test").transform;
            return c;
        }

        static void Drop(GameController c)
        {
            foreach (EntityBase entity in c.liveEntities)
                Object.Destroy(entity.model);
            Object.Destroy(c.stats.gameObject);
            if (c.weaponTransform != null)
                Object.Destroy(c.weaponTransform.gameObject);
            Object.Destroy(c.gameObject);
        }

        static EntityBase NewEntity(GameController c, string name, Vector3 at, bool appeared)
        {
            EntityBase entity = new EntityBase(name);
            entity.model = GameObject.CreatePrimitive(3);
            entity.model.name = name;
            entity.model.transform.position = at;
            entity.appeared = appeared;
            c.liveEntities.Add(entity);
            return entity;
        }

        // ---- The info card ----

        static readonly float[] PopIn = { 0.1f, 0.23215f, 0.4192f, 0.57205f, 0.6168f, 0.58125f, 0.5232f, 0.49595f,
                                          0.4928f, 0.49685f };

        static void CheckOverlay(EffectsController c, float near, float far, string what)
        {
            foreach (string camera in new[] { GameNames.OverlayCameraAName, GameNames.OverlayCameraBName })
            {
                Check.True(c.ClipRanges.ContainsKey(camera), what + ": " + camera + " was switched");
                Check.Near(near, c.ClipRanges[camera].x, 1e-6f, what + ": " + camera + " near");
                Check.Near(far, c.ClipRanges[camera].y, 1e-6f, what + ": " + camera + " far");
            }
        }

        [Case]
        static IEnumerator InfoCardPopsInPausesAndPopsOut()
        {
            EffectsController c = NewController();
            ValueRamp before = c.rampUpdater.CreateRamp(0f, 100f, 1f);
            EntityBase enemy = NewEntity(c, "card enemy", new Vector3(0f, 0f, 3000f), true);
            InfoCardSequence card = (InfoCardSequence)c.ShowInfoCard(5);
            Frames frames = new Frames(c.rampUpdater, c);
            frames.Start(card);
            Check.True(c.holdFlag, "paused from the first step");
            Check.Equal(1, before.HoldCount, "the ramp registered before is held");
            CheckOverlay(c, 50f, 450f, "open");
            for (int i = 0; i < PopIn.Length; ++i)
            {
                if (i > 0)
                    frames.Step();
                Check.Near(PopIn[i], card.panelQuad.GetScale().x, 1e-5f, "pop-in scale, step " + (i + 1));
                Check.Near(PopIn[i], card.panelQuad.GetScale().y, 1e-5f, "pop-in scale y, step " + (i + 1));
                Check.Near(0.1f * i, card.panelQuad.GetAlpha(), 1e-5f, "pop-in alpha, step " + (i + 1));
                Check.True(card.okButton == null, "no button during the pop-in");
            }
            frames.Step();
            Check.True(card.okButton != null && card.title != null && card.picture != null,
                       "the button and the content after the tenth step");
            Check.Near(0.49685f, card.panelQuad.GetScale().x, 1e-5f, "the pop-in ends on the curve's last value");

            // A ramp made while the card is open keeps moving; a release on
            // another control leaves the card open.
            ValueRamp during = c.rampUpdater.CreateRamp(0f, 100f, 30f);
            c.pointerState.SetCapture("SomeOtherControl");
            frames.Step();
            frames.Step();
            Check.True(!card.closed && c.holdFlag, "another control leaves the card open");
            Check.Equal("", c.pointerState.captureName, "the other control's name was taken");
            Check.True(during.Value > 0f && during.HoldCount == 0, "the new ramp moves");
            Check.Near(0f, before.Value, 0f, "the held ramp stands");
            Check.Equal(0, c.Sounds.Count, "no click yet");

            c.pointerState.SetCapture(GameNames.CardButtonName);
            frames.Step();
            Check.True(card.closed, "OK closes");
            Check.Equal(1, c.Sounds.Count, "the click");
            float[] popOut = { 0.5f, 0.4f, 0.3f, 0.2f, 0.1f, 0f };
            for (int i = 0; i < popOut.Length; ++i)
            {
                if (i > 0)
                    frames.Step();
                Check.Near(popOut[i], card.panelQuad.GetScale().x, 1e-5f, "pop-out scale, step " + (i + 1));
                Check.Near(2f * popOut[i], card.panelQuad.GetAlpha(), 1e-5f, "pop-out alpha, step " + (i + 1));
                Check.True(c.holdFlag, "paused during the pop-out");
            }
            Check.True(card.panelQuad.GetScale().x > 0f, "the last pop-out step is just above zero");
            frames.Step();
            Check.True(!c.holdFlag, "unpaused");
            Check.Equal(0, before.HoldCount, "released once");
            // The framework's release takes one from every ramp, held or not:
            // the ramp made while the card was open goes on moving.
            float moved = during.Value;
            c.rampUpdater.Advance(Frames.Dt);
            Check.True(during.Value > moved || during.Value == during.Target, "the new ramp still moves");
            CheckOverlay(c, 0f, 0.01f, "closed");
            Check.True(!frames.Done(0), "one frame more");
            frames.Step();
            Check.True(frames.Done(0), "then the card ends");
            yield return null;
            Check.True(card.panel.gameObject == null && card.okButton.gameObject == null &&
                       card.title.GameObject == null && card.picture.gameObject == null, "everything is gone");
            Check.True(enemy.model != null, "the enemy stays");
            Drop(c);
        }

        static void Close(EffectsController c, Frames frames, InfoCardSequence card)
        {
            c.pointerState.SetCapture(GameNames.CardButtonName);
            while (!card.closed)
                frames.Next();
        }

        [Case]
        static IEnumerator InfoCardLayoutsByNumber()
        {
            EffectsController c = NewController();
            Frames frames = new Frames(c.rampUpdater, c);
            InfoCardSequence first = (InfoCardSequence)c.ShowInfoCard(1);
            frames.Start(first);
            for (int i = 0; i < 10; ++i)
                frames.Step();
            Check.True(first.title == null && first.subtitle == null && first.body == null && first.note == null,
                       "card 1 has no texts");
            Check.Near(new Vector3(0f, -7f, 340f), first.picture.gameObject.transform.localPosition, 1e-4f,
                       "card 1's picture");
            Check.True(first.picture.quads[0].frame == first.picture.Frames[3], "card 1 shows frame 3");
            Close(c, frames, first);
            frames.RunOut(0);

            // Card 24: its own title scale, note height and note text; card 19
            // shows card 13's note; 30 is out of range.
            int[] numbers = { 24, 19, 30 };
            for (int n = 0; n < numbers.Length; ++n)
            {
                InfoCardSequence card = (InfoCardSequence)c.ShowInfoCard(numbers[n]);
                frames = new Frames(c.rampUpdater, c);
                frames.Start(card);
                for (int i = 0; i < 10; ++i)
                    frames.Step();
                if (numbers[n] == 24)
                {
                    Check.Near(new Vector3(0.94f, 0.94f, 1f), card.title.GameObject.transform.localScale, 1e-6f,
                               "card 24's title scale");
                    Check.Near(new Vector3(-160f, -36.42f, 360f), card.note.GameObject.transform.localPosition,
                               1e-4f, "card 24's note");
                    Check.Equal(InfoCardLayouts.Notes[24], card.note.Text, "card 24's note text");
                    Check.Equal(InfoCardLayouts.Bodies[24], card.body.Text, "card 24's body text");
                    Check.Equal(30, card.title.LineSpacing, "title spacing");
                    Check.True(card.picture.quads[0].frame == card.picture.Frames[27], "card 24's picture frame");
                }
                else if (numbers[n] == 19)
                {
                    Check.Equal(InfoCardLayouts.Notes[13], card.note.Text, "card 19 shares card 13's note");
                    Check.Near(new Vector3(-160f, 62f, 360f), card.subtitle.GameObject.transform.localPosition, 1e-4f,
                               "card 19's subtitle");
                    Check.Equal("", card.subtitle.Text, "card 19's subtitle is empty");
                }
                else
                {
                    Check.True(card.okButton != null && card.panel != null, "card 30 has its panel and button");
                    Check.True(card.title == null && card.subtitle == null && card.body == null &&
                               card.note == null && card.picture == null, "and nothing else");
                }
                Close(c, frames, card);
                frames.RunOut(0);
            }
            yield return null;
            Drop(c);
        }

        [Case]
        static IEnumerator TwoCardsQueuedTogetherShowOneAfterTheOther()
        {
            EffectsController c = NewController();
            ValueRamp held = c.rampUpdater.CreateRamp(0f, 100f, 1f);
            Frames frames = new Frames(c.rampUpdater, c);
            InfoCardSequence first = (InfoCardSequence)c.ShowInfoCard(3);
            InfoCardSequence second = (InfoCardSequence)c.ShowInfoCard(4);
            frames.Start(first);
            frames.Start(second);
            Check.Equal(1, held.HoldCount, "one hold for the two");
            for (int i = 0; i < 20; ++i)
                frames.Next();
            Check.True(first.okButton != null && second.panel == null, "the second waits while the first is open");
            Close(c, frames, first);
            while (!frames.Done(0))
            {
                frames.Next();
                Check.True(c.holdFlag, "paused while the first closes");
                Check.Equal(1, held.HoldCount, "still one hold");
            }
            int guard = 0;
            while (second.panel == null && ++guard < 10)
            {
                frames.Next();
                Check.True(c.holdFlag, "paused until the second shows");
            }
            Check.True(second.panel != null, "the second appears after the first");
            Check.Equal(1, held.HoldCount, "the second takes over the hold");
            for (int i = 0; i < 12; ++i)
                frames.Next();
            Check.True(c.holdFlag && second.okButton != null, "the second is open, the game paused");
            Close(c, frames, second);
            frames.RunOut(1);
            Check.True(!c.holdFlag, "unpaused after the second");
            Check.Equal(0, held.HoldCount, "released once");
            CheckOverlay(c, 0f, 0.01f, "both closed");
            yield return null;
            Drop(c);
        }

        // ---- Particle effects ----

        [Case]
        static void PuffsAndFlashLieOnTheirLayers()
        {
            EffectsController c = NewController();
            GameObject puffPrefab = c.resources.GetPrefab(GameNames.SmokePuffPrefabName);
            IEnumerator[] sequences = { c.SmokePuff(new Vector3(0f, 0f, 4000f)), c.ImpactPuff(new Vector3(0f, 0f, 4000f)),
                                        c.LongPuff(new Vector3(0f, 0f, 4000f)),
                                        c.DirectedFlash(new Vector3(10f, 5f, 0f), new Vector3(0f, 0f, 0f)) };
            int[] layers = { puffPrefab.layer, 8, 8, 19 };
            // Frames each takes: emit and linger times at 1/30 s, and the end.
            int[] lengths = { 8 + 15, 15 + 15, 60 + 150, 2 + 9 };
            Check.True(puffPrefab.layer != 8 && puffPrefab.layer != 19, "the puff prefab has a layer of its own");
            for (int i = 0; i < sequences.Length; ++i)
            {
                EmitterSequence s = (EmitterSequence)sequences[i];
                Frames frames = new Frames(c.rampUpdater, null);
                frames.Start(s);
                Check.True(s.effect != null, "a copy, sequence " + i);
                Check.Equal(layers[i], s.effect.layer, "the layer of sequence " + i);
                Check.Equal(lengths[i], frames.RunOut(0), "the frames of sequence " + i);
                Check.Equal(3, frames.Steps(0), "emit, linger, end: sequence " + i);
            }
            Vector3 forward = ((DirectedFlashSequence)sequences[3]).effect.transform.forward;
            Check.Near(new Vector3(1f, 0f, 0f), forward, 1e-5f, "the flash faces away from its source, level");
            Drop(c);
        }

        [Case]
        static void DebrisFliesUpwardsForItsSteps()
        {
            EffectsController c = NewController();
            int[] low = { 15, 7 }, high = { 29, 14 };
            int[] shortest = { 99, 99 }, longest = { 0, 0 };
            for (int kind = 0; kind < 2; ++kind)
                for (int n = 0; n < 30; ++n)
                {
                    Vector3 at = new Vector3(100f * n, 0f, 5000f);
                    DebrisFlightSequence s = (DebrisFlightSequence)(kind == 0 ? c.Debris(at) : c.SlowDebris(at));
                    Frames frames = new Frames(c.rampUpdater, null);
                    frames.Start(s);
                    Check.Equal(19, s.effect.layer, "debris layer");
                    Check.True(s.velocity.y >= 0f, "starts upwards");
                    Vector3 start = s.effect.transform.position;
                    Check.True(start.y >= at.y - 15f, "the first move is not downwards");
                    Check.Near(at.x, start.x - s.velocity.x, 1e-3f, "moved from below the point");
                    Check.True(s.stepCount >= low[kind] && s.stepCount <= high[kind],
                               "steps flown: " + s.stepCount);
                    // One frame a step, 15 for the half second, then the end.
                    Check.Equal(s.stepCount + 15, frames.RunOut(0), "frames of the flight");
                    shortest[kind] = Math.Min(shortest[kind], s.stepCount);
                    longest[kind] = Math.Max(longest[kind], s.stepCount);
                }
            Check.True(longest[0] > shortest[0] && longest[1] > shortest[1], "the step counts vary");
            Drop(c);
        }

        [Case]
        static void MissingPrefabsEndTheEffectButTheBombLands()
        {
            EffectsController c = NewController();
            GameObject debris = c.resources.Prefabs[GameNames.DebrisPrefabName];
            GameObject bombPrefab = c.resources.Prefabs[GameNames.BombPrefabName];
            c.resources.Prefabs.Remove(GameNames.DebrisPrefabName);
            c.resources.Prefabs.Remove(GameNames.BombPrefabName);
            try
            {
                DebrisSequence s = (DebrisSequence)c.Debris(Vector3.zero);
                Frames frames = new Frames(c.rampUpdater, null);
                frames.Start(s);
                Check.True(frames.Done(0) && s.effect == null, "no debris prefab: the sequence ends at once");

                Vector3 target = new Vector3(0f, 0f, 7000f);
                EntityBase near = NewEntity(c, "bomb target", target + new Vector3(10f, -10f, 0f), true);
                LobBombSequence bomb = (LobBombSequence)c.LobBomb(new Vector3(-200f, 0f, 7000f), target);
                frames = new Frames(c.rampUpdater, null);
                frames.Start(bomb);
                frames.RunOut(0);
                Check.True(bomb.bomb == null, "no bomb object");
                Check.Near(7f - 25f, near.health, 1e-4f, "the bomb still lands and hurts");
                Check.Equal(1, c.Count<Flipbook143Sequence>(), "and explodes");
            }
            finally
            {
                c.resources.Prefabs[GameNames.DebrisPrefabName] = debris;
                c.resources.Prefabs[GameNames.BombPrefabName] = bombPrefab;
            }
            Drop(c);
        }

        // ---- Flipbooks and flashes ----

        static int VisibleQuad(SpriteBatch batch)
        {
            int shown = -1;
            for (int i = 0; i < batch.quads.Count; ++i)
                if (batch.quads[i].IsVisible())
                {
                    Check.Equal(-1, shown, "one quad at a time");
                    shown = i;
                }
            return shown;
        }

        static void SameArrays<T>(T[] expected, T[] actual, string what)
        {
            Check.Equal(expected.Length, actual.Length, what + ": length");
            for (int i = 0; i < expected.Length; ++i)
                Check.Equal(expected[i], actual[i], what + " " + i);
        }

        // A step reuses the mesh it filled before (one visible slot kept): it
        // must end as the full refill of hiding all quads and showing one.
        [Case]
        static void AFlipbookStepLeavesTheMeshOfHideAndShow()
        {
            EffectsController c = NewController();
            Flipbook267Sequence book = (Flipbook267Sequence)c.Flipbook267(new Vector3(0f, 0f, 6000f), false);
            Frames frames = new Frames(c.rampUpdater, null);
            frames.Start(book);
            SpriteAtlas267 reference = new SpriteAtlas267("reference flipbook", book.batch.texture, 2, 0f, 0f, 6000f, 19);
            reference.SetLive(false);
            foreach (SpriteFrame frame in reference.frames)
                reference.AddQuad(frame, 0f);
            // Out of order, back to a frame shown before, and the same frame twice.
            foreach (int index in new int[] { 5, 1, 53, 53, 0, 27 })
            {
                book.ShowFrame(index);
                reference.HideAllQuads();
                reference.quads[index].SetVisible(true);
                Check.Equal(index, VisibleQuad(book.batch), "the frame shown");
                Mesh shown = book.batch.mesh, expected = reference.mesh;
                SameArrays(expected.vertices, shown.vertices, "vertices after " + index);
                SameArrays(expected.uv, shown.uv, "texture corners after " + index);
                SameArrays(expected.colors, shown.colors, "colours after " + index);
                SameArrays(expected.normals, shown.normals, "normals after " + index);
                SameArrays(expected.triangles, shown.triangles, "triangles after " + index);
            }
            reference.Destroy();
            Drop(c);
        }

        [Case]
        static void FlipbooksShowTheirFramesInTurn()
        {
            EffectsController c = NewController();
            Flipbook267Sequence big = (Flipbook267Sequence)c.Flipbook267(new Vector3(0f, 0f, 6000f), true);
            Frames frames = new Frames(c.rampUpdater, null);
            frames.Start(big);
            Check.Equal(1, c.Count<CameraShakeSequence>(), "the shake flag starts a shake");
            Check.Equal(54, big.batch.quads.Count, "every frame added");
            Check.Near(new Vector3(2f, 2f, 2f), big.batch.gameObject.transform.localScale, 0f, "scale 2");
            for (int step = 0; step < 54; ++step)
            {
                if (step > 0)
                    frames.Step();
                Check.Equal(step, VisibleQuad(big.batch), "the frame of step " + (step + 1));
                Check.Near(0.5f * (step + 1), big.batch.gameObject.transform.position.y, 1e-3f, "risen");
            }
            frames.Step();
            Check.True(!c.rampUpdater.Ramps.Contains(big.ramp), "the ramp is removed after 54 steps");
            Check.Equal(45, frames.RunOut(0), "1.5 s more");
            Check.Equal(1, c.Count<CameraShakeSequence>(), "one shake");
            frames = new Frames(c.rampUpdater, null);
            frames.Start(c.Flipbook267(new Vector3(0f, 0f, 6000f), false));
            Check.Equal(1, c.Count<CameraShakeSequence>(), "no shake without the flag");

            Flipbook100Sequence small = (Flipbook100Sequence)c.Flipbook100(new Vector3(0f, 0f, 6000f), 6f);
            frames = new Frames(c.rampUpdater, null);
            frames.Start(small);
            Check.Equal(0, VisibleQuad(small.batch), "frame 0 first");
            Check.Near(new Vector3(2f, 2f, 2f), small.batch.gameObject.transform.localScale, 1e-6f, "a third of 6");
            int last = 0, steps = 1;
            while (c.rampUpdater.Ramps.Contains(small.ramp))
            {
                last = VisibleQuad(small.batch);
                frames.Step();
                ++steps;
            }
            Check.Equal(51, last, "frame 51 last");
            Check.True(steps < 52, "some frames are skipped at 50 a second");
            Drop(c);
        }

        [Case]
        static void FlashesGrowToTheirSize()
        {
            EffectsController c = NewController();
            c.StartTintedFlashBelow(new Vector3(0f, 0f, 6000f));
            TintedFlashSequence tinted = (TintedFlashSequence)c.Started[0];
            Check.Near(new Vector3(0f, -10f, 6000f), tinted.position, 0f, "below the point");
            Frames frames = new Frames(c.rampUpdater, null);
            frames.Start(tinted);
            Check.True(tinted.quad.frame == tinted.batch.frames[4], "frame 4");
            Check.Near(0.4f, tinted.quad.GetColor().b, 1e-6f, "tinted");
            while (c.rampUpdater.Ramps.Contains(tinted.ramp))
            {
                Check.True(tinted.quad.GetScale().x <= 8f, "grows to 8");
                frames.Step();
            }
            Check.Near(8f, tinted.quad.GetScale().x, 0f, "at its size");
            GrowingFlashSequence empty = (GrowingFlashSequence)c.GrowingFlash(Vector3.zero, 0f);
            frames = new Frames(c.rampUpdater, null);
            frames.Start(empty);
            frames.Step();
            Check.True(!c.rampUpdater.Ramps.Contains(empty.ramp), "size 0 ends after its latched step");
            Drop(c);
        }

        // ---- Whole-view effects ----

        [Case]
        static void CameraShakeAlternatesAndEndsAtRest()
        {
            EffectsController c = NewController();
            Transform camera = Core().camera.transform;
            Vector3 saved = camera.localPosition;
            c.cameraStartPosition = new Vector3(1f, 2f, -10f);
            foreach (float amplitude in new[] { 1f, 0f })
            {
                camera.localPosition = new Vector3(7f, 7f, 7f);
                CameraShakeSequence shake = (CameraShakeSequence)c.CameraShake(amplitude);
                Frames frames = new Frames(c.rampUpdater, null);
                frames.Start(shake);
                float bound = c.shakeAmplitude * amplitude;
                int steps = 0;
                while (c.rampUpdater.Ramps.Contains(shake.clock) && !frames.Done(0))
                {
                    ++steps;
                    float dy = camera.localPosition.y - 2f;
                    Check.Near(1f, camera.localPosition.x, 0f, "x at rest");
                    if (amplitude == 0f)
                        Check.Near(0f, dy, 0f, "amplitude 0 moves nothing");
                    else
                        Check.True(steps % 2 == 1 ? dy >= 0f : dy <= 0f, "up on odd steps, down on even: " + steps);
                    Check.True(Math.Abs(dy) <= bound + 1e-4f, "within the dying amplitude");
                    bound *= 0.9f;
                    frames.Step();
                }
                Check.Equal(54, steps, "a step for each value 0 to 53 of the clock");
                Check.True(camera.localPosition == c.cameraStartPosition, "exactly at rest");
                Check.True(frames.Done(0), "ended");
            }
            camera.localPosition = saved;
            Drop(c);
        }

        [Case]
        static void LightFlickerPlaysTheTableFromItsStart()
        {
            EffectsController c = NewController();
            c.lightIntensity = 1.25f;
            bool sawSound = false, sawQuiet = false;
            for (int run = 0; run < 16; ++run)
            {
                c.LightLevels.Clear();
                c.Sounds.Clear();
                LightFlickerSequence flicker = (LightFlickerSequence)c.LightFlicker();
                Frames frames = new Frames(c.rampUpdater, null);
                frames.Start(flicker);
                frames.RunOut(0);
                int s = flicker.start;
                Check.Equal(29 - s + 1, c.LightLevels.Count, "29 - s steps, then the base");
                Check.Equal(30 - s, frames.Steps(0), "the steps of a start at " + s);
                Check.Near(c.lightFlicker[s], c.LightLevels[0], 0f, "from the start index");
                Check.Near(1.25f, c.LightLevels[c.LightLevels.Count - 1], 0f, "ends at the base");
                Check.Equal(s < 3 ? 1 : 0, c.Sounds.Count, "the sound below 3 only");
                if (s < 3)
                {
                    Check.True(c.Sounds[0] == c.resources.GetAudioClip(GameNames.FlickerSoundName), "its clip");
                    sawSound = true;
                }
                else
                    sawQuiet = true;
            }
            Check.True(sawSound && sawQuiet, "both kinds of start were drawn");

            c.lightFlicker = new float[0];
            c.LightLevels.Clear();
            Frames once = new Frames(c.rampUpdater, null);
            once.Start(c.LightFlicker());
            Check.True(once.Done(0) && c.LightLevels.Count == 1 && c.LightLevels[0] == 1.25f,
                       "an empty table: the base at once");

            GameObject light = GameObject.Find(GameNames.LevelLightName);
            light.name = "no light here";
            c.LightLevels.Clear();
            once = new Frames(c.rampUpdater, null);
            once.Start(c.LightFlicker());
            light.name = GameNames.LevelLightName;
            Check.True(once.Done(0) && c.LightLevels.Count == 0, "no light: logged and ended");
            Drop(c);
        }

        // The engine gives no read-back of a material's texture scale: only the
        // timing is checked here.
        [Case]
        static void MaterialFlashLastsOneStep()
        {
            EffectsController c = NewController();
            Material material = new Material(Shader.Find(SpriteBatch.ShaderNameOfKind(1)));
            c.StartMaterialFlash(material);
            MaterialFlashSequence flash = (MaterialFlashSequence)c.Started[0];
            Check.True(flash.material == material, "the weapon's material");
            Frames frames = new Frames(c.rampUpdater, null);
            frames.Start(flash);
            Check.True(!frames.Done(0), "shown for a step");
            Check.Equal(1, frames.RunOut(0), "one frame");
            Check.Equal(2, frames.Steps(0), "then hidden and ended");
            Object.Destroy(material);
            Drop(c);
        }

        // The two sequences that only a message reaches, on a live controller.
        [Case]
        static IEnumerator MessageNamesRunTheirSequences()
        {
            GameObject holder = new GameObject("live effects controller");
            EffectsController c = (EffectsController)holder.AddComponent(typeof(EffectsController));
            c.resources = ScreenScaffold.FindLibrary();
            c.rampUpdater = Core().GetComponent<RampUpdater>();
            c.stats = (PlayerStats)new GameObject("stats under test").AddComponent(typeof(PlayerStats));
            yield return null;
            holder.SendMessage("SlowDebris", new Vector3(0f, 0f, 8000f));
            holder.SendMessage("LightFlicker");
            yield return null;
            GameObject piece = GameObject.Find(GameNames.SlowDebrisPrefabName + "(Clone)");
            Check.True(piece != null && piece.layer == 19, "the slow debris flies");
            Check.True(c.LightLevels.Count >= 1, "the light flickers");
            for (int i = 0; i < 70; ++i)
                yield return null;
            Check.Equal(c.lightIntensity, c.LightLevels[c.LightLevels.Count - 1], "the flicker ended at the base");
            Drop(c);
        }

        // ---- Shots ----

        [Case]
        static void SprayShotHitsWithinReachAndOnlyThen()
        {
            EffectsController c = NewController();
            EntityBase target = NewEntity(c, "spray target", new Vector3(0f, 0f, 2000f), true);
            SprayShotSequence shot = (SprayShotSequence)c.SprayShot(new Vector3(0f, 0f, 1996f), new Vector3(0f, 0f, 1f));
            Frames frames = new Frames(c.rampUpdater, null);
            frames.Start(shot);
            Check.True(shot.hitSomething && shot.arrived, "within reach at the first step");
            Check.Near(new Vector3(0f, 0f, 1997f), shot.batch.gameObject.transform.position, 1e-4f, "moved once");
            Check.Near(7f, target.health, 0f, "no hit before the next step");
            frames.Step();
            Check.Near(4.5f, target.health, 1e-5f, "2.5 applied");
            frames.RunOut(0);
            Check.Equal(3, frames.Steps(0), "arrive, hit, end");

            // Just out of reach (4.6 from the hit point): the reach is tested
            // before each move, so it arrives at its second step, two moves in.
            SprayShotSequence later = (SprayShotSequence)c.SprayShot(new Vector3(0f, 0f, 1994.9f),
                                                                     new Vector3(0f, 0f, 1f));
            frames = new Frames(c.rampUpdater, null);
            frames.Start(later);
            Check.True(!later.arrived, "not within reach at the first step");
            frames.Step();
            Check.True(later.arrived, "within reach at the second");
            Check.Near(new Vector3(0f, 0f, 1996.9f), later.batch.gameObject.transform.position, 1e-3f, "two moves");
            Check.Near(4.5f, target.health, 1e-5f, "no hit yet");
            frames.Step();
            Check.Near(2f, target.health, 1e-5f, "then the hit");

            SprayShotSequence miss = (SprayShotSequence)c.SprayShot(new Vector3(0f, 9000f, 0f), new Vector3(0f, 1f, 0f));
            frames = new Frames(c.rampUpdater, null);
            frames.Start(miss);
            int length = frames.RunOut(0);
            Check.True(!miss.hitSomething && !miss.arrived, "nothing hit, never arrived");
            Check.True(length >= 9 && length <= 38, "flies its scale ramp's time: " + length);
            Check.Near(2f, target.health, 1e-5f, "no further hit");
            Drop(c);
        }

        [Case]
        static void BombWaitsFliesAndHurtsWithinFifty()
        {
            EffectsController c = NewController();
            Vector3 target = new Vector3(0f, 0f, 9000f);
            Vector3 landing = target - new Vector3(0f, 5f, 0f);
            // Models whose raised position lies 49.9 and 50 from the landing point.
            EntityBase inside = NewEntity(c, "inside", landing - new Vector3(0f, 5f, 0f) + new Vector3(49.9f, 0f, 0f), true);
            EntityBase edge = NewEntity(c, "edge", landing - new Vector3(0f, 5f, 0f) + new Vector3(0f, 0f, 50f), true);
            EntityBase hidden = NewEntity(c, "hidden", landing, false);
            LobBombSequence bomb = (LobBombSequence)c.LobBomb(new Vector3(-300f, 0f, 9000f), target);
            Frames frames = new Frames(c.rampUpdater, c);
            frames.Start(bomb);
            Check.True(bomb.bomb == null, "nothing thrown during the first 0.6 s");
            frames.Step();
            Check.True(bomb.bomb != null, "thrown after 0.6 s");
            int flight = 1;
            while (bomb.ramp != null && c.rampUpdater.Ramps.Contains(bomb.ramp) && !frames.Done(0))
            {
                frames.Step();
                ++flight;
            }
            // A step a frame for a second, the ramp's latched step and the landing.
            Check.True(flight >= 31 && flight <= 33, "a second of flight: " + flight + " steps");
            Check.Near(7f - 25f, inside.health, 1e-4f, "49.9 away: 25");
            Check.Near(7f, edge.health, 0f, "50 away: nothing");
            Check.Near(7f, hidden.health, 0f, "not appeared: nothing");
            Check.Equal(1, c.Count<Flipbook143Sequence>(), "the burst flipbook");
            Check.Equal(1, c.Count<GrowingFlashSequence>(), "the flash");
            int debris = c.Count<DebrisSequence>();
            Check.True(debris >= 5 && debris <= 9, "5 to 9 debris: " + debris);
            Check.Equal(1, c.Sounds.Count, "the explosion sound");
            Drop(c);
        }

        // ---- The message popup ----

        [Case]
        static IEnumerator MessagePopupWaitsForOkAndGoesAtOnce()
        {
            EffectsController c = NewController();
            MessagePopupSequence popup = (MessagePopupSequence)c.MessagePopup("Hold the line|until dawn");
            Frames frames = new Frames(c.rampUpdater, c);
            frames.Start(popup);
            for (int i = 0; i < 10; ++i)
                frames.Step();
            for (int i = 0; i < 20; ++i)
                frames.Next();
            Check.Near(0.49685f, popup.panelQuad.GetScale().x, 1e-5f, "the panel keeps the curve's last value");
            Check.Near(0.9f, popup.panelQuad.GetAlpha(), 1e-5f, "and alpha 0.9");
            Check.Near(new Vector2(1.5f, 1.5f).x, popup.backdropQuad.GetScale().x, 0f, "the backdrop");
            Check.True(popup.batch.meshCollider != null, "pointer rays can hit the popup");
            Check.Equal(1, popup.text.HorizontalAlignment, "centred");
            Check.Equal(40, popup.text.LineSpacing, "40 between lines");
            Check.Near(new Vector3(0.76f, 0.76f, 0.76f), popup.text.GameObject.transform.localScale, 1e-6f, "0.76");
            Check.True(!c.holdFlag, "the game goes on");
            c.pointerState.SetCapture("SomeOtherControl");
            frames.Step();
            Check.True(!popup.closed, "another control leaves it open");
            c.pointerState.SetCapture(GameNames.PopupButtonName);
            frames.Step();
            Check.True(popup.closed && c.Sounds.Count == 1, "OK closes with the click");
            yield return null;
            Check.True(popup.batch.gameObject == null && popup.text.GameObject == null &&
                       popup.okButton.gameObject == null, "everything destroyed in that step");
            frames.Step();
            Check.True(frames.Done(0), "the popup ends one frame later");

            c.StartCoroutineWith("Another message");
            MessagePopupSequence started = c.Started[c.Started.Count - 1] as MessagePopupSequence;
            Check.True(started != null && started.message == "Another message", "the starter's popup");

            // The sliding text panel ends at its two values.
            PanelEffectSequence panel = (PanelEffectSequence)c.PanelEffect(30f, -40f);
            frames = new Frames(c.rampUpdater, null);
            frames.Start(panel);
            Check.Near(new Vector3(30f, 200f, 380f), panel.text.GameObject.transform.localPosition, 1e-3f, "from above");
            while (c.rampUpdater.Ramps.Contains(panel.ramp))
                frames.Step();
            Check.Near(new Vector3(30f, -40f, 380f), panel.text.GameObject.transform.localPosition, 1e-3f,
                       "at its two values");
            Check.Equal(60, frames.RunOut(0), "two seconds there");
            Drop(c);
        }
    }
}

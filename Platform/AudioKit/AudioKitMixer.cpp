/*
 * Turns the playing channel slots into blocks of interleaved stereo floats and works out the gain,
 * pan and pitch of 3D channels. MixBlock, called under the system lock, runs MixChannel on each
 * unpaused slot; that pulls frames through FetchFrames and adds them to the block, after which the
 * master volume is applied and the clock moves on. System::update works beside the mix: it copies
 * the 3D settings under the lock, computes without it, then stores the results in the slots for
 * later blocks. A slot's generation number tells a live handle from a stale one.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Platform/AudioKit/AudioKitLocal.h"

namespace AudioKit
{
namespace
{
// Frames asked of the decoder at each refill, about 93 ms of sound at 44100 Hz.
constexpr uint64_t kDecodeChunkFrames = 4096;
constexpr float kSpeedOfSound = 340.0f;

float Dot(const Vector& a, const Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector Sub(const Vector& a, const Vector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector Cross(const Vector& a, const Vector& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Length(const Vector& v) { return std::sqrt(Dot(v, v)); }
} // namespace

// A handle resolves only while its slot is in use and still carries the generation the handle was
// made with. Use the returned pointer under the lock, because the mixer frees a slot as soon as
// its sound ends.
ChannelSlot* SystemState::Slot(uint32_t index, uint32_t generation)
{
    if (index >= channels.size())
        return nullptr;
    ChannelSlot& slot = channels[index];
    return slot.inUse && slot.generation == generation ? &slot : nullptr;
}

void SystemState::FreeSlot(ChannelSlot& slot)
{
    // The generation outlives the reset and goes up by one, so handles to the old play stop
    // matching. The reset also drops the decoder and the slot's share of the sound data, and puts
    // every setting back to its default for the next play.
    const uint32_t generation = slot.generation + 1;
    slot = ChannelSlot();
    slot.generation = generation;
}

void SystemState::StopChannelsOf(const Sound* sound)
{
    for (ChannelSlot& slot : channels)
        if (slot.inUse && slot.soundObject == sound)
            FreeSlot(slot);
}

float SystemState::GroupVolume(const ChannelGroup* group) const
{
    float volume = 1.0f;
    // Groups form a tree under the master group, whose volume MixBlock applies
    // to the whole mix; the depth bound guards a cycle.
    for (int depth = 0; group != nullptr && group != master && depth < 64; ++depth, group = group->m_Parent)
        volume *= group->m_Volume;
    return volume;
}

// first and second: the frames at `frame` and the one after it (the loop's
// start, or the same frame again at the end), valid until the next fetch.
bool SystemState::FetchFrames(ChannelSlot& slot, uint64_t frame, const float*& first, const float*& second)
{
    const SoundData& sound = *slot.sound;
    const int channelCount = sound.channels;
    const bool loop = (slot.mode & kLoopNormal) != 0;
    // For a sound of 100 frames, frame 99 is followed by frame 0 when looping and by itself
    // otherwise, so interpolation never reads past the end.
    uint64_t next = frame + 1;
    if (next >= sound.frames)
        next = loop ? 0 : frame;
    if (!sound.decodeWhilePlaying)
    {
        first = sound.pcm.data() + frame * channelCount;
        second = sound.pcm.data() + next * channelCount;
        return true;
    }
    // Decoded while playing: keep a window of frames; the wrap at a loop's end
    // reads its frame 0 from the window's start only when it is still there.
    const uint64_t end = slot.bufferStart + slot.bufferFrames;
    const bool haveFirst = frame >= slot.bufferStart && frame < end;
    const bool haveNext = next >= slot.bufferStart && next < end;
    // A refill is needed when the frame itself is missing, or when its direct successor is. A
    // missing frame 0 at the loop's wrap does not count, as fetching it would throw away the
    // window.
    if (!haveFirst || (!haveNext && next == frame + 1))
    {
        const size_t stride = size_t(channelCount);
        // One frame more than a chunk: when the current frame is kept, it is the last of the old
        // window, so a full chunk still fits behind it.
        slot.buffer.resize((kDecodeChunkFrames + 1) * stride);
        uint64_t kept = 0;
        if (haveFirst)
        {
            // With a window of frames 0 to 4095 and frame 4095 wanted, that frame moves to the
            // front and the read goes on at 4096. The new window is then 4095 to 8191.
            std::memmove(slot.buffer.data(), slot.buffer.data() + (frame - slot.bufferStart) * stride,
                         size_t(end - frame) * stride * sizeof(float));
            kept = end - frame;
        }
        const uint64_t readFrom = frame + kept;
        // Straight playback finds the decoder already in place and skips the seek; a loop's wrap,
        // a moved position or a step past the window needs one.
        if (slot.decoderFrame != readFrom)
        {
            if (!slot.decoder->Seek(readFrom))
                return false;
            slot.decoderFrame = readFrom;
        }
        const uint64_t read = slot.decoder->Read(slot.buffer.data() + kept * stride, kDecodeChunkFrames);
        slot.decoderFrame += read;
        slot.bufferStart = frame;
        slot.bufferFrames = kept + read;
        // The decoder gave nothing and no frame was kept, so the data ended before the stated
        // length. MixChannel then frees the slot.
        if (slot.bufferFrames == 0)
            return false;
    }
    first = slot.buffer.data() + (frame - slot.bufferStart) * channelCount;
    const bool nextInWindow = next >= slot.bufferStart && next < slot.bufferStart + slot.bufferFrames;
    // Without a successor in the window the frame stands in for it, which holds the value for one
    // step instead of blending.
    second = nextInWindow ? slot.buffer.data() + (next - slot.bufferStart) * channelCount : first;
    return true;
}

// Adds one channel to the block, resampling by linear interpolation. FreeSlot empties the slot and
// may release the sound data, so each path that calls it returns at once without touching either
// again.
void SystemState::MixChannel(ChannelSlot& slot, float* out, uint32_t frames)
{
    SoundData& sound = *slot.sound;
    uint32_t begin = 0;
    if (slot.hasStartClock)
    {
        // With the clock at 1000 and a block of 512, a start at 1200 begins 200 frames in, a start
        // at 1512 waits for the next block, and a start already past begins at frame 0.
        if (slot.startClock >= clock + frames)
            return;
        begin = slot.startClock > clock ? uint32_t(slot.startClock - clock) : 0;
        slot.hasStartClock = false;
    }
    if (sound.frames == 0)
    {
        FreeSlot(slot);
        return;
    }

    const bool is3D = (slot.mode & kMode3D) != 0;
    float pan = is3D ? slot.pan3D : slot.pan;
    // A muted channel is still mixed, at zero gain, so its position moves on and it ends on time.
    float gain = slot.mute ? 0.0f : slot.volume * GroupVolume(slot.group) * (is3D ? slot.gain3D : 1.0f);
    // Pan only turns down the far side: 0.25 gives 0.75 on the left and 1 on the right, and the
    // centre leaves both at full gain.
    const float left = gain * (pan > 0.0f ? 1.0f - pan : 1.0f);
    const float right = gain * (pan < 0.0f ? 1.0f + pan : 1.0f);
    // Source frames per output frame: a 22050 Hz sound in a 44100 Hz mix moves by 0.5, so every
    // second output frame falls halfway between two source frames.
    const double step = double(slot.frequency) * (is3D ? slot.pitch3D : 1.0f) / double(sampleRate);
    const bool loop = (slot.mode & kLoopNormal) != 0;
    const int channelCount = sound.channels;
    const double length = double(sound.frames);
    double position = slot.position;

    for (uint32_t i = begin; i < frames; ++i)
    {
        const uint64_t frame = uint64_t(position);
        const float* a = nullptr;
        const float* b = nullptr;
        if (!FetchFrames(slot, frame, a, b))
        {
            FreeSlot(slot);
            return;
        }
        const float t = float(position - double(frame));
        float l, r;
        if (channelCount == 1)
        {
            l = r = a[0] + (b[0] - a[0]) * t;
        }
        else
        {
            l = a[0] + (b[0] - a[0]) * t;
            r = a[1] + (b[1] - a[1]) * t;
            // Channels beyond the first two fold into both sides.
            for (int c = 2; c < channelCount; ++c)
            {
                const float extra = 0.5f * (a[c] + (b[c] - a[c]) * t);
                l += extra;
                r += extra;
            }
        }
        out[2 * i] += l * left;
        out[2 * i + 1] += r * right;
        position += step;
        if (position >= length)
        {
            if (!loop)
            {
                FreeSlot(slot);
                return;
            }
            // The remainder keeps the fraction, so the loop stays in time, and it copes with a
            // step longer than the sound: position 250 in a sound of 100 frames becomes 50.
            position = std::fmod(position, length);
        }
    }
    slot.position = position;
}

void SystemState::MixBlock(float* out, uint32_t frames)
{
    // An empty block may come with no buffer at all (an empty scratch vector).
    if (frames == 0)
        return;
    std::memset(out, 0, sizeof(float) * 2 * frames);
    for (ChannelSlot& slot : channels)
        if (slot.inUse && !slot.paused)
            MixChannel(slot, out, frames);
    const float master = this->master != nullptr ? this->master->m_Volume : 1.0f;
    // Many loud channels together saturate at full scale: every output
    // (a 16-bit file, a device in any sample format) then gets a value it can
    // hold, never one that wraps round to the other sign.
    for (uint32_t i = 0; i < 2 * frames; ++i)
        out[i] = std::clamp(out[i] * master, -1.0f, 1.0f);
    // The clock counts output frames, whether or not a channel played. It moves after the mix
    // because MixChannel compares start clocks with the block's first frame.
    clock += frames;
}

// The 3D gains: the rolloff callback is called here, never from the mixer.
Result System::update()
{
    SystemState& s = *m_State;
    struct Work
    {
        uint32_t index, generation;
        Vector position, velocity, cone;
        float minDistance, maxDistance, coneInside, coneOutside, coneOutsideVolume, dopplerLevel, panLevel, spread;
        bool customRolloff;
        float gain, pan, pitch;
    };
    // Kept from one update to the next on the calling thread, so that a frame's
    // update does not allocate; an update reached again from inside (a rolloff
    // callback) uses its own.
    thread_local std::vector<Work> keptWork;
    thread_local bool keptWorkInUse = false;
    std::vector<Work> ownWork;
    std::vector<Work>& work = keptWorkInUse ? ownWork : keptWork;
    // Clears the flag on every way out, including the early return. A nested update holds null
    // here, so it cannot release the list its caller is still walking.
    struct Release
    {
        bool* flag;
        ~Release()
        {
            if (flag != nullptr)
                *flag = false;
        }
    } release{keptWorkInUse ? nullptr : &keptWorkInUse};
    keptWorkInUse = true;
    work.clear();
    Vector listener, listenerVelocity, forward, up;
    RolloffCallback rolloff;
    float dopplerScale, distanceFactor, rolloffScale;
    {
        std::lock_guard<std::recursive_mutex> lock(s.lock);
        if (!s.initialised)
            return kErrNotReady;
        for (uint32_t i = 0; i < s.channels.size(); ++i)
        {
            const ChannelSlot& c = s.channels[i];
            if (!c.inUse || !(c.mode & kMode3D))
                continue;
            // The last three values are the neutral gain, pan and pitch. A source at the
            // listener's own position keeps this pan and pitch.
            work.push_back({i, c.generation, c.position3D, c.velocity3D, c.coneOrientation, c.minDistance,
                            c.maxDistance, c.coneInside, c.coneOutside, c.coneOutsideVolume, c.dopplerLevel,
                            c.panLevel, c.spread, (c.sound->mode & kCustomRolloff) != 0, 1, 0, 1});
        }
        listener = s.listenerPosition;
        listenerVelocity = s.listenerVelocity;
        forward = s.listenerForward;
        up = s.listenerUp;
        rolloff = s.rolloff;
        dopplerScale = s.dopplerScale;
        distanceFactor = s.distanceFactor;
        rolloffScale = s.rolloffScale;
    }

    // With up (0,1,0) and forward (0,0,1) this is (1,0,0), so sources at positive x pan right. If
    // the two are parallel the length is 0 and the pan stays centred.
    const Vector rightAxis = Cross(up, forward);
    const float rightLength = Length(rightAxis);
    for (Work& w : work)
    {
        const Vector toSource = Sub(w.position, listener);
        const float distance = Length(toSource);
        if (w.customRolloff && rolloff != nullptr)
        {
            // The lock is not held here, so a slow callback does not hold up the mixer.
            w.gain = rolloff(Channel(&s, w.index, w.generation), distance);
        }
        else
        {
            const float clamped = std::clamp(distance, w.minDistance, w.maxDistance);
            // With a minimum distance of 1 and a scale of 1, a source 5 away gets 1 / (1 + 4) =
            // 0.2. The clamp gives full gain inside the minimum and stops the fall beyond the
            // maximum.
            w.gain = w.minDistance <= 0.0f
                         ? 1.0f
                         : w.minDistance / (w.minDistance + rolloffScale * (clamped - w.minDistance));
        }
        if (!std::isfinite(w.gain))
            w.gain = 0.0f;
        w.gain = std::clamp(w.gain, 0.0f, 1.0f);

        if (distance > 1e-6f)
        {
            const Vector unit{toSource.x / distance, toSource.y / distance, toSource.z / distance};
            // Cone: the angle between the source's facing and the way to the listener.
            if (w.coneInside < 360.0f)
            {
                const float facing = Length(w.cone);
                if (facing > 1e-6f)
                {
                    const float cosine = std::clamp(-Dot(unit, w.cone) / facing, -1.0f, 1.0f);
                    // Doubled because the cone settings are full opening angles in degrees: a
                    // source facing 45 degrees away from the listener counts as 90. With inside
                    // 60, outside 120 and outside volume 0.5, that gives a gain of 0.75.
                    const float angle = 2.0f * std::acos(cosine) * 57.29578f;
                    float coneGain = 1.0f;
                    if (angle > w.coneOutside)
                        coneGain = w.coneOutsideVolume;
                    else if (angle > w.coneInside)
                        coneGain = 1.0f + (w.coneOutsideVolume - 1.0f) * (angle - w.coneInside) /
                                              std::max(w.coneOutside - w.coneInside, 1e-6f);
                    w.gain *= coneGain;
                }
            }
            if (rightLength > 1e-6f)
                w.pan = Dot(unit, rightAxis) / rightLength * w.panLevel * (1.0f - w.spread / 360.0f);
            // Doppler: speeds along the line from the listener to the source.
            const float speed = kSpeedOfSound * distanceFactor;
            const float sourceAway = Dot(w.velocity, unit) * dopplerScale;
            const float listenerToward = Dot(listenerVelocity, unit) * dopplerScale;
            // A source receding at 34 with speed 340 gives 340 / 374, about 0.91; one approaching
            // gives 340 / 306, about 1.11. The lower bound keeps the divisor positive when a
            // source approaches at the speed of sound or faster.
            const float shift = (speed + listenerToward) / std::max(speed + sourceAway, 1e-3f);
            w.pitch = std::clamp(1.0f + (shift - 1.0f) * w.dopplerLevel, 0.1f, 10.0f);
        }
        w.pan = std::clamp(w.pan, -1.0f, 1.0f);
    }

    std::lock_guard<std::recursive_mutex> lock(s.lock);
    // Channels may have ended or been reused while the lock was free; the generation check drops
    // their results.
    for (const Work& w : work)
        if (ChannelSlot* slot = s.Slot(w.index, w.generation))
        {
            slot->gain3D = w.gain;
            slot->pan3D = w.pan;
            slot->pitch3D = w.pitch;
        }
    return kOk;
}
} // namespace AudioKit

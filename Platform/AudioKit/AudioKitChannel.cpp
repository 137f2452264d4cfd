/*
 * Reads and changes the settings of a mixer slot through a Channel handle, which holds just a
 * system pointer, an index and a generation. Each method is a short body that a macro wraps into a
 * lambda and hands to WithSlot, which takes the DSP lock, turns the handle into a live slot and
 * runs the body on it. Setters only store values in the slot, so a change is seen by whoever next
 * reads the slot under that lock. No method needs another called first, but a handle whose slot
 * was freed or reused answers kErrInvalidHandle from then on.
 */
#include <algorithm>
#include <cmath>

#include "Platform/AudioKit/AudioKitLocal.h"

namespace AudioKit
{
namespace
{
using Lock = std::lock_guard<std::recursive_mutex>;

// Runs fn on the live slot behind the handle under the DSP lock.
template <class Fn> Result WithSlot(SystemState* system, uint32_t index, uint32_t generation, Fn&& fn)
{
    // A default-constructed Channel has no system. This test must come before the lock, because
    // the mutex itself lives in SystemState.
    if (system == nullptr)
        return kErrInvalidHandle;
    // The mutex is recursive, so a thread that already holds it can call channel methods without
    // blocking on itself. That allows several settings to be changed as one step, with no mixing
    // in between.
    Lock lock(system->lock);
    // The lookup happens under the lock: done earlier, the slot could be freed or given to another
    // sound between the check and the use.
    ChannelSlot* slot = system->Slot(index, generation);
    // Null means the generation no longer matches a live slot. The body is then skipped, so the
    // caller's output variables keep their old contents.
    if (slot == nullptr)
        return kErrInvalidHandle;
    // The slot reference is good only inside fn, while the lock is held; a body must not store it.
    return fn(*slot);
}

// Setters need this test before std::clamp, which lets NaN through: both of its comparisons are
// false for NaN, so it would be stored in the slot. Infinity is refused too, not clamped to the
// nearest limit.
bool Finite(float v) { return std::isfinite(v); }
} // namespace

// Supplies the whole body of a method, so what follows the signature is the lambda's body and not
// the method's own. The macro is variadic because braces do not shield commas from the
// preprocessor. The lambda captures by reference, which gives it the parameters and m_System, and
// it runs before the method returns. The stated Result return type turns the ResultCode
// enumerators into int.
#define ZORVA_WITH_SLOT(...) \
    {                                                                                         \
        return WithSlot(m_System, m_Index, m_Generation, [&](ChannelSlot & slot) -> Result __VA_ARGS__); \
    }

// In the methods from here on, getters accept null for an output that is not wanted. isPlaying can
// only answer true, since an ended channel fails in WithSlot. setMode replaces a pair of bits only
// when one of them is given: 0x11 (loop off, 3D) with setMode(0x2) becomes 0x12. setPosition turns
// milliseconds into frames of the sound, so 500 ms at 44100 Hz is frame 22050, refused if the
// sound has 22050 frames or fewer. setDelay with high 1 and low 2 gives clock 4294967298; zero
// clears the start clock.
Result Channel::setPaused(bool paused) ZORVA_WITH_SLOT({
    slot.paused = paused;
    return kOk;
})
Result Channel::getPaused(bool* paused) ZORVA_WITH_SLOT({
    if (paused)
        *paused = slot.paused;
    return kOk;
})
Result Channel::isPlaying(bool* playing) ZORVA_WITH_SLOT({
    if (playing)
        *playing = true;
    return kOk;
})
Result Channel::stop() ZORVA_WITH_SLOT({
    m_System->FreeSlot(slot);
    return kOk;
})
Result Channel::setUserData(void* data) ZORVA_WITH_SLOT({
    slot.userData = data;
    return kOk;
})
Result Channel::getUserData(void** data) ZORVA_WITH_SLOT({
    if (data)
        *data = slot.userData;
    return kOk;
})
Result Channel::setChannelGroup(ChannelGroup* group) ZORVA_WITH_SLOT({
    slot.group = group != nullptr ? group : m_System->master;
    return kOk;
})
Result Channel::getChannelGroup(ChannelGroup** group) ZORVA_WITH_SLOT({
    if (group)
        *group = slot.group;
    return kOk;
})
Result Channel::setMode(uint32_t mode) ZORVA_WITH_SLOT({
    if (mode & (kLoopOff | kLoopNormal))
        slot.mode = (slot.mode & ~uint32_t(kLoopOff | kLoopNormal)) | (mode & (kLoopOff | kLoopNormal));
    if (mode & (kMode2D | kMode3D))
        slot.mode = (slot.mode & ~uint32_t(kMode2D | kMode3D)) | (mode & (kMode2D | kMode3D));
    return kOk;
})
Result Channel::getMode(uint32_t* mode) ZORVA_WITH_SLOT({
    if (mode)
        *mode = slot.mode;
    return kOk;
})
Result Channel::setVolume(float volume) ZORVA_WITH_SLOT({
    if (!Finite(volume))
        return kErrBadParameter;
    slot.volume = std::clamp(volume, 0.0f, 1.0f);
    return kOk;
})
Result Channel::getVolume(float* volume) ZORVA_WITH_SLOT({
    if (volume)
        *volume = slot.volume;
    return kOk;
})
Result Channel::setFrequency(float frequency) ZORVA_WITH_SLOT({
    if (!Finite(frequency))
        return kErrBadParameter;
    slot.frequency = std::clamp(frequency, 0.0f, 768000.0f);
    return kOk;
})
Result Channel::getFrequency(float* frequency) ZORVA_WITH_SLOT({
    if (frequency)
        *frequency = slot.frequency;
    return kOk;
})
Result Channel::setPan(float pan) ZORVA_WITH_SLOT({
    if (!Finite(pan))
        return kErrBadParameter;
    slot.pan = std::clamp(pan, -1.0f, 1.0f);
    return kOk;
})
Result Channel::getPan(float* pan) ZORVA_WITH_SLOT({
    if (pan)
        *pan = slot.pan;
    return kOk;
})
Result Channel::setMute(bool mute) ZORVA_WITH_SLOT({
    slot.mute = mute;
    return kOk;
})
Result Channel::getMute(bool* mute) ZORVA_WITH_SLOT({
    if (mute)
        *mute = slot.mute;
    return kOk;
})
Result Channel::setPriority(int priority) ZORVA_WITH_SLOT({
    if (priority < 0 || priority > 256)
        return kErrBadParameter;
    slot.priority = priority;
    return kOk;
})
Result Channel::getPriority(int* priority) ZORVA_WITH_SLOT({
    if (priority)
        *priority = slot.priority;
    return kOk;
})
Result Channel::set3DMinMaxDistance(float minDistance, float maxDistance) ZORVA_WITH_SLOT({
    if (!Finite(minDistance) || !Finite(maxDistance) || minDistance < 0 || maxDistance < minDistance)
        return kErrBadParameter;
    slot.minDistance = minDistance;
    slot.maxDistance = maxDistance;
    return kOk;
})
Result Channel::get3DMinMaxDistance(float* minDistance, float* maxDistance) ZORVA_WITH_SLOT({
    if (minDistance)
        *minDistance = slot.minDistance;
    if (maxDistance)
        *maxDistance = slot.maxDistance;
    return kOk;
})
Result Channel::set3DConeSettings(float insideAngle, float outsideAngle, float outsideVolume) ZORVA_WITH_SLOT({
    if (!Finite(insideAngle) || !Finite(outsideAngle) || !Finite(outsideVolume) || insideAngle > outsideAngle)
        return kErrBadParameter;
    slot.coneInside = std::clamp(insideAngle, 0.0f, 360.0f);
    slot.coneOutside = std::clamp(outsideAngle, 0.0f, 360.0f);
    slot.coneOutsideVolume = std::clamp(outsideVolume, 0.0f, 1.0f);
    return kOk;
})
Result Channel::get3DConeSettings(float* insideAngle, float* outsideAngle, float* outsideVolume) ZORVA_WITH_SLOT({
    if (insideAngle)
        *insideAngle = slot.coneInside;
    if (outsideAngle)
        *outsideAngle = slot.coneOutside;
    if (outsideVolume)
        *outsideVolume = slot.coneOutsideVolume;
    return kOk;
})
Result Channel::set3DConeOrientation(const Vector& orientation) ZORVA_WITH_SLOT({
    slot.coneOrientation = orientation;
    return kOk;
})
Result Channel::set3DDopplerLevel(float level) ZORVA_WITH_SLOT({
    if (!Finite(level))
        return kErrBadParameter;
    slot.dopplerLevel = std::clamp(level, 0.0f, 5.0f);
    return kOk;
})
Result Channel::get3DDopplerLevel(float* level) ZORVA_WITH_SLOT({
    if (level)
        *level = slot.dopplerLevel;
    return kOk;
})
Result Channel::set3DPanLevel(float level) ZORVA_WITH_SLOT({
    if (!Finite(level))
        return kErrBadParameter;
    slot.panLevel = std::clamp(level, 0.0f, 1.0f);
    return kOk;
})
Result Channel::get3DPanLevel(float* level) ZORVA_WITH_SLOT({
    if (level)
        *level = slot.panLevel;
    return kOk;
})
Result Channel::set3DSpread(float angle) ZORVA_WITH_SLOT({
    if (!Finite(angle))
        return kErrBadParameter;
    slot.spread = std::clamp(angle, 0.0f, 360.0f);
    return kOk;
})
Result Channel::get3DSpread(float* angle) ZORVA_WITH_SLOT({
    if (angle)
        *angle = slot.spread;
    return kOk;
})
Result Channel::set3DAttributes(const Vector* position, const Vector* velocity) ZORVA_WITH_SLOT({
    if (position)
        slot.position3D = *position;
    if (velocity)
        slot.velocity3D = *velocity;
    return kOk;
})
Result Channel::get3DAttributes(Vector* position, Vector* velocity) ZORVA_WITH_SLOT({
    if (position)
        *position = slot.position3D;
    if (velocity)
        *velocity = slot.velocity3D;
    return kOk;
})
Result Channel::setPosition(uint32_t position, int timeUnit) ZORVA_WITH_SLOT({
    const SoundData& sound = *slot.sound;
    double frame = position;
    if (timeUnit == kTimeUnitMs)
        frame = double(position) * sound.frequency / 1000.0;
    else if (timeUnit != kTimeUnitPcm)
        return kErrBadParameter;
    if (frame >= double(sound.frames))
        return kErrBadParameter;
    slot.position = frame;
    return kOk;
})
Result Channel::getPosition(uint32_t* position, int timeUnit) ZORVA_WITH_SLOT({
    double value = slot.position;
    if (timeUnit == kTimeUnitMs)
        value = slot.sound->frequency > 0 ? value * 1000.0 / slot.sound->frequency : 0.0;
    else if (timeUnit != kTimeUnitPcm)
        return kErrBadParameter;
    if (position)
        *position = uint32_t(value);
    return kOk;
})
Result Channel::setDelay(int delayType, uint32_t high, uint32_t low) ZORVA_WITH_SLOT({
    if (delayType != kDelayDspClockStart)
        return kErrBadParameter;
    slot.startClock = (uint64_t(high) << 32) | low;
    slot.hasStartClock = slot.startClock != 0;
    return kOk;
})
Result Channel::getDelay(int delayType, uint32_t* high, uint32_t* low) ZORVA_WITH_SLOT({
    if (delayType != kDelayDspClockStart)
        return kErrBadParameter;
    const uint64_t start = slot.hasStartClock ? slot.startClock : 0;
    if (high)
        *high = uint32_t(start >> 32);
    if (low)
        *low = uint32_t(start);
    return kOk;
})
Result Channel::getCurrentSound(Sound** sound) ZORVA_WITH_SLOT({
    if (sound)
        *sound = slot.soundObject;
    return kOk;
})

#undef ZORVA_WITH_SLOT
} // namespace AudioKit

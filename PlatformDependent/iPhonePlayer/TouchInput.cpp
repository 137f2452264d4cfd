/*
 * Turns touch events and accelerometer samples into per-frame state, with gInputFrame as the clock
 * both share. HandleTouchEvent stamps the slots it changes with the current frame; AgeTouches then
 * settles the slots that got no event and advances the counter. The readers accept slots stamped
 * one frame back, so events must come first, then UpdateInputFromTouches, then the reading. The
 * acceleration queue compares the same counter to tell when a sample opens a new frame.
 */
#include "PlatformDependent/iPhonePlayer/TouchInput.h"

#include <algorithm>

#include "Platform/DeviceOrientation.h"
#include "PlatformDependent/iPhonePlayer/MouseEmulation.h"
#include "PlatformDependent/iPhonePlayer/ScreenManager.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// A slot is free when identity is 0. frameStamp is the input frame of its last change, and
// timestamp the time of its last event. deferredEndPhase holds an end waiting for the next frame;
// 0 means none, which cannot be confused with an end phase.
struct TouchSlot
{
    Touch touch;
    uintptr_t identity = 0;
    uint32_t frameStamp = 0;
    float timestamp = 0.0f;
    int deferredEndPhase = 0;
};

TouchSlot gSlots[kMaxTouchSlots];
uint32_t gInputFrame = 1;
float gContentScale = 1.0f;

std::vector<AccelerationEvent> gAccelerationEvents;
float gLastAcceleration[3] = {0, 0, 0};
double gLastAccelerationTime = 0.0;
uint32_t gLastAccelerationFrame = 0;

MotionRecord gMotion;
bool gGyroscopeAttemptFailed = false;

bool IsEndPhase(int phase)
{
    return phase == kTouchEnded || phase == kTouchCanceled;
}

// AgeTouches advances the counter after stamping: a slot stamped 7 is current once the counter is
// 8. The identity test is needed too, since an unused slot has stamp 0 and would match at counter
// 1.
bool IsCurrent(const TouchSlot& slot)
{
    return slot.identity != 0 && slot.frameStamp + 1 == gInputFrame;
}

// Finds the slot that already follows this identity, or claims the first free one by writing the
// identity into it. A slot whose touch ended in this frame is passed over, so a new touch with the
// same identity gets another slot and the end stays visible. Returns null when all 16 are taken,
// and the caller then drops the touch.
TouchSlot* FindSlot(uintptr_t identity)
{
    for (TouchSlot& slot : gSlots)
        if (slot.identity == identity && !IsEndPhase(slot.deferredEndPhase) &&
            (slot.frameStamp < gInputFrame || !IsEndPhase(slot.touch.phase)))
            return &slot;
    for (TouchSlot& slot : gSlots)
        if (slot.identity == 0)
        {
            slot.identity = identity;
            return &slot;
        }
    return nullptr;
}

// The first event of a frame, or a begin, starts the slot's deltas afresh; later events in that
// frame add to them. A move after a begin leaves the phase at began, and only the deltas show it.
void UpdateSlot(TouchSlot& slot, const ReportedTouch& touch)
{
    const uint32_t frame = gInputFrame;
    const int phase = touch.phase;
    bool reset = false;
    if (phase == kTouchBegan)
    {
        slot.timestamp = static_cast<float>(touch.timestamp);
        reset = true;
    }
    else if (slot.frameStamp < frame)
        reset = true;
    else if (IsEndPhase(phase))
    {
        // An end in the frame of the begin would hide the begin from scripts.
        if (slot.touch.phase == kTouchBegan)
            slot.deferredEndPhase = phase;
        else
            slot.touch.phase = phase;
    }
    else if (phase == kTouchMoved && slot.touch.phase == kTouchStationary)
        slot.touch.phase = kTouchMoved;

    if (reset)
    {
        slot.touch.tapCount = 0;
        slot.touch.deltaPosition = Vector2f();
        slot.touch.deltaTime = 0.0f;
        slot.touch.phase = phase;
        slot.deferredEndPhase = 0;
    }

    const float scale = gContentScale;
    slot.touch.position = ViewToScreenPoint(touch.location.x * scale, touch.location.y * scale);
    const Vector2f previous =
        ViewToScreenPoint(touch.previousLocation.x * scale, touch.previousLocation.y * scale);
    // Summed over the frame's events: at scale 2, moves from x 10 to 13 and from 13 to 17 give 6 +
    // 8 = 14 pixels. The screen height cancels out, leaving y with its sign flipped.
    slot.touch.deltaPosition += slot.touch.position - previous;
    slot.touch.tapCount = touch.tapCount;
    // For a begin this is only the rounding left from storing the time as a float. It can be
    // slightly negative, hence the clamp.
    const float dt = static_cast<float>(touch.timestamp - slot.timestamp);
    slot.touch.deltaTime += dt >= 0.0f ? dt : 0.0f;
    slot.frameStamp = frame;
    slot.timestamp = static_cast<float>(touch.timestamp);
    slot.touch.deltaTime = std::max(slot.touch.deltaTime, 0.0f);
    slot.timestamp = std::max(slot.timestamp, 0.0f);
}
} // namespace

void HandleTouchEvent(const std::vector<ReportedTouch>& changed, const std::vector<uintptr_t>& allTouches)
{
    const uint32_t frame = gInputFrame;
    // Slots whose end was already shown are freed only now, so that a script
    // sees every end phase for exactly one frame.
    for (TouchSlot& slot : gSlots)
        if (slot.frameStamp < frame && (slot.identity == 0 || IsEndPhase(slot.touch.phase)))
            slot.identity = 0;

    for (const ReportedTouch& touch : changed)
    {
        // Zero marks a free slot, so looking it up would match one and fill it without claiming
        // it.
        if (touch.identity == 0)
            continue;
        if (TouchSlot* slot = FindSlot(touch.identity))
            UpdateSlot(*slot, touch);
    }

    // A touch the platform dropped without an end event would hold its slot
    // and its mouse button forever.
    for (TouchSlot& slot : gSlots)
    {
        if (slot.identity == 0 || IsEndPhase(slot.touch.phase) || IsEndPhase(slot.deferredEndPhase))
            continue;
        // allTouches must also name touches that began in this very event, or they are cancelled
        // here at once. Slots with a shown or deferred end were skipped above, since the platform
        // may rightly have forgotten them.
        if (std::find(allTouches.begin(), allTouches.end(), slot.identity) == allTouches.end())
        {
            slot.touch.phase = kTouchCanceled;
            LogMessage("Stale touch detected!", 0, "PlatformDependent/iPhonePlayer/iPhoneInputImpl", 235,
                       kError, 0, 0);
        }
    }
}

void AgeTouches()
{
    const uint32_t frame = gInputFrame;
    for (TouchSlot& slot : gSlots)
    {
        if (slot.frameStamp >= frame || slot.identity == 0 || IsEndPhase(slot.touch.phase))
            continue;
        // A touch that began and ended in frame 5 has stamp 5 and is skipped by that frame's
        // ageing, so the begin is read at counter 6. The next ageing turns it into the end, stamps
        // it 6, and it is read at counter 7.
        if (IsEndPhase(slot.deferredEndPhase))
        {
            slot.touch.phase = slot.deferredEndPhase;
            slot.deferredEndPhase = 0;
            slot.touch.deltaPosition = Vector2f();
            slot.frameStamp = frame;
        }
    }
    for (TouchSlot& slot : gSlots)
    {
        if (slot.frameStamp >= frame || slot.identity == 0 || IsEndPhase(slot.touch.phase))
            continue;
        slot.touch.phase = kTouchStationary;
        slot.touch.deltaPosition = Vector2f();
        slot.frameStamp = frame;
    }
    // Advanced before the mouse emulation, so that touches it reads through GetTouch are those of
    // this step.
    gInputFrame = frame + 1;
    EmulateMouseFromTouches();
}

int GetTouchCount()
{
    int count = 0;
    for (const TouchSlot& slot : gSlots)
        if (IsCurrent(slot))
            ++count;
    return count;
}

// n counts current slots, not finger IDs: with slots 0 and 3 current, n = 1 gives the touch with
// fingerId 3. On false, out is left unchanged.
bool GetTouch(int n, Touch& out)
{
    if (n < 0)
        return false;
    int index = 0;
    for (const TouchSlot& slot : gSlots)
    {
        if (!IsCurrent(slot))
            continue;
        if (index == n)
        {
            out = slot.touch;
            return true;
        }
        ++index;
    }
    return false;
}

int GetFingerDownCount()
{
    int count = 0;
    // A touch with a deferred end still counts, because its phase is still began.
    for (const TouchSlot& slot : gSlots)
        if (slot.identity != 0 && !IsEndPhase(slot.touch.phase))
            ++count;
    return count;
}

void ResetTouches()
{
    for (int i = 0; i < kMaxTouchSlots; ++i)
    {
        gSlots[i] = TouchSlot();
        // A fresh slot has fingerId 0, so the index has to be written again after each reset.
        gSlots[i].touch.fingerId = i;
        gSlots[i].touch.phase = kTouchCanceled;
    }
}

uint32_t GetInputFrameCount()
{
    return gInputFrame;
}

namespace
{
// A reset forgets the last reading too: the next one has no predecessor.
void ResetAccelerometer()
{
    ClearAccelerationQueue();
    gLastAccelerationTime = 0.0;
}
} // namespace

void InitPlatformInput()
{
    gInputFrame = 1;
    ResetTouches();
    ResetAccelerometer();
}

void ShutdownPlatformInput()
{
    ResetTouches();
    ResetAccelerometer();
    if (AreDeviceOrientationNotificationsRunning())
        EndDeviceOrientationNotifications();
}

void SetTouchContentScale(float scale)
{
    gContentScale = scale;
}

float GetTouchContentScale()
{
    return gContentScale;
}

Vector2f ViewToScreenPoint(float x, float y)
{
    // With height 960, y 100 becomes 860. Without a screen manager the height is 0 and y is merely
    // negated. The scale must already be applied.
    const ScreenManager* screen = GetScreenManagerPtr();
    const float height = screen ? static_cast<float>(screen->GetHeight()) : 0.0f;
    return Vector2f(x, height - y);
}

void PushAccelerationSample(float x, float y, float z, double timestamp)
{
    // Only the queue and the last reading are cleared here; the last time survives, so deltaTime
    // spans frames. Samples at 2.0 and 2.25 give 0.25, and the first after a reset gives 0.
    if (gLastAccelerationFrame != gInputFrame)
        ClearAccelerationQueue();
    const float dt =
        gLastAccelerationTime > 0.0 ? static_cast<float>(timestamp - gLastAccelerationTime) : 0.0f;
    gAccelerationEvents.push_back({x, y, z, dt});
    gLastAcceleration[0] = x;
    gLastAcceleration[1] = y;
    gLastAcceleration[2] = z;
    gLastAccelerationTime = timestamp;
    gLastAccelerationFrame = gInputFrame;
}

void ClearAccelerationQueue()
{
    gAccelerationEvents.clear();
    gLastAcceleration[0] = gLastAcceleration[1] = gLastAcceleration[2] = 0.0f;
}

const std::vector<AccelerationEvent>& GetAccelerationEvents()
{
    // Refers to the live queue, which later samples extend or empty; copy it to keep the readings.
    return gAccelerationEvents;
}

Vector2f GetLastAccelerationXY()
{
    return Vector2f(gLastAcceleration[0], gLastAcceleration[1]);
}

float GetLastAccelerationZ()
{
    return gLastAcceleration[2];
}

void StartGyroscope()
{
    gGyroscopeAttemptFailed = true;
}

void UpdateGyroscope()
{
    gMotion = MotionRecord();
}

const MotionRecord& GetMotionRecord()
{
    return gMotion;
}

void UpdateInputFromTouches()
{
    UpdateGyroscope();
    AgeTouches();
}

namespace
{
// Finger IDs are the slot indexes even before the first InitPlatformInput.
const bool gSlotsReady = (ResetTouches(), true);
} // namespace

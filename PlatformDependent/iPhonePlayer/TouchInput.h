#pragma once
// The device's raw input between frames: a table of 16 touch slots filled by
// touch events and aged once per frame, the accelerometer readings of the
// current input frame, and the gyroscope / device-motion record.
//
// Touch events arrive through HandleTouchEvent as plain records, so a window
// layer or a replay file can feed them; a touch is identified by a non-zero
// platform identity that stays the same from its begin to its end. Positions
// handed in are view points (y down); stored positions are surface pixels
// with y growing upwards (content scale and screen height applied).
// Main thread only.
#include <cstdint>
#include <vector>

#include "Runtime/MathTypes/Vector2.h"

enum TouchPhase
{
    kTouchBegan = 0,
    kTouchMoved = 1,
    kTouchStationary = 2,
    kTouchEnded = 3,
    kTouchCanceled = 4,
};

enum
{
    kMaxTouchSlots = 16
};

// What scripts and the mouse emulation read.
struct Touch
{
    int32_t fingerId = 0;
    Vector2f position;
    Vector2f deltaPosition;
    float deltaTime = 0.0f;
    int32_t tapCount = 0;
    int32_t phase = kTouchCanceled;
};
static_assert(sizeof(Touch) == 32, "scripts read the record by layout");

// One platform touch as one event reports it.
struct ReportedTouch
{
    uintptr_t identity = 0; // non-zero
    int phase = kTouchBegan;
    Vector2f location;         // view points, y down
    Vector2f previousLocation; // view points, y down
    double timestamp = 0.0;    // seconds
    int tapCount = 0;
};

// changed: the touches this event reports, in the platform's order;
// allTouches: the identities of every touch the platform still tracks.
void HandleTouchEvent(const std::vector<ReportedTouch>& changed, const std::vector<uintptr_t>& allTouches);

// Once per frame: shows deferred end phases, makes touches without events
// stationary, advances the input frame and emulates the mouse.
void AgeTouches();

// Touches updated since the previous input step (including by its ageing).
int GetTouchCount();
// The n-th of those touches; false when there are fewer.
bool GetTouch(int n, Touch& out);
// Touches whose phase is neither ended nor cancelled, whatever their age.
int GetFingerDownCount();
void ResetTouches();
uint32_t GetInputFrameCount();

// Frame counter 1, empty touch table, empty accelerometer queue.
void InitPlatformInput();
void ShutdownPlatformInput();

// The surface's pixels per view point (1 until the GL view says otherwise).
void SetTouchContentScale(float scale);
float GetTouchContentScale();
// View pixels to surface pixels with y up, against the screen manager's height.
Vector2f ViewToScreenPoint(float x, float y);

struct AccelerationEvent
{
    float x, y, z;
    float deltaTime;
};

void PushAccelerationSample(float x, float y, float z, double timestamp);
void ClearAccelerationQueue();
// Only the readings of the current input frame.
const std::vector<AccelerationEvent>& GetAccelerationEvents();
Vector2f GetLastAccelerationXY();
float GetLastAccelerationZ();

struct MotionRecord
{
    float gyroRotationRate[3] = {0, 0, 0};
    float gravity[3] = {0, 0, 0};
    float rotationRate[3] = {0, 0, 0};
    float userAcceleration[3] = {0, 0, 0};
    float attitude[4] = {0, 0, 0, 1};
};

// No motion service exists on this build: marks the attempt failed, so the
// record keeps zero rates and the identity attitude.
void StartGyroscope();
void UpdateGyroscope();
const MotionRecord& GetMotionRecord();

// The shell's input step before each PlayerLoop call: gyroscope copy, touch
// ageing and mouse emulation.
void UpdateInputFromTouches();

#pragma once
// The mouse the engine's mouse API and the GUI expect, made from the touch
// table once per frame: one, two or three fingers hold mouse buttons 0, 1
// and 2 (key codes 323 to 325), the average of the current touches is the
// mouse position, and down, up, drag and move events go to the GUI through
// the installed sink. The state lives for the whole process: the first touch
// reports a movement from (0, 0). Main thread only.
#include "Runtime/MathTypes/Vector2.h"

enum MouseEventType
{
    kMouseDown = 0,
    kMouseUp = 1,
    kMouseMove = 2,
    kMouseDrag = 3,
};

// The fields of the GUI's input event that the emulation fills; position has
// y growing downwards.
struct EmulatedMouseEvent
{
    int type = kMouseMove;
    Vector2f position;
    int button = 0;
    float pressure = 0.0f;
    int clickCount = 0;
};

// Down, up and drag events are queued; a move event only replaces the GUI's
// current event (replaceCurrent true). Without a sink the events are dropped.
typedef void (*MouseEventSink)(const EmulatedMouseEvent& event, bool replaceCurrent);
void SetMouseEventSink(MouseEventSink sink);

// Called by AgeTouches after the touch table was aged; reads and writes the
// input manager (nothing happens while it does not exist).
void EmulateMouseFromTouches();

// Only for tests: the process-wide emulation state back to its start values.
void ResetMouseEmulationForTests();

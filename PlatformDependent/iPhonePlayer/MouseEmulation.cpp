/*
 * Derives mouse keys, position and movement from the touch table, writes them to the input manager
 * and then reads them back to build GUI events. Buttons follow the number of fingers down, while
 * the position averages all current touches. The finger count, position and button states kept
 * from the previous call turn these levels into changes, so the order of calls matters: keys and
 * position are written before the events are made.
 */
#include "PlatformDependent/iPhonePlayer/MouseEmulation.h"

#include <algorithm>

#include "PlatformDependent/iPhonePlayer/ScreenManager.h"
#include "PlatformDependent/iPhonePlayer/TouchInput.h"
#include "Runtime/DeviceInput/InputManager.h"

namespace
{
unsigned gPreviousFingerDownCount = 0;
Vector2f gPreviousPosition;
bool gLastButtonState[2] = {false, false};
MouseEventSink gSink = nullptr;

EmulatedMouseEvent MakeMouseEvent(const InputManager& input, int type, int button)
{
    EmulatedMouseEvent event;
    event.type = type;
    event.button = button;
    const ScreenManager* screen = GetScreenManagerPtr();
    const float height = screen ? static_cast<float>(screen->GetHeight()) : 0.0f;
    // Flips y: at height 480 a mouse y of 300 becomes 180. Without a screen manager the height is
    // 0 and y comes out negated.
    event.position = Vector2f(input.GetMousePosition().x, height - input.GetMousePosition().y);
    event.pressure = 1.0f;
    // Starting at 1 means that the release of the last finger, when no finger is down, still
    // counts one click.
    int clickCount = 1;
    const int fingers = GetFingerDownCount();
    for (int i = 0; i < fingers; ++i)
    {
        Touch touch;
        if (GetTouch(i, touch))
            clickCount = std::max(clickCount, static_cast<int>(touch.tapCount));
    }
    event.clickCount = clickCount;
    return event;
}

void Send(const EmulatedMouseEvent& event, bool replaceCurrent)
{
    if (gSink)
        gSink(event, replaceCurrent);
}

void SendMouseEvents(const InputManager& input)
{
    // The limit applies to the squared length, so a movement of 0.001 or less sends nothing.
    if (SqrMagnitude(input.GetMouseDelta()) > 0.000001f)
    {
        int type = kMouseMove;
        int button = 0;
        if (input.IsKeyHeldOrPressed(kFirstMouseButtonKeyCode))
            type = kMouseDrag;
        // Tested second, so button 1 names the drag when both buttons are held.
        if (input.IsKeyHeldOrPressed(kFirstMouseButtonKeyCode + 1))
        {
            type = kMouseDrag;
            button = 1;
        }
        Send(MakeMouseEvent(input, type, button), type == kMouseMove);
    }
    // Button 2 has no GUI events: the GUI knows only two buttons.
    for (int button = 0; button < 2; ++button)
    {
        const bool down = input.IsKeyHeldOrPressed(kFirstMouseButtonKeyCode + button);
        if (down == gLastButtonState[button])
            continue;
        Send(MakeMouseEvent(input, down ? kMouseDown : kMouseUp, button), false);
        // Recorded even without a sink, so one installed later gets no late event for a button
        // already held.
        gLastButtonState[button] = down;
    }
}
} // namespace

void SetMouseEventSink(MouseEventSink sink)
{
    gSink = sink;
}

void EmulateMouseFromTouches()
{
    InputManager* input = GetInputManager();
    if (!input)
        return;

    const unsigned fingers = static_cast<unsigned>(GetFingerDownCount());
    for (unsigned b = 0; b < 3; ++b)
    {
        // Going from three fingers to one sets key 323 again, clears 324 and 325, and touches no
        // key that was not held by a finger.
        if (fingers > b)
            input->SetKeyState(kFirstMouseButtonKeyCode + b, true);
        else if (gPreviousFingerDownCount > b)
            input->SetKeyState(kFirstMouseButtonKeyCode + b, false);
    }
    gPreviousFingerDownCount = fingers;

    // The average divides by the touch count, the buttons follow the fingers
    // down: an ended touch still pulls the position for its last frame.
    const int count = GetTouchCount();
    Vector2f sum;
    for (int i = 0; i < count; ++i)
    {
        Touch touch;
        if (GetTouch(i, touch))
            sum += touch.position;
    }
    if (count > 0)
    {
        const Vector2f position = sum * (1.0f / static_cast<float>(count));
        input->SetMousePosition(position);
        input->SetMouseDelta(
            Vector3f(position.x - gPreviousPosition.x, position.y - gPreviousPosition.y, 0.0f));
        // Kept while nothing touches the screen, so the next touch reports its movement from the
        // last touched position.
        gPreviousPosition = position;
    }
    SendMouseEvents(*input);
}

void ResetMouseEmulationForTests()
{
    gPreviousFingerDownCount = 0;
    gPreviousPosition = Vector2f();
    gLastButtonState[0] = gLastButtonState[1] = false;
}

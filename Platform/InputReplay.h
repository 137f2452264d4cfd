#pragma once
// A recorded session of device input, replayed frame by frame so that a run
// without a touch screen sees the touches, accelerometer readings and device
// orientations a player made.
//
// Text format, one event a line; blank lines and lines starting with "#" are
// ignored. Frames count the player's frames from 1 (while the player is
// paused its frames still tick and count); an event of frame n
// arrives before frame n is computed, or, for frames the shell draws without
// waiting for events (the frames of start-up and of an orientation change),
// before the first frame after them. Positions are surface pixels with y
// growing upwards from the bottom edge, as scripts read touch positions.
//
//   <frame> began|moved|ended|cancelled <finger> <x> <y>
//   <frame> accel <x> <y> <z>          acceleration in g from this frame on
//   <frame> orientation <0..6>         the device's physical orientation
//   <frame> keyboard-text <text>       the open keyboard's text becomes <text> (the
//                                      rest of the line after one space; may be empty)
//   <frame> keyboard-done              the open keyboard's Done button
//   <frame> keydown|keyup <code>       a hardware keyboard key (0 to 511; letters
//                                      have the codes of the lower-case characters)
//   <frame> link <n>                   a tap on the n-th link (from 0) of the page of
//                                      the web view last added to the application
//                                      window (a web view draws no page to tap);
//                                      nothing when there is no such link
//   <frame> close                      the window's close button (the application
//                                      terminates as when a person closes the window)
//
// Fingers are any non-negative integers; a finger that begins again after it
// ended is a new touch.
#include <string>
#include <vector>

struct InputReplayEvent
{
    enum Kind
    {
        kTouch,
        kAcceleration,
        kOrientation,
        kKeyboardText,
        kKeyboardDone,
        kKey,
        kLink,
        kClose,
    };
    int frame = 0;
    Kind kind = kTouch;
    int phase = 0; // 0 began, 1 moved, 3 ended, 4 cancelled (touch phases)
    int finger = 0;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    int orientation = 0;
    std::string text; // kKeyboardText
    int keyCode = 0;  // kKey; kLink: the link's number
    bool keyDown = false;
};

// Events in frame order (stable for events of one frame). False with the
// line number and the reason in error when a line is malformed.
bool ParseInputReplay(const std::string& text, std::vector<InputReplayEvent>& events, std::string& error);
bool LoadInputReplay(const std::string& path, std::vector<InputReplayEvent>& events, std::string& error);

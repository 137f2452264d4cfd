/*
 * Turns recorded device state into axis values, frame by frame. The setters store key changes and
 * movements, Update has each axis read them back through the manager's const queries, and EndFrame
 * drops what belongs to one frame. The calls must come in that order: with EndFrame before Update,
 * a key tapped within the frame would not reach the axes. Default axes come from a static table
 * whose button names are resolved to codes, and clearing the input state leaves the configured
 * axes in place.
 */
#include "Runtime/DeviceInput/InputManager.h"

#include <algorithm>
#include <cmath>

#include "Runtime/DeviceInput/TimeManager.h"
#include "Runtime/Serialize/TransferFunctions.h"

IMPLEMENT_CLASS(InputManager)
IMPLEMENT_OBJECT_SERIALIZE(InputManager)

namespace
{
// Guards the key sets, because the bitset's operator[] does not check its index.
bool IsValidKeyCode(int code)
{
    return code >= 0 && code < kKeyCodeCount;
}

// One row of the default table. Buttons are key names, and an empty name resolves to code 0; type
// holds an InputAxisType value.
struct DefaultAxis
{
    const char* name;
    int type;
    const char* positive;
    const char* negative;
    const char* altPositive;
    const char* altNegative;
    float gravity;
    float dead;
    float sensitivity;
    bool snap;
    bool invert;
    int axis;
};

// Names repeat on purpose of the lookup by position: "Horizontal" is row 0 for keys and row 11 for
// a joystick. A sensitivity and gravity of 1000 make a button act at once, since 0.02 s * 1000 =
// 20 is clamped to 1.
const DefaultAxis kDefaultAxes[] = {
    {"Horizontal", 0, "right", "left", "d", "a", 3, 0.001f, 3, true, false, 0},
    {"Vertical", 0, "up", "down", "w", "s", 3, 0.001f, 3, true, false, 0},
    {"Fire1", 0, "left ctrl", "", "mouse 0", "", 1000, 0.001f, 1000, false, false, 0},
    {"Fire2", 0, "left alt", "", "mouse 1", "", 1000, 0.001f, 1000, false, false, 0},
    {"Fire3", 0, "left cmd", "", "mouse 2", "", 1000, 0.001f, 1000, false, false, 0},
    {"Jump", 0, "space", "", "", "", 1000, 0.001f, 1000, false, false, 0},
    {"Mouse X", 1, "", "", "", "", 0, 0, 0.1f, false, false, 0},
    {"Mouse Y", 1, "", "", "", "", 0, 0, 0.1f, false, false, 1},
    {"Mouse ScrollWheel", 1, "", "", "", "", 0, 0, 0.1f, false, false, 2},
    {"Window Shake X", 3, "", "", "", "", 0, 0, 0.1f, false, false, 0},
    {"Window Shake Y", 3, "", "", "", "", 0, 0, 0.1f, false, false, 1},
    {"Horizontal", 2, "", "", "", "", 0, 0.19f, 1, false, false, 0},
    {"Vertical", 2, "", "", "", "", 0, 0.19f, 1, false, true, 1},
    {"Fire1", 0, "joystick button 0", "", "", "", 1000, 0.001f, 1000, false, false, 0},
    {"Fire2", 0, "joystick button 1", "", "", "", 1000, 0.001f, 1000, false, false, 0},
    {"Fire3", 0, "joystick button 2", "", "", "", 1000, 0.001f, 1000, false, false, 0},
    {"Jump", 0, "joystick button 3", "", "", "", 1000, 0.001f, 1000, false, false, 0},
};
} // namespace

// ---------------------------------------------------------------------------
// InputAxis

void InputAxis::UpdateKeyAxis(const InputManager& input, float dt)
{
    // Pressed counts as well as held, so a key that went down and up within the frame still moves
    // the axis.
    const bool positive =
        input.IsKeyHeldOrPressed(m_PositiveButton) || input.IsKeyHeldOrPressed(m_AltPositiveButton);
    const bool negative =
        input.IsKeyHeldOrPressed(m_NegativeButton) || input.IsKeyHeldOrPressed(m_AltNegativeButton);
    // Cleared before the early return: with both directions active the raw value is 0, while
    // m_Value stays where it is and gravity does not act.
    m_RawValue = 0.0f;
    if (positive && negative)
        return;
    if (positive)
    {
        // Snapping uses up this frame; movement in the new direction starts with the next one.
        if (m_Snap && m_Value < 0.0f)
            m_Value = 0.0f;
        else
        {
            // Without snap, a value on the opposite side gets gravity on top. With dt 0.02 and
            // both rates 3, -0.5 goes to -0.44 and then to -0.38.
            m_Value += dt * m_Sensitivity;
            if (m_Value < 0.0f)
                m_Value += dt * m_Gravity;
            m_Value = std::min(m_Value, 1.0f);
        }
        m_RawValue = 1.0f;
    }
    else if (negative)
    {
        if (m_Snap && m_Value > 0.0f)
            m_Value = 0.0f;
        else
        {
            m_Value -= dt * m_Sensitivity;
            if (m_Value > 0.0f)
                m_Value -= dt * m_Gravity;
            m_Value = std::max(m_Value, -1.0f);
        }
        m_RawValue = -1.0f;
    }
    else if (m_Gravity != 0.0f)
    {
        // The clamp at 0 stops an overshoot: 0.04 with a step of 0.06 ends at 0. With zero gravity
        // this branch is skipped and a released axis keeps its value.
        const float step = dt * m_Gravity;
        m_Value = m_Value > 0.0f ? std::max(m_Value - step, 0.0f) : std::min(m_Value + step, 0.0f);
    }
}

void InputAxis::Update(const InputManager& input, float dt)
{
    // The value is kept inverted between frames and accumulated un-inverted.
    if (m_Invert)
        m_Value = -m_Value;
    switch (m_Type)
    {
    case kAxisKeyOrButton:
        UpdateKeyAxis(input, dt);
        break;
    case kAxisMouseMovement:
    {
        // The delta is already the movement of a whole frame, so it is not multiplied by dt.
        const Vector3f& delta = input.GetMouseDelta();
        m_RawValue = m_Axis == 0 ? delta.x : m_Axis == 1 ? delta.y : delta.z;
        m_Value = m_RawValue * m_Sensitivity;
        break;
    }
    case kAxisJoystick:
    {
        m_RawValue = input.GetJoystickAxisValue(m_JoyNum, m_Axis);
        // Sensitivity comes first, then the clamp, then the dead zone. The rest is rescaled so the
        // output starts at 0 on the edge of the zone: 0.5 with a dead zone of 0.19 gives 0.31 /
        // 0.81, about 0.383.
        const float v = m_RawValue * m_Sensitivity;
        if (v > 1.0f)
            m_Value = 1.0f;
        else if (v < -1.0f)
            m_Value = -1.0f;
        else if (v > -m_Dead && v < m_Dead)
            m_Value = 0.0f;
        else
            m_Value = std::copysign((std::fabs(v) - m_Dead) / (1.0f - m_Dead), v);
        break;
    }
    case kAxisWindowMovement:
        m_RawValue = m_Axis == 0 ? input.GetWindowDelta().x : input.GetWindowDelta().y;
        m_Value = m_RawValue * m_Sensitivity;
        break;
    default:
        break;
    }
    if (m_Invert)
    {
        // Restores the sign that callers see, and gives the freshly read raw value the same sign.
        m_Value = -m_Value;
        m_RawValue = -m_RawValue;
    }
}

// ---------------------------------------------------------------------------
// InputManager

InputManager::InputManager(BaseAllocator* allocator, ObjectCreationMode mode)
    : GlobalGameManager(allocator, mode),
      m_JoystickValues(kMaxJoysticks, std::vector<float>(kMaxJoystickAxes, 0.0f))
{
    MakeDefaultAxes();
}

// Appends to m_Axes, so a caller that may already have axes must clear the list first. Fields
// without a table column, such as m_JoyNum, keep their InputAxis defaults.
void InputManager::MakeDefaultAxes()
{
    for (const DefaultAxis& d : kDefaultAxes)
    {
        InputAxis axis(d.name);
        axis.m_Type = d.type;
        axis.m_PositiveButton = KeyNameToCode(d.positive);
        axis.m_NegativeButton = KeyNameToCode(d.negative);
        axis.m_AltPositiveButton = KeyNameToCode(d.altPositive);
        axis.m_AltNegativeButton = KeyNameToCode(d.altNegative);
        axis.m_Gravity = d.gravity;
        axis.m_Dead = d.dead;
        axis.m_Sensitivity = d.sensitivity;
        axis.m_Snap = d.snap;
        axis.m_Invert = d.invert;
        axis.m_Axis = d.axis;
        m_Axes.push_back(axis);
    }
}

// Key sets, movements and joystick values are not touched here; ResetInput clears those.
void InputManager::Reset()
{
    Super::Reset();
    m_Axes.clear();
    m_CompositionString.clear();
    MakeDefaultAxes();
}

void InputManager::CheckConsistency()
{
    Super::CheckConsistency();
    ResetInput();
}

void InputManager::SetKeyState(int code, bool down)
{
    if (!IsValidKeyCode(code))
        return;
    // Both tests compare with the old held state, so m_Held must be updated last. A repeated press
    // sets no new pressed bit, while a press and release in one frame leave both bits set.
    if (down && !m_Held[code])
        m_Pressed[code] = true;
    if (!down && m_Held[code])
        m_Released[code] = true;
    m_Held[code] = down;
}

bool InputManager::IsKeyHeldOrPressed(int code) const
{
    return IsValidKeyCode(code) && (m_Held[code] || m_Pressed[code]);
}

bool InputManager::IsKeyPressed(int code) const
{
    return IsValidKeyCode(code) && m_Pressed[code];
}

bool InputManager::IsKeyReleased(int code) const
{
    return IsValidKeyCode(code) && m_Released[code];
}

void InputManager::Update()
{
    const TimeManager* time = GetTimeManager();
    // Without a time manager the delta is 0: key axes stop ramping, but mouse, joystick and window
    // axes still work, as they do not use it.
    const float dt = time != nullptr ? time->GetDeltaTime() : 0.0f;
    for (InputAxis& axis : m_Axes)
        axis.Update(*this, dt);
}

// Held keys and joystick values stay, since they describe a state that lasts beyond the frame.
void InputManager::EndFrame()
{
    m_Pressed.reset();
    m_Released.reset();
    m_MouseDelta = Vector3f(0.0f, 0.0f, 0.0f);
    m_WindowDelta = Vector2f(0.0f, 0.0f);
}

// A key held across this call reports no release later, because m_Held has forgotten it. The mouse
// position and the composition string are kept.
void InputManager::ResetInput()
{
    for (InputAxis& axis : m_Axes)
        axis.m_Value = axis.m_RawValue = 0.0f;
    m_Held.reset();
    m_Pressed.reset();
    m_Released.reset();
    for (std::vector<float>& joystick : m_JoystickValues)
        std::fill(joystick.begin(), joystick.end(), 0.0f);
    m_MouseDelta = Vector3f(0.0f, 0.0f, 0.0f);
    m_WindowDelta = Vector2f(0.0f, 0.0f);
}

float InputManager::GetJoystickAxisValue(unsigned joystick, unsigned axis) const
{
    // The parameters are unsigned, so a negative m_JoyNum or m_Axis arrives as a huge number and
    // is caught here too.
    if (joystick >= kMaxJoysticks || axis >= kMaxJoystickAxes)
        return 0.0f;
    return m_JoystickValues[joystick][axis];
}

void InputManager::SetJoystickAxisValue(unsigned joystick, unsigned axis, float value)
{
    if (joystick < kMaxJoysticks && axis < kMaxJoystickAxes)
        m_JoystickValues[joystick][axis] = value;
}

InputManager* GetInputManager()
{
    return dynamic_zorva_cast<InputManager>(GetGameManager(kInputManager));
}

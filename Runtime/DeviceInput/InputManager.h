#pragma once
// The input state (global manager slot 1): the configured axes with their
// per-frame values, the held / pressed-this-frame / released-this-frame key
// sets over key codes 0 to 529, the mouse position and movement, the
// joystick values, the state the GUI shares with the input layer, and the
// application's quit request.
//
// Key codes are small integers with text names (KeyCodeToName); mouse button
// b is code 323 + b. Serialized axes name their buttons by those names. Keys
// change only through SetKeyState; the pressed and released bits live until
// EndFrame. Queries outside the key range answer false.
// Main thread only.
#include <bitset>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/MathTypes/Vector2.h"
#include "Runtime/MathTypes/Vector3.h"

class InputManager;

enum
{
    kKeyCodeCount = 530,
    kFirstMouseButtonKeyCode = 323,
    kFirstJoystickButtonKeyCode = 330,
    kMaxJoysticks = 10,
    kMaxJoystickAxes = 20,
    kMaxJoystickButtons = 20,
};

enum InputAxisType
{
    kAxisKeyOrButton = 0,
    kAxisMouseMovement = 1,
    kAxisJoystick = 2,
    kAxisWindowMovement = 3,
};

// The code of a key name; 0 for a name that is not in the table (letter case counts).
int KeyNameToCode(const std::string& name);
// The name of a key code; empty for a code without a name.
std::string KeyCodeToName(int code);

class InputAxis
{
public:
    explicit InputAxis(const std::string& name = std::string()) : m_Name(name) {}
    virtual ~InputAxis() = default;

    // Once a frame with the active delta time.
    virtual void Update(const InputManager& input, float deltaTime);

    static const char* GetTypeString() { return "InputAxis"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    std::string m_Name;
    std::string m_DescriptiveName;
    std::string m_DescriptiveNegativeName;
    int m_PositiveButton = 0;
    int m_NegativeButton = 0;
    int m_AltPositiveButton = 0;
    int m_AltNegativeButton = 0;
    int m_JoyNum = 0;
    int m_Type = kAxisKeyOrButton;
    float m_Value = 0.0f;
    float m_RawValue = 0.0f;
    int m_Axis = 0;
    float m_Gravity = 0.0f;
    float m_Dead = 0.001f;
    float m_Sensitivity = 0.1f;
    bool m_Snap = false;
    bool m_Invert = false;

private:
    void UpdateKeyAxis(const InputManager& input, float deltaTime);
};

class InputManager : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(InputManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    InputManager(BaseAllocator* allocator, ObjectCreationMode mode);

    // Removes all axes, clears the composition string and makes the default axes.
    void Reset() override;
    // After a load: clears the input state. Reading ends with it.
    void CheckConsistency() override;

    void SetKeyState(int code, bool down);
    bool IsKeyHeldOrPressed(int code) const;
    bool IsKeyPressed(int code) const;
    bool IsKeyReleased(int code) const;

    // Every axis, in list order, with the time manager's active delta.
    void Update();
    // Clears the pressed and released sets and the movements.
    void EndFrame();
    // Clears every axis value, the key sets, the joystick values and the movements.
    void ResetInput();

    float GetJoystickAxisValue(unsigned joystick, unsigned axis) const;
    // What a joystick reader would store; nothing on this device feeds it.
    void SetJoystickAxisValue(unsigned joystick, unsigned axis, float value);

    const Vector3f& GetMouseDelta() const { return m_MouseDelta; }
    void SetMouseDelta(const Vector3f& delta) { m_MouseDelta = delta; }
    const Vector2f& GetMousePosition() const { return m_MousePosition; }
    void SetMousePosition(const Vector2f& position) { m_MousePosition = position; }
    const Vector2f& GetWindowDelta() const { return m_WindowDelta; }

    const std::string& GetCompositionString() const { return m_CompositionString; }
    void SetCompositionString(const std::string& text) { m_CompositionString = text; }
    const Vector2f& GetTextFieldCursorPos() const { return m_TextFieldCursorPos; }
    void SetTextFieldCursorPos(const Vector2f& position) { m_TextFieldCursorPos = position; }
    bool GetTextFieldInput() const { return m_TextFieldInput; }
    void SetTextFieldInput(bool input) { m_TextFieldInput = input; }

    bool ShouldQuit() const { return m_ShouldQuit; }
    void SetShouldQuit(bool quit) { m_ShouldQuit = quit; }

    std::vector<InputAxis>& GetAxes() { return m_Axes; }

private:
    void MakeDefaultAxes();

    std::vector<InputAxis> m_Axes;
    std::bitset<kKeyCodeCount> m_Held;
    std::bitset<kKeyCodeCount> m_Pressed;
    std::bitset<kKeyCodeCount> m_Released;
    Vector3f m_MouseDelta;
    Vector2f m_MousePosition;
    Vector2f m_WindowDelta;
    std::vector<std::vector<float>> m_JoystickValues;
    std::string m_CompositionString;
    Vector2f m_TextFieldCursorPos;
    bool m_TextFieldInput = false;
    bool m_ShouldQuit = false;
};

// Null until the manager exists.
InputManager* GetInputManager();

template <class TransferFunction> void InputAxis::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(m_DescriptiveName, "descriptiveName");
    transfer.Transfer(m_DescriptiveNegativeName, "descriptiveNegativeName");

    // Buttons travel as key names.
    struct Button
    {
        int* code;
        const char* name;
        int metaFlags;
    } buttons[] = {{&m_NegativeButton, "negativeButton", 2048},
                   {&m_PositiveButton, "positiveButton", 2048},
                   {&m_AltNegativeButton, "altNegativeButton", 0},
                   {&m_AltPositiveButton, "altPositiveButton", 0}};
    for (const Button& button : buttons)
    {
        std::string name;
        if constexpr (TransferFunction::kIsWriting)
            name = KeyCodeToName(*button.code);
        transfer.Transfer(name, button.name, button.metaFlags);
        if constexpr (TransferFunction::kIsReading)
            *button.code = KeyNameToCode(name);
    }

    transfer.Transfer(m_Gravity, "gravity");
    transfer.Transfer(m_Dead, "dead");
    transfer.Transfer(m_Sensitivity, "sensitivity", 2048);
    transfer.Transfer(m_Snap, "snap");
    transfer.Transfer(m_Invert, "invert");
    transfer.Align();
    transfer.Transfer(m_Type, "type", 2048);
    transfer.Transfer(m_Axis, "axis");
    transfer.Transfer(m_JoyNum, "joyNum");
}

template <class TransferFunction> void InputManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Axes, "m_Axes", 2048);
    if constexpr (TransferFunction::kIsReading)
        CheckConsistency();
}

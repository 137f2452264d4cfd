// Native bodies of ZorvaEngine.Input: keys and mouse buttons from the input
// manager, touches from the platform layer's touch table, and the device
// orientation. Without an input manager every key reads as up and the mouse
// sits at the origin.
#include "Platform/DeviceOrientation.h"
#include "Runtime/DeviceInput/InputManager.h"
#include "Runtime/ExportGenerated/InternalCalls.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

namespace
{
// Key 0 is "no key" and quietly reads as up; codes a script cannot name raise.
bool CheckKeyCode(int key)
{
    if (key == 0)
        return false;
    if (key < 0 || key >= kKeyCodeCount)
        RaiseZorvaException("Invalid KeyCode enum.");
    return true;
}

// Any button number is accepted; those past the key range read as up. Widened
// so that a huge number cannot overflow into a valid code.
int MouseButtonKeyCode(int button)
{
    long long code = static_cast<long long>(kFirstMouseButtonKeyCode) + button;
    return code < kKeyCodeCount ? static_cast<int>(code) : -1;
}
} // namespace

ScriptingBool Input_GetKeyInt(int key)
{
    if (!CheckKeyCode(key))
        return false;
    InputManager* input = GetInputManager();
    return input != nullptr && input->IsKeyHeldOrPressed(key);
}

ScriptingBool Input_GetKeyDownInt(int key)
{
    if (!CheckKeyCode(key))
        return false;
    InputManager* input = GetInputManager();
    return input != nullptr && input->IsKeyPressed(key);
}

ScriptingBool Input_GetMouseButton(int button)
{
    InputManager* input = GetInputManager();
    return input != nullptr && input->IsKeyHeldOrPressed(MouseButtonKeyCode(button));
}

ScriptingBool Input_GetMouseButtonDown(int button)
{
    InputManager* input = GetInputManager();
    return input != nullptr && input->IsKeyPressed(MouseButtonKeyCode(button));
}

ScriptingBool Input_GetMouseButtonUp(int button)
{
    InputManager* input = GetInputManager();
    return input != nullptr && input->IsKeyReleased(MouseButtonKeyCode(button));
}

void Input_INTERNAL_get_mousePosition(Vector3f* value)
{
    InputManager* input = GetInputManager();
    Vector2f position = input != nullptr ? input->GetMousePosition() : Vector2f();
    *value = Vector3f(position.x, position.y, 0.0f);
}

int Input_get_touchCount()
{
    return GetTouchCount();
}

Touch Input_GetTouch(int index)
{
    if (index < 0 || index >= GetTouchCount())
        RaiseZorvaException("Index out of bounds.");
    Touch touch;
    if (!GetTouch(index, touch))
        RaiseZorvaException("Internal error.");
    return touch;
}

int Input_get_deviceOrientation()
{
    if (!AreDeviceOrientationNotificationsRunning())
        BeginDeviceOrientationNotifications();
    return GetDeviceOrientation();
}

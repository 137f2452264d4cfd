// Native bodies of ZorvaEngine.iPhoneKeyboard and ZorvaEngine.iPhoneSettings.
// The managed keyboard keeps its native record's address in its first field.
#include "PlatformDependent/iPhonePlayer/iPhoneKeyboard.h"
#include "Runtime/ExportGenerated/InternalCalls.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Utilities/DeviceInfo.h"

namespace
{
// Returns a reference to the field inside the managed object, so that assigning to it changes what
// the object stores. A null self raises, while a null record is a normal result that callers
// handle.
KeyboardOnScreen*& RecordOf(MonoObject* self)
{
    if (self == nullptr)
        RaiseNullExceptionObject(nullptr);
    return ManagedFirstField<KeyboardOnScreen*>(self);
}

// The orientation values of the autorotation table.
enum
{
    // These numbers are handed to SetKeyboardAutorotation as they are, so renumbering them would
    // switch the wrong orientation.
    kPortrait = 1,
    kPortraitUpsideDown = 2,
    kLandscapeLeft = 3,
    kLandscapeRight = 4,
};
} // namespace

void iPhoneKeyboard_set_autorotateToPortrait(ScriptingBool value)
{
    SetKeyboardAutorotation(kPortrait, value != 0);
}

void iPhoneKeyboard_set_autorotateToPortraitUpsideDown(ScriptingBool value)
{
    SetKeyboardAutorotation(kPortraitUpsideDown, value != 0);
}

void iPhoneKeyboard_set_autorotateToLandscapeLeft(ScriptingBool value)
{
    SetKeyboardAutorotation(kLandscapeLeft, value != 0);
}

void iPhoneKeyboard_set_autorotateToLandscapeRight(ScriptingBool value)
{
    SetKeyboardAutorotation(kLandscapeRight, value != 0);
}

void iPhoneKeyboard_iPhoneKeyboard_InternalConstructorHelper(MonoObject* self,
                                                             KeyboardConstructorArguments* arguments)
{
    KeyboardOnScreen*& record = RecordOf(self);
    // A second construction of the same object replaces its record instead of leaking it.
    delete record;
    // Cleared before the new record is built: if building it fails, the field must not keep the
    // freed address, which Destroy would delete a second time.
    record = nullptr;
    record = new KeyboardOnScreen(MonoStringToStdString(arguments->text),
                                  static_cast<int>(arguments->keyboardType), arguments->autocorrection != 0,
                                  arguments->multiline != 0, arguments->secure != 0, arguments->alert != 0,
                                  MonoStringToStdString(arguments->textPlaceholder));
}

MonoString* iPhoneKeyboard_get_text(MonoObject* self)
{
    KeyboardOnScreen* record = RecordOf(self);
    // A keyboard without a record, as after Destroy, reads as empty text.
    if (record == nullptr)
        return NewMonoStringOrEmpty("");
    return NewMonoStringOrEmpty(GetKeyboardText(*record).c_str());
}

ScriptingBool iPhoneKeyboard_get_done(MonoObject* self)
{
    KeyboardOnScreen* record = RecordOf(self);
    // IsKeyboardDone takes no record, so the answer is not specific to this object. Without a
    // record the keyboard reads as not done.
    return record != nullptr && IsKeyboardDone();
}

void iPhoneKeyboard_Destroy(MonoObject* self)
{
    // Tested here because RecordOf would raise on null.
    if (self == nullptr)
        return;
    KeyboardOnScreen*& record = RecordOf(self);
    delete record;
    // Clearing the field makes a repeated Destroy harmless, since deleting null does nothing.
    record = nullptr;
}

SInt32 iPhoneSettings_get_generation()
{
    return GetDeviceGeneration();
}

#pragma once
// The platform side of the scripts' on-screen keyboard: one process-wide
// keyboard delegate owning a single-line text field in a toolbar and a
// multi-line text view above its own toolbar. Scripts open it, poll whether
// editing is done and read the text; the shell feeds it the platform's text
// input and keyboard show/hide events and hides its views while rotating.
#include <string>

// The native object behind one script keyboard.
struct KeyboardOnScreen
{
    // Stores the settings, creates the delegate if needed, makes the initial
    // text the delegate's text and opens the keyboard.
    KeyboardOnScreen(const std::string& text, int keyboardType, bool autocorrection, bool multiline, bool secure,
                     bool alert, const std::string& textPlaceholder);

    int keyboardType;
    std::string placeholder;
    bool autocorrection;
    bool multiline;
    bool secure;
    bool alert;
};

void CreateKeyboardDelegate();
void OpenKeyboard(int keyboardType, bool autocorrection, bool multiline, bool secure, bool alert,
                  const std::string& textPlaceholder);
void HideKeyboard();
// Level loading closes an open keyboard.
void CloseKeyboard();

// The editor's current text while editing, the entered text after.
std::string GetKeyboardText(const KeyboardOnScreen& keyboard);
bool IsKeyboardDone();
bool IsKeyboardVisible();

// Around an orientation change.
void HideKeyboardViews();
void ShowKeyboardViews();

// Orientation 1 to 4; kept per orientation.
void SetKeyboardAutorotation(int orientation, bool allowed);

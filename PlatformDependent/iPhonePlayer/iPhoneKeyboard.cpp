/*
 * Keeps the state of the on-screen keyboard in a single delegate, created on first use, and takes
 * it through opening, editing and hiding. OpenKeyboard picks the editor and toolbar, copies in the
 * delegate's text and starts text input; the input callbacks then change that editor, while show
 * and hide events place or hide the views. HideKeyboard ends the cycle by setting done. inputView
 * and toolbar stay set after hiding, so active, visible and firstResponder tell whether a keyboard
 * is in use.
 */
#include "PlatformDependent/iPhonePlayer/iPhoneKeyboard.h"

#include <memory>

#include "Platform/Application.h"

namespace
{
struct Frame
{
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
};

// The platform views the delegate owns, reduced to what the keyboard uses.
struct EditorView
{
    Frame frame;
    bool hidden = false;
    bool inSuperview = false;
    bool hasText = false;
    std::string text;
    std::string placeholder;
    int keyboardType = 0;
    int autocorrectionType = 0;
    bool secureTextEntry = false;
    int keyboardAppearance = 0;
    int returnKeyType = 0;
};

const float kToolbarHeight = 48.0f;
const float kMultilineEditorHeight = 100.0f;
// The Done button and the toolbar's margins beside the single-line field.
const float kFieldDoneButtonWidth = 50.0f;
const float kFieldMargins = 36.0f;

// Takes the platform's text input for whichever editor inputView points to. inputView and toolbar
// point at members of this object, and OpenKeyboard sets both together.
class KeyboardDelegate : public TextInputHandler
{
public:
    KeyboardDelegate()
    {
        textView.frame = {0.0f, 480.0f, 480.0f, 30.0f};
        textView.hidden = true;
        viewToolbar.frame = {0.0f, 160.0f, 320.0f, 64.0f};
        viewToolbar.hidden = true;
        textField.frame = {0.0f, 0.0f, 480.0f, 30.0f};
        fieldToolbar.frame = {0.0f, 160.0f, 320.0f, 64.0f};
        fieldToolbar.hidden = true;
        SetTextInputHandler(this);
    }
    // Unregisters, so that no input event reaches a destroyed delegate.
    ~KeyboardDelegate() override { SetTextInputHandler(nullptr); }

    void BecomeFirstResponder()
    {
        firstResponder = true;
        StartTextInput();
    }
    void ResignFirstResponder()
    {
        firstResponder = false;
        StopTextInput();
    }

    // The text field's return key and both Done buttons end editing alike.
    void EditingDone()
    {
        // HideKeyboard does not copy the editor's text, so it is stored here first; a later
        // OpenKeyboard starts from it unless new text was set.
        if (inputView != nullptr)
            text = inputView->text;
        HideKeyboard();
    }

    void InsertText(const std::string& utf8) override
    {
        // Input that arrives after resigning is dropped, so the entered text stays as it was.
        if (firstResponder && inputView != nullptr)
            inputView->text += utf8;
    }
    void DeleteBackward() override
    {
        if (!firstResponder || inputView == nullptr || inputView->text.empty())
            return;
        std::string& edited = inputView->text;
        size_t end = edited.size() - 1;
        // Continuation bytes have 10 as their top two bits. For "a" followed by the bytes C3 A9,
        // end moves from 2 to 1 and the erase leaves "a".
        while (end > 0 && (static_cast<unsigned char>(edited[end]) & 0xC0) == 0x80)
            --end; // back to the first byte of the last UTF-8 character
        edited.erase(end);
    }
    void InsertReturn() override
    {
        if (firstResponder)
            EditingDone();
    }
    void ReplaceText(const std::string& utf8) override
    {
        if (firstResponder && inputView != nullptr)
            inputView->text = utf8;
    }
    void KeyboardDidShow(float x, float y, float width, float height) override;
    void KeyboardWillHide() override;

    std::string text;
    EditorView textView;
    EditorView textField;
    EditorView* inputView = nullptr;
    EditorView viewToolbar;
    EditorView fieldToolbar;
    EditorView* toolbar = nullptr;
    bool multiline = false;
    bool active = false;
    bool done = false;
    bool visible = false;
    bool firstResponder = false;
};

std::unique_ptr<KeyboardDelegate> gDelegate;
Frame gKeyboardArea;
bool gAutorotation[5] = {false, true, true, true, true};

void KeyboardDelegate::KeyboardDidShow(float x, float y, float width, float height)
{
    // Nothing has been opened yet, so toolbar is null as well.
    if (inputView == nullptr)
        return;
    gKeyboardArea = {x, y, width, height};
    const float top = y;
    if (multiline)
    {
        toolbar->frame = {0.0f, top - kToolbarHeight, width, kToolbarHeight};
        // With the keyboard's top at 264, the toolbar starts at 216 and the editor at 116, so the
        // three stack without a gap.
        inputView->frame = {0.0f, top - kToolbarHeight - kMultilineEditorHeight, width,
                            kMultilineEditorHeight};
        inputView->hidden = false;
    }
    else
    {
        // The application frame is the whole screen here (no status bar), so
        // the toolbar sits right on the keyboard.
        toolbar->frame = {0.0f, top - kToolbarHeight, width, kToolbarHeight};
        // A keyboard width of 320 leaves 320 - 36 - 50 = 234 for the field.
        inputView->frame.width = width - kFieldMargins - kFieldDoneButtonWidth;
    }
    toolbar->hidden = false;
    active = true;
    visible = true;
}

// HideKeyboard calls this too, so a platform hide event may come on top of it; a second run gives
// the same state. done is left alone here: a hide event by itself does not end the editing.
void KeyboardDelegate::KeyboardWillHide()
{
    gKeyboardArea = Frame();
    if (inputView == nullptr)
        return;
    toolbar->hidden = true;
    active = false;
    visible = false;
}

void Configure(EditorView& editor, int keyboardType, bool autocorrection, bool secure, bool alert)
{
    // Types outside 0 to 7 fall back to 0, so 9 becomes 0.
    editor.keyboardType = keyboardType >= 0 && keyboardType <= 7 ? keyboardType : 0;
    // The sense is inverted: 0 stands for allowed and 1 for switched off.
    editor.autocorrectionType = autocorrection ? 0 : 1;
    editor.secureTextEntry = secure;
    editor.keyboardAppearance = alert ? 1 : 0;
}
} // namespace

KeyboardOnScreen::KeyboardOnScreen(const std::string& text, int keyboardType_, bool autocorrection_,
                                   bool multiline_, bool secure_, bool alert_,
                                   const std::string& textPlaceholder)
    : keyboardType(keyboardType_), placeholder(textPlaceholder), autocorrection(autocorrection_),
      multiline(multiline_), secure(secure_), alert(alert_)
{
    // The text must be in the delegate before OpenKeyboard runs, which copies it into the editor.
    CreateKeyboardDelegate();
    gDelegate->text = text;
    OpenKeyboard(keyboardType, autocorrection, multiline, secure, alert, placeholder);
}

void CreateKeyboardDelegate()
{
    if (!gDelegate)
        gDelegate = std::make_unique<KeyboardDelegate>();
}

void OpenKeyboard(int keyboardType, bool autocorrection, bool multiline, bool secure, bool alert,
                  const std::string& textPlaceholder)
{
    CreateKeyboardDelegate();
    KeyboardDelegate& delegate = *gDelegate;
    // The old keyboard has to go before multiline and toolbar change, because HideKeyboard uses
    // them to find the views to detach.
    if (delegate.active)
        HideKeyboard();
    delegate.multiline = multiline;
    EditorView& editor = multiline ? delegate.textView : delegate.textField;
    if (!multiline)
    {
        editor.placeholder = textPlaceholder;
        editor.returnKeyType = 0;
    }
    editor.text = delegate.text;
    editor.hasText = true;
    Configure(editor, keyboardType, autocorrection, secure, alert);
    delegate.inputView = &editor;
    delegate.toolbar = multiline ? &delegate.viewToolbar : &delegate.fieldToolbar;
    if (multiline)
        editor.inSuperview = true;
    delegate.toolbar->inSuperview = true;
    delegate.BecomeFirstResponder();
    // Reset after the HideKeyboard above, which sets done to true.
    delegate.done = false;
    // Set without waiting for the show event, so that a second open arriving before it still hides
    // the first keyboard.
    delegate.active = true;
}

// Sets done even when no keyboard was open, provided the delegate exists. The editor keeps its
// text, so GetKeyboardText still finds it afterwards.
void HideKeyboard()
{
    if (!gDelegate)
        return;
    KeyboardDelegate& delegate = *gDelegate;
    delegate.KeyboardWillHide();
    delegate.ResignFirstResponder();
    // The single-line field goes with its toolbar, so only the multi-line editor is detached on
    // its own.
    if (delegate.multiline && delegate.inputView != nullptr)
        delegate.inputView->inSuperview = false;
    if (delegate.toolbar != nullptr)
        delegate.toolbar->inSuperview = false;
    delegate.done = true;
}

void CloseKeyboard()
{
    if (gDelegate)
        HideKeyboard();
}

std::string GetKeyboardText(const KeyboardOnScreen& keyboard)
{
    if (!gDelegate)
        return std::string();
    KeyboardDelegate& delegate = *gDelegate;
    const EditorView& editor = keyboard.multiline ? delegate.textView : delegate.textField;
    // hasText turns true when an editor is first opened and stays so; until then the delegate's
    // own text is the answer.
    if (editor.hasText)
        delegate.text = editor.text;
    return delegate.text;
}

bool IsKeyboardDone()
{
    return gDelegate && gDelegate->done;
}

bool IsKeyboardVisible()
{
    return gDelegate && gDelegate->visible;
}

// visible stays true while the views are hidden, which is how ShowKeyboardViews knows that it has
// something to bring back.
void HideKeyboardViews()
{
    if (!gDelegate || !gDelegate->visible)
        return;
    KeyboardDelegate& delegate = *gDelegate;
    if (delegate.multiline && delegate.inputView != nullptr)
        delegate.inputView->hidden = true;
    if (delegate.toolbar != nullptr)
        delegate.toolbar->hidden = true;
}

void ShowKeyboardViews()
{
    if (!gDelegate || !gDelegate->visible)
        return;
    KeyboardDelegate& delegate = *gDelegate;
    if (delegate.multiline && delegate.inputView != nullptr)
        delegate.inputView->hidden = false;
    if (delegate.toolbar != nullptr)
        delegate.toolbar->hidden = false;
    // Resigning and taking the keyboard again makes it follow the new orientation.
    delegate.ResignFirstResponder();
    delegate.BecomeFirstResponder();
}

void SetKeyboardAutorotation(int orientation, bool allowed)
{
    // Other values are ignored, which keeps the index inside the array and entry 0 unchanged.
    if (orientation >= 1 && orientation <= 4)
        gAutorotation[orientation] = allowed;
}

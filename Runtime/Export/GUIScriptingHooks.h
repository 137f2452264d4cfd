#pragma once
// What the immediate-mode GUI bindings need of the GUI subsystem.
//
// The bindings own the plain data that scripts read and write through them:
// the process-wide GUI state (depth, enabled flag, tints, keyboard owner and
// direction, mouse flags, default font), the native style record, the clip
// stack (GUIClipStack.h) and the control-ID lists. Everything that draws,
// measures text or sets up the graphics device belongs to the GUI subsystem,
// which installs GUIScriptingHooks when it starts. Until then a draw does
// nothing, a measure answers zero and the clip stack only keeps its numbers.
// Main thread only.
#include "Runtime/MathTypes/Color.h"
#include "Runtime/MathTypes/Rect.h"
#include "Runtime/MathTypes/Vector2.h"
#include "Runtime/Mono/GUIIDList.h"
#include "Runtime/Utilities/BaseTypes.h"
#include "Runtime/Utilities/Utf16Text.h"

class Object;
class GUIClipStack;

// The data block of a managed "Event": the same bytes in the same order.
struct GUIEventRecord
{
    SInt32 type;
    Vector2f mousePosition;
    Vector2f delta;
    SInt32 button;
    SInt32 modifiers;
    float pressure;
    SInt32 clickCount;
    UInt16 character;
    SInt16 keyCode;
    char* commandName;
};

enum GUIEventType
{
    kGUIEventMouseDown = 0,
    kGUIEventMouseUp = 1,
    kGUIEventMouseMove = 2,
    kGUIEventMouseDrag = 3,
    kGUIEventKeyDown = 4,
    kGUIEventKeyUp = 5,
    kGUIEventScrollWheel = 6,
    kGUIEventRepaint = 7,
    kGUIEventLayout = 8,
    kGUIEventDragUpdated = 9,
    kGUIEventDragPerform = 10,
    kGUIEventIgnore = 11,
    kGUIEventUsed = 12,
};
// The managed enumeration's name of an event type; "" for an unknown value.
const char* GetGUIEventTypeName(int type);

// One interaction state of a style: a background texture (instance ID, 0 for
// none) and a text colour.
struct GUIStyleStateRecord
{
    SInt32 background;
    ColorRGBAf textColor;
};

struct GUIEdgeOffsetsRecord
{
    SInt32 left;
    SInt32 right;
    SInt32 top;
    SInt32 bottom;
};

// The native record of one managed GUIStyle.
struct GUIStyleRecord
{
    enum
    {
        kStateCount = 8
    };
    GUIStyleRecord();

    // normal, hover, active, focused, onNormal, onHover, onActive, onFocused
    GUIStyleStateRecord states[kStateCount];
    GUIEdgeOffsetsRecord border;
    GUIEdgeOffsetsRecord margin;
    GUIEdgeOffsetsRecord padding;
    GUIEdgeOffsetsRecord overflow;
    SInt32 font; // instance ID, 0 for the default font
    // The twelve layout settings, in slot order.
    SInt32 alignment;
    SInt32 wordWrap; // 0 or 1
    SInt32 clipping;
    SInt32 imagePosition;
    Vector2f contentOffset;
    Vector2f clipOffset;
    float fixedWidth;
    float fixedHeight;
    SInt32 fontSize;
    SInt32 fontStyle;
};

// The flags that choose one of the style's states.
struct GUIStyleDrawFlags
{
    bool isHover;
    bool isActive;
    bool on;
    bool hasKeyboardFocus;
};

// The GUI state that GUI and GUIUtility read and write.
struct GUIScriptingState
{
    int depth = 0;
    bool enabled = true;
    ColorRGBAf color = ColorRGBAf(1, 1, 1, 1);
    ColorRGBAf backgroundColor = ColorRGBAf(1, 1, 1, 1);
    ColorRGBAf contentColor = ColorRGBAf(1, 1, 1, 1);
    SInt32 keyboardScriptInstanceID = 0;
    // The script whose OnGUI runs; 0 outside a GUI pass. Set by the GUI manager.
    SInt32 currentScriptInstanceID = 0;
    int keyboardDirection = 0;
    bool mouseUsed = false;
    // Set by the GUI manager while the mouse-used flag may change.
    bool mouseUsedGuard = false;
    bool didGUIWindowsEatLastEvent = false;
    bool hasKeyboardControl = false;
    float cursorFlashOffset = 0.0f;
    // The managed window ID list, a runtime handle; 0 for none. Set by the GUI manager.
    UInt32 windowIDListHandle = 0;
    SInt32 defaultFont = 0;
    SInt32 blitMaterial = 0;
    SInt32 blendMaterial = 0;
};
GUIScriptingState& GetGUIScriptingState();

// The built-in skin of a skin mode (0 to 2) for hosts without the built-in
// resources file (benchmarks); a pass installs it when its skin is missing.
void SetBuiltinGUISkin(int skinNumber, SInt32 instanceID);
// The native half of a GUI pass's closing, as GUIUtility's own closing does it: the ID list's reset (a
// GUIIDList), the clip stack's end for the shown event kind, the exit.
void CloseGUIPassNatively(void* idList, int eventType);

// Installed by the GUI subsystem; a null entry does nothing (measures answer zero).
struct GUIScriptingHooks
{
    void (*initializeGUIClipTexture)() = nullptr;
    void (*drawStyle)(const GUIStyleRecord& style, const Rectf& position, const Utf16Text& text,
                      Object* image, const GUIStyleDrawFlags& flags) = nullptr;
    void (*drawStyleWithTextSelection)(const GUIStyleRecord& style, const Rectf& position,
                                       const Utf16Text& text, Object* image, const GUIStyleDrawFlags& flags,
                                       bool drawAsComposition, int firstSelected, int lastSelected,
                                       const ColorRGBAf& cursorColor,
                                       const ColorRGBAf& selectionColor) = nullptr;
    void (*drawCursor)(const GUIStyleRecord& style, const Rectf& position, const Utf16Text& text,
                       Object* image, int index, const ColorRGBAf& cursorColor) = nullptr;
    Vector2f (*calcSize)(const GUIStyleRecord& style, const Utf16Text& text, Object* image) = nullptr;
    Vector2f (*getCursorPixelPosition)(const GUIStyleRecord& style, const Rectf& position,
                                       const Utf16Text& text, Object* image, int index) = nullptr;
    int (*getCursorStringIndex)(const GUIStyleRecord& style, const Rectf& position, const Utf16Text& text,
                                Object* image, const Vector2f& pixelPosition) = nullptr;
    float (*getLineHeight)(const GUIStyleRecord& style) = nullptr;
    // The projection and clip set-up of a repaint pass for the clip stack's top entry.
    void (*applyRepaintClip)(const GUIClipStack& stack) = nullptr;
};
GUIScriptingHooks& GetGUIScriptingHooks();


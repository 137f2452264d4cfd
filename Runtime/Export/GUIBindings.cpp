// Native bodies of ZorvaEngine.GUI, GUIClip, GUISettings, GUIStyle, GUIUtility
// and IDList, and the GUI state they share.
#include <cstdlib>
#include <type_traits>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/InstanceID.h"
#include "Runtime/DeviceInput/InputManager.h"
#include "Runtime/Export/GUIClipStack.h"
#include "Runtime/Export/GUIScriptingHooks.h"
#include "Runtime/ExportGenerated/InternalCalls.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Mono/MonoExceptionLog.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ManagedWrappers.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Utilities/DeviceInfo.h"

namespace
{
// Shared built-in objects carry this object-flag value.
const int kBuiltinObjectFlags = 13;

// The record lies inside the managed event, starting at its first field, so the reference gives
// the clip stack the script's own event and not a copy. A null event raises, and the code after
// relies on the raise not returning.
GUIEventRecord& EventOf(MonoObject* event)
{
    if (event == nullptr)
        RaiseNullExceptionObject(nullptr);
    return ManagedFirstField<GUIEventRecord>(event);
}

// A managed string's characters, borrowed for the call.
Utf16Text TextOf(MonoString* text)
{
    // A null string becomes a null pointer with length 0, so the hooks must go by the length. For
    // other strings the pointer leads into the managed object: it must not be kept beyond the
    // call.
    if (text == nullptr)
        return Utf16Text(nullptr, 0);
    return Utf16Text(mono_string_chars(text), mono_string_length(text));
}

// An image that is null, resolves to no object or is not a texture gives null instead of raising,
// so a style is still drawn with its text alone.
Object* TextureOf(MonoObject* image)
{
    Object* object = ManagedWrapperToObject(image);
    return object != nullptr && IsObjectDerivedFrom(object, ClassID_Texture) ? object : nullptr;
}

// The target is the native address the managed style holds. It is null before GUIStyle_Init and
// after GUIStyle_Cleanup, and both cases raise here. Nothing else about the address is checked.
GUIStyleRecord& StyleOf(void* target)
{
    if (target == nullptr)
        RaiseNullExceptionObject(nullptr);
    return *static_cast<GUIStyleRecord*>(target);
}

// The operation is the name that opens the error text, for example "ResetIDx accessing GUI state
// from destroyed monobehaviour". A null list is taken as the sign that its behaviour is gone.
GUIIDList& IDListOf(void* list, const char* operation)
{
    if (list == nullptr)
        RaiseNullException("%s accessing GUI state from destroyed monobehaviour", operation);
    return *static_cast<GUIIDList*>(list);
}

// Looks the field up by name on the object's class at each call. A null object or an unknown name
// gives the value-initialized T, so a renamed managed field goes unnoticed here. T must have the
// layout of the managed field, because its bytes are copied straight into value.
template <class T> T ReadField(MonoObject* object, const char* name)
{
    T value{};
    if (object == nullptr)
        return value;
    if (MonoClassField* field = mono_class_get_field_from_name(mono_object_get_class(object), name))
        mono_field_get_value(object, field, &value);
    return value;
}

// The referenced object is not looked up: its ID is taken from the managed side, and 0 stands for
// an empty field.
SInt32 InstanceIDOfField(MonoObject* object, const char* name)
{
    MonoObject* value = ReadField<MonoObject*>(object, name);
    return value != nullptr ? GetManagedInstanceID(value) : 0;
}

// A style without this offsets object ends up with four zeros, because ReadField accepts a null
// object. The values of an earlier read are overwritten either way.
void ReadEdgeOffsets(MonoObject* style, const char* name, GUIEdgeOffsetsRecord& out)
{
    MonoObject* offsets = ReadField<MonoObject*>(style, name);
    out.left = ReadField<SInt32>(offsets, "m_Left");
    out.right = ReadField<SInt32>(offsets, "m_Right");
    out.top = ReadField<SInt32>(offsets, "m_Top");
    out.bottom = ReadField<SInt32>(offsets, "m_Bottom");
}

// A material made once from a built-in shader and kept by instance ID.
MonoObject* BuiltinGUIMaterial(SInt32& instanceID, const char* shaderName)
{
    // The caller's slot is the cache. Once the material it names is gone the lookup fails, and the
    // rest of the function makes a new one and stores its ID.
    if (Object* existing = InstanceIDToObject(instanceID))
        return ScriptingWrapperFor(existing);
    // Cleared before anything can fail, so that an early return leaves no stale ID and the next
    // call tries again.
    instanceID = 0;
    Shader* shader =
        dynamic_zorva_cast<Shader>(GetBuiltinResourceManager().GetResource(ClassID_Shader, shaderName));
    if (shader == nullptr)
        return nullptr;
    // The clip texture is set up before the material exists, and only on the path that makes one:
    // a cached material returns above without reaching this.
    if (GUIScriptingHooks& hooks = GetGUIScriptingHooks(); hooks.initializeGUIClipTexture != nullptr)
        hooks.initializeGUIClipTexture();
    Zorva::Material* material = Zorva::Material::CreateMaterial(*shader, kBuiltinObjectFlags);
    if (material == nullptr)
        return nullptr;
    instanceID = material->GetInstanceID();
    return ScriptingWrapperFor(material);
}

// Only entry 0 of the built-in skin table is ever filled; zeroed before any code runs.
SInt32 gBuiltinSkins[3];
} // namespace

void SetBuiltinGUISkin(int skinNumber, SInt32 instanceID)
{
    // Numbers outside 0 to 2 are ignored. Setting the skin already stored also returns here, which
    // spares the passes a needless reload.
    if (skinNumber < 0 || skinNumber >= 3 || gBuiltinSkins[skinNumber] == instanceID)
        return;
    // Stored before the scripts are told to forget their skin, so that a pass loading again
    // through GUIUtility_Internal_LoadSkin finds the new ID.
    gBuiltinSkins[skinNumber] = instanceID;
    // The passes keep the skin they last loaded while it lives: they load the new one.
    if (MonoManager* manager = GetMonoManagerPtr())
        if (MonoMethod* forget = manager->FindEngineMethod("GUIUtility", "Internal_ForgetPassSkin"))
            InvokeStaticMethod(forget, nullptr);
}

GUIStyleRecord::GUIStyleRecord()
    : border(), margin(), padding(), overflow(), font(0), alignment(0), wordWrap(0), clipping(0),
      imagePosition(0), fixedWidth(0.0f), fixedHeight(0.0f), fontSize(0), fontStyle(0)
{
    // A fresh state has no background and opaque black text, the same values
    // GUIStyle_Internal_ApplyToCache uses for a state the managed style lacks.
    for (GUIStyleStateRecord& state : states)
        state = GUIStyleStateRecord{0, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f)};
}

// One instance, made at the first call and shared by the bindings below. Callers change it through
// the reference, so a value set in one call holds until another call replaces it.
GUIScriptingState& GetGUIScriptingState()
{
    static GUIScriptingState state;
    return state;
}

// The table starts with whatever defaults its type gives and is filled through this reference. The
// bindings test the one entry they need at the time of the call, so a partly filled table works
// and entries may be installed late.
GUIScriptingHooks& GetGUIScriptingHooks()
{
    static GUIScriptingHooks hooks;
    return hooks;
}

// GUI

ScriptingBool GUI_get_usePageScrollbars()
{
    return true;
}

void GUI_InternalRepaintEditorWindow() {}

// This and the blend material differ in their shader and in the slot that holds the instance ID.
// Sharing a slot would hand out the wrong material.
MonoObject* GUI_get_blitMaterial()
{
    return BuiltinGUIMaterial(GetGUIScriptingState().blitMaterial, "Internal-GUITextureBlit.shader");
}

MonoObject* GUI_get_blendMaterial()
{
    return BuiltinGUIMaterial(GetGUIScriptingState().blendMaterial, "Internal-GUITextureClip.shader");
}

void GUI_InitializeGUIClipTexture()
{
    if (GUIScriptingHooks& hooks = GetGUIScriptingHooks(); hooks.initializeGUIClipTexture != nullptr)
        hooks.initializeGUIClipTexture();
}

SInt32 GUI_get_depth()
{
    return GetGUIScriptingState().depth;
}

void GUI_set_depth(SInt32 value)
{
    GetGUIScriptingState().depth = value;
}

void GUI_Internal_SetEnabled(ScriptingBool enab)
{
    // Holds until the next call or the next pass: GUIUtility_Internal_BeginPass sets it back to
    // true.
    GetGUIScriptingState().enabled = enab != 0;
}

void GUI_INTERNAL_CALL_Internal_UpdateColors(ColorRGBAf* color, ColorRGBAf* backgroundColor,
                                             ColorRGBAf* contentColor)
{
    // The three tints are replaced together. The opening of a pass sets them all back to opaque
    // white.
    GUIScriptingState& state = GetGUIScriptingState();
    state.color = *color;
    state.backgroundColor = *backgroundColor;
    state.contentColor = *contentColor;
}

// GUIClip

void GUIClip_Begin(MonoObject* evt)
{
    // A null event raises in EventOf before the clip stack is touched. The same holds for Push,
    // Pop and SetMatrix below.
    GetGUIClipStack().Begin(EventOf(evt));
}

void GUIClip_End(SInt32 type)
{
    GetGUIClipStack().End(type);
}

void GUIClip_EndThroughException()
{
    GetGUIClipStack().EndThroughException();
}

void GUIClip_INTERNAL_CALL_Push(MonoObject* evt, Rectf* screenRect, Vector2f* scrollOffset,
                                Vector2f* renderOffset, ScriptingBool resetOffset)
{
    GetGUIClipStack().Push(EventOf(evt), *screenRect, *scrollOffset, *renderOffset, resetOffset != 0);
}

void GUIClip_Pop(MonoObject* evt)
{
    GetGUIClipStack().Pop(EventOf(evt));
}

Matrix4x4f GUIClip_GetMatrix()
{
    return GetGUIClipStack().GetMatrix();
}

void GUIClip_INTERNAL_CALL_SetMatrix(MonoObject* evt, Matrix4x4f* m)
{
    GetGUIClipStack().SetMatrix(EventOf(evt), *m);
}

// The argument is both input and output: the absolute position is read, then overwritten with the
// clipped one. The two Unclip calls below work the same way in the other direction.
void GUIClip_INTERNAL_CALL_Clip_Vector2(Vector2f* absolutePos)
{
    *absolutePos = GetGUIClipStack().Clip(*absolutePos);
}

void GUIClip_INTERNAL_CALL_Unclip_Vector2(Vector2f* pos)
{
    *pos = GetGUIClipStack().Unclip(*pos);
}

void GUIClip_INTERNAL_CALL_Unclip_Rect(Rectf* rect)
{
    *rect = GetGUIClipStack().Unclip(*rect);
}

void GUIClip_INTERNAL_GetAbsoluteMousePosition(Vector2f* output)
{
    *output = GetGUIClipStack().GetAbsoluteMousePosition();
}

ScriptingBool GUIClip_get_enabled()
{
    return GetGUIClipStack().GetEnabled();
}

// GUISettings

float GUISettings_Internal_GetCursorFlashSpeed()
{
    return 2.0f;
}

// GUIStyle: the managed style keeps its record's address in its first field.

void GUIStyle_Init(MonoObject* self)
{
    if (self == nullptr)
        RaiseNullExceptionObject(nullptr);
    // A reference to the field itself, so the assignment below writes the address into the managed
    // object. A style that already has a record keeps it: a second Init neither leaks the old
    // record nor loses its contents.
    void*& pointer = ManagedFirstField<void*>(self);
    if (pointer == nullptr)
        pointer = new GUIStyleRecord();
}

void GUIStyle_Cleanup(MonoObject* self)
{
    // Unlike Init, a null style is accepted without raising.
    if (self == nullptr)
        return;
    void*& pointer = ManagedFirstField<void*>(self);
    delete static_cast<GUIStyleRecord*>(pointer);
    // The managed object outlives its record. Clearing the field makes a second Cleanup delete
    // null, which does nothing, and lets StyleOf raise on later use instead of reaching freed
    // memory.
    pointer = nullptr;
}

// Copies the managed style's fields into its native record. The drawing and measuring bindings
// read the record alone, so a change to a managed field has no effect on them until this runs
// again. Init must have come first, or StyleOf raises.
void GUIStyle_Internal_ApplyToCache(MonoObject* self)
{
    if (self == nullptr)
        RaiseNullExceptionObject(nullptr);
    GUIStyleRecord& record = StyleOf(ManagedFirstField<void*>(self));
    // The position of a name here is its index in the record's states, so the order must agree
    // with what readers of the record expect: m_Normal lands in 0, m_OnNormal in 4.
    static const char* const kStates[GUIStyleRecord::kStateCount] = {"m_Normal",   "m_Hover",    "m_Active",
                                                                     "m_Focused",  "m_OnNormal", "m_OnHover",
                                                                     "m_OnActive", "m_OnFocused"};
    for (int i = 0; i < GUIStyleRecord::kStateCount; ++i)
    {
        MonoObject* state = ReadField<MonoObject*>(self, kStates[i]);
        record.states[i].background = InstanceIDOfField(state, "m_Background");
        // A missing state is handled here because ReadField would answer with a default color, not
        // the opaque black a new record starts with.
        record.states[i].textColor = state != nullptr ? ReadField<ColorRGBAf>(state, "m_TextColor")
                                                      : ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
    }
    // The managed style keeps padding before margin.
    ReadEdgeOffsets(self, "m_Border", record.border);
    ReadEdgeOffsets(self, "m_Padding", record.padding);
    ReadEdgeOffsets(self, "m_Margin", record.margin);
    ReadEdgeOffsets(self, "m_Overflow", record.overflow);
    record.font = InstanceIDOfField(self, "m_Font");
    record.imagePosition = ReadField<SInt32>(self, "m_ImagePosition");
    record.alignment = ReadField<SInt32>(self, "m_Alignment");
    // Read with the managed bool's own type and stored as exactly 0 or 1.
    record.wordWrap = ReadField<MonoBoolean>(self, "m_WordWrap") != 0 ? 1 : 0;
    record.clipping = ReadField<SInt32>(self, "m_TextClipping");
    record.contentOffset = ReadField<Vector2f>(self, "m_ContentOffset");
    record.clipOffset = ReadField<Vector2f>(self, "m_ClipOffset");
    record.fixedWidth = ReadField<float>(self, "m_FixedWidth");
    record.fixedHeight = ReadField<float>(self, "m_FixedHeight");
    record.fontSize = ReadField<SInt32>(self, "m_FontSize");
    record.fontStyle = ReadField<SInt32>(self, "m_FontStyle");
}

void GUIStyle_SetDefaultFont(MonoObject* font)
{
    // Every pass's opening gives the skin's font again: the last font given is known to be one while the
    // object at its address still has its instance ID (IDs are never reused).
    static Object* lastFont = nullptr;
    // Belongs to lastFont: the two are written together below, and neither means anything without
    // the other.
    static SInt32 lastFontID = 0;
    Object* given = ManagedWrapperToObject(font);
    // The address alone is not enough, since a new object may take the place of a destroyed one.
    // Its ID would then differ, and the class check below would run as for a font not seen before.
    if (given != nullptr && given == lastFont && given->GetInstanceID() == lastFontID)
    {
        GetGUIScriptingState().defaultFont = lastFontID;
        return;
    }
    // An object of another class counts as no font at all, which leads to the built-in font below.
    if (given != nullptr && !IsObjectDerivedFrom(given, ClassID_Font))
        given = nullptr;
    if (given != nullptr)
    {
        // Remembered before the built-in fallback is tried, so the pair holds fonts that were
        // given. A call without a usable font asks the resource manager each time.
        lastFont = given;
        lastFontID = given->GetInstanceID();
    }
    if (given == nullptr)
        given = GetBuiltinResourceManager().GetResource(ClassID_Font, "Arial.ttf");
    // The state keeps an ID and not a pointer, with 0 when even the built-in font cannot be had.
    GetGUIScriptingState().defaultFont = given != nullptr ? given->GetInstanceID() : 0;
}

void GUIStyle_Internal_Draw(void* target, Rectf* position, MonoString* text, MonoObject* image,
                            ScriptingBool isHover, ScriptingBool isActive, ScriptingBool on,
                            ScriptingBool hasKeyboardFocus)
{
    // Resolved before the hook is tested, here and in the style calls below, so a style without a
    // record raises even when nothing is installed to draw it.
    const GUIStyleRecord& style = StyleOf(target);
    const GUIStyleDrawFlags flags = {isHover != 0, isActive != 0, on != 0, hasKeyboardFocus != 0};
    if (GUIScriptingHooks& hooks = GetGUIScriptingHooks(); hooks.drawStyle != nullptr)
        hooks.drawStyle(style, *position, TextOf(text), TextureOf(image), flags);
}

void GUIStyle_Internal_DrawWithTextSelection(void* target, Rectf* position, MonoString* text,
                                             MonoObject* image, ScriptingBool isHover, ScriptingBool isActive,
                                             ScriptingBool on, ScriptingBool hasKeyboardFocus,
                                             ScriptingBool drawSelectionAsComposition,
                                             SInt32 firstSelectedCharacter, SInt32 lastSelectedCharacter,
                                             ColorRGBAf* cursorColor, ColorRGBAf* selectionColor)
{
    const GUIStyleRecord& style = StyleOf(target);
    const GUIStyleDrawFlags flags = {isHover != 0, isActive != 0, on != 0, hasKeyboardFocus != 0};
    // The two selection indices go through as the script gave them: they are neither ordered nor
    // checked against the text's length here.
    if (GUIScriptingHooks& hooks = GetGUIScriptingHooks(); hooks.drawStyleWithTextSelection != nullptr)
        hooks.drawStyleWithTextSelection(style, *position, TextOf(text), TextureOf(image), flags,
                                         drawSelectionAsComposition != 0, firstSelectedCharacter,
                                         lastSelectedCharacter, *cursorColor, *selectionColor);
}

void GUIStyle_INTERNAL_CALL_Internal_DrawCursor(void* target, Rectf* position, MonoString* text,
                                                MonoObject* image, SInt32 pos, ColorRGBAf* cursorColor)
{
    const GUIStyleRecord& style = StyleOf(target);
    if (GUIScriptingHooks& hooks = GetGUIScriptingHooks(); hooks.drawCursor != nullptr)
        hooks.drawCursor(style, *position, TextOf(text), TextureOf(image), pos, *cursorColor);
}

void GUIStyle_Internal_CalcSize(void* target, MonoString* text, MonoObject* image, Vector2f* ret)
{
    const GUIStyleRecord& style = StyleOf(target);
    // The result is written with or without a hook, so the caller never reads an unset value: a
    // missing hook measures as zero by zero.
    GUIScriptingHooks& hooks = GetGUIScriptingHooks();
    *ret = hooks.calcSize != nullptr ? hooks.calcSize(style, TextOf(text), TextureOf(image)) : Vector2f();
}

void GUIStyle_INTERNAL_CALL_Internal_GetCursorPixelPosition(void* target, Rectf* position, MonoString* text,
                                                            MonoObject* image, SInt32 cursorStringIndex,
                                                            Vector2f* ret)
{
    const GUIStyleRecord& style = StyleOf(target);
    GUIScriptingHooks& hooks = GetGUIScriptingHooks();
    *ret = hooks.getCursorPixelPosition != nullptr
               ? hooks.getCursorPixelPosition(style, *position, TextOf(text), TextureOf(image),
                                              cursorStringIndex)
               : Vector2f();
}

SInt32 GUIStyle_INTERNAL_CALL_Internal_GetCursorStringIndex(void* target, Rectf* position, MonoString* text,
                                                            MonoObject* image, Vector2f* cursorPixelPosition)
{
    const GUIStyleRecord& style = StyleOf(target);
    GUIScriptingHooks& hooks = GetGUIScriptingHooks();
    // Without a hook the answer is 0, the position before the first character.
    return hooks.getCursorStringIndex != nullptr
               ? hooks.getCursorStringIndex(style, *position, TextOf(text), TextureOf(image),
                                            *cursorPixelPosition)
               : 0;
}

float GUIStyle_Internal_GetLineHeight(void* target)
{
    const GUIStyleRecord& style = StyleOf(target);
    GUIScriptingHooks& hooks = GetGUIScriptingHooks();
    return hooks.getLineHeight != nullptr ? hooks.getLineHeight(style) : 0.0f;
}

float GUIStyle_Internal_GetCursorFlashOffset()
{
    return GetGUIScriptingState().cursorFlashOffset;
}

// GUIUtility

void GUIUtility_SetKeyboardScriptInstanceID(SInt32 id)
{
    GetGUIScriptingState().keyboardScriptInstanceID = id;
}

ScriptingBool GUIUtility_CurrentScriptHasKeyboardFocus()
{
    // The test for 0 keeps two unset IDs from matching: 0 and 0 gives false, 7 and 7 gives true, 7
    // and 9 gives false.
    const GUIScriptingState& state = GetGUIScriptingState();
    return state.currentScriptInstanceID != 0 &&
           state.currentScriptInstanceID == state.keyboardScriptInstanceID;
}

SInt32 GUIUtility_GetKeyboardDirection()
{
    return GetGUIScriptingState().keyboardDirection;
}

void GUIUtility_SetKeyboardDirection(SInt32 direction)
{
    GetGUIScriptingState().keyboardDirection = direction;
}

void GUIUtility_SetHasKeyboardControl(ScriptingBool)
{
    GetGUIScriptingState().hasKeyboardControl = true;
}

ScriptingBool GUIUtility_GetMouseUsed()
{
    return GetGUIScriptingState().mouseUsed;
}

ScriptingBool GUIUtility_SetMouseUsed(ScriptingBool value)
{
    // The flag is stored only while mouseUsedGuard is set. The answer is the value asked for in
    // both cases, so it does not tell the caller whether it was stored; GUIUtility_GetMouseUsed
    // does.
    GUIScriptingState& state = GetGUIScriptingState();
    if (state.mouseUsedGuard)
        state.mouseUsed = value != 0;
    return value != 0;
}

void GUIUtility_SetDidGUIWindowsEatLastEvent(ScriptingBool value)
{
    GetGUIScriptingState().didGUIWindowsEatLastEvent = value != 0;
}

MonoObject* GUIUtility_GetInGameWindowsIDList()
{
    // The state holds a garbage collector handle and not the object's address. Handle 0 means that
    // no list was set, and is answered without asking the runtime.
    const UInt32 handle = GetGUIScriptingState().windowIDListHandle;
    return handle != 0 ? mono_gchandle_get_target(handle) : nullptr;
}

// Does nothing here, but GUIUtility_Internal_EndPass calls it as its last step, so code added to
// it would also run at the close of a pass.
void GUIUtility_Internal_ExitGUI() {}

// The native half of a pass's opening in one call: the skin's default font,
// the reset enabled flag and tints, the clip stack's begin and the ID list's
// reset. False, with nothing reset, when the list is gone: the caller's reset
// then raises the destroyed-behaviour error at its usual place.
ScriptingBool GUIUtility_Internal_BeginPass(MonoObject* evt, MonoObject* font, void* list, ScriptingBool resetIDs)
{
    // The font, the enabled flag, the tints and the clip stack are set up before the list is
    // looked at, so they stay applied when the answer is false. A null event raises after the
    // first three.
    GUIStyle_SetDefaultFont(font);
    GUIScriptingState& state = GetGUIScriptingState();
    state.enabled = true;
    state.color = state.backgroundColor = state.contentColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    GetGUIClipStack().Begin(EventOf(evt));
    // With no reset asked for, the list is not looked at and may be null.
    if (!resetIDs)
        return true;
    if (list == nullptr)
        return false;
    ResetGUIIDList(*static_cast<GUIIDList*>(list));
    return true;
}

// The native half of a pass's closing: the ID list's reset, the clip stack's
// end and the exit; false, with nothing done, when the list is gone.
ScriptingBool GUIUtility_Internal_EndPass(void* list, ScriptingBool resetIDs, SInt32 type)
{
    // The list is checked before the clip stack is ended, so a false answer leaves the stack as it
    // was and the caller can still close the pass itself. Without a reset the list may be null.
    if (resetIDs)
    {
        if (list == nullptr)
            return false;
        ResetGUIIDList(*static_cast<GUIIDList*>(list));
    }
    GetGUIClipStack().End(type);
    GUIUtility_Internal_ExitGUI();
    return true;
}

void CloseGUIPassNatively(void* idList, int eventType)
{
    // Asks for the ID reset as a normal closing does and drops the answer: with a null list the
    // call has no effect.
    GUIUtility_Internal_EndPass(idList, true, eventType);
}

// A failure of an OnGUI call's framing, logged as when the framing was a call of its own.
void GUIUtility_Internal_LogFramingFailure(MonoObject* exception)
{
    // A null exception means there is nothing to report and is ignored.
    if (exception != nullptr)
        LogMonoException(reinterpret_cast<MonoException*>(exception), 0, "");
}

MonoObject* GUIUtility_Internal_LoadSkin(SInt32 skinNumber)
{
    // Skin 0 is the one skin served here; other numbers give null without a lookup.
    if (skinNumber != 0)
        return nullptr;
    // Loads when the stored ID leads to no living object, be it never set or since destroyed. A
    // skin stored through SetBuiltinGUISkin is therefore used as long as it lives, and the
    // built-in one takes over after that.
    if (InstanceIDToObject(gBuiltinSkins[0]) == nullptr)
    {
        Object* skin =
            GetBuiltinResourceManager().GetResource(ClassID_MonoBehaviour, "GameSkin/GameSkin.guiskin");
        // A failed load stores 0, so a later call tries again.
        gBuiltinSkins[0] = skin != nullptr ? skin->GetInstanceID() : 0;
    }
    return ScriptingWrapperForInstanceID(gBuiltinSkins[0]);
}

MonoString* GUIUtility_get_systemCopyBuffer()
{
    // The pointer from c_str() is used within the same expression, so the string it belongs to is
    // still alive while the managed one is made. Text after an embedded null character is not
    // carried over.
    return NewMonoStringOrEmpty(GetSystemCopyBuffer().c_str());
}

void GUIUtility_set_systemCopyBuffer(MonoString* value)
{
    SetSystemCopyBuffer(MonoStringToStdString(value));
}

ScriptingBool GUIUtility_get_textFieldInput()
{
    // The input manager may be absent. In that case the text input getters here answer false, an
    // empty string or the zero vector, and the setters drop their value.
    InputManager* input = GetInputManager();
    return input != nullptr && input->GetTextFieldInput();
}

void GUIUtility_set_textFieldInput(ScriptingBool value)
{
    if (InputManager* input = GetInputManager())
        input->SetTextFieldInput(value != 0);
}

MonoString* GUIUtility_get_compositionString()
{
    InputManager* input = GetInputManager();
    return NewMonoStringOrEmpty(input != nullptr ? input->GetCompositionString().c_str() : "");
}

void GUIUtility_INTERNAL_get_textFieldCursorPos(Vector2f* value)
{
    InputManager* input = GetInputManager();
    *value = input != nullptr ? input->GetTextFieldCursorPos() : Vector2f();
}

void GUIUtility_INTERNAL_set_textFieldCursorPos(Vector2f* value)
{
    if (InputManager* input = GetInputManager())
        input->SetTextFieldCursorPos(*value);
}

// IDList

void IDList_ResetIdx(void* list)
{
    // Resolving the list first makes a null one raise under this operation's name, before any ID
    // is touched.
    ResetGUIIDList(IDListOf(list, "ResetIDx"));
}

SInt32 IDList_CalculateNextFromHintList(void* list, SInt32 hint)
{
    return CalculateNextFromHintList(IDListOf(list, "CalculateNextFromHintList"), hint);
}

// The IDs of scrollbars, for each its track's and its two buttons', as separate calls would give them.
// Answers the first track's ID and gives the first bar's button IDs.
SInt32 IDList_Internal_NextScrollbarIDs(void* list, SInt32 sliderHint, SInt32 buttonHint, SInt32 bars,
                                        SInt32* decreaseID, SInt32* increaseID)
{
    // A null list raises with the name of the single-ID call, so the script sees the same error as
    // if it had asked for the IDs one by one.
    GUIIDList& ids = IDListOf(list, "CalculateNextFromHintList");
    SInt32 first = 0;
    *decreaseID = *increaseID = 0;
    // With 2 bars six IDs are taken: track, decrease, increase, then the same again. The second
    // bar's are not reported but must still be taken, or the controls after it would get different
    // IDs. With 0 bars nothing is taken and the three results are 0.
    for (int bar = 0; bar < bars; ++bar)
    {
        // The order of these three calls is part of the result, since each one advances the same
        // list. They are separate statements because the evaluation order of function arguments is
        // not fixed.
        const SInt32 track = CalculateNextFromHintList(ids, sliderHint);
        const SInt32 decrease = CalculateNextFromHintList(ids, buttonHint);
        const SInt32 increase = CalculateNextFromHintList(ids, buttonHint);
        if (bar == 0)
        {
            first = track;
            *decreaseID = decrease;
            *increaseID = increase;
        }
    }
    return first;
}

void IDList_Internal_SkipToControlID(void* list, SInt32 id)
{
    // The ID is handed on unchecked; a null list raises first, as in the other list calls.
    SkipToControlID(IDListOf(list, "SkipToControlID"), id);
}

// Native bodies of ZorvaEngine.Renderer, Material, Shader, Texture,
// RenderTexture, ParticleEmitter and Graphics, and the helpers the rendering
// bindings share. Renderers, particle emitters and the GUI texture drawer are
// reached through the seams of RendererScriptingHooks.h and
// GUITextureDrawHooks.h.
#include <set>
#include <string>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Export/GUITextureDrawHooks.h"
#include "Runtime/Export/RendererScriptingHooks.h"
#include "Runtime/Export/RenderingBindingsLocal.h"
#include "Runtime/ExportGenerated/InternalCalls.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/ScriptMapper.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Misc/PlayerLevelLoading.h"
#include "Runtime/Scripting/ManagedWrappers.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Utilities/LogAssert.h"

using Zorva::Material;

namespace
{
// Each binding first turns the managed wrapper into its native object, raising a managed
// null-reference exception when there is none, and only then does its work. Materials, shaders and
// textures are engine classes this file can call directly. Renderers, particle emitters and the
// GUI drawer are reached through three tables of function pointers held here by value, which start
// out empty and are replaced as a whole by the setters. A call that finds its entry empty reports
// the missing subsystem and returns a neutral result.
RendererScriptingHooks gRendererHooks;
ParticleEmitterScriptingHooks gParticleEmitterHooks;
GUITextureDrawHooks gGUITextureDrawHooks;

// Serves the classes this library can name. The raise must not return, because the last line
// dereferences the pointer.
template <class T> T& ThisAs(MonoObject* self)
{
    T* object = ManagedWrapperToObject<T>(self);
    if (object == nullptr)
        RaiseNullExceptionObject(self);
    return *object;
}

// A renderer (class 25 or derived) as the Component it is; renderers sit above this library.
Zorva::Component& ThisRenderer(MonoObject* self)
{
    // The lookup is untyped because no Renderer type is available here, so the class ID test is
    // what makes the cast to Component below valid.
    Object* object = ManagedWrapperToObject(self);
    if (object == nullptr || !IsObjectDerivedFrom(object, ClassID_Renderer))
        RaiseNullExceptionObject(self);
    return *static_cast<Zorva::Component*>(object);
}

FastPropertyName PropertyName(MonoString* name)
{
    // The temporary string lives to the end of the full expression, so the c_str() pointer stays
    // valid while both objects are built.
    return FastPropertyName(Tintlore::Property(MonoStringToStdString(name).c_str()));
}

bool HasMaterialSlotHooks(const char* call)
{
    // All four entries are required together, since one read of a material may count, fetch, grow
    // and store. A half-filled table counts as missing, and callers need no null checks of their
    // own after this passes.
    const RendererScriptingHooks& hooks = gRendererHooks;
    if (hooks.getMaterialCount && hooks.setMaterialCount && hooks.getMaterial && hooks.setMaterial)
        return true;
    ReportMissingSubsystem(call, "render");
    return false;
}

// The renderer's own instance of the material in the slot: the slot's
// material (none past the count) instantiated for the renderer; when that
// gives another material, the list grows to hold the index and the slot takes it.
Material* GetMaterialInstance(Zorva::Component& renderer, int index)
{
    // The caller must have passed HasMaterialSlotHooks, as the entries are called unchecked. With
    // an empty list and index 0 the material is null; if an instance comes back, the count goes
    // from 0 to 1 and slot 0 takes its ID.
    const RendererScriptingHooks& hooks = gRendererHooks;
    const int count = hooks.getMaterialCount(renderer);
    Material* material = index < count
                             ? PPtr<Material>::FromInstanceID(hooks.getMaterial(renderer, index)).Resolve()
                             : nullptr;
    Material* instance = Material::InstantiateForRenderer(material, &renderer, false);
    if (instance != material)
    {
        // Growing comes before storing because setMaterial accepts only a slot within the count.
        // The list never shrinks here: a count of 3 with index 0 stays 3.
        if (count < index + 1)
            hooks.setMaterialCount(renderer, index + 1);
        hooks.setMaterial(renderer, instance != nullptr ? instance->GetInstanceID() : 0, index);
    }
    return instance;
}
} // namespace

Object* ScriptingObjectOfClass(MonoObject* wrapper, int classID)
{
    if (wrapper == nullptr)
        return nullptr;
    if (Object* cached = GetManagedCachedPointer(wrapper))
        return cached;
    // Without a cached pointer the object is looked up and its class tested; an object of another
    // class is answered like a missing one.
    Object* object = ManagedWrapperToObject(wrapper);
    return object != nullptr && IsObjectDerivedFrom(object, classID) ? object : nullptr;
}

Object& ScriptingThisOfClass(MonoObject* self, int classID)
{
    Object* object = ScriptingObjectOfClass(self, classID);
    if (object == nullptr)
        RaiseNullExceptionObject(self);
    return *object;
}

MonoClass* EngineAssemblyClass(const char* name)
{
    // Null comes back both when the engine image is not there and when it has no class of that
    // name.
    MonoImage* image = GetScriptingEngineImage();
    return image != nullptr ? mono_class_from_name(image, "ZorvaEngine", name) : nullptr;
}

void ReportMissingSubsystem(const char* call, const char* subsystem)
{
    // Only the first insertion of a name reports. The key is the call name alone, so reading and
    // writing Renderer.enabled share one report, and the set is not cleared when hooks are
    // installed or removed.
    static std::set<std::string> reported;
    if (reported.insert(call).second)
        ErrorString(FormatString("%s: the %s subsystem is not installed", call, subsystem));
}

void SetRendererScriptingHooks(const RendererScriptingHooks* hooks)
{
    // The table is copied, so the caller's struct may be a local. Installing replaces the whole
    // table: an entry left null in the new one drops the function that was there before.
    gRendererHooks = hooks != nullptr ? *hooks : RendererScriptingHooks();
}

const RendererScriptingHooks& GetRendererScriptingHooks()
{
    // The reference stays valid across later installs, because they assign to the same global.
    return gRendererHooks;
}

void SetParticleEmitterScriptingHooks(const ParticleEmitterScriptingHooks* hooks)
{
    gParticleEmitterHooks = hooks != nullptr ? *hooks : ParticleEmitterScriptingHooks();
}

const ParticleEmitterScriptingHooks& GetParticleEmitterScriptingHooks()
{
    return gParticleEmitterHooks;
}

void SetGUITextureDrawHooks(const GUITextureDrawHooks* hooks)
{
    gGUITextureDrawHooks = hooks != nullptr ? *hooks : GUITextureDrawHooks();
}

const GUITextureDrawHooks& GetGUITextureDrawHooks()
{
    return gGUITextureDrawHooks;
}

// Renderer

ScriptingBool Renderer_get_enabled(MonoObject* self)
{
    // The wrapper is resolved before the hook is tested, so a destroyed renderer raises even when
    // no render subsystem is installed.
    Zorva::Component& renderer = ThisRenderer(self);
    if (gRendererHooks.getEnabled == nullptr)
    {
        ReportMissingSubsystem("Renderer.enabled", "render");
        return false;
    }
    return gRendererHooks.getEnabled(renderer);
}

void Renderer_set_enabled(MonoObject* self, ScriptingBool value)
{
    Zorva::Component& renderer = ThisRenderer(self);
    if (gRendererHooks.setEnabled == nullptr)
    {
        ReportMissingSubsystem("Renderer.enabled", "render");
        return;
    }
    gRendererHooks.setEnabled(renderer, value != 0);
}

MonoObject* Renderer_get_material(MonoObject* self)
{
    // Reading this property can change the renderer: slot 0 may be given the renderer's own
    // instance, and an empty list may grow to one slot.
    Zorva::Component& renderer = ThisRenderer(self);
    if (!HasMaterialSlotHooks("Renderer.material"))
        return nullptr;
    return ScriptingWrapperFor(GetMaterialInstance(renderer, 0));
}

void Renderer_set_material(MonoObject* self, MonoObject* value)
{
    Zorva::Component& renderer = ThisRenderer(self);
    if (!HasMaterialSlotHooks("Renderer.material"))
        return;
    // Only the instance ID is taken: the material is not resolved (or loaded) here.
    const SInt32 materialID = value != nullptr ? GetManagedInstanceID(value) : 0;
    // Slot 0 must exist before it is written, so an empty list grows to 1; a longer list keeps its
    // other slots.
    if (gRendererHooks.getMaterialCount(renderer) < 1)
        gRendererHooks.setMaterialCount(renderer, 1);
    gRendererHooks.setMaterial(renderer, materialID, 0);
}

MonoArray* Renderer_get_materials(MonoObject* self)
{
    Zorva::Component& renderer = ThisRenderer(self);
    // The class is looked up first because both the empty answer and the full array need it.
    MonoClass* materialClass = EngineAssemblyClass("Material");
    if (!HasMaterialSlotHooks("Renderer.materials"))
        return mono_array_new(mono_domain_get(), materialClass, 0);
    // The count is read once and sizes the array. The loop cannot make the list grow, since each
    // index is below that count, but each slot may still be given its own instance.
    const int count = gRendererHooks.getMaterialCount(renderer);
    MonoArray* array = mono_array_new(mono_domain_get(), materialClass, count);
    for (int i = 0; i < count; ++i)
        mono_array_setref(array, i, ScriptingWrapperFor(GetMaterialInstance(renderer, i)));
    return array;
}

// Material

void Material_Internal_CreateWithShader(MonoObject* mono, MonoObject* shader)
{
    // The shader is resolved before anything is created, so a dead shader raises while the managed
    // object is still unbound and no native material exists.
    Shader* resolved = ManagedWrapperToObject<Shader>(shader);
    if (resolved == nullptr)
        RaiseNullExceptionObject(shader);
    Material* material = Material::CreateMaterial(*resolved, 0);
    Player::KeepObjectAlive(material);
    BindManagedInstance(mono, material);
}

void Material_SetTexture(MonoObject* self, MonoString* propertyName, MonoObject* texture)
{
    Material& material = ThisAs<Material>(self);
    // Only the material raises when it is gone; a texture that does not resolve is handed on as
    // null.
    material.SetTexture(PropertyName(propertyName), ManagedWrapperToObject<Texture>(texture));
}

MonoObject* Material_GetTexture(MonoObject* self, MonoString* propertyName)
{
    Material& material = ThisAs<Material>(self);
    return ScriptingWrapperFor(material.GetTexture(PropertyName(propertyName)));
}

void Material_INTERNAL_CALL_SetColor(MonoObject* self, MonoString* propertyName, ColorRGBAf* color)
{
    Material& material = ThisAs<Material>(self);
    material.SetColor(PropertyName(propertyName), *color);
}

void Material_INTERNAL_CALL_SetTextureScale(MonoObject* self, MonoString* propertyName, Vector2f* scale)
{
    Material& material = ThisAs<Material>(self);
    material.SetTextureScale(PropertyName(propertyName), scale->x, scale->y);
}

// Shader, Texture, RenderTexture

MonoObject* Shader_Find(MonoString* name)
{
    // Without a script mapper the search answers null, as scripts would see for a missing object,
    // and raises nothing.
    ScriptMapper* mapper = GetScriptMapper();
    if (mapper == nullptr)
        return nullptr;
    return ScriptingWrapperFor(mapper->FindShader(MonoStringToStdString(name)));
}

SInt32 Texture_Internal_GetWidth(MonoObject* mono)
{
    return ThisAs<Texture>(mono).GetDataWidth();
}

SInt32 Texture_Internal_GetHeight(MonoObject* mono)
{
    return ThisAs<Texture>(mono).GetDataHeight();
}

SInt32 RenderTexture_Internal_GetWidth(MonoObject* mono)
{
    return ThisAs<RenderTexture>(mono).GetDataWidth();
}

SInt32 RenderTexture_Internal_GetHeight(MonoObject* mono)
{
    return ThisAs<RenderTexture>(mono).GetDataHeight();
}

// ParticleEmitter, Graphics

void ParticleEmitter_set_emit(MonoObject* self, ScriptingBool value)
{
    // The class ID test plays the same part as in ThisRenderer: it must pass before the cast to
    // Component.
    Object* object = ManagedWrapperToObject(self);
    if (object == nullptr || !IsObjectDerivedFrom(object, ClassID_ParticleEmitter))
        RaiseNullExceptionObject(self);
    Zorva::Component& emitter = *static_cast<Zorva::Component*>(object);
    if (gParticleEmitterHooks.setEmit == nullptr)
    {
        ReportMissingSubsystem("ParticleEmitter.emit", "particle");
        return;
    }
    gParticleEmitterHooks.setEmit(emitter, value != 0);
}

void Graphics_DrawTexture(ScriptingDrawTextureArguments* arguments)
{
    // The hook is tested before the arguments are read, so without a GUI subsystem the record is
    // not touched.
    if (gGUITextureDrawHooks.drawTexture == nullptr)
    {
        ReportMissingSubsystem("Graphics.DrawTexture", "GUI");
        return;
    }
    const ScriptingDrawTextureArguments& a = *arguments;
    // Texture and material are resolved here without a null test, so the drawer must accept null
    // for both.
    gGUITextureDrawHooks.drawTexture(a.screenRect, ManagedWrapperToObject<Texture>(a.texture), a.sourceRect,
                                     a.leftBorder, a.rightBorder, a.topBorder, a.bottomBorder, a.color,
                                     ManagedWrapperToObject<Material>(a.material));
}

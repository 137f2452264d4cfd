/*
 * Turns a material's saved values into the property sheet that shader passes read, and keeps the
 * two in step. GetProperties is the gate: passes, setters and property blocks go through it, and
 * it calls BuildProperties when no sheet exists. A build takes the shader's defaults, lays the
 * saved values over them and enters the material in its shader's user list. DropProperties undoes
 * both, the sheet and the list entry, so the two come and go together. Creation and per-renderer
 * copies at the end are assembled from the same steps.
 */
#include "Runtime/Graphics/Material.h"

#include <algorithm>
#include <cstring>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/InstanceID.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Shaders/IntShader.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/TexEnv.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
BuiltinResourceLookup* gBuiltinResourceLookup = nullptr;
Zorva::Material* gDefaultMaterial = nullptr;

// Whether the vector is the "_ST" or "_TexelSize" companion of one of the sheet's textures.
bool IsTextureCompanion(const Tintlore::PropertySheet& sheet, FastPropertyName vector)
{
    // A texture "_MainTex" claims the vectors "_MainTex_ST" and "_MainTex_TexelSize". Names are
    // compared as text because a companion is tied to its texture only by its suffix.
    const std::string name = vector.GetName();
    for (const auto& [texture, property] : sheet.GetTextures())
    {
        const std::string textureName = texture.GetName();
        if (name == textureName + "_ST" || name == textureName + "_TexelSize")
            return true;
    }
    return false;
}
} // namespace

void SetBuiltinResourceLookup(BuiltinResourceLookup* lookup)
{
    gBuiltinResourceLookup = lookup;
}

namespace Zorva
{
IMPLEMENT_CLASS(Material)

template <class TransferFunction> void Material::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Shader, "m_Shader", 2);
    // The render queue and the owning renderer are not stored: the first is worked out again by
    // BuildProperties, the second has meaning only while the renderer's instance ID lives.
    transfer.Transfer(m_SavedProperties, "m_SavedProperties");
}

IMPLEMENT_OBJECT_SERIALIZE(Material)

Material::Material(BaseAllocator* allocator, ObjectCreationMode mode)
    : NamedObject(allocator, mode), m_RenderQueue(kDefaultRenderQueue), m_OwnerRenderer(0), m_ShaderNode(this)
{
}

Material::~Material()
{
    // Takes the node out of the shader's user list while the material still exists.
    DropProperties();
    // Lets the next GetDefault create a new material instead of returning a deleted one.
    if (gDefaultMaterial == this)
        gDefaultMaterial = nullptr;
}

void Material::AwakeAfterLoad(int mode)
{
    Super::AwakeAfterLoad(mode);
    // Loading may have replaced the shader reference and the saved values, so a sheet built from
    // the earlier ones no longer fits. The material also leaves the user list until its next
    // build.
    DropProperties();
}

void Material::Reset()
{
    Super::Reset();
    DropProperties();
    // The saved maps are emptied first because AddShaderDefaults fills in only missing names; old
    // values would otherwise survive the reset. The shader reference itself is left as it is.
    m_SavedProperties = ZorvaPropertySheet();
    Shader* shader = GetShader();
    // The temporary sheet is owned here and is deleted once its defaults are copied;
    // BuildProperties creates its own.
    AddShaderDefaults(*std::unique_ptr<Tintlore::PropertySheet>(shader->CreatePropertySheet()));
    BuildProperties();
}

int Material::GetMemorySize() const
{
    // Counts the object and a built sheet, but not the heap nodes of the saved maps.
    return static_cast<int>(sizeof(Material)) + (m_Properties ? m_Properties->GetMemorySize() : 0);
}

Shader* Material::GetShader() const
{
    if (Shader* shader = m_Shader.Resolve())
        return shader;
    return Shader::GetDefault();
}

void Material::DropProperties()
{
    m_Properties.reset();
    m_ShaderNode.RemoveFromList();
}

void Material::LinkToShader()
{
    // Uses the reference itself and not GetShader, so a material that falls back to the default
    // shader is not entered in that shader's list.
    if (Shader* shader = m_Shader.Resolve())
        shader->GetMaterialUsers().PushBack(m_ShaderNode);
}

void Material::BuildProperties()
{
    // Must come first: the node has to leave the list of the previous shader before LinkToShader
    // puts it on the current one's.
    DropProperties();
    Shader* shader = GetShader();
    // Without the explicit bit the queue follows the shader at each build, with 2000 when there is
    // no parsed shader. GetRenderQueue does not build; it reports what the last build stored.
    if ((m_RenderQueue & kRenderQueueExplicitBit) == 0)
    {
        const Tintlore::IntShader* intShader = shader->GetIntShader();
        m_RenderQueue = intShader ? intShader->GetRenderQueue() : kDefaultRenderQueue;
    }
    m_Properties.reset(shader->CreatePropertySheet());
    ApplySavedProperties(*m_Properties);
    LinkToShader();
}

Tintlore::PropertySheet& Material::GetProperties()
{
    // The reference stays valid only until the next drop or rebuild, so fetch it again for each
    // use instead of keeping it.
    if (!m_Properties)
        BuildProperties();
    return *m_Properties;
}

void Material::ApplySavedProperties(Tintlore::PropertySheet& sheet) const
{
    // Only names the shader declares are written: existing entries change, none is added.
    for (const auto& [name, value] : sheet.GetFloats())
        if (auto saved = m_SavedProperties.m_Floats.find(name); saved != m_SavedProperties.m_Floats.end())
            sheet.SetFloat(name, saved->second);
    for (const auto& [name, value] : sheet.GetVectors())
        if (auto saved = m_SavedProperties.m_Colors.find(name); saved != m_SavedProperties.m_Colors.end())
            sheet.SetVector(name,
                            Vector4f(saved->second.r, saved->second.g, saved->second.b, saved->second.a));
    for (const auto& [name, property] : sheet.GetTextures())
    {
        // A texture without a saved entry keeps the default placement and texture the shader gave
        // it.
        auto saved = m_SavedProperties.m_TexEnvs.find(name);
        if (saved == m_SavedProperties.m_TexEnvs.end())
            continue;
        const ZorvaTexEnv& env = saved->second;
        sheet.SetTextureWithPlacement(name, env.m_Texture.Resolve(), env.m_Scale.x, env.m_Scale.y,
                                      env.m_Offset.x, env.m_Offset.y, 0.0f, 0.0f, env.m_Rotation);
    }
}

// Adds the names the saved maps lack and never overwrites a saved value. Companion vectors are
// left out because scale and offset are saved in the texture's own entry, and a second copy could
// disagree with it.
void Material::AddShaderDefaults(const Tintlore::PropertySheet& defaults)
{
    for (const auto& [name, value] : defaults.GetFloats())
        m_SavedProperties.m_Floats.try_emplace(name, value);
    for (const auto& [name, value] : defaults.GetVectors())
        if (!IsTextureCompanion(defaults, name))
            m_SavedProperties.m_Colors.try_emplace(name, ColorRGBAf(value.x, value.y, value.z, value.w));
    for (const auto& [name, property] : defaults.GetTextures())
    {
        if (m_SavedProperties.m_TexEnvs.count(name))
            continue;
        // Scale lies on the diagonal and offset in the translation part of the matrix: tiling 2 by
        // 3 with offset 0.5, 0 reads 2 and 3 from elements 0 and 5, and 0.5 and 0 from 12 and 13.
        const Matrix4x4f& matrix = property.texEnv->GetMatrix();
        ZorvaTexEnv env;
        env.m_Scale = Vector2f(matrix[0], matrix[5]);
        env.m_Offset = Vector2f(matrix[12], matrix[13]);
        m_SavedProperties.m_TexEnvs.emplace(name, env);
    }
}

int Material::GetPassCount()
{
    const Tintlore::IntShader* shader = GetShader()->GetIntShader();
    // Only sub-shader 0 is counted, the same one SetPass draws with, so the result is the bound
    // for its pass index.
    if (shader == nullptr || shader->GetSubShaderCount() == 0)
        return 0;
    return shader->GetSubShader(0).GetValidPassCount();
}

const VertexChannelAssigns* Material::SetPass(int passIndex)
{
    Tintlore::PropertySheet& sheet = GetProperties();
    return GetShader()->ApplyPass(0, passIndex, &sheet);
}

const VertexChannelAssigns* Material::SetPassWithShader(int passIndex, Shader* shader, int subShaderIndex)
{
    // The sheet is still the one built for the material's own shader; the replacement shader only
    // supplies the pass.
    Tintlore::PropertySheet& sheet = GetProperties();
    return shader != nullptr ? shader->ApplyPass(subShaderIndex, passIndex, &sheet) : nullptr;
}

void Material::SetTexture(FastPropertyName name, Texture* texture)
{
    // The saved entry is what survives a rebuild, the sheet is what the next draw reads, so both
    // are written. A name that is not saved is deliberately not added. The other setters follow
    // the same pattern.
    if (auto saved = m_SavedProperties.m_TexEnvs.find(name); saved != m_SavedProperties.m_TexEnvs.end())
        saved->second.m_Texture = PPtr<Texture>(texture);
    GetProperties().SetTexture(name, texture);
}

Texture* Material::GetTexture(FastPropertyName name) const
{
    auto saved = m_SavedProperties.m_TexEnvs.find(name);
    return saved != m_SavedProperties.m_TexEnvs.end() ? saved->second.m_Texture.Resolve() : nullptr;
}

void Material::SetFloat(FastPropertyName name, float value)
{
    if (auto saved = m_SavedProperties.m_Floats.find(name); saved != m_SavedProperties.m_Floats.end())
        saved->second = value;
    GetProperties().SetFloat(name, value);
}

void Material::SetColor(FastPropertyName name, const ColorRGBAf& color)
{
    if (auto saved = m_SavedProperties.m_Colors.find(name); saved != m_SavedProperties.m_Colors.end())
        saved->second = color;
    GetProperties().SetVector(name, Vector4f(color.r, color.g, color.b, color.a));
}

void Material::SetColorComponent(FastPropertyName name, int component, float value)
{
    if (component < 0 || component > 3)
        return;
    // Indexing from r relies on the four channels lying one after another as floats: component 2
    // writes b.
    if (auto saved = m_SavedProperties.m_Colors.find(name); saved != m_SavedProperties.m_Colors.end())
        (&saved->second.r)[component] = value;
    GetProperties().SetVectorComponent(name, component, value);
}

void Material::SetTextureScale(FastPropertyName name, float x, float y)
{
    if (auto saved = m_SavedProperties.m_TexEnvs.find(name); saved != m_SavedProperties.m_TexEnvs.end())
        saved->second.m_Scale = Vector2f(x, y);
    GetProperties().SetTextureScale(name, x, y);
}

void Material::SetTextureScaleOffsetComponent(FastPropertyName name, int component, float value)
{
    if (component < 0 || component > 3)
        return;
    if (auto saved = m_SavedProperties.m_TexEnvs.find(name); saved != m_SavedProperties.m_TexEnvs.end())
    {
        // The upper half of the index picks the pair and its parity the axis: 3 is not below 2, so
        // it means offset, and it is odd, so y.
        Vector2f& pair = component < 2 ? saved->second.m_Scale : saved->second.m_Offset;
        (component % 2 == 0 ? pair.x : pair.y) = value;
    }
    GetProperties().SetTextureScaleOffsetComponent(name, component, value);
}

void Material::SetTextureRotation(FastPropertyName name, float degrees)
{
    if (auto saved = m_SavedProperties.m_TexEnvs.find(name); saved != m_SavedProperties.m_TexEnvs.end())
        saved->second.m_Rotation = degrees;
    GetProperties().SetTextureRotation(name, degrees);
}

bool Material::HasProperty(FastPropertyName name)
{
    // Asks the sheet and not the saved maps, so it may trigger a build and also finds values that
    // were set without being saved.
    return GetProperties().HasProperty(name);
}

Material* Material::CreateMaterialObject(int awakeMode)
{
    Material* material =
        static_cast<Material*>(CreateObjectFromClassID(ClassID_Material, 0, nullptr, kCreateObjectDefault));
    // The reset builds a sheet and the awakening drops it again, so the new material is returned
    // with saved defaults but without a sheet.
    material->Reset();
    material->AwakeAfterLoad(awakeMode);
    return material;
}

Material* Material::CreateMaterial(Shader& shader, int flagBits)
{
    Material* material = CreateMaterialObject(4);
    material->SetFlagBits(flagBits);
    material->SetName(shader.GetName());
    material->m_Shader = PPtr<Shader>(&shader);
    material->AddShaderDefaults(*std::unique_ptr<Tintlore::PropertySheet>(shader.CreatePropertySheet()));
    // The reset ran before the shader was assigned, so the render queue still came from the
    // default shader; this build takes it from the given one.
    material->BuildProperties();
    return material;
}

Material* Material::GetDefault()
{
    if (gDefaultMaterial == nullptr)
    {
        gDefaultMaterial = CreateMaterialObject(4);
        gDefaultMaterial->SetFlagBits(kEngineOwnedFlagBits);
    }
    return gDefaultMaterial;
}

Material* Material::InstantiateForRenderer(Material* material, Object* renderer, bool allowInEditMode)
{
    if (material == nullptr && gBuiltinResourceLookup != nullptr)
        material =
            dynamic_zorva_cast<Material>(gBuiltinResourceLookup(ClassID_Material, "Default-Diffuse.mat"));
    if (material == nullptr)
        return nullptr;
    // A null renderer gives 0, the owner value of materials nobody owns, so such a material is
    // returned itself and not copied.
    const SInt32 rendererID = renderer != nullptr ? renderer->GetInstanceID() : 0;
    if (material->m_OwnerRenderer == rendererID)
        return material;
    // Only a report: the copy is made all the same.
    if (!allowInEditMode && !IsInPlayMode())
        LogMessageString(
            "Instantiating material due to calling renderer.material during edit mode. This will leak "
            "materials into the scene. You most likely want to use renderer.sharedMaterial instead.",
            0, __FILE__, __LINE__, kError, rendererID, 0);

    Material* copy = CreateMaterialObject(4);
    copy->SetName((std::string(material->GetName()) + " (Instance)").c_str());
    copy->m_Shader = material->m_Shader;
    copy->m_OwnerRenderer = rendererID;
    copy->DropProperties();
    // Copying the sheet keeps values that were set but never saved, which a rebuild would lose.
    // Without a sheet the copy builds its own on first use.
    if (material->m_Properties)
        copy->m_Properties = std::make_unique<Tintlore::PropertySheet>(*material->m_Properties);
    copy->m_RenderQueue = material->m_RenderQueue;
    copy->m_SavedProperties = material->m_SavedProperties;
    // BuildProperties has not run for the copy, so it must be entered in the shader's user list
    // here.
    copy->LinkToShader();
    return copy;
}
} // namespace Zorva

// Walks the packed entries from word 0, each one's kind telling how far to step. With 36 used
// bytes, a float at word 0 and a vector at word 3 end at word 9, and 36 < 36 stops the walk. The
// sheet is changed but the saved values are not, so a rebuild discards what a block wrote.
void PropertyBlock::ApplyToMaterial(const PropertyBlock& block, Zorva::Material& material)
{
    Tintlore::PropertySheet& sheet = material.GetProperties();
    auto floatAt = [&block](int word)
    {
        // The words hold the bit patterns of floats; copying the bytes keeps them, while a cast
        // would convert the integer's value.
        float value;
        std::memcpy(&value, &block.m_Words[word], sizeof(value));
        return value;
    };
    static const int kEntryWords[] = {3, 6, 18};
    for (int word = 0; word * 4 < block.m_UsedBytes && word + 2 <= PropertyBlock::kMaxWords;)
    {
        const FastPropertyName name(static_cast<int>(block.m_Words[word]));
        // The kind is checked before it indexes the size table. A matrix starting at word 30 just
        // fits, as 30 + 18 is 48; one starting at word 31 ends the walk.
        const UInt32 kind = block.m_Words[word + 1];
        // A count of used bytes beyond the buffer must not walk past it.
        if (kind > 2 || word + kEntryWords[kind] > PropertyBlock::kMaxWords)
            break;
        const int value = word + 2;
        if (kind == 0)
            sheet.SetFloat(name, floatAt(value));
        else if (kind == 1)
            sheet.SetVector(
                name, Vector4f(floatAt(value), floatAt(value + 1), floatAt(value + 2), floatAt(value + 3)));
        else
        {
            Matrix4x4f matrix;
            for (int i = 0; i < 16; ++i)
                matrix[i] = floatAt(value + i);
            sheet.SetMatrix(name, matrix);
        }
        word += kEntryWords[kind];
    }
}

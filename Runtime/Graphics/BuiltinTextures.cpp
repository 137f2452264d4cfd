/*
 * Generates the engine's small built-in textures in code and publishes them by shader name, by
 * instance ID or by texture ID. CreateBuiltinTextures must run first: it builds each image through
 * a per-texel generator function, and Bind records the named ones in a table and in the shaders'
 * built-in environment. The lookups at the end only read the IDs stored then, which are zero until
 * that point.
 */
#include "Runtime/Graphics/BuiltinTextures.h"

#include <cmath>
#include <cstring>

#include "External/tintlore/Library/BuiltinShaderParamNames.h"
#include "Runtime/BaseClasses/InstanceID.h"
#include "Runtime/GfxDevice/opengles/GraphicsCaps.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Shaders/BuiltinShaderParams.h"
#include "Runtime/Utilities/BlockAllocator.h"

namespace
{
// The first three are instance IDs, turned back into objects by the getters. The int IDs below are
// texture IDs, and the two kinds are not interchangeable.
SInt32 gWhiteTexture = 0;
SInt32 gHaloTexture = 0;
SInt32 gAttenuationRamp = 0;
int gBlackTextureID = 0;
int gDefault2DTextureID = 0;
int gDefault3DTextureID = 0;
int gDefaultCubeTextureID = 0;
bool gBuiltinTexturesCreated = false;

// Both spellings of grey have entries of their own, so each must be bound separately. The zeros
// stand until Bind fills them in.
BuiltinTextureBinding gBindings[kBuiltinTextureBindingCount] = {
    {"white", 0, 0, 0, 0},
    {"black", 0, 0, 0, 0},
    {"red", 0, 0, 0, 0},
    {"gray", 0, 0, 0, 0},
    {"grey", 0, 0, 0, 0},
    {"grayscaleRamp", 0, 0, 0, 0},
    {"greyscaleRamp", 0, 0, 0, 0},
    {"bump", 0, 0, 0, 0},
    {"lightmap", 0, 0, 0, 0},
    {"zorva_Lightmap", 0, 0, 0, 0},
    {"zorva_LightmapInd", 0, 0, 0, 0},
};

// Records the binding and puts the texture into the shaders' built-in
// environment of that name, where a material's unset texture falls back to its
// default ("white" and the like).
void Bind(const char* name, Texture& texture)
{
    for (BuiltinTextureBinding& binding : gBindings)
        if (std::strcmp(binding.name, name) == 0)
        {
            binding.textureID = texture.GetTextureID();
            binding.dimension = texture.GetDimension();
            binding.width = texture.GetGLWidth();
            binding.height = texture.GetGLHeight();
        }
    // This step does not depend on the table: a name may be known to either one, and an unknown
    // name is passed over silently. The environment keeps the texture's address, so the texture
    // must outlive it.
    int slot;
    if (FindBuiltinTexEnvParam(name, &slot))
        GetBuiltinShaderParamValues().GetTexEnv(slot)->AssignTexture(&texture);
}

// Common start for generated textures of each kind: built in place in memory from the default
// allocator, given an instance ID, reset, awakened and marked with the engine-owned flags. It has
// no size or texels until the caller calls InitTexture.
template <class T> T* NewEngineTexture()
{
    BaseAllocator& allocator = GetDefaultAllocator();
    T* texture = new (allocator.Allocate(sizeof(T))) T(&allocator, kCreateObjectDefault);
    AllocateInstanceID(texture);
    texture->Reset();
    texture->AwakeAfterLoad(4);
    texture->SetFlagBits(Object::kEngineOwnedFlagBits);
    return texture;
}

// Fills the data's texels in order, one texel bytes-per-pixel after the other.
template <class Texel, class Generator> void FillTexels(Texture2D* texture, Generator* generator)
{
    const int width = texture->GetDataWidth(), height = texture->GetDataHeight();
    UInt8* texel = texture->GetRawImageData();
    const int bpp = GetBytesFromTextureFormat(texture->GetTextureFormat());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, texel += bpp)
            generator(texture, reinterpret_cast<Texel*>(texel), x, y, width, height);
}

// If InitTexture fails, the texture is still returned, unfilled, so a result that is not null does
// not prove there is an image. Mip levels are built from the filled texels, hence after
// FillTexels.
template <class Texel, class Generator>
Texture2D* BuildTexture2D(int width, int height, int format, Generator* generator, bool mipMaps)
{
    Texture2D* texture = NewEngineTexture<Texture2D>();
    if (!texture->InitTexture(width, height, format, mipMaps ? Texture2D::kMipmapMask : 0, 1))
        return texture;
    texture->GetSettings().m_Aniso = 0;
    FillTexels<Texel>(texture, generator);
    if (mipMaps)
        texture->UpdateImageData();
    else
        texture->UpdateImageDataNoMipRebuild();
    return texture;
}

void FillRGBA(UInt8* texel, UInt8 r, UInt8 g, UInt8 b, UInt8 a)
{
    texel[0] = r;
    texel[1] = g;
    texel[2] = b;
    texel[3] = a;
}

void HaloFalloff(Texture2D*, UInt8* texel, int x, int y, int width, int height)
{
    const int halfWidth = width / 2, halfHeight = height / 2;
    const float dx = static_cast<float>(x - halfWidth) / halfWidth;
    const float dy = static_cast<float>(y - halfHeight) / halfHeight;
    const float r2 = dx * dx + dy * dy;
    *texel = r2 > 1.0f ? 0 : static_cast<UInt8>(std::floor(255.0f * (1.0f - r2) + 0.5f));
}

// Tabulates LightAttenuationFalloff over 1024 texels, in 16 bits where the device allows it,
// because the long dim tail has few distinct levels in 8. Halfway along, the value 1 / 13.5 is
// stored as 4854 in 16 bits but as 19 in 8.
void CreateAttenuationRamp()
{
    Texture2D* ramp;
    if (gGraphicsCaps.supportsTextureFormat[kTexFormatAlpha16])
        ramp = BuildGeneratedTexture2D16(
            1024, 1, kTexFormatAlpha16,
            [](Texture2D*, UInt16* texel, int x, int, int width, int)
            {
                const float value = LightAttenuationFalloff(float(x) / width);
                *texel = static_cast<UInt16>(std::floor(value * 65535.0f + 0.5f));
            },
            false);
    else
        ramp = BuildGeneratedTexture2D(
            1024, 1, kTexFormatAlpha8,
            [](Texture2D*, UInt8* texel, int x, int, int width, int)
            {
                const float value = LightAttenuationFalloff(float(x) / width);
                *texel = static_cast<UInt8>(std::floor(value * 255.0f + 0.5f));
            },
            false);
    // Clamping keeps filtering at the dark far end from blending in the bright first texel.
    ramp->SetWrapMode(kTexWrapClamp);
    gAttenuationRamp = ramp->GetInstanceID();
}

void CreateDefaultTextures()
{
    Texture2D* grey = BuildGeneratedTexture2D(
        16, 16, kTexFormatRGBA32,
        [](Texture2D*, UInt8* t, int, int, int, int) { FillRGBA(t, 128, 128, 128, 128); }, false);
    gDefault2DTextureID = grey->GetTextureID();
    if (gGraphicsCaps.has3DTexture)
    {
        Texture3D* volume = BuildGeneratedTexture3D(1, 1, 1, kTexFormatRGBA32,
                                                    [](UInt8* t, int, int, int, int, int, int)
                                                    { FillRGBA(t, 128, 128, 128, 128); });
        gDefault3DTextureID = volume->GetTextureID();
    }
    if (gGraphicsCaps.hasCubeMap)
    {
        Cubemap* cube = BuildGeneratedCubemap(
            1, kTexFormatRGBA32, [](UInt8* t, float, float, float) { FillRGBA(t, 128, 128, 128, 128); });
        gDefaultCubeTextureID = cube->GetTextureID();
    }
}
} // namespace

// Inverse falloff with a linear taper that brings it to 0 at x = 1, so there is no visible step
// where the light ends. At x = 0.82 the plain value 1 / 21.5 is about 0.047 and the taper halves
// it to 0.023. Expects x of 0 or more.
float LightAttenuationFalloff(float x)
{
    if (x >= 1.0f)
        return 0.0f;
    // The taper's start and length are these two floats, not 0.64f and 1 - 0.64f (three units in the
    // last place apart): the texture's bytes follow from them exactly.
    const float kTaperStart = 0.64000005f;
    const float kTaperLength = 0.35999995f;
    const float value = 1.0f / (1.0f + 25.0f * x);
    return x < kTaperStart ? value : value * (1.0f - (x - kTaperStart) / kTaperLength);
}

Texture2D* BuildGeneratedTexture2D(int width, int height, int format, Texture2DGenerator* generator,
                                   bool mipMaps)
{
    return BuildTexture2D<UInt8>(width, height, format, generator, mipMaps);
}

Texture2D* BuildGeneratedTexture2D16(int width, int height, int format, Texture2DGenerator16* generator,
                                     bool mipMaps)
{
    return BuildTexture2D<UInt16>(width, height, format, generator, mipMaps);
}

// Calls the generator with a direction for each texel, faces in the order +X, -X, +Y, -Y, +Z, -Z.
// The directions are not normalized. A failed InitTexture returns the cube map unfilled.
Cubemap* BuildGeneratedCubemap(int size, int format, CubemapGenerator* generator)
{
    Cubemap* cube = NewEngineTexture<Cubemap>();
    if (!cube->InitTexture(size, size, format, 0, 6))
        return cube;
    const int bpp = GetBytesFromTextureFormat(format);
    UInt8* texel = cube->GetRawImageData();
    for (int face = 0; face < 6; ++face)
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x, texel += bpp)
            {
                // Maps texel indices to face coordinates from -1 upwards: with size 4, x gives -1,
                // -0.5, 0 and 0.5. The first texel of face 0 has s = t = -1 and so direction (1,
                // 1, 1).
                const float s = 2.0f * x / size - 1.0f, t = 2.0f * y / size - 1.0f;
                const float directions[6][3] = {{1, -t, -s}, {-1, -t, s}, {s, 1, t},
                                                {s, -1, -t}, {s, -t, 1},  {-s, -t, -1}};
                generator(texel, directions[face][0], directions[face][1], directions[face][2]);
            }
    cube->UpdateImageDataNoMipRebuild();
    // The wrap mode is written straight into the settings, so ApplySettings has to follow for it
    // to take effect.
    cube->GetSettings().m_WrapMode = kTexWrapClamp;
    cube->ApplySettings();
    return cube;
}

// Texels are visited with x fastest, then y, then z, which is the order of the slices in the image
// data. No mip levels are made.
Texture3D* BuildGeneratedTexture3D(int width, int height, int depth, int format,
                                   Texture3DGenerator* generator)
{
    Texture3D* volume = NewEngineTexture<Texture3D>();
    if (!volume->InitTexture(width, height, format, 0, depth))
        return volume;
    const int bpp = GetBytesFromTextureFormat(format);
    UInt8* texel = volume->GetRawImageData();
    for (int z = 0; z < depth; ++z)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x, texel += bpp)
                generator(texel, x, y, z, width, height, depth);
    volume->UpdateImageDataNoMipRebuild();
    return volume;
}

void CreateBuiltinTextures()
{
    // Repeated calls return at once, so the IDs already handed out stay valid.
    if (gBuiltinTexturesCreated)
        return;
    gBuiltinTexturesCreated = true;
    auto solid = [](Texture2DGenerator* generator, bool mipMaps)
    { return BuildGeneratedTexture2D(4, 4, kTexFormatRGBA32, generator, mipMaps); };
    // A flat normal: unpacked from 0..255 to -1..1, 127 is nearly 0 and 255 is 1, so it points
    // straight along z.
    Texture2D* bump =
        solid([](Texture2D*, UInt8* t, int, int, int, int) { FillRGBA(t, 127, 127, 255, 127); }, false);
    Bind("bump", *bump);
    Texture2D* white =
        solid([](Texture2D*, UInt8* t, int, int, int, int) { FillRGBA(t, 255, 255, 255, 255); }, false);
    Bind("white", *white);
    gWhiteTexture = white->GetInstanceID();
    Texture2D* black =
        solid([](Texture2D*, UInt8* t, int, int, int, int) { FillRGBA(t, 0, 0, 0, 0); }, false);
    // The lightmap names share the black texture, so a shader reading an unset lightmap gets zero
    // in all four channels.
    for (const char* name : {"black", "lightmap", "zorva_Lightmap", "zorva_LightmapInd"})
        Bind(name, *black);
    gBlackTextureID = black->GetTextureID();
    // The only texture here with mip levels. Its alpha is 0, not 255.
    Texture2D* red = solid([](Texture2D*, UInt8* t, int, int, int, int) { FillRGBA(t, 255, 0, 0, 0); }, true);
    Bind("red", *red);
    Texture2D* gray =
        solid([](Texture2D*, UInt8* t, int, int, int, int) { FillRGBA(t, 127, 127, 127, 127); }, false);
    Bind("gray", *gray);
    Bind("grey", *gray);

    // The width of 256 makes the column number the grey value itself, 0 to 255, so the cast loses
    // nothing. Both rows are alike.
    Texture2D* ramp = BuildGeneratedTexture2D(
        256, 2, kTexFormatRGBA32,
        [](Texture2D*, UInt8* t, int x, int, int, int)
        {
            const UInt8 v = static_cast<UInt8>(x);
            FillRGBA(t, v, v, v, v);
        },
        false);
    ramp->SetWrapMode(kTexWrapClamp);
    Bind("grayscaleRamp", *ramp);
    Bind("greyscaleRamp", *ramp);

    Texture2D* halo = BuildGeneratedTexture2D(64, 64, kTexFormatAlpha8, &HaloFalloff, false);
    halo->SetWrapMode(kTexWrapClamp);
    gHaloTexture = halo->GetInstanceID();

    CreateAttenuationRamp();
    CreateDefaultTextures();
}

// The object is looked up from its instance ID on each call instead of being kept as a pointer.
Texture2D* GetBuiltinWhiteTexture()
{
    return dynamic_zorva_cast<Texture2D>(InstanceIDToObject(gWhiteTexture));
}

Texture2D* GetDefaultHaloTexture()
{
    return dynamic_zorva_cast<Texture2D>(InstanceIDToObject(gHaloTexture));
}

Texture2D* GetAttenuationRampTexture()
{
    return dynamic_zorva_cast<Texture2D>(InstanceIDToObject(gAttenuationRamp));
}

// A result of 0 means no default: an unlisted dimension, a kind the device lacks, or a call before
// the textures were created.
int GetDefaultTextureForDimension(int dimension)
{
    switch (dimension)
    {
    case kTexDim2D:
    case kTexDimAny:
        return gDefault2DTextureID;
    case kTexDim3D:
        return gDefault3DTextureID;
    case kTexDimCube:
        return gDefaultCubeTextureID;
    default:
        return 0;
    }
}

int GetBlackTextureID()
{
    return gBlackTextureID;
}

// Points at the static table of kBuiltinTextureBindingCount entries, so the caller must not free
// it.
const BuiltinTextureBinding* GetBuiltinTextureBindings()
{
    return gBindings;
}

// The match is exact, including case, and an unknown name gives null. A found entry still holds
// zeros if its texture has not been created yet.
const BuiltinTextureBinding* FindBuiltinTextureBinding(const char* name)
{
    for (const BuiltinTextureBinding& binding : gBindings)
        if (std::strcmp(binding.name, name) == 0)
            return &binding;
    return nullptr;
}

#pragma once
// Textures generated in code: the built-in textures that shaders reference by
// name ("white", "black", "bump", "lightmap" ...), the defaults for texture
// properties nothing was assigned to, the halo falloff and the light
// attenuation ramp; and the generator machinery other subsystems use for
// their own small textures. Generated textures carry the engine-owned flag
// value 13 and live for the rest of the process.
//
// The built-in property bindings are kept here by name, in the order of the
// device's built-in texture environments; the shader side reads them from
// FindBuiltinTextureBinding.
#include "Runtime/Utilities/BaseTypes.h"

class Texture2D;
class Cubemap;
class Texture3D;

// A 2D generator gets one texel (bytes per pixel bytes) and its position.
typedef void Texture2DGenerator(Texture2D* texture, UInt8* texel, int x, int y, int width, int height);
typedef void Texture2DGenerator16(Texture2D* texture, UInt16* texel, int x, int y, int width, int height);
// Direction from the cube's centre through the texel.
typedef void CubemapGenerator(UInt8* texel, float x, float y, float z);
typedef void Texture3DGenerator(UInt8* texel, int x, int y, int z, int width, int height, int depth);

Texture2D* BuildGeneratedTexture2D(int width, int height, int format, Texture2DGenerator* generator,
                                   bool mipMaps);
Texture2D* BuildGeneratedTexture2D16(int width, int height, int format, Texture2DGenerator16* generator,
                                     bool mipMaps);
Cubemap* BuildGeneratedCubemap(int size, int format, CubemapGenerator* generator);
Texture3D* BuildGeneratedTexture3D(int width, int height, int depth, int format,
                                   Texture3DGenerator* generator);

// The lights' attenuation over x, a squared distance over the squared range:
// 1 / (1 + 25x), tapered linearly to 0 between 0.64 and 1, 0 beyond.
float LightAttenuationFalloff(float x);

// Builds everything on the first call; later calls do nothing.
void CreateBuiltinTextures();
Texture2D* GetBuiltinWhiteTexture();
Texture2D* GetDefaultHaloTexture();
Texture2D* GetAttenuationRampTexture();
// The GPU name for an unassigned texture property of that dimension; 0 when there is none.
int GetDefaultTextureForDimension(int dimension);
// The default indirect lightmap.
int GetBlackTextureID();

struct BuiltinTextureBinding
{
    const char* name;
    int textureID;
    int dimension;
    int width;
    int height;
};
enum
{
    kBuiltinTextureBindingCount = 11
};
// The bindings in the order "white", "black", "red", "gray", "grey",
// "grayscaleRamp", "greyscaleRamp", "bump", "lightmap", "zorva_Lightmap",
// "zorva_LightmapInd"; texture ID 0 until the built-in textures exist.
const BuiltinTextureBinding* GetBuiltinTextureBindings();
const BuiltinTextureBinding* FindBuiltinTextureBinding(const char* name);

#pragma once
// The shader runtime's process-wide state and its value lookups. Pass state,
// texture stages and materials refer to values either as constants or as
// properties (fast property numbers); a property is resolved at draw time in
// the material's sheet, then in the global sheet, or, for the built-in numbers,
// in the built-in values (BuiltinShaderParams.h). Lookups never fail: a value
// found nowhere reads as 0, the zero vector, the identity or the default
// texture environment of the wanted dimension.
//
// InitializeGlobals runs at player start-up and with every shader made; later
// calls do nothing until CleanupGlobals. The accessors initialise on first use.
// Main thread only.
#include "External/tintlore/Library/ParserRecords.h"
#include "Runtime/MathTypes/Color.h"
#include "Runtime/MathTypes/Matrix4x4.h"
#include "Runtime/MathTypes/Vector4.h"

#include "Runtime/Utilities/BaseTypes.h"

namespace Tintlore
{
class PropertySheet;
class TexEnv;

void InitializeGlobals();
// Frees the global sheet and the default environments and empties the tag,
// keyword and property-name tables.
void CleanupGlobals();

PropertySheet& GetGlobalProperties();

// The global shader keywords: bit n set while the keyword of index n
// (ShaderKeywordIndex) is on. All off at start and after CleanupGlobals.
UInt32 GetGlobalKeywords();
void SetGlobalKeyword(int index, bool enabled);
// One per dimension code 0-5, with no texture.
TexEnv& GetDefaultTexEnv(int dimension);
// The largest sub-shader LOD any shader may use when it sets no maximum of its own.
int GetGlobalMaximumShaderLOD();

// sheet may be null (only the global sheet and the built-in values are searched).
float GetFloat(const PropertySheet* sheet, int property);
Vector4f GetVector(const PropertySheet* sheet, int property);
Matrix4x4f GetMatrix(const PropertySheet* sheet, int property);
// An environment with a texture of the wanted dimension (5: any), never null.
TexEnv* GetTexEnv(const PropertySheet* sheet, int property, int dimension);
// (-1, -1) when no environment has the property.
void GetTexEnvDimensionAndTexGen(const PropertySheet* sheet, int property, int& dimension, int& texGen);

float ResolveFloat(const FloatOrProperty& value, const PropertySheet* sheet);
ColorRGBAf ResolveColor(const ColorOrProperty& value, const PropertySheet* sheet);

// The scene's fog mode, which passes with fog mode -1 follow. The render
// settings write it; 0 (fog off) until they do.
void SetSceneFogMode(int mode);
int GetSceneFogMode();

// The texture module's built-in default texture of a dimension, drawn by a
// stage whose property has no texture at all. Until a provider is set (or when
// it answers 0) such a stage binds texture 0.
typedef int DefaultTextureIDProvider(int dimension);
void SetDefaultTextureIDProvider(DefaultTextureIDProvider* provider);
int GetDefaultTextureID(int dimension);
} // namespace Tintlore

#pragma once
// A fixed-function pass's texture stages, checked against the device
// (GfxDeviceGLES::CreateTextureCombiners) and applied per draw through the GL
// texture environment in GL_COMBINE mode. The stages are not copied: the pass
// that owns the set keeps them alive and deletes the set with
// GfxDeviceGLES::DeleteTextureCombiners.
#include "Runtime/Utilities/BaseTypes.h"

class TextureStageSource;

class TextureCombinersGLES
{
public:
    TextureCombinersGLES(int count, const TextureStageSource* stages) : m_Count(count), m_Stages(stages) {}

    int GetCount() const { return m_Count; }
    const TextureStageSource* GetStages() const { return m_Stages; }

private:
    int m_Count;
    const TextureStageSource* m_Stages;
};

// Descriptor fields, as this device reads them.
inline int GetCombinerScale(UInt32 descriptor)
{
    return static_cast<int>(descriptor >> 24);
}
inline int GetCombinerArgument0(UInt32 descriptor)
{
    return (descriptor >> 16) & 0xFF;
}
inline int GetCombinerOperation(UInt32 descriptor)
{
    return (descriptor >> 8) & 0xFF;
}
inline int GetCombinerArgument1(UInt32 descriptor)
{
    return descriptor & 0xFF;
}

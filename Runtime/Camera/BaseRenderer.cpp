/*
 * Keeps a renderer's scene node and lightmap index consistent. The node points back to its
 * renderer from construction on and is unlinked at the latest on destruction.
 */
#include "Runtime/Camera/BaseRenderer.h"

#include "Runtime/Camera/Scene.h"
#include "Runtime/Utilities/LogAssert.h"

BaseRenderer::BaseRenderer(int kind)
    : m_LightmapTilingOffset(1.0f, 1.0f, 0.0f, 0.0f), m_RendererKind(static_cast<UInt8>(kind)), m_LightmapIndex(255),
      m_CastShadows(true), m_ReceiveShadows(true)
{
    m_SceneNode.renderer = this;
}

BaseRenderer::~BaseRenderer()
{
    m_SceneNode.listNode.RemoveFromList();
}

void BaseRenderer::SetLightmapIndex(int index)
{
    if (index < -1 || index > 255)
    {
        m_LightmapIndex = 255;
        LogMessageString("Lightmap index must be less than 256", 0, "Runtime/Camera/BaseRenderer", 67, kError, 0, 0);
        return;
    }
    // -1 and 255 share the stored value 255, which reads back as -1.
    m_LightmapIndex = static_cast<UInt8>(index == -1 ? 255 : index);
}

void BaseRenderer::RemoveFromScene()
{
    if (!IsInScene())
        return;
    // Noted before the removal, so the later BecameInvisible call does not depend on the slot
    // pointer still being set.
    const bool hadSlot = m_SceneNode.slot != nullptr;
    if (Zorva::Scene* scene = GetScene())
        scene->RemoveNode(m_SceneNode);
    else
        m_SceneNode.listNode.RemoveFromList();
    if (hadSlot)
        BecameInvisible();
}

/*
 * Passes a texture's new UV scale or mip bias on to each environment linked in its user list, and
 * names dimension codes for messages.
 */
#include "Runtime/Shaders/TexEnvTexture.h"

#include "Runtime/Shaders/TexEnv.h"

void TexEnvTexture::NotifyTexEnvsUVScaleChanged(float x, float y)
{
    // The step to the next node comes after the call, so UpdateUVScale must leave the environment
    // linked.
    for (ListNode<Tintlore::TexEnv>* node = m_TexEnvUsers.front(); node != m_TexEnvUsers.end();
         node = node->GetNext())
        node->GetData()->UpdateUVScale(x, y);
}

void TexEnvTexture::NotifyTexEnvsMipBiasChanged(float bias)
{
    for (ListNode<Tintlore::TexEnv>* node = m_TexEnvUsers.front(); node != m_TexEnvUsers.end();
         node = node->GetNext())
        node->GetData()->SetMipBias(bias);
}

const char* GetTextureDimensionName(int dimension)
{
    static const char* const kNames[] = {"NONE", "1D", "2D", "3D", "cubemap", "any"};
    return dimension >= 0 && dimension < 6 ? kNames[dimension] : kNames[0];
}

#pragma once
// Texture3D: a Texture2D whose images are the slices of a volume, each a full
// 2D mip chain. It has no class record: it answers class ID 117 but exists
// only when made in code (the built-in default 3D texture). The OpenGL ES 1.1
// device takes no 3D textures (its upload only reports that).
#include "Runtime/Graphics/Texture2D.h"

class Texture3D : public Texture2D
{
public:
    enum
    {
        kTexture3DClassID = 117
    };
    Texture3D(BaseAllocator* allocator, ObjectCreationMode mode) : Texture2D(allocator, mode) {}

    int GetClassID() const override { return kTexture3DClassID; }
    int GetDimension() const override { return kTexDim3D; }
    // Power-of-two width, height and depth (0 counts as one); depth images.
    bool InitTexture(int width, int height, int format, unsigned flags, int depth) override;
    void UploadTexture(bool forceNew) override;
    int GetDepth() const { return m_ImageCount; }
};

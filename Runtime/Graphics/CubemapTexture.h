#pragma once
// Cube maps and 3D textures: Texture2Ds whose images are the six faces of a
// cube (+X, -X, +Y, -Y, +Z, -Z) or the slices of a volume. They keep
// Texture2D's image data, serialization and pixel access and differ in their
// dimension, their size rules and their upload; the OpenGL ES 1.1 device
// takes neither (its uploads only report that).
//
// Texture3D has no class record: it answers class ID 117 but exists only when
// made in code (the built-in default 3D texture).
#include "Runtime/Graphics/Texture2D.h"

class Cubemap : public Texture2D
{
    REGISTER_DERIVED_CLASS(Cubemap, Texture2D)
    DECLARE_OBJECT_SERIALIZE()
public:
    Cubemap(BaseAllocator* allocator, ObjectCreationMode mode) : Texture2D(allocator, mode) {}

    int GetDimension() const override { return kTexDimCube; }
    // Square power-of-two faces; always six images, whatever count is passed.
    bool InitTexture(int width, int height, int format, unsigned flags, int imageCount) override;
    // Nothing without cube-map support; otherwise the cube upload, clamped.
    void UploadTexture(bool forceNew) override;
};

template <class TransferFunction> void Cubemap::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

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

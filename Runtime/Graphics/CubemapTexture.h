#pragma once
// Cube maps: Texture2Ds whose six images are the faces of a cube (+X, -X,
// +Y, -Y, +Z, -Z). They keep Texture2D's image data, serialization and pixel
// access and differ in their dimension, their size rules and their upload;
// the OpenGL ES 1.1 device takes none (its cube upload only reports that).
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

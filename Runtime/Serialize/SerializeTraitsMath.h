/*
 * Hands the parts of each math type to a transfer object in a fixed order. The transfer object is
 * a template parameter and the value is a non-const reference, so one Transfer body can serve for
 * reading as well as writing. The order of the calls and the names passed with them define the
 * stored layout, so changing either changes the data format. Most types pass their members
 * straight through; the matrix reorders its elements and the byte colour goes through a packed
 * temporary.
 */
#pragma once
// The math value types as serialized fields: each is its named floats in
// order, with no padding between them.
#include "Runtime/MathTypes/AABB.h"
#include "Runtime/MathTypes/Color.h"
#include "Runtime/MathTypes/Matrix4x4.h"
#include "Runtime/MathTypes/Quaternion.h"
#include "Runtime/MathTypes/Rect.h"
#include "Runtime/MathTypes/Vector2.h"
#include "Runtime/MathTypes/Vector3.h"
#include "Runtime/MathTypes/Vector4.h"
#include "Runtime/Serialize/SerializationMetaFlags.h"
#include "Runtime/Serialize/SerializeTraits.h"

// Constants shared by the specializations below. sizeof(T) equals the bytes transferred only while
// the struct holds nothing but its serialized members: three 4-byte floats give 12. An extra
// unserialized member or padding would make the minimum larger than what Transfer really moves.
template <class T> struct MathSerializeTraitsBase
{
    static constexpr bool kIsBasicType = false;
    static constexpr int kMinimumStreamSize = sizeof(T);
};

template <> struct SerializeTraits<Vector2f> : MathSerializeTraitsBase<Vector2f>
{
    static const char* GetTypeString() { return "Vector2f"; }
    template <class TransferFunction> static void Transfer(Vector2f& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
    }
};

template <> struct SerializeTraits<Vector3f> : MathSerializeTraitsBase<Vector3f>
{
    static const char* GetTypeString() { return "Vector3f"; }
    template <class TransferFunction> static void Transfer(Vector3f& data, TransferFunction& transfer)
    {
        // Set before the first child is transferred. Of the vector types here only this one sets
        // it, and Quaternionf does the same; Vector2f and Vector4f do not.
        transfer.AddMetaFlag(kVectorOrQuaternionNode);
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
    }
};

template <> struct SerializeTraits<Vector4f> : MathSerializeTraitsBase<Vector4f>
{
    static const char* GetTypeString() { return "Vector4f"; }
    template <class TransferFunction> static void Transfer(Vector4f& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
        transfer.Transfer(data.w, "w");
    }
};

template <> struct SerializeTraits<Quaternionf> : MathSerializeTraitsBase<Quaternionf>
{
    static const char* GetTypeString() { return "Quaternionf"; }
    template <class TransferFunction> static void Transfer(Quaternionf& data, TransferFunction& transfer)
    {
        transfer.AddMetaFlag(kVectorOrQuaternionNode);
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
        transfer.Transfer(data.w, "w");
    }
};

template <> struct SerializeTraits<ColorRGBAf> : MathSerializeTraitsBase<ColorRGBAf>
{
    // The same type string as ColorRGBA32 below, though the layouts differ: four floats here, one
    // packed integer there. The string alone does not tell the two apart.
    static const char* GetTypeString() { return "ColorRGBA"; }
    template <class TransferFunction> static void Transfer(ColorRGBAf& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.r, "r");
        transfer.Transfer(data.g, "g");
        transfer.Transfer(data.b, "b");
        transfer.Transfer(data.a, "a");
    }
};

template <> struct SerializeTraits<Rectf> : MathSerializeTraitsBase<Rectf>
{
    static const char* GetTypeString() { return "Rectf"; }
    template <class TransferFunction> static void Transfer(Rectf& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.width, "width");
        transfer.Transfer(data.height, "height");
    }
};

template <> struct SerializeTraits<AABB> : MathSerializeTraitsBase<AABB>
{
    static const char* GetTypeString() { return "AABB"; }
    template <class TransferFunction> static void Transfer(AABB& data, TransferFunction& transfer)
    {
        // Two nested fields rather than a flat list of floats, so their layout follows from the
        // traits of the member type.
        transfer.Transfer(data.m_Center, "m_Center");
        transfer.Transfer(data.m_Extent, "m_Extent");
    }
};

// Named e<row><column>, stored row by row from the column-major data.
template <> struct SerializeTraits<Matrix4x4f> : MathSerializeTraitsBase<Matrix4x4f>
{
    static const char* GetTypeString() { return "Matrix4x4f"; }
    template <class TransferFunction> static void Transfer(Matrix4x4f& data, TransferFunction& transfer)
    {
        static const char* const kNames[16] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
                                               "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"};
        // The two indices differ on purpose: e01 (row 0, column 1) is name 1 but element 4, and
        // e10 is name 4 but element 1. A raw copy of m_Data would therefore give the transposed
        // order.
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                transfer.Transfer(data.m_Data[column * 4 + row], kNames[row * 4 + column]);
    }
};

// One word "rgba": the bytes r, g, b, a in memory order.
template <> struct SerializeTraits<ColorRGBA32> : MathSerializeTraitsBase<ColorRGBA32>
{
    static const char* GetTypeString() { return "ColorRGBA"; }
    template <class TransferFunction> static void Transfer(ColorRGBA32& data, TransferFunction& transfer)
    {
        // Each byte is widened before its shift; a plain UInt8 would be promoted to signed int,
        // and an alpha of 128 or more would not fit after shifting by 24. Bytes 0x11, 0x22, 0x33,
        // 0x44 give 0x44332211.
        UInt32 rgba = UInt32(data.r) | UInt32(data.g) << 8 | UInt32(data.b) << 16 | UInt32(data.a) << 24;
        transfer.TransferWithTypeString(rgba, "rgba", "UInt32");
        // Runs whatever the direction: after a read it unpacks the new word, after a write it puts
        // the same four bytes back. Each UInt8 cast keeps just the low 8 bits of the shifted word.
        data = ColorRGBA32(UInt8(rgba), UInt8(rgba >> 8), UInt8(rgba >> 16), UInt8(rgba >> 24));
    }
};

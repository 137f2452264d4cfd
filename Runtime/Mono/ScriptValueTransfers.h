#pragma once
// The stored forms of the managed value types that have no serialized native
// counterpart here yet, laid out as their managed structs so that a field's
// storage is transferred in place: Vector4 ("Vector4f"), Matrix4x4
// ("Matrix4x4f", e<row><column> over the column-major data, so row by row),
// Color32 ("ColorRGBA" of one word "rgba") and LayerMask ("BitField" of one
// word "m_Bits").
#include "Runtime/Utilities/BaseTypes.h"

struct ScriptVector4
{
    float x, y, z, w;
    static const char* GetTypeString() { return "Vector4f"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(w, "w");
    }
};

struct ScriptMatrix4x4
{
    float m[16]; // column-major, as the managed struct
    static const char* GetTypeString() { return "Matrix4x4f"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        static const char* const kNames[16] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
                                               "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"};
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                transfer.Transfer(m[column * 4 + row], kNames[row * 4 + column]);
    }
};

struct ScriptColor32
{
    UInt32 rgba;
    static const char* GetTypeString() { return "ColorRGBA"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.TransferWithTypeString(rgba, "rgba", "UInt32", 1);
    }
};

struct ScriptBitField
{
    UInt32 m_Bits;
    static const char* GetTypeString() { return "BitField"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.TransferWithTypeString(m_Bits, "m_Bits", "UInt32", 1);
    }
};

static_assert(sizeof(ScriptVector4) == 16 && sizeof(ScriptMatrix4x4) == 64 && sizeof(ScriptColor32) == 4 &&
                  sizeof(ScriptBitField) == 4,
              "the managed structs' sizes");

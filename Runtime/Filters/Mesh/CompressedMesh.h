#pragma once
// A mesh's geometry in its stored compressed form: positions, texture
// coordinates, normals, tangents, skin weights, bone indices and triangle
// indices quantised into packed bit vectors. A mesh whose compression level
// is not 0 is written through it and expanded again as soon as it is read,
// so nothing after loading sees it.
//
// Levels 1 to 3 (and any higher level) use the same bit sizes: positions 20,
// texture coordinates 16 plus the bits of their range, normals and tangents
// 8 per axis with their z (and w) signs apart, weights in 31 steps.
//
// Expanding trusts nothing in the record: every vector's bit size and data
// length and the item counts against the vertex count are checked before
// anything is expanded, every triangle index against the vertex count, and
// the weight walk stops at the last vertex and at the last bone index.
#include <string>

#include "Runtime/Utilities/PackedBitVector.h"

class Mesh;

struct CompressedMesh
{
    PackedFloatVector m_Vertices;
    PackedFloatVector m_UV;
    PackedFloatVector m_BindPoses;
    PackedFloatVector m_Normals;
    PackedFloatVector m_Tangents;
    PackedIntVector m_Weights;
    PackedIntVector m_NormalSigns;
    PackedIntVector m_TangentSigns;
    PackedIntVector m_BoneIndices;
    PackedIntVector m_Triangles;

    // Fills this (empty) record from the mesh's arrays. Bind poses are left
    // out (the mesh stores them uncompressed); a mesh with UV1 but no UV0
    // loses both, with an error.
    void Compress(const Mesh& mesh, int compression);
    // Replaces the mesh's indices, vertices, UV, UV1, bind poses, normals,
    // tangents and skin with the expanded vectors that hold items (channels
    // without items become empty; bind poses without items stay). False, with
    // the reason, when the record is not consistent: the mesh is untouched
    // when the counts disagree, and holds some of the indices when an index is
    // out of range (the reader empties a mesh that fails).
    bool Decompress(Mesh& mesh, std::string& reason) const;

    static const char* GetTypeString() { return "CompressedMesh"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Vertices, "m_Vertices");
        transfer.Transfer(m_UV, "m_UV");
        transfer.Transfer(m_BindPoses, "m_BindPoses");
        transfer.Transfer(m_Normals, "m_Normals");
        transfer.Transfer(m_Tangents, "m_Tangents");
        transfer.Transfer(m_Weights, "m_Weights");
        transfer.Transfer(m_NormalSigns, "m_NormalSigns");
        transfer.Transfer(m_TangentSigns, "m_TangentSigns");
        transfer.Transfer(m_BoneIndices, "m_BoneIndices");
        transfer.Transfer(m_Triangles, "m_Triangles");
    }
};

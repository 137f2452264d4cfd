#pragma once
// Meshes described as a few solid shapes instead of vertex arrays: the data
// tool turns a Mesh's "shape" into the "geometry" arrays (positions,
// normals, UVs, colours, and bone weights with bind poses when the shape is
// skinned), which the usual geometry path then writes.
//
//   "shape": { "bones": [ "<Transform object of the same file>", ... ],   (optional)
//              "parts": [ { "primitive": "box" | "capsule" | "cylinder" | "cone" | "sphere" | "plane",
//                           "size": [...],            box [x, y, z]; capsule, cylinder, cone [radius, height];
//                                                     sphere [radius]; plane [x, z]
//                           "at": [x, y, z],          centre (default 0, 0, 0)
//                           "axis": "x" | "y" | "z",  long axis of capsule, cylinder, cone (default y;
//                                                     a cone points along it); the plane faces +y
//                           "color": [r, g, b(, a)],  0 to 1, the same on every vertex (default white)
//                           "bone": "<one of bones>" }, ... ] }
//
// A part bound to a bone is given in that bone's own space and follows it
// rigidly (weight 1, identity bind pose); with "bones" every part names one.
// Every size must be above zero (and stay so as a float), a capsule at least
// as tall as it is wide, every colour value within 0 to 1, and the whole
// shape within half a float's range of the origin (its bounds are worked in
// floats).
#include <cfloat>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

// The mesh's bounds are the centre and half-extent of its vertices in
// floats: with every coordinate within half a float's range, neither the
// sum nor the difference of two of them overflows. Shapes and "geometry"
// alike keep within it.
constexpr double kFarthestMeshCoordinate = FLT_MAX / 2;

// Replaces fields["shape"] by fields["geometry"]; false with the reason when
// the shape is malformed. transforms: names of the file's Transform objects.
bool ExpandMeshShape(nlohmann::json& fields, const std::set<std::string>& transforms, std::string& error);

// A Mesh's "geometry" (described, or expanded from its shape) holds its
// shape's rules: every vertex coordinate within kFarthestMeshCoordinate of
// the origin, every colour value within 0 to 1 (the mesh keeps a byte a
// channel: a value past the ends would be clamped, a colour other than the one
// described), every bone weight a float and every bone an index of 0 or more
// that an int holds. False with the entry named; the arrays' form is checked
// where they are written.
bool CheckMeshGeometryValues(const nlohmann::json& fields, std::string& error);

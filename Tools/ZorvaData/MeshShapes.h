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
#include <set>
#include <string>

#include <nlohmann/json.hpp>

// Replaces fields["shape"] by fields["geometry"]; false with the reason when
// the shape is malformed. transforms: names of the file's Transform objects.
bool ExpandMeshShape(nlohmann::json& fields, const std::set<std::string>& transforms, std::string& error);

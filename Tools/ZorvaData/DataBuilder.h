#pragma once
// Builds serialized files from a JSON description and dumps them back to the
// same form. A description:
//
//   { "files": [ { "name": "mainData",
//                  "externals": ["library/zorva default resources"],   (optional, kept in order)
//                  "objects": [ { "name": "player", "class": "GameObject", "pathID": 1,
//                                 "fields": { "m_Name": "Player", ... } } ] } ] }
//
// Fields left out keep the class's defaults (its state after Reset). Keys the
// description does not know, values of the wrong kind and numbers that do not
// fit their field's type (an int of 3.7, a UInt8 of 256, a bool of 2) are
// refused, naming the file, object, field and value. A string that is not
// valid UTF-8 is given as {"bytes": "<hex>"}, as the dump writes it. A
// reference is null, { "ref": "player" } (an object of the same file, by name
// or "#<path ID>") or { "file": "sharedassets0.assets", "ref": "#3" }. Path IDs
// not given follow the highest one so far. Each object's bytes are written by
// the engine's own BinaryWriteTransfer after the engine's reader has taken the
// described values in, so a description the class cannot read is refused.
//
// A Texture2D's "image data" may be given as { "png": "path" } (a relative
// path resolves against the engine's current directory): the PNG is decoded
// into the texture as ARGB32, its size and format fields follow from the
// image, and "m_MipMap": true builds the mip chain. { "atlas": "table" } (a path
// resolved the same way) gives the atlas table's placeholder sheet instead.
//
// A Mesh may be given by its "geometry" instead of its stored fields:
//
//   "geometry": { "vertices": [[x, y, z], ...],
//                 "subMeshes": [ {"triangles": [0, 1, 2, ...]}, {"strip": [...]} ],
//                 "normals": [[x, y, z], ...], "uv": [[u, v], ...], "uv1": [[u, v], ...],
//                 "colors": [[r, g, b, a], ...] (0 to 1), "tangents": [[x, y, z, w], ...],
//                 "boneWeights": [ {"weights": [4 numbers], "bones": [4 indices]}, ... ],
//                 "bindPoses": [[16 numbers, row by row], ...] }
//
// Everything but "vertices" may be left out. The arrays go through the mesh's
// own setters, which refuse what does not fit (an index past the vertices, a
// channel of another length), and the bounds are computed from the vertices.
// A mesh described with "m_MeshCompression" 1 or more (and no "m_CompressedMesh"
// of its own) is described by its plain arrays and written compressed.
//
// The "m_Script" of a text asset (a shader's Tintlore text among them) may be
// given as { "text": "path" } (resolved the same way): the file's bytes as they are.
#include <iosfwd>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// Writes every file of the description under the folder. False with a message.
bool BuildDataFiles(const nlohmann::json& description, const std::string& outFolder, std::string& error);
// The same with the game's assemblies, which script behaviours need (see
// ScriptBehaviourSupport.h): they are copied into the folder's "Managed". A
// behaviour's "m_Script" refers to a described MonoScript, whose
// "m_ClassName", "m_Namespace" and "m_AssemblyName" name its class; its
// script fields are described by their managed names.
bool BuildDataFiles(const nlohmann::json& description, const std::string& outFolder,
                    const std::vector<std::string>& assemblies, std::string& error);
// The same, leaving out the files named in skipped (each must be described):
// their objects keep their path IDs, so the other files refer to them as in a
// full build, but they are neither built nor written. A variant of a
// description thus needs only the files it changes, beside a full build's others.
bool BuildDataFiles(const nlohmann::json& description, const std::string& outFolder,
                    const std::vector<std::string>& assemblies, const std::vector<std::string>& skipped,
                    std::string& error);

// Whether the managers sit where the player looks for them: in "mainData" the
// global manager of slot s at path ID s + 1, and in every file the level
// managers ahead of any object that is no manager (the global managers aside).
// A manager elsewhere loads as a stray second one. The build command checks
// this before building; tests that need a misplaced manager build without it.
// A file of the built data: written beside its place and renamed over it, so
// that a build killed half-way leaves the earlier complete file, never an empty
// or half-written one; a folder or device at the path is refused, not replaced.
bool WriteDataFileAside(const std::string& path, const void* bytes, size_t count, std::string& error);

bool CheckManagerPlacement(const nlohmann::json& description, std::string& error);

// The description of one file; name is how the file is called in it. An
// object that cannot be decoded is described with an "error" in place of its
// fields; the rest of the file is still described.
bool DumpDataFile(const std::string& path, const std::string& name, nlohmann::json& file, std::string& error);

// The dump command's work: the description to out, problems to err. Answers
// the exit status: 1 when the file cannot be read or any object failed to decode.
int RunDumpCommand(const std::string& path, const std::string& name, std::ostream& out, std::ostream& err);

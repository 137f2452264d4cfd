#pragma once
// Audio clips in descriptions. "m_AudioData" may be given as
// {"audio": "path"} (the file's bytes as they are) or with "encode": "ogg" or
// "mp3" (decoded and encoded again). The clip's "m_Type" and "m_Format" then
// come from the sound unless the description gives them.
//
// A clip built with "m_Stream" 2 keeps its bytes in the file's
// "<file>.streamingResourceImage": the object stores their size and offset in
// place of the array.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Runtime/Utilities/BaseTypes.h"

class Object;

// A stand-in sound from {"tone": {...}} (the keys are told in
// AudioClipData.cpp) as the bytes of a 16-bit mono WAV file.
bool MakePlaceholderTone(const nlohmann::json& tone, std::vector<UInt8>& wav, std::string& error);

// Before a described clip is written; true when there is nothing to do.
bool ApplyAudioSource(Object& object, nlohmann::json& fields, std::string& error);

// After a clip's final bytes are written: moves a streamed clip's data into
// image and rewrites the end of bytes as (size, offset). False with a message
// when the bytes do not end with the clip's data.
bool MoveClipDataToStreamingImage(Object& object, std::vector<UInt8>& bytes, std::vector<UInt8>& image,
                                  std::string& error);

class ReferenceCodec;
class TypeTree;
// The dump of a clip whose data lies in the side file: its bytes end with
// (size, offset) in place of the array, which reads back as
// "m_AudioData": {"streamed": {"size": s, "offset": o}}. False for anything else.
bool DecodeStreamedClipDump(int classID, const TypeTree& tree, const std::vector<UInt8>& bytes,
                            ReferenceCodec& references, nlohmann::json& fields);

// Kit type and format numbers and the sound's description, read from its bytes.
struct SoundFileInfo
{
    int type = 0;
    int format = 0;
    int channels = 0;
    int frequency = 0;
};
bool ReadSoundFileInfo(const std::vector<UInt8>& bytes, SoundFileInfo& info);
// Decodes bytes and encodes them as "ogg" or "mp3"; false with a message.
bool EncodeSoundBytes(const std::vector<UInt8>& in, const std::string& encoding, std::vector<UInt8>& out,
                      std::string& error);

// zorva-data sound-level <file> [<from-second> <to-second>]: prints the peak
// and RMS level (shares of full scale) of a sound file or a window of it;
// samples that are not finite numbers (NaN, infinities) are reported and fail.
// Answers the exit status.
int RunSoundLevelCommand(const std::vector<std::string>& args);

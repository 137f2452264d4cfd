#pragma once
// Keyed archives: a value written as type-tagged JSON so that every kind of
// SDK value (integers, doubles and booleans apart, dates, data, insertion
// order) reads back exactly. Files are written atomically (WriteFileAtomically:
// a synced temporary sibling of its own renamed over the old file), so a crash
// leaves either the old or the new archive. Any thread.
#include <string>

#include "AmbrelSDK/Core/QVValue.h"

// The archive's bytes for a value, and back. Decode is false, value null, for
// anything that is not exactly such a text.
std::string QVEncodeArchive(const QVValue& root);
bool QVDecodeArchive(const std::string& bytes, QVValue& root, std::string* error = nullptr);

bool QVArchiveRootObjectToFile(const QVValue& root, const std::string& path);

enum QVUnarchiveResult
{
    kQVUnarchiveRead,
    kQVUnarchiveMissing,
    kQVUnarchiveDamaged,    // the file was moved aside to "<path>.corrupt"
    kQVUnarchiveUnreadable, // left where it is: not a regular file, not permitted, or not movable aside
};
// A damaged file (one that opened but could not be read whole, larger than
// kPersonalFileMaxBytes among them, or not an archive) is renamed to
// "<path>.corrupt" (replacing an older one) so that the next write starts
// afresh; one that cannot be renamed (a folder holds that name) stays and
// answers kQVUnarchiveUnreadable. The problem, when given, says why.
QVUnarchiveResult QVUnarchiveRootObjectFromFile(const std::string& path, QVValue& root,
                                                std::string* problem = nullptr);

// The device profile's Documents folder followed by the name; empty without a
// home folder. The folder is made when missing.
std::string QVDocumentsPath(const std::string& name);

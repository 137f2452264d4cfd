#pragma once
// Start-up checks of the script boundary against a loaded assembly: the
// internal-call table's fingerprint (a stale assembly shows at once) and the
// layout of every value type that crosses, field by field. Each mismatch is
// logged; the answers say whether all agreed.
#include "Runtime/Scripting/InternalCallFrame.h"

// <nameSpace>.InternalCallTable.GetFingerprint() of the image against the engine's copy.
bool CheckInternalCallFingerprint(MonoImage* image, const char* nameSpace, UInt64 expected);
bool CheckBoundaryLayouts(MonoImage* image, const BoundaryFieldLayout* rows, int count);
// Both, for the engine's table, plus the engine object's two fields.
bool CheckEngineAssemblyBoundary(MonoImage* engineImage);

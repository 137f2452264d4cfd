#pragma once
// What an assembly's file must hold before the script runtime is handed it.
// The runtime trusts the file's own tables: a section whose raw data runs past
// the file's end (a copy cut short, a download stopped) is read beyond the
// bytes it was given once a method's data is touched, long after the load
// seemed to succeed. Every assembly the engine loads is checked here first.
#include <cstddef>
#include <string>

// True when the bytes are a PE/COFF file whose headers, section table and
// every section's raw data lie inside them, every section's raw data holding
// all the section claims, and whose CLI header and metadata lie inside one
// section each; otherwise false, with the first fault found.
bool AssemblyLiesInsideItsFile(const void* bytes, size_t size, std::string& reason);

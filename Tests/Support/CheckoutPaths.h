#pragma once

// Where this checkout's files and build outputs are, for tests and benchmarks
// that read them. The build generates one small file per binary that defines
// these, so the test files themselves compile alike in every checkout and come
// from the compiler cache.

// The repository's root folder.
const char* ZorvaSourceDir();

// The service stand-in's executable (defined for the subsystem tests only).
const char* ZorvaServiceDoublePath();

// The script bridge's assembly (defined for the benchmarks only).
const char* ZorvaFirstpassAssemblyPath();

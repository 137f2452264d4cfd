#pragma once
// The scripts' process-wide random generator behind ZorvaEngine.Random.
#include "Runtime/Utilities/BaseTypes.h"

// Restarts the sequence as the start-up seeding would for the seed; the
// engine itself never reseeds, tests do to get a known sequence.
void SeedScriptingRandom(UInt32 seed);

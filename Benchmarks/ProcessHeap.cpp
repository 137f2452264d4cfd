// Every benchmark of the binary runs on the heap as the player sets it up at
// its start (HeapSettings.h), from the first one on, set before main runs.
// With the C library's moving thresholds a benchmark's first repetition took
// its large buffers from fresh mappings and the later ones from the heap,
// once a freed mapping had raised the threshold: a 10,000-vertex mesh's
// arrays (196 KB each) were mapped in the first repetition only, and the copy
// of them ran some 7% slower there. Only the benchmarks that load levels fixed
// the thresholds, when they set up, long after the others had run.
#include "Runtime/Utilities/HeapSettings.h"

namespace
{
const bool gHeapFixed = (FixHeapThresholds(), true);
} // namespace

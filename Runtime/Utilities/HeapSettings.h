#pragma once
// The process heap's settings for the player and anything that loads levels
// like it.

// Fixes the C library heap's two thresholds once, at start-up, before the first
// load. By default the heap moves them as it goes: each freed mapped block
// raises the size below which blocks come from the heap, and the heap's free
// top is handed back to the system past a limit that follows it. A level load
// allocates and frees the same large tables and read buffers again and again;
// with moving thresholds they alternate between fresh mappings and the heap,
// the heap is trimmed after one load and grown again, page by page, in the
// next, and a freed large buffer merges the small blocks freed around it, so
// the next load's small objects are carved out of it on the heap's slow path.
// With fixed thresholds blocks up to kHeapMappedBlockThreshold always come from
// the heap and up to kHeapKeptFreeTop bytes of free top stay with the process.
// Does nothing where the C library has no such settings.
void FixHeapThresholds();

constexpr int kHeapMappedBlockThreshold = 4 << 20;
constexpr int kHeapKeptFreeTop = 64 << 20;

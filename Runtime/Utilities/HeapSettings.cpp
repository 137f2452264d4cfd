#include "Runtime/Utilities/HeapSettings.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void FixHeapThresholds()
{
#if defined(__GLIBC__)
    // Setting either threshold stops the heap moving both.
    mallopt(M_MMAP_THRESHOLD, kHeapMappedBlockThreshold);
    mallopt(M_TRIM_THRESHOLD, kHeapKeptFreeTop);
#endif
}

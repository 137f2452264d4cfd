/*
 * Adds 1 to HighValue's result, so LowValue returns 2.
 */
#include "Low/Low.h"

#include "High/High.h"

int LowValue() { return HighValue() + 1; }

/*
 * Defines the constant 1 on which LowValue builds its result.
 */
#include "High/High.h"

int HighValue() { return 1; }

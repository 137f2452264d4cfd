/*
 * Holds the badge number in memory only, from 0 at start.
 */
#include "Platform/IconBadge.h"

namespace
{
int gBadge = 0;
}

int GetApplicationIconBadgeNumber()
{
    return gBadge;
}

void SetApplicationIconBadgeNumber(int number)
{
    gBadge = number;
}

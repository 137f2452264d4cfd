#pragma once
// The kit's clock: milliseconds of the monotonic platform clock (Platform/Clock,
// which tests can replace).
#include <cstdint>

namespace RakNet
{
uint64_t GetTime();
}

/*
 * Formats each warning into a fixed stack buffer, then passes it to the installed handler or to
 * stderr.
 */
#include "Platform/NetworkKit/KitLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace RakNet
{
namespace
{
std::atomic<KitLogHandler> s_Handler{nullptr};
}

KitLogHandler SetKitLogHandler(KitLogHandler handler)
{
    return s_Handler.exchange(handler, std::memory_order_acq_rel);
}

void KitLog(const char* format, ...)
{
    char line[512];
    va_list arguments;
    va_start(arguments, format);
    // Longer text is cut to 511 characters and a terminator. The buffer dies with this call, so a
    // handler must copy what it keeps.
    std::vsnprintf(line, sizeof(line), format, arguments);
    va_end(arguments);
    const KitLogHandler handler = s_Handler.load(std::memory_order_acquire);
    if (handler != nullptr)
        handler(line);
    else
        std::fprintf(stderr, "network kit: %s\n", line);
}
} // namespace RakNet

#pragma once
// Where the kit's own warnings go (dropped packets, refused handshakes). The
// engine installs its log routine; without one the lines go to stderr.
// Lines may come from a peer's service thread.
namespace RakNet
{
typedef void (*KitLogHandler)(const char* line);
// Null restores stderr. Answers the handler before.
KitLogHandler SetKitLogHandler(KitLogHandler handler);
void KitLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
} // namespace RakNet

#pragma once
// Hands a URL to the desktop's handler: starts the device profile's URL opener
// program (ZORVA_URL_OPENER, default "xdg-open") with the URL as its one
// argument. No shell is involved, so nothing in the URL is interpreted.
#include <string>
#include <sys/types.h>

// Answers the child's process id, or -1 when the program could not be started.
// With reapInBackground the child is waited for on a detached thread, so that it
// leaves no zombie; without it the caller must wait for it.
pid_t SpawnURLOpener(const std::string& url, bool reapInBackground = true);

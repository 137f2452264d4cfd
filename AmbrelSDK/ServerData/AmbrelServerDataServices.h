#pragma once
// Connects the server-data parts to the SDK session: the session's headers,
// settings, reachability, log-in state, base URL and data store feed the
// exchanges and managers, and the session gets its post manager and theme loader.
void InstallAmbrelServerDataServices();

class QVAsyncPostManager;
// The session's post outbox, or null before the session made it.
QVAsyncPostManager* GetSessionAsyncPostManager();

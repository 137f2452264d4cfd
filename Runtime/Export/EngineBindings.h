#pragma once
// Hands the engine's generated internal-call table to the script runtime.
// Called once at start-up, before the runtime starts.
void InstallEngineBindings();

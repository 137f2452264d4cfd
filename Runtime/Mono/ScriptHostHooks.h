#pragma once
// The script host behind the hooks that the data path and the player keep
// for it (Runtime/Misc): boxing and message delivery for the queued native
// messages, script classes for game objects made by scripts, the runtime heap
// for the unused-asset collection, the loading thread's runtime attachment and
// the runtime's shutdown at quit. Installed by the runtime set-up; false
// removes them.
void InstallScriptHostHooks(bool install);

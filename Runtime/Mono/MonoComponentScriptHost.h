#pragma once
// The script host behind the object model's ComponentScriptHost seam: script
// validity and classes, required components from the scripts' attributes,
// the script cache, and the per-behaviour state (through ScriptBehaviourHost).
// Installed by the runtime set-up.

void InstallMonoComponentScriptHost(bool install);

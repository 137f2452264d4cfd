/*
 * Copies the generated registration function, fingerprint, call count and boundary layouts into
 * one table and passes it to the script runtime.
 */
#include "Runtime/Export/EngineBindings.h"

#include "Runtime/ExportGenerated/InternalCalls.h"
#include "Runtime/Mono/ScriptRuntime.h"

void InstallEngineBindings()
{
    InternalCallTable table;
    table.registerAll = &RegisterAllInternalCalls;
    table.fingerprint = kAllInternalCallFingerprint;
    table.callCount = kAllInternalCallCount;
    table.layouts = kAllBoundaryLayouts;
    table.layoutCount = kAllBoundaryLayoutCount;
    SetEngineInternalCallTable(table);
}

#pragma once
// The one place where the program wires its subsystems together: every
// library below offers the functions it fills in for the layers beneath it
// (player steps, class list, script bindings, asset and stream hooks) through
// one install function, and this calls each of them. Run once at start-up,
// before the engine initialises; calling it again changes nothing. Main thread.
void InstallAllSubsystemHooks();

#pragma once
// The engine classes kept in this build, registered at start-up in a fixed
// order (a different game keeps other classes). Sets the derivation table's
// stride to 200 first.
void RegisterAllClasses();

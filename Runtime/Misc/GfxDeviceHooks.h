#pragma once
// The graphics device's places in the player's frame, level switch and
// screenshots (ZorvaGfxDevice, below this library). Each entry does nothing
// while no device exists, so the hooks go in with every other subsystem's.
void InstallGfxDeviceHooks();

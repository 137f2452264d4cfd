#pragma once
// The device's own stable identifier: 40 lower-case hexadecimal digits made
// from random bytes once and kept in Library/DeviceIdentifier under the
// profile's home folder (without a home folder, one per process).
// ZORVA_DEVICE_ID, when set and not empty, is the identifier instead.
#include <string>

std::string GetDeviceUniqueIdentifier();
// Forgets the identifier read (tests that change the profile).
void ResetDeviceUniqueIdentifierForTests();

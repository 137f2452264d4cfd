#pragma once
// What the platform's location manager reports: one reading, in degrees,
// metres and seconds since 1970.
struct PlatformLocation
{
    double latitude = 0;
    double longitude = 0;
    double altitude = 0;
    double horizontalAccuracy = 0;
    double verticalAccuracy = 0;
    double timestamp = 0;
};

// The accuracy constants the location manager takes, in metres.
constexpr double kLocationAccuracyKilometer = 1000.0;

#pragma once
// The engine's location record, one for the process, and the delegate of the
// platform's location manager that fills it: the last reading and a status
// (0 before any answer, 2 after a reading, 3 after a failure, which keeps the
// last reading). Nothing in the engine starts a location manager; the record
// is what a location service would read. Main thread only.
#include <string>

#include "Platform/Location.h"

struct LocationInfo
{
    enum Status
    {
        kStopped = 0,
        kRunning = 2,
        kFailed = 3,
    };

    int status = kStopped;
    float desiredAccuracy = float(kLocationAccuracyKilometer); // metres
    float distanceFilter = 500.0f;                             // metres
    float latitude = 0;
    float longitude = 0;
    float altitude = 0;
    float horizontalAccuracy = 0;
    float verticalAccuracy = 0;
    double timestamp = 0; // seconds since 1970
};

LocationInfo& GetLocationInfo();

class LocationServiceDelegate
{
public:
    void LocationManagerDidUpdateToLocation(const PlatformLocation& newLocation,
                                            const PlatformLocation& oldLocation);
    void LocationManagerDidFailWithError(const std::string& description);
};

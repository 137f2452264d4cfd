/*
 * Turns the location manager's callbacks into writes to one process-wide record: a reading
 * overwrites the values and the status, a failure the status alone.
 */
#include "PlatformDependent/iPhonePlayer/LocationService.h"

LocationInfo& GetLocationInfo()
{
    static LocationInfo info;
    return info;
}

void LocationServiceDelegate::LocationManagerDidUpdateToLocation(const PlatformLocation& newLocation,
                                                                 const PlatformLocation&)
{
    LocationInfo& info = GetLocationInfo();
    info.status = LocationInfo::kRunning;
    info.latitude = float(newLocation.latitude);
    info.longitude = float(newLocation.longitude);
    info.altitude = float(newLocation.altitude);
    info.horizontalAccuracy = float(newLocation.horizontalAccuracy);
    info.verticalAccuracy = float(newLocation.verticalAccuracy);
    // Stays a double: near 1.7 billion seconds, neighbouring floats lie 128 seconds apart.
    info.timestamp = newLocation.timestamp;
}

void LocationServiceDelegate::LocationManagerDidFailWithError(const std::string&)
{
    GetLocationInfo().status = LocationInfo::kFailed;
}

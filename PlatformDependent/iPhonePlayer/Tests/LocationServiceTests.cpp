/*
 * Drives the delegate by hand through a reading, a failure and a second reading, checking the
 * shared record after each step.
 */
#include <gtest/gtest.h>

#include "PlatformDependent/iPhonePlayer/LocationService.h"

TEST(LocationService, ReadingsAndFailuresSetTheRecord)
{
    // The record outlives each test, so it is reset here before the defaults are checked.
    GetLocationInfo() = LocationInfo();
    EXPECT_EQ(GetLocationInfo().status, 0);
    EXPECT_EQ(GetLocationInfo().desiredAccuracy, 1000.0f);
    EXPECT_EQ(GetLocationInfo().distanceFilter, 500.0f);

    LocationServiceDelegate delegate;
    PlatformLocation here;
    here.latitude = 47.376887;
    here.longitude = 8.541694;
    here.altitude = 408.5;
    here.horizontalAccuracy = 65;
    here.verticalAccuracy = 10;
    // Needs a double: neighbouring floats of this size are 256 apart and would lose the .25.
    here.timestamp = 4102444800.25; // past 2038
    delegate.LocationManagerDidUpdateToLocation(here, PlatformLocation());
    const LocationInfo& info = GetLocationInfo();
    EXPECT_EQ(info.status, 2);
    // Compared after the same narrowing, since 47.376887 has no exact float; 408.5 does.
    EXPECT_EQ(info.latitude, float(here.latitude));
    EXPECT_EQ(info.longitude, float(here.longitude));
    EXPECT_EQ(info.altitude, 408.5f);
    EXPECT_EQ(info.horizontalAccuracy, 65.0f);
    EXPECT_EQ(info.verticalAccuracy, 10.0f);
    EXPECT_EQ(info.timestamp, 4102444800.25);

    delegate.LocationManagerDidFailWithError("denied");
    EXPECT_EQ(info.status, 3);
    EXPECT_EQ(info.latitude, float(here.latitude)); // the last reading stays

    here.latitude = -33.5;
    delegate.LocationManagerDidUpdateToLocation(here, PlatformLocation());
    EXPECT_EQ(info.status, 2);
    EXPECT_EQ(info.latitude, -33.5f);
}

/*
 * Drives the main run loop by hand under a fake clock to pin down when timers, delayed actions and
 * reachability checks take effect, and also covers notification observers and the device
 * identifier. A timing test installs its clock for its own scope, schedules work under the address
 * of a local variable as owner, moves the clock and then runs the loop once, since work runs in
 * that call and not when the clock moves. The pending count, the observer list and the environment
 * variables are shared by the process, so the tests put them back before they end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/Clock.h"
#include "Platform/DeviceIdentity.h"
#include "Platform/DeviceProfile.h"
#include "Platform/NetworkReachability.h"
#include "Platform/NotificationCenter.h"
#include "Platform/RunLoop.h"

TEST(RepeatingTimer, FiresEveryIntervalAndOnceForALateRun)
{
    FakeTimeSource clock;
    ScopedTimeSource scoped(clock);
    int owner = 0;
    std::vector<double> fired;
    double now = 0.0;
    const int id = ScheduleRepeatingTimer(&owner, 0.2, [&] { fired.push_back(now); });
    const struct
    {
        double advance;
        size_t fires; // in total after the run
    } steps[] = {{0.1, 0}, {0.11, 1}, {0.2, 2}, {1.0, 3}, {0.05, 3}, {0.2, 4}};
    for (const auto& step : steps)
    {
        now += step.advance;
        clock.AdvanceSeconds(step.advance);
        RunMainRunLoopOnce();
        EXPECT_EQ(fired.size(), step.fires) << "at " << now;
    }
    // Firing does not use a repeating timer up; it stays valid until it is invalidated, and after
    // that even a full second brings no further call.
    EXPECT_TRUE(IsTimerValid(id));
    InvalidateTimer(id);
    EXPECT_FALSE(IsTimerValid(id));
    clock.AdvanceSeconds(1.0);
    RunMainRunLoopOnce();
    EXPECT_EQ(fired.size(), 4u);
    EXPECT_EQ(GetPendingPerformCount(), 0);

    // A timer that ends itself from its action, and one cancelled with its owner.
    int self = 0;
    // Declared ahead of the call because the action captures it by reference and reads it when it
    // fires, by which time the returned id has been assigned.
    int selfTimer = 0;
    selfTimer = ScheduleRepeatingTimer(&owner, 0.1, [&] {
        ++self;
        InvalidateTimer(selfTimer);
    });
    ScheduleRepeatingTimer(&owner, 0.1, [&] { ++self; });
    clock.AdvanceSeconds(0.15);
    RunMainRunLoopOnce();
    // One firing from each of the two timers. The self-ending one is then gone, and cancelling by
    // owner takes the other, so the next second adds nothing.
    EXPECT_EQ(self, 2);
    CancelPerforms(&owner);
    clock.AdvanceSeconds(1.0);
    RunMainRunLoopOnce();
    EXPECT_EQ(self, 2);
    EXPECT_EQ(GetPendingPerformCount(), 0);
}

TEST(RunLoop, AnActionFallsDueOnTheRunWhereTheClockHasMovedByItsDelay)
{
    // The start readings are ones where the due time, summed as seconds in
    // doubles, came out a rounding step past the moved clock.
    const struct
    {
        uint64_t startTicks;
        double delay;
        // The steps add up to the delay, so the action must run after the last step and after no
        // earlier one: 1.7 is reached as 0.5, 1.5, 1.7.
        std::vector<double> steps;
    } cases[] = {
        {0, 0.2, {0.1, 0.1}},
        {8543525074633, 0.2, {0.1, 0.1}},
        {5435678945143, 0.3, {0.3}},
        {9027165750775, 1.7, {0.5, 1.0, 0.2}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.startTicks);
        FakeTimeSource clock(c.startTicks);
        ScopedTimeSource scoped(clock);
        int owner = 0;
        bool ran = false;
        PerformAfterDelay(&owner, c.delay, [&] { ran = true; });
        for (size_t i = 0; i < c.steps.size(); ++i)
        {
            clock.AdvanceSeconds(c.steps[i]);
            RunMainRunLoopOnce();
            EXPECT_EQ(ran, i + 1 == c.steps.size()) << "after step " << i;
        }
        // An action that failed to run would still hold references to this round's locals, so it
        // is dropped before they go out of scope.
        CancelPerforms(&owner);
    }
}

// The clock stands still throughout, so the order comes from the runs alone. The call queues and
// returns without running the action, and an action queued from inside another waits for the
// following run instead of extending the current one.
TEST(RepeatingTimer, PerformWithoutWaitingRunsAtTheNextRun)
{
    FakeTimeSource clock;
    ScopedTimeSource scoped(clock);
    int owner = 0;
    std::vector<std::string> ran;
    PerformOnMainThreadWithoutWaiting(&owner, [&] {
        ran.push_back("first");
        PerformOnMainThreadWithoutWaiting(&owner, [&] { ran.push_back("second"); });
    });
    EXPECT_TRUE(ran.empty());
    RunMainRunLoopOnce();
    EXPECT_EQ(ran, std::vector<std::string>{"first"});
    RunMainRunLoopOnce();
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
}

TEST(ReachabilityMonitor, StatusForHostsFlagsAndOverride)
{
    const unsigned int wifi = kNetworkReachable, cell = kNetworkReachable | kNetworkIsCarrierData;
    const struct
    {
        const char* host;
        bool read;
        unsigned int flags;
        const char* override;
        int status;
    } cases[] = {
        {"sdk.example.test", true, wifi, nullptr, 2},
        {"sdk.example.test", true, cell, nullptr, 1},
        {"sdk.example.test", true, 0, nullptr, 0},
        {"sdk.example.test", false, wifi, nullptr, 0},
        {"sdk.example.test", true, wifi | kNetworkConnectionRequired, nullptr, 0},
        {"127.0.0.1", true, 0, nullptr, 2}, // loopback counts as Wi-Fi
        {"localhost", false, 0, nullptr, 2},
        {"::1", true, 0, "", 2},
        {"sdk.example.test", true, wifi, "none", 0},
        {"127.0.0.1", true, wifi, "cell", 1},
        {"sdk.example.test", true, 0, "wifi", 2},
        {"sdk.example.test", true, cell, "bogus", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(int(ReachabilityMonitor::StatusFor(c.host, c.read, c.flags, c.override)), c.status)
            << c.host << " " << (c.override ? c.override : "-");
    EXPECT_EQ(ReachabilityMonitor::ForHost("bad host"), nullptr);
}

TEST(ReachabilityMonitor, NotifiesChanges)
{
    FakeTimeSource clock;
    ScopedTimeSource scoped(clock);
    // Set before the monitor exists, so its first status is the override's and does not depend on
    // the network of the machine running the test.
    setenv("ZORVA_REACHABILITY", "wifi", 1);
    std::unique_ptr<ReachabilityMonitor> monitor = ReachabilityMonitor::ForHost("sdk.example.test");
    ASSERT_NE(monitor, nullptr);
    int observer = 0, changes = 0;
    AddNotificationObserver(&observer, kReachabilityChangedNotification, monitor.get(),
                            [&](const PlatformNotification&) { ++changes; });
    monitor->StartNotifier();
    clock.AdvanceSeconds(1.5);
    RunMainRunLoopOnce();
    // Time passing with an unchanged status posts nothing; the notification belongs to the change
    // from "wifi" to "none" below.
    EXPECT_EQ(changes, 0);
    setenv("ZORVA_REACHABILITY", "none", 1);
    clock.AdvanceSeconds(1.0);
    RunMainRunLoopOnce();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(monitor->GetCurrentStatus(), ReachabilityMonitor::kNotReachable);
    monitor.reset();
    RemoveNotificationObserver(&observer, kReachabilityChangedNotification, nullptr);
    unsetenv("ZORVA_REACHABILITY");
    // Destroying the monitor has to take its scheduled check with it, or the run loop would keep
    // work for an object that is gone.
    EXPECT_EQ(GetPendingPerformCount(), 0);
}

TEST(NotificationCenter, AnEmptyNameRemovesEveryRegistrationOfTheObserver)
{
    // The centre is shared by the process, so the counts are compared with what was registered
    // beforehand: three are added, and the empty name takes both of the observer's, leaving one.
    const int before = GetNotificationObserverCount();
    int observer = 0, other = 0, heard = 0;
    AddNotificationObserver(&observer, "first", nullptr, [&](const PlatformNotification&) { ++heard; });
    AddNotificationObserver(&observer, "second", &other, [&](const PlatformNotification&) { ++heard; });
    AddNotificationObserver(&other, "first", nullptr, [&](const PlatformNotification&) { ++heard; });
    RemoveNotificationObserver(&observer, "first", &other); // another object: the any-object one stays
    EXPECT_EQ(GetNotificationObserverCount(), before + 3);
    RemoveNotificationObserver(&observer, std::string(), nullptr);
    EXPECT_EQ(GetNotificationObserverCount(), before + 1);
    PlatformNotification notification;
    notification.name = "first";
    PostNotification(notification);
    EXPECT_EQ(heard, 1); // only the other observer's
    RemoveNotificationObserver(&other, std::string(), nullptr);
    EXPECT_EQ(GetNotificationObserverCount(), before);
}

TEST(DeviceIdentity, MadeOnceAndKept)
{
    // A writable array, because mkdtemp replaces the X characters in place; the same array then
    // serves as the home folder and as the path to delete.
    char pattern[] = "/tmp/zorva-identity-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    DeviceProfile profile = GetDeviceProfile();
    profile.SetHomeFolder(pattern);
    ScopedDeviceProfile scope(profile);
    unsetenv("ZORVA_DEVICE_ID");
    ResetDeviceUniqueIdentifierForTests();
    const std::string first = GetDeviceUniqueIdentifier();
    EXPECT_EQ(first.size(), 40u);
    ResetDeviceUniqueIdentifierForTests(); // a new process reads the same one
    EXPECT_EQ(GetDeviceUniqueIdentifier(), first);
    setenv("ZORVA_DEVICE_ID", "given", 1);
    // The variable wins although an identifier was already fetched just before, with no reset in
    // between.
    EXPECT_EQ(GetDeviceUniqueIdentifier(), "given");
    unsetenv("ZORVA_DEVICE_ID");
    // Forgets the identifier that belongs to the folder about to be deleted, so that later tests
    // in this process do not inherit it.
    ResetDeviceUniqueIdentifierForTests();
    std::string command = std::string("rm -rf ") + pattern;
    EXPECT_EQ(system(command.c_str()), 0);
}

/*
 * Tests the scheduler by comparing threaded runs with the same jobs run inline, and by checking
 * its error messages, group claims and shutdown. RunScenario takes a scheduler through claim,
 * submit and wait; ComputeInline gives it one without workers to get the expected values. Gate and
 * WaitUntil hold workers in a known state or poll for one, so that the checks need no guessed
 * delays.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Runtime/Utilities/DeviceInfo.h"
#include "Runtime/Threads/JobScheduler.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// One job's input and output. The sum starts at -1, which SumRange never yields, so a job that did
// not run differs from one that summed to 0.
struct RangeSum
{
    int first = 0;
    int count = 0;
    int64_t sum = -1;
};

// Leaves the sum in the record and also returns its remainder as a pointer value, so both ways a
// job can hand back output are tested.
void* SumRange(void* data)
{
    RangeSum* work = static_cast<RangeSum*>(data);
    int64_t sum = 0;
    // The cast widens before the multiplication, and the remainder is taken of the square, so each
    // term lies between 0 and 7918.
    for (int i = work->first; i < work->first + work->count; ++i)
        sum += int64_t(i) * i % 7919;
    work->sum = sum;
    return reinterpret_cast<void*>(intptr_t(sum % 65521));
}

// Kept in submission order, so two runs compare equal whatever order their jobs finished in.
struct Outcome
{
    std::vector<int64_t> sums;
    std::vector<intptr_t> results;
    bool operator==(const Outcome& other) const = default;
};

// Submits `jobsPerGroup` jobs into each of `groups` groups, interleaved, then waits for each group.
Outcome RunScenario(JobScheduler& scheduler, int groups, int jobsPerGroup)
{
    int total = groups * jobsPerGroup;
    // Both vectors get their full size up front: the jobs hold pointers into them, which a
    // reallocation would invalidate.
    std::vector<RangeSum> work(total);
    std::vector<void*> slots(total, nullptr);
    std::vector<JobScheduler::JobGroupID> ids;
    for (int g = 0; g < groups; ++g)
        ids.push_back(scheduler.BeginGroup());
    for (int i = 0; i < total; ++i)
    {
        // Job 3 sums 203 numbers from 111 on. The ranges overlap, but each job writes only its own
        // record and slot.
        work[i].first = i * 37;
        work[i].count = 200 + i % 50;
        EXPECT_TRUE(scheduler.SubmitJob(ids[i % groups], &SumRange, &work[i], &slots[i]));
    }
    // Each group must be waited for before the records are read or go out of scope.
    for (JobScheduler::JobGroupID id : ids)
        scheduler.WaitForGroup(id);
    Outcome outcome;
    for (int i = 0; i < total; ++i)
    {
        outcome.sums.push_back(work[i].sum);
        outcome.results.push_back(reinterpret_cast<intptr_t>(slots[i]));
    }
    return outcome;
}

Outcome ComputeInline(int groups, int jobsPerGroup)
{
    JobScheduler inlineScheduler(0);
    return RunScenario(inlineScheduler, groups, jobsPerGroup);
}

// Polls up to 5000 times with a millisecond's sleep between, so a condition that never comes true
// fails the test after some seconds instead of hanging it.
template <typename Condition> bool WaitUntil(Condition condition)
{
    for (int i = 0; i < 5000 && !condition(); ++i)
        Thread::Sleep(0.001);
    return condition();
}

// Parks jobs inside workers: started tells the test how many have arrived, open lets them go.
struct Gate
{
    std::atomic<int> started{0};
    std::atomic<bool> open{false};
};

void* HoldUntilOpen(void* data)
{
    Gate* gate = static_cast<Gate*>(data);
    ++gate->started;
    while (!gate->open.load())
        Thread::Sleep(0.0005);
    return nullptr;
}

void* Count(void* data)
{
    ++*static_cast<std::atomic<int>*>(data);
    return nullptr;
}

// Allows the first allocation, where block is null, and refuses to enlarge it, so the queue stays
// at its starting 33 slots.
void* FailGrowth(void* block, size_t bytes)
{
    return block ? nullptr : std::malloc(bytes);
}
} // namespace

TEST(JobScheduler, EveryWorkerCountGivesTheInlineResults)
{
    struct Scenario
    {
        int groups, jobsPerGroup;
    } scenarios[] = {
        {1, 0}, // an empty group is waited for at once
        {1, 1},
        {1, 40},  // more jobs than the queue's first 33 slots
        {4, 100}, // all groups at once, interleaved
    };
    for (int workers : {1, 3, 8})
    {
        // One scheduler serves all the scenarios, so groups are claimed again after release and
        // must start with fresh counts.
        JobScheduler scheduler(workers);
        ASSERT_EQ(scheduler.GetWorkerCount(), workers);
        for (const Scenario& s : scenarios)
        {
            Outcome expected = ComputeInline(s.groups, s.jobsPerGroup);
            // Checks the reference itself: a job skipped in both runs would leave -1 in each, and
            // the comparison would still pass.
            for (int64_t sum : expected.sums)
                ASSERT_GE(sum, 0);
            EXPECT_TRUE(RunScenario(scheduler, s.groups, s.jobsPerGroup) == expected)
                << workers << " workers, " << s.groups << " groups of " << s.jobsPerGroup;
        }
    }
}

TEST(JobScheduler, WithoutWorkersJobsRunDuringSubmit)
{
    LogCapture log;
    JobScheduler scheduler(0);
    EXPECT_EQ(scheduler.GetWorkerCount(), 0);
    JobScheduler::JobGroupID group = scheduler.BeginGroup();
    RangeSum work;
    work.count = 10;
    void* slot = nullptr;
    ASSERT_TRUE(scheduler.SubmitJob(group, &SumRange, &work, &slot));
    // The squares of 0 to 9 add up to 285, which is below both divisors, so the sum and the
    // returned value agree.
    EXPECT_EQ(work.sum, 285);
    EXPECT_EQ(reinterpret_cast<intptr_t>(slot), 285);
    std::atomic<int> counter(0);
    EXPECT_TRUE(scheduler.SubmitJob(7, &Count, &counter, nullptr)); // the group is not looked at
    EXPECT_EQ(counter.load(), 1);
    scheduler.WaitForGroup(group);
    EXPECT_EQ(log.Count(), 0u);
}

TEST(JobScheduler, AFifthGroupIsRefusedUntilOneIsWaitedFor)
{
    for (int workers : {0, 2})
    {
        SCOPED_TRACE(workers);
        LogCapture log;
        JobScheduler scheduler(workers);
        for (int expected = 0; expected < 4; ++expected)
            EXPECT_EQ(scheduler.BeginGroup(), expected);
        EXPECT_EQ(log.Count(), 0u);

        EXPECT_EQ(scheduler.BeginGroup(), -1);
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_EQ(log.Messages()[0].message, "JobScheduler: too many job groups");
        EXPECT_EQ(log.Messages()[0].mode, kError);
        EXPECT_NE(log.Messages()[0].file.find("Runtime/Threads/JobScheduler"), std::string::npos);

        // Releasing group 2 makes it the lowest free one, so the next claim returns it.
        scheduler.WaitForGroup(2);
        EXPECT_EQ(scheduler.BeginGroup(), 2);
        for (int group = 0; group < 4; ++group)
            scheduler.WaitForGroup(group);
    }
}

TEST(JobScheduler, InvalidGroupIDsAreReportedAndNothingIsQueued)
{
    LogCapture log;
    JobScheduler scheduler(2);
    std::atomic<int> counter(0);
    // 4 is the first ID past the end. -1 becomes a huge unsigned number in IsValidGroup, so the
    // same comparison refuses it.
    for (int bad : {4, 100, -1})
    {
        SCOPED_TRACE(bad);
        log.Clear();
        EXPECT_FALSE(scheduler.SubmitJob(bad, &Count, &counter, nullptr));
        scheduler.WaitForGroup(bad);
        ASSERT_EQ(log.Count(), 2u);
        EXPECT_EQ(log.Messages()[0].message, "Invalid job group ID");
        EXPECT_EQ(log.Messages()[1].message, "Invalid job group ID");
    }
    // This wait runs whatever is queued, which gives a wrongly accepted job the chance to show in
    // the counter.
    JobScheduler::JobGroupID group = scheduler.BeginGroup();
    scheduler.WaitForGroup(group);
    EXPECT_EQ(counter.load(), 0);
}

TEST(JobScheduler, AStopJobEndsOneWorkerAndTheOthersKeepServing)
{
    JobScheduler scheduler(2);
    JobScheduler::JobGroupID group = scheduler.BeginGroup();
    ASSERT_TRUE(scheduler.SubmitJob(group, nullptr, nullptr, nullptr));
    auto runningWorkers = [&]
    { return int(scheduler.IsWorkerRunning(0)) + int(scheduler.IsWorkerRunning(1)); };
    // Either worker may take the stop job, so the test counts the running ones instead of naming
    // one.
    ASSERT_TRUE(WaitUntil([&] { return runningWorkers() == 1; }));

    // Not waiting for the group: only a worker can run this job.
    std::atomic<int> counter(0);
    ASSERT_TRUE(scheduler.SubmitJob(group, &Count, &counter, nullptr));
    EXPECT_TRUE(WaitUntil([&] { return counter.load() == 1; }));
    scheduler.WaitForGroup(group);
    EXPECT_EQ(runningWorkers(), 1);
    // Destroying the scheduler now must not wait for the stop job no worker is left to take.
}

TEST(JobScheduler, AFailedQueueGrowthIsReportedAndTheGroupCanStillBeWaitedFor)
{
    LogCapture log;
    JobScheduler scheduler(2, &FailGrowth);
    JobScheduler::JobGroupID group = scheduler.BeginGroup();
    Gate gate;
    // Both workers must be held first. Otherwise they would take jobs while the queue is being
    // filled, and the push meant to fail would find room.
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(scheduler.SubmitJob(group, &HoldUntilOpen, &gate, nullptr));
    ASSERT_TRUE(WaitUntil([&] { return gate.started.load() == 2; })); // both workers held, queue empty

    std::atomic<int> counter(0);
    // One of the 33 slots stays unused, so 32 jobs fill the queue and the next one needs it to
    // grow.
    for (int i = 0; i < 32; ++i)
        ASSERT_TRUE(scheduler.SubmitJob(group, &Count, &counter, nullptr));
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_FALSE(scheduler.SubmitJob(group, &Count, &counter, nullptr));
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Messages()[0].mode, kError);
    EXPECT_NE(log.Messages()[0].message.find("could not grow"), std::string::npos);

    // The gate has to open before the wait, because the two held jobs belong to this group.
    gate.open = true;
    scheduler.WaitForGroup(group); // returns: the refused job is not counted
    EXPECT_EQ(counter.load(), 32);
    EXPECT_EQ(scheduler.BeginGroup(), group);
    scheduler.WaitForGroup(group);
}

TEST(JobScheduler, TheProcessWideSchedulerHasOneWorkerFewerThanTheProcessors)
{
    ASSERT_EQ(GetJobScheduler(), nullptr);
    CreateJobScheduler();
    ASSERT_NE(GetJobScheduler(), nullptr);
    int processors = GetProcessorCount();
    EXPECT_EQ(GetJobScheduler()->GetWorkerCount(), processors > 1 ? processors - 1 : 0);
    Outcome expected = ComputeInline(2, 20);
    EXPECT_TRUE(RunScenario(*GetJobScheduler(), 2, 20) == expected);
    DestroyJobScheduler();
    EXPECT_EQ(GetJobScheduler(), nullptr);
}

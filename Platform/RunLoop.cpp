#include "Platform/RunLoop.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/Clock.h"
#include "Platform/URLConnection.h"

namespace
{
struct Perform
{
    const void* owner;
    int64_t due; // clock ticks: see ClockTicksFromSeconds
    unsigned long order;
    std::function<void()> action;
    int timer; // the repeating timer this fire belongs to; 0 for none
};

std::vector<Perform>& Performs()
{
    // Never destroyed: objects destroyed at the process's exit (the SDK's
    // singletons among them) still remove themselves from it.
    static std::vector<Perform>& performs = *new std::vector<Perform>;
    return performs;
}

int64_t NowTicks()
{
    return int64_t(GetClockTicks());
}
} // namespace

static unsigned long gNextOrder = 0;

namespace
{
struct RepeatingTimer
{
    const void* owner;
    int64_t interval; // ticks, at least 1
    std::shared_ptr<std::function<void()>> action;
};

std::map<int, RepeatingTimer>& Timers()
{
    // Never destroyed: objects destroyed at the process's exit (the SDK's
    // singletons among them) still remove themselves from it.
    static std::map<int, RepeatingTimer>& timers = *new std::map<int, RepeatingTimer>;
    return timers;
}

int gNextTimerID = 1;

void ScheduleTimerFire(int id, int64_t due);

void FireTimer(int id, int64_t due)
{
    auto it = Timers().find(id);
    if (it == Timers().end())
        return;
    const int64_t now = NowTicks();
    const int64_t interval = it->second.interval;
    int64_t next = due + interval;
    if (next <= now)
        next = due + interval * ((now - due) / interval + 1);
    std::shared_ptr<std::function<void()>> action = it->second.action; // the timer may go while it runs
    ScheduleTimerFire(id, next);
    (*action)();
}

void ScheduleTimerFire(int id, int64_t due)
{
    auto it = Timers().find(id);
    if (it == Timers().end())
        return;
    Performs().push_back({it->second.owner, due, gNextOrder++, [id, due]() { FireTimer(id, due); }, id});
}
} // namespace

namespace
{
// The process starts on the main thread, and so do static initialisers.
const std::thread::id gMainThread = std::this_thread::get_id();

struct HandedOver
{
    const void* owner;
    std::function<void()> action;
};
std::mutex gHandOverMutex;
std::vector<HandedOver> gHandedOver;

// Moves the actions other threads asked for among the main thread's.
void TakeHandedOver(int64_t now)
{
    std::vector<HandedOver> taken;
    {
        std::lock_guard<std::mutex> lock(gHandOverMutex);
        taken.swap(gHandedOver);
    }
    for (HandedOver& entry : taken)
        Performs().push_back({entry.owner, now, gNextOrder++, std::move(entry.action), 0});
}
} // namespace

void PerformOnMainThreadWithoutWaiting(const void* owner, std::function<void()> action)
{
    if (std::this_thread::get_id() != gMainThread)
    {
        std::lock_guard<std::mutex> lock(gHandOverMutex);
        gHandedOver.push_back({owner, std::move(action)});
        return;
    }
    PerformAfterDelay(owner, 0.0, std::move(action));
}

int ScheduleRepeatingTimer(const void* owner, double interval, std::function<void()> action)
{
    const int id = gNextTimerID++;
    // Without a timebase every span is 0 ticks; a period of one tick still
    // lets a late run catch up in one fire.
    const int64_t period = std::max<int64_t>(1, ClockTicksFromSeconds(interval > 0.0001 ? interval : 0.0001));
    Timers()[id] = {owner, period, std::make_shared<std::function<void()>>(std::move(action))};
    ScheduleTimerFire(id, NowTicks() + period);
    return id;
}

void InvalidateTimer(int id)
{
    Timers().erase(id);
    std::vector<Perform>& performs = Performs();
    performs.erase(std::remove_if(performs.begin(), performs.end(), [id](const Perform& p) { return p.timer == id; }),
                   performs.end());
}

bool IsTimerValid(int id)
{
    return Timers().count(id) != 0;
}

void PerformAfterDelay(const void* owner, double seconds, std::function<void()> action)
{
    PerformAtClockTicks(owner, NowTicks() + ClockTicksFromSeconds(seconds), std::move(action));
}

void PerformAtClockTicks(const void* owner, int64_t dueTicks, std::function<void()> action)
{
    Performs().push_back({owner, dueTicks, gNextOrder++, std::move(action), 0});
}

void CancelPerforms(const void* owner)
{
    {
        std::lock_guard<std::mutex> lock(gHandOverMutex);
        gHandedOver.erase(std::remove_if(gHandedOver.begin(), gHandedOver.end(),
                                         [owner](const HandedOver& entry) { return entry.owner == owner; }),
                          gHandedOver.end());
    }
    for (auto it = Timers().begin(); it != Timers().end();)
        it = it->second.owner == owner ? Timers().erase(it) : std::next(it);
    std::vector<Perform>& performs = Performs();
    performs.erase(std::remove_if(performs.begin(), performs.end(),
                                  [owner](const Perform& p) { return p.owner == owner; }),
                   performs.end());
}

int GetPendingPerformCount()
{
    std::lock_guard<std::mutex> lock(gHandOverMutex);
    return int(Performs().size() + gHandedOver.size());
}

void RunMainRunLoopOnce()
{
    const int64_t now = NowTicks();
    TakeHandedOver(now);
    const unsigned long scheduledBefore = gNextOrder; // what actions schedule now waits for a later run
    // One at a time, so that an action may cancel another that is due too.
    for (;;)
    {
        std::vector<Perform>& performs = Performs();
        auto next = performs.end();
        for (auto it = performs.begin(); it != performs.end(); ++it)
            if (it->due <= now && it->order < scheduledBefore &&
                (next == performs.end() || it->due < next->due ||
                 (it->due == next->due && it->order < next->order)))
                next = it;
        if (next == performs.end())
            break;
        std::function<void()> action = std::move(next->action);
        performs.erase(next);
        action();
    }
    PollURLConnections();
}

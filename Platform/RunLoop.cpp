#include "Platform/RunLoop.h"

#include <algorithm>
#include <vector>

#include "Platform/Clock.h"
#include "Platform/URLConnection.h"

namespace
{
struct Perform
{
    const void* owner;
    double due;
    unsigned long order;
    std::function<void()> action;
};

std::vector<Perform>& Performs()
{
    static std::vector<Perform> performs;
    return performs;
}

double NowSeconds()
{
    ClockTimebase timebase;
    if (!GetClockTimebase(timebase))
        return 0.0;
    return double(GetClockTicks()) * timebase.numer / timebase.denom / 1e9;
}
} // namespace

static unsigned long gNextOrder = 0;

void PerformAfterDelay(const void* owner, double seconds, std::function<void()> action)
{
    Performs().push_back({owner, NowSeconds() + seconds, gNextOrder++, std::move(action)});
}

void CancelPerforms(const void* owner)
{
    std::vector<Perform>& performs = Performs();
    performs.erase(std::remove_if(performs.begin(), performs.end(),
                                  [owner](const Perform& p) { return p.owner == owner; }),
                   performs.end());
}

int GetPendingPerformCount()
{
    return int(Performs().size());
}

void RunMainRunLoopOnce()
{
    const double now = NowSeconds();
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

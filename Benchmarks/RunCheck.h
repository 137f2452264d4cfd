#pragma once
// A benchmark's check that the work it names happened (the objects loaded,
// the calls made, the frames drawn, the bytes written) before it prints a
// figure: false, and the repetition fails with the reason, when it did not.
// Call it before the repetition ends (after the timing loop, or inside it
// and then leave the loop).
//
// Once a check failed, every later repetition of the same benchmark fails at
// it too, whatever it finds then: Google Benchmark 1.7.1 crashes while it
// sums up a benchmark whose first repetition failed and a later one did not.
// A check is told apart by where it is called and by `run`, which a
// benchmark registered with several arguments sets to them (state.range),
// so that one argument's failure does not stick to the next.
#include <benchmark/benchmark.h>

#include <set>
#include <source_location>
#include <string>
#include <tuple>

inline bool CheckRan(benchmark::State& state, bool happened, const char* what, long run = 0,
                     std::source_location where = std::source_location::current())
{
    static std::set<std::tuple<std::string, unsigned, long>> failed;
    const auto key = std::make_tuple(std::string(where.file_name()), unsigned(where.line()), run);
    if (happened && failed.count(key) == 0)
        return true;
    const bool earlier = happened;
    failed.insert(key);
    state.SkipWithError((std::string(what) + (earlier ? " (in an earlier repetition)" : "")).c_str());
    return false;
}

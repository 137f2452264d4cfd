// The visibility data's object queries (CountVisible, then GetVisibleObjects)
// for each of 64 cells over 256 objects, against a bare loop doing the same
// over the same matrix unpacked to one byte per bit (count, then gather the
// object-table entries). Each iteration times a few passes over the cells of
// each side next to each other (wall time), taking turns going first; "ratio"
// is the median over iterations of the engine's time over the bare time
// (PairedRatio.h).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "Runtime/Camera/PVSData.h"
#include "Runtime/Camera/Tests/PVSTestEncoder.h"

#include "Benchmarks/PairedRatio.h"
#include "Benchmarks/RunCheck.h"

namespace
{
const int kObjects = 256;
const int kCells = 64;
// Passes over the cells a side makes in one pair: one engine pass takes a few
// microseconds, too short for a pair of its own.
const int kPasses = 4;

void BM_PVSVisibleObjects(benchmark::State& state)
{
    std::mt19937 random(11);
    PVSTestStream stream;
    stream.W = kObjects;
    stream.R = kCells;
    stream.matrix.assign(kCells, std::vector<int>(kObjects));
    for (auto& row : stream.matrix)
        for (int& bit : row)
            bit = (random() % 3) == 0;
    for (int i = 0; i < kObjects; ++i)
    {
        stream.objectToColumn.push_back(i);
        stream.objectTable.push_back(UInt32(i));
    }
    for (int i = 0; i < kCells; ++i)
        stream.cellToRow.push_back(i);
    stream.cellTree = {PVSTestNode::Leaf(0)};
    const std::vector<UInt8> bytes = stream.Encode();
    PVSData::Owner data = PVSData::Create(bytes.data(), bytes.size(), nullptr);
    if (!CheckRan(state, bool(data), "the set did not decode"))
        return;
    std::vector<UInt8> unpacked;
    for (const auto& row : stream.matrix)
        for (int bit : row)
            unpacked.push_back(UInt8(bit));
    std::vector<int> out(kObjects), bareOut(kObjects);

    long found = 0;
    const auto engineSide = [&]
    {
        for (int pass = 0; pass < kPasses; ++pass)
        {
            for (int cell = 0; cell < kCells; ++cell)
            {
                const int count = data->CountVisible(cell);
                data->GetVisibleObjects(cell, out.data());
                found += count;
            }
            benchmark::DoNotOptimize(out.data());
        }
    };
    const auto bareSide = [&]
    {
        for (int pass = 0; pass < kPasses; ++pass)
        {
            for (int cell = 0; cell < kCells; ++cell)
            {
                const UInt8* row = &unpacked[size_t(cell) * kObjects];
                int count = 0;
                for (int i = 0; i < kObjects; ++i)
                    count += row[i];
                int* o = bareOut.data();
                for (int i = 0; i < kObjects; ++i)
                    if (row[i])
                        *o++ = int(stream.objectTable[size_t(i)]);
                found -= count;
            }
            benchmark::DoNotOptimize(bareOut.data());
        }
    };
    PairedRatio pairs;
    for (auto _ : state)
        pairs.Add(TimePair(PairWallSeconds, pairs.Pairs(), engineSide, bareSide));
    // Both sides counted the same objects, and the last cell's lists agree.
    const int lastCount = data->CountVisible(kCells - 1);
    if (!CheckRan(state, found == 0 && lastCount > 0 &&
                             std::equal(out.begin(), out.begin() + lastCount, bareOut.begin()),
                  "the set's visible objects are not the matrix's"))
        return;
    state.counters["ratio"] = pairs.Ratio();
    state.SetItemsProcessed(state.iterations() * kPasses * kCells * kObjects);
}
BENCHMARK(BM_PVSVisibleObjects);
} // namespace

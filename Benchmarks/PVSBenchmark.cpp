// The visibility data's object queries (CountVisible, then GetVisibleObjects)
// for each of 64 cells over 256 objects, against a bare loop doing the same
// over the same matrix unpacked to one byte per bit (count, then gather the
// object-table entries), in the same run. "ratio" is engine time over bare time.
#include <benchmark/benchmark.h>

#include <algorithm>

#include <chrono>
#include <random>
#include <vector>

#include "Runtime/Camera/PVSData.h"
#include "Runtime/Camera/Tests/PVSTestEncoder.h"

#include "Benchmarks/RunCheck.h"

namespace
{
const int kObjects = 256;
const int kCells = 64;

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

    double engine = 0, raw = 0;
    long found = 0;
    for (auto _ : state)
    {
        auto t0 = std::chrono::steady_clock::now();
        for (int cell = 0; cell < kCells; ++cell)
        {
            const int count = data->CountVisible(cell);
            data->GetVisibleObjects(cell, out.data());
            found += count;
        }
        benchmark::DoNotOptimize(out.data());
        auto t1 = std::chrono::steady_clock::now();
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
        auto t2 = std::chrono::steady_clock::now();
        engine += std::chrono::duration<double>(t1 - t0).count();
        raw += std::chrono::duration<double>(t2 - t1).count();
    }
    // Both sides counted the same objects, and the last cell's lists agree.
    const int lastCount = data->CountVisible(kCells - 1);
    if (!CheckRan(state, found == 0 && lastCount > 0 &&
                             std::equal(out.begin(), out.begin() + lastCount, bareOut.begin()),
                  "the set's visible objects are not the matrix's"))
        return;
    state.counters["ratio"] = raw > 0 ? engine / raw : 0;
    state.SetItemsProcessed(state.iterations() * kCells * kObjects);
}
BENCHMARK(BM_PVSVisibleObjects);
} // namespace

// Web-stream container decoding against the LZMA SDK decoding the same LZMA
// stream raw, timed in the same run. The container path is the whole of it:
// the header, the 0x20000-byte chunks, the decompression thread, 0x40000-byte
// decode steps and the copy into 102400-byte blocks; the raw path decodes the
// stream in one call into one buffer, on a thread of its own too, so that both
// meet the same scheduling. Both on wall time, in pairs of one decode of each
// side next to each other, the two taking turns going first. "ratio" is the
// container's speed over the raw decoder's speed: the median over the pairs of
// the raw decode's time over the container's (PairedRatio.h); 0.9 and above is
// the target. "raw_MBps" and "container_MBps" are from each side's median.
#include <benchmark/benchmark.h>

#include <vector>

#include "External/lzma/LzmaDecoder.h"
#include "External/lzma/LzmaEncoder.h"
#include "Runtime/Misc/CompressedFileStream.h"
#include "Runtime/Misc/WebStream.h"
#include "Runtime/Threads/Thread.h"

#include "Benchmarks/PairedRatio.h"
#include "Benchmarks/RunCheck.h"

namespace
{
void PutNumber(std::vector<UInt8>& out, UInt32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(UInt8(value >> shift));
}

// 8 MB shaped like serialized object data: records of ids, floats and names
// with a little noise, so that it compresses about as well as scene files do.
std::vector<UInt8> MakePayload()
{
    const size_t size = size_t(8) << 20;
    std::vector<UInt8> payload;
    payload.reserve(size + 64);
    PutNumber(payload, 1);
    const char name[] = "scene.assets";
    payload.insert(payload.end(), name, name + sizeof(name));
    PutNumber(payload, 32);
    PutNumber(payload, UInt32(size - 32));
    payload.resize(32, 0);
    UInt32 seed = 12345;
    while (payload.size() < size)
    {
        seed = seed * 1664525u + 1013904223u;
        const UInt32 id = UInt32(payload.size() / 40);
        const UInt8 record[] = {UInt8(id),
                                UInt8(id >> 8),
                                UInt8(id >> 16),
                                0,
                                0,
                                0,
                                0x80,
                                0x3F,
                                UInt8(seed >> 24),
                                UInt8(seed >> 16),
                                0,
                                0x40,
                                'G',
                                'a',
                                'm',
                                'e',
                                'O',
                                'b',
                                'j',
                                'e',
                                'c',
                                't',
                                UInt8('0' + id % 10),
                                0,
                                1,
                                0,
                                0,
                                0};
        payload.insert(payload.end(), record, record + sizeof(record));
    }
    payload.resize(size);
    return payload;
}

struct Container
{
    std::vector<UInt8> bytes; // header and LZMA payload
    std::vector<UInt8> lzma;  // the stand-alone LZMA stream alone
    UInt32 uncompressedSize = 0;
};

Container MakeContainer()
{
    Container container;
    const std::vector<UInt8> payload = MakePayload();
    container.uncompressedSize = UInt32(payload.size());
    LzmaEncodeStandalone(payload.data(), payload.size(), 5, container.lzma);
    std::vector<UInt8>& out = container.bytes;
    const char magic[] = "ZorvaWeb";
    out.insert(out.end(), magic, magic + sizeof(magic));
    PutNumber(out, 2);
    out.insert(out.end(), {'b', 0, 0});
    PutNumber(out, 0);
    const UInt32 headerSize = UInt32(out.size() + 4 + 4 + 4 + 8 + 4);
    PutNumber(out, headerSize);
    PutNumber(out, 1);
    PutNumber(out, 1);
    PutNumber(out, UInt32(container.lzma.size()));
    PutNumber(out, container.uncompressedSize);
    PutNumber(out, UInt32(headerSize + container.lzma.size()));
    out.insert(out.end(), container.lzma.begin(), container.lzma.end());
    return container;
}

struct RawDecode
{
    const Container* container;
    std::vector<UInt8>* output;
    bool ok = false;

    static void* Run(void* self)
    {
        RawDecode& raw = *static_cast<RawDecode*>(self);
        const std::vector<UInt8>& lzma = raw.container->lzma;
        LzmaDecoder decoder;
        decoder.Allocate(lzma.data(), raw.container->uncompressedSize);
        size_t produced = raw.output->size();
        size_t consumed = lzma.size() - LzmaDecoder::kStandaloneHeaderSize;
        raw.ok = decoder.Decode(raw.output->data(), produced,
                                lzma.data() + LzmaDecoder::kStandaloneHeaderSize, consumed, true) &&
                 produced == raw.output->size();
        return nullptr;
    }
};

void BM_WebStreamDecode(benchmark::State& state)
{
    static const Container container = MakeContainer();
    std::vector<UInt8> output(container.uncompressedSize);
    bool failed = false;
    // Each side's decode; a decode that fails marks the run.
    auto decodeRaw = [&]
    {
        RawDecode raw{&container, &output};
        Thread thread;
        thread.Run(RawDecode::Run, &raw);
        thread.WaitForExit(false);
        failed |= !raw.ok;
        benchmark::DoNotOptimize(output.data());
    };
    auto decodeContainer = [&]
    {
        ZorvaWebStream* stream = new ZorvaWebStream(nullptr, 0);
        stream->Retain();
        stream->FeedData(container.bytes.data(), container.bytes.size(), true);
        stream->WaitAndUpdate();
        // Ready, and the whole payload decompressed (its one file listed).
        failed |= !stream->IsReady() || stream->GetError() != nullptr ||
                  stream->GetStorage().GetDecompressedCount() != container.uncompressedSize ||
                  stream->GetStorage().GetFiles().size() != 1;
        stream->Release();
    };
    // One untimed decode of each side first: the heap then holds the buffers
    // they take as it holds them for every later repetition (the first one's
    // buffers would otherwise be fresh pages, faulted in while timed).
    decodeRaw();
    decodeContainer();
    // The raw decode stands in the pairs' first place, so that the median of
    // their ratios is the raw time over the container's: the speeds' ratio.
    PairedRatio pairs;
    for (auto _ : state)
    {
        const std::pair<double, double> pair = TimePair(PairWallSeconds, pairs.Pairs(), decodeRaw, decodeContainer);
        pairs.Add(pair);
        state.SetIterationTime(pair.second);
    }
    CheckRan(state, !failed, "a decode failed");
    const double megabytes = container.uncompressedSize / 1048576.0;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * container.uncompressedSize));
    state.counters["raw_MBps"] = megabytes / pairs.EngineSeconds();
    state.counters["container_MBps"] = megabytes / pairs.BareSeconds();
    state.counters["ratio"] = pairs.Ratio();
}
BENCHMARK(BM_WebStreamDecode)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
} // namespace

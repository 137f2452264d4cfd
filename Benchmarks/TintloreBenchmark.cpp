// Shader parsing throughput against the raw operations under it, measured in the
// same run: the scanner alone (tokenizing only) and a plain pass over the bytes.
// "parse_vs_tokenize" and "parse_vs_bytes" are medians over pairs of a batch of
// parse passes and a batch of passes of the other timed next to each other on
// wall time, the two taking turns going first, of the parse's time per pass
// over the other's (PairedRatio.h); "shaders_per_s" is from the parse's median.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "External/tintlore/Library/ShaderParser.h"
#include "External/tintlore/Library/Tests/SampleShaders.h"

#include "Benchmarks/PairedRatio.h"
#include "Benchmarks/RunCheck.h"

namespace
{
const int kGLES11Renderer = 7;

const std::vector<std::string>& Corpus()
{
    return SampleShaders::All();
}

void ParseAll()
{
    for (const std::string& text : Corpus())
    {
        ShaderErrors errors;
        std::unique_ptr<Tintlore::ParserShader> shader =
            Tintlore::ParseShaderSource(text.data(), text.size(), kGLES11Renderer, errors);
        benchmark::DoNotOptimize(shader.get());
    }
}

void TokenizeAll()
{
    for (const std::string& text : Corpus())
    {
        ShaderErrors errors;
        benchmark::DoNotOptimize(Tintlore::ScanShaderText(text.data(), text.size(), errors, nullptr));
    }
}

// The least any front end does: look at every byte once (here: count the lines).
void ScanBytesAll()
{
    for (const std::string& text : Corpus())
    {
        benchmark::DoNotOptimize(text.data());
        int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
        benchmark::DoNotOptimize(lines);
    }
}

// Untimed, after a benchmark's loop: every sample parses, scans to tokens and has lines.
bool CorpusRuns()
{
    for (const std::string& text : Corpus())
    {
        ShaderErrors errors;
        if (Tintlore::ParseShaderSource(text.data(), text.size(), kGLES11Renderer, errors) == nullptr ||
            errors.HasErrors())
            return false;
        ShaderErrors scanErrors;
        if (Tintlore::ScanShaderText(text.data(), text.size(), scanErrors, nullptr) < 2 ||
            std::count(text.begin(), text.end(), '\n') == 0)
            return false;
    }
    return !Corpus().empty();
}

// Pairs of a batch of `enginePasses` passes of `engine` and one of `barePasses`
// passes of `bare`, each side's seconds per pass. The batches are sized so
// that each side of a pair takes some 100 us.
template <class Engine, class Bare>
PairedRatio PairsPerPass(Engine engine, int enginePasses, Bare bare, int barePasses)
{
    const int kPairs = 101;
    PairedRatio pairs;
    const auto engineBatch = [&]
    {
        for (int pass = 0; pass < enginePasses; ++pass)
            engine();
    };
    const auto bareBatch = [&]
    {
        for (int pass = 0; pass < barePasses; ++pass)
            bare();
    };
    for (int i = 0; i < kPairs; ++i)
    {
        const std::pair<double, double> pair = TimePair(PairWallSeconds, i, engineBatch, bareBatch);
        pairs.Add(pair.first / enginePasses, pair.second / barePasses);
    }
    return pairs;
}

void BM_TintloreParseShaders(benchmark::State& state)
{
    for (auto _ : state)
        ParseAll();
    if (!CheckRan(state, CorpusRuns(), "a sample shader did not parse or scan"))
        return;
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Corpus().size()));

    const PairedRatio againstTokenize = PairsPerPass(ParseAll, 2, TokenizeAll, 2);
    const PairedRatio againstBytes = PairsPerPass(ParseAll, 1, ScanBytesAll, 20);
    state.counters["shaders_per_s"] = static_cast<double>(Corpus().size()) / againstTokenize.EngineSeconds();
    state.counters["parse_vs_tokenize"] = againstTokenize.Ratio();
    state.counters["parse_vs_bytes"] = againstBytes.Ratio();
}
BENCHMARK(BM_TintloreParseShaders);

void BM_TintloreTokenizeOnly(benchmark::State& state)
{
    for (auto _ : state)
        TokenizeAll();
    if (!CheckRan(state, CorpusRuns(), "a sample shader did not parse or scan"))
        return;
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Corpus().size()));
}
BENCHMARK(BM_TintloreTokenizeOnly);

void BM_TintloreScanBytesOnly(benchmark::State& state)
{
    for (auto _ : state)
        ScanBytesAll();
    if (!CheckRan(state, CorpusRuns(), "a sample shader did not parse or scan"))
        return;
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Corpus().size()));
}
BENCHMARK(BM_TintloreScanBytesOnly);
} // namespace

// Shader parsing throughput against the raw operations under it, measured in the
// same run: the scanner alone (tokenizing only) and a plain pass over the bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "External/tintlore/Library/ShaderParser.h"
#include "External/tintlore/Library/Tests/SampleShaders.h"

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

// Best of several timed batches, in seconds per pass over the corpus.
template <class Function> double BestSecondsPerPass(Function function)
{
    const int kBatches = 7;
    const int kPassesPerBatch = 200;
    double best = 1e30;
    for (int batch = 0; batch < kBatches; ++batch)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int pass = 0; pass < kPassesPerBatch; ++pass)
            function();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count() / kPassesPerBatch);
    }
    return best;
}

void BM_TintloreParseShaders(benchmark::State& state)
{
    for (auto _ : state)
        ParseAll();
    if (!CheckRan(state, CorpusRuns(), "a sample shader did not parse or scan"))
        return;
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Corpus().size()));

    const double parse = BestSecondsPerPass(ParseAll);
    const double tokenize = BestSecondsPerPass(TokenizeAll);
    const double bytes = BestSecondsPerPass(ScanBytesAll);
    state.counters["shaders_per_s"] = static_cast<double>(Corpus().size()) / parse;
    state.counters["parse_vs_tokenize"] = parse / tokenize;
    state.counters["parse_vs_bytes"] = parse / bytes;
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

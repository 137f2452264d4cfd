// The particle renderer's quads for 16,000 particles already in back-to-front
// order: the sorted mode (2), whose sort then only checks the order, against
// plain billboards (mode 0) in the same run. "ratio" is the median over
// iterations of the sorted mode's time over the billboards', the two timed
// next to each other and taking turns going first (PairedRatio.h).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Classes/RegisterAllClasses.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Filters/Particles/ParticleRenderer.h"

#include "Benchmarks/PairedSetUp.h"
#include "Benchmarks/RunCheck.h"

namespace
{
void BM_SortedParticleQuadsAgainstBillboards(benchmark::State& state)
{
    if (FindClassRecord(ClassID_ParticleRenderer) == nullptr)
    {
        RegisterAllClasses();
        InitializeClassRegistry();
    }
    auto* renderer = static_cast<ParticleRenderer*>(
        CreateObjectFromClassID(ClassID_ParticleRenderer, 0, nullptr, kCreateObjectDefault));
    renderer->Reset();
    renderer->BuildUVFrames();
    ParticleArray particles(16000);
    for (size_t i = 0; i < particles.size(); ++i)
    {
        Particle& p = particles[i];
        p = Particle();
        // Far to near along the view: depth falls from 100 to about 20.
        p.position = Vector3f(float(i % 50) * 0.1f, float(i % 37) * 0.1f, 100.0f - float(i) * 0.005f);
        p.size = 0.5f;
        p.energy = p.startEnergy = 1.0f;
        p.color = ColorRGBA32(255, 255, 255, 255);
    }
    ParticleDrawContext context;
    context.view.SetScale(Vector3f(1, 1, -1));
    context.sizeLimitSlope = -0.1f;
    std::vector<ParticleVertex> vertices(particles.size() * 4), plain(particles.size() * 4);
    PairedRatio pairs;
    bool sameQuads = true;
    // Each side builds into a buffer cleared before it: the comparison sees every quad written again.
    const auto billboardsSetUp = [&]
    {
        renderer->m_StretchParticles = kParticleBillboard;
        std::fill(plain.begin(), plain.end(), ParticleVertex());
    };
    const auto billboards = [&]
    {
        renderer->BuildVertices(particles, true, context, plain.data());
        benchmark::DoNotOptimize(plain.data());
    };
    const auto sortedSetUp = [&]
    {
        renderer->m_StretchParticles = kParticleSortedBillboard;
        std::fill(vertices.begin(), vertices.end(), ParticleVertex());
    };
    const auto sorted = [&]
    {
        renderer->BuildVertices(particles, true, context, vertices.data());
        benchmark::DoNotOptimize(vertices.data());
    };
    for (auto _ : state)
    {
        const auto pair = TimePairAfterSetUp(PairWallSeconds, pairs.Pairs(), sortedSetUp, sorted, billboardsSetUp, billboards);
        pairs.Add(pair);
        state.SetIterationTime(pair.first);
        // Already in order, the sorted quads are the plain ones; and both buffers,
        // cleared before their side, hold quads again (two cleared buffers are alike too).
        sameQuads = sameQuads && std::memcmp(vertices.data(), plain.data(), plain.size() * sizeof(ParticleVertex)) == 0;
    }
    const ParticleVertex cleared = ParticleVertex();
    for (const ParticleVertex* corner : {&plain.front(), &plain.back()})
        sameQuads = sameQuads && std::memcmp(corner, &cleared, sizeof(ParticleVertex)) != 0;
    if (!CheckRan(state, sameQuads, "the sorted mode did not build the particles' quads"))
    {
        DestroyObject(renderer);
        return;
    }
    state.counters["ratio"] = pairs.Ratio();
    DestroyObject(renderer);
}
BENCHMARK(BM_SortedParticleQuadsAgainstBillboards)->UseManualTime()->Iterations(200);
} // namespace

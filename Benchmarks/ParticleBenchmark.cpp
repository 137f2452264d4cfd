// The particle renderer's quads for 16,000 particles already in back-to-front
// order: the sorted mode (2), whose sort then only checks the order, against
// plain billboards (mode 0) in the same run. "ratio" is the sorted mode's best
// time over the billboards' best time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "Classes/RegisterAllClasses.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Filters/Particles/ParticleRenderer.h"

#include "Benchmarks/RunCheck.h"

namespace
{
typedef std::chrono::steady_clock Clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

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
    std::vector<ParticleVertex> vertices(particles.size() * 4);
    double bestSorted = 1e30, bestPlain = 1e30;
    bool sameQuads = true;
    for (auto _ : state)
    {
        renderer->m_StretchParticles = kParticleBillboard;
        Clock::time_point start = Clock::now();
        renderer->BuildVertices(particles, true, context, vertices.data());
        benchmark::DoNotOptimize(vertices.data());
        bestPlain = std::min(bestPlain, SecondsSince(start));
        const std::vector<ParticleVertex> plain = vertices;
        std::fill(vertices.begin(), vertices.end(), ParticleVertex());

        renderer->m_StretchParticles = kParticleSortedBillboard;
        start = Clock::now();
        renderer->BuildVertices(particles, true, context, vertices.data());
        benchmark::DoNotOptimize(vertices.data());
        const double elapsed = SecondsSince(start);
        bestSorted = std::min(bestSorted, elapsed);
        state.SetIterationTime(elapsed);
        // Already in order, the sorted quads are the plain ones.
        sameQuads = sameQuads && std::memcmp(vertices.data(), plain.data(), plain.size() * sizeof(ParticleVertex)) == 0;
    }
    if (!CheckRan(state, sameQuads, "the sorted mode did not build the particles' quads"))
    {
        DestroyObject(renderer);
        return;
    }
    state.counters["ratio"] = bestSorted / bestPlain;
    DestroyObject(renderer);
}
BENCHMARK(BM_SortedParticleQuadsAgainstBillboards)->UseManualTime()->Iterations(200);
} // namespace

// Arbitrary text as a particle file: every type and effect in it imported, each effect made,
// stepped through spawning, ageing and a stall, and queued into a pool. Hostile numbers must
// be refused with the cast error or bounded (bursts, particle counts, steps per update,
// float-to-int conversions), never crash or hang.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/runtime/clock.h"
#include "core/logging/logger.h"
#include "core/resources/resourcemanager.h"
#include "graphics/drawpoolmanager.h"
#include "graphics/particlemanager.h"

namespace {
std::filesystem::path g_dir;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_logger.setLevel(Fw::LogFatal);
    g_dir = std::filesystem::temp_directory_path() / ("velmora_fuzz_particles_" + std::to_string(::getpid()));
    std::filesystem::create_directories(g_dir);
    g_resources.init("fuzz");
    g_resources.addSearchPath(g_dir.generic_string() + "/");
    g_resources.setWriteDir(g_dir.generic_string() + "/");
    // The pools' CPU side only: no GL context here, and no image files for "texture" keys.
    g_drawPool.init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::ofstream(g_dir / "fuzz.lups", std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
    g_clock.setMicros(1'000'000'000);
    g_particles.importParticle("/fuzz");
    std::vector<ParticleEffectPtr> effects;
    for (const auto& [name, type] : g_particles.getEffectsTypes())
        if (ParticleEffectPtr effect = g_particles.createEffect(name))
            effects.push_back(std::move(effect));
    // Single steps, a few at once, then a long stall (cut to ten seconds of steps).
    for (const int64_t advance : { int64_t(16'600), int64_t(16'600), int64_t(50'000), int64_t(400'000), int64_t(3'600'000'000) }) {
        g_clock.setMicros(g_clock.micros() + advance);
        g_particles.poll();
    }
    g_drawPool.select(DrawPoolType::Light);
    for (const ParticleEffectPtr& effect : effects)
        effect->render();
    DrawPool* pool = g_drawPool.getCurrentPool();
    pool->release();
    pool->takeReadyList();
    g_drawPool.select(DrawPoolType::Last);
    g_particles.terminate();
    return 0;
}

// Arbitrary text as a particle file: every type and effect in it imported, each effect made,
// stepped through spawning, ageing and a stall, and queued into a pool. Hostile numbers must
// be refused with the cast error or bounded (bursts, particle counts, steps per update,
// float-to-int conversions), never crash or hang.
//
// One input is one deterministic run of bounded work: the random generator is seeded from the
// input's bytes, and the target makes at most kMaxSystems particle systems (the product holds
// up to 20,000 particles in each) and stalls the clock for the long step only while few
// particles live, so an input stays well under a second under the sanitizers while the
// product's own limits stay as they are.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "app/runtime/clock.h"
#include "core/logging/logger.h"
#include "core/resources/resourcemanager.h"
#include "graphics/drawpoolmanager.h"
#include "graphics/particlemanager.h"
#include "graphics/particlesystem.h"
#include "inputseed.h"
#include "luml/lumlnode.h"
#include "scratchdir.h"

namespace {
std::filesystem::path g_dir;

// Systems made per input, over all its effects.
constexpr size_t kMaxSystems = 3;
// The long stall runs only while at most this many particles live.
constexpr size_t kStallParticles = 2000;

size_t systemsOf(const ParticleEffectTypePtr& type)
{
    size_t count = 0;
    if (type && type->getNode())
        for (const auto& child : type->getNode()->children())
            count += child->tag() == "System";
    return count;
}

size_t liveParticles(const std::vector<ParticleEffectPtr>& effects)
{
    size_t count = 0;
    for (const ParticleEffectPtr& effect : effects)
        for (const auto& system : effect->getSystems())
            count += system->getParticles().size();
    return count;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_logger.setLevel(Fw::LogFatal);
    g_dir = fuzzscratch::make("particles");
    g_resources.init("fuzz");
    g_resources.addSearchPath(g_dir.generic_string() + "/");
    g_resources.setWriteDir(g_dir.generic_string() + "/");
    // The pools' CPU side only: no GL context here, and no image files for "texture" keys.
    g_drawPool.init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::ofstream(g_dir / "fuzz.lups", std::ios::binary)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    fuzzinput::seedRandom(data, size);
    g_clock.setMicros(1'000'000'000);
    g_particles.importParticle("/fuzz");
    std::vector<ParticleEffectPtr> effects;
    size_t systems = 0;
    // The type map's order changes from run to run (its hash is seeded per process): the
    // bound takes the effects by name, so a replay makes the same ones.
    std::vector<std::pair<std::string, ParticleEffectTypePtr>> types;
    for (const auto& [name, type] : g_particles.getEffectsTypes())
        types.emplace_back(std::string(name), type);
    std::sort(types.begin(), types.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [name, type] : types) {
        systems += systemsOf(type);
        if (systems > kMaxSystems)
            break;
        if (ParticleEffectPtr effect = g_particles.createEffect(name))
            effects.push_back(std::move(effect));
    }
    // Single steps, a few at once, then a long stall (cut to ten seconds of steps).
    for (const int64_t advance :
         {int64_t(16'600), int64_t(16'600), int64_t(50'000), int64_t(400'000), int64_t(3'600'000'000)}) {
        if (advance > 1'000'000 && liveParticles(effects) > kStallParticles)
            break;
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

#pragma once

// ParticleManager (g_particles): the tables of particle types and effect templates imported
// from particle files (LUML, extension "lups"), and the list of running effects that the
// application's poll advances on every pass of the logic-and-draw thread, before the pools
// fill. Users (the particles widget, things with attached effects) create effects here, keep
// and draw them, and must call removeEffect when they drop one: the manager keeps every
// effect it created until it finishes, is removed or the manager terminates.
// Thread: the logic-and-draw thread for everything.

#include <list>
#include <string>
#include <string_view>

#include <absl/container/flat_hash_map.h>

#include "graphics/particleeffect.h"

using ParticleEffectTypeMap = absl::flat_hash_map<std::string, ParticleEffectTypePtr>;

class ParticleManager
{
public:
    // Imports the "Particle" and "Effect" nodes of a particle file ("lups" appended unless the
    // name already ends in it), each replacing one of the same name. On any error logs "Could
    // not load particles file <file>: <reason>" and returns false; nodes before the failing
    // one stay registered.
    bool importParticle(std::string file);
    // A new running effect from the template of that name; null after logging "Failed to
    // create effect '<name>': <reason>".
    ParticleEffectPtr createEffect(std::string_view name);
    // Takes every entry of this effect out of the running list; true when there was one.
    bool removeEffect(const ParticleEffectPtr& effect);
    // Drops the finished effects and updates the others.
    void poll();
    // Drops the running effects, the templates and the particle types.
    void terminate();

    const ParticleEffectTypeMap& getEffectsTypes() const { return m_effectsTypes; }
    ParticleTypePtr getParticleType(std::string_view name) const;
    const std::list<ParticleEffectPtr>& getEffects() const { return m_effects; }

private:
    std::list<ParticleEffectPtr> m_effects;
    ParticleEffectTypeMap m_effectsTypes;
    absl::flat_hash_map<std::string, ParticleTypePtr> m_particleTypes;
};

extern ParticleManager g_particles;

#pragma once

// ParticleEffectType: an effect template from an "Effect" node of a particle file (name,
// description and a copy of the node, whose "System" children every new effect instantiates).
// Script-visible. ParticleEffect: one running effect made from a template, a list of particle
// systems; it has finished when no system is left.
// Thread: the logic-and-draw thread (import, creation, the poll and drawing).

#include <memory>
#include <string>
#include <vector>

#include "graphics/particlesystem.h"
#include "lua/luaobject.h"

class ParticleEffectType : public LuaObject
{
public:
    // Keeps a deep copy of the node and reads its "name" and "description".
    void load(const LUMLNodePtr& node);

    std::string getName() const { return m_name; }
    std::string getDescription() const { return m_description; }
    const LUMLNodePtr& getNode() const { return m_node; }

private:
    std::string m_name;
    std::string m_description;
    LUMLNodePtr m_node;
};

using ParticleEffectTypePtr = std::shared_ptr<ParticleEffectType>;

class ParticleEffect
{
public:
    // Instantiates the type's systems in file order; throws "effect type not found" without a
    // type, and what a system's children throw.
    void load(const ParticleEffectTypePtr& effectType);
    // Erases the finished systems and steps the others.
    void update();
    // Queues every system's particles into the calling thread's pool, under the caller's
    // transform. Changes nothing.
    void render() const;

    bool hasFinished() const { return m_systems.empty(); }
    const ParticleEffectTypePtr& getEffectType() const { return m_effectType; }
    const std::vector<ParticleSystemPtr>& getSystems() const { return m_systems; }

private:
    std::vector<ParticleSystemPtr> m_systems;
    ParticleEffectTypePtr m_effectType;
};

using ParticleEffectPtr = std::shared_ptr<ParticleEffect>;

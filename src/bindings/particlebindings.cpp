// What Lua sees of particle effects: the manager g_particles, the effect templates
// (ParticleEffectType) and the particles widget (UIParticles).

#include "bindings/bindings.h"
#include "graphics/particlemanager.h"
#include "lua/luabinder.h"
#include "lua/luainterface.h"
#include "ui/uiparticles.h"

// The effect-type table as a Lua table from name to ParticleEffectType (found by
// argument-dependent lookup through the element type).
int luavalue_push(const ParticleEffectTypeMap& types) { return luabinder::push_map(types); }

void registerParticleManagerBindings()
{
    LuaInterface& lua = g_lua;
    ParticleManager* particles = &g_particles;
    lua.registerSingletonClass("g_particles");
    lua.bindSingletonMethod<&ParticleManager::importParticle>("g_particles", "importParticle", particles);
    lua.bindSingletonMethod<&ParticleManager::getEffectsTypes>("g_particles", "getEffectsTypes", particles);
    lua.bindSingletonMethod<&ParticleManager::terminate>("g_particles", "terminate", particles);
}

void registerParticleEffectTypeClass()
{
    LuaInterface& lua = g_lua;
    using T = ParticleEffectType;
    lua.registerBoundClass<T, LuaObject>();
    lua.bindStatic<T>("create", [] { return std::make_shared<ParticleEffectType>(); });
    lua.bindMethod<T>("getName", &T::getName);
    lua.bindMethod<T>("getDescription", &T::getDescription);
}

void registerUIParticlesClass()
{
    LuaInterface& lua = g_lua;
    using W = UIParticles;
    lua.registerBoundClass<W, UIWidget>();
    lua.bindStatic<W>("create", [] { return std::make_shared<UIParticles>(); });
    lua.bindMethod<W>("addEffect", &W::addEffect);
    lua.bindMethod<W>("setEffect", &W::setEffect);
    lua.bindMethod<W>("clearEffects", &W::clearEffects);
}

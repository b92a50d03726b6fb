// Particle effects as scripts see them in the real client: g_particles and ParticleEffectType,
// with particle files written beside init.lua.

#include <gtest/gtest.h>

#include <string>

#include "clientrun.h"

namespace {

// Runs one Lua chunk against two particle files passed along with it, and follows the set of known
// effect types from empty through import to shut-down. The good file is imported first, so the
// failing one can be shown to leave the earlier types in place. The ending sits in an event 200 ms
// later, which lets the client run on with the types loaded before terminate() clears them.
TEST(LuaApiParticles, ManagerAndEffectTypes)
{
    // The script asks for '/fx' and gets fx.lups. The effect smoke has neither description nor
    // system and is registered all the same, while bad.lups is refused over its colour value.
    REQUIRE_DISPLAY();
    clientrun::runLuaChecks(R"(
check('a new effect type is empty', ParticleEffectType.create():getName() == '' and
      ParticleEffectType.create():getDescription() == '')
check('a new effect type is not registered', next(g_particles.getEffectsTypes()) == nil)

check('import guesses the extension', g_particles.importParticle('/fx'))
local types = g_particles.getEffectsTypes()
eq('effect names', {types.sparks ~= nil, types.smoke ~= nil}, {true, true})
eq('description is the text of the file', types.sparks:getDescription(), 'bright sparks')
eq('name', types.smoke:getName(), 'smoke')

check('a bad file answers false', not g_particles.importParticle('/bad'))
eq('a bad file keeps what was imported', g_particles.getEffectsTypes().sparks:getName(), 'sparks')

-- A few frames of the poll, then shut the manager down.
g_dispatcher.scheduleEvent(function()
  g_particles.terminate()
  check('terminate forgets the types', next(g_particles.getEffectsTypes()) == nil)
  finish()
end, 200)
)",
                            {{"fx.lups", "Particle\n  name: spark\n  colors: red yellow\n  colors-stops: 0 1\n"
                                         "Effect\n  name: sparks\n  description: bright sparks\n  System\n"
                                         "    Emitter\n      particle-type: spark\n"
                                         "Effect\n  name: smoke\n"},
                             {"bad.lups", "Particle\n  name: x\n  colors: notacolour\n"}});
}

} // namespace

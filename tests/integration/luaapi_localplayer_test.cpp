// The local player as the real client's scripts see it after a login to a scripted game server
// on loopback: every member of LocalPlayer answers, bad numbers find nothing, and the
// player's reported vocation is not the creature's own value.

#include <gtest/gtest.h>

#include <string>

#include "clientrun.h"
#include "support/game_testserver.h"

namespace {

using clientrun::hasDisplay; // REQUIRE_DISPLAY names it unqualified
using clientrun::withValue;

// The Lua script does the checking, and in two directions. Each row of `calls` runs a function
// fetched with rawget, so one inherited from a parent class does not pass as LocalPlayer's own.
// Then every function in the LocalPlayer table except `create` must have been called, and there
// must be 62 of them. A new member therefore needs both a row and a higher count.
TEST(LuaApiLocalPlayer, EveryMemberAnswersOnTheLoggedInPlayer)
{
    REQUIRE_DISPLAY();
    // The script sets client version 1100, protocol version 1100 and feature 1 with the same
    // numbers, so the two places have to change together.
    gametest::GameTestServer server({1100, 1100, {1}});
    // Set before run() puts the server to work, and half of the 120 s that the client gets below.
    server.timeout = std::chrono::seconds(60);
    server.run(gametest::enterGame);

    // Rows run in order on one player, and later rows rely on earlier ones: balances of 1000 and
    // 250 add up to the 1250 of getTotalMoney. preWalk(1) comes after the rows that use the
    // player's place at x 100, since it moves the predicted position to x 101. pcall turns an
    // error in one row into a failed check, so the remaining rows still run. A connection error
    // also calls finish(), so the script does not go on waiting for a game start. The port is
    // known only at run time, hence the placeholder.
    clientrun::runLuaChecks(withValue(R"(
g_gameConfig.setLastSupportedVersion(1600)
g_game.setClientVersion(1100)
g_game.setProtocolVersion(1100)
g_game.enableFeature(1)
local balances = {}
function g_game.onResourcesBalanceChange(new, old, kind) balances[#balances + 1] = {new, old, kind} end

function g_game.onGameStart()
  local p = g_game.getLocalPlayer()
  eq('class', p:getClassName(), 'LocalPlayer')
  local here = {x = 100, y = 100, z = 7}
  p:setPosition(here)

  -- Every member, called once with the arguments a module would pass, and what it answers.
  local calls = {
    {'unlockWalk', {}, nil}, {'lockWalk', {1000}, nil}, {'isWalkLocked', {}, true},
    {'canWalk', {true}, true}, {'unlockWalk', {}, nil}, {'isWalkLocked', {}, false}, {'canWalk', {}, true},
    {'setStates', {3}, nil}, {'getStates', {}, 3},
    {'setSkill', {2, 50, 30}, nil}, {'getSkillLevel', {2}, 50}, {'getSkillLevelPercent', {2}, 30},
    {'getSkillBaseLevel', {2}, 0},
    {'setHealth', {150, 200}, nil}, {'getHealth', {}, 150}, {'getMaxHealth', {}, 200},
    {'setTotalCapacity', {500}, nil}, {'getTotalCapacity', {}, 500},
    {'setFreeCapacity', {400}, nil}, {'getFreeCapacity', {}, 400},
    {'setExperience', {123456}, nil}, {'getExperience', {}, 123456},
    {'setLevel', {10, 4550}, nil}, {'getLevel', {}, 10}, {'getLevelPercent', {}, 4550},
    {'setMana', {30, 40}, nil}, {'getMana', {}, 30}, {'getMaxMana', {}, 40},
    {'setManaShield', {3, 4}, nil}, {'getManaShield', {}, 3}, {'getMaxManaShield', {}, 4},
    {'setMagicLevel', {5, 60}, nil}, {'getMagicLevel', {}, 5}, {'getMagicLevelPercent', {}, 60},
    {'setSoul', {100}, nil}, {'getSoul', {}, 100},
    {'setStamina', {2520}, nil}, {'getStamina', {}, 2520},
    {'setKnown', {true}, nil}, {'isKnown', {}, true},
    {'setInventoryItem', {1, nil}, nil}, {'getInventoryItem', {1}, nil},
    {'getOfflineTrainingTime', {}, 0}, {'getStoreExpBoostTime', {}, 0}, {'getRegenerationTime', {}, 0},
    {'getBaseMagicLevel', {}, 0}, {'getBaseCapacity', {}, 0},
    {'hasEquippedItemId', {100, 0}, false}, {'getInventoryCount', {100, 0}, 0},
    {'getVocation', {}, 0}, {'getBlessings', {}, 0}, {'isPremium', {}, false},
    {'hasSight', {here}, true}, {'hasSight', {{x = 100, y = 100, z = 6}}, false},
    {'autoWalk', {here}, true}, {'isAutoWalking', {}, false}, {'stopAutoWalk', {}, nil},
    {'isServerWalking', {}, false}, {'isSupplyStashAvailable', {}, false},
    {'setResourceBalance', {0, 1000}, nil}, {'setResourceBalance', {1, 250}, nil},
    {'getResourceBalance', {0}, 1000}, {'getTotalMoney', {}, 1250},
    {'getHarmony', {}, 0}, {'isSerene', {}, false},
    {'isPreWalking', {}, false}, {'preWalk', {1}, nil}, {'isPreWalking', {}, true},
    -- Numbers past the ends, negative ones included, find nothing.
    {'getInventoryItem', {16}, nil}, {'getInventoryItem', {-1}, nil},
    {'getSkillLevel', {-1}, 0}, {'getSkillLevel', {17}, 0}, {'getSkillBaseLevel', {-1}, 0},
    {'getSkillLevelPercent', {255}, 0}, {'getResourceBalance', {-1}, 0},
  }
  local called = {}
  for i, c in ipairs(calls) do
    local name, args, want = c[1], c[2], c[3]
    local f = rawget(LocalPlayer, name)
    check(name .. ' is the class own member', type(f) == 'function')
    if f then
      local ok, got = pcall(f, p, unpack(args, 1, table.maxn(args)))
      check(name .. ' #' .. i .. ' runs', ok, tostring(got))
      eq(name .. ' #' .. i, got, want)
      called[name] = true
    end
  end
  local count = 0
  for name, value in pairs(LocalPlayer) do
    if type(value) == 'function' and name ~= 'create' then
      count = count + 1
      check('called ' .. name, called[name] == true)
    end
  end
  eq('members', count, 62)

  eq('predicted position', p:getPosition(), {x = 101, y = 100, z = 7})
  eq('resource events', balances, {{1000, 0, 0}, {250, 0, 1}})
  -- The creature's own vocation is another value.
  p:setVocation(5)
  eq('reported vocation', p:getVocation(), 0)
  eq('creature vocation', Creature.getVocation(p), 5)
  finish()
end
function g_game.onConnectionError(text, code)
  check('no connection error', false, text)
  finish()
end
g_game.loginWorld('12345', 'secret', 'Velm', '127.0.0.1', @PORT@, 'Aya', 'tok', 'sess', '')
)",
                                      "@PORT@", std::to_string(server.port())),
                            {}, std::chrono::seconds(120));

    // The server may still be finishing when the script has ended, so the test polls it for up to
    // 30 s. EXPECT rather than ASSERT lets the failure text below be compared even after a
    // timeout.
    EXPECT_TRUE(nettest::pollUntil([] {}, [&] { return server.done(); }, std::chrono::seconds(30)));
    // Catches trouble noticed only on the server's side, which the script's own checks cannot
    // report.
    EXPECT_EQ(server.failure(), "");
}

} // namespace

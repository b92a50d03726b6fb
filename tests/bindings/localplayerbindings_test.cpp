// The LocalPlayer class as the client's registration binds it: its own members, its vocation
// against the creature's, and numbers past the ends of its slots and skills.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "bindings/bindings.h"
#include "core/logging/logger.h"
#include "game/state/game.h"
#include "game/state/gamecasts.h"
#include "game/state/localplayer.h"
#include "lua/luainterface.h"
#include "lua/luavaluecasts.h"
#include "support/luachunks.h"

namespace {

// Checks the Lua face of one LocalPlayer that C++ and Lua share. Before each test the classes are
// registered, bases first, and a fresh player becomes the Lua global "player"; tests then change
// it from either side and read it back as strings. The fixture gives up its own pointer before the
// Lua state is collected and terminated, so it holds no player beyond the state's life.
class LocalPlayerBindingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_lua.init();
        registerThingClasses();
        registerCreatureClass();
        registerCreatureKindClasses();
        registerItemClasses();
        registerLocalPlayerClass();
        player = std::make_shared<LocalPlayer>();
        luavalue_push(player);
        g_lua.setGlobal("player");
    }
    void TearDown() override
    {
        player.reset();
        g_lua.collectGarbage();
        g_lua.terminate();
    }

    static std::string eval(const std::string& expression) { return luachunks::eval(expression); }

    LocalPlayerPtr player;
};

TEST_F(LocalPlayerBindingTest, TheClassHoldsItsOwnMembers)
{
    // pairs walks only the table's own entries, so functions inherited from Creature or Thing do
    // not show up. Its order is unspecified, hence the sort before the names are joined.
    luachunks::run(R"(
members = {}
for name, value in pairs(LocalPlayer) do
  if type(value) == 'function' then members[#members + 1] = name end
end
table.sort(members)
)");
    // Binding or removing a member means changing both this count and the sorted list below.
    EXPECT_EQ(eval("#members"), "62");
    EXPECT_EQ(eval("table.concat(members, ',')"),
              "autoWalk,canWalk,getBaseCapacity,getBaseMagicLevel,getBlessings,getExperience,getFreeCapacity,"
              "getHarmony,getHealth,getInventoryCount,getInventoryItem,getLevel,getLevelPercent,getMagicLevel,"
              "getMagicLevelPercent,getMana,getManaShield,getMaxHealth,getMaxMana,getMaxManaShield,"
              "getOfflineTrainingTime,getRegenerationTime,getResourceBalance,getSkillBaseLevel,getSkillLevel,"
              "getSkillLevelPercent,getSoul,getStamina,getStates,getStoreExpBoostTime,getTotalCapacity,"
              "getTotalMoney,getVocation,hasEquippedItemId,hasSight,isAutoWalking,isKnown,isPreWalking,"
              "isPremium,isSerene,isServerWalking,isSupplyStashAvailable,isWalkLocked,lockWalk,preWalk,"
              "setExperience,setFreeCapacity,setHealth,setInventoryItem,setKnown,setLevel,setMagicLevel,setMana,"
              "setManaShield,setResourceBalance,setSkill,setSoul,setStamina,setStates,setTotalCapacity,"
              "stopAutoWalk,unlockWalk");
}

TEST_F(LocalPlayerBindingTest, TheReportedVocationIsNotTheCreaturesOwn)
{
    player->setVocation(4);           // the vocation the server reports
    // The qualified call bypasses LocalPlayer's own setter, so one object ends up holding two
    // vocations, 4 and 9. Which one Lua sees depends on the class table the getter is taken from.
    player->Creature::setVocation(9); // the creature's own
    EXPECT_EQ(eval("player:getVocation()"), "4");
    EXPECT_EQ(eval("Creature.getVocation(player)"), "9");
}

TEST_F(LocalPlayerBindingTest, NumbersPastTheEndsFindNothing)
{
    player->setSkill(Lmr::SkillFist, 10, 20);
    struct Case
    {
        const char* expression;
        const char* expected;
    };
    // Skill 0 is the one set above, with level 10 and percent 20; indexes outside the range give 0
    // and raise no error. Slot 1 gives nil on this fresh player just as slots -1 and 16 do, so a
    // script cannot tell an empty slot from a wrong number.
    const Case cases[] = {
        {"player:getSkillLevel(0)", "10"},         {"player:getSkillLevel(-1)", "0"},
        {"player:getSkillLevel(17)", "0"},         {"player:getSkillBaseLevel(-1)", "0"},
        {"player:getSkillLevelPercent(-17)", "0"}, {"player:getSkillLevelPercent(0)", "20"},
        {"player:getInventoryItem(16)", "nil"},    {"player:getInventoryItem(-1)", "nil"},
        {"player:getInventoryItem(1)", "nil"},     {"player:getResourceBalance(-1)", "0"},
        {"player:getInventoryCount(0, 0)", "0"},   {"player:hasEquippedItemId(0, 0)", "false"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(eval(c.expression), c.expected) << c.expression;

    // Setting past the ends changes nothing and says so.
    g_logger.clearHistory();
    // Both calls share a chunk, so the second is reached only if the first raises no Lua error.
    luachunks::run("player:setSkill(-1, 5, 5) player:setInventoryItem(-1, nil)");
    EXPECT_EQ(eval("player:getSkillLevel(-1)"), "0");
    int refused = 0;
    // A line counts once even if it holds both phrases, so the total of 2 stands for one logged
    // refusal per call.
    for (const auto& line : g_logger.getHistory())
        refused += line.message.find("invalid skill") != std::string::npos ||
                   line.message.find("invalid slot") != std::string::npos;
    EXPECT_EQ(refused, 2);
}

TEST_F(LocalPlayerBindingTest, AutoWalkToTheOwnPositionAnswersTrue)
{
    // The target equals the current position, so the call succeeds without a walk being started:
    // the auto-walking flag stays false and x stays 100.
    player->setPosition(Position(100, 100, 7));
    EXPECT_EQ(eval("player:autoWalk({x = 100, y = 100, z = 7})"), "true");
    EXPECT_EQ(eval("player:isAutoWalking()"), "false");
    EXPECT_EQ(eval("player:getPosition().x"), "100");
}

} // namespace

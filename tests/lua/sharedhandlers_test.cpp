// Modules share an event through its table of handlers: the shipped sample's EventHandlers
// (data/modules/game/handlers.lua) adds a module's own function to an event's table and takes
// out only that function, on a global table and on a class table, as the modules guide shows.

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "luatestenv.h"

namespace {

class Walker : public LuaObject
{};

std::string shippedHandlers()
{
    std::ifstream in(std::filesystem::path(VELMORA_SOURCE_DIR) / "data/modules/game/handlers.lua", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class SharedHandlersTest : public LuaTest
{
protected:
    void SetUp() override
    {
        LuaTest::SetUp();
        g_lua.registerClass<Walker>("Walker");
        const std::string code = shippedHandlers();
        ASSERT_FALSE(code.empty()) << "data/modules/game/handlers.lua is missing";
        run(code);
        // Two modules' handlers, each noting its call in `heard`.
        run("g_game = {} heard = '' "
            "function first() heard = heard .. 'first ' end "
            "function second() heard = heard .. 'second ' end "
            "function stopper() heard = heard .. 'stopper ' return true end "
            "function broken() heard = heard .. 'broken ' error('broke') end "
            "function plain() heard = heard .. 'plain ' end");
    }

    std::string raised()
    {
        run("heard = ''");
        g_lua.callGlobalField("g_game", "onGameStart");
        return eval<std::string>("heard");
    }
};

} // namespace

TEST_F(SharedHandlersTest, EachModuleAddsAndRemovesOnlyItsOwnHandler)
{
    const struct
    {
        const char* steps;
        const char* heard; // in call order: a list's entries are visited first to last
    } cases[] = {
        {"", ""},
        {"EventHandlers.connect(g_game, 'onGameStart', first)", "first "},
        {"EventHandlers.connect(g_game, 'onGameStart', first) EventHandlers.connect(g_game, 'onGameStart', second)",
         "first second "},
        // The first module unloads: the second one's handler stays.
        {"EventHandlers.connect(g_game, 'onGameStart', first) EventHandlers.connect(g_game, 'onGameStart', second) "
         "EventHandlers.disconnect(g_game, 'onGameStart', first)",
         "second "},
        // Taking out a handler that was never added changes nothing.
        {"EventHandlers.connect(g_game, 'onGameStart', second) EventHandlers.disconnect(g_game, 'onGameStart', first)",
         "second "},
        // A function a module assigned plainly stays, as the table's first entry.
        {"g_game.onGameStart = plain EventHandlers.connect(g_game, 'onGameStart', second)", "plain second "},
        // A plain assignment after them throws the modules' handlers away.
        {"EventHandlers.connect(g_game, 'onGameStart', first) EventHandlers.connect(g_game, 'onGameStart', second) "
         "g_game.onGameStart = plain",
         "plain "},
        {"EventHandlers.connect(g_game, 'onGameStart', first) g_game.onGameStart = nil", ""},
        // Disconnecting from a plain function leaves it.
        {"g_game.onGameStart = plain EventHandlers.disconnect(g_game, 'onGameStart', plain)", "plain "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.steps);
        run("g_game.onGameStart = nil");
        run(c.steps);
        EXPECT_EQ(raised(), c.heard);
    }
}

// A handler that returns true, or fails, ends that raise: the table's functions after it are not
// called that time (a failure is logged).
TEST_F(SharedHandlersTest, TrueOrAFailureEndsTheRaise)
{
    run("EventHandlers.connect(g_game, 'onGameStart', stopper)");
    EXPECT_EQ(raised(), "stopper ");
    run("g_game.onGameStart = nil EventHandlers.connect(g_game, 'onGameStart', broken)");
    EXPECT_EQ(raised(), "broken ");
    EXPECT_TRUE(logged("broke"));
    EXPECT_EQ(loggedCount("broke"), 1) << "a failure is logged once";
    // The function after it is not called this time.
    run("EventHandlers.connect(g_game, 'onGameStart', first)");
    EXPECT_EQ(raised(), "broken ");
    run("EventHandlers.disconnect(g_game, 'onGameStart', broken)");
    EXPECT_EQ(raised(), "first ");
}

// On a class table the handlers reach every object, also one that raised the event before the
// class had any (the new key on the class table makes it look again).
TEST_F(SharedHandlersTest, ClassTableHandlersReachObjectsThatRaisedTheEventBefore)
{
    const auto walker = std::make_shared<Walker>();
    run("steps = ''");
    walker->callLuaField("onStep", 3); // nobody handles it yet: remembered as missing
    run("EventHandlers.connect(Walker, 'onStep', function(self, n) steps = steps .. 'a' .. n end) "
        "EventHandlers.connect(Walker, 'onStep', function(self, n) steps = steps .. 'b' .. n end)");
    walker->callLuaField("onStep", 4);
    EXPECT_EQ(eval<std::string>("steps"), "a4b4");
}

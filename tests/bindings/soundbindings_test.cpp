// The sound debugger's snapshot as Lua reads it: the rows' keys and the positions of rows with
// and without a place on the map.

#include <gtest/gtest.h>

#include <string>

#include "bindings/soundbindings.h"
#include "lua/luainterface.h"
#include "lua/luavaluecasts.h"
#include "sound/sounddebug.h"

namespace {

class SoundBindingsTest : public ::testing::Test
{
protected:
    void SetUp() override { g_lua.init(); }
    void TearDown() override
    {
        // Collecting comes before terminate(), since it needs a live Lua state.
        g_lua.collectGarbage();
        g_lua.terminate();
    }

    // Leaves the expression's value on the Lua stack and pops it as a string. A nil or a table has
    // to go through tostring or a field in the expression itself.
    static std::string eval(const std::string& expression)
    {
        g_lua.evaluateExpression(expression);
        return g_lua.popValue<std::string>();
    }
};

TEST_F(SoundBindingsTest, RowsWithoutAMapPositionHaveNoPosition)
{
    SoundDebugSnapshot snapshot;
    SoundDebugItem placed;
    placed.itemId = 2000;
    placed.position = {100, 200, 7};
    // The position is never set here, and Lua must see that default as nil rather than as a table.
    SoundDebugItem unplaced;
    unplaced.itemId = 2001;
    SoundDebugEvent event;
    event.soundEffectId = 5;
    event.position = {65535, 65535, 7}; // only the whole marker means "no position"
    SoundDebugEvent unplacedEvent;
    unplacedEvent.soundEffectId = 6;
    // Larger than 32 bits can hold: cut to 32 bits it would read 705032704. The expression prints
    // it with %.0f to get all the digits without an exponent.
    unplacedEvent.timestamp = 5'000'000'000ull;
    snapshot.items = {placed, unplaced};
    snapshot.events = {event, unplacedEvent};

    struct Case
    {
        const char* expression;
        const char* expected;
    };
    // The last row joins four lengths into one string: 2 items, 2 events, 0 channels and 0 sources
    // give "2200". Lists left empty must therefore still arrive as tables, because # fails on nil.
    const Case cases[] = {
        {"v.items[1].position.x .. ',' .. v.items[1].position.y .. ',' .. v.items[1].position.z", "100,200,7"},
        {"v.items[2].itemId .. tostring(v.items[2].position)", "2001nil"},
        {"v.events[1].position.x .. ',' .. v.events[1].position.y .. ',' .. v.events[1].position.z", "65535,65535,7"},
        {"v.events[2].soundEffectId .. tostring(v.events[2].position) .. string.format('%.0f', v.events[2].timestamp)",
         "6nil5000000000"},
        {"#v.items .. #v.events .. #v.channels .. #v.sources", "2200"},
    };
    // The answer is the number of values pushed, a single table, which setGlobal then takes as v.
    EXPECT_EQ(luavalue_push(snapshot), 1);
    g_lua.setGlobal("v");
    for (const Case& c : cases)
        EXPECT_EQ(eval(c.expression), c.expected) << c.expression;
}

} // namespace

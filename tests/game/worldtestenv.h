#pragma once

// The world of the tile, item, effect and creature tests: thing types written by our own
// writer (client version 860 codes) and loaded, the clock held still, g_dispatcher driven by
// the test, and the map, the game's session state and the configuration restored afterwards.

#include <memory>
#include <vector>

#include "app/runtime/clock.h"
#include "app/runtime/eventdispatcher.h"
#include "game/assettestenv.h"
#include "game/things/creature.h"
#include "game/things/effect.h"
#include "game/state/game.h"
#include "game/things/item.h"
#include "game/map/map.h"
#include "game/things/tile.h"
#include "lua/luabinder.h"
#include "lua/luainterface.h"
#include "support/thingtype_writer.h"

namespace world {

using thingfile::Bytes;

// Item ids of the fixture.
enum : uint16_t
{
    Ground = 100, // ground speed 150
    Border = 101,
    Bottom = 102,
    Top = 103,
    Ordinary = 104,
    Splash = 105,
    Fixed = 106,          // ordinary, not moveable
    Elevated = 107,       // ordinary, elevation 8
    ColouredGround = 108, // minimap colour 33
    Blocking = 109,       // ordinary, not walkable
    Wall = 110,           // on bottom, blocks projectiles
    Coins = 111,          // stackable, 4 x 2 patterns
    Vial = 112,           // fluid container, 4 x 2 patterns
    Picture = 113,        // hangable, 3 x 1 patterns
    HookSouthWall = 114,  // on bottom, hook south
    HookEastWall = 115,   // on bottom, hook east
    Corpse = 116,         // lying corpse, 2 x 2
    Unpatterned = 117,    // no patterns declared
    FullGround = 118,     // ground and full ground
    Lamp = 119,           // light 5 of colour 215
    SlowGround = 120,     // ground speed 0
    TopElevated = 121,    // on top, elevation 8
    Opaque = 122,         // ordinary
    Torch = 123,          // ordinary, 3 phases
    FastestGround = 124,  // ground speed 2600
    OddGround = 125,      // ground speed 95
    ItemCount = 126,
};

// Creature look types: 1 a 1 x 1 outfit of 3 phases.
// Effects 1-40: 10 phases each; 2 has 3 x patterns, 3 none, 4 a single phase, 5 two x patterns
// and 2 x 2 tiles.

class WorldTest : public AssetTest
{
protected:
    void SetUp() override
    {
        AssetTest::SetUp();
        g_dispatcher.init();
        at(100'000);
        g_gameConfig.reset();
        g_gameConfig.setLastSupportedVersion(1500);
        loadWorld();
        g_game.setServerBeat(50);
        g_game.setSpeedFormula(0, 0, 0);
    }

    void TearDown() override
    {
        // The tests' handlers hold their locals: no event after the test body.
        g_game.enableTileThingLuaCallback(false);
        drain();
        g_map.clean();
        // Drops what the things scheduled for themselves (walks, removals, blinks).
        g_dispatcher.shutdown();
        g_map.setCentralPosition(Position());
        g_game.setLocalPlayer(nullptr);
        g_game.attack(nullptr);
        g_game.follow(nullptr);
        g_game.enableTileThingLuaCallback(false);
        g_game.setServerBeat(50);
        g_game.setSpeedFormula(0, 0, 0);
        g_gameConfig.reset();
        g_clock.update();
        AssetTest::TearDown();
    }

    // The world's Lua classes, enough for the things' and tiles' events to reach their handlers;
    // a test registers its own subclasses after these.
    static void registerWorldClasses()
    {
        g_lua.registerBoundClass<AttachableObject, LuaObject>();
        g_lua.registerBoundClass<Thing, AttachableObject>();
        g_lua.registerBoundClass<Item, Thing>();
        g_lua.registerBoundClass<Effect, Thing>();
        g_lua.registerBoundClass<Creature, Thing>();
        g_lua.registerBoundClass<Monster, Creature>();
        g_lua.registerBoundClass<Player, Creature>();
        g_lua.registerBoundClass<Tile, AttachableObject>();
    }

    // The map tests' world: its Lua classes and the text dispatcher, started once for the
    // program (it stays up, as in the client).
    static void enterMapWorld()
    {
        registerWorldClasses();
        static const bool textReady = (g_textDispatcher.init(), true);
        (void)textReady;
    }

    static void at(int64_t ms) { g_clock.setMicros(ms * 1000); }
    static int64_t now() { return g_clock.millis(); }
    // Moves the clock on and runs what became due.
    static void advance(int64_t ms)
    {
        at(now() + ms);
        g_dispatcher.poll();
    }
    // Runs everything pending that is due now (a few polls, for tasks posted by tasks).
    static void drain()
    {
        for (int i = 0; i < 4; ++i)
            g_dispatcher.poll();
    }

    static thingfile::Record record(Bytes attributes, thingfile::Group group = {})
    {
        thingfile::Record r;
        r.attributes = std::move(attributes);
        r.groups = {group};
        return r;
    }
    static thingfile::Group patterns(uint8_t x, uint8_t y, uint8_t phases = 1, uint8_t w = 1, uint8_t h = 1)
    {
        thingfile::Group g;
        g.patternX = x, g.patternY = y, g.phases = phases, g.width = w, g.height = h;
        return g;
    }

    void loadWorld()
    {
        version(860);
        thingfile::File file;
        auto& items = file.items;
        items.push_back(record(Bytes().u8(0).u16(150)));                  // Ground
        items.push_back(record(Bytes().u8(1)));                           // Border
        items.push_back(record(Bytes().u8(2)));                           // Bottom
        items.push_back(record(Bytes().u8(3)));                           // Top
        items.push_back(record(Bytes()));                                 // Ordinary
        items.push_back(record(Bytes().u8(11)));                          // Splash
        items.push_back(record(Bytes().u8(13)));                          // Fixed
        items.push_back(record(Bytes().u8(25).u16(8)));                   // Elevated
        items.push_back(record(Bytes().u8(0).u16(150).u8(28).u16(33)));   // ColouredGround
        items.push_back(record(Bytes().u8(12)));                          // Blocking
        items.push_back(record(Bytes().u8(2).u8(14)));                    // Wall
        items.push_back(record(Bytes().u8(5), patterns(4, 2)));           // Coins
        items.push_back(record(Bytes().u8(10), patterns(4, 2)));          // Vial
        items.push_back(record(Bytes().u8(17), patterns(3, 1)));          // Picture
        items.push_back(record(Bytes().u8(2).u8(18)));                    // HookSouthWall
        items.push_back(record(Bytes().u8(2).u8(19)));                    // HookEastWall
        items.push_back(record(Bytes().u8(26), patterns(1, 1, 1, 2, 2))); // Corpse
        items.push_back(record(Bytes(), patterns(0, 0)));                 // Unpatterned
        items.push_back(record(Bytes().u8(0).u16(100).u8(30)));           // FullGround
        items.push_back(record(Bytes().u8(21).u16(5).u16(215)));          // Lamp
        items.push_back(record(Bytes().u8(0).u16(0)));                    // SlowGround
        items.push_back(record(Bytes().u8(3).u8(25).u16(8)));             // TopElevated
        items.push_back(record(Bytes()));                                 // Opaque
        items.push_back(record(Bytes(), patterns(1, 1, 3)));              // Torch
        items.push_back(record(Bytes().u8(0).u16(2600)));                 // FastestGround
        items.push_back(record(Bytes().u8(0).u16(95)));                   // OddGround
        file.creatures.push_back(record(Bytes(), patterns(4, 1, 3)));
        file.creatures.push_back(record(Bytes(), patterns(4, 1, 1)));
        for (int id = 1; id <= 40; ++id) {
            thingfile::Group g = patterns(1, 1, 10);
            if (id == 2)
                g = patterns(3, 1, 10);
            else if (id == 3)
                g = patterns(0, 0, 10);
            else if (id == 4)
                g = patterns(1, 1, 1);
            else if (id == 5)
                g = patterns(2, 1, 10, 2, 2);
            file.effects.push_back(record(Bytes(), g));
        }
        thingfile::Layout layout;
        layout.version = 860;
        layout.u32Sprites = false;
        layout.animations = false;
        put("things/world.dat", thingfile::writeFile(file, layout));
        ASSERT_TRUE(g_things.loadDat("/things/world"));
    }

    static ItemPtr item(uint16_t id, int count = 0)
    {
        ItemPtr i = Item::create(id);
        if (count)
            i->setCount(count);
        return i;
    }
    static EffectPtr effect(uint16_t id)
    {
        auto e = std::make_shared<Effect>();
        e->setId(id);
        return e;
    }
    template<typename C = Monster>
    static std::shared_ptr<C> creature(uint32_t id = 0x40000001, uint16_t speed = 0)
    {
        auto c = std::make_shared<C>();
        c->setId(id);
        Outfit outfit;
        outfit.setCategory(ThingCategoryCreature);
        outfit.setId(1);
        c->setOutfit(outfit, false);
        if (speed)
            c->setSpeed(speed);
        return c;
    }
    static TilePtr tileAt(const Position& pos) { return g_map.getOrCreateTile(pos); }
};

} // namespace world

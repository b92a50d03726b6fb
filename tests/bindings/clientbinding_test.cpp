// The value kinds of the client's bindings, through real members bound in a test Lua state (and
// small test classes where no real member has a kind yet): keyed results and arguments, the
// results of members called on a missing object, arity padding, number results, enumeration
// widths, the type names of cast errors and hostile arguments in every position.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include <absl/container/flat_hash_map.h>
#include <absl/container/node_hash_map.h>

#include "app/application/graphicalapplication.h"
#include "bindings/bindings.h"
#include "core/logging/logger.h"
#include "game/map/map.h"
#include "game/state/game.h"
#include "game/state/gamecasts.h"
#include "game/state/localplayer.h"
#include "game/things/creature.h"
#include "game/things/item.h"
#include "game/values/messagemode.h"
#include "game/things/thingtype.h"
#include "game/things/tile.h"
#include "game/view/mapview.h"
#include "game/view/uicreature.h"
#include "game/view/uimap.h"
#include "game/view/uiminimap.h"
#include "graphics/drawpoolmanager.h"
#include "lua/luabinder.h"
#include "lua/luainterface.h"
#include "lua/luavaluecasts.h"
#include "support/luachunks.h"
#include "util/color.h"

// A stand-in with the result and argument kinds of the map view's members; its floor mode is the
// map view's own enumeration.
using ClientBindingFloorMode = Lmr::FloorViewMode;
constexpr ClientBindingFloorMode ClientBindingFloorNormal = ClientBindingFloorMode(0);
// The fixed 16-bit underlying type is the point of this enumeration: 70000 sent through it comes
// back as 70000 - 65536 = 4464.
enum ClientBindingWideKind : uint16_t
{
    ClientBindingWideNone = 0,
};

class ClientBindingView : public LuaObject
{
public:
    // The fixed 32 by 32 size sets a real result apart from the all-zero rectangle that a call on
    // a missing view gives.
    Rect getTileRect(const Position& pos) const { return Rect(pos.x, pos.y, 32, 32); }
    Point getTilePoint(const Position& pos) const { return Point(pos.x, pos.y); }
    Size getVisibleDimension() const { return Size(18, 14); }
    ClientBindingFloorMode getFloorViewMode() const { return m_mode; }
    void setFloorViewMode(ClientBindingFloorMode mode) { m_mode = mode; }
    // The flag is ignored; it is there so that the binding has a boolean argument to convert.
    std::vector<CreaturePtr> getSpectators(bool) const { return m_spectators; }
    uint64_t getGraphsCount() const { return m_count; }

    // Public so that a test can put null pointers into the list and the largest 64-bit value into
    // the count, then read both back through the bound getters.
    std::vector<CreaturePtr> m_spectators;
    uint64_t m_count = 0;

private:
    ClientBindingFloorMode m_mode = ClientBindingFloorNormal;
};

namespace {

struct ClientBindingRegistration : GraphicalApplication
{
    // Naming the member through the derived struct meets the C++ access rule for protected base
    // members. The resulting pointer is then called on the global application object.
    static void registerAll() { (g_app.*(&ClientBindingRegistration::registerLuaFunctions))(); }
};

// Tables as sorted text, so one expected string covers a whole result.
constexpr const char* kClientBindingPrelude = R"lua(
function show(v)
  if type(v) == 'userdata' then return 'userdata' end
  if type(v) ~= 'table' then return tostring(v) end
  local keys = {}
  for k in pairs(v) do keys[#keys + 1] = k end
  table.sort(keys, function(a, b) return tostring(a) < tostring(b) end)
  local parts = {}
  for _, k in ipairs(keys) do parts[#parts + 1] = show(k) .. '=' .. show(v[k]) end
  return '{' .. table.concat(parts, ',') .. '}'
end
-- 'ok:' and the results shown, or 'err:' and the error text.
local function pack(...) return { n = select('#', ...), ... } end
function try(f, ...)
  local r = pack(pcall(f, ...))
  if not r[1] then return 'err:' .. tostring(r[2]) end
  local parts = {}
  for i = 2, r.n do parts[#parts + 1] = show(r[i]) end
  return 'ok:' .. table.concat(parts, ' ')
end
)lua";

// Each test has a Lua state of its own, started in SetUp and ended in TearDown, so globals and
// functions bound by one test do not reach the next. The game and map objects are global to the
// process, so what a test changes in them has to be undone.
class ClientBindingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The state has to exist before anything is registered in it. Things are then registered
        // before creatures, and creatures before the creature kinds, so that a base class is there
        // when a class built on it follows.
        g_lua.init();
        ClientBindingRegistration::registerAll();
        registerThingClasses();
        registerCreatureClass();
        registerCreatureKindClasses();
        registerItemClasses();
        registerTileClass();
        registerGameBindings();
        registerContainerClass();
        registerLocalPlayerClass();

        // ThingType and the map's tile lookup as the world-map registration will bind them.
        g_lua.registerBoundClass<ThingType, LuaObject>();
        g_lua.bindMethod<ThingType>("getSize", &ThingType::getSize);
        g_lua.bindMethod<ThingType>("getLight", &ThingType::getLight);
        g_lua.bindMethod<ThingType>("getCategory", &ThingType::getCategory);
        g_lua.bindMethod<ThingType>("getDisplacement", &ThingType::getDisplacement);
        g_lua.bindMethod<ThingType>("getMarketData", &ThingType::getMarketData);
        g_lua.bindMethod<ThingType>("getSprites", &ThingType::getSprites);
        g_lua.bindMethod<ThingType>("getDefaultAction", &ThingType::getDefaultAction);
        g_lua.registerSingletonClass("g_testmap");
        // The map is bound in as the fixed object, so the first Lua argument of g_testmap.getTile
        // is already the position and not an object.
        g_lua.bindSingletonMethod<&Map::getTile>("g_testmap", "getTile", &g_map);

        g_lua.registerBoundClass<ClientBindingView, LuaObject>();
        using V = ClientBindingView;
        g_lua.bindMethod<V>("getTileRect", &V::getTileRect);
        g_lua.bindMethod<V>("getTilePoint", &V::getTilePoint);
        g_lua.bindMethod<V>("getVisibleDimension", &V::getVisibleDimension);
        g_lua.bindMethod<V>("getFloorViewMode", &V::getFloorViewMode);
        g_lua.bindMethod<V>("setFloorViewMode", &V::setFloorViewMode);
        g_lua.bindMethod<V>("getSpectators", &V::getSpectators);
        g_lua.bindMethod<V>("getGraphsCount", &V::getGraphsCount);

        // The helpers show and try are Lua globals, so they have to be defined again in each new
        // state.
        luachunks::run(kClientBindingPrelude);
        // Start-up may log lines of its own; clearing them lets a test look only at what its own
        // calls logged.
        g_logger.clearHistory();
    }
    void TearDown() override
    {
        // The map lets go of its tiles first, then Lua collects its unreachable objects, and only
        // then does the state end. Collecting needs a live state, so terminate has to stay last.
        g_map.clean();
        g_lua.collectGarbage();
        g_lua.terminate();
    }

    // Converts the value with the same push functions that bound results use and stores it under
    // the name, which takes it off the Lua stack again.
    template<typename T>
    static void setGlobal(const char* name, const T& value)
    {
        luavalue_push(value);
        g_lua.setGlobal(name);
    }
    static std::string eval(const std::string& expression) { return luachunks::eval(expression); }
    // Counts the lines whose text is exactly this warning. The count covers the whole history, so
    // a caller that wants the warnings of one call clears the history before it.
    static int nilWarnings()
    {
        int n = 0;
        for (const auto& line : g_logger.getHistory())
            n += line.message == "Lua warning: member function call skipped because the passed object is nil";
        return n;
    }
};

TEST_F(ClientBindingTest, KeyedResultsKeepTheirKeys)
{
    const CreaturePtr creature = std::make_shared<Creature>();
    creature->setName("Ann");
    const ItemPtr item = Item::create(7);
    g_lua.bindGlobalFunction("containersById", [creature] {
        // An empty value leaves its key out.
        return absl::flat_hash_map<int32_t, CreaturePtr>{{3, creature}, {9, nullptr}};
    });
    // The tuple has no field names, so it arrives as a list with the keys 1 to 4 in the order of
    // its members.
    g_lua.bindGlobalFunction("pathsByName", [] {
        return absl::node_hash_map<std::string, std::tuple<int32_t, int32_t, int32_t, std::string>>{
            {"home", {1, 2, 3, "ok"}}};
    });
    g_lua.bindGlobalFunction("itemsByPosition", [item] {
        // The off-map position has no Lua form (nil): its entry is left out rather than failing.
        return absl::flat_hash_map<Position, ItemPtr>{
            {Position(100, 200, 7), item}, {Position(-5, 0, 0), item}, {Position(), item}};
    });
    // Lua compares table keys by identity, so the last row finds nothing although its table has
    // the same coordinates as a stored key. The row before it sorts its parts because pairs gives
    // no fixed order; the text with x=-5 comes first since '-' sorts before '1'.
    const struct
    {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"show(containersById())", "{3=userdata}"},
        {"containersById()[3]:getName()", "Ann"},
        {"show(pathsByName())", "{home={1=1,2=2,3=3,4=ok}}"},
        // Position keys become fresh tables: iterate to reach them.
        {"(function() local n = 0 for k, v in pairs(itemsByPosition()) do n = n + 1 end return n end)()", "2"},
        {"(function() local s = {} for k, v in pairs(itemsByPosition()) do s[#s + 1] = show(k) .. v:getClassName() end "
         "table.sort(s) return table.concat(s, ' ') end)()",
         "{x=-5,y=0,z=0}Item {x=100,y=200,z=7}Item"},
        {"itemsByPosition()[{x = 100, y = 200, z = 7}]", "nil"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(eval(c.expression), c.expected) << c.expression;
}

TEST_F(ClientBindingTest, KeyedArgumentsTakeTheEntriesThatConvert)
{
    // A hash map has no fixed order, so the entries are copied into a sorted map before they are
    // written out. Without that the expected text could not be a constant.
    g_lua.bindGlobalFunction("levels", [](const absl::flat_hash_map<uint16_t, uint8_t>& m) {
        std::map<int, int> sorted(m.begin(), m.end());
        std::string text;
        for (const auto& [k, v] : sorted)
            text += fmt::format("{}:{};", k, v);
        return text;
    });
    // The same with text on both sides, to show that numbers used as keys or values are accepted
    // and turned into strings.
    g_lua.bindGlobalFunction("labels", [](const absl::node_hash_map<std::string, std::string>& m) {
        std::map<std::string, std::string> sorted(m.begin(), m.end());
        std::string text;
        for (const auto& [k, v] : sorted)
            text += fmt::format("{}:{};", k, v);
        return text;
    });
    // Keys and values are cut to their width: 300 becomes 300 - 256 = 44 in a byte, and the key
    // 65538 becomes 65538 - 65536 = 2 in 16 bits. The key 'x' is no number, so only its entry is
    // dropped. Something that is not a table at all fails the whole call.
    const struct
    {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"try(levels, {[1] = 300, x = 5, [65538] = 2})", "ok:1:44;2:2;"},
        {"try(levels, {})", "ok:"},
        {"try(labels, {[1] = 'a', b = 2})", "ok:1:a;b:2;"},
        {"try(levels, nil)", "err:C++ call failed: LUA ERROR: attempt to cast a 'nil' lua value to"},
        {"try(labels, 5)", "err:C++ call failed: LUA ERROR: attempt to cast a 'number' lua value to"},
    };
    // Only the start is compared, because the error text goes on with the name of the C++ type.
    for (const auto& c : cases)
        EXPECT_TRUE(eval(c.expression).starts_with(c.expected)) << c.expression << " gave " << eval(c.expression);
}

TEST_F(ClientBindingTest, MemberOnAMissingObjectGivesItsResultKindsDefault)
{
    // The outfit table has more fields while this feature is on, so it is switched off to fix the
    // field list that the outfit row expects.
    g_game.disableFeature(Lmr::FeatureOutfitWingsAndAuras);
    const TilePtr& tile = g_map.createTile(Position(100, 100, 7));
    // A real object of a class that is not a creature, for the row that passes it to
    // Creature.getName.
    setGlobal("tile", tile);
    // Each row calls a member without a usable object and expects the default of its result kind:
    // empty text, nil, an empty table, 0 or false. A size defaults to -1 by -1 and a light to
    // colour 215, not to zeros. Since 'ok:' stands both for empty text and for no result, the row
    // with select('#') counts the results to tell the two apart.
    const struct
    {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"try(Creature.getName, nil)", "ok:"},
        {"try(Creature.getName)", "ok:"},
        // An object of another class counts as missing.
        {"try(Creature.getName, tile)", "ok:"},
        {"try(Tile.getPosition, nil)", "ok:nil"},
        {"try(Tile.getThings, nil)", "ok:{}"},
        {"try(Tile.getTopThing, nil)", "ok:nil"},
        {"try(Thing.getTile, nil)", "ok:nil"},
        {"try(Thing.getPosition, nil)", "ok:nil"},
        {"try(ThingType.getSize, nil)", "ok:{height=-1,width=-1}"},
        {"try(ThingType.getLight, nil)", "ok:{color=215,intensity=0}"},
        {"try(ThingType.getDisplacement, nil)", "ok:{x=0,y=0}"},
        {"try(ThingType.getCategory, nil)", "ok:0"},
        {"try(ThingType.getDefaultAction, nil)", "ok:0"},
        {"try(ThingType.getSprites, nil)", "ok:{}"},
        {"try(ThingType.getMarketData, nil)",
         "ok:{category=0,name=,requiredLevel=0,restrictVocation=0,showAs=0,tradeAs=0}"},
        {"try(ClientBindingView.getTileRect, nil, {x = 1, y = 2, z = 7})", "ok:{height=0,width=0,x=0,y=0}"},
        {"try(ClientBindingView.getTilePoint, nil, {x = 1, y = 2, z = 7})", "ok:{x=0,y=0}"},
        {"try(ClientBindingView.getVisibleDimension, nil)", "ok:{height=-1,width=-1}"},
        {"try(ClientBindingView.getFloorViewMode, nil)", "ok:0"},
        {"try(ClientBindingView.getSpectators, nil, true)", "ok:{}"},
        {"try(ClientBindingView.getGraphsCount, nil)", "ok:0"},
        {"try(Creature.getOutfit, nil)", "ok:{auxType=0,body=0,feet=0,head=0,legs=0,type=0}"},
        {"try(Creature.getStaticSquareColor, nil)", "ok:{a=255,b=255,g=255,r=255}"},
        {"try(Creature.getDirection, nil)", "ok:0"},
        {"try(Creature.getWalkTicksElapsed, nil)", "ok:0"},
        {"try(Creature.getStepProgress, nil)", "ok:0"},
        {"try(Creature.isWalking, nil)", "ok:false"},
        {"try(Creature.getWidgetInformation, nil)", "ok:nil"},
        {"try(Creature.getIcons, nil)", "ok:{}"},
        // No result at all for a member without one.
        {"try(Creature.setVocation, nil, 3)", "ok:"},
        {"try(Creature.setOutfit, nil, {type = 1})", "ok:"},
        {"select('#', Creature.setVocation(nil, 3))", "0"},
        {"try(Creature.setText, nil, 'x', 'red')", "ok:nil"},
    };
    for (const auto& c : cases) {
        // Cleared for each row, so that the one expected warning belongs to this call and not to
        // an earlier one.
        g_logger.clearHistory();
        EXPECT_EQ(eval(c.expression), c.expected) << c.expression;
        EXPECT_EQ(nilWarnings(), 1) << c.expression;
    }

    // The outfit's shader name where the outfit has one.
    g_game.enableFeature(Lmr::FeatureOutfitWingsAndAuras);
    // With the feature on, the default outfit gains the fields auras, effects, shaders and wings,
    // and the shader name is empty text.
    EXPECT_EQ(eval("show(Creature.getOutfit(nil))"),
              "{auras=0,auxType=0,body=0,effects=0,feet=0,head=0,legs=0,shaders=,type=0,wings=0}");
    // The game object outlives the test, so the feature is switched off again for those that
    // follow.
    g_game.disableFeature(Lmr::FeatureOutfitWingsAndAuras);
}

TEST_F(ClientBindingTest, WrongObjectOrArgumentFailsWithoutTheWarning)
{
    // The arguments are cast before the call looks at its object. A wrong argument therefore
    // raises the cast error even when the object is nil, and the warning about the nil object is
    // never reached. The first two rows show that a number or a string in the object's place is an
    // error, not a missing object.
    const struct
    {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"try(Creature.getName, 5)",
         "err:C++ call failed: LUA ERROR: attempt to cast a 'number' lua value to 'class std::shared_ptr<class "
         "Creature>'"},
        {"try(Creature.getName, 'Ann')", "err:C++ call failed: LUA ERROR: attempt to cast a 'string' lua value"},
        {"try(ClientBindingView.getTileRect, nil, nil)",
         "err:C++ call failed: LUA ERROR: attempt to cast a 'nil' lua value to 'Position'"},
        {"try(Creature.setOutfit, nil, nil)",
         "err:C++ call failed: LUA ERROR: attempt to cast a 'nil' lua value to 'Outfit'"},
        {"try(Creature.jump, nil, {}, 1)",
         "err:C++ call failed: LUA ERROR: attempt to cast a 'table' lua value to 'int'"},
        {"try(Creature.setDirection, nil, {})",
         "err:C++ call failed: LUA ERROR: attempt to cast a 'table' lua value to 'enum Lmr::Direction'"},
        {"try(Creature.setIconsTexture, nil, 'a', 7, 1)",
         "err:C++ call failed: LUA ERROR: attempt to cast a 'number' lua value to 'TRect<int>'"},
        {"try(g_testmap.getTile)", "err:C++ call failed: LUA ERROR: attempt to cast a 'nil' lua value to 'Position'"},
    };
    for (const auto& c : cases) {
        g_logger.clearHistory();
        // Evaluated once and kept, so that the call is not repeated for the failure message and
        // cannot log twice.
        const std::string result = eval(c.expression);
        EXPECT_TRUE(result.starts_with(c.expected)) << c.expression << " gave " << result;
        EXPECT_EQ(nilWarnings(), 0) << c.expression;
    }
}

TEST_F(ClientBindingTest, ReferenceResultsOfMissingObjectsShareOneDefault)
{
    // Calls the wrapper directly from C++, because the address of a result can only be compared
    // before it is turned into a Lua value.
    const auto size = luabinder::make_mem_func(&ThingType::getSize);
    const Size& first = size(nullptr);
    const Size& second = size(nullptr);
    // A member that returns a reference needs something to refer to when there is no object. Equal
    // addresses show that both calls refer to one lasting default and not to a temporary that is
    // already gone.
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(first, Size(-1, -1));
    const auto position = luabinder::make_mem_func(&Tile::getPosition);
    const Position& off = position(nullptr);
    // The shared default position is the undefined one, which is why Lua sees nil for the position
    // of a missing tile.
    EXPECT_EQ(&off, &position(nullptr));
    EXPECT_FALSE(off.isDefined());
    const auto light = luabinder::make_mem_func(&ThingType::getLight);
    EXPECT_EQ(light(nullptr).color, 215);
    EXPECT_EQ(light(nullptr).intensity, 0);
    EXPECT_EQ(&light(nullptr), &light(nullptr));
    // A value result is a fresh value.
    const auto rect = luabinder::make_mem_func(&ClientBindingView::getTileRect);
    EXPECT_EQ(rect(nullptr, Position(1, 2, 3)), Rect());
}

TEST_F(ClientBindingTest, LeftOutArgumentsArePaddedWithNil)
{
    // A creature 200 fast at (100, 100, 7): its own spot has no tile (ground speed 150), the
    // spot north of it an empty tile (ground speed 100). Direction 0 (north) steps onto that
    // tile; direction 8 measures the creature's own spot.
    const CreaturePtr creature = std::make_shared<Creature>();
    // Speed and position are set before anything is measured, since the step duration depends on
    // them and on the ground of the tile stepped onto.
    creature->setSpeed(200);
    creature->setPosition(Position(100, 100, 7));
    g_map.createTile(Position(100, 99, 7));
    setGlobal("c", creature);
    // These two explicit calls are the yardstick: one for the direction that a padded argument
    // should become, one for a direction that gives another duration.
    const std::string north = eval("c:getStepDuration(false, 0)");
    const std::string own = eval("c:getStepDuration(false, 8)");
    // If both directions gave the same duration, the comparisons below would hold whatever the
    // padding did, so the test stops here in that case.
    ASSERT_NE(north, own);
    // Left-out arguments and explicit nils must act alike: nil becomes false for the flag and 0,
    // north, for the direction.
    EXPECT_EQ(eval("c:getStepDuration()"), north);
    EXPECT_EQ(eval("c:getStepDuration(nil, nil)"), north);

    // The event flag of setOutfit may be left out; the outfit may not.
    EXPECT_TRUE(eval("try(Creature.setOutfit, c)")
                    .starts_with("err:C++ call failed: LUA ERROR: attempt to cast a "
                                 "'nil' lua value to 'Outfit'"));

    // Arguments are cast last first: of ten parameters with six values the tenth fails first.
    g_lua.bindGlobalFunction("tenKinds", [](int, int, int, int, int, int, const Light&, const Outfit&,
                                            const std::vector<int>&, const Position&) { return 1; });
    // The light, the outfit and the list are missing as well, so the type named in the error shows
    // which of the four was cast first.
    EXPECT_TRUE(eval("try(tenKinds, 1, 2, 3, 4, 5, 6)")
                    .starts_with("err:C++ call failed: LUA ERROR: attempt to cast a 'nil' lua value to 'Position'"))
        << eval("try(tenKinds, 1, 2, 3, 4, 5, 6)");
    // Surplus arguments are dropped unread: values that convert to nothing pass.
    creature->setName("Ann");
    EXPECT_EQ(eval("try(Creature.getName, c, {}, coroutine.create(print))"), "ok:Ann");
    EXPECT_EQ(eval("try(Creature.setVocation, c, 4, {}, {})"), "ok:");
    // Reads the vocation back to show that the call with surplus tables still did its work with
    // the 4.
    EXPECT_EQ(eval("c:getVocation()"), "4");
}

TEST_F(ClientBindingTest, ArgumentCastsOfTheClientKinds)
{
    // The byte is returned as an int so that it comes back as a plain number.
    g_lua.bindGlobalFunction("u8", [](uint8_t v) { return int(v); });
    g_lua.bindGlobalFunction("u32", [](uint32_t v) { return fmt::format("{}", v); });
    // Returned as text, because a Lua number is a double and could lose digits of a large 64-bit
    // value on the way back.
    g_lua.bindGlobalFunction("u64", [](uint64_t v) { return fmt::format("{}", v); });
    g_lua.bindGlobalFunction("position", [](const Position& p) { return fmt::format("{},{},{}", p.x, p.y, p.z); });
    g_lua.bindGlobalFunction("shorts",
                             [](const std::vector<uint16_t>& v) { return fmt::format("{}", fmt::join(v, ",")); });
    g_lua.bindGlobalFunction("bytesById", [](const std::map<uint16_t, uint8_t>& m) {
        std::string text;
        for (const auto& [k, v] : m)
            text += fmt::format("{}:{};", k, v);
        return text;
    });
    g_lua.bindGlobalFunction("texts", [](const std::map<std::string, std::string>& m) {
        std::string text;
        for (const auto& [k, v] : m)
            text += fmt::format("{}:{};", k, v);
        return text;
    });
    // Tells a null pointer apart from a cast error: an item passed where a creature is wanted
    // arrives as null, and the call still runs.
    g_lua.bindGlobalFunction("isNilCreature", [](const CreaturePtr& c) { return c == nullptr; });
    g_lua.bindGlobalFunction("alpha", [](const Color& c) { return int(c.a()); });
    setGlobal("item", Item::create(3));
    // Narrow integers wrap: -3.9 is cut to -3, which is 256 - 3 = 253 in a byte. The unsigned
    // 64-bit cast refuses instead of wrapping. It takes whole numbers from 0 up to 2^53, and 2^53
    // + 2 is the next double above that. In a list, an element that does not convert is skipped
    // and the rest close up, so {1, 'x', 3} gives 1,3. A colour without an alpha field gets alpha
    // 0.
    const struct
    {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"try(u8, 256)", "ok:0"},
        {"try(u8, -3.9)", "ok:253"},
        {"try(u32, -1)", "ok:4294967295"},
        {"try(u64, 2^53)", "ok:9007199254740992"},
        {"try(u64, 2^53 + 2)", "err:C++ call failed: LUA ERROR: attempt to cast a 'number' lua value to"},
        {"try(u64, 1.5)", "err:C++ call failed: LUA ERROR: attempt to cast a 'number' lua value to"},
        {"try(u64, -1)", "err:C++ call failed: LUA ERROR: attempt to cast a 'number' lua value to"},
        {"try(u64, 0/0)", "err:C++ call failed: LUA ERROR: attempt to cast a 'number' lua value to"},
        {"try(u64, 1/0)", "err:C++ call failed: LUA ERROR: attempt to cast a 'number' lua value to"},
        {"try(position, nil)", "err:C++ call failed: LUA ERROR: attempt to cast a 'nil' lua value to 'Position'"},
        {"try(position, {x = 1, y = 2, z = 3})", "ok:1,2,3"},
        {"try(shorts, {1, 'x', 3})", "ok:1,3"},
        {"try(bytesById, {[1] = 300})", "ok:1:44;"},
        {"try(texts, {[1] = 'a', b = 2})", "ok:1:a;b:2;"},
        {"try(isNilCreature, item)", "ok:true"},
        {"try(alpha, {r = 255, g = 255, b = 255})", "ok:0"},
        {"try(alpha, {r = 1, a = 255})", "ok:255"},
    };
    for (const auto& c : cases) {
        const std::string result = eval(c.expression);
        EXPECT_TRUE(result.starts_with(c.expected)) << c.expression << " gave " << result;
    }
}

TEST_F(ClientBindingTest, NumberAndListResults)
{
    const CreaturePtr creature = std::make_shared<Creature>();
    // The value is 2^64 - 1, which a double cannot hold; it is rounded up to 2^64, and that is
    // what the rows compare with.
    g_lua.bindGlobalFunction("u64max", [] { return std::numeric_limits<uint64_t>::max(); });
    // 2^53 + 1 lies halfway between two doubles and is rounded to the even one, 2^53. The other
    // branch shows that negative values keep their sign.
    g_lua.bindGlobalFunction("i64", [](int which) -> int64_t { return which == 0 ? (int64_t(1) << 53) + 1 : -1; });
    // The null pointer becomes nil, which leaves index 2 empty while the third element keeps index
    // 3. The rows walk the table with pairs, because the length operator is not reliable for a
    // list with a hole.
    g_lua.bindGlobalFunction("withHole", [creature] { return std::vector<CreaturePtr>{creature, nullptr, creature}; });
    const auto view = std::make_shared<ClientBindingView>();
    // The same list and number again, this time as the results of bound members instead of plain
    // functions.
    view->m_spectators = {creature, nullptr, creature};
    view->m_count = std::numeric_limits<uint64_t>::max();
    setGlobal("view", view);
    const struct
    {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"u64max() == 2^64", "true"},
        {"view:getGraphsCount() == 2^64", "true"},
        {"i64(0) == 2^53", "true"},
        {"i64(1)", "-1"},
        {"(function() local s = {} for k in pairs(withHole()) do s[#s + 1] = k end return table.concat(s, ',') end)()",
         "1,3"},
        {"(function() local s = {} for k in pairs(view:getSpectators(true)) do s[#s + 1] = k end "
         "return table.concat(s, ',') end)()",
         "1,3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(eval(c.expression), c.expected) << c.expression;
    // Event arguments take the same forms.
    luavalue_push(std::numeric_limits<uint64_t>::max());
    // Takes the pushed number off the stack, so that the expression below can read it by name.
    g_lua.setGlobal("big");
    EXPECT_EQ(eval("big == 2^64"), "true");
}

TEST_F(ClientBindingTest, EnumerationsKeepTheirWidthUnchecked)
{
    // Each function hands its argument straight back, so a row shows what the cast in and the push
    // out do together.
    g_lua.bindGlobalFunction("os", [](Lmr::OperatingSystem_t v) { return v; });
    g_lua.bindGlobalFunction("floorMode", [](ClientBindingFloorMode v) { return v; });
    g_lua.bindGlobalFunction("wide", [](ClientBindingWideKind v) { return v; });
    g_lua.bindGlobalFunction("direction", [](Lmr::Direction v) { return v; });
    g_lua.bindGlobalFunction("category", [](ThingCategory v) { return v; });
    g_lua.bindGlobalFunction("feature", [](Lmr::GameFeature v) { return v; });
    g_lua.bindGlobalFunction("mode", [](Lmr::MessageMode v) { return v; });
    g_lua.bindGlobalFunction("fight", [](Lmr::FightModes v) { return v; });
    g_lua.bindGlobalFunction("chase", [](Lmr::ChaseModes v) { return v; });
    g_lua.bindGlobalFunction("pvp", [](Lmr::PVPModes v) { return v; });
    g_lua.bindGlobalFunction("attr", [](ThingAttr v) { return v; });
    g_lua.bindGlobalFunction("action", [](PLAYER_ACTION v) { return v; });
    g_lua.bindGlobalFunction("tileSelect", [](TileSelectType v) { return v; });
    // The result shows the width of each underlying type. A byte keeps 300 - 256 = 44, 16 bits
    // keep 70000 - 65536 = 4464, and the floor mode keeps both 70000 and -1 as an int does. No
    // check is made against the named values, so direction 99 passes unchanged, and nil gives 0.
    const struct
    {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"os(70000)", "4464"},   {"floorMode(70000)", "70000"}, {"floorMode(-1)", "-1"},   {"wide(70000)", "4464"},
        {"direction(99)", "99"}, {"direction(300)", "44"},      {"category(300)", "44"},   {"feature(300)", "44"},
        {"mode(300)", "44"},     {"fight(300)", "44"},          {"chase(300)", "44"},      {"pvp(300)", "44"},
        {"attr(300)", "44"},     {"action(300)", "44"},         {"tileSelect(300)", "44"}, {"direction(nil)", "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(eval(c.expression), c.expected) << c.expression;

    // The same through a bound setter and getter: the odd value is stored in the object as it came
    // and read back unchanged.
    const auto view = std::make_shared<ClientBindingView>();
    setGlobal("view", view);
    luachunks::run("view:setFloorViewMode(70000)");
    EXPECT_EQ(view->getFloorViewMode(), 70000);
    EXPECT_EQ(eval("view:getFloorViewMode()"), "70000");
}

TEST_F(ClientBindingTest, ClassesAnswerThroughTheirBases)
{
    const ItemPtr item = Item::create(3031);
    setGlobal("item", item);
    // Type 3 makes a monster and type 0 a player, as the class names and the metatable in the rows
    // below confirm.
    const CreaturePtr monster = createCreatureOfType(3);
    monster->setName("Rat");
    setGlobal("monster", monster);
    const auto local = std::make_shared<LocalPlayer>();
    local->Creature::setVocation(2); // the creature's own, not the reported one
    setGlobal("localPlayer", local);
    const CreaturePtr other = createCreatureOfType(0);
    other->setVocation(5);
    setGlobal("otherPlayer", other);
    // The local player's own getVocation, as the local player's registration will bind one.
    g_lua.bindClassStaticFunction<LocalPlayer>("getVocation",
                                               [](const LocalPlayerPtr& p) { return p ? 100 + p->getVocation() : 0; });

    // Monster has no getName entry of its own, yet looking it up gives the very function of
    // Creature, so it is found through the base and not copied. The local player's own function
    // wins over the inherited one and gives 100 + 2 = 102, while the other player still answers 5
    // through the base.
    const struct
    {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"Thing.getId(item) == Item.getId(item)", "true"},
        {"rawget(Monster, 'getName') == nil", "true"},
        {"Monster.getName == Creature.getName", "true"},
        {"getmetatable(monster) == Monster_mt", "true"},
        {"monster:getName()", "Rat"},
        {"localPlayer:getClassName()", "LocalPlayer"},
        {"localPlayer:getVocation()", "102"},
        {"otherPlayer:getClassName()", "Player"},
        {"otherPlayer:getVocation()", "5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(eval(c.expression), c.expected) << c.expression;
}

// A graph's series index is unsigned 64-bit: the cast refuses what it refuses for any such
// argument (negative, fractional, not a number, past 2^53) before the widget is reached.
TEST_F(ClientBindingTest, GraphSeriesIndicesAreUnsigned64Bit)
{
    registerMinimapWidgetClasses();
    // The graph gets its series here, before the rows that use series 1.
    luachunks::run("graph = UIGraph.create() graph:createGraph()");
    // Ends before the name of the target type, so that one text serves all the refused rows.
    const std::string refused = "err:C++ call failed: LUA ERROR: attempt to cast a 'number' lua value to";
    // 2^53 passes the cast, and setLineWidth then returns without an error although only one
    // series was made. The other members each get one refused index, which shows that they take
    // the same unsigned type.
    const struct
    {
        const char* expression;
        std::string expected; // the start of the result
    } cases[] = {
        {"try(graph.addValue, graph, 1, 5)", "ok:"},
        {"try(graph.setLineWidth, graph, 2^53, 2)", "ok:"},
        {"try(graph.addValue, graph, -1, 5)", refused},
        {"try(graph.addValue, graph, 0.5, 5)", refused},
        {"try(graph.addValue, graph, 0/0, 5)", refused},
        {"try(graph.addValue, graph, 2^53 + 2, 5)", refused},
        {"try(graph.setLineWidth, graph, -1, 2)", refused},
        {"try(graph.setLineColor, graph, 0.5, 'red')", refused},
        {"try(graph.setInfoText, graph, 0/0, 'x')", refused},
        {"try(graph.setInfoLineColor, graph, -1, 'red')", refused},
        {"try(graph.setTextBackground, graph, 2^53 + 2, 'red')", refused},
        {"try(graph.setGraphVisible, graph, -1, false)", refused},
    };
    for (const auto& c : cases) {
        const std::string result = eval(c.expression);
        EXPECT_TRUE(result.starts_with(c.expected)) << c.expression << " gave " << result;
    }
}

// The creature widget's size is unsigned 8-bit, the minimap's zoom signed 8-bit and the map's
// floor fading unsigned 16-bit: a Lua number reaches each as the cast makes it for that width
// (truncated, then its low bits), so -1 is the top of an unsigned range and 300 wraps in a byte.
TEST_F(ClientBindingTest, WidgetArgumentsTakeTheWidthOfTheirType)
{
    registerUICreatureClass();
    registerUIMapClass();
    registerMinimapWidgetClasses();
    // The draw pool is started before the widgets are made and ended after the block that holds
    // their C++ pointers has closed.
    g_drawPool.init();
    {
        const auto creature = std::make_shared<UICreature>();
        const auto minimap = std::make_shared<UIMinimap>();
        const auto map = std::make_shared<UIMap>();
        // Opens the zoom range to everything a signed byte can hold, so that the minimap's own
        // limits do not turn away a value of the table.
        minimap->setMixZoom(INT8_MIN);
        minimap->setMaxZoom(INT8_MAX);
        g_lua.pushObject(creature);
        g_lua.setGlobal("creature");
        g_lua.pushObject(minimap);
        g_lua.setGlobal("minimap");
        g_lua.pushObject(map);
        g_lua.setGlobal("map");
        // One number gives three results. -130 has the low byte 256 - 130 = 126, which is the same
        // signed or unsigned, while 16 bits give 65536 - 130 = 65406. 300 wraps to 44 in a byte
        // but fits whole into the fading. Not-a-number becomes 0 everywhere.
        const struct
        {
            const char* value;
            int size;
            int zoom;
            int fading;
        } cases[] = {
            {"-1", 255, -1, 65535}, {"300", 44, 44, 300},   {"0.5", 0, 0, 0},
            {"0/0", 0, 0, 0},       {"65536 + 7", 7, 7, 7}, {"-130", 126, 126, 65406},
        };
        for (const auto& c : cases) {
            // The starting values 1, 3 and 500 appear in no row as the expected result, so a
            // setter that did nothing would be noticed.
            creature->setCreatureSize(1);
            minimap->setZoom(3);
            map->setFloorFading(500);
            const std::string v = c.value;
            EXPECT_EQ(eval("try(creature.setCreatureSize, creature, " + v + ")"), "ok:") << v;
            // Unlike the other two setters, setZoom returns a value, and true means that the zoom
            // was accepted.
            EXPECT_EQ(eval("try(minimap.setZoom, minimap, " + v + ")"), "ok:true") << v;
            EXPECT_EQ(eval("try(map.setFloorFading, map, " + v + ")"), "ok:") << v;
            EXPECT_EQ(creature->getCreatureSize(), c.size) << v;
            EXPECT_EQ(minimap->getZoom(), c.zoom) << v;
            EXPECT_EQ(map->getMapView()->getFloorFading(), c.fading) << v;
        }
    }
    g_drawPool.terminate();
}

// The map's antialiasing mode is an 8-bit enumeration like the other game enumerations: a Lua
// number arrives as its low byte, so 258 and -254 select supersampling and 256 disables it,
// while a byte past the last mode (-1 gives 255) is refused and leaves the mode as it was.
TEST_F(ClientBindingTest, MapAntialiasingModeTakesOneByte)
{
    registerUIMapClass();
    g_drawPool.init();
    {
        const auto map = std::make_shared<UIMap>();
        g_lua.pushObject(map);
        g_lua.setGlobal("map");
        // The numbers are cut to whole ones before the low byte is taken, so 0.5 becomes 0 and
        // disables the mode. 3 is the first value past the last mode and is refused, as is the 255
        // made from -1.
        const struct
        {
            const char* value;
            Lmr::AntialiasingMode mode;
        } cases[] = {
            {"2", Lmr::AntialiasingSupersample},    {"258", Lmr::AntialiasingSupersample},
            {"-254", Lmr::AntialiasingSupersample}, {"256", Lmr::AntialiasingDisabled},
            {"0.5", Lmr::AntialiasingDisabled},     {"-1", Lmr::AntialiasingEnabled},
            {"3", Lmr::AntialiasingEnabled},
        };
        for (const auto& c : cases) {
            // Set anew for each row, so that a refused value shows as the enabled mode left in
            // place and not as the result of the row before.
            map->setAntiAliasingMode(Lmr::AntialiasingEnabled);
            const std::string v = c.value;
            // A refused mode is no Lua error: the call returns normally, and only the mode read
            // below tells that it was ignored.
            EXPECT_EQ(eval("try(map.setAntiAliasingMode, map, " + v + ")"), "ok:") << v;
            EXPECT_EQ(map->getMapView()->getAntiAliasingMode(), c.mode) << v;
        }
    }
    g_drawPool.terminate();
}

TEST_F(ClientBindingTest, FeatureSwitchesCheckTheirRange)
{
    // 137 is the highest feature number accepted and 138 the first one refused, so a change in the
    // number of features moves both.
    EXPECT_EQ(eval("try(g_game.enableFeature, 137)"), "ok:");
    EXPECT_TRUE(g_game.getFeature(static_cast<Lmr::GameFeature>(137)));
    const std::string refused = eval("try(g_game.enableFeature, 138)");
    EXPECT_TRUE(refused.starts_with("err:")) << refused;
    // The text of the C++ range exception has to survive inside the Lua error, so that a script's
    // author can see what went wrong.
    EXPECT_NE(refused.find("invalid bitset position"), std::string::npos) << refused;
    // Switched off again because the game object is shared by all tests of the process.
    g_game.disableFeature(static_cast<Lmr::GameFeature>(137));
}

// Every hostile value in every position of a sample of each signature kind: a value or a Lua
// error each time, never a crash (the sanitizers watch).
TEST_F(ClientBindingTest, HostileValuesInEveryPosition)
{
    const CreaturePtr creature = std::make_shared<Creature>();
    setGlobal("c", creature);
    setGlobal("item", Item::create(100));
    setGlobal("tile", g_map.createTile(Position(100, 100, 7)));
    setGlobal("view", std::make_shared<ClientBindingView>());
    // The body is empty because only the casts matter: it puts a 64-bit number, a list, two kinds
    // of map and a string view into one signature.
    g_lua.bindGlobalFunction("takeKinds",
                             [](uint64_t, const std::vector<uint16_t>&, const std::map<std::string, std::string>&,
                                const absl::flat_hash_map<uint16_t, uint8_t>&, std::string_view) {});
    // Each sample starts from arguments that work and has one replaced at a time. The positions
    // run to n + 1, so a surplus argument is tried too: Creature.getName has n = 1, which gives 2
    // positions with 10 values each, or 20 calls. unpack gets its bounds spelled out because the
    // slot after the last argument is usually nil and would otherwise be left out.
    luachunks::run(R"lua(
local hostile = { 255, -1, 2^53 + 2, 0/0, {}, coroutine.create(function() end), 1/0, -2^63, 'x', true }
-- function, the arguments of a call that works
samples = {
  { Creature.getName, { c } },
  { Creature.setText, { c, 'hi', 'red' } },
  { Creature.setIconsTexture, { c, 'a', { x = 1, y = 1, width = 2, height = 2 }, 1 } },
  { Creature.setBounce, { c, 1, 2, 3 } },
  { Creature.jump, { c, 10, 100 } },
  { Creature.setOutfit, { c, { type = 1 }, false } },
  { Creature.getStepDuration, { c, false, 1 } },
  { Creature.setDirection, { c, 2 } },
  { Creature.setMountShader, { c, 'glow' } },
  { Creature.setStaticWalking, { c, 10 } },
  { Creature.showStaticSquare, { c, 'red' } },
  { Thing.setPosition, { item, { x = 1, y = 2, z = 7 }, 0 } },
  { Thing.getExactSize, { item, 0, 0, 0, 0, 0 } },
  { Thing.setScaleFactor, { item, 1.5, 0 } },
  { Item.setCount, { item, 3 } },
  { Tile.getThing, { tile, 0 } },
  { Tile.getThingStackPos, { tile, item } },
  { Tile.select, { tile, 1 } },
  { Tile.setFill, { tile, 'red' } },
  { ClientBindingView.getTileRect, { view, { x = 1, y = 2, z = 3 } } },
  { ClientBindingView.setFloorViewMode, { view, 1 } },
  { g_testmap.getTile, { { x = 1, y = 2, z = 7 } } },
  { g_game.getFeature, { 1 } },
  { takeKinds, { 1, { 1 }, { a = 'b' }, { [1] = 2 }, 'v' } },
  { getAngleFromPos, { { x = 1, y = 1, z = 7 }, { x = 2, y = 2, z = 7 } } },
}
calls, errors = 0, 0
for _, s in ipairs(samples) do
  local f, args = s[1], s[2]
  local n = #args
  for position = 1, n + 1 do
    for _, h in ipairs(hostile) do
      local a = {}
      for i = 1, n do a[i] = args[i] end
      a[position] = h
      calls = calls + 1
      if not pcall(f, unpack(a, 1, n + 1)) then errors = errors + 1 end
    end
  end
end
)lua");
    // The exact number of errors is left open, so samples can be added freely. The two bounds only
    // require that some calls are refused and some go through; a loop in which every call failed
    // would not pass.
    EXPECT_GT(std::stoi(eval("errors")), 0);
    EXPECT_LT(std::stoi(eval("errors")), std::stoi(eval("calls")));
}

} // namespace

// The real client: its Lua registration as module scripts use it, its answers to the
// application's draw events while a game runs, the game map panel it finds and forgets, and
// the opacities g_client keeps.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/application/client.h"
#include "app/runtime/clock.h"
#include "app/runtime/eventdispatcher.h"
#include "core/logging/logger.h"
#include "game/map/map.h"
#include "game/protocol/gamelogin.h"
#include "game/protocol/protocolgame.h"
#include "game/state/game.h"
#include "game/values/gameconfig.h"
#include "game/values/appview.h"
#include "game/view/uimap.h"
#include "bindings/bindings.h"
#include "lua/luabinder.h"
#include "lua/luainterface.h"
#include "net/connection.h"
#include "game/view/minimap.h"
#include "support/luachunks.h"
#include "support/net_testserver.h"
#include "support/resourcescope.h"
#include "ui/uimanager.h"

namespace {

// Starts the singletons the client leans on and takes them down after each test. They are
// process-wide and outlive the fixture object, so a value a test leaves behind in them must be put
// back in TearDown or in the test itself.
class ClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The Lua state has to exist before registerLuaFunctions can add the client's functions to
        // it.
        g_dispatcher.init(1);
        g_lua.init();
        Client::registerLuaFunctions();
        g_logger.clearHistory();
        // A fixed system name makes the getOs answers the same on whatever machine runs the tests.
        g_appView.getOs = [] { return std::string("windows"); };
        g_game.init();
    }
    void TearDown() override
    {
        // Null when the test never logged in; then there is nothing to disconnect.
        if (const ProtocolGamePtr protocol = g_gameLogin.getProtocolGame())
            protocol->disconnect();
        g_game.terminate();
        // Gives network handlers left over from the disconnect a few rounds to run while Lua and
        // the dispatcher still exist.
        for (int i = 0; i < 3; ++i)
            Connection::poll();
        g_client.preLoad();
        // With the game ended, a map draw makes g_client forget its panel, so no widget of this
        // test is carried into the next one.
        g_client.draw(DrawPoolType::Map);
        // LuaLogsInAndReadsTheSession expects a login to be refused until a version is set; a
        // version left over from another test would break that check.
        g_game.setProtocolVersion(0);
        g_game.setCustomOs(Lmr::LoginOsNone);
        g_appView = AppView();
        g_lua.terminate();
        g_dispatcher.shutdown();
        g_gameConfig.reset();
    }

    static void run(const std::string& code) { luachunks::run(code); }
    // Results come back as text, so numbers, booleans and nil are all compared as strings.
    static std::string eval(const std::string& expression) { return luachunks::eval(expression); }
    // The text of the error a Lua call raises (empty when it does not).
    static std::string error(const std::string& call) { return eval("select(2, pcall(function() " + call + " end))"); }

    // Online against a loopback server, as the protocol makes it.
    void goOnline()
    {
        // The version comes first, because loginWorld raises an error without one.
        g_game.setProtocolVersion(740);
        g_gameLogin.loginWorld("acc", "pw", "W", "127.0.0.1", m_server.port(), "Aya", "", "", "");
        // loginWorld only begins the connection; it completes inside Connection::poll, so polling
        // goes on until the protocol reports it.
        ASSERT_TRUE(nettest::pollUntil([] { Connection::poll(); },
                                       [] { return g_gameLogin.getProtocolGame()->isConnected(); }));
        // The game start is called directly instead of being received, so the server has only to
        // accept the connection.
        g_game.processGameStart();
    }

    // As a fixture member the server still exists while TearDown disconnects from it.
    nettest::NetTestServer m_server;
};

TEST_F(ClientTest, LuaSeesTheGameAsAtStart)
{
    // A custom value overrides the system's own number and 0 takes the override away again: 11,
    // then 5, then 11.
    EXPECT_EQ(eval("g_game.getOs()"), "11");
    run("g_game.setCustomOs(5)");
    EXPECT_EQ(eval("g_game.getOs()"), "5");
    run("g_game.setCustomOs(0)");
    EXPECT_EQ(eval("g_game.getOs()"), "11");
    EXPECT_EQ(eval("g_game.getPing()"), "-1");
    EXPECT_EQ(eval("g_game.getFightMode()"), "2");
    EXPECT_EQ(eval("g_game.isOnline()"), "false");
    EXPECT_EQ(eval("g_game.getLocalPlayer()"), "nil");
    EXPECT_EQ(eval("g_game.getContainer(0)"), "nil");
    // next gives nil only for an empty table and raises an error for nil, so this also shows that
    // a table is returned.
    EXPECT_EQ(eval("next(g_game.getContainers())"), "nil");
}

TEST_F(ClientTest, LuaSeesTheMinimapAndTheSatelliteMap)
{
    // type gives "function" for a registered name and "nil" for a missing one. Joining the answers
    // lets one comparison show which position is wrong.
    std::string types;
    for (const char* f : {"g_minimap.clean", "g_minimap.loadImage", "g_minimap.saveImage", "g_minimap.loadLumm",
                          "g_minimap.saveLumm", "g_satelliteMap.loadDirectory", "g_satelliteMap.loadFloors",
                          "g_satelliteMap.clear", "g_satelliteMap.hasChunksForFloor", "g_satelliteMap.hasChunksForView",
                          "g_satelliteMap.hasMinimapChunksForFloor"})
        types += eval(std::string("type(") + f + ")") + " ";
    std::string functions;
    // The count must equal the number of names listed above: 5 of g_minimap and 6 of
    // g_satelliteMap.
    for (int i = 0; i < 11; ++i)
        functions += "function ";
    EXPECT_EQ(types, functions);
    EXPECT_EQ(eval("g_satelliteMap.hasChunksForView(8)"), "false");
    // The lowest 32-bit integer must be answered like any floor without chunks.
    EXPECT_EQ(eval("g_satelliteMap.hasChunksForFloor(-2147483648)"), "false");
    // In Lua 0/0 is NaN, so this call combines a missing image with an unusable number and must
    // still just answer false.
    EXPECT_EQ(eval("g_minimap.loadImage('/none.png', {x = 1, y = 1, z = 7}, 0/0)"), "false");
    run("g_minimap.clean()");
}

TEST_F(ClientTest, FeatureNumbersOutsideTheSetRaiseALuaError)
{
    // 138 is refused here and 137 is accepted below, which fixes the upper edge of the set. The
    // failure must reach the script as an error that pcall can catch.
    for (const std::string call : {"g_game.getFeature(138)", "g_game.setFeature(138, true)",
                                   "g_game.enableFeature(255)", "g_game.disableFeature(200)"})
        EXPECT_NE(error(call).find("invalid bitset position"), std::string::npos) << call;
    run("g_game.enableFeature(137)");
    EXPECT_EQ(eval("g_game.getFeature(137)"), "true");
    run("g_game.setFeature(137, false)");
    EXPECT_EQ(eval("g_game.getFeature(137)"), "false");
}

TEST_F(ClientTest, LuaLogsInAndReadsTheSession)
{
    EXPECT_NE(error("g_game.loginWorld('a', 'p', 'W', '127.0.0.1', 7171, 'Aya', '', '', '')")
                  .find("Must set a valid game protocol version before logging."),
              std::string::npos);
    run("g_game.setProtocolVersion(740)");
    run("g_game.loginWorld('a', 'p', 'W', '127.0.0.1', " + std::to_string(m_server.port()) + ", 'Aya', '', '', '')");
    // Connection::poll has not run since loginWorld, so the login state, name and local player
    // must already be set by the call itself.
    EXPECT_EQ(eval("g_game.isLogging()"), "true");
    EXPECT_EQ(eval("g_game.getCharacterName()"), "Aya");
    EXPECT_EQ(eval("g_game.getLocalPlayer():isLocalPlayer()"), "true");
    EXPECT_EQ(eval("g_game.getProtocolGame() ~= nil"), "true");
    run("g_game.cancelLogin()");
    EXPECT_EQ(eval("g_game.isLogging()"), "false");
}

TEST_F(ClientTest, ContainersAndUnjustifiedPointsInLua)
{
    // Fed straight to the game, so no login is needed. The item list is empty while the size is
    // given as 30: getSize reports the stated size and getItemsCount the items really held.
    g_game.processOpenContainer(5, nullptr, "bag", 20, true, {}, true, true, 30, 20);
    const auto pos = eval("(function() local p = g_game.getContainer(5):getSlotPosition(3) "
                          "return p.x .. ',' .. p.y .. ',' .. p.z end)()");
    EXPECT_EQ(pos, "65535,69,3");
    EXPECT_EQ(eval("g_game.getContainer(5):getName()"), "bag");
    EXPECT_EQ(eval("g_game.getContainer(5):getCapacity()"), "20");
    EXPECT_EQ(eval("g_game.getContainer(5):hasParent()"), "true");
    EXPECT_EQ(eval("g_game.getContainer(5):hasPages()"), "true");
    EXPECT_EQ(eval("g_game.getContainer(5):getSize()"), "30");
    EXPECT_EQ(eval("g_game.getContainer(5):getFirstIndex()"), "20");
    EXPECT_EQ(eval("g_game.getContainer(5):getItemsCount()"), "0");
    EXPECT_EQ(eval("g_game.getContainers()[5]:getId()"), "5");
    EXPECT_EQ(eval("g_game.getUnjustifiedPoints().skullTime"), "0");

    // Bags 1 and 3 open, none under 2: the pushed list keeps its hole instead of closing up.
    g_game.processOpenContainer(1, nullptr, "one", 20, false, {}, false, false, 0, 0);
    g_game.processOpenContainer(3, nullptr, "three", 20, false, {}, false, false, 0, 0);
    // pairs visits keys in no fixed order, so they are sorted before the comparison.
    EXPECT_EQ(eval("(function() local keys = {} for k, c in pairs(g_game.getContainers()) do "
                   "keys[#keys + 1] = k .. '=' .. c:getName() end table.sort(keys) "
                   "return table.concat(keys, ',') end)()"),
              "1=one,3=three,5=bag");
    EXPECT_EQ(eval("g_game.getContainers()[2] == nil"), "true");
}

TEST_F(ClientTest, OpacitiesBySource)
{
    struct Case
    {
        const char* setter;
        // The index passed to getEffectAlpha. The value -1 matches no index of the loop below, so
        // for missiles all five effect opacities must stay 1.0.
        int source; // -1: missiles
    };
    const Case cases[] = {{"setEffectAlpha", 0},
                          {"setOwnSpellEffectAlpha", 1},
                          {"setOtherPlayerSpellEffectAlpha", 2},
                          {"setCreatureSpellEffectAlpha", 3},
                          {"setBossAreaCreatureEffectAlpha", 4},
                          {"setMissileAlpha", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setter);
        // All six opacities go back to 1.0 first, so a setter that changed a neighbour's value
        // would show. evaluateExpression leaves a result on the Lua stack, hence the pop after
        // each call.
        for (const Case& other : cases)
            g_lua.evaluateExpression(std::string("g_client.") + other.setter + "(1.0)"), g_lua.pop(1);
        run(std::string("g_client.") + c.setter + "(0.25)");
        for (int source = 0; source < 5; ++source)
            EXPECT_FLOAT_EQ(g_client.getEffectAlpha(uint8_t(source)), source == c.source ? 0.25f : 1.0f) << source;
        EXPECT_FLOAT_EQ(g_client.getMissileAlpha(), c.source == -1 ? 0.25f : 1.0f);
        // A source of 5 or more is drawn opaque whatever the settings.
        EXPECT_FLOAT_EQ(g_client.getEffectAlpha(7), 1.0f);
    }
    // Stored unclamped.
    run("g_client.setEffectAlpha(3.5)");
    EXPECT_FLOAT_EQ(g_client.getEffectAlpha(0), 3.5f);
    // Put back by hand, because TearDown sets no opacity.
    run("g_client.setEffectAlpha(1.0)");
}

// Adds a user interface with a root widget, in which the client can look for its map panel.
class ClientPanelTest : public ClientTest
{
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        registerUIWidgetClass();
        // UIWidget is registered first because UIMap names it as its base class.
        g_lua.registerBoundClass<UIMap, UIWidget>();
        g_ui.init();
        g_ui.resize(Size(800, 600));
    }
    void TearDown() override
    {
        // The base goes first, so g_client lets go of the panel while the interface still exists.
        // That also shuts the dispatcher down, so it is started once more to run events still
        // queued after g_ui.terminate.
        ClientTest::TearDown();
        g_ui.terminate();
        g_dispatcher.init(1);
        g_dispatcher.poll();
        g_dispatcher.shutdown();
    }
    static UIMapPtr addPanel()
    {
        auto panel = std::make_shared<UIMap>();
        // The client finds the panel by this id.
        panel->setId("gameMapPanel");
        g_ui.getRootWidget()->addChild(panel);
        return panel;
    }
};

TEST_F(ClientPanelTest, OfflineOnlyTheUserInterfaceIsAsked)
{
    // With a panel present, the refusals below can only come from being offline.
    addPanel();
    for (const DrawPoolType type : {DrawPoolType::Map, DrawPoolType::CreatureInformation, DrawPoolType::Light,
                                    DrawPoolType::ForegroundMap, DrawPoolType::Last})
        EXPECT_FALSE(g_client.canDraw(type)) << int(type);
    g_client.draw(DrawPoolType::Map);
    EXPECT_FALSE(g_client.getMapWidget());
    // Without a map widget the screenshot request must simply return.
    g_client.doMapScreenshot("");
}

TEST_F(ClientPanelTest, OnlineThePanelIsFoundAndReplaced)
{
    goOnline();
    EXPECT_TRUE(g_client.canDraw(DrawPoolType::Map));
    // No panel yet: looked up at every map draw, no lights.
    g_client.draw(DrawPoolType::Map);
    EXPECT_FALSE(g_client.getMapWidget());
    EXPECT_FALSE(g_client.canDraw(DrawPoolType::Light));

    const UIMapPtr first = addPanel();
    g_client.draw(DrawPoolType::Map);
    EXPECT_EQ(g_client.getMapWidget(), first);
    // Hands the panel found by the map draw to the pool tasks of the frame.
    g_client.preLoad();
    // The pool tasks draw with the frame's panel.
    g_client.draw(DrawPoolType::Light);
    g_client.draw(DrawPoolType::ForegroundMap);
    // The light pool is asked for while the panel shows lights.
    first->setDrawLights(false);
    EXPECT_FALSE(g_client.canDraw(DrawPoolType::Light));
    first->setDrawLights(true);
    EXPECT_TRUE(g_client.canDraw(DrawPoolType::Light));

    // The local pointer keeps the object alive after destroy, so the client has to notice the
    // destroyed state; waiting for the pointer to become null would not do.
    first->destroy();
    const UIMapPtr second = addPanel();
    // No map draw or preLoad has run since the destroy, so the frame still refers to the first
    // panel here. The map draw after it finds the second.
    g_client.draw(DrawPoolType::ForegroundMap); // a destroyed frame panel is skipped
    g_client.draw(DrawPoolType::Map);
    EXPECT_EQ(g_client.getMapWidget(), second);

    // The game ends: the next draw forgets the panel.
    g_game.forceLogout();
    g_client.draw(DrawPoolType::Map);
    EXPECT_FALSE(g_client.getMapWidget());
}

TEST_F(ClientPanelTest, APanelOfAnotherKindIsNotTaken)
{
    goOnline();
    // The id is right but the type is a plain UIWidget, so only the type can rule it out.
    auto widget = std::make_shared<UIWidget>();
    widget->setId("gameMapPanel");
    g_ui.getRootWidget()->addChild(widget);
    g_client.draw(DrawPoolType::Map);
    // The second draw repeats the failed lookup, to show that the warning is logged once and not
    // per draw.
    g_client.draw(DrawPoolType::Map);
    EXPECT_FALSE(g_client.getMapWidget());
    int warnings = 0;
    // SetUp cleared the history, so only lines of this test are counted; each match adds 1.
    for (const auto& line : g_logger.getHistory())
        warnings += line.message.find("gameMapPanel") != std::string::npos;
    EXPECT_EQ(warnings, 1);
}

// init starts the client singletons (the Lua API first) and terminate stops them again.
TEST(ClientLifecycleOrder, InitStartsAndTerminateStops)
{
    // Uses no fixture, because g_client.init must do the registration and start-up that ClientTest
    // does by hand.
    const support::ResourceScope files;
    files.write("data/setup.luml", "game\n  sprite-size: 32\n");
    g_gameConfig.reset();
    g_dispatcher.init(1);
    g_lua.init();
    std::vector<std::string> args;
    g_client.init(args);

    // Floors count from 0, so a highest floor of 15 would mean 16 floor maps.
    EXPECT_EQ(g_minimap.getFloorCount(), size_t(g_gameConfig.getMapMaxZ()) + 1);
    const AwareRange& range = g_map.getAwareRange();
    const Size viewport = g_gameConfig.getMapViewPort();
    // The range reaches one tile further right and down than left and up: a viewport width of 8
    // would give left 8 and right 9.
    EXPECT_EQ(range.left, viewport.width());
    EXPECT_EQ(range.top, viewport.height());
    EXPECT_EQ(range.right, viewport.width() + 1);
    EXPECT_EQ(range.bottom, viewport.height() + 1);
    EXPECT_FALSE(g_game.isOnline());
    EXPECT_EQ(g_game.getPing(), -1);
    // The three type names are joined without separators, so one missing registration changes the
    // whole text.
    g_lua.evaluateExpression("type(g_game.loginWorld) .. type(g_client.setMissileAlpha) .. type(Container)");
    EXPECT_EQ(g_lua.popValue<std::string>(), "functionfunctiontable");
    // The game model reads the effect opacities through its view of the client.
    g_client.setOwnSpellEffectAlpha(0.5f);
    // Source 1 is the own-spell opacity, as in OpacitiesBySource.
    EXPECT_FLOAT_EQ(g_appView.getEffectAlpha(1), 0.5f);
    g_client.setOwnSpellEffectAlpha(1.0f);

    g_client.terminate();
    // Terminating forgets the minimap's blocks, as cleaning does; its floor maps stay usable.
    EXPECT_EQ(g_minimap.getFloorCount(), size_t(g_gameConfig.getMapMaxZ()) + 1);
    EXPECT_FALSE(g_client.getMapWidget());
    g_lua.terminate();
    g_dispatcher.shutdown();
    // Drops the link to the client that init put into the view, so later tests start from the
    // defaults.
    g_appView = AppView();
    g_gameConfig.reset();
}

} // namespace

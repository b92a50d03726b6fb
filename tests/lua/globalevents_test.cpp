// Global events (callGlobalField): thread guard, lookup, argument shapes, results, failures
// and timing; and the object-event cache when a raise comes from the wrong thread.

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "luatestenv.h"
#include "util/stats.h"
#include "util/thread.h"

namespace {

class GlobalWidget : public LuaObject
{};
class Item : public LuaObject
{};

class GlobalEventTest : public LuaTest
{
protected:
    void SetUp() override
    {
        LuaTest::SetUp();
        g_lua.registerClass<GlobalWidget>("Widget");
        g_lua.registerClass<Item>("Item");
        // Each handler stores what it received in `got` (argument count in got.n).
        run("g_game = {} got = {} function record(...) got = { n = select('#', ...), ... } end");
    }
};

TEST_F(GlobalEventTest, HandlerGetsTheArgumentsAndTheStackStaysAsItWas)
{
    run("function g_game.onTalk(...) record(...) return 1, 2, 3 end");
    g_lua.pushString("raiser's own value");
    g_lua.callGlobalField("g_game", "onTalk", std::string_view("name"), uint16_t(65535), uint32_t(4294967295u), true);
    ASSERT_EQ(g_lua.stackSize(), 1);
    EXPECT_EQ(g_lua.popString(), "raiser's own value");
    EXPECT_EQ(eval<int>("got.n"), 4);
    EXPECT_EQ(eval<std::string>("got[1]"), "name");
    EXPECT_EQ(eval<double>("got[2]"), 65535.0);
    EXPECT_EQ(eval<double>("got[3]"), 4294967295.0);
    EXPECT_TRUE(eval<bool>("got[4] == true"));
}

// How event arguments reach Lua: each argument is one value, whatever its shape.
TEST_F(GlobalEventTest, ArgumentShapes)
{
    run("function g_game.onArgs(...) record(...) end");
    const auto item = std::make_shared<Item>();
    const std::vector<std::tuple<std::shared_ptr<Item>, std::string, uint32_t>> wares = {{item, "sword", 3000000000u},
                                                                                         {nullptr, "shield", 7}};
    const std::map<std::string, uint32_t> tasks = {{"rats", 5}, {"wolves", 9}};
    g_lua.callGlobalField("g_game", "onArgs", uint8_t(200), uint64_t(18446744073709551615ull), std::string("a\0b", 3),
                          std::vector<uint16_t>{}, std::make_tuple(uint8_t(1), std::string("x"), false), wares,
                          std::shared_ptr<Item>(), tasks, std::vector<std::vector<uint16_t>>{{1, 2, 3}, {}}, "literal");
    EXPECT_EQ(g_lua.stackSize(), 0);

    const struct
    {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"got.n", "10"},
        {"got[1]", "200"},
        {"tostring(got[2] == 2^64)", "true"},
        {"#got[3]", "3"},
        {"type(got[4]) .. tostring(next(got[4]))", "tablenil"}, // an empty table, never nil
        {"got[5][1] .. got[5][2] .. tostring(got[5][3])", "1xfalse"},
        {"got[6][1][1]:getClassName()", "Item"},
        {"got[6][1][3]", "3000000000"},
        {"tostring(got[6][2][1]) .. got[6][2][2] .. got[6][2][3]", "nilshield7"},
        {"tostring(got[7])", "nil"},
        {"got[8].rats + got[8].wolves", "14"},
        {"#got[9] .. #got[9][1] .. #got[9][2]", "230"},
        {"got[10]", "literal"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(eval<std::string>(c.expression), c.expected) << c.expression;
}

TEST_F(GlobalEventTest, NothingHappensWithoutAHandler)
{
    const char* setups[] = {
        "g_game = nil",                                                            // no global
        "g_game = {}",                                                             // no field
        "g_game = 5",                                                              // not indexable
        "g_game = setmetatable({}, { __index = function() error('no way') end })", // failing index
    };
    for (const char* setup : setups) {
        run(setup);
        g_lua.pushInteger(7);
        EXPECT_EQ(g_lua.rawCallGlobalField("g_game", "onTalk", 1), 0) << setup;
        g_lua.callGlobalField("g_game", "onTalk", 1);
        ASSERT_EQ(g_lua.stackSize(), 1) << setup;
        EXPECT_EQ(g_lua.popInteger(), 7);
    }
}

TEST_F(GlobalEventTest, RawCallLeavesTheResults)
{
    run("function g_game.onThree() return 'a', 'b', 'c' end function g_game.onNone() end");
    ASSERT_EQ(g_lua.rawCallGlobalField("g_game", "onThree"), 3);
    EXPECT_EQ(g_lua.toString(1), "a");
    EXPECT_EQ(g_lua.toString(3), "c");
    g_lua.clearStack();
    EXPECT_EQ(g_lua.rawCallGlobalField("g_game", "onNone"), 0);
    EXPECT_EQ(g_lua.stackSize(), 0);
}

TEST_F(GlobalEventTest, TableOfHandlersStopsAtTheFirstTrue)
{
    run("calls = '' g_game.onWalk = { function(d) calls = calls .. 'a' .. d end,"
        " function(d) calls = calls .. 'b' .. d return true end, function(d) calls = calls .. 'c' end }");
    ASSERT_EQ(g_lua.rawCallGlobalField("g_game", "onWalk", 2), 1);
    EXPECT_TRUE(g_lua.popBoolean());
    EXPECT_EQ(eval<std::string>("calls"), "a2b2");

    run("calls = '' g_game.onWalk = { function(d) calls = calls .. 'a' .. d end, function(d) calls = calls .. 'b' .. d end }");
    ASSERT_EQ(g_lua.rawCallGlobalField("g_game", "onWalk", 3), 1);
    EXPECT_FALSE(g_lua.popBoolean());
    EXPECT_EQ(eval<std::string>("calls"), "a3b3");
}

TEST_F(GlobalEventTest, FailingHandlerIsLoggedAndTheRaiseGoesOn)
{
    run("function g_game.onLoginError() error('handler broke') end");
    g_lua.pushString("mine");
    g_lua.callGlobalField("g_game", "onLoginError", std::string_view("why"));
    ASSERT_EQ(g_lua.stackSize(), 1);
    EXPECT_EQ(g_lua.popString(), "mine");
    EXPECT_EQ(loggedCount("Lua exception: "), 1);
    EXPECT_EQ(loggedCount("Protected lua call failed: "), 0);
    EXPECT_TRUE(logged("handler broke"));
}

// A Lua error at run time is one error line, "Lua exception: " with the message and its
// traceback, whichever way the engine called the function (each used to write it twice, the
// second time as the catcher's own line); a call that fails before any Lua runs is the
// catcher's line alone.
TEST_F(GlobalEventTest, EachFailureIsOneErrorLine)
{
    static std::function<void()> stored;
    g_lua.bindGlobalFunction("store", [](std::function<void()> f) { stored = std::move(f); });
    const auto widget = std::make_shared<GlobalWidget>();
    g_lua.pushObject(widget);
    g_lua.setGlobal("widget");
    // The traceback starts at the frame that raised the error (the error handler used to put
    // a frame of its own on top: "[C]: at 0x...", or one named after the failed operation).
    const std::string raised = "\nstack traceback:\n\t[C]: in function 'error'\n\ttest:1: in function";
    struct Case
    {
        const char* what;
        std::string script;
        std::function<void()> raise;
        std::string line;
    };
    const Case cases[] = {
        {"a global event's handler", "function g_game.onBroken() error('handler broke') end",
         [] { g_lua.callGlobalField("g_game", "onBroken"); }, "Lua exception: test:1: handler broke" + raised},
        {"a handler in a table", "g_game.onBroken = { function() local t = nil return t.x end }",
         [] { g_lua.callGlobalField("g_game", "onBroken"); },
         "Lua exception: test:1: attempt to index local 't' (a nil value)\nstack traceback:\n\ttest:1: in function"},
        {"an object's field", "function widget.onBroken() error('field broke') end",
         [widget] { widget->callLuaField("onBroken"); }, "Lua exception: test:1: field broke" + raised},
        {"a stored callback", "store(function() error('callback broke') end)", [] { stored(); },
         "Lua exception: test:1: callback broke" + raised},
        {"a value that cannot be called", "g_game.onBroken = 5", [] { g_lua.callGlobalField("g_game", "onBroken"); },
         "Protected lua call failed: LUA ERROR: attempt to call a non function value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        run(c.script);
        g_logger.clearHistory();
        c.raise();
        std::vector<std::string> errors;
        for (const auto& line : g_logger.getHistory())
            if (line.level == Fw::LogError)
                errors.push_back(line.message);
        ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
        EXPECT_EQ(errors[0].rfind(c.line, 0), 0u) << errors[0];
        // No frame of the reporting itself: the traceback function, the error handler.
        EXPECT_EQ(errors[0].find("[builtin#"), std::string::npos) << errors[0];
        EXPECT_EQ(errors[0].find(": at 0x"), std::string::npos) << errors[0];
        EXPECT_EQ(g_lua.stackSize(), 0);
    }
    stored = nullptr;
}

TEST_F(GlobalEventTest, RaiseFromAnotherThreadIsRefused)
{
    run("calls = 0 function g_game.onTalk() calls = calls + 1 end");
    setLuaThreadId(getThreadId());
    std::thread([] { g_lua.callGlobalField("g_game", "onTalk", 1); }).join();
    // The Lua thread itself still raises.
    g_lua.callGlobalField("g_game", "onTalk", 1);
    setLuaThreadId(-1);
    EXPECT_EQ(eval<int>("calls"), 1);
    EXPECT_EQ(g_lua.stackSize(), 0);
    // A line logged off the Lua thread is handed to the logic thread, which this test does not
    // run: the warning's text is checked where it is made.
    LuaGlobalFieldCall::refuse("g_game", "onTalk");
    EXPECT_TRUE(logged("CallGlobalField(g_game, onTalk) is being called outside the context of the lua call."));
}

TEST_F(GlobalEventTest, ValueFormConvertsTheLastResult)
{
    auto widget = std::make_shared<GlobalWidget>();
    luavalue_push(widget);
    g_lua.setGlobal("theWidget");
    run("UIRadioGroup = {} Other = { create = function() return Item_new end } Bad = { create = function() return 5 end }"
        " Two = { create = function() return 1, theWidget end } None = { create = function() end }");
    run("function UIRadioGroup.create() return theWidget end");
    EXPECT_EQ(g_lua.callGlobalField<std::shared_ptr<GlobalWidget>>("UIRadioGroup", "create"), widget);
    EXPECT_EQ(g_lua.callGlobalField<std::shared_ptr<GlobalWidget>>("Two", "create"), widget);
    EXPECT_EQ(g_lua.callGlobalField<std::shared_ptr<GlobalWidget>>("None", "create"), nullptr);
    EXPECT_EQ(g_lua.callGlobalField<std::shared_ptr<GlobalWidget>>("Missing", "create"), nullptr);

    luavalue_push(std::make_shared<Item>());
    g_lua.setGlobal("Item_new");
    EXPECT_EQ(g_lua.callGlobalField<std::shared_ptr<GlobalWidget>>("Other", "create"), nullptr);

    g_lua.pushString("mine");
    EXPECT_THROW(g_lua.callGlobalField<std::shared_ptr<GlobalWidget>>("Bad", "create"), LuaBadValueCastException);
    ASSERT_EQ(g_lua.stackSize(), 1);
    g_lua.pop(1);

    setLuaThreadId(getThreadId());
    std::shared_ptr<GlobalWidget> offThread = widget;
    std::thread([&] {
        offThread = g_lua.callGlobalField<std::shared_ptr<GlobalWidget>>("UIRadioGroup", "create");
    }).join();
    setLuaThreadId(-1);
    EXPECT_EQ(offThread, nullptr);
}

TEST_F(GlobalEventTest, RaisesAreTimedWhileStatisticsRun)
{
    // The report lists a table only once some time was counted in it: the handler takes ~2 ms.
    run("function g_game.onPingBack() local t = os.clock() while os.clock() - t < 0.002 do end end");
    g_stats.clear(4);
    g_lua.callGlobalField("g_game", "onPingBack", int64_t(5));
    EXPECT_EQ(g_stats.get(4, 10, false).find("g_game:onPingBack"), std::string::npos);
    g_stats.resume();
    g_lua.callGlobalField("g_game", "onPingBack", int64_t(5));
    g_lua.callGlobalField("nothing", "atAll");
    g_stats.pause();
    const std::string report = g_stats.get(4, 10, false);
    EXPECT_NE(report.find("g_game:onPingBack"), std::string::npos) << report;
    EXPECT_NE(report.find("nothing:atAll"), std::string::npos) << report;
}

// An object event refused on the wrong thread neither reads nor writes the handler cache: the
// field is neither remembered as missing nor as present.
TEST_F(GlobalEventTest, ObjectEventFromAnotherThreadLeavesTheCacheAlone)
{
    auto widget = std::make_shared<GlobalWidget>();
    setLuaThreadId(getThreadId());
    std::thread([&] { widget->callField("onMissing"); }).join();
    setLuaThreadId(-1);
    EXPECT_FALSE(widget->isEventCachedMissing("onMissing"));
    widget->callField("onMissing");
    EXPECT_TRUE(widget->isEventCachedMissing("onMissing"));
}

} // namespace

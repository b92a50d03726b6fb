// Object events raised from native code, the missing-handler cache and its guards.

#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "lua/luabinder.h"
#include "luatestenv.h"
#include "util/stats.h"
#include "util/thread.h"

namespace {

class Protocol : public LuaObject
{
public:
    Protocol() = default;
    // Raises an event before any shared pointer owns the object.
    explicit Protocol(bool raiseInConstructor)
    {
        if (raiseInConstructor)
            callField("onInit");
    }
};

// A class the engine never registered: its objects cannot be handed to Lua.
class Unregistered : public LuaObject
{};

class LuaObjectTest : public LuaTest
{
protected:
    void SetUp() override
    {
        LuaTest::SetUp();
        g_lua.registerClass<Protocol>("Protocol");
        protocol = std::make_shared<Protocol>();
        luavalue_push(protocol);
        g_lua.setGlobal("p");
        // Counts the reads of missing fields: each real lookup of a missing handler is one.
        run("lookups = 0 p.x = 1 setmetatable(p:getFieldsTable(), { __index = function() lookups = lookups + 1 end })");
    }
    void TearDown() override
    {
        protocol.reset();
        LuaTest::TearDown();
    }

    std::shared_ptr<Protocol> protocol;
};

TEST_F(LuaObjectTest, HandlerGetsTheObjectFirstAndItsResultsArePopped)
{
    run("function p.onRecv(self, a, b) seen = (self == p) and (a .. b) return 1, 2 end");
    g_lua.pushString("caller");
    protocol->callField("onRecv", std::string("x"), 5);
    EXPECT_EQ(g_lua.stackSize(), 1);
    EXPECT_EQ(eval<std::string>("seen"), "x5");

    EXPECT_EQ(protocol->luaCallLuaField("onRecv", 1, 2), 2);
    g_lua.pop(2);
    EXPECT_EQ(protocol->luaCallLuaField("onNothing"), -1);
    EXPECT_EQ(g_lua.stackSize(), 1);
}

TEST_F(LuaObjectTest, MissingHandlerIsLookedUpOnceUntilInvalidated)
{
    for (int i = 0; i < 5; ++i)
        protocol->callField("onRecv");
    EXPECT_EQ(eval<int>("lookups"), 1);

    run("invalidateEventCache()");
    protocol->callField("onRecv");
    protocol->callField("onRecv");
    EXPECT_EQ(eval<int>("lookups"), 2);

    // A handler assigned after the miss is called at the next event.
    run("calls = 0 p.onRecv = function() calls = calls + 1 end");
    protocol->callField("onRecv");
    EXPECT_EQ(eval<int>("calls"), 1);

    // Once present, a name is never cached as missing again.
    run("p.onRecv = nil");
    protocol->callField("onRecv");
    protocol->callField("onRecv");
    EXPECT_EQ(eval<int>("lookups"), 4);
}

// Each name an object raises is cached on its own, however many the object meets, and the
// cached path still finds a handler wherever it lives.
TEST_F(LuaObjectTest, EventsOfManyNamesAreCachedEachOnItsOwn)
{
    const auto raiseAll = [this] {
        for (int i = 0; i < 20; ++i)
            protocol->callField("onEvent" + std::to_string(i));
    };
    raiseAll();
    raiseAll();
    EXPECT_EQ(eval<int>("lookups"), 20);

    run("calls = '' p.onEvent13 = function() calls = calls .. 'object ' end");
    raiseAll();
    EXPECT_EQ(eval<std::string>("calls"), "object ");
    EXPECT_EQ(eval<int>("lookups"), 20);

    // A class member defined after the miss is found at once: a new key stored on a class
    // table makes every object look again.
    run("Protocol.onEvent3 = function(self) calls = calls .. ((self == p) and 'class ' or 'other ') end");
    raiseAll();
    EXPECT_EQ(eval<std::string>("calls"), "object class object ");
    EXPECT_EQ(eval<int>("lookups"), 20 + 19); // all but the one found on the object
    run("Protocol.onEvent3 = nil");
    // One stored past the table's metamethods is found once the cache is invalidated.
    run("rawset(Protocol, 'onEvent5', function() calls = calls .. 'raw ' end)");
    raiseAll();
    EXPECT_EQ(eval<std::string>("calls"), "object class object object ");
    run("invalidateEventCache()");
    raiseAll();
    EXPECT_EQ(eval<std::string>("calls"), "object class object object raw object ");
    run("Protocol.onEvent5 = nil");

    // A property getter of the name answers for the object on the cached path too.
    g_lua.registerClassMemberField("Protocol", "onEvent7",
                                   [](LuaInterface* lua) {
                                       lua->pushCppFunction([](LuaInterface*) {
                                           g_lua.evaluateExpression("getter == nil");
                                           g_lua.pop(1);
                                           g_lua.pushBoolean(true);
                                           g_lua.setGlobal("getter");
                                           return 0;
                                       });
                                       return 1;
                                   },
                                   {});
    run("invalidateEventCache()");
    raiseAll();
    EXPECT_TRUE(eval<bool>("getter == true"));
    EXPECT_EQ(g_lua.stackSize(), 0);
}

// The table of event names is bounded: a name that finds it full is never cached, so it is
// looked up at every event and a handler assigned later is still called. Run in a child
// process, since the full table would stay for the tests after it.
TEST_F(LuaObjectTest, NamesPastTheBoundOfTheNameTableAreLookedUpEveryTime)
{
    EXPECT_EXIT(
        {
            for (int i = 0; i < 5000; ++i)
                protocol->callField("onFill" + std::to_string(i));
            run("lookups = 0");
            for (int i = 0; i < 3; ++i)
                protocol->callField("onLate");
            const bool lookedUp = eval<int>("lookups") == 3;
            run("calls = 0 p.onLate = function() calls = calls + 1 end");
            protocol->callField("onLate");
            run("p.onLate = nil");
            protocol->callField("onLate");
            protocol->callField("onLate");
            const bool called = eval<int>("calls") == 1 && eval<int>("lookups") == 5;
            _exit(lookedUp && called ? 0 : 1); // no destructors: the pool threads stayed in the parent
        },
        ::testing::ExitedWithCode(0), "");
}

// hasEventHandler answers as the event would, from the cache where it can, and caches nothing.
TEST_F(LuaObjectTest, AskingForAHandlerAnswersAsTheEventWould)
{
    struct Case
    {
        const char* where;
        const char* script;
        bool present;
    };
    const Case cases[] = {
        {"nowhere", "", false},
        {"object field", "p.onAsk = function() end", true},
        {"class member", "p.onAsk = nil Protocol.onAsk = function() end", true},
        {"removed again", "Protocol.onAsk = nil", false},
    };
    for (const Case& c : cases) {
        run(c.script);
        EXPECT_EQ(protocol->hasEventHandler("onAsk"), c.present) << c.where;
    }
    // Asking caches nothing: the event itself still looks a name up once (one never assigned
    // on the object, since an assigned "on" field is never cached as missing).
    EXPECT_FALSE(protocol->hasEventHandler("onAsked"));
    run("lookups = 0");
    protocol->callField("onAsked");
    protocol->callField("onAsked");
    EXPECT_EQ(eval<int>("lookups"), 1);
    // Now cached missing: a class member stored since is seen at once, one set with rawset
    // once the cache is invalidated.
    run("Protocol.onAsked = function() end");
    EXPECT_TRUE(protocol->hasEventHandler("onAsked"));
    run("Protocol.onAsked = nil");
    protocol->callField("onAsked");
    run("rawset(Protocol, 'onAsked', function() end)");
    EXPECT_FALSE(protocol->hasEventHandler("onAsked"));
    run("invalidateEventCache()");
    EXPECT_TRUE(protocol->hasEventHandler("onAsked"));
    run("Protocol.onAsked = nil");
    run("Protocol.onAsk = nil");
    EXPECT_EQ(g_lua.stackSize(), 0);
}

// Objects that hold no fields table read only their class's tables for a handler, so they
// share one answer: many fresh objects raising an event nobody handles look it up once, a
// handler stored on the class later reaches them all, and an object given a field of its own
// looks on its own again.
TEST_F(LuaObjectTest, ObjectsWithoutFieldsShareTheirClassesAnswer)
{
    // Counts the lookups that reach the base class table (the class's own misses).
    run("classLookups = 0 setmetatable(LuaObject, { __index = function() classLookups = classLookups + 1 end })");
    std::vector<std::shared_ptr<Protocol>> fresh;
    for (int i = 0; i < 50; ++i)
        fresh.push_back(std::make_shared<Protocol>());
    for (int round = 0; round < 3; ++round)
        for (const auto& object : fresh)
            object->callField("onTick");
    EXPECT_EQ(eval<int>("classLookups"), 1);
    EXPECT_FALSE(fresh.back()->hasEventHandler("onTick"));
    EXPECT_EQ(eval<int>("classLookups"), 1);

    run("ticks = 0 function Protocol.onTick(self) ticks = ticks + 1 end");
    for (const auto& object : fresh)
        object->callField("onTick");
    EXPECT_EQ(eval<int>("ticks"), 50);
    run("Protocol.onTick = nil ticks = 0");

    // One object takes a field of its own: its handler, not the class's memory, answers.
    for (const auto& object : fresh)
        object->callField("onTick");
    luavalue_push(fresh[7]);
    g_lua.setGlobal("q");
    run("function q.onTick() ticks = ticks + 1 end");
    for (const auto& object : fresh)
        object->callField("onTick");
    EXPECT_EQ(eval<int>("ticks"), 1);
    run("setmetatable(LuaObject, nil) q = nil");
    EXPECT_EQ(g_lua.stackSize(), 0);
}

TEST_F(LuaObjectTest, OnlyOnFieldsReviveCachedEvents)
{
    protocol->callField("onRecv");
    run("o = 1 p.o = 1 p.recv = 1");
    protocol->callField("onRecv");
    EXPECT_EQ(eval<int>("lookups"), 1);
    run("p.onOther = 1");
    protocol->callField("onRecv");
    EXPECT_EQ(eval<int>("lookups"), 1);
}

TEST_F(LuaObjectTest, EventDuringConstructionIsRefusedButNotCached)
{
    auto early = std::make_shared<Protocol>(true);
    EXPECT_TRUE(logged("(Protocol):luaCallLuaField: Calling lua during object construction is not allowed."));
    EXPECT_EQ(g_lua.stackSize(), 0);

    // The handler set natively (no script assignment to revive the event) is still called.
    run("calls = 0", 0);
    g_lua.loadFunction("function(self) calls = calls + 1 end");
    early->luaSetField("onInit");
    early->callField("onInit");
    EXPECT_EQ(eval<int>("calls"), 1);
}

TEST_F(LuaObjectTest, EventOnAnUnregisteredClassIsLoggedAndRaisesNothing)
{
    // A server message can raise an event on such an object (a creature in a build without
    // the creature classes); each form of the call leaves the caller's stack as it was.
    const auto object = std::make_shared<Unregistered>();
    g_lua.pushString("caller");
    object->callField("onCreate");
    EXPECT_FALSE(object->callFieldUncached<bool>("onCreate", 1));
    EXPECT_EQ(object->luaCallLuaField("onCreate", std::string("x")), -1);
    ASSERT_EQ(g_lua.stackSize(), 1);
    EXPECT_EQ(g_lua.toString(1), "caller");
    EXPECT_TRUE(logged("cannot be passed to Lua"));
    EXPECT_TRUE(logged("'onCreate' not raised"));
}

TEST_F(LuaObjectTest, EventFromAnotherThreadIsRefused)
{
    run("calls = 0 function p.onRecv() calls = calls + 1 end");
    setLuaThreadId(getThreadId());
    int result = 99;
    std::thread([&] { result = protocol->luaCallLuaField("onRecv"); }).join();
    std::thread([&] { protocol->callField("onRecv"); }).join();
    setLuaThreadId(-1);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(eval<int>("calls"), 0);
}

TEST_F(LuaObjectTest, FailingHandlerKeepsTheCallersStack)
{
    run("function p.onError() error('handler broke') end");
    g_lua.pushString("mine");
    g_lua.pushInteger(2);
    protocol->callField("onError", std::string("text"), 3);
    ASSERT_EQ(g_lua.stackSize(), 2);
    EXPECT_EQ(g_lua.toString(1), "mine");
    EXPECT_TRUE(logged("handler broke"));
    g_lua.clearStack();

    // A non-callable field fails the same way.
    run("p.onError = false");
    EXPECT_EQ(protocol->luaCallLuaField("onError"), 0);
    EXPECT_TRUE(logged("attempt to call a non function value"));
}

TEST_F(LuaObjectTest, TableOfHandlers)
{
    run("order = '' p.onEvent = { function() order = order .. 'a' end, function() order = order .. 'b' return true end,"
        " function() order = order .. 'c' end }");
    EXPECT_EQ(protocol->luaCallLuaField("onEvent"), 1);
    EXPECT_TRUE(g_lua.popBoolean());
    EXPECT_EQ(eval<std::string>("order"), "ab");
}

TEST_F(LuaObjectTest, UncachedCallsReturnTheLastResult)
{
    run("function p.onOpcode(self, op) return op == 3 end function p.getText() return 1, 'last' end");
    EXPECT_TRUE(protocol->callFieldUncached<bool>("onOpcode", 3));
    EXPECT_FALSE(protocol->callFieldUncached<bool>("onOpcode", 4));
    EXPECT_FALSE(protocol->callFieldUncached<bool>("onMissing"));
    EXPECT_EQ(protocol->callFieldUncached<std::string>("getText"), "last");
    EXPECT_EQ(protocol->callLuaField<std::string>("onMissing"), "");
    EXPECT_EQ(g_lua.stackSize(), 0);
}

// The handler is looked up before the object is pushed: an event nobody handles makes no
// userdata and takes no Lua memory however often it is raised, and every place a handler can
// live (the object's own field, its class, a property getter) is still found.
TEST_F(LuaObjectTest, UncachedEventsLookUpTheirHandlerWithoutPushingTheObject)
{
    g_lua.pushCppFunction([this](LuaInterface* lua) {
        const int64_t count = lua->toInteger(1);
        int taken = 0;
        for (int64_t i = 0; i < count; ++i)
            taken += protocol->callFieldUncached<bool>("onOpcode", 7) ? 1 : 0;
        lua->pushInteger(taken);
        return 1;
    });
    g_lua.setGlobal("raise");
    run("taken = 0 "
        "function grown(n) collectgarbage() collectgarbage('stop') local before = collectgarbage('count') "
        "taken = raise(n) local after = collectgarbage('count') collectgarbage('restart') "
        "return (after - before) * 1024 end");

    // The first raise makes the name's strings and cache entries once; a counting __index
    // compiled by the JIT would take memory of its own.
    run("setmetatable(p:getFieldsTable(), nil) if jit then jit.off() end grown(1)");
    EXPECT_EQ(eval<double>("grown(1000)"), eval<double>("grown(0)"));
    EXPECT_EQ(eval<int>("taken"), 0);

    struct Case
    {
        const char* where;
        const char* script;
    };
    const Case cases[] = {
        {"object field", "p.onOpcode = function(self, op) return self == p and op == 7 end"},
        {"class member", "p.onOpcode = nil Protocol.onOpcode = function(self, op) return self == p and op == 7 end"},
    };
    for (const Case& c : cases) {
        run(c.script);
        EXPECT_EQ(eval<int>("raise(3)"), 3) << c.where;
    }
    run("Protocol.onOpcode = nil");
    EXPECT_EQ(eval<int>("raise(3)"), 0);

    // A getter of that name answers for the object, as Lua's own lookup would.
    g_lua.registerClassMemberField("Protocol", "onOpcode",
                                   [](LuaInterface* lua) {
                                       lua->pushCppFunction([](LuaInterface* inner) {
                                           inner->pushBoolean(inner->toObject(1) != nullptr);
                                           return 1;
                                       });
                                       return 1;
                                   },
                                   {});
    EXPECT_EQ(eval<int>("raise(3)"), 3);
    EXPECT_EQ(g_lua.stackSize(), 0);
}

TEST_F(LuaObjectTest, EventsAreTimedWhileStatisticsRun)
{
    g_stats.clear(4);
    g_stats.resume();
    protocol->callField("onTimed");
    g_stats.pause();
    EXPECT_NE(g_stats.get(4, 10, false).find("Protocol:onTimed"), std::string::npos);
}

TEST_F(LuaObjectTest, ObjectSurvivesItsHandlerDroppingIt)
{
    std::weak_ptr<Protocol> weak = protocol;
    run("function p.onClose(self) p = nil collectgarbage() collectgarbage() self.done = true end");
    Protocol* raw = protocol.get();
    protocol.reset();
    ASSERT_FALSE(weak.expired());
    raw->callField("onClose");
    g_lua.collectGarbage();
    EXPECT_TRUE(weak.expired());
}

} // namespace

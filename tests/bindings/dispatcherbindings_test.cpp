// Work that scripts post to g_dispatcher: a script's function is held by the event itself, so
// these check what a script sees of it: order and kinds of runs, the Event objects it gets back,
// when its function is let go, and failures.

#include <gtest/gtest.h>

#include <string>

#include "app/runtime/clock.h"
#include "app/runtime/eventdispatcher.h"
#include "app/runtime/luaeventhandles.h"
#include "bindings/bindings.h"
#include "lua/luatestenv.h"

namespace {

class DispatcherBindingsTest : public LuaTest
{
protected:
    void SetUp() override
    {
        LuaTest::SetUp();
        registerDispatcherBindings();
        registerEventClasses();
        g_dispatcher.init(1);
        g_clock.update();
        run("ran = {} function note(x) ran[#ran + 1] = tostring(x) end "
            "held = setmetatable({}, { __mode = 'v' })");
    }
    void TearDown() override
    {
        g_dispatcher.shutdown();
        LuaTest::TearDown();
    }

    static std::string ran() { return eval<std::string>("table.concat(ran, ',')"); }
    // Whether the function stored as held[name] is still alive after a full collection.
    static bool stillHeld(const char* name)
    {
        g_lua.collectGarbage();
        g_lua.collectGarbage();
        return eval<bool>(std::string("held.") + name + " ~= nil");
    }
};

TEST_F(DispatcherBindingsTest, EveryKindOfPostRunsInItsPhase)
{
    run(R"(
        local d = g_dispatcher
        d.deferEvent(function() note('defer') end)
        d.deferEventEx('named defer', function() note('defer2') end)
        d.scheduleEvent(function() note('schedule') end, 0)
        d.scheduleEventEx('named', function() note('schedule2') end, 0)
        d.addEvent(function() note('add') end)
        d.addEventEx('named add', function() note('add2') end)
        local n = 0
        cycle = d.cycleEvent(function() n = n + 1 note('cycle' .. n) end, 0)
    )");
    g_dispatcher.poll();
    EXPECT_EQ(ran(), "add,add2,schedule,schedule2,cycle1,defer,defer2");
    g_dispatcher.poll();
    EXPECT_EQ(ran(), "add,add2,schedule,schedule2,cycle1,defer,defer2,cycle2");
    EXPECT_EQ(eval<int>("cycle:cyclesExecuted()"), 2);
}

TEST_F(DispatcherBindingsTest, ReturnedEventsReportAndControlTheirRun)
{
    run(R"(
        a = g_dispatcher.addEvent(function() note('a') end)
        b = g_dispatcher.addEvent(function() note('b') end)
        c = g_dispatcher.scheduleEvent(function() note('c') end, 0)
        b:cancel()
        c:execute()
    )");
    EXPECT_EQ(eval<std::string>("a:getClassName() .. ' ' .. c:getClassName()"), "Event ScheduledEvent");
    EXPECT_FALSE(eval<bool>("a:isExecuted()"));
    EXPECT_EQ(ran(), "c"); // run by hand, before any poll
    g_dispatcher.poll();
    EXPECT_EQ(ran(), "c,a");
    EXPECT_TRUE(eval<bool>("a:isExecuted()"));
    EXPECT_TRUE(eval<bool>("b:isCanceled() and not b:isExecuted()"));
    run("a:execute()"); // a second run of a one-shot event does nothing
    EXPECT_EQ(ran(), "c,a");
}

// The event holds the script's function exactly until it ran or was canceled: a posted closure
// is collectable right after, whether or not the script keeps the Event.
TEST_F(DispatcherBindingsTest, FunctionIsLetGoOnceRunOrCanceled)
{
    run(R"(
        local function post(name, f) held[name] = f return f end
        kept = g_dispatcher.addEvent(post('ran', function() end))
        canceled = g_dispatcher.scheduleEvent(post('canceled', function() end), 100000)
        waiting = g_dispatcher.scheduleEvent(post('waiting', function() end), 100000)
        local cycling = g_dispatcher.cycleEvent(post('cycle', function() end), 0)
        cycling:cancel()
    )");
    run("canceled:cancel()");
    EXPECT_FALSE(stillHeld("canceled"));
    EXPECT_FALSE(stillHeld("cycle"));
    EXPECT_TRUE(stillHeld("ran"));
    g_dispatcher.poll();
    EXPECT_FALSE(stillHeld("ran"));
    EXPECT_TRUE(stillHeld("waiting"));
    EXPECT_TRUE(eval<bool>("kept:isExecuted()"));
}

// A cycle event canceled from inside its own function stops there; the function that is running
// is not freed under it.
TEST_F(DispatcherBindingsTest, CycleCanceledFromItsOwnFunction)
{
    run(R"(
        local n = 0
        ev = g_dispatcher.cycleEvent(function()
            n = n + 1
            if n == 3 then ev:cancel() collectgarbage() collectgarbage() end
            note(n)
        end, 0)
    )");
    for (int i = 0; i < 5; ++i)
        g_dispatcher.poll();
    EXPECT_EQ(ran(), "1,2,3");
    EXPECT_TRUE(eval<bool>("ev:isCanceled()"));
}

// addEvent gives a light value instead of a Lua object per post: it answers as the Event it
// stands for while the event waits, once it ran, and after its native event is gone, with the
// same answers a full Event object gives.
TEST_F(DispatcherBindingsTest, ImmediateEventsComeBackAsLightHandlesThatAnswerAsEvents)
{
    run(R"(
        ran_ = g_dispatcher.addEvent(function() note('ran') end)
        canceled_ = g_dispatcher.addEvent(function() note('canceled') end)
        early = g_dispatcher.addEvent(function() note('early') end)
        named = g_dispatcher.addEventEx('named', function() note('named') end)
        fielded = g_dispatcher.addEvent(function() note('fielded') end)
        canceled_:cancel()
        early:execute()
        fielded.tag = 'kept'
        again = g_dispatcher.addEvent(function() end)
    )");
    const struct
    {
        const char* expression;
        const char* before; // while the dispatcher still holds the events
        const char* after;  // once they ran and the dispatcher let them go
    } cases[] = {
        {"type(ran_)", "userdata", "userdata"},
        {"ran_:getClassName()", "Event", "Event"},
        {"tostring(ran_:isExecuted())", "false", "true"},
        {"tostring(ran_:isCanceled())", "false", "false"},
        {"tostring(canceled_:isCanceled()) .. tostring(canceled_:isExecuted())", "truefalse", "truefalse"},
        {"tostring(early:isExecuted())", "true", "true"},
        {"tostring(named:isExecuted())", "false", "true"},
        {"fielded.tag", "kept", "kept"},
        {"fielded:getFieldsTable().tag", "kept", "kept"},
        {"tostring(ran_:getFieldsTable())", "nil", "nil"},
        {"tostring(ran_ == ran_) .. tostring(ran_ == again)", "truefalse", "truefalse"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(eval<std::string>(c.expression), c.before) << c.expression;
    g_dispatcher.poll();
    EXPECT_EQ(ran(), "early,ran,named,fielded"); // early ran by hand, once
    for (const auto& c : cases)
        EXPECT_EQ(eval<std::string>(c.expression), c.after) << c.expression;

    // A cancel after the run, and a second run by hand, change what they change on an object.
    run("ran_:cancel() ran_:execute()");
    EXPECT_TRUE(eval<bool>("ran_:isCanceled() and ran_:isExecuted()"));
    EXPECT_EQ(ran(), "early,ran,named,fielded");
}

// An event canceled on every frame, the way a script drops last frame's event for this one's,
// costs its handle two bits, not a record each, before and after a script asks it; a record
// made for a script that asked and then gave the event a field keeps that field.
TEST_F(DispatcherBindingsTest, CanceledHandlesKeepTheirStateWithoutARecordEach)
{
    run("canceled = {} for i = 1, 3000 do "
        "  if canceled[i - 1] then canceled[i - 1]:cancel() end "
        "  canceled[i] = g_dispatcher.addEvent(function() end) "
        "end");
    g_dispatcher.poll();
    EXPECT_LT(LuaEventHandles::recordCount(), size_t(200));
    run("for i = 1, 2999 do assert(canceled[i]:isCanceled() and not canceled[i]:isExecuted(), i) end "
        "assert(canceled[3000]:isExecuted() and not canceled[3000]:isCanceled()) "
        "canceled[7].tag = 'seven' canceled[3000]:cancel()");
    EXPECT_LT(LuaEventHandles::recordCount(), size_t(200));
    run("for i = 1, 2000 do assert(canceled[i]:isCanceled(), i) end");
    EXPECT_EQ(eval<std::string>("canceled[7].tag"), "seven");
    EXPECT_TRUE(eval<bool>("canceled[3000]:isCanceled() and canceled[3000]:isExecuted()"));
    EXPECT_TRUE(eval<bool>("not canceled[8]:isExecuted()"));
}

// What a script asks of events that ran plainly leaves nothing behind; a light userdata that
// is no event handle (another library's, or one of an earlier engine) is no object: a call on
// it is the cast error a call on any other non-object gives.
TEST_F(DispatcherBindingsTest, LightHandlesKeepNoRecordsTheyDoNotNeed)
{
    run("plain = {} for i = 1, 2000 do plain[i] = g_dispatcher.addEvent(function() end) end "
        "kept = g_dispatcher.addEvent(function() end) kept:cancel() "
        "old = g_dispatcher.addEvent(function() end)");
    g_dispatcher.poll();
    run("for i = 1, 2000 do assert(plain[i]:isExecuted() and not plain[i]:isCanceled()) end");
    EXPECT_TRUE(eval<bool>("kept:isCanceled()"));
    EXPECT_LT(LuaEventHandles::recordCount(), size_t(200));

    g_lua.getGlobal("old");
    void* old = g_lua.popUserdata();
    g_lua.terminate();
    g_lua.init();
    registerDispatcherBindings();
    registerEventClasses();
    g_lua.pushLightUserdata(old);
    g_lua.setGlobal("old");
    g_lua.pushLightUserdata(reinterpret_cast<void*>(uintptr_t(0x1234)));
    g_lua.setGlobal("foreign");
    for (const char* value : {"old", "foreign"}) {
        const std::string error =
            eval<std::string>(std::string("select(2, pcall(function() return ") + value + ":isExecuted() end))");
        EXPECT_NE(error.find("attempt to cast a 'userdata' lua value"), std::string::npos) << value << ": " << error;
    }
}

// A posted function waits in the slot of its handle, in a table that doubles with the number of
// waiting events: each event runs its own function once, in post order, when later posts reuse
// the slots of events that ran or were canceled, when the table grows while events wait, and
// when it grows under a running function (which is still let go once it ran).
TEST_F(DispatcherBindingsTest, PostedFunctionsRunFromTheirOwnSlots)
{
    run(R"(
        order, expected = {}, {}
        function post(i, canceled)
            local event = g_dispatcher.addEvent(function() order[#order + 1] = i end)
            if canceled then event:cancel() else expected[#expected + 1] = i end
        end
        for i = 1, 100 do post(i, i % 3 == 0) end
    )");
    g_dispatcher.poll();
    run(R"(
        for i = 101, 5100 do post(i, i % 7 == 0) end
        local function grow()
            order[#order + 1] = 'grow'
            for i = 5101, 10100 do post(i, i % 5 == 0) end
        end
        held.grow = grow
        expected[#expected + 1] = 'grow'
        g_dispatcher.addEvent(grow)
        coroutine.wrap(function() post('co') end)()
    )");
    g_dispatcher.poll();
    EXPECT_FALSE(stillHeld("grow"));
    g_dispatcher.poll();
    EXPECT_EQ(eval<std::string>("table.concat(order, ',')"), eval<std::string>("table.concat(expected, ',')"));
}

TEST_F(DispatcherBindingsTest, FailingFunctionIsLoggedAndTheQueueGoesOn)
{
    run(R"(
        bad = g_dispatcher.addEvent(function() error('boom') end)
        g_dispatcher.addEvent(function() note('after') end)
        none = g_dispatcher.addEvent(nil)
    )");
    g_dispatcher.poll();
    EXPECT_EQ(ran(), "after");
    EXPECT_TRUE(logged("Lua exception:"));
    EXPECT_EQ(loggedCount("boom"), 1);
    EXPECT_TRUE(eval<bool>("bad:isExecuted()"));
    EXPECT_FALSE(eval<bool>("none:isExecuted()")); // nothing to run

    const std::string error = eval<std::string>("select(2, pcall(g_dispatcher.addEvent, 5))");
    EXPECT_NE(error.find("attempt to cast a 'number' lua value"), std::string::npos) << error;
}

} // namespace

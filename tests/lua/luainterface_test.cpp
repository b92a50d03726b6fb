// The engine's stack layer, references, weak values, environments and protected calls.

#include <climits>
#include <set>
#include <thread>

#include <lua.hpp>

#include "luatestenv.h"

using LuaStackTest = LuaTest;

TEST_F(LuaStackTest, StackOperationsFollowLuaRules)
{
    g_lua.pushInteger(1);
    g_lua.pushInteger(2);
    g_lua.pop(0);
    g_lua.pop(-3);
    EXPECT_EQ(g_lua.stackSize(), 2);

    EXPECT_FALSE(g_lua.isNil(5)); // above the top is "no value", not nil
    EXPECT_STREQ(g_lua.typeName(5), "no value");

    g_lua.pushNumber(12.5);
    EXPECT_EQ(g_lua.toString(-1), "12.5");
    EXPECT_TRUE(g_lua.isString(-1)) << "the slot became the string";
    EXPECT_STREQ(g_lua.typeName(-1), "string");
    g_lua.newTable();
    EXPECT_EQ(g_lua.toString(-1), "");

    g_lua.clearStack();
    g_lua.getGlobalField("missing", "x");
    EXPECT_EQ(g_lua.stackSize(), 1);
    EXPECT_TRUE(g_lua.isNil(-1));
    g_lua.pop(1);

    // Strings keep their zero bytes both ways.
    const std::string binary("a\0b\0", 4);
    g_lua.pushString(binary);
    EXPECT_EQ(g_lua.toString(-1), binary);
    EXPECT_EQ(g_lua.toStringView(-1).size(), 4u);
    g_lua.pop(1);
}

TEST_F(LuaStackTest, ClearTableRemovesEveryKeyAndKeepsTheStack)
{
    run("t = {1, 2, 3, a = 1, b = 2, [true] = 3}");
    g_lua.pushInteger(7);
    g_lua.getGlobal("t");
    g_lua.clearTable(-1);
    EXPECT_EQ(g_lua.stackSize(), 2);
    g_lua.pop(2);
    EXPECT_TRUE(eval<bool>("next(t) == nil"));
}

TEST_F(LuaStackTest, ReferencesOfNilAreMinusOne)
{
    g_lua.pushNil();
    EXPECT_EQ(g_lua.ref(), -1);
    EXPECT_EQ(g_lua.stackSize(), 0);
    g_lua.getRef(-1);
    EXPECT_TRUE(g_lua.isNil(-1));
    g_lua.pop(1);
    g_lua.unref(-1); // ignored
}

TEST_F(LuaStackTest, WeakValuesVanishWithTheirLastReference)
{
    run("f = function() end");
    g_lua.getGlobal("f");
    const int key = g_lua.storeWeakValue();
    g_lua.pushWeakValue(key);
    EXPECT_TRUE(g_lua.isFunction(-1));
    g_lua.pop(1);

    run("f = nil");
    g_lua.collectGarbage();
    g_lua.pushWeakValue(key);
    EXPECT_TRUE(g_lua.isNil(-1));
    g_lua.pop(1);
}

TEST_F(LuaStackTest, WeakKeysAreReusedOnlyAfterRelease)
{
    run("keep = {}");
    std::vector<int> keys;
    for (int i = 0; i < 3; ++i) {
        run("keep[#keep + 1] = function() end");
        run("return keep[#keep]", 1);
        keys.push_back(g_lua.storeWeakValue());
    }
    EXPECT_EQ(std::set<int>(keys.begin(), keys.end()).size(), 3u);

    // Released from another thread: applied at the next store on the Lua thread.
    std::thread([&] { g_lua.releaseWeakValue(keys[1]); }).join();
    run("return function() end", 1);
    const int reused = g_lua.storeWeakValue();
    EXPECT_EQ(reused, keys[1]);

    // The untouched keys still give their own functions.
    for (int i : {0, 2}) {
        g_lua.pushWeakValue(keys[i]);
        run(fmt::format("return keep[{}]", i + 1), 1);
        EXPECT_TRUE(lua_rawequal(g_lua.getLuaState(), -1, -2));
        g_lua.pop(2);
    }
}

TEST_F(LuaStackTest, SandboxWritesStayInTheSandbox)
{
    run("shared = 1");
    const int sandbox = g_lua.newSandboxEnvironment();
    g_lua.setThreadEnvironment(sandbox);
    run("shared_seen = shared; shared = 2");
    g_lua.setThreadEnvironment(g_lua.getGlobalsRef());
    EXPECT_EQ(eval<int>("shared"), 1);
    EXPECT_TRUE(eval<bool>("shared_seen == nil"));
    g_lua.getRef(sandbox);
    g_lua.getField("shared_seen", -1);
    EXPECT_EQ(g_lua.popValue<int>(), 1);
    g_lua.pop(1);
}

TEST_F(LuaStackTest, SourceLocationBeyondTheStackIsEmpty)
{
    // Within the stack: the chunk's short name and the line of the call.
    g_lua.pushCppFunction([](LuaInterface* lua) {
        lua->pushString(lua->sourceLocation(1));
        return 1;
    });
    g_lua.setGlobal("where");
    g_lua.loadChunk("local a = 1\n\n  seen = where()", "=placed.lua");
    g_lua.safeCall(0, 0);
    g_lua.getGlobal("seen");
    EXPECT_EQ(g_lua.popString(), "placed.lua:3");

    EXPECT_EQ(g_lua.sourceLocation(50), ":0");
    g_lua.pushStackFunction(50);
    EXPECT_TRUE(g_lua.isNil(-1));
    g_lua.pop(1);
}

struct SafeCallCase
{
    const char* body;
    int numRets;
    int expected;
    const char* check; // Lua expression over the results r1..rN, "" for none
};

class LuaSafeCallTest : public LuaTest, public ::testing::WithParamInterface<SafeCallCase>
{};

TEST_P(LuaSafeCallTest, PadsOrTrimsResults)
{
    const SafeCallCase& c = GetParam();
    g_lua.pushInteger(99); // the caller's value below stays
    run(fmt::format("return function() {} end", c.body), 1);
    EXPECT_EQ(g_lua.safeCall(0, c.numRets), c.expected);
    EXPECT_EQ(g_lua.stackSize(), c.expected + 1);
    if (c.expected >= 1 && *c.check) {
        EXPECT_EQ(g_lua.toString(2), c.check);
    }
    if (c.numRets == 2 && c.expected == 2 && !*c.check) {
        EXPECT_TRUE(g_lua.isNil(2) && g_lua.isNil(3));
    }
    EXPECT_EQ(g_lua.toInteger(1), 99);
}

INSTANTIATE_TEST_SUITE_P(Cases, LuaSafeCallTest,
                         ::testing::Values(SafeCallCase{"return 'a', 'b', 'c'", 2, 2, "a"}, SafeCallCase{"", 2, 2, ""},
                                           SafeCallCase{"return 'a', 'b', 'c'", -1, 3, "a"},
                                           SafeCallCase{"return 'a'", 0, 0, ""}));

TEST_F(LuaTest, SafeCallErrorLogsAndThrowsWithOneTraceback)
{
    g_lua.pushInteger(5);
    run("return function() error('boom') end", 1);
    try {
        g_lua.safeCall(0, 0);
        FAIL() << "no exception";
    } catch (const LuaException& e) {
        const std::string text = e.what();
        EXPECT_TRUE(text.starts_with("LUA ERROR:\n")) << text;
        EXPECT_NE(text.find("boom"), std::string::npos);
        EXPECT_NE(text.find("stack traceback:"), std::string::npos);
        EXPECT_EQ(text.find("stack traceback:"), text.rfind("stack traceback:"));
    }
    EXPECT_TRUE(logged("Lua exception: "));
    EXPECT_EQ(g_lua.stackSize(), 1) << "only the function is consumed";
}

TEST_F(LuaTest, ErrorThroughANativeFunctionCarriesOneTraceback)
{
    g_lua.registerGlobalFunction("fail", [](LuaInterface*) -> int { throw stdext::exception("native boom"); });
    run("return function() fail() end", 1);
    try {
        g_lua.safeCall(0, 0);
        FAIL();
    } catch (const LuaException& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("C++ call failed: native boom"), std::string::npos) << text;
        EXPECT_EQ(text.find("stack traceback:"), text.rfind("stack traceback:")) << text;
    }
}

struct TableCallCase
{
    const char* handlers;
    const char* expectCalls;
    bool expectHandled;
};

class LuaCallTableTest : public LuaTest, public ::testing::WithParamInterface<TableCallCase>
{};

// Handlers are called in traversal order until one answers true. Array tables keep their order.
TEST_P(LuaCallTableTest, CallsUntilOneAnswersTrue)
{
    const TableCallCase& c = GetParam();
    run(fmt::format("calls = '' handlers = {}", c.handlers));
    g_lua.getGlobal("handlers");
    g_lua.pushString("x");
    EXPECT_EQ(g_lua.callFunctionOrTable(1, 1), 1);
    EXPECT_EQ(g_lua.stackSize(), 1);
    EXPECT_EQ(g_lua.popBoolean(), c.expectHandled);
    EXPECT_EQ(eval<std::string>("calls"), c.expectCalls);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LuaCallTableTest,
    ::testing::Values(
        TableCallCase{"{ function(a) calls = calls .. '1' .. a end, function() calls = calls .. '2' return true end,"
                      "  function() calls = calls .. '3' end }",
                      "1x2", true},
        TableCallCase{"{ function() calls = calls .. '1' end, function() calls = calls .. '2' return false end,"
                      "  function() calls = calls .. '3' end }",
                      "123", false}));

struct BadCallCase
{
    const char* value;
    const char* error;
    const char* line = "Protected lua call failed: "; // the one error line the failure writes
};

class LuaBadCallTest : public LuaTest, public ::testing::WithParamInterface<BadCallCase>
{};

// A failing call logs, leaves exactly the asked-for nils and keeps the caller's values.
TEST_P(LuaBadCallTest, FailsQuietlyAndRestoresTheCallersStack)
{
    const BadCallCase& c = GetParam();
    g_lua.pushString("caller");
    run(fmt::format("return {}", c.value), 1);
    g_lua.pushInteger(1);
    EXPECT_EQ(g_lua.callFunctionOrTable(1, 1), 1);
    ASSERT_EQ(g_lua.stackSize(), 2);
    EXPECT_TRUE(g_lua.isNil(-1));
    EXPECT_EQ(g_lua.toString(1), "caller");
    EXPECT_TRUE(logged(c.line)) << c.value;
    int errors = 0;
    for (const auto& line : g_logger.getHistory())
        errors += line.level == Fw::LogError;
    EXPECT_EQ(errors, 1) << c.value;
    if (*c.error) {
        EXPECT_TRUE(logged(c.error)) << c.value;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LuaBadCallTest,
                         ::testing::Values(BadCallCase{"5", "attempt to call a non function value"},
                                           BadCallCase{"{ 'text' }", "attempt to call a non function"},
                                           BadCallCase{"function() return 1, 2 end",
                                                       "function call didn't return the expected number of results"},
                                           BadCallCase{"{ function() return 1, 2 end }",
                                                       "function call didn't return the expected number of results"},
                                           BadCallCase{"function() error('handler failed') end", "handler failed",
                                                       "Lua exception: "}));

TEST_F(LuaTest, CallingNilLeavesNilsForTheAskedResults)
{
    g_lua.pushNil();
    g_lua.pushInteger(1);
    EXPECT_EQ(g_lua.callFunctionOrTable(1, 2), 2);
    EXPECT_EQ(g_lua.stackSize(), 2);
    g_lua.pushNil();
    EXPECT_EQ(g_lua.callFunctionOrTable(0, -1), 0);
    EXPECT_FALSE(logged("Protected lua call failed"));
}

TEST_F(LuaTest, TracebackSurvivesAReplacedDebugLibrary)
{
    run("debug = 5");
    const std::string text = g_lua.traceback("msg", 0);
    EXPECT_TRUE(text.starts_with("msg")) << text;
}

TEST_F(LuaTest, CollectGarbageIgnoresCallsDuringACollection)
{
    static int nested = 0;
    g_lua.registerGlobalFunction("collect", [](LuaInterface* lua) {
        lua->collectGarbage(); // from a finaliser: returns at once
        ++nested;
        return 0;
    });
    run("local p = newproxy(true) getmetatable(p).__gc = function() collect() end p = nil");
    nested = 0;
    g_lua.collectGarbage();
    EXPECT_EQ(nested, 1);
}

TEST_F(LuaTest, LoadFunctionAndEvaluateExpression)
{
    g_lua.loadFunction("self.v = 1");
    ASSERT_TRUE(g_lua.isFunction(-1));
    g_lua.newTable();
    g_lua.pushValue(-1);
    g_lua.insert(-3); // table, function, table
    g_lua.safeCall(1, 0);
    g_lua.getField("v", -1);
    EXPECT_EQ(g_lua.popValue<int>(), 1);
    g_lua.pop(1);

    g_lua.loadFunction("function(a) return a * 2 end");
    g_lua.pushInteger(4);
    g_lua.safeCall(1, 1);
    EXPECT_EQ(g_lua.popValue<int>(), 8);

    g_lua.loadFunction("");
    EXPECT_TRUE(g_lua.isNil(-1));
    g_lua.pop(1);

    EXPECT_EQ(eval<int>("1 + 2"), 3);
    g_lua.getGlobal("__exp");
    EXPECT_TRUE(g_lua.isNil(-1));
    g_lua.pop(1);
    g_lua.evaluateExpression("");
    EXPECT_TRUE(g_lua.isNil(-1));
    g_lua.pop(1);

    // Code strings are text only: bytecode is refused.
    EXPECT_THROW(g_lua.loadChunk(std::string("\x1bLJ\x02", 4), "=bytes"), LuaException);
    EXPECT_EQ(g_lua.stackSize(), 0);
}

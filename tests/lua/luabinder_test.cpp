// The guards every bound function applies: argument count, cast order and errors, nil objects,
// results.

#include "lua/luabinder.h"
#include "luatestenv.h"

namespace {

class Counter : public LuaObject
{
public:
    int get() const { return value; }
    std::string name() const { return "counter"; }
    Rect area() const { return Rect(1, 2, 3, 4); }
    void bump() { ++value; }
    // Raises an event, then goes on using the object.
    void bumpThroughLua()
    {
        callField("onBump");
        ++value;
    }
    const std::string& label() const { return m_label; }
    bool same(const std::shared_ptr<Counter>& other) const { return other.get() == this; }
    int value = 5;

private:
    std::string m_label = "label";
};

struct Service
{
    int add(int a, int b) { return a + b + offset; }
    int offset = 100;
};

enum class Mode : uint8_t
{
};

class LuaBinderTest : public LuaTest
{
protected:
    void SetUp() override
    {
        LuaTest::SetUp();
        g_lua.registerClass<Counter>("Counter");
        g_lua.bindClassMemberFunction<Counter>("get", &Counter::get);
        g_lua.bindClassMemberFunction<Counter>("name", &Counter::name);
        g_lua.bindClassMemberFunction<Counter>("area", &Counter::area);
        g_lua.bindClassMemberFunction<Counter>("bump", &Counter::bump);
        g_lua.bindClassMemberFunction<Counter>("label", &Counter::label);
        g_lua.bindClassMemberFunction<Counter>("bumpThroughLua", &Counter::bumpThroughLua);
        g_lua.bindClassMemberFunction<Counter>("same", &Counter::same);
    }

    // "ok:<result>" or "err:<message>" of calling the global function with the argument list.
    static std::string call(const std::string& function, const std::string& args)
    {
        return eval<std::string>(fmt::format(
            "(function() local ok, r = pcall({}{}) return (ok and 'ok:' or 'err:') .. tostring(r) end)()", function,
            args.empty() ? "" : ", " + args));
    }
};

TEST_F(LuaBinderTest, ArgumentsArePaddedWithNilOrDropped)
{
    g_lua.bindGlobalFunction("join", [](int a, const std::string& b) { return fmt::format("{}|{}", a, b); });
    EXPECT_EQ(call("join", "1"), "ok:1|");
    EXPECT_EQ(call("join", "1, 'x', 'extra'"), "ok:1|x");
    EXPECT_EQ(call("join", ""), "ok:0|");
}

TEST_F(LuaBinderTest, ArgumentsAreCastLastFirst)
{
    g_lua.bindGlobalFunction("two", [](int, Point) { return 0; });
    const std::string error = call("two", "'x', true");
    EXPECT_NE(error.find("C++ call failed: LUA ERROR: attempt to cast a 'boolean' lua value to 'TPoint<int>'"),
              std::string::npos)
        << error;
    EXPECT_NE(call("two", "'x', '1 2'").find("attempt to cast a 'string' lua value to 'int'"), std::string::npos);
}

TEST_F(LuaBinderTest, MemberCallOnNilIsSkippedWithDefaultResult)
{
    const struct
    {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"Counter.get(nil)", "0"},
        {"Counter.name(nil)", ""},
        {"select('#', Counter.bump(nil))", "0"},
        {"select('#', Counter.get(nil))", "1"},
        {"Counter.area(nil).width", "0"},
        {"Counter.getClassName(nil)", ""},
    };
    for (const auto& c : cases) {
        g_logger.clearHistory();
        EXPECT_EQ(eval<std::string>(c.expression), c.expected) << c.expression;
        EXPECT_EQ(loggedCount("Lua warning: member function call skipped because the passed object is nil"), 1)
            << c.expression;
    }
}

TEST_F(LuaBinderTest, MemberCallOnTheWrongValueIsACastError)
{
    const std::string error = call("LuaObject.getClassName", "5");
    EXPECT_NE(error.find("attempt to cast a 'number' lua value to 'std::shared_ptr<LuaObject>'"), std::string::npos)
        << error;
}

TEST_F(LuaBinderTest, MembersOfLiveObjects)
{
    auto counter = std::make_shared<Counter>();
    luavalue_push(counter);
    g_lua.setGlobal("c");
    run("c:bump() c:bump()");
    EXPECT_EQ(counter->value, 7);
    EXPECT_EQ(eval<int>("c:get()"), 7);
    EXPECT_EQ(eval<int>("c:area().height"), 4);
    EXPECT_EQ(eval<int>("select('#', c:bump())"), 0);
    EXPECT_EQ(eval<std::string>("c:label()"), "label");
    EXPECT_TRUE(eval<bool>("c:same(c)"));
    EXPECT_FALSE(eval<bool>("c:same(nil)"));
}

// A script that finalises the object by hand in the middle of a member call must not free it
// under the running member.
TEST_F(LuaBinderTest, ObjectOutlivesAHandFinalisationDuringItsCall)
{
    auto counter = std::make_shared<Counter>();
    const std::weak_ptr<Counter> weak = counter;
    luavalue_push(counter);
    g_lua.setGlobal("c");
    counter.reset();
    run("function c.onBump(self) Counter_mt.__gc(self) Counter_mt.__gc(c) c = nil end c:bumpThroughLua()");
    g_lua.collectGarbage();
    EXPECT_TRUE(weak.expired());
}

TEST_F(LuaBinderTest, ResultsAreCounted)
{
    g_lua.bindGlobalFunction("pair", [] { return std::make_tuple(1, std::string("two"), true); });
    g_lua.bindGlobalFunction("nothing", [](int) {});
    g_lua.bindGlobalFunction("rect", [] { return Rect(); });
    EXPECT_EQ(eval<int>("select('#', pair())"), 3);
    EXPECT_EQ(eval<std::string>("select(2, pair())"), "two");
    EXPECT_EQ(eval<int>("select('#', nothing(1))"), 0);
    EXPECT_TRUE(eval<bool>("type(rect()) == 'table' and rect().width == 0 and rect().height == 0"));
}

TEST_F(LuaBinderTest, StringsAreBinarySafe)
{
    g_lua.bindGlobalFunction("len", [](const std::string& s) { return static_cast<int>(s.size()); });
    g_lua.bindGlobalFunction("viewLen", [](std::string_view s) { return static_cast<int>(s.size()); });
    g_lua.bindGlobalFunction("echo", [](const std::string& s) { return s; });
    EXPECT_EQ(eval<int>("len('a\\0b\\0')"), 4);
    EXPECT_EQ(eval<int>("viewLen('a\\0b')"), 3);
    EXPECT_EQ(eval<int>("#echo('x\\0y')"), 3);
}

TEST_F(LuaBinderTest, NumberCastsOfArguments)
{
    g_lua.bindGlobalFunction("u64", [](uint64_t v) { return std::to_string(v); });
    g_lua.bindGlobalFunction("u8", [](uint8_t v) { return static_cast<int>(v); });
    g_lua.bindGlobalFunction("mode", [](Mode m) { return static_cast<int>(m); });
    g_lua.bindGlobalFunction("i16", [](int16_t v) { return static_cast<int>(v); });

    const struct
    {
        const char* function;
        const char* args;
        const char* expected; // "err" for a cast error
    } cases[] = {
        {"u64", "2^53", "ok:9007199254740992"},
        {"u64", "0", "ok:0"},
        {"u64", "2^53 + 2", "err"},
        {"u64", "-1", "err"},
        {"u64", "1.5", "err"},
        {"u64", "1/0", "err"},
        {"u64", "'x'", "err"},
        {"u8", "300", "ok:44"},
        {"u8", "-1", "ok:255"},
        {"mode", "300", "ok:44"},
        {"i16", "70000", "ok:4464"},
        {"u8", "'12abc'", "err"},
    };
    for (const auto& c : cases) {
        const std::string result = call(c.function, c.args);
        if (std::string_view(c.expected) == "err")
            EXPECT_NE(result.find("err:C++ call failed: LUA ERROR: attempt to cast a"), std::string::npos)
                << c.function << "(" << c.args << ") gave " << result;
        else
            EXPECT_EQ(result, c.expected) << c.function << "(" << c.args << ")";
    }
}

TEST_F(LuaBinderTest, SingletonsAndPlainFunctions)
{
    static Service service;
    g_lua.registerSingletonClass("g_service");
    g_lua.bindSingletonFunction("g_service", "add", &Service::add, &service);
    g_lua.bindSingletonFunction("g_service", "twice", +[](int v) { return v * 2; });
    EXPECT_EQ(eval<int>("g_service.add(1, 2)"), 103);
    EXPECT_EQ(eval<int>("g_service.twice(4)"), 8);

    // A function already in the engine's own form is stored unchanged: it sees the raw stack.
    g_lua.registerGlobalFunction("raw", luabinder::bind_fun([](LuaInterface* lua) {
        lua->pushInteger(lua->stackSize());
        return 1;
    }));
    EXPECT_EQ(eval<int>("raw(1, 2, 3)"), 3);
}

TEST_F(LuaBinderTest, TypedFunctionFormsShareTheGuards)
{
    auto member = luabinder::make_mem_func(&Counter::get);
    g_logger.clearHistory();
    EXPECT_EQ(member(nullptr), 0);
    EXPECT_TRUE(logged("member function call skipped"));
    auto counter = std::make_shared<Counter>();
    EXPECT_EQ(member(counter), 5);

    Service service;
    auto single = luabinder::make_mem_func_singleton(&Service::add, &service);
    EXPECT_EQ(single(1, 1), 102);

    g_lua.registerGlobalFunction("typed", luabinder::bind_fun_specializer(std::function<int(int)>([](int v) { return -v; })));
    EXPECT_EQ(eval<int>("typed(3)"), -3);
}

TEST_F(LuaBinderTest, LuaFunctionsBecomeWeakCallbacks)
{
    static std::function<int(int)> stored;
    g_lua.bindGlobalFunction("store", [](std::function<int(int)> f) { stored = std::move(f); });
    run("local f = function(v) return v + 1 end store(f) keep = f");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored(1), 2);
    EXPECT_EQ(g_lua.stackSize(), 0);

    run("store(nil)");
    EXPECT_FALSE(stored);

    run("store(function(v) error('cb failed') end)");
    g_logger.clearHistory();
    EXPECT_EQ(stored(1), 0);
    EXPECT_TRUE(logged("Lua function callback failed: "));

    // The callable does not keep the function alive.
    run("store(function(v) return v end)");
    g_lua.collectGarbage();
    g_logger.clearHistory();
    EXPECT_EQ(stored(9), 0);
    EXPECT_TRUE(logged("attempt to call an expired lua function"));
    EXPECT_EQ(g_lua.stackSize(), 0);
    stored = nullptr;

    EXPECT_NE(call("store", "5").find("attempt to cast a 'number' lua value"), std::string::npos);
}

} // namespace

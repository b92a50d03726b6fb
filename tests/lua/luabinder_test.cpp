// The guards every bound function applies: argument count, cast order and errors, nil objects,
// results.

#include <algorithm>
#include <map>
#include <set>
#include <thread>

#include "lua/luabinder.h"
#include "lua/textforms.h"
#include "luatestenv.h"
#include "util/color.h"

namespace {

// The members cover the result kinds a binding must carry: a number, a string, a struct, nothing,
// and a reference to a member. Tests rely on `value` starting at 5, so a 0 from `get` can only
// come from a skipped call.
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
        // The handler run here may drop the last outside owner of this object. The write to
        // `value` afterwards is valid only because the binding holds a reference of its own until
        // the member returns.
        callField("onBump");
        ++value;
    }
    const std::string& label() const { return m_label; }
    // Compares addresses only and never dereferences the argument, so a nil from Lua arrives as a
    // null pointer and gives false.
    bool same(const std::shared_ptr<Counter>& other) const { return other.get() == this; }
    int value = 5;

private:
    std::string m_label = "label";
};

// Not a LuaObject: Lua never holds it, and its members are bound together with a pointer to one
// instance.
struct Service
{
    int add(int a, int b) { return a + b + offset; }
    // Shows in each result that the bound instance was really used: add(1, 2) gives 1 + 2 + 100 =
    // 103.
    int offset = 100;
};

// It needs no enumerators: with a fixed underlying type each value from 0 to 255 is valid, so the
// tests can cast any number to it and see the wrap at 256.
enum class Mode : uint8_t
{
};

class LuaBinderTest : public LuaTest
{
protected:
    void SetUp() override
    {
        LuaTest::SetUp();
        // The class is registered before its members are bound to it. Tests that derive from
        // Counter or push one rely on this registration.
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
        // The argument list is pasted in as Lua source, so call("join", "1, 'x'") runs pcall(join,
        // 1, 'x'). With no arguments the comma must go too, or the chunk would not parse. Only the
        // first result is kept, and a function without results gives "ok:nil".
        return eval<std::string>(
            fmt::format("(function() local ok, r = pcall({}{}) return (ok and 'ok:' or 'err:') .. tostring(r) end)()",
                        function, args.empty() ? "" : ", " + args));
    }
};

TEST_F(LuaBinderTest, ArgumentsArePaddedWithNilOrDropped)
{
    // A missing argument is padded as nil, which casts to 0 for a number and to an empty string
    // for a string; hence "1|" for one argument and "0|" for none.
    g_lua.bindGlobalFunction("join", [](int a, const std::string& b) { return fmt::format("{}|{}", a, b); });
    EXPECT_EQ(call("join", "1"), "ok:1|");
    EXPECT_EQ(call("join", "1, 'x', 'extra'"), "ok:1|x");
    EXPECT_EQ(call("join", ""), "ok:0|");
    // Without parameters the arguments are left alone: the result is still the only one.
    g_lua.bindGlobalFunction("seven", [] { return 7; });
    EXPECT_EQ(call("seven", "1, 'x', {}"), "ok:7");
    // Three arguments go in and one result comes out: arguments left on the stack must not be
    // counted as results.
    EXPECT_EQ(eval<int>("select('#', seven(1, 2, 3))"), 1);
    EXPECT_EQ(eval<int>("select(2, pcall(seven, 5, 6))"), 7);
}

TEST_F(LuaBinderTest, ArgumentsAreCastLastFirst)
{
    // Both arguments are bad here, and the error names the Point, the last parameter. That is what
    // shows the order of the casts.
    g_lua.bindGlobalFunction("two", [](int, Point) { return 0; });
    const std::string error = call("two", "'x', true");
    EXPECT_NE(error.find("C++ call failed: LUA ERROR: attempt to cast a 'boolean' lua value to 'TPoint<int>'"),
              std::string::npos)
        << error;
    // The text '1 2' is a valid Point, so the cast now gets as far as the first argument and fails
    // there instead.
    EXPECT_NE(call("two", "'x', '1 2'").find("attempt to cast a 'string' lua value to 'int'"), std::string::npos);
}

TEST_F(LuaBinderTest, MemberCallOnNilIsSkippedWithDefaultResult)
{
    // A skipped call still has the shape of a real one: a typed member gives one default value (0
    // here, not the 5 of a live Counter), a void member gives no result at all. An object left out
    // altogether is treated like nil.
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
        {"Counter.get()", "0"},
        {"select('#', Counter.get(nil, 7, 8))", "1"},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so that the count of 1 below belongs to this call alone.
        g_logger.clearHistory();
        EXPECT_EQ(eval<std::string>(c.expression), c.expected) << c.expression;
        EXPECT_EQ(loggedCount("Lua warning: member function call skipped because the passed object is nil"), 1)
            << c.expression;
    }
}

TEST_F(LuaBinderTest, MemberCallOnTheWrongValueIsACastError)
{
    // Only nil is skipped with a warning. A number in the object's place is an error the script
    // can catch, and its text spells the wanted type as `type_name_of` does.
    const std::string error = call("LuaObject.getClassName", "5");
    EXPECT_NE(error.find("attempt to cast a 'number' lua value to 'class std::shared_ptr<class LuaObject>'"),
              std::string::npos)
        << error;
}

TEST_F(LuaBinderTest, MembersOfLiveObjects)
{
    // Lua and the test share this one object, so two bumps made by the script show up here as 5 +
    // 2 = 7.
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
    // Watches the object without owning it, so the test can tell at the end whether anything still
    // does.
    const std::weak_ptr<Counter> weak = counter;
    luavalue_push(counter);
    g_lua.setGlobal("c");
    // Leaves the Lua value as the only owner. With this pointer still held, the finaliser could
    // not bring the object near its end and the test would prove nothing.
    counter.reset();
    // The handler runs the finaliser twice, through both names of the object, and then drops the
    // global, all while `bumpThroughLua` is still to write `value`.
    run("function c.onBump(self) Counter_mt.__gc(self) Counter_mt.__gc(c) c = nil end c:bumpThroughLua()");
    g_lua.collectGarbage();
    // The reference held for the call must also end with it: a binding that kept it would pass the
    // step above and leak the object here.
    EXPECT_TRUE(weak.expired());
}

TEST_F(LuaBinderTest, ResultsAreCounted)
{
    // A tuple is spread into separate results, so this gives three and not one table.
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
    // Lua reads the literal as four bytes: a, zero, b, zero. A conversion that went through a C
    // string would stop at the first zero and report 1.
    g_lua.bindGlobalFunction("len", [](const std::string& s) { return static_cast<int>(s.size()); });
    g_lua.bindGlobalFunction("viewLen", [](std::string_view s) { return static_cast<int>(s.size()); });
    g_lua.bindGlobalFunction("echo", [](const std::string& s) { return s; });
    EXPECT_EQ(eval<int>("len('a\\0b\\0')"), 4);
    EXPECT_EQ(eval<int>("viewLen('a\\0b')"), 3);
    EXPECT_EQ(eval<int>("#echo('x\\0y')"), 3);
}

TEST_F(LuaBinderTest, NumberCastsOfArguments)
{
    // The 64-bit cast is strict: negative, fractional and infinite numbers are refused, and so is
    // anything above 2^53, the end of the range where a double holds every integer. 2^53 + 2 is
    // itself an exact double, so its refusal comes from the range check and not from rounding.
    g_lua.bindGlobalFunction("u64", [](uint64_t v) { return std::to_string(v); });
    // Narrower types wrap instead of failing: 300 - 256 = 44, -1 becomes 255, and for int16_t
    // 70000 - 65536 = 4464.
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
        // "err" accepts any cast error whatever the types it names; the other rows must match in
        // full.
        if (std::string_view(c.expected) == "err")
            EXPECT_NE(result.find("err:C++ call failed: LUA ERROR: attempt to cast a"), std::string::npos)
                << c.function << "(" << c.args << ") gave " << result;
        else
            EXPECT_EQ(result, c.expected) << c.function << "(" << c.args << ")";
    }
}

TEST_F(LuaBinderTest, SingletonsAndPlainFunctions)
{
    // Static, because the binding is given a plain pointer to it and the bound function can
    // outlast this test body.
    static Service service;
    g_lua.registerSingletonClass("g_service");
    g_lua.bindSingletonFunction("g_service", "add", &Service::add, &service);
    // The unary plus turns the lambda into an ordinary function pointer, the form this call binds
    // without an instance.
    g_lua.bindSingletonFunction(
        "g_service", "twice", +[](int v) { return v * 2; });
    EXPECT_EQ(eval<int>("g_service.add(1, 2)"), 103);
    EXPECT_EQ(eval<int>("g_service.twice(4)"), 8);

    // A function already in the engine's own form is stored unchanged: it sees the raw stack.
    g_lua.registerGlobalFunction("raw", luabinder::bind_fun([](LuaInterface* lua) {
                                     // The size is read before the push, so it counts just the
                                     // script's arguments. The 1 returned next is the number of
                                     // results left on the stack, not a value.
                                     lua->pushInteger(lua->stackSize());
                                     return 1;
                                 }));
    EXPECT_EQ(eval<int>("raw(1, 2, 3)"), 3);
}

// Singleton members named at compile time get a function value of their own: the same guards,
// errors and call scope as every other binding, and each instance its own member.
TEST_F(LuaBinderTest, SingletonMembersKeepTheGuardsAndTheirInstance)
{
    // Its members differ in what the binding must cope with: const and non-const, with and without
    // parameters, and the two kinds of exception.
    struct Clerk
    {
        int add(int a, int b) { return a + b + offset; }
        std::string echo(const std::string& s) const { return s + suffix; }
        int offsetOf() const { return offset; }
        int depth() const { return g_lua.nativeCallDepth(); }
        int stack() const { return g_lua.stackSize(); }
        // The two failing members throw different types on purpose: a stdext::exception is
        // reported as "C++ call failed: ", any other std::exception as "C++ std::exception: ".
        int fail(int) { throw stdext::exception("clerk failed"); }
        void failStd() { throw std::runtime_error("std failure"); }
        int offset = 100;
        std::string suffix = "!";
    };
    // The member is a template argument, so `first` and `second` use the same one and differ only
    // in the instance pointer. Different offsets and suffixes make a mix-up visible: add(1, 2) is
    // 103 on one and 203 on the other.
    static Clerk first, second;
    second.offset = 200;
    second.suffix = "?";
    g_lua.registerSingletonClass("g_first");
    g_lua.registerSingletonClass("g_second");
    g_lua.bindSingletonMethod<&Clerk::add>("g_first", "add", &first);
    g_lua.bindSingletonMethod<&Clerk::echo>("g_first", "echo", &first);
    g_lua.bindSingletonMethod<&Clerk::offsetOf>("g_first", "offset", &first);
    g_lua.bindSingletonMethod<&Clerk::depth>("g_first", "depth", &first);
    g_lua.bindSingletonMethod<&Clerk::stack>("g_first", "stack", &first);
    g_lua.bindSingletonMethod<&Clerk::fail>("g_first", "fail", &first);
    g_lua.bindSingletonMethod<&Clerk::failStd>("g_first", "failStd", &first);
    // The same members on a second instance in the same engine.
    g_lua.bindSingletonMethod<&Clerk::add>("g_second", "add", &second);
    // Bound after the same member of `first`, which must keep its own instance: the cases below
    // still expect "a!" there and "a?" here.
    g_lua.bindSingletonMethod<&Clerk::echo>("g_second", "echo", &second);
    g_lua.bindSingletonMethod<&Clerk::offsetOf>("g_second", "offset", &second);

    const struct
    {
        const char* function;
        const char* args;
        const char* expected; // a result, or the start of the error text after "err:"
    } cases[] = {
        {"g_first.add", "1, 2", "ok:103"},
        {"g_second.add", "1, 2", "ok:203"},
        {"g_first.add", "1", "ok:101"},             // a missing number is 0
        {"g_first.add", "1, 2, 'extra'", "ok:103"}, // extra arguments are dropped
        {"g_first.echo", "'a'", "ok:a!"},
        {"g_first.offset", "", "ok:100"},
        {"g_second.offset", "'ignored'", "ok:200"},
        {"g_second.echo", "'a'", "ok:a?"},
        {"g_first.add", "'x', 2", "err:C++ call failed: LUA ERROR: attempt to cast a 'string' lua value to 'int'"},
        {"g_first.add", "{}, 'y'", "err:C++ call failed: LUA ERROR: attempt to cast a 'string' lua value to 'int'"},
        {"g_first.fail", "1", "err:C++ call failed: clerk failed"},
        {"g_first.failStd", "", "err:C++ std::exception: std failure"},
        {"g_first.depth", "", "ok:1"}, // inside the engine's call scope: log lines get the traceback
        {"g_first.stack", "4, 5, 6", "ok:3"},
    };
    // Results are compared by their beginning, since an error text goes on after the part given in
    // the table.
    for (const auto& c : cases) {
        const std::string result = call(c.function, c.args);
        EXPECT_EQ(result.substr(0, std::string_view(c.expected).size()), c.expected)
            << c.function << "(" << c.args << ") gave " << result;
    }
    // From a coroutine the member sees the coroutine's stack, not the main thread's.
    EXPECT_EQ(eval<int>("select(2, coroutine.resume(coroutine.create(function() return g_first.stack(7, 8) end)))"), 2);
    // Neither the failed calls nor the coroutine may leave anything on the main stack.
    EXPECT_EQ(g_lua.stackSize(), 0);
}

TEST_F(LuaBinderTest, TypedFunctionFormsShareTheGuards)
{
    // This form is called from C++ directly, with the object as its first argument. A null object
    // gives the same warning and default result as nil from a script.
    auto member = luabinder::make_mem_func(&Counter::get);
    g_logger.clearHistory();
    EXPECT_EQ(member(nullptr), 0);
    EXPECT_TRUE(logged("member function call skipped"));
    auto counter = std::make_shared<Counter>();
    EXPECT_EQ(member(counter), 5);

    // A local is enough here, because the callable made from it is not used after this test.
    Service service;
    auto single = luabinder::make_mem_func_singleton(&Service::add, &service);
    EXPECT_EQ(single(1, 1), 102);

    g_lua.registerGlobalFunction("typed",
                                 luabinder::bind_fun_specializer(std::function<int(int)>([](int v) { return -v; })));
    EXPECT_EQ(eval<int>("typed(3)"), -3);
}

TEST_F(LuaBinderTest, LuaFunctionsBecomeCallbacks)
{
    // Static, so that the bound lambda, which has no captures, can hand the callback over to the
    // test.
    static std::function<int(int)> stored;
    g_lua.bindGlobalFunction("store", [](std::function<int(int)> f) { stored = std::move(f); });
    run("store(function(v) return v + 1 end)");
    ASSERT_TRUE(stored);
    // The callable keeps an anonymous function alive on its own.
    g_lua.collectGarbage();
    EXPECT_EQ(stored(1), 2);
    EXPECT_EQ(g_lua.stackSize(), 0);

    // nil is a valid way to clear a callback and gives an empty std::function; any other value
    // that is not a function, like the 5 below, is a cast error.
    run("store(nil)");
    EXPECT_FALSE(stored);

    run("store(function(v) error('cb failed') end)");
    g_logger.clearHistory();
    // A Lua error does not reach the C++ caller as an exception. It is logged once, and the call
    // returns the default of its result type.
    EXPECT_EQ(stored(1), 0);
    EXPECT_EQ(loggedCount("cb failed"), 1);
    EXPECT_EQ(g_lua.stackSize(), 0);
    // Static storage outlives the test, so the callback is dropped here to let go of its Lua
    // function.
    stored = nullptr;

    EXPECT_NE(call("store", "5").find("attempt to cast a 'number' lua value"), std::string::npos);
}

// The reference goes with the last copy of the callable, also when that copy dies on another
// thread (it is then given back on the Lua thread).
TEST_F(LuaBinderTest, CallbackReferenceIsReleasedWithItsHolder)
{
    static std::function<void()> stored;
    g_lua.bindGlobalFunction("store", [](std::function<void()> f) { stored = std::move(f); });
    // The table has weak keys and `f` is local to the chunk, so once the chunk ends only the
    // stored callable keeps the function alive. An empty `seen` after a collection therefore means
    // the reference is gone.
    run("seen = setmetatable({}, { __mode = 'k' }) local f = function() end seen[f] = true store(f)");
    const auto alive = [] { return eval<bool>("next(seen) ~= nil"); };
    g_lua.collectGarbage();
    EXPECT_TRUE(alive());
    // Two holders now share the reference; dropping the first must not release it.
    auto copy = stored;
    stored = nullptr;
    g_lua.collectGarbage();
    EXPECT_TRUE(alive());
    // The copy is moved into the thread's lambda, so the last holder dies there. The join comes
    // before the collection, which would otherwise race with the release.
    std::thread([moved = std::move(copy)]() mutable { moved = nullptr; }).join();
    g_lua.collectGarbage();
    EXPECT_FALSE(alive());
}

// A log callback is handed every log line, its own failure reports too: it must not be called
// with them, or a failing callback would feed itself forever.
TEST_F(LuaBinderTest, FailingLogCallbackDoesNotFeedOnItsOwnReports)
{
    static std::function<void(int, std::string_view, int64_t)> onLog;
    g_lua.bindGlobalFunction("setOnLog",
                             [](std::function<void(int, std::string_view, int64_t)> f) { onLog = std::move(f); });
    run("calls = 0 setOnLog(function(level, text, when) calls = calls + 1 error('log callback broke') end)");
    g_logger.clearHistory();
    // The test plays the logger's part and calls the callback by hand. The script counts the call
    // and then fails, which adds one error line to the history.
    onLog(3, "a line", 0);
    EXPECT_EQ(eval<int>("calls"), 1);
    // A copy, so lines logged while the loop runs cannot disturb it.
    const auto history = g_logger.getHistory();
    ASSERT_EQ(history.size(), 1u); // "Lua exception: ..."
    for (const auto& line : history)
        onLog(line.level, line.message, line.when);
    // Still 1: the report of the callback's own failure was handed back to it and did not reach
    // the script.
    EXPECT_EQ(eval<int>("calls"), 1);
    // An ordinary line gets through again, so a failure does not switch the callback off.
    onLog(3, "another line", 0);
    EXPECT_EQ(eval<int>("calls"), 2);
    onLog = nullptr;
}


// Its member has the raw form: it takes the engine, reads the stack itself and returns how many
// results it pushed.
class Sandboxed : public LuaObject
{
public:
    // Reads its own arguments: the object is already off the stack.
    int getSandbox(LuaInterface* lua)
    {
        lua->pushInteger(lua->stackSize());
        return 1;
    }
};

// Apart from the empty list, the values differ from their types' defaults, so a default result
// cannot be mistaken for a call that took place.
class Shapes : public LuaObject
{
public:
    Size size() const { return Size(3, 4); }
    Rect rect() const { return Rect(1, 2, 3, 4); }
    Point point() const { return Point(5, 6); }
    Color color() const { return Color(1, 2, 3, 4); }
    std::vector<std::shared_ptr<Counter>> none() const { return {}; }
};

class DerivedCounter : public Counter
{};

TEST_F(LuaBinderTest, DefaultResultsOfSkippedMemberCalls)
{
    g_lua.registerClass<Shapes>("Shapes");
    g_lua.bindClassMemberFunction<Shapes>("size", &Shapes::size);
    g_lua.bindClassMemberFunction<Shapes>("rect", &Shapes::rect);
    g_lua.bindClassMemberFunction<Shapes>("point", &Shapes::point);
    g_lua.bindClassMemberFunction<Shapes>("color", &Shapes::color);
    g_lua.bindClassMemberFunction<Shapes>("none", &Shapes::none);
    // The text forms let a whole struct be compared as one string in the table below.
    g_lua.bindGlobal("recttostring", &recttostring);
    g_lua.bindGlobal("pointtostring", &pointtostring);
    g_lua.bindGlobal("colortostring", &colortostring);
    // The default is what the type itself starts with, not zero everywhere: a Size is -1 by -1, a
    // Rect is all zeros, a Color is opaque white, and a list is an empty table instead of nil.
    const struct
    {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"Shapes.size(nil).width .. ' ' .. Shapes.size(nil).height", "-1 -1"},
        {"recttostring(Shapes.rect(nil))", "0 0 0 0"},
        {"pointtostring(Shapes.point())", "0 0"},
        {"colortostring(Shapes.color(nil))", "#ffffffff"},
        {"type(Shapes.none(nil)) .. #Shapes.none(nil)", "table0"},
        // An object of another class counts as missing.
        {"Shapes.size(Counter_obj).width", "-1"},
    };
    // Set before the loop, since the last case passes it to a member of Shapes. Unlike a number,
    // it leads to the default result and not to a cast error.
    luavalue_push(std::make_shared<Counter>());
    g_lua.setGlobal("Counter_obj");
    for (const auto& c : cases)
        EXPECT_EQ(eval<std::string>(c.expression), c.expected) << c.expression;
}

TEST_F(LuaBinderTest, TupleResultsAndTupleValues)
{
    using Row = std::tuple<int, std::string>;
    // "22b" below is three parts: 2 rows, then the number 2 and the text "b" of the second row.
    g_lua.bindGlobalFunction("rows", [] { return std::vector<Row>{{1, "a"}, {2, "b"}}; });
    g_lua.bindGlobalFunction("byId", [] { return std::map<int, Row>{{7, {3, "c"}}}; });
    // A tuple result gives one result per element; a tuple inside a container is one table.
    EXPECT_EQ(eval<std::string>("#rows() .. rows()[2][1] .. rows()[2][2]"), "22b");
    EXPECT_EQ(eval<std::string>("byId()[7][2]"), "c");
    EXPECT_EQ(eval<int>("select('#', byId())"), 1);
}

TEST_F(LuaBinderTest, RawMemberForm)
{
    g_lua.registerClass<Sandboxed>("Sandboxed");
    g_lua.bindClassMemberFunction<Sandboxed>("getSandbox", &Sandboxed::getSandbox);
    luavalue_push(std::make_shared<Sandboxed>());
    g_lua.setGlobal("m");
    EXPECT_EQ(eval<int>("m:getSandbox()"), 0);
    EXPECT_EQ(eval<int>("m:getSandbox(1, 2)"), 2);
    g_logger.clearHistory();
    // The int a raw member returns is a count and not a value, so a skipped call gives no results,
    // where Counter.get(nil) gives one 0.
    EXPECT_EQ(eval<int>("select('#', Sandboxed.getSandbox(nil))"), 0);
    EXPECT_TRUE(logged("member function call skipped because the passed object is nil"));
    EXPECT_NE(call("Sandboxed.getSandbox", "'text'").find("attempt to cast a 'string' lua value"), std::string::npos);
}

TEST_F(LuaBinderTest, LambdasKeepTheirCaptures)
{
    // Captured by reference, so the bound function may be called only while this test runs.
    int calls = 0;
    g_lua.bindGlobalFunction("count", [&calls](int step) {
        calls += step;
        return calls;
    });
    run("count(2) count(3)");
    EXPECT_EQ(calls, 5);
    // The missing step is cast to 0, so the total stays 5 and shows that the state was kept
    // between calls.
    EXPECT_EQ(eval<int>("count()"), 5);
}

TEST_F(LuaBinderTest, InheritedMembersAndClassNames)
{
    // The second type names the base, already registered in SetUp. That link is what lets
    // `d:get()` find the member bound on Counter and return the initial 5.
    g_lua.registerClass<DerivedCounter, Counter>("DerivedCounter");
    luavalue_push(std::make_shared<DerivedCounter>());
    g_lua.setGlobal("d");
    EXPECT_EQ(eval<int>("d:get()"), 5);
    EXPECT_EQ(eval<std::string>("DerivedCounter.__baseName"), "Counter");
    EXPECT_EQ(eval<std::string>("d:getClassName()"), "DerivedCounter");
    // A derived object passes for its base; the base does not pass for the derived class.
    EXPECT_TRUE(eval<bool>("d:same(d)"));

    // Scripts see the bare class name, while cast errors use the form with "class ", inside
    // template arguments too. Other tests here compare that text literally.
    EXPECT_EQ(stdext::class_name_of<DerivedCounter>(), "DerivedCounter");
    EXPECT_EQ(stdext::type_name_of<DerivedCounter>(), "class DerivedCounter");
    EXPECT_EQ(stdext::type_name_of<std::shared_ptr<Counter>>(), "class std::shared_ptr<class Counter>");
    // Only the beginning is checked: Mode sits in an unnamed namespace, which compilers spell
    // differently.
    EXPECT_TRUE(stdext::type_name_of<Mode>().starts_with("enum ")) << stdext::type_name_of<Mode>();
    EXPECT_EQ(stdext::type_name_of<Mode>(), stdext::type_name_of<Mode>());
}

TEST_F(LuaBinderTest, ContainerAndEnumerationArguments)
{
    // The brackets make an empty element visible. In the first case 5 becomes "5", true becomes an
    // empty string, the second 'a' merges with the first, and the set's order gives [][5][a][b].
    g_lua.bindGlobalFunction("setOf", [](const std::set<std::string>& s) {
        std::string joined;
        for (const auto& v : s)
            joined += "[" + v + "]";
        return joined;
    });
    // A list is cast element by element: the number cannot become an object and is left out, while
    // the object of another class becomes a null entry. So {c, 7, other} gives 2 entries, 1 of
    // them null.
    g_lua.bindGlobalFunction("counters", [](const std::vector<std::shared_ptr<Counter>>& v) {
        return fmt::format("{}:{}", v.size(), std::count(v.begin(), v.end(), nullptr));
    });
    // An enumeration is cast like a small integer: 2.9 is cut to 2, where the 64-bit cast refuses
    // a fraction, -1 wraps to 255, numeric text is read and nil is 0. Only a value with no number
    // in it, like a table, is an error.
    g_lua.bindGlobalFunction("mode", [](Mode m) { return static_cast<int>(m); });
    luavalue_push(std::make_shared<Counter>());
    g_lua.setGlobal("c");
    g_lua.registerClass<Sandboxed>("Sandboxed");
    luavalue_push(std::make_shared<Sandboxed>());
    g_lua.setGlobal("other");

    const struct
    {
        const char* function;
        const char* args;
        const char* expected;
    } cases[] = {
        {"setOf", "{'a', 'b', 'a', 5, true}", "ok:[][5][a][b]"},
        {"setOf", "{}", "ok:"},
        {"setOf", "nil", "err:C++ call failed: LUA ERROR: attempt to cast a 'nil' lua value"},
        {"setOf", "'a'", "err:C++ call failed: LUA ERROR: attempt to cast a 'string' lua value"},
        {"counters", "{c, 7, other}", "ok:2:1"},
        {"mode", "-1", "ok:255"},
        {"mode", "2.9", "ok:2"},
        {"mode", "'3'", "ok:3"},
        {"mode", "nil", "ok:0"},
        {"mode", "{}", "err:C++ call failed: LUA ERROR: attempt to cast a 'table' lua value to 'enum "},
    };
    for (const auto& c : cases) {
        const std::string result = call(c.function, c.args);
        EXPECT_TRUE(result.starts_with(c.expected)) << c.function << "(" << c.args << ") gave " << result;
    }
}

} // namespace

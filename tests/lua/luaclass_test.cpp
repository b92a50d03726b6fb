// Class registration, object userdata and their metamethods, native functions and their errors.

#include <stdexcept>


#include <lua.hpp>

#include "lua/luabinder.h"
#include "luatestenv.h"

namespace {

class Widget : public LuaObject
{
public:
    int getValue() const { return m_value; }
    void setValue(int v) { m_value = v; }
    int getSize() const { return 40; }

private:
    int m_value = 7;
};

class Button : public Widget
{
public:
    void click() { ++clicks; }
    int clicks = 0;
};

class Unbound : public Button
{};

// Never registered with the engine.
class Stray : public Widget
{};

class LuaClassTest : public LuaTest
{
protected:
    void SetUp() override
    {
        LuaTest::SetUp();
        g_lua.registerClass<Widget>("Widget");
        g_lua.registerClass<Button, Widget>("Button");
        g_lua.registerClass<Unbound, Button>("Unbound");
        g_lua.bindClassMemberFunction<Widget>("getValue", &Widget::getValue);
        g_lua.bindClassMemberField<Widget>("value", &Widget::getValue, &Widget::setValue);
        g_lua.bindClassMemberGetter<Widget>("size", &Widget::getSize);
        g_lua.bindClassMemberFunction<Button>("click", &Button::click);
        g_lua.bindClassStaticFunction<Button>("create", [] { return std::make_shared<Button>(); });
    }

    template<typename T>
    static void setGlobal(const char* name, const std::shared_ptr<T>& object)
    {
        luavalue_push(object);
        g_lua.setGlobal(name);
    }
};

TEST_F(LuaClassTest, DerivedObjectAnswersBaseMembers)
{
    auto button = std::make_shared<Button>();
    setGlobal("b", button);
    EXPECT_EQ(eval<int>("b:getValue()"), 7);
    EXPECT_EQ(eval<int>("b.value"), 7);
    EXPECT_EQ(eval<int>("b.size"), 40);
    EXPECT_EQ(eval<std::string>("b:getClassName()"), "Button");
    EXPECT_EQ(eval<std::string>("Button.create():getClassName()"), "Button");
    run("b.value = 3 b:click()");
    EXPECT_EQ(button->getValue(), 3);
    EXPECT_EQ(button->clicks, 1);
    EXPECT_EQ(button->getClassName(), "Button");
    EXPECT_TRUE(eval<bool>("b.unknown == nil"));
}

TEST_F(LuaClassTest, ClassRegisteredBeforeItsBaseInheritsNothing)
{
    g_lua.registerClass("Early", "Later");
    g_lua.registerClass("Later", "LuaObject");
    run("function Later.hello() return 1 end");
    EXPECT_TRUE(eval<bool>("Early.hello == nil"));
    EXPECT_TRUE(eval<bool>("Early.getClassName == nil"));
}

TEST_F(LuaClassTest, AccessorsFieldsAndMethodsResolveInOrder)
{
    auto widget = std::make_shared<Widget>();
    setGlobal("w", widget);
    run("w.anything = 1 w.getValue2 = 5");
    EXPECT_EQ(eval<int>("w.anything"), 1);
    EXPECT_EQ(widget->getLuaField<int>("anything"), 1);

    // A script field named like a property does not hide the getter.
    widget->setLuaField("value", 99);
    EXPECT_EQ(eval<int>("w.value"), 7);

    // Read-only property: assignment stores a field, reading still calls the getter.
    run("w.size = 1");
    EXPECT_EQ(eval<int>("w.size"), 40);
    EXPECT_EQ(widget->getLuaField<int>("size"), 1);

    // Assigning over a method hides it for this object only.
    run("w.getValue = function() return -1 end");
    EXPECT_EQ(eval<int>("w:getValue()"), -1);
    setGlobal("other", std::make_shared<Widget>());
    EXPECT_EQ(eval<int>("other:getValue()"), 7);

    // Number keys read as their text.
    run("w[12] = 'twelve'");
    EXPECT_EQ(eval<std::string>("w['12']"), "twelve");
}

TEST_F(LuaClassTest, PushesOfOneObjectCompareEqualAndOwnIt)
{
    auto widget = std::make_shared<Widget>();
    luavalue_push(widget);
    g_lua.setGlobal("a");
    luavalue_push(widget);
    g_lua.setGlobal("b");
    setGlobal("c", std::make_shared<Widget>());
    EXPECT_EQ(widget->getUseCount(), 3);
    EXPECT_TRUE(eval<bool>("a == b and rawequal(a, b) == false and a ~= c"));

    const std::weak_ptr<Widget> weak = widget;
    widget.reset();
    run("a = nil");
    g_lua.collectGarbage();
    EXPECT_FALSE(weak.expired());
    run("b = nil");
    g_lua.collectGarbage();
    EXPECT_TRUE(weak.expired()) << "__gc released the last shared pointer";
}

TEST_F(LuaClassTest, ForeignUserdataIsNeverReadAsAnObject)
{
    // A userdata of the same size as ours, full of junk.
    std::memset(g_lua.newUserdata(24), 0xAB, 24);
    g_lua.setGlobal("junk");
    g_lua.pushLightUserdata(&g_lua);
    g_lua.setGlobal("light");

    for (const char* value : {"junk", "light", "io.stdout", "newproxy()"}) {
        g_lua.evaluateExpression(value);
        EXPECT_FALSE(g_lua.toObject(-1)) << value;
        LuaObjectPtr object;
        EXPECT_FALSE(luavalue_cast(-1, object)) << value;
        g_lua.pop(1);

        const std::string error = eval<std::string>(fmt::format("select(2, pcall(Widget.getValue, {}))", value));
        EXPECT_NE(error.find("attempt to cast a 'userdata' lua value"), std::string::npos) << value << ": " << error;
        EXPECT_TRUE(eval<bool>(fmt::format("LuaObject.getFieldsTable({}) == nil", value))) << value;
    }
}

TEST_F(LuaClassTest, NativeExceptionsBecomeLuaErrors)
{
    g_lua.registerGlobalFunction("throwStd", [](LuaInterface*) -> int { throw stdext::exception("x1"); });
    g_lua.registerGlobalFunction("throwRuntime", [](LuaInterface*) -> int { throw std::runtime_error("x2"); });
    g_lua.registerGlobalFunction("throwInt", [](LuaInterface*) -> int { throw 5; });
    g_lua.registerGlobalFunction("empty", NativeLuaFunction([](LuaInterface*) { return 0; }));

    const struct
    {
        const char* call;
        const char* prefix;
    } cases[] = {
        {"throwStd", "C++ call failed: x1"},
        {"throwRuntime", "C++ std::exception: x2"},
        {"throwInt", "Unknown C++ exception"},
    };
    for (const auto& c : cases) {
        const std::string error = eval<std::string>(fmt::format("select(2, pcall({}))", c.call));
        EXPECT_TRUE(error.starts_with(c.prefix)) << error;
        EXPECT_NE(error.find("stack traceback:"), std::string::npos) << error;
    }
    EXPECT_EQ(g_lua.nativeCallDepth(), 0);
    EXPECT_EQ(g_lua.getLuaState() != nullptr, true);
}

TEST_F(LuaClassTest, TraceLinesCarryTheLuaTracebackDuringNativeCalls)
{
    g_lua.registerGlobalFunction("traced", [](LuaInterface*) {
        g_logger.traceError("inside native");
        return 0;
    });
    run("local function caller() traced() end caller()");
    g_logger.traceError("outside");
    bool inside = false, outside = false;
    for (const auto& line : g_logger.getHistory()) {
        if (line.message.starts_with("inside native")) {
            inside = true;
            EXPECT_NE(line.message.find("stack traceback:"), std::string::npos) << line.message;
            EXPECT_NE(line.message.find("caller"), std::string::npos) << line.message;
        }
        if (line.message.starts_with("outside")) {
            outside = true;
            EXPECT_EQ(line.message.find("stack traceback:"), std::string::npos) << line.message;
        }
    }
    EXPECT_TRUE(inside && outside);
}

TEST_F(LuaClassTest, FieldsTableAppearsWithTheFirstField)
{
    auto widget = std::make_shared<Widget>();
    setGlobal("w", widget);
    EXPECT_TRUE(eval<bool>("w:getFieldsTable() == nil"));
    run("w.k = 'v'");
    EXPECT_EQ(eval<std::string>("w:getFieldsTable().k"), "v");
    EXPECT_TRUE(widget->hasLuaField("k"));
    widget->clearLuaField("k");
    EXPECT_FALSE(widget->hasLuaField("k"));
    EXPECT_NE(widget->getFieldsTableRef(), -1);
}

TEST_F(LuaClassTest, DestroyingAnObjectReleasesItsFieldsTable)
{
    auto widget = std::make_shared<Widget>();
    widget->setLuaField("k", 1);
    const int ref = widget->getFieldsTableRef();
    widget.reset();
    // The freed reference is the next one handed out.
    g_lua.newTable();
    EXPECT_EQ(g_lua.ref(), ref);
}

// An object of a class that was never registered: the script that asked for it gets a Lua
// error naming the C++ type, an event the engine raises on its own logs it and passes nil,
// and the engine goes on in both cases.
TEST_F(LuaClassTest, UnregisteredClassIsAnErrorNamingTheType)
{
    const auto stray = std::make_shared<Stray>();
    g_lua.bindClassStaticFunction<Button>("stray", [] { return std::make_shared<Stray>(); });
    g_lua.bindClassStaticFunction<Button>("fire", [stray](const std::shared_ptr<Button>& button) {
        button->callLuaField("onThing", LuaObjectPtr(stray));
    });
    const std::string named = "C++ type '(anonymous namespace)::Stray'";

    // Asked for by a script: its own error, which it can catch.
    run("ok, err = pcall(Button.stray) after = 1");
    EXPECT_FALSE(eval<bool>("ok"));
    EXPECT_NE(eval<std::string>("err").find(named), std::string::npos) << eval<std::string>("err");
    EXPECT_EQ(eval<int>("after"), 1);

    // An event raised during a script's call: the error reaches that script, the handler
    // never runs.
    auto button = std::make_shared<Button>();
    setGlobal("b", button);
    run("function b.onThing(self, o) got = o or 'nil' end");
    run("ok, err = pcall(Button.fire, b)");
    EXPECT_FALSE(eval<bool>("ok"));
    EXPECT_NE(eval<std::string>("err").find(named), std::string::npos) << eval<std::string>("err");
    EXPECT_TRUE(eval<bool>("got == nil"));

    // No script called: logged, and the handler gets nil in the object's place.
    g_logger.clearHistory();
    const int top = g_lua.stackSize();
    luavalue_push(LuaObjectPtr(stray));
    EXPECT_EQ(g_lua.stackSize(), top + 1);
    EXPECT_TRUE(g_lua.isNil(-1));
    g_lua.pop();
    EXPECT_TRUE(logged(named));
    button->callLuaField("onThing", LuaObjectPtr(stray));
    EXPECT_EQ(eval<std::string>("got"), "nil");
    EXPECT_EQ(loggedCount(named), 2);

    // A registered object is pushed as before.
    EXPECT_EQ(eval<std::string>("Button.create():getClassName()"), "Button");
}

TEST_F(LuaClassTest, RegisteredNamesAreExplicit)
{
    EXPECT_EQ(g_lua.registeredClassName(typeid(Button)), "Button");
    EXPECT_EQ(std::make_shared<Unbound>()->getClassName(), "Unbound");
    EXPECT_EQ(eval<std::string>("Unbound.__baseName"), "Button");
    EXPECT_EQ(eval<std::string>("Button_mt.__name"), "Button");
}

} // namespace

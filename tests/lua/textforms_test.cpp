// Text forms of geometry and colour values: the native conversions and the Lua globals.

#include "lua/luabinder.h"
#include "lua/textforms.h"
#include "luatestenv.h"
#include "util/color.h"

namespace {

TEST(TextForms, ReadingNeedsTheWholeText)
{
    const struct
    {
        const char* text;
        Point expected;
    } points[] = {
        {"10 20", {10, 20}}, {" 10 20", {10, 20}}, {"-3 4", {-3, 4}}, {"10 20 ", {0, 0}},        {"10,20", {0, 0}},
        {"1 2 3", {0, 0}},   {"7", {0, 0}},        {"", {0, 0}},      {"99999999999 1", {0, 0}},
    };
    for (const auto& c : points)
        EXPECT_EQ(topoint(c.text), c.expected) << '"' << c.text << '"';

    EXPECT_EQ(tosize("3 4"), Size(3, 4));
    EXPECT_EQ(tosize("no numbers"), Size(-1, -1));
    EXPECT_EQ(tosize(""), Size(-1, -1));

    const Rect rect = torect("5 6 10 20");
    EXPECT_EQ(rect.topLeft(), Point(5, 6));
    EXPECT_EQ(rect.bottomRight(), Point(14, 25));
    const Rect bad = torect("5 6 10");
    EXPECT_EQ(bad.topLeft(), Point(0, 0));
    EXPECT_EQ(bad.bottomRight(), Point(-1, -1));
}

TEST(TextForms, ColoursUseTheColourParser)
{
    EXPECT_EQ(tocolor("#ff000080"), Color(255, 0, 0, 128));
    EXPECT_EQ(tocolor("#00ff00"), Color(0, 255, 0, 255));
    for (const char* bad :
         {"", "   ", "no colour", "#12", "#ff0000 x", "#zz0000", "rgb(x,0,0)", "rgb(1,2,99999999999)"})
        EXPECT_EQ(tocolor(bad), Color(255, 255, 255, 255)) << '"' << bad << '"';
    EXPECT_EQ(colortostring(Color(255, 0, 0, 128)), "#ff000080");
}

TEST(TextForms, WritingRoundTrips)
{
    EXPECT_EQ(pointtostring(Point(-3, 4)), "-3 4");
    EXPECT_EQ(sizetostring(Size(-1, -1)), "-1 -1");
    EXPECT_EQ(recttostring(torect("5 6 10 20")), "5 6 10 20");
    EXPECT_EQ(topoint(pointtostring(Point(123, -456))), Point(123, -456));
    EXPECT_EQ(tocolor(colortostring(Color(1, 2, 3, 4))), Color(1, 2, 3, 4));
}

TEST(TextForms, ThrowingFormReportsTheFailure)
{
    EXPECT_EQ(stdext::text_cast<Point>(std::string_view("1 2")), Point(1, 2));
    try {
        stdext::text_cast<Point>(std::string_view("1 2 "));
        FAIL() << "no exception";
    } catch (const stdext::cast_exception& e) {
        EXPECT_STREQ(e.what(), "failed to cast value");
    }
}

// The eight globals as the framework registration binds them.
class TextFormLuaTest : public LuaTest
{
protected:
    void SetUp() override
    {
        LuaTest::SetUp();
        g_lua.bindGlobal("topoint", &topoint);
        g_lua.bindGlobal("tosize", &tosize);
        g_lua.bindGlobal("torect", &torect);
        g_lua.bindGlobal("tocolor", &tocolor);
        g_lua.bindGlobal("pointtostring", &pointtostring);
        g_lua.bindGlobal("sizetostring", &sizetostring);
        g_lua.bindGlobal("recttostring", &recttostring);
        g_lua.bindGlobal("colortostring", &colortostring);
    }
};

// The globals never raise a Lua error for text that is no value; surplus arguments are dropped.
TEST_F(TextFormLuaTest, GlobalsGiveTheDefaults)
{
    const struct
    {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"topoint('10 20').x + topoint('10 20').y", "30"},
        {"topoint('10 20 ').x", "0"},
        {"tosize('x').width", "-1"},
        {"tosize().height", "-1"},
        {"torect('5 6 10 20').width", "10"},
        {"torect('junk').height", "0"},
        // A corner an int cannot hold (x + width - 1 below the int range) is no rectangle.
        {"torect('-2147483648 0 0 5').height", "0"},
        {"torect('0 2147483647 1 2').height", "0"},
        {"tocolor('nonsense').a", "255"},
        {"tocolor('#ff000080').r .. ' ' .. tocolor('#ff000080').a", "255 128"},
        {"pointtostring({x = -3, y = 4})", "-3 4"},
        {"recttostring(torect('5 6 10 20'))", "5 6 10 20"},
        {"sizetostring({width = 2, height = 3})", "2 3"},
        {"colortostring({r = 255, g = 0, b = 0, a = 128}, 1, 2)", "#ff000080"},
        {"pointtostring('7 8')", "7 8"}, // a string in the text form is a point argument too
    };
    for (const auto& c : cases)
        EXPECT_EQ(eval<std::string>(c.expression), c.expected) << c.expression;
    EXPECT_EQ(g_lua.stackSize(), 0);
}

// As arguments of bound functions the same text forms apply, but text that is no value is a
// cast error there, not a default.
TEST_F(TextFormLuaTest, TextArgumentsOfBoundFunctions)
{
    g_lua.bindGlobalFunction("px", [](const Point& p) { return p.x; });
    EXPECT_EQ(eval<int>("px('5 6')"), 5);
    EXPECT_EQ(eval<int>("px(nil)"), 0);
    const std::string error = eval<std::string>("select(2, pcall(px, '5 6 '))");
    EXPECT_NE(error.find("attempt to cast a 'string' lua value"), std::string::npos) << error;

    // A rectangle table whose corner does not fit an int is refused, never overflowed.
    g_lua.bindGlobalFunction("rw", [](const Rect& r) { return r.width(); });
    EXPECT_EQ(eval<int>("rw({x = 2, y = 3, width = 4, height = 5})"), 4);
    const std::string refused =
        eval<std::string>("select(2, pcall(rw, {x = -2147483648, y = 0, width = 0, height = 1}))");
    EXPECT_NE(refused.find("attempt to cast a 'table' lua value"), std::string::npos) << refused;
}

} // namespace

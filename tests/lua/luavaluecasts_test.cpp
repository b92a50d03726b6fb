// Conversions of values between Lua and native types.

#include <cmath>
#include <functional>

#include <lua.hpp>

#include "luatestenv.h"
#include "luml/lumlnode.h"
#include "util/color.h"

namespace {

using LuaCastTest = LuaTest;

// Evaluates the expression and casts it; the stack is checked to be left as it was.
template<typename T>
bool castOf(const std::string& expression, T& out)
{
    g_lua.evaluateExpression(expression);
    // Measured with the value already pushed, so the check after the cast means that luavalue_cast
    // neither pops its input nor leaves anything extra, whether it succeeds or fails.
    const int before = g_lua.stackSize();
    const bool ok = luavalue_cast(-1, out);
    EXPECT_EQ(g_lua.stackSize(), before) << expression;
    g_lua.pop(1);
    return ok;
}

// One row of a conversion table. Where ok is false the loops do not compare expected, so its value
// there is only a filler.
template<typename T>
struct CastCase
{
    const char* expression;
    bool ok;
    T expected;
};

TEST_F(LuaCastTest, Integers)
{
    // Fractions are cut towards zero and large numbers wrap: 2^32 + 5 keeps its low 32 bits, 5,
    // and 2^70 keeps 0. A string must be a number in full, so '12abc' fails. nil converts
    // successfully to 0, but a boolean is refused.
    const CastCase<int> cases[] = {
        {"3.9", true, 3},      {"-3.9", true, -3}, {"2^32 + 5", true, 5}, {"'12'", true, 12},
        {"'12abc'", false, 0}, {"nil", true, 0},   {"true", false, 0},    {"{}", false, 0},
        {"0", true, 0},        {"'0'", true, 0},   {"0/0", true, 0},      {"2^70", true, 0},
    };
    for (const auto& c : cases) {
        // No row expects -1, so a cast that reports success without writing v is caught.
        int v = -1;
        EXPECT_EQ(castOf(c.expression, v), c.ok) << c.expression;
        if (c.ok) {
            EXPECT_EQ(v, c.expected) << c.expression;
        }
    }
    // Narrow types wrap as well: 300 - 256 = 44.
    uint8_t narrow = 0;
    EXPECT_TRUE(castOf("300", narrow));
    EXPECT_EQ(narrow, 44);
}

TEST_F(LuaCastTest, FloatsStringsAndBooleans)
{
    const CastCase<double> doubles[] = {
        {"'0'", true, 0.0}, {"'a'", false, 0.0}, {"2.5", true, 2.5}, {"nil", true, 0.0}};
    for (const auto& c : doubles) {
        double v = -1;
        EXPECT_EQ(castOf(c.expression, v), c.ok) << c.expression;
        if (c.ok) {
            EXPECT_EQ(v, c.expected) << c.expression;
        }
    }
    // A table converts to an empty string and still reports success. The last row passes the
    // length 3 explicitly because building the string from a plain literal would stop at the zero
    // byte.
    const CastCase<std::string> strings[] = {
        {"{}", true, ""}, {"10", true, "10"}, {"'a\\0b'", true, std::string("a\0b", 3)}};
    for (const auto& c : strings) {
        std::string v = "?";
        EXPECT_TRUE(castOf(c.expression, v));
        EXPECT_EQ(v, c.expected) << c.expression;
    }
    // Lua's own truth rules apply: only nil and false are false, so 0 and the empty string are
    // true.
    const CastCase<bool> bools[] = {
        {"0", true, true}, {"nil", true, false}, {"false", true, false}, {"''", true, true}};
    for (const auto& c : bools) {
        // Starts as the opposite of the expected value, so a cast that writes nothing fails the
        // comparison.
        bool v = !c.expected;
        EXPECT_TRUE(castOf(c.expression, v));
        EXPECT_EQ(v, c.expected) << c.expression;
    }

    // NaN reaches Lua as a number that is not equal to itself.
    luavalue_push(std::nan("0x7ff"));
    g_lua.setGlobal("n");
    EXPECT_TRUE(eval<bool>("type(n) == 'number' and n ~= n"));
}

TEST_F(LuaCastTest, Colors)
{
    // Channels wrap to a byte, 256 to 0 and -1 to 255, and missing ones become 0, alpha included,
    // so a table without 'a' is fully transparent. nil gives white. Names must match exactly, as
    // 'red ' shows, and the last pair of hex digits is alpha: 80 is 128.
    const CastCase<Color> cases[] = {
        {"{ r = 256, g = -1 }", true, Color(0, 255, 0, 0)},
        {"nil", true, Color::white},
        {"{ r = 1, g = 2, b = 3, a = 4 }", true, Color(1, 2, 3, 4)},
        {"'red'", true, Color::red},
        {"'#00ff0080'", true, Color(0, 255, 0, 128)},
        {"'notacolor'", false, Color()},
        {"''", false, Color()},
        {"'red '", false, Color()},
        {"true", false, Color()},
    };
    for (const auto& c : cases) {
        Color v(9, 9, 9, 9);
        EXPECT_EQ(castOf(c.expression, v), c.ok) << c.expression;
        if (c.ok) {
            EXPECT_EQ(v.rgba(), c.expected.rgba()) << c.expression;
        }
    }
    luavalue_push(Color(10, 20, 30, 40));
    g_lua.setGlobal("c");
    EXPECT_TRUE(eval<bool>("c.r == 10 and c.g == 20 and c.b == 30 and c.a == 40"));
}

TEST_F(LuaCastTest, Geometry)
{
    // The text is x, y, width and height. The first row spells the same rectangle by its corners,
    // which are inclusive: from 1 to 3 is width 3, from 2 to 5 is height 4. A leading space is
    // accepted, a trailing one is not. Missing table fields become 0, and the number 5 fails
    // because its text holds one value instead of four.
    const CastCase<Rect> rects[] = {
        {"'1 2 3 4'", true, Rect(TPoint<int>(1, 2), TPoint<int>(3, 5))},
        {"' 1 2 3 4'", true, Rect(1, 2, 3, 4)},
        {"'1 2 3 4 '", false, {}},
        {"'1 2 3'", false, {}},
        {"{ x = 1, y = 2, width = 10, height = 20 }", true, Rect(1, 2, 10, 20)},
        {"{ x = 1 }", true, Rect(1, 0, 0, 0)},
        {"nil", true, Rect()},
        {"5", false, {}},
        {"false", false, {}},
    };
    for (const auto& c : rects) {
        Rect v(7, 7, 7, 7);
        EXPECT_EQ(castOf(c.expression, v), c.ok) << c.expression;
        if (c.ok) {
            EXPECT_EQ(v, c.expected) << c.expression;
        }
    }

    // Both coordinates are required in text and nothing may follow them, while a table may leave
    // out either or both.
    const CastCase<Point> points[] = {{"'3 4'", true, {3, 4}}, {"{ x = -1, y = 2 }", true, {-1, 2}},
                                      {"nil", true, {0, 0}},   {"'3'", false, {}},
                                      {"'3 4x'", false, {}},   {"{}", true, {0, 0}}};
    for (const auto& c : points) {
        Point v(9, 9);
        EXPECT_EQ(castOf(c.expression, v), c.ok) << c.expression;
        if (c.ok) {
            EXPECT_EQ(v, c.expected) << c.expression;
        }
    }

    // Surplus numbers are refused too, so '5 6 7' does not pass as 5 by 6.
    const CastCase<Size> sizes[] = {{"'5 6'", true, {5, 6}},
                                    {"{ width = 1, height = 2 }", true, {1, 2}},
                                    {"nil", true, {0, 0}},
                                    {"'5 6 7'", false, {}}};
    for (const auto& c : sizes) {
        Size v(9, 9);
        EXPECT_EQ(castOf(c.expression, v), c.ok) << c.expression;
        if (c.ok) {
            EXPECT_EQ(v, c.expected) << c.expression;
        }
    }

    // An empty rectangle must reach Lua with width and height 0, although inclusive corners add
    // one to each difference.
    luavalue_push(Rect());
    g_lua.setGlobal("r");
    EXPECT_TRUE(eval<bool>("r.x == 0 and r.y == 0 and r.width == 0 and r.height == 0"));
    luavalue_push(Rect(TPoint<int>(1, 2), TPoint<int>(3, 5)));
    g_lua.setGlobal("r");
    EXPECT_TRUE(eval<bool>("r.x == 1 and r.y == 2 and r.width == 3 and r.height == 4"));
}

// A number is read as the text of a geometry or colour value without turning the caller's
// value into a string, so a refused number is reported as the number it was.
TEST_F(LuaCastTest, RefusedNumberKeepsItsType)
{
    // The target type is a template argument, so each row wraps its own castTo call in a function
    // to let one loop run them all.
    const struct
    {
        const char* name;
        std::function<void()> cast;
        const char* message;
    } cases[] = {
        {"Point", [] { g_lua.castTo<Point>(-1); }, "attempt to cast a 'number' lua value to 'TPoint<int>'"},
        {"Rect", [] { g_lua.castTo<Rect>(-1); }, "attempt to cast a 'number' lua value to 'TRect<int>'"},
        {"Size", [] { g_lua.castTo<Size>(-1); }, "attempt to cast a 'number' lua value to 'TSize<int>'"},
        {"Color", [] { g_lua.castTo<Color>(-1); }, "attempt to cast a 'number' lua value to 'Color'"},
    };
    for (const auto& c : cases) {
        // The number 3 reads as the text "3", which is too short for a point, size or rectangle
        // and is no colour.
        g_lua.pushNumber(3);
        try {
            c.cast();
            // Reached only when the cast did not throw.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const LuaException& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        // Asks Lua directly for the type of the slot. lua_tolstring converts a number in place, so
        // using it on the caller's slot would leave a string here and make the message name the
        // wrong type.
        EXPECT_EQ(lua_type(g_lua.getLuaState(), -1), LUA_TNUMBER) << c.name;
        // castTo leaves its input on the stack even when it throws, so the value is removed here
        // on both paths.
        g_lua.pop(1);
    }
}

TEST_F(LuaCastTest, Devices)
{
    Platform::Device device;
    EXPECT_TRUE(castOf("{ type = 2, os = 4 }", device));
    EXPECT_EQ(device.type, Platform::Mobile);
    EXPECT_EQ(device.os, Platform::Android);
    // device still holds Mobile from the cast above, so the 0 that follows shows that nil resets
    // the value instead of leaving it alone.
    EXPECT_TRUE(castOf("nil", device));
    EXPECT_EQ(static_cast<int>(device.type), 0);
    EXPECT_FALSE(castOf("'desktop'", device));
    luavalue_push(Platform::Device{Platform::Browser, Platform::Linux});
    g_lua.setGlobal("d");
    EXPECT_TRUE(eval<bool>("d.type == 3 and d.os == 2"));
}

TEST_F(LuaCastTest, Containers)
{
    std::vector<std::string> list;
    // Elements go through their own conversion, so the number 3 arrives as "3".
    EXPECT_TRUE(castOf("{ 'a', 'b', 3 }", list));
    EXPECT_EQ(list, (std::vector<std::string>{"a", "b", "3"}));
    // nil is not taken as an empty list, unlike the numbers and geometry types, where it gives a
    // default value.
    EXPECT_FALSE(castOf("nil", list));
    // Values that do not convert are skipped; the container still converts.
    std::vector<int> numbers;
    EXPECT_TRUE(castOf("{ 1, 'x', {}, 3 }", numbers));
    // The remaining values close up: 3 was fourth in the table and is now second, so positions do
    // not carry over when something is skipped.
    EXPECT_EQ(numbers, (std::vector<int>{1, 3}));

    std::map<std::string, int> map;
    // Keys are converted like values, and the number key 2 becomes "2".
    EXPECT_TRUE(castOf("{ a = 1, [2] = 3 }", map));
    EXPECT_EQ(map, (std::map<std::string, int>{{"a", 1}, {"2", 3}}));

    // Element 0 of the vector lands at index 1, as Lua lists expect.
    luavalue_push(std::vector<int>{4, 5, 6});
    g_lua.setGlobal("v");
    EXPECT_TRUE(eval<bool>("#v == 3 and v[1] == 4 and v[3] == 6"));
    luavalue_push(std::map<std::string, std::string>{{"k", "v"}});
    g_lua.setGlobal("m");
    EXPECT_EQ(eval<std::string>("m.k"), "v");

    // A null C string becomes nil, not an empty string, and still occupies one stack slot.
    const char* nothing = nullptr;
    luavalue_push(nothing);
    EXPECT_TRUE(g_lua.isNil(-1));
    g_lua.pop(1);
}

// ---- markup trees ----

LUMLNodePtr child(std::string_view tag, std::string_view value, bool unique)
{
    // Whether a node is unique decides its key in the Lua table: unique nodes go under their tag,
    // others under a running number.
    LUMLNodePtr node = LUMLNode::create(tag, value);
    node->setUnique(unique);
    return node;
}

TEST_F(LuaCastTest, MarkupNodeBecomesATable)
{
    LUMLNodePtr root = LUMLNode::create();
    root->addChild(child("", "a", false));
    root->addChild(child("", "b", false));
    root->addChild(child("name", "x", true));
    luavalue_push(root);
    g_lua.setGlobal("t");
    // Numbering starts at 2, so 'a' is t[2] and 'b' is t[3]. Since t[1] is nil, ipairs would stop
    // before the first child.
    EXPECT_TRUE(eval<bool>("t[1] == nil and t[2] == 'a' and t[3] == 'b' and t.name == 'x'"));

    luavalue_push(LUMLNodePtr());
    EXPECT_TRUE(g_lua.isNil(-1));
    g_lua.pop(1);
}

TEST_F(LuaCastTest, MarkupValuesKeepTheirKinds)
{
    // Text turns into a number only in a plain form. Leading zeros are dropped, a decimal point
    // needs digits on both sides, and a second point leaves a string. A lone '-' counts as an
    // integer without digits and gives 0. Integers beyond 32 bits are clamped to the nearest limit
    // rather than wrapped, in contrast to the casts from Lua numbers above.
    const struct
    {
        const char* value;
        const char* check; // over v
    } cases[] = {
        {"007", "v == 7 and math.type == nil"},
        {"1.5", "v == 1.5"},
        {".5", "v == '.5'"},
        {"5.", "v == '5.'"},
        {"1.2.3", "v == '1.2.3'"},
        {"-", "v == 0"},
        {"true", "v == true"},
        {"false", "v == false"},
        {"99999999999", "v == 2147483647"},
        {"-99999999999", "v == -2147483648"},
        {"text", "v == 'text'"},
    };
    for (const auto& c : cases) {
        LUMLNodePtr root = LUMLNode::create();
        root->addChild(child("v", c.value, true));
        luavalue_push(root);
        g_lua.setGlobal("t");
        // The check becomes the body of a Lua function whose parameter is v, so the rows can name
        // the value without knowing where it is stored.
        EXPECT_TRUE(eval<bool>(fmt::format("(function(v) return {} end)(t.v)", c.check))) << c.value;
    }

    // Nested children: unique ones by tag, others from key 2; an empty sub-node is nil.
    LUMLNodePtr root = LUMLNode::create();
    // Here the second argument is a bool that makes the node unique, not a value as in child().
    LUMLNodePtr list = LUMLNode::create("list", true);
    list->addChild(child("", "p", false));
    list->addChild(child("k", "q", true));
    list->addChild(LUMLNode::create("empty", true));
    root->addChild(list);
    luavalue_push(root);
    g_lua.setGlobal("t");
    EXPECT_TRUE(eval<bool>("t.list[2] == 'p' and t.list.k == 'q' and t.list.empty == nil"));
}

TEST_F(LuaCastTest, TableBecomesAMarkupNode)
{
    LUMLNodePtr node;
    ASSERT_TRUE(castOf("{ 10, 20, k = true, sub = { 'x' } }", node));
    ASSERT_TRUE(node);
    EXPECT_TRUE(node->isUnique());
    // Collected in a map because Lua does not define the order in which it walks a table's keys.
    std::map<std::string, std::string> values;
    for (const LUMLNodePtr& c : node->children()) {
        EXPECT_TRUE(c->isUnique()) << c->tag();
        if (c->tag() == "sub") {
            // A fatal check, since the lines after it index the first child.
            ASSERT_EQ(c->children().size(), 1u);
            EXPECT_EQ(c->children()[0]->rawValue(), "x");
            EXPECT_EQ(c->children()[0]->tag(), "1"); // number keys give their text as the tag
        } else {
            values[c->tag()] = c->rawValue();
        }
    }
    EXPECT_EQ(values, (std::map<std::string, std::string>{{"1", "10"}, {"2", "20"}, {"k", "true"}}));

    LUMLNodePtr failed;
    // Callers must test the result of the cast and not the pointer, which is set after a failure
    // as well.
    EXPECT_FALSE(castOf("5", failed));
    EXPECT_TRUE(failed) << "a failed cast still replaces the node";
    // nil is refused here too, although pushing a null node produces nil.
    EXPECT_FALSE(castOf("nil", failed));
}

} // namespace

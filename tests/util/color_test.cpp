#include "util/color.h"

#include "util/exception.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Bytes
{
    int r, g, b, a;
    bool operator==(const Bytes&) const = default;
};

void PrintTo(const Bytes& v, std::ostream* os) { *os << v.r << ',' << v.g << ',' << v.b << ',' << v.a; }

Bytes bytesOf(const Color& c) { return {c.r() & 0xff, c.g() & 0xff, c.b() & 0xff, c.a() & 0xff}; }

// The whole-text conversion the scripting layer performs: success only when the stream has
// not failed and every byte was consumed.
bool castWhole(const std::string& text, Color& out)
{
    std::istringstream in(text);
    in >> out;
    return !in.fail() && in.peek() == std::char_traits<char>::eof();
}

std::string format(const Color& c)
{
    std::ostringstream out;
    out << c;
    return out.str();
}

} // namespace

TEST(Color, PackingTruncatesAndWraps)
{
    Color c;
    EXPECT_EQ(c.rgba(), 0xFFFFFFFFu);
    c.setAlpha(0.5f);
    EXPECT_EQ(c.a(), 127);
    EXPECT_EQ(c.rgba(), 0x7FFFFFFFu);
    c.setAlpha(2.0f);
    EXPECT_EQ(c.rgba() >> 24, 254u); // 510 wraps
    c.setAlpha(-1.0f);
    EXPECT_EQ(c.rgba() >> 24, uint32_t(-255 & 0xff));

    c.setRGBA(0x11223344u);
    EXPECT_EQ((Bytes{c.r(), c.g(), c.b(), c.a()}), (Bytes{0x44, 0x33, 0x22, 0x11}));
    EXPECT_EQ(c.rgba(), 0x11223344u);
    c.setRed(0x1FF); // low byte only
    EXPECT_EQ(c.r(), 255);
    EXPECT_EQ(Color(256 + 1, 2, 3, 4), Color(1, 2, 3, 4));

    // Every byte survives the trip through the float.
    for (int b = 0; b < 256; ++b) {
        Color v(b, b, b, b);
        EXPECT_EQ(bytesOf(v), (Bytes{b, b, b, b}));
        EXPECT_EQ(v.rgba(), uint32_t(b) * 0x01010101u);
    }
}

TEST(Color, ConstantsAndTextForm)
{
    EXPECT_EQ(format(Color::white), "#ffffffff");
    EXPECT_EQ(format(Color::alpha), "#00000000");
    EXPECT_EQ(format(Color::orange), "#ff8c00ff");
    EXPECT_EQ(format(Color(1, 2, 0xab, 0x0c)), "#0102ab0c");

    std::ostringstream out;
    out << std::hex << std::setfill('0') << Color::red << ' ' << 255;
    EXPECT_EQ(out.str(), "#ff0000ff 255"); // decimal mode and blank fill restored
    EXPECT_EQ(out.fill(), ' ');
}

TEST(Color, ParsesEveryTextForm)
{
    struct Case
    {
        std::string text;
        Bytes expected;
    };
    const std::vector<Case> cases = {
        {"#fff", {255, 255, 255, 255}},
        {"#f008", {255, 0, 0, 136}},
        {"#ff000080", {255, 0, 0, 128}},
        {"#ff0000", {255, 0, 0, 255}},
        {"#ABCDEF", {0xab, 0xcd, 0xef, 255}},
        {"#1z2z3z", {1, 2, 3, 255}},
        {"rgb(255, 0, 0)", {255, 0, 0, 255}},
        {"rgb( 255 , 0 , 0 )", {255, 0, 0, 255}},
        {"rgb(100%,50%,0%)", {255, 128, 0, 255}},
        {"rgb(300,-5,0)", {255, 0, 0, 255}},
        {"rgb(1.9,2,3)", {1, 2, 3, 255}},
        {"rgba(255,0,0,1)", {255, 0, 0, 1}},
        {"rgba(255,0,0,1.0)", {255, 0, 0, 255}},
        {"rgba(255,0,0,0.5)", {255, 0, 0, 128}},
        {"rgba(255,0,0,50%)", {255, 0, 0, 128}},
        {"rgba(0,0,0,5e-1)", {0, 0, 0, 128}},
        {"rgba(0,0,0,2.5)", {0, 0, 0, 255}},
        {"hsl(120, 100%, 50%)", {0, 255, 0, 255}},
        {"hsl(-120,100%,50%)", {0, 0, 255, 255}},
        {"hsl(0,0%,50%)", {128, 128, 128, 255}},
        {"hsl(480deg,100%,50%)", {0, 255, 0, 255}},
        {"hsla(0,100%,50%,0.5)", {255, 0, 0, 128}},
        {"hsl(0,50,0.5)", {255, 0, 0, 255}}, // 50 without % clamps to 1
        {"green", {0, 255, 0, 255}},
        {"Green", {0, 128, 0, 255}},
        {"gray", {160, 160, 160, 255}},
        {"darkred", {139, 0, 0, 255}},
        {"darkRed", {128, 0, 0, 255}},
        {"lightgray", {211, 211, 211, 255}},
        {"alpha", {0, 0, 0, 0}},
        {"transparent", {0, 0, 0, 0}},
        {"TRANSPARENT", {0, 0, 0, 0}},
        {"RebeccaPurple", {0x66, 0x33, 0x99, 255}},
        {"aliceblue", {0xf0, 0xf8, 0xff, 255}},
        {"yellowgreen", {0x9a, 0xcd, 0x32, 255}},
        {"grey", {128, 128, 128, 255}},
    };
    for (const auto& c : cases) {
        Color color(1, 2, 3, 4);
        EXPECT_TRUE(castWhole(c.text, color)) << c.text;
        EXPECT_EQ(bytesOf(color), c.expected) << c.text;
        EXPECT_EQ(bytesOf(Color(c.text)), c.expected) << c.text;
        // The text form parses back to the same bytes.
        EXPECT_EQ(bytesOf(Color(format(color))), c.expected) << c.text;
    }
}

TEST(Color, RejectedTextLeavesColourAndRewindsStream)
{
    struct Case
    {
        std::string text;
        std::streamoff position;
    };
    const std::vector<Case> cases = {
        {"#12345", 0},      {"#1234567", 0},    {" #ff0000", 1}, // blank before "#": the token is no CSS name
        {"notacolor", 0},   {"rgba(1,2,3)", 0}, {"rgb(1,2,3,4)", 0},
        {"rgb()", 0},       {"hsl(1,2)", 0},    {"rgb(1, 2", 0}, // no closing parenthesis before the end
        {"rgb(1, 2) x", 0}, {"Alpha", 0},
    };
    for (const auto& c : cases) {
        const Color before(9, 8, 7, 6);
        Color color = before;
        std::istringstream in(c.text);
        in >> color;
        EXPECT_EQ(color, before) << c.text;
        EXPECT_FALSE(in.fail()) << c.text;
        EXPECT_EQ(in.tellg(), c.position) << c.text;
        EXPECT_EQ(Color(c.text), Color::white) << c.text;
    }

    // Nothing to read: the stream's own extraction fails, the colour stays.
    for (const std::string text : {"", "#", "   "}) {
        Color color(9, 8, 7, 6);
        EXPECT_FALSE(castWhole(text, color)) << '"' << text << '"';
        EXPECT_EQ(color, Color(9, 8, 7, 6));
        EXPECT_EQ(Color(text), Color::white);
    }
}

TEST(Color, ParserErrorsPassThrough)
{
    try {
        Color c("#zz0000");
        ADD_FAILURE();
    } catch (const stdext::string_error& e) {
        EXPECT_STREQ(e.what(), "Invalid hexadecimal input");
    }
    // Channels read before the bad pair keep their new values.
    Color partial(9, 8, 7, 6);
    std::istringstream in("#11zz00");
    EXPECT_THROW(in >> partial, stdext::string_error);
    EXPECT_EQ(partial.r(), 0x11);

    try {
        Color c("rgb(a,2,3)");
        ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "invalid stoi argument");
    }
    try {
        Color c("rgb(1,2,99999999999)");
        ADD_FAILURE();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "stoi argument out of range");
    }
    // A piece that throws leaves every channel as it was.
    Color untouched(9, 8, 7, 6);
    std::istringstream in2("rgb(1,2,x)");
    EXPECT_THROW(in2 >> untouched, std::invalid_argument);
    EXPECT_EQ(untouched, Color(9, 8, 7, 6));
}

TEST(Color, StreamPositionAfterEachForm)
{
    // Function forms consume the closing parenthesis and the blanks after it.
    std::istringstream in("rgb(255, 0, 0)   next");
    Color c;
    in >> c;
    EXPECT_EQ(c, Color::red);
    std::string rest;
    in >> rest;
    EXPECT_EQ(rest, "next");
    Color trailing;
    EXPECT_TRUE(castWhole("rgb(1,2,3) ", trailing));

    // Other forms stop right after the token, so a trailing blank fails a whole-text cast.
    for (const std::string text : {"#ff0000 ", "green ", "darkred "}) {
        Color color;
        EXPECT_FALSE(castWhole(text, color)) << text;
    }

    // Two colours in one stream.
    std::istringstream two("#00ff00 blue");
    Color a, b;
    two >> a >> b;
    EXPECT_EQ(a, Color::green);
    EXPECT_EQ(b, Color::blue);
}

TEST(Color, HostileChannelValuesAreContained)
{
    const std::vector<std::string> texts = {
        "hsl(nan,nan%,nan%)", "hsl(inf,100%,50%)",      "rgba(0,0,0,nan.0)", "rgb(1e999%,0,0)",
        "rgba(0,0,0,-1e999)", "hsl(1e308,1e308,1e308)", "rgb(-1e-999%,0,0)",
    };
    for (const auto& text : texts) {
        Color c;
        EXPECT_NO_THROW(c = Color(text)) << text;
        // Whatever the channels became, they were packed without overflow (UBSan watches).
        EXPECT_EQ(c, Color(c.r(), c.g(), c.b(), c.a())) << text;
    }
    EXPECT_EQ(Color("rgb(1e999%,0,0)").r(), 255);
}

/*
 * Converts colour text to Color values and back. The Color constructor wraps its text in a string
 * stream and hands it to operator>>, which tries the forms in a fixed order: hash digits, the
 * program's own colour words, the rgb and hsl function forms, then the CSS names. The function
 * forms are split at their commas and pass through small number readers that clamp to a channel's
 * range. Text that matches no form makes the stream step back over the bytes taken, which is why
 * the reader counts them. Malformed integers throw instead, and the exception reaches the caller.
 * The tables are constant, so calls share no changing state.
 */
#include "util/color.h"

#include "util/string.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <istream>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// One row of the CSS table. The packed value has the byte order of Color(uint32_t), so it reads
// backwards from the CSS notation: aliceblue, #f0f8ff, is stored as 0xfffff8f0.
struct NamedColor
{
    std::string_view name;
    int length;
    uint32_t rgba; // red in the low byte, fully opaque
};

// The named colours of CSS, sorted byte-wise by name for the binary search.
constexpr NamedColor kCssColors[] = {
    {"aliceblue", 9, 0xfffff8f0u},
    {"antiquewhite", 12, 0xffd7ebfau},
    {"aqua", 4, 0xffffff00u},
    {"aquamarine", 10, 0xffd4ff7fu},
    {"azure", 5, 0xfffffff0u},
    {"beige", 5, 0xffdcf5f5u},
    {"bisque", 6, 0xffc4e4ffu},
    {"black", 5, 0xff000000u},
    {"blanchedalmond", 14, 0xffcdebffu},
    {"blue", 4, 0xffff0000u},
    {"blueviolet", 10, 0xffe22b8au},
    {"brown", 5, 0xff2a2aa5u},
    {"burlywood", 9, 0xff87b8deu},
    {"cadetblue", 9, 0xffa09e5fu},
    {"chartreuse", 10, 0xff00ff7fu},
    {"chocolate", 9, 0xff1e69d2u},
    {"coral", 5, 0xff507fffu},
    {"cornflowerblue", 14, 0xffed9564u},
    {"cornsilk", 8, 0xffdcf8ffu},
    {"crimson", 7, 0xff3c14dcu},
    {"cyan", 4, 0xffffff00u},
    {"darkblue", 8, 0xff8b0000u},
    {"darkcyan", 8, 0xff8b8b00u},
    {"darkgoldenrod", 13, 0xff0b86b8u},
    {"darkgray", 8, 0xffa9a9a9u},
    {"darkgreen", 9, 0xff006400u},
    {"darkgrey", 8, 0xffa9a9a9u},
    {"darkkhaki", 9, 0xff6bb7bdu},
    {"darkmagenta", 11, 0xff8b008bu},
    {"darkolivegreen", 14, 0xff2f6b55u},
    {"darkorange", 10, 0xff008cffu},
    {"darkorchid", 10, 0xffcc3299u},
    {"darkred", 7, 0xff00008bu},
    {"darksalmon", 10, 0xff7a96e9u},
    {"darkseagreen", 12, 0xff8fbc8fu},
    {"darkslateblue", 13, 0xff8b3d48u},
    {"darkslategray", 13, 0xff4f4f2fu},
    {"darkslategrey", 13, 0xff4f4f2fu},
    {"darkturquoise", 13, 0xffd1ce00u},
    {"darkviolet", 10, 0xffd30094u},
    {"deeppink", 8, 0xff9314ffu},
    {"deepskyblue", 11, 0xffffbf00u},
    {"dimgray", 7, 0xff696969u},
    {"dimgrey", 7, 0xff696969u},
    {"dodgerblue", 10, 0xffff901eu},
    {"firebrick", 9, 0xff2222b2u},
    {"floralwhite", 11, 0xfff0faffu},
    {"forestgreen", 11, 0xff228b22u},
    {"fuchsia", 7, 0xffff00ffu},
    {"gainsboro", 9, 0xffdcdcdcu},
    {"ghostwhite", 10, 0xfffff8f8u},
    {"gold", 4, 0xff00d7ffu},
    {"goldenrod", 9, 0xff20a5dau},
    {"gray", 4, 0xff808080u},
    {"green", 5, 0xff008000u},
    {"greenyellow", 11, 0xff2fffadu},
    {"grey", 4, 0xff808080u},
    {"honeydew", 8, 0xfff0fff0u},
    {"hotpink", 7, 0xffb469ffu},
    {"indianred", 9, 0xff5c5ccdu},
    {"indigo", 6, 0xff82004bu},
    {"ivory", 5, 0xfff0ffffu},
    {"khaki", 5, 0xff8ce6f0u},
    {"lavender", 8, 0xfffae6e6u},
    {"lavenderblush", 13, 0xfff5f0ffu},
    {"lawngreen", 9, 0xff00fc7cu},
    {"lemonchiffon", 12, 0xffcdfaffu},
    {"lightblue", 9, 0xffe6d8adu},
    {"lightcoral", 10, 0xff8080f0u},
    {"lightcyan", 9, 0xffffffe0u},
    {"lightgoldenrodyellow", 20, 0xffd2fafau},
    {"lightgray", 9, 0xffd3d3d3u},
    {"lightgreen", 10, 0xff90ee90u},
    {"lightgrey", 9, 0xffd3d3d3u},
    {"lightpink", 9, 0xffc1b6ffu},
    {"lightsalmon", 11, 0xff7aa0ffu},
    {"lightseagreen", 13, 0xffaab220u},
    {"lightskyblue", 12, 0xffface87u},
    {"lightslategray", 14, 0xff998877u},
    {"lightslategrey", 14, 0xff998877u},
    {"lightsteelblue", 14, 0xffdec4b0u},
    {"lightyellow", 11, 0xffe0ffffu},
    {"lime", 4, 0xff00ff00u},
    {"limegreen", 9, 0xff32cd32u},
    {"linen", 5, 0xffe6f0fau},
    {"magenta", 7, 0xffff00ffu},
    {"maroon", 6, 0xff000080u},
    {"mediumaquamarine", 16, 0xffaacd66u},
    {"mediumblue", 10, 0xffcd0000u},
    {"mediumorchid", 12, 0xffd355bau},
    {"mediumpurple", 12, 0xffdb7093u},
    {"mediumseagreen", 14, 0xff71b33cu},
    {"mediumslateblue", 15, 0xffee687bu},
    {"mediumspringgreen", 17, 0xff9afa00u},
    {"mediumturquoise", 15, 0xffccd148u},
    {"mediumvioletred", 15, 0xff8515c7u},
    {"midnightblue", 12, 0xff701919u},
    {"mintcream", 9, 0xfffafff5u},
    {"mistyrose", 9, 0xffe1e4ffu},
    {"moccasin", 8, 0xffb5e4ffu},
    {"navajowhite", 11, 0xffaddeffu},
    {"navy", 4, 0xff800000u},
    {"oldlace", 7, 0xffe6f5fdu},
    {"olive", 5, 0xff008080u},
    {"olivedrab", 9, 0xff238e6bu},
    {"orange", 6, 0xff00a5ffu},
    {"orangered", 9, 0xff0045ffu},
    {"orchid", 6, 0xffd670dau},
    {"palegoldenrod", 13, 0xffaae8eeu},
    {"palegreen", 9, 0xff98fb98u},
    {"paleturquoise", 13, 0xffeeeeafu},
    {"palevioletred", 13, 0xff9370dbu},
    {"papayawhip", 10, 0xffd5efffu},
    {"peachpuff", 9, 0xffb9daffu},
    {"peru", 4, 0xff3f85cdu},
    {"pink", 4, 0xffcbc0ffu},
    {"plum", 4, 0xffdda0ddu},
    {"powderblue", 10, 0xffe6e0b0u},
    {"purple", 6, 0xff800080u},
    {"rebeccapurple", 13, 0xff993366u},
    {"red", 3, 0xff0000ffu},
    {"rosybrown", 9, 0xff8f8fbcu},
    {"royalblue", 9, 0xffe16941u},
    {"saddlebrown", 11, 0xff13458bu},
    {"salmon", 6, 0xff7280fau},
    {"sandybrown", 10, 0xff60a4f4u},
    {"seagreen", 8, 0xff578b2eu},
    {"seashell", 8, 0xffeef5ffu},
    {"sienna", 6, 0xff2d52a0u},
    {"silver", 6, 0xffc0c0c0u},
    {"skyblue", 7, 0xffebce87u},
    {"slateblue", 9, 0xffcd5a6au},
    {"slategray", 9, 0xff908070u},
    {"slategrey", 9, 0xff908070u},
    {"snow", 4, 0xfffafaffu},
    {"springgreen", 11, 0xff7fff00u},
    {"steelblue", 9, 0xffb48246u},
    {"tan", 3, 0xff8cb4d2u},
    {"teal", 4, 0xff808000u},
    {"thistle", 7, 0xffd8bfd8u},
    {"tomato", 6, 0xff4763ffu},
    {"turquoise", 9, 0xffd0e040u},
    {"violet", 6, 0xffee82eeu},
    {"wheat", 5, 0xffb3def5u},
    {"white", 5, 0xffffffffu},
    {"whitesmoke", 10, 0xfff5f5f5u},
    {"yellow", 6, 0xff00ffffu},
    {"yellowgreen", 11, 0xff32cd9au},
};

// Evaluated at compile time. The strict comparison also refuses two equal names, and a row out of
// place would make the binary search miss names that are in the table.
constexpr bool cssTableSorted()
{
    for (size_t i = 1; i < std::size(kCssColors); ++i)
        if (!(kCssColors[i - 1].name < kCssColors[i].name))
            return false;
    return true;
}
// Adding or removing a row means changing this count too, or the build stops here.
static_assert(std::size(kCssColors) == 148 && cssTableSorted());

// Ties a colour word to one of Color's static constants by address, so the values are kept in one
// place, the class header.
struct ColorWord
{
    std::string_view word;
    const Color* color;
};

// Matched exactly and before the CSS table, and the two disagree on some names: "green" is 0,255,0
// here, while "Green" misses this table, is lowercased for the CSS one and gives 0,128,0. Swapping
// the order of the lookups would change the colours of existing texts.
const ColorWord kColorWords[] = {
    {"alpha", &Color::alpha},           {"black", &Color::black},
    {"white", &Color::white},           {"red", &Color::red},
    {"darkRed", &Color::darkRed},       {"green", &Color::green},
    {"darkGreen", &Color::darkGreen},   {"blue", &Color::blue},
    {"darkBlue", &Color::darkBlue},     {"pink", &Color::pink},
    {"darkPink", &Color::darkPink},     {"yellow", &Color::yellow},
    {"darkYellow", &Color::darkYellow}, {"teal", &Color::teal},
    {"darkTeal", &Color::darkTeal},     {"gray", &Color::gray},
    {"darkGray", &Color::darkGray},     {"lightGray", &Color::lightGray},
    {"orange", &Color::orange},
};

// substr cuts the count to the text's length, so a text shorter than the prefix simply compares
// unequal.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The leading decimal number of the text (optional sign, digits, point, exponent); 0 when the
// text starts with none. Locale-independent, unlike strtod.
double readDecimal(std::string_view text)
{
    // The sign is taken off by hand because from_chars does not accept a leading plus.
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // from_chars would accept a minus itself, so without this test "+-5" would be read as -5.
    if (!text.empty() && (text.front() == '+' || text.front() == '-'))
        return 0.0; // one sign only
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: a negative exponent means it underflowed.
        const std::string_view number(text.data(), size_t(ptr - text.data()));
        // from_chars leaves the value alone when the number is out of range, so the exponent's
        // sign decides: "1e-999" becomes 0 and "1e999" becomes HUGE_VAL, which the callers then
        // clamp or replace.
        const size_t exponent = number.find_first_of("eE");
        const bool underflow = exponent != std::string_view::npos && exponent + 1 < number.size() &&
                               number[exponent + 1] == '-';
        value = underflow ? 0.0 : HUGE_VAL;
    } else if (ec != std::errc()) {
        return 0.0;
    }
    return negative ? -value : value;
}

// A base-10 integer prefix as std::stoi reads it, with the thrown messages the script layer
// shows.
int readInteger(std::string_view text)
{
    size_t pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    const size_t digitsBegin = pos;
    int64_t value = 0;
    // Once set, the value stops growing, so a digit run of any length cannot overflow the 64-bit
    // total. The remaining digits are still stepped over.
    bool outOfRange = false;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        if (!outOfRange) {
            value = value * 10 + (text[pos] - '0');
            // One more than INT32_MAX is let through because the sign is applied later:
            // "-2147483648" is valid, while the same digits without the minus are refused by the
            // check after the loop.
            if (value > int64_t(INT32_MAX) + 1)
                outOfRange = true;
        }
        ++pos;
    }
    // An empty piece ends up here as well, so "rgb(1,,3)" throws instead of being passed over as
    // no colour. Text after the digits is ignored: "12.7" gives 12.
    if (pos == digitsBegin)
        throw std::invalid_argument("invalid stoi argument");
    if (negative)
        value = -value;
    if (outOfRange || value > INT32_MAX || value < INT32_MIN)
        throw std::out_of_range("stoi argument out of range");
    return int(value);
}

// Cuts off the fraction, so callers that want the nearest byte round first.
int clampByte(double v)
{
    if (!(v > 0.0)) // NaN included: converting it to int would be undefined
        return 0;
    return v >= 255.0 ? 255 : int(v);
}

// The caller must have seen the closing percent sign, since the last character is dropped
// unchecked. "50%" gives 127.5, which rounds to 128; values beyond 0 to 100 percent end at 0 or
// 255.
int percentToByte(std::string_view piece)
{
    piece.remove_suffix(1);
    return clampByte(std::round(readDecimal(piece) * 255.0 / 100.0));
}

// Plain numbers are on the 0 to 255 scale and are clamped, so "300" gives 255 and "-5" gives 0.
// Only a number too large for an int throws.
int channelByte(std::string_view piece)
{
    if (!piece.empty() && piece.back() == '%')
        return percentToByte(piece);
    return std::clamp(readInteger(piece), 0, 255);
}

// The spelling picks the scale: a point or an exponent means a 0 to 1 fraction, anything else
// without a percent sign a byte. "0.5" gives 128 and "1.0" gives 255, but "1" gives 1.
int alphaByte(std::string_view piece)
{
    if (!piece.empty() && piece.back() == '%')
        return percentToByte(piece);
    if (piece.find_first_of(".eE") != std::string_view::npos)
        return clampByte(std::round(std::clamp(readDecimal(piece), 0.0, 1.0) * 255.0)); // NaN gives 0
    return std::clamp(readInteger(piece), 0, 255);
}

// Saturation or lightness as 0 to 1. "50%" and "0.5" both give 0.5, and "50" without the sign is
// clamped to 1. An empty or unreadable piece counts as 0 and does not throw, unlike in the rgb
// form.
double fraction(std::string_view piece)
{
    double v = readDecimal(piece);
    if (!piece.empty() && piece.back() == '%')
        v /= 100.0;
    // Written as a negated comparison so that NaN, which from_chars can read from the text "nan",
    // also becomes 0.
    if (!(v > 0.0))
        return 0.0;
    return std::min(v, 1.0);
}

// One channel of the HSL conversion, with t as a fraction of a full turn. The channel climbs from
// p to q in the first sixth, stays at q until one half, falls back until two thirds and rests at
// p. The caller shifts the hue by a third either way, so t may lie outside 0 to 1 by less than one
// turn and a single wrap is enough.
double hueToChannel(double p, double q, double t)
{
    if (t < 0)
        t += 1;
    if (t > 1)
        t -= 1;
    if (t < 1.0 / 6.0)
        return p + (q - p) * 6.0 * t;
    if (t < 1.0 / 2.0)
        return q;
    if (t < 2.0 / 3.0)
        return p + (q - p) * (2.0 / 3.0 - t) * 6.0;
    return p;
}

// The comma-separated pieces between the first "(" and the last ")" when there are exactly
// `expected` of them (empty pieces kept).
bool functionPieces(std::string_view text, size_t expected, std::vector<std::string_view>& pieces)
{
    // The pieces are views into the caller's text, which has to outlive them.
    const size_t open = text.find('(');
    const size_t close = text.rfind(')');
    // The last condition refuses both "()" and a closing parenthesis that stands before the
    // opening one.
    if (open == std::string_view::npos || close == std::string_view::npos || close <= open + 1)
        return false;
    std::string_view inner = text.substr(open + 1, close - open - 1);
    pieces.clear();
    for (;;) {
        const size_t comma = inner.find(',');
        // Without a further comma the count is npos and the whole remainder is taken, so the last
        // piece is stored before the loop ends.
        pieces.push_back(inner.substr(0, comma));
        if (comma == std::string_view::npos)
            break;
        inner.remove_prefix(comma + 1);
    }
    return pieces.size() == expected;
}

// Every piece is converted before the first setter runs, so a piece that throws leaves the colour
// as it was. The name fixes the number of pieces: "rgb(" with four values is refused.
bool parseRgb(std::string_view text, Color& color)
{
    const size_t expected = startsWith(text, "rgba(") ? 4 : 3;
    std::vector<std::string_view> pieces;
    if (!functionPieces(text, expected, pieces))
        return false;
    const int r = channelByte(pieces[0]);
    const int g = channelByte(pieces[1]);
    const int b = channelByte(pieces[2]);
    const int a = expected == 4 ? alphaByte(pieces[3]) : 255;
    color.setRed(r);
    color.setGreen(g);
    color.setBlue(b);
    color.setAlpha(a);
    return true;
}

// For "hsl(120,100%,25%)" the hue becomes 1/3, q is 0.5 and p is 0. Red and blue then come out as
// 0 and green as 0.5, which rounds to 128, so the colour is 0,128,0.
bool parseHsl(std::string_view text, Color& color)
{
    const size_t expected = startsWith(text, "hsla(") ? 4 : 3;
    std::vector<std::string_view> pieces;
    if (!functionPieces(text, expected, pieces))
        return false;
    double h = std::fmod(readDecimal(pieces[0]), 360.0);
    // fmod of an infinite hue is NaN, which would otherwise spread into all three channels.
    if (!std::isfinite(h))
        h = 0.0;
    // fmod keeps the sign of its input, so -120 becomes 240 here.
    if (h < 0)
        h += 360.0;
    h /= 360.0;
    const double s = fraction(pieces[1]);
    const double l = fraction(pieces[2]);
    const int a = expected == 4 ? alphaByte(pieces[3]) : 255;

    // With no saturation the hue has no influence and all three channels equal the lightness, a
    // grey.
    double r = l, g = l, b = l;
    if (s != 0.0) {
        const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
        const double p = 2 * l - q;
        r = hueToChannel(p, q, h + 1.0 / 3.0);
        g = hueToChannel(p, q, h);
        b = hueToChannel(p, q, h - 1.0 / 3.0);
    }
    color.setRed(clampByte(std::round(r * 255.0)));
    color.setGreen(clampByte(std::round(g * 255.0)));
    color.setBlue(clampByte(std::round(b * 255.0)));
    color.setAlpha(a);
    return true;
}

bool lookupCssName(std::string_view token, Color& color)
{
    // The table holds lower-case names only. The copy must stay alive during the search, which
    // compares against a view of it.
    const std::string name = stdext::lowercase_copy(token);
    // Handled apart because the table's rows are all opaque.
    if (name == "transparent") {
        color.setRGBA(0, 0, 0, 0);
        return true;
    }
    const auto it = std::lower_bound(std::begin(kCssColors), std::end(kCssColors), std::string_view(name),
                                     [](const NamedColor& entry, std::string_view key) { return entry.name < key; });
    // lower_bound gives the first name not below the key, which need not be the key: "blu" lands
    // on "blue" and is refused here.
    if (it == std::end(kCssColors) || it->name != name)
        return false;
    color = Color(it->rgba);
    return true;
}

// A token that ran to the end of the text has set the end-of-file bit. seekg clears that bit
// before moving, so such a token can still be put back. The stream has to be seekable.
void moveBack(std::istream& in, size_t count) { in.seekg(-std::streamoff(count), std::ios_base::cur); }

// Skip white space after a function form without turning an end already reached into a
// failure (std::ws on a stream at its end sets the fail bit).
void skipSpace(std::istream& in)
{
    if (in.good())
        in >> std::ws;
}

} // namespace

// Only the first colour in the text counts; what follows it stays unread in the temporary stream.
Color::Color(std::string_view text)
{
    std::istringstream in{std::string(text)};
    in >> *this;
    update();
}

std::istream& operator>>(std::istream& in, Color& color)
{
    std::string token;
    if (in.peek() == '#') {
        in.ignore();
        in >> token;
        // Short forms repeat each digit, so "f80" becomes "ff8800" and the code below handles just
        // two lengths.
        if (token.size() == 3 || token.size() == 4) {
            std::string doubled;
            for (const char c : token)
                doubled.append(2, c);
            token = std::move(doubled);
        }
        if (token.size() != 6 && token.size() != 8) {
            // A token refused here was not doubled, since doubling gives an accepted length. Its
            // size is therefore still the number of bytes read, plus one for the hash sign.
            moveBack(in, token.size() + 1);
            return in;
        }
        const auto channel = [&](size_t at) { return int(stdext::hex_to_number(token.substr(at, 2)) & 0xff); };
        color.setRed(channel(0));
        color.setGreen(channel(2));
        color.setBlue(channel(4));
        // The argument's type picks the setAlpha overload: channel returns an int on the 0 to 255
        // scale, while 1.0f is a fraction meaning opaque. An int 1 there would give 1/255.
        if (token.size() == 8)
            color.setAlpha(channel(6));
        else
            color.setAlpha(1.0f);
        return in;
    }

    in >> token;
    if (token.empty())
        return in;

    // Bytes of the token that came from the stream (the closing parenthesis may be added).
    size_t consumed = token.size();
    if ((startsWith(token, "rgb(") || startsWith(token, "rgba(") || startsWith(token, "hsl(") ||
         startsWith(token, "hsla(")) &&
        token.find(')') == std::string::npos) {
        // The function form may hold blanks: take the rest up to the closing parenthesis.
        std::streambuf* buffer = in.rdbuf();
        // Reads the buffer directly because >> would stop at each blank. For "rgb(1, 2, 3)" the
        // token is "rgb(1," with 6 bytes, and the loop takes 6 more, so 12 can be moved back.
        for (;;) {
            const int c = buffer->sbumpc();
            if (c == std::char_traits<char>::eof()) {
                // Reading from the buffer does not touch the stream's state, so the end has to be
                // recorded by hand.
                in.setstate(std::ios_base::eofbit);
                break;
            }
            if (c == ')') {
                ++consumed;
                break;
            }
            token.push_back(char(c));
            ++consumed;
        }
        // Added whether or not one was found, so a form cut off by the end of the text still
        // parses. In that case it is not part of the consumed count.
        token.push_back(')');
    }

    for (const auto& word : kColorWords) {
        if (token == word.word) {
            color = *word.color;
            return in;
        }
    }

    // The number readers do not skip leading blanks, so these must go before the split. The token
    // itself is kept as read for the name lookup.
    std::string compact = token;
    stdext::remove_spaces(compact);
    if (startsWith(compact, "rgb(") || startsWith(compact, "rgba(")) {
        if (parseRgb(compact, color)) {
            skipSpace(in);
            return in;
        }
    } else if (startsWith(compact, "hsl(") || startsWith(compact, "hsla(")) {
        if (parseHsl(compact, color)) {
            skipSpace(in);
            return in;
        }
    }

    // Function forms with the wrong number of pieces also arrive here; no CSS name contains a
    // parenthesis, so they are put back like any unknown word.
    if (!lookupCssName(token, color))
        moveBack(in, consumed);
    return in;
}

std::ostream& operator<<(std::ostream& out, const Color& color)
{
    static constexpr char digits[] = "0123456789abcdef";
    char text[10];
    text[0] = '#';
    const int channels[4] = {color.r(), color.g(), color.b(), color.a()};
    for (int i = 0; i < 4; ++i) {
        // Channels set as floats are not clamped, so the mask keeps the digit index in range: an
        // alpha of 1.5 gives 382, which wraps to 126 and is written as "7e".
        const int byte = channels[i] & 0xff;
        text[1 + i * 2] = digits[byte >> 4];
        text[2 + i * 2] = digits[byte & 0xf];
    }
    text[9] = '\0';
    out << text;
    out << std::dec;
    out.fill(' ');
    return out;
}

/*
 * Converts points, sizes, rectangles and colours to and from the text scripts use. Text goes
 * through text_cast to a text_to_value overload, which reads it with one string stream and reports
 * failure as false. text_cast turns that into an exception, and its defaulting form turns the
 * exception into the fallback given by the global functions at the end.
 */
#include "lua/textforms.h"

#include <cstdint>
#include <limits>
#include <sstream>

#include <fmt/format.h>

#include "lua/luainterface.h"
#include "util/color.h"

namespace stdext {

namespace {

// True when the reads succeeded and nothing of the text is left.
template<typename... T>
bool readWhole(std::string_view text, T&... out)
{
    std::istringstream in{std::string(text)};
    (in >> ... >> out);
    // The order matters: peek at the end of the stream sets the fail bit itself, so fail has to be
    // asked first. "3 4" passes, "3 4 " stops at the blank.
    return !in.fail() && in.peek() == std::char_traits<char>::eof();
}

template<typename T>
bool writeText(const T& value, std::string& out)
{
    std::ostringstream stream;
    stream << value;
    out = stream.str();
    return true;
}

} // namespace

bool text_to_value(std::string_view text, Point& out) { return readWhole(text, out.x, out.y); }

bool text_to_value(std::string_view text, Size& out)
{
    // Zeroed because resize runs even after a failed read: "5" leaves h untouched.
    int w = 0, h = 0;
    const bool ok = readWhole(text, w, h);
    out.resize(w, h);
    return ok;
}

bool make_rect(int x, int y, int w, int h, Rect& out)
{
    const auto fits = [](int64_t v) {
        return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max();
    };
    // Summed in 64 bits, as int could overflow: x = 2147483647 passes with w = 1 but not with w =
    // 2.
    if (!fits(int64_t(x) + w - 1) || !fits(int64_t(y) + h - 1))
        return false;
    out = Rect(x, y, w, h);
    return true;
}

bool text_to_value(std::string_view text, Rect& out)
{
    int x = 0, y = 0, w = 0, h = 0;
    return readWhole(text, x, y, w, h) && make_rect(x, y, w, h, out);
}

// The colour parser throws on some malformed texts ("#zz0000", "rgb(x,0,0)"); here they are
// simply not colours.
bool text_to_value(std::string_view text, Color& out)
{
    // text_cast's defaulting form catches only cast_exception, so another exception leaving here
    // would bypass tocolor's fallback.
    try {
        return readWhole(text, out);
    } catch (const std::exception&) {
        return false;
    }
}

bool value_to_text(const Point& value, std::string& out)
{
    out = fmt::format("{} {}", value.x, value.y);
    return true;
}
bool value_to_text(const Size& value, std::string& out)
{
    out = fmt::format("{} {}", value.width(), value.height());
    return true;
}
bool value_to_text(const Rect& value, std::string& out)
{
    out = fmt::format("{} {} {} {}", value.x(), value.y(), value.width(), value.height());
    return true;
}
bool value_to_text(const Color& value, std::string& out) { return writeText(value, out); }

} // namespace stdext

Point topoint(std::string_view text) { return stdext::text_cast<Point>(text, Point(0, 0)); }
Size tosize(std::string_view text) { return stdext::text_cast<Size>(text, Size(-1, -1)); }
// Corners are inclusive, so 0 to -1 spans a width of 0.
Rect torect(std::string_view text) { return stdext::text_cast<Rect>(text, Rect(Point(0, 0), Point(-1, -1))); }
Color tocolor(std::string_view text) { return stdext::text_cast<Color>(text, Color(255, 255, 255, 255)); }
std::string pointtostring(const Point& value) { return stdext::text_cast<std::string>(value, std::string()); }
std::string sizetostring(const Size& value) { return stdext::text_cast<std::string>(value, std::string()); }
std::string recttostring(const Rect& value) { return stdext::text_cast<std::string>(value, std::string()); }
std::string colortostring(const Color& value) { return stdext::text_cast<std::string>(value, std::string()); }

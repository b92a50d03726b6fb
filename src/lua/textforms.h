#pragma once

// Text forms of the geometry and colour values, as scripts read and write them with the Lua
// globals topoint, tosize, torect, tocolor and pointtostring, sizetostring, recttostring,
// colortostring:
//   Point "x y", Size "width height", Rect "x y width height" (integers, single blanks),
//   Color "#rrggbbaa" written; any colour text of the colour parser read.
// Reading goes through a string stream: leading white space is skipped, and the whole text
// must be the value (a trailing character, a trailing blank included, fails).
// No state; any thread.

#include <string>
#include <string_view>

#include "util/exception.h"
#include "util/geometry.h"

class Color;

namespace stdext {

// The stream conversions: text to value (false when the text is not wholly that value, `out`
// unspecified then) and value to text (always true).
// A rectangle at (x, y) of width w and height h; false, `out` untouched, when a corner
// (x + w - 1, y + h - 1) does not fit an int.
bool make_rect(int x, int y, int w, int h, Rect& out);
bool text_to_value(std::string_view text, Point& out);
bool text_to_value(std::string_view text, Size& out);
bool text_to_value(std::string_view text, Rect& out);
bool text_to_value(std::string_view text, Color& out);
bool value_to_text(const Point& value, std::string& out);
bool value_to_text(const Size& value, std::string& out);
bool value_to_text(const Rect& value, std::string& out);
bool value_to_text(const Color& value, std::string& out);

// Overload set behind text_cast: text in gives a value, a value in gives text.
inline bool text_to_value_or_text(std::string_view text, Point& out) { return text_to_value(text, out); }
inline bool text_to_value_or_text(std::string_view text, Size& out) { return text_to_value(text, out); }
inline bool text_to_value_or_text(std::string_view text, Rect& out) { return text_to_value(text, out); }
inline bool text_to_value_or_text(std::string_view text, Color& out) { return text_to_value(text, out); }
template<typename T>
bool text_to_value_or_text(const T& value, std::string& out)
{
    return value_to_text(value, out);
}

// Throwing form: stdext::cast_exception ("failed to cast value") when the conversion fails.
template<typename R, typename T>
R text_cast(const T& input)
{
    R result{};
    if (!(text_to_value_or_text(input, result)))
        throw cast_exception();
    return result;
}

// Defaulting form: the given default when the throwing form throws cast_exception.
template<typename R, typename T>
R text_cast(const T& input, const R& defaultValue)
{
    try {
        return text_cast<R>(input);
    } catch (const cast_exception&) {
        return defaultValue;
    }
}

} // namespace stdext

// What the Lua globals return: the parsed value, or the type's default for text that is not
// one (the point 0 0, the size -1 by -1, the empty rectangle at 0 0, opaque white).
Point topoint(std::string_view text);
Size tosize(std::string_view text);
Rect torect(std::string_view text);
Color tocolor(std::string_view text);
std::string pointtostring(const Point& value);
std::string sizetostring(const Size& value);
std::string recttostring(const Rect& value);
std::string colortostring(const Color& value);

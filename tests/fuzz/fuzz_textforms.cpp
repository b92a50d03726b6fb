// Arbitrary text through the text forms of points, sizes, rectangles and colours, the colour
// parser and LUML's typed values. The text forms give their defaults on bad text; the colour
// parser may throw the standard library's argument errors; a LUML node's value lets only
// LUMLException out.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "lua/textforms.h"
#include "luml/lumlexception.h"
#include "luml/lumlnode.h"
#include "util/color.h"
#include "util/exception.h"

namespace {

template<typename T>
void nodeValue(const std::string& text)
{
    const LUMLNodePtr node = LUMLNode::create("fuzz", std::string_view(text));
    try {
        (void)node->value<T>();
    } catch (const LUMLException&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);

    (void)topoint(text);
    (void)tosize(text);
    (void)torect(text);
    const Color color = tocolor(text);
    // What a colour writes must read back as the same colour.
    if (tocolor(colortostring(color)) != color)
        std::abort();

    std::istringstream in(text);
    Color parsed;
    try {
        in >> parsed;
    } catch (const std::invalid_argument&) {
    } catch (const std::out_of_range&) {
    } catch (const stdext::exception&) {
    }

    nodeValue<Color>(text);
    nodeValue<Point>(text);
    nodeValue<Size>(text);
    nodeValue<int>(text);
    nodeValue<float>(text);
    nodeValue<bool>(text);
    nodeValue<std::string>(text);
    return 0;
}

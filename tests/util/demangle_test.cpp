#include "util/demangle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora_demangle_test {
class Widget
{};
struct Point
{};
} // namespace velmora_demangle_test

namespace {

TEST(Demangle, Names)
{
    struct Case
    {
        std::string input, expected;
    };
    const std::vector<Case> cases = {
        {typeid(velmora_demangle_test::Widget).name(), "velmora_demangle_test::Widget"}, // no "class " prefix
        {typeid(velmora_demangle_test::Point).name(), "velmora_demangle_test::Point"},
        {typeid(int).name(), "int"},
        {"_ZN3foo3barEv", "foo::bar()"},
        {"plain text", "plain text"}, // not decorated: unchanged
        {"", ""},
        {"_Z", "_Z"}, // malformed: unchanged
    };
    for (const auto& c : cases)
        EXPECT_EQ(stdext::demangle_name(c.input), c.expected) << c.input;
    EXPECT_EQ(stdext::demangle_type<velmora_demangle_test::Widget>(), "velmora_demangle_test::Widget");
}

} // namespace

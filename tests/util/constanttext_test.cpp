// Texts made at compile time from constants: the digits of numbers at their edges and texts
// joined from parts, checked while compiling and again at run time.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "util/constanttext.h"

namespace {

constexpr std::string_view kHead = "more than ";
constexpr std::string_view kEmpty = "";
constexpr std::string_view kTail = " MiB";

static_assert(stdext::decimal_text<0>::value == "0");
static_assert(stdext::joined_text<kHead, stdext::decimal_text<16>::value, kTail>::value == "more than 16 MiB");

TEST(ConstantText, DecimalDigitsAtTheEdges)
{
    const struct
    {
        std::string_view text;
        std::string expected;
    } cases[] = {
        {stdext::decimal_text<0>::value, "0"},
        {stdext::decimal_text<9>::value, "9"},
        {stdext::decimal_text<10>::value, "10"},
        {stdext::decimal_text<100000>::value, "100000"},
        {stdext::decimal_text<UINT64_MAX>::value, std::to_string(UINT64_MAX)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(std::string(c.text), c.expected);
        EXPECT_EQ(c.text.data()[c.text.size()], '\0') << "ends like a C string";
    }
}

TEST(ConstantText, JoinedPartsInOrder)
{
    EXPECT_EQ((stdext::joined_text<kHead, stdext::decimal_text<64>::value, kTail>::value), "more than 64 MiB");
    EXPECT_EQ((stdext::joined_text<kEmpty, kTail, kEmpty>::value), " MiB");
}

} // namespace

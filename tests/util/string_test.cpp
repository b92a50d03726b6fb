/*
 * Holds the stdext string helpers to tables of inputs and wanted results, mostly one table and one
 * loop a test. Helpers that edit their argument run on a copy, and those that return a value are
 * compared directly. Opposite helpers, such as join and split or the two hex conversions, are also
 * run one after the other.
 */
#include "util/string.h"

#include "util/exception.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using Pieces = std::vector<std::string>;

TEST(Split, PiecesAreRunsBetweenAnySeparatorByte)
{
    struct Case
    {
        std::string text, separators;
        Pieces expected;
    };
    // Leading, trailing and doubled separators give no empty pieces. Without separators the whole
    // text is one piece, yet an empty text still gives none.
    const std::vector<Case> cases = {
        {",a,,b,", ",", {"a", "b"}},
        {"a b;c", " ;", {"a", "b", "c"}},
        {"", ",", {}},
        {",,,", ",", {}},
        {"abc", "", {"abc"}},
        {"", "", {}},
        {"a::b", "::", {"a", "b"}}, // a set of bytes, not a delimiter string
        {"one", ",", {"one"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stdext::split(c.text, c.separators), c.expected)
            << '"' << c.text << "\" at \"" << c.separators << '"';
}

TEST(Join, SeparatorOnlyBetweenPieces)
{
    EXPECT_EQ(stdext::join({}, ", "), "");
    EXPECT_EQ(stdext::join({"a"}, ", "), "a");
    // An empty piece keeps the separators on both its sides.
    EXPECT_EQ(stdext::join({"a", "", "c"}, ", "), "a, , c");
    // Join undoes split for non-empty pieces.
    const Pieces pieces = stdext::split("x/y/z", "/");
    EXPECT_EQ(stdext::join(pieces, "/"), "x/y/z");
}

TEST(Trim, RemovesOnlyTheSixCLocaleSpaces)
{
    struct Case
    {
        std::string text, expected;
    };
    const std::vector<Case> cases = {
        {"\t x y \r\n", "x y"},           {" \v\f\t\r\n ", ""}, {"", ""},
        {"\xa0x\xa0", "\xa0x\xa0"}, // Latin-1 no-break space is not white space
        {"inner  space", "inner  space"},
    };
    for (const auto& c : cases) {
        // Both functions edit in place, so each gets its own copy, and one expected text holds
        // them to the same result.
        std::string a = c.text, b = c.text;
        stdext::trim(a);
        stdext::trim_both(b);
        EXPECT_EQ(a, c.expected);
        EXPECT_EQ(b, c.expected);
    }
}

TEST(CaseChanges, OnlyAsciiLettersChange)
{
    // '@', '[' and '`' stand right beside the ranges A-Z and a-z in ASCII, so a range test off by
    // one would change them.
    std::string text = "AbZ\xc9\xe9-09[`@";
    std::string lower = text, upper = text;
    stdext::tolower(lower);
    stdext::toupper(upper);
    EXPECT_EQ(lower, "abz\xc9\xe9-09[`@");
    EXPECT_EQ(upper, "ABZ\xc9\xe9-09[`@");
    EXPECT_EQ(stdext::lowercase_copy(text), lower);
}

TEST(Ucwords, UppercasesFirstByteAfterWhiteSpaceOnly)
{
    struct Case
    {
        std::string text, expected;
    };
    // The rest of a word keeps its case: "hELLO" becomes "HELLO", not "Hello". A hyphen starts no
    // new word.
    const std::vector<Case> cases = {
        {"hELLO  wORLD", "HELLO  WORLD"}, {"  a b", "  A B"},         {"a-b", "A-b"},
        {"x\ty\nz", "X\tY\nZ"},           {"\xe9t\xe9", "\xe9t\xe9"}, {"", ""},
    };
    for (auto c : cases) {
        stdext::ucwords(c.text);
        EXPECT_EQ(c.text, c.expected);
    }
}

TEST(ReplaceAll, LeftToRightWithoutRescanningInsertedText)
{
    struct Case
    {
        std::string text, search, replacement, expected;
    };
    // In "///" the first two slashes become one and the search goes on at the third, giving "//";
    // rescanning would give "/". An empty search text changes nothing.
    const std::vector<Case> cases = {
        {"///", "//", "/", "//"}, {"aaa", "a", "aa", "aaaaaa"}, {"abcabc", "bc", "", "aa"},
        {"abc", "", "x", "abc"},  {"abc", "zz", "x", "abc"},    {"a.b.c", ".", "::", "a::b::c"},
    };
    for (auto c : cases) {
        stdext::replace_all(c.text, c.search, c.replacement);
        EXPECT_EQ(c.text, c.expected) << c.search << " -> " << c.replacement;
    }
}

TEST(RemoveSpaces, KeepsTheOtherBytesInOrder)
{
    std::string text = " horizontal\tcenter\r\n\xa0";
    stdext::remove_spaces(text);
    EXPECT_EQ(text, "horizontalcenter\xa0");
}

TEST(RoundNumber, TableOfTexts)
{
    struct Case
    {
        std::string text;
        int64_t expected;
    };
    // Halves round away from zero. Separators between digits are dropped ("1,5" is 15), as is a
    // minus after the first digit ("5-3" is 53), and a second point adds nothing ("1.9.5" is 2).
    // Values too large stop at INT64_MAX or, when negative, at -INT64_MAX, one above INT64_MIN.
    const std::vector<Case> cases = {
        {"12px", 12},
        {"1,5", 15},
        {"2.5", 3},
        {"-2.5", -3},
        {"2.49", 2},
        {"2.05", 2},
        {"-0.6", -1},
        {"3.", 3},
        {".7", 1},
        {"-", 0},
        {"", 0},
        {"abc", 0},
        {"1.9.5", 2},
        {"5-3", 53},
        {"0", 0},
        {"-0.4", 0},
        {"9223372036854775807", INT64_MAX},
        {"99999999999999999999999px", INT64_MAX},
        {"-99999999999999999999999", -INT64_MAX},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stdext::round_number(c.text), c.expected) << '"' << c.text << '"';
}

TEST(ExtractNumbers, MinusSignsThatEndANumberDoNotSignTheNext)
{
    struct Case
    {
        std::string text;
        std::vector<int64_t> expected;
    };
    // In "3--4" the first minus ends the 3 and the second signs the 4, giving 3 and -4.
    const std::vector<Case> cases = {
        {"a-12b3", {-12, 3}}, {"--4", {-4}}, {"3-4", {3, 4}}, {"3--4", {3, -4}},
        {"no digits", {}},    {"", {}},      {"007x", {7}},   {"1 2 -3", {1, 2, -3}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stdext::extract_numbers(c.text), c.expected) << '"' << c.text << '"';
}

TEST(Hex, ToTextAndBack)
{
    EXPECT_EQ(stdext::to_hex_text(0), "0");
    EXPECT_EQ(stdext::to_hex_text(255), "ff");
    EXPECT_EQ(stdext::to_hex_text(0xabc0), "abc0");
    EXPECT_EQ(stdext::to_hex_text(UINT64_MAX), "ffffffffffffffff");

    struct Case
    {
        std::string text;
        uint64_t expected;
    };
    // Reading stops at the first byte that is no hex digit, so "0x1F" is the 0 before the x.
    // Leading zeros do not count towards the 64 bits.
    const std::vector<Case> cases = {
        {"ff", 255},
        {"FF", 255},
        {"12zz", 18},
        {"0x1F", 0},
        {"ffffffffffffffff", UINT64_MAX},
        {"0ffffffffffffffff", UINT64_MAX},
        {"00000000000000000001", 1},
        {"aBc", 0xabc},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stdext::hex_to_number(c.text), c.expected) << '"' << c.text << '"';

    for (uint64_t v : {uint64_t(0), uint64_t(1), uint64_t(0xdeadbeef), UINT64_MAX})
        EXPECT_EQ(stdext::hex_to_number(stdext::to_hex_text(v)), v);
}

TEST(Hex, RejectsTextWithoutLeadingDigitOrOver64Bits)
{
    // The last two texts have 17 digits without a leading zero, which is more than 64 bits.
    for (const std::string text : {"zz", "", " 1", "-1", "10000000000000000", "1ffffffffffffffff"}) {
        // Caught by hand so that the message is checked as well as the type.
        try {
            stdext::hex_to_number(text);
            ADD_FAILURE() << '"' << text << "\" was accepted";
        } catch (const stdext::string_error& e) {
            EXPECT_STREQ(e.what(), "Invalid hexadecimal input");
        }
    }
}

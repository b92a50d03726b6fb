#include "util/encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s.push_back(char(v));
    return s;
}

} // namespace

TEST(Encoding, EmptyInEmptyOut)
{
    EXPECT_EQ(stdext::latin1_to_utf8(""), "");
    EXPECT_EQ(stdext::utf8_to_latin1(""), "");
    EXPECT_EQ(stdext::utf16_to_utf8(u""), "");
    EXPECT_EQ(stdext::utf8_to_utf16(""), u"");
    EXPECT_EQ(stdext::latin1_to_utf16(""), u"");
    EXPECT_EQ(stdext::utf16_to_latin1(u""), "");
}

TEST(Encoding, EveryLatin1ByteLeavesAsItsOwnCodePoint)
{
    std::string all;
    for (int b = 1; b < 256; ++b)
        all.push_back(char(b));
    const std::string utf8 = stdext::latin1_to_utf8(all);
    const std::u16string utf16 = stdext::latin1_to_utf16(all);
    ASSERT_EQ(utf16.size(), all.size());
    for (size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(int(utf16[i]), int(uint8_t(all[i])));
    EXPECT_EQ(stdext::utf8_to_utf16(utf8), utf16);
    EXPECT_EQ(stdext::utf16_to_utf8(utf16), utf8);

    EXPECT_EQ(stdext::latin1_to_utf8(bytes({0x41, 0xE9, 0x80})), bytes({0x41, 0xC3, 0xA9, 0xC2, 0x80}));
    EXPECT_EQ(stdext::latin1_to_utf16(bytes({0x93})), std::u16string(1, char16_t(0x93))); // not U+201C

    // On the way back, the characters internal text keeps survive a round trip; the dropped
    // ones (C0 controls but tab/LF/CR, and the C1 range) vanish.
    std::string kept;
    for (int b = 1; b < 256; ++b)
        if (b == 9 || b == 10 || b == 13 || (b >= 32 && b < 128) || b >= 160)
            kept.push_back(char(b));
    EXPECT_EQ(stdext::utf8_to_latin1(utf8), kept);
    EXPECT_EQ(stdext::utf16_to_latin1(utf16), kept);
}

TEST(Encoding, Utf8ToLatin1DropsWhatLatin1CannotHold)
{
    // a, euro, b, tab, NEL, BEL, c, DEL
    const std::string in = bytes({0x61, 0xE2, 0x82, 0xAC, 0x62, 0x09, 0xC2, 0x85, 0x07, 0x63, 0x7F});
    EXPECT_EQ(stdext::utf8_to_latin1(in), bytes({0x61, 0x62, 0x09, 0x63, 0x7F}));
    EXPECT_EQ(stdext::utf8_to_latin1(bytes({0x63, 0x61, 0x66, 0xC3, 0xA9})), bytes({0x63, 0x61, 0x66, 0xE9}));
    // A four-byte character is dropped whole.
    EXPECT_EQ(stdext::utf8_to_latin1(bytes({'x', 0xF0, 0x9F, 0x98, 0x80, 'y'})), "xy");
}

TEST(Encoding, InvalidUtf8RejectsTheWholeText)
{
    const std::vector<std::string> faults = {
        bytes({0xC3}),       // cut off
        bytes({0xE2, 0x82}), // cut off
        bytes({0x80}),       // continuation in lead position
        bytes({0xBF}),
        bytes({0xF8, 0x80, 0x80, 0x80}), // no such lead
        bytes({0xFF}),
        bytes({0xC3, 0x41}), // not a continuation
        bytes({0xE2, 0x82, 0x41}),
        bytes({0xC0, 0xAF}), // overlong
        bytes({0xC1, 0xBF}),
        bytes({0xE0, 0x9F, 0xBF}),
        bytes({0xF0, 0x8F, 0xBF, 0xBF}),
        bytes({0xED, 0xA0, 0x80}), // surrogate
        bytes({0xED, 0xBF, 0xBF}),
        bytes({0xF4, 0x90, 0x80, 0x80}), // above U+10FFFF
        bytes({0xF5, 0x80, 0x80, 0x80}),
    };
    for (const auto& fault : faults) {
        for (const std::string& text : {fault, "abc" + fault, fault + "abc", "ab" + fault + "cd"}) {
            EXPECT_EQ(stdext::utf8_to_latin1(text), "") << testing::PrintToString(text);
            EXPECT_EQ(stdext::utf8_to_utf16(text), u"") << testing::PrintToString(text);
        }
    }
    // The boundaries next to each fault are valid.
    const std::vector<std::string> valid = {
        bytes({0xC2, 0x80}),
        bytes({0xE0, 0xA0, 0x80}),
        bytes({0xED, 0x9F, 0xBF}),
        bytes({0xEE, 0x80, 0x80}),
        bytes({0xF0, 0x90, 0x80, 0x80}),
        bytes({0xF4, 0x8F, 0xBF, 0xBF}),
        bytes({0x7F}),
    };
    for (const auto& text : valid)
        EXPECT_FALSE(stdext::utf8_to_utf16(text).empty()) << testing::PrintToString(text);
}

TEST(Encoding, Utf16SurrogatePairs)
{
    const std::u16string pair = {0xD83D, 0xDE00};
    const std::string grinning = bytes({0xF0, 0x9F, 0x98, 0x80});
    EXPECT_EQ(stdext::utf16_to_utf8(pair), grinning);
    EXPECT_EQ(stdext::utf8_to_utf16(grinning), pair);
    EXPECT_EQ(stdext::utf8_to_utf16(bytes({0xF4, 0x8F, 0xBF, 0xBF})), (std::u16string{0xDBFF, 0xDFFF}));
    EXPECT_EQ(stdext::utf16_to_utf8(u"\u20ac"), bytes({0xE2, 0x82, 0xAC}));
    EXPECT_EQ(stdext::utf16_to_utf8(u"\uffff"), bytes({0xEF, 0xBF, 0xBF}));

    const std::vector<std::u16string> invalid = {
        {0xD83D}, {0xDE00}, {0xD83D, 0x0041}, {0x0041, 0xD83D}, {0xDE00, 0xD83D}, {0xD83D, 0xD83D, 0xDE00},
    };
    for (const auto& text : invalid) {
        EXPECT_EQ(stdext::utf16_to_utf8(text), "");
        EXPECT_EQ(stdext::utf16_to_latin1(text), "");
    }
}

TEST(Encoding, Utf16ToLatin1)
{
    EXPECT_EQ(stdext::utf16_to_latin1(std::u16string{0x0041, 0x20AC, 0x00FF}), bytes({0x41, 0xFF}));
    EXPECT_EQ(stdext::utf16_to_latin1(std::u16string{0x0041, 0xD83D, 0xDE00, 0x0042, 0x0085, 0x000D}),
              bytes({0x41, 0x42, 0x0D}));
}

// Line breaking: spaces, hyphens, soft hyphens, zero-width spaces, no-break spaces, long words,
// CJK cuts and the colour spans that follow every inserted or dropped byte.

#include <gtest/gtest.h>

#include "graphics/bitmapfont.h"

namespace {

// Letters 5 wide, space 3, '-' 4, no-break space 3, every other high byte 2; no spacing.
BitmapFontPtr wrapFont(int spacing = 0)
{
    auto font = std::make_shared<BitmapFont>("wrap");
    font->setGlyphHeight(10);
    font->setGlyphSpacing(Size(spacing, 0));
    for (int c = 'a'; c <= 'z'; ++c)
        font->setGlyph(uint8_t(c), Rect(), Size(5, 10), Point(), 5);
    for (int c = 0x80; c <= 0xFF; ++c)
        font->setGlyph(uint8_t(c), Rect(), Size(2, 10), Point(), 2);
    font->setGlyph(' ', Rect(), Size(0, 0), Point(), 3);
    font->setGlyph('-', Rect(), Size(4, 10), Point(), 4);
    font->setGlyph(0xA0, Rect(), Size(3, 10), Point(), 3);
    font->setGlyph('x', Rect(), Size(7, 10), Point(), 0); // no advance: its glyph width counts
    return font;
}

TextWrapOptions opts(int wordBreak, int overflowWrap, int hyphens, bool keepAll = false)
{
    TextWrapOptions o;
    o.wordBreak = wordBreak;
    o.overflowWrap = overflowWrap;
    o.hyphens = hyphens;
    o.keepAll = keepAll;
    return o;
}

const std::string kIdeograph = "\xE4\xB8\x80"; // U+4E00, 6 wide (three high bytes)

} // namespace

TEST(TextWrap, BreaksLinesFollowingTheOptions)
{
    const BitmapFontPtr font = wrapFont();
    struct Case
    {
        const char* what;
        std::string text;
        int maxWidth;
        TextWrapOptions options;
        std::string expected;
    };
    const TextWrapOptions normal = opts(0, 0, 1);
    const std::vector<Case> cases = {
        {"fits", "aa bb", 23, normal, "aa bb"},
        {"break after the space, which stays", "aa bb", 22, normal, "aa \nbb"},
        // The carried word's width counts on the new line: bb (10) + space + cc overflows 22.
        {"carried width", "aa bb cc", 22, normal, "aa \nbb \ncc"},
        {"space that does not fit starts the next line", "aaaa bb", 20, normal, "aaaa\n bb"},
        // The line is full at "aaa"; the space then breaks at the earlier opportunity and joins
        // the carried word's line, whose width it adds to (no opportunity is recorded for it).
        {"space that does not fit, after a carried word", "a aaa bb", 23, normal, "a \naaa b\nb"},
        {"hyphen is a break opportunity", "aa-bb", 15, normal, "aa-\nbb"},
        {"long word, normal: cut without hyphen", "aaaaaaa", 12, opts(0, 0, 2), "aa\naa\naa\na"},
        {"long word, break-all + auto hyphens", "aaaaaaa", 12, opts(1, 0, 2), "aa-\naa-\naa-\na"},
        {"long word, break-all + manual hyphens", "aaaaaaa", 12, opts(1, 0, 1), "aa\naa\naa\na"},
        {"long word, break-word + auto", "aaaaa", 12, opts(0, 1, 2), "aa-\naa-\na"},
        {"long word, anywhere + auto", "aaaaa", 12, opts(0, 2, 2), "aa-\naa-\na"},
        {"long word, keep-all + auto: no hyphen", "aaaaa", 12, opts(2, 0, 2), "aa\naa\na"},
        {"soft hyphen, manual", "super\xADlong", 30, opts(0, 0, 1), "super-\nlong"},
        {"soft hyphen as UTF-8", "super\xC2\xADlong", 30, opts(0, 0, 1), "super-\nlong"},
        {"soft hyphen, none", "super\xADlong", 30, opts(0, 0, 0), "super\nlong"},
        {"soft hyphen without a break is dropped",
         "ab\xAD"
         "cd",
         100, normal, "abcd"},
        {"zero-width space breaks and is dropped",
         "aaa\xE2\x80\x8B"
         "bbb",
         20, normal, "aaa\nbbb"},
        {"zero-width space without a break",
         "aaa\xE2\x80\x8B"
         "bbb",
         100, normal, "aaabbb"},
        {"no-break space keeps words together",
         "aa bb\xA0"
         "cc",
         30, normal,
         "aa \nbb\xA0"
         "cc"},
        {"no-break space off: an ordinary character",
         "aa\xA0"
         "bb",
         100,
         [] {
             TextWrapOptions o;
             o.noBreakSpace = false;
             return o;
         }(),
         "aa\xA0"
         "bb"},
        {"no-break space forced cut carries an auto hyphen", "aaaa\xA0", 20, opts(0, 0, 2), "aaaa-\n\xA0"},
        {"tab comes out as a space", "a\tb", 100, normal, "a b"},
        {"existing line feeds reset the line", "aaaa\naaaa", 20, normal, "aaaa\naaaa"},
        {"a line exactly as wide as the maximum stays whole", "aaaa", 20, normal, "aaaa"},
        {"zero advance measures its glyph width", "xxx", 20, normal, "xx\nx"},
        {"ideographs cut like break-all", kIdeograph + kIdeograph + kIdeograph, 12, opts(0, 0, 2),
         kIdeograph + kIdeograph + "-\n" + kIdeograph},
        {"ideographs with keep-all", kIdeograph + kIdeograph + kIdeograph, 12, opts(0, 0, 2, true),
         kIdeograph + kIdeograph + "\n" + kIdeograph},
        {"a lone lead byte at the end is one character", "aa\xE4", 100, normal, "aa\xE4"},
        {"empty text", "", 10, normal, ""},
        {"zero width: unchanged", "aa bb", 0, normal, "aa bb"},
        {"negative width: unchanged", "aa bb", -5, normal, "aa bb"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(font->wrapText(c.text, c.maxWidth, c.options), c.expected) << c.what;

    // The spacing counts in every character's width: a, a, a at 6 each overflow 17.
    EXPECT_EQ(wrapFont(1)->wrapText("aaa", 17, normal), "aa\na");
}

TEST(TextWrap, ColourSpansFollowTheText)
{
    const BitmapFontPtr font = wrapFont();
    const TextWrapOptions normal = opts(0, 0, 1);
    struct Case
    {
        const char* what;
        std::string text;
        int maxWidth;
        std::vector<int> starts;
        std::vector<int> expected;
    };
    const std::vector<Case> cases = {
        // A line feed inserted at 3: spans after it move up, the one starting at 3 stays.
        {"inserted line feed", "aa bb", 22, {0, 3, 4}, {0, 3, 5}},
        // A span starting exactly where a byte goes in keeps its start (the last one then
        // begins at the inserted hyphen).
        {"inserted hyphen and line feed", "aaaaa", 12, {1, 3, 4}, {1, 5, 6}},
        // Dropped characters move the spans behind them back.
        {"dropped zero-width space",
         "aa\xE2\x80\x8B"
         "bb",
         100,
         {0, 3, 5, 6},
         {0, 2, 2, 3}},
        {"dropped soft hyphen",
         "aa\xAD"
         "bb",
         100,
         {3, 4},
         {2, 3}},
        {"dropped UTF-8 soft hyphen, then a break",
         "aaa\xC2\xAD"
         "bbb",
         20,
         {5, 6},
         {3, 6}},
    };
    for (const Case& c : cases) {
        ColorSpans spans;
        for (int start : c.starts)
            spans.emplace_back(start, Color::white);
        const std::string wrapped = font->wrapText(c.text, c.maxWidth, c.maxWidth == 12 ? opts(1, 0, 2) : normal,
                                                   &spans);
        std::vector<int> starts;
        for (const auto& span : spans)
            starts.push_back(span.first);
        EXPECT_EQ(starts, c.expected) << c.what << " -> '" << wrapped << "'";
    }
}

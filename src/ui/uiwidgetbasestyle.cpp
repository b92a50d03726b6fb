// The base style pass (everything that is neither image, text nor subclass specific), the
// flex and box-model setters it feeds, and the word parsers of the style language. Logic
// thread (it runs inside UIWidget::applyStyle).

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <type_traits>

#include "core/logging/logger.h"
#include "lua/luainterface.h"
#include "luml/lumlexception.h"
#include "ui/uiflexlayout.h"
#include "ui/uistylechildren.h"
#include "ui/uistylewords.h"
#include "ui/uiwidget.h"
#include "util/path.h"
#include "util/string.h"

namespace {

// Works on a copy, since the view does not own its characters. Blanks at the ends stay, unlike in
// trimmedLowered, so a word with a trailing blank will not match a table entry.
std::string lowered(std::string_view text)
{
    std::string s(text);
    stdext::tolower(s);
    return s;
}

// For values compared as one whole keyword, where blanks around the word or capital letters must
// not matter: " Auto " becomes "auto".
std::string trimmedLowered(std::string_view text)
{
    std::string s(text);
    stdext::trim(s);
    stdext::tolower(s);
    return s;
}

// Drops blanks inside the text as well as around it and lowers the rest in the same walk, so "Top
// Left" becomes "topleft". The casts to unsigned char are needed because the cctype functions are
// undefined for negative char values.
std::string withoutSpaces(std::string_view text)
{
    std::string s;
    s.reserve(text.size());
    for (const char c : text)
        if (!std::isspace(static_cast<unsigned char>(c)))
            s.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return s;
}

bool endsWith(std::string_view text, std::string_view end)
{
    // The size test has to come first: with a shorter text the unsigned subtraction would wrap and
    // substr would throw. An empty end matches every text.
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Pieces split at spaces, each trimmed, empty ones dropped.
std::vector<std::string> spacePieces(std::string_view text)
{
    std::vector<std::string> pieces;
    for (std::string& piece : stdext::split(text, " ")) {
        stdext::trim(piece);
        if (!piece.empty())
            pieces.push_back(std::move(piece));
    }
    return pieces;
}

// A length: the unit of the text and the rounded number of the text without its unit suffix.
uint8_t drawOrderOf(int value)
{
    // Only the low byte is kept, and then anything above 4 becomes 4, so the result is in 0..4 for
    // each int: 3 stays 3, 9 becomes 4, and -1 has the low byte 255 and also becomes 4.
    const uint8_t order = static_cast<uint8_t>(value & 0xff);
    return order > 4 ? 4 : order;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// word parsers

LengthUnit parseLengthUnit(std::string_view text)
{
    // The two keywords are compared whole and before the suffixes. The match is case-sensitive and
    // nothing is trimmed here, so callers should pass a trimmed, lower-case word.
    if (text == "auto")
        return LengthUnit::Auto;
    if (text == "fit-content")
        return LengthUnit::FitContent;
    if (endsWith(text, "px"))
        return LengthUnit::Px;
    if (endsWith(text, "em"))
        return LengthUnit::Em;
    if (endsWith(text, "%"))
        return LengthUnit::Percent;
    // A bare number such as "12", or text with some other ending, counts as pixels.
    return LengthUnit::Px;
}

// Turns an alignment phrase into its number, or 0 when the phrase is not in the table. Blanks and
// case are removed first, so "Top Left" is found as "topleft" and gives 5. The corner words are
// fixed spellings: "left top" becomes "lefttop", which is not listed and gives 0.
int translateAlignment(std::string_view text)
{
    static const std::pair<std::string_view, int> kWords[] = {
        {"topleft", 5}, {"topright", 6}, {"bottomleft", 9}, {"bottomright", 10}, {"left", 33},
        {"right", 34},  {"top", 20},     {"bottom", 24},    {"center", 48},
    };
    const std::string s = withoutSpaces(text);
    for (const auto& [word, code] : kWords)
        if (s == word)
            return code;
    return 0;
}

// Gives 1 for "first", 2 for "last" and 0 for everything else, empty text included, so an unknown
// word is not reported.
uint8_t translateAutoFocusPolicy(std::string_view text)
{
    const std::string s = trimmedLowered(text);
    return s == "first" ? 1 : s == "last" ? 2 : 0;
}

// The one test for "auto" on margins; applyMarginSide calls it before it tries to read the text as
// a number.
bool isAutoKeyword(std::string_view text) { return trimmedLowered(text) == "auto"; }

namespace {

// One row of a keyword table. The word is only a view, so it must point at text that outlives the
// table; the static tables below use string literals.
struct WordCode
{
    std::string_view word;
    uint8_t code;
};

// The code of the lower-cased text in the table, else the fallback.
template<size_t N>
uint8_t codeOf(std::string_view text, const WordCode (&table)[N], uint8_t fallback)
{
    // Lowered once, ahead of the loop, so the table words must themselves be lower case or they
    // can never match. The text is not trimmed, and the first matching row wins.
    const std::string s = lowered(text);
    for (const WordCode& entry : table)
        if (s == entry.word)
            return entry.code;
    return fallback;
}

} // namespace

// "row" has no table entry because it shares code 0 with unknown words. A caller that must tell
// the two apart, as the "flex-flow" branch of parseBaseStyle does, has to check the word itself
// beforehand.
uint8_t parseFlexDirection(std::string_view text)
{
    static const WordCode kWords[] = {{"row-reverse", 1}, {"column", 2}, {"column-reverse", 3}};
    return codeOf(text, kWords, 0);
}

// "nowrap" is not listed and gets 0 through the fallback, the same as an unknown word.
uint8_t parseFlexWrap(std::string_view text)
{
    static const WordCode kWords[] = {{"wrap", 1}, {"wrap-reverse", 2}};
    return codeOf(text, kWords, 0);
}

// Several spellings share one code: "flex-end", "end" and "right" all give 1. "flex-start",
// "start" and "left" are left out of the table because the fallback already gives them 0.
uint8_t parseJustifyContent(std::string_view text)
{
    static const WordCode kWords[] = {{"flex-end", 1},      {"end", 1},          {"right", 1},       {"center", 2},
                                      {"space-between", 3}, {"space-around", 4}, {"space-evenly", 5}};
    return codeOf(text, kWords, 0);
}

// "stretch" is not in the table and gets the fallback 0, as does an unknown word. These codes are
// not interchangeable with those of parseAlignContent: 4 is "baseline" here and "space-between"
// there.
uint8_t parseAlignItems(std::string_view text)
{
    static const WordCode kWords[] = {{"flex-start", 1}, {"start", 1},  {"top", 1},    {"flex-end", 2},
                                      {"end", 2},        {"bottom", 2}, {"center", 3}, {"baseline", 4}};
    return codeOf(text, kWords, 0);
}

// Shares codes 1 to 3 with parseAlignItems and then continues with the spacing words, which only
// make sense for whole lines. "stretch" and unknown words fall to 0.
uint8_t parseAlignContent(std::string_view text)
{
    static const WordCode kWords[] = {{"flex-start", 1},   {"start", 1},       {"top", 1},    {"flex-end", 2},
                                      {"end", 2},          {"bottom", 2},      {"center", 3}, {"space-between", 4},
                                      {"space-around", 5}, {"space-evenly", 6}};
    return codeOf(text, kWords, 0);
}

// Each shared word has the parseAlignItems code plus one, which frees 0 for "auto": "center" is 3
// there and 4 here. "stretch" and unknown words get the fallback 1, so a misspelt word does not
// act as "auto".
uint8_t parseAlignSelf(std::string_view text)
{
    static const WordCode kWords[] = {{"auto", 0}, {"flex-start", 2}, {"start", 2},  {"top", 2},     {"flex-end", 3},
                                      {"end", 3},  {"bottom", 3},     {"center", 4}, {"baseline", 5}};
    return codeOf(text, kWords, 1);
}

// Succeeds only if the whole text is one finite number; otherwise it returns false and leaves out
// untouched. setFlexShorthand and parseFlexBasis use that refusal to tell "2" from "2px" or
// "auto".
bool parseFloatText(std::string_view text, float& out)
{
    if (text.empty())
        return false;
    const std::string s(text);
    char* end = nullptr;
    // strtof needs a terminated string, which a view does not promise, hence the copy above. A
    // trailing unit stops end early and is refused. Too many digits give infinity, which the
    // isfinite test refuses.
    const float v = std::strtof(s.c_str(), &end);
    // Only plain decimal numbers: no hexadecimal, infinity or NaN spellings, no blanks.
    if (end != s.c_str() + s.size() || !std::isfinite(v))
        return false;
    // strtof itself would skip leading blanks and read "0x10" as 16; the blank and the "x" are
    // caught by this character check.
    for (const char c : s)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
            return false;
    out = v;
    return true;
}

// Accepts a whole decimal integer with an optional sign, such as "+5" or "-12". On false, out
// keeps its old value, so the caller has to supply its own fallback.
bool parseIntText(std::string_view text, int& out)
{
    if (text.empty())
        return false;
    const std::string s(text);
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old error would
    // otherwise make a good number fail.
    errno = 0;
    const long v = std::strtol(s.c_str(), &end, 10);
    // The explicit INT32 bounds matter where long has 64 bits: 3000000000 fits there without an
    // error but would not survive the cast to int. The blank test is needed because strtol skips
    // leading white space.
    if (end != s.c_str() + s.size() || errno != 0 || v < INT32_MIN || v > INT32_MAX ||
        std::isspace(static_cast<unsigned char>(s[0])))
        return false;
    out = int(v);
    return true;
}

// Returns a unit code and a number: 0 for auto, 1 for pixels, 2 for percent, 3 for content. "50%"
// gives {2, 50}; "12px" and plain "12" both give {1, 12}. Text that fits none of these, such as
// "2em", ends as {0, 0}, the same as "auto".
std::pair<uint8_t, float> parseFlexBasis(std::string_view text)
{
    const std::string s = trimmedLowered(text);
    if (s == "auto")
        return {0, 0.0f};
    if (s == "content")
        return {3, 0.0f};
    float v = 0.0f;
    // When the part before the sign is not a number, as in "x%", the condition fails and the text
    // falls through the remaining tests to the auto result.
    if (endsWith(s, "%") && parseFloatText(std::string_view(s).substr(0, s.size() - 1), v))
        return {2, v};
    if (endsWith(s, "px") && parseFloatText(std::string_view(s).substr(0, s.size() - 2), v))
        return {1, v};
    if (parseFloatText(s, v))
        return {1, v};
    return {0, 0.0f};
}

// Reads one gap in pixels. "normal" means 0 and a negative number also ends at 0, so the result
// always lies in 0..kMaxLength.
int parseGapLength(std::string_view text)
{
    std::string s(text);
    stdext::trim(s);
    if (lowered(s) == "normal")
        return 0;
    if (endsWith(s, "px"))
        s.resize(s.size() - 2);
    // The clamp is done in 64 bits before the cast, so a huge number becomes kMaxLength rather
    // than wrapping into some other int.
    return int(std::clamp<int64_t>(stdext::round_number(s), 0, FlexLimits::kMaxLength));
}

// ---------------------------------------------------------------------------------------------
// flex and box-model setters

void UIWidget::setFlexDirection(uint8_t v)
{
    // The container properties, from here to the gaps, share one pattern: only a real change is
    // stored, the HTML layout is told with true, and this widget's own layout is updated. Applying
    // the same style again therefore costs no layout work.
    if (m_flex.direction != v) {
        m_flex.direction = v;
        noteHtmlLayoutInput(true);
        updateLayout();
    }
}

void UIWidget::setFlexWrap(uint8_t v)
{
    if (m_flex.wrap != v) {
        m_flex.wrap = v;
        noteHtmlLayoutInput(true);
        updateLayout();
    }
}

void UIWidget::setJustifyContent(uint8_t v)
{
    if (m_flex.justifyContent != v) {
        m_flex.justifyContent = v;
        noteHtmlLayoutInput(true);
        updateLayout();
    }
}

void UIWidget::setAlignItems(uint8_t v)
{
    if (m_flex.alignItems != v) {
        m_flex.alignItems = v;
        noteHtmlLayoutInput(true);
        updateLayout();
    }
}

void UIWidget::setAlignContent(uint8_t v)
{
    if (m_flex.alignContent != v) {
        m_flex.alignContent = v;
        noteHtmlLayoutInput(true);
        updateLayout();
    }
}

// The single place where both gaps are stored; setRowGap and setColumnGap pass the other gap
// through unchanged.
void UIWidget::setGap(int rowGap, int columnGap)
{
    // Clamped before the comparison, so repeating an out-of-range gap compares equal to the stored
    // limit and does not start another layout.
    rowGap = std::clamp(rowGap, 0, FlexLimits::kMaxLength);
    columnGap = std::clamp(columnGap, 0, FlexLimits::kMaxLength);
    if (m_flex.rowGap != rowGap || m_flex.columnGap != columnGap) {
        m_flex.rowGap = rowGap;
        m_flex.columnGap = columnGap;
        noteHtmlLayoutInput(true);
        updateLayout();
    }
}

void UIWidget::setRowGap(int gap) { setGap(gap, m_flex.columnGap); }

void UIWidget::setColumnGap(int gap) { setGap(m_flex.rowGap, gap); }

// Factors that are not numbers are refused; the others are kept within the flex limits.
void UIWidget::setFlexGrow(float grow)
{
    // The item properties, from here to setAlignSelf, affect how the parent places this widget.
    // They therefore call noteHtmlLayoutInput without true and update the parent's layout instead
    // of their own.
    if (std::isnan(grow))
        return;
    grow = std::clamp(grow, 0.0f, FlexLimits::kMaxFactor);
    // Differences below 1e-6 count as no change, so rounding noise from parsing does not cause a
    // new layout.
    if (std::fabs(m_flex.grow - grow) >= 1e-6f) {
        m_flex.grow = grow;
        noteHtmlLayoutInput();
        updateParentLayout();
    }
}

void UIWidget::setFlexShrink(float shrink)
{
    if (std::isnan(shrink))
        return;
    // A negative factor becomes 0. The clamp comes before the comparison, so the stored factor is
    // always within the limits.
    shrink = std::clamp(shrink, 0.0f, FlexLimits::kMaxFactor);
    if (std::fabs(m_flex.shrink - shrink) >= 1e-6f) {
        m_flex.shrink = shrink;
        noteHtmlLayoutInput();
        updateParentLayout();
    }
}

// A basis that is not a number is refused; lengths and percentages are kept within the
// flex limits (a negative basis counts as 0).
void UIWidget::setFlexBasis(uint8_t unit, float value)
{
    // Has to come first: clamp passes NaN through, and a changed unit alone would be enough to
    // store it below.
    if (std::isnan(value))
        return;
    // The upper limit depends on the unit: 2 is a percentage, and the other units use the length
    // limit. For auto and content, parseFlexBasis passes 0 as the number.
    value = std::clamp(value, 0.0f, unit == 2 ? FlexLimits::kMaxPercent : float(FlexLimits::kMaxLength));
    // The unit counts as well as the number, since 50 pixels and 50 percent differ only there.
    if (m_flex.basisUnit != unit || std::fabs(m_flex.basis - value) >= 1e-6f) {
        m_flex.basisUnit = unit;
        m_flex.basis = value;
        noteHtmlLayoutInput();
        updateParentLayout();
    }
}

void UIWidget::setOrder(int order)
{
    // The limits are symmetric because negative orders are valid; they put an item ahead of those
    // with the default 0.
    order = std::clamp(order, -FlexLimits::kMaxOrder, FlexLimits::kMaxOrder);
    if (m_flex.order != order) {
        m_flex.order = order;
        noteHtmlLayoutInput();
        updateParentLayout();
    }
}

void UIWidget::setAlignSelf(uint8_t v)
{
    if (m_flex.alignSelf != v) {
        m_flex.alignSelf = v;
        noteHtmlLayoutInput();
        updateParentLayout();
    }
}

// Splits "grow shrink basis" into its parts and passes them to the three single setters, which do
// the clamping and the change tests. Everything is parsed before the first setter runs, and empty
// text changes nothing.
void UIWidget::setFlexShorthand(std::string_view text)
{
    const std::vector<std::string> pieces = spacePieces(text);
    if (pieces.empty())
        return;
    if (pieces.size() == 1) {
        const std::string word = lowered(pieces[0]);
        // The two keywords set all three parts: "auto" gives 1 1 auto and "none" gives 0 0 auto.
        // They are only recognised as the sole piece, so "1 auto" goes on to the general parsing
        // below, where "auto" is the basis.
        if (word == "auto" || word == "none") {
            const float v = word == "auto" ? 1.0f : 0.0f;
            setFlexGrow(v);
            setFlexShrink(v);
            setFlexBasis(0, 0.0f);
            return;
        }
    }
    float grow = 0.0f, shrink = 1.0f;
    std::pair<uint8_t, float> basis{1, 0.0f};
    // The index moves only when a piece was used, so a missing number leaves its piece for the
    // next part. "2 30px" gives grow 2; "30px" is not a plain number, so shrink stays 1 and the
    // basis becomes {1, 30}. "1" alone gives grow 1, shrink 1 and a basis of 0 pixels.
    size_t i = 0;
    float v = 0.0f;
    if (i < pieces.size() && parseFloatText(pieces[i], v)) {
        grow = v;
        ++i;
    }
    if (i < pieces.size() && parseFloatText(pieces[i], v)) {
        shrink = v;
        ++i;
    }
    // The piece after the numbers is the basis, whatever it looks like; in "1 1 0" the last 0 is
    // read as 0 pixels. Further pieces are ignored.
    if (i < pieces.size())
        basis = parseFlexBasis(pieces[i]);
    setFlexGrow(grow);
    setFlexShrink(shrink);
    setFlexBasis(basis.first, basis.second);
}

void UIWidget::setMarginTopAuto(bool on)
{
    // Only the flag is set here, not the margin's number. applyMarginSide zeroes the number before
    // it calls this, so that afterMarginChange finds both already updated.
    m_marginAuto[0] = on;
    afterMarginChange();
}

void UIWidget::setMarginBottomAuto(bool on)
{
    m_marginAuto[1] = on;
    afterMarginChange();
}

// ---------------------------------------------------------------------------------------------
// base style pass

// Margin sides: 0 top, 1 bottom, 2 left, 3 right (the order of the auto flags).
void UIWidget::applyMarginSide(int side, std::string_view text)
{
    // "auto" stores 0 and the flag directly and then reports the change once. Using the numeric
    // setter for the 0 would bring in its own handling first.
    if (isAutoKeyword(text)) {
        switch (side) {
            case 0:
                m_margin.top = 0;
                setMarginTopAuto(true);
                break;
            case 1:
                m_margin.bottom = 0;
                setMarginBottomAuto(true);
                break;
            case 2:
                m_margin.left = 0;
                m_marginAuto[2] = true;
                afterMarginChange();
                break;
            default:
                m_margin.right = 0;
                m_marginAuto[3] = true;
                afterMarginChange();
                break;
        }
        return;
    }
    // Reached for everything other than "auto"; the numeric setter of the side takes it from here.
    const int v = int(stdext::round_number(text));
    switch (side) {
        case 0: setMarginTop(v); break;
        case 1: setMarginBottom(v); break;
        case 2: setMarginLeft(v); break;
        default: setMarginRight(v); break;
    }
}

// Reads width, line style and colour in any order. Both width and colour must be found before a
// setter runs, so a bad value throws and leaves the present border as it was.
void UIWidget::applyBorderShorthand(const LUMLNodePtr& node)
{
    const std::vector<std::string> pieces = spacePieces(node->value());
    if (pieces.size() == 1) {
        // A lone "none" or "hidden" has neither width nor colour and would end in the exception
        // below, so it is handled here as width 0 with a transparent colour.
        const std::string word = lowered(pieces[0]);
        if (word == "none" || word == "hidden") {
            setBorderWidth(0);
            setBorderColor(Color::alpha);
            return;
        }
    }
    static const std::string_view kStyles[] = {"solid", "dashed", "dotted", "double", "groove",
                                               "ridge", "inset",  "outset", "hidden", "none"};
    // -1 marks a width not yet found, which keeps an explicit 0 valid. The first width and the
    // first colour win; later candidates are ignored.
    int width = -1;
    bool haveColor = false;
    Color color = Color::black;
    for (const std::string& piece : pieces) {
        const std::string word = lowered(piece);
        // Line style words are recognised only to be skipped, so that they are not tried as a
        // colour or a width. The style itself is not stored.
        if (std::find(std::begin(kStyles), std::end(kStyles), word) != std::end(kStyles))
            continue;
        // The colour is tried before the width and with the piece in its original case. A cast
        // that returns false and one that throws both mean "not a colour", and the piece then goes
        // on to the width test.
        if (!haveColor) {
            try {
                Color parsed;
                if (luml_cast::cast(std::string_view(piece), parsed)) {
                    color = parsed;
                    haveColor = true;
                    continue;
                }
            } catch (const std::exception&) {
            }
        }
        // The named widths are 1, 2 and 3 pixels. Other words count as a width only if they
        // contain a digit, so a misspelt colour name is not taken as one and the colour stays
        // missing.
        if (width < 0) {
            if (word == "thin")
                width = 1;
            else if (word == "medium")
                width = 2;
            else if (word == "thick")
                width = 3;
            else if (std::any_of(word.begin(), word.end(), [](unsigned char c) { return std::isdigit(c); }))
                width = int(stdext::round_number(word));
        }
    }
    if (width < 0 || !haveColor)
        throw LUMLException(*node, "border param must include width and color");
    setBorderWidth(width);
    setBorderColor(color);
}

// Applies a style node in two walks over the same child list: first the Lua fields, then the
// properties. The fields are therefore in place before the first property setter runs.
void UIWidget::parseBaseStyle(const LUMLNodePtr& styleNode)
{
    const StyleChildren children = styleChildren(*styleNode);

    // Lua fields declared by the style: "@" functions on the first application only, "&"
    // values on every application.
    for (const LUMLNodePtr& node : children) {
        const std::string& tag = node->tag();
        if (tag.empty() || (tag[0] != '@' && tag[0] != '&'))
            continue;
        // Tested before either kind of Lua key is used, and on both the key's node and the style
        // node: one of them coming from outside is enough to skip the key. Only that key is
        // dropped; the properties of the style still apply.
        if (node->isFromOutside() || styleNode->isFromOutside()) {
            g_logger.warning("style key '{}' of widget '{}' ignored: Lua is not run from outside text", tag, m_id);
            continue;
        }
        // The field name is the tag without its marker: "@onClick" fills the field "onClick".
        const std::string name = tag.substr(1);
        // Names the style source and the tag as the chunk's origin, so that Lua errors can be
        // traced to the style entry. The leading "@" is Lua's mark for a chunk name that is a file
        // name.
        std::string origin = "@";
        origin.append(node->source()).append(": [").append(tag).append("]");
        if (tag[0] == '@') {
            // A function is loaded once per widget, so a later application of the style, on a
            // state change for instance, does not replace a handler that was set from Lua in the
            // meantime.
            if (!isFirstOnStyle())
                continue;
            g_lua.loadFunction(node->value(), origin);
            luaSetField(name);
        } else {
            std::string value = node->value();
            stdext::trim(value);
            // In Lua a leading "#" is the length operator, so a colour such as "#ff0000" would
            // fail as an expression. It is stored as a string instead; all other values, the empty
            // one included, are evaluated.
            if (!value.empty() && value[0] == '#')
                g_lua.pushString(value);
            else
                g_lua.evaluateExpression(value, origin);
            luaSetField(name);
        }
    }

    // Keys apply in list order, so a later key overrides an earlier one: "margin-left" after
    // "margin" changes just the left side, while the reverse order loses it. A tag that matches no
    // branch is passed over silently.
    for (const LUMLNodePtr& node : children) {
        // A view: each comparison below is a length check first.
        const std::string_view tag = node->tag();
        if (tag.empty())
            continue;
        // "@" and "&" keys were dealt with in the first walk. Keys starting with "$" or "!" are
        // not properties of this pass either, so they skip the long chain of comparisons.
        const char first = tag[0];
        if (first == '@' || first == '&' || first == '$' || first == '!')
            continue;
        // The style's own entries ("__class", "__unique") name no property below: every widget's
        // "__class" went through each comparison, an eighth of building a page of HTML.
        if (first == '_' && tag.size() > 1 && tag[1] == '_')
            continue;

        // position, size and limits
        if (tag == "x")
            move(node->value<int>(), m_rect.y1);
        else if (tag == "y")
            move(m_rect.x1, node->value<int>());
        else if (tag == "pos") {
            // Converted once and then split, since move takes the two coordinates separately. The
            // single "x" and "y" keys fill in the other coordinate from the present rectangle.
            const Point p = node->value<Point>();
            move(p.x, p.y);
        } else if (tag == "rect")
            setRect(node->value<Rect>());
        else if (tag == "size") {
            // Widgets built from HTML take their size from the HTML sizing.
            if (!isOnHtml())
                setSize(node->value<Size>());
        } else if (tag == "inherit-text") {
            // Has an effect only for widgets built from HTML and only when the value is true;
            // false does not undo an earlier inheritance.
            if (isOnHtml() && node->value<bool>())
                inheritHtmlText();
        } else if (tag == "fixed-size")
            setFixedSize(node->value<bool>());
        else if (tag == "min-size")
            setMinSize(node->value<Size>());
        else if (tag == "max-size")
            setMaxSize(node->value<Size>());
        else if (tag == "min-width")
            setMinWidth(int(stdext::round_number(node->value())));
        else if (tag == "max-width")
            setMaxWidth(int(stdext::round_number(node->value())));
        else if (tag == "min-height")
            setMinHeight(int(stdext::round_number(node->value())));
        else if (tag == "max-height")
            setMaxHeight(int(stdext::round_number(node->value())));
        else if (tag == "width")
            setWidthSpec(trimmedLowered(node->value()));
        else if (tag == "height")
            setHeightSpec(trimmedLowered(node->value()));

        // background
        else if (tag == "background" || tag == "background-color")
            setBackgroundColor(node->value<Color>());
        else if (tag == "background-offset-x")
            setBackgroundOffsetX(node->value<int>());
        else if (tag == "background-offset-y")
            setBackgroundOffsetY(node->value<int>());
        else if (tag == "background-offset")
            setBackgroundOffset(node->value<Point>());
        else if (tag == "background-width")
            setBackgroundWidth(node->value<int>());
        else if (tag == "background-height")
            setBackgroundHeight(node->value<int>());
        else if (tag == "background-size")
            setBackgroundSize(node->value<Size>());
        else if (tag == "background-rect")
            setBackgroundRect(node->value<Rect>());

        // icon
        else if (tag == "icon" || tag == "icon-source")
            setIcon(stdext::resolve_path(node->value(), node->source()));
        else if (tag == "icon-color")
            setIconColor(node->value<Color>());
        else if (tag == "icon-offset-x")
            setIconOffsetX(node->value<int>());
        else if (tag == "icon-offset-y")
            setIconOffsetY(node->value<int>());
        else if (tag == "icon-offset")
            setIconOffset(node->value<Point>());
        else if (tag == "icon-width")
            setIconWidth(node->value<int>());
        else if (tag == "icon-height")
            setIconHeight(node->value<int>());
        else if (tag == "icon-size")
            setIconSize(node->value<Size>());
        else if (tag == "icon-rect")
            setIconRect(node->value<Rect>());
        else if (tag == "icon-clip")
            setIconClip(node->value<Rect>());
        else if (tag == "icon-align")
            setIconAlign(translateAlignment(node->value()));

        // appearance
        else if (tag == "color")
            setColor(node->value<Color>());
        else if (tag == "opacity")
            setOpacity(node->value<float>());
        else if (tag == "rotation")
            setRotation(node->value<float>());
        else if (tag == "shader")
            setShader(node->value());
        else if (tag == "background-draw-order")
            m_drawOrder[0] = drawOrderOf(node->value<int>());
        else if (tag == "image-draw-order")
            m_drawOrder[1] = drawOrderOf(node->value<int>());
        else if (tag == "icon-draw-order")
            m_drawOrder[2] = drawOrderOf(node->value<int>());
        else if (tag == "border-draw-order")
            m_drawOrder[3] = drawOrderOf(node->value<int>());
        else if (tag == "text-draw-order")
            m_drawOrder[4] = drawOrderOf(node->value<int>());

        // behaviour flags, states and sounds
        else if (tag == "enabled")
            setEnabled(node->value<bool>());
        else if (tag == "visible")
            setVisible(node->value<bool>());
        else if (tag == "visibility")
            setVisible(node->value() == "visible");
        else if (tag == "checked")
            setChecked(node->value<bool>());
        else if (tag == "on")
            setOn(node->value<bool>());
        else if (tag == "draggable")
            setDraggable(node->value<bool>());
        else if (tag == "focusable")
            setFocusable(node->value<bool>());
        else if (tag == "auto-focus")
            setAutoFocusPolicy(translateAutoFocusPolicy(node->value()));
        else if (tag == "phantom")
            setPhantom(node->value<bool>());
        else if (tag == "pointer-events")
            setPhantom(node->value() == "none");
        else if (tag == "clipping")
            setClipping(node->value<bool>());
        else if (tag == "click-sound")
            setClickSound(node->value<int>());
        else if (tag == "display-sound")
            addSound(Fw::DisplaySound, node->value<int>());
        else if (tag == "events") {
            // Each known name switches a listener on, and unknown names are ignored. Nothing here
            // switches one off, so leaving a name out in a later style does not remove its
            // listener.
            for (const std::string& name : stdext::split(node->value(), " ")) {
                if (name == "text-click")
                    setEventListener(Fw::TextClickEvent);
                else if (name == "text-hover")
                    setEventListener(Fw::TextHoverEvent);
            }
        }

        // border
        else if (tag == "border")
            applyBorderShorthand(node);
        else if (tag == "border-width")
            setBorderWidth(int(stdext::round_number(node->value())));
        else if (tag == "border-width-top" || tag == "border-top-width")
            setBorderWidthTop(int(stdext::round_number(node->value())));
        else if (tag == "border-width-right" || tag == "border-right-width")
            setBorderWidthRight(int(stdext::round_number(node->value())));
        else if (tag == "border-width-bottom" || tag == "border-bottom-width")
            setBorderWidthBottom(int(stdext::round_number(node->value())));
        else if (tag == "border-width-left" || tag == "border-left-width")
            setBorderWidthLeft(int(stdext::round_number(node->value())));
        else if (tag == "border-color")
            setBorderColor(node->value<Color>());
        else if (tag == "border-color-top")
            setBorderColorTop(node->value<Color>());
        else if (tag == "border-color-right")
            setBorderColorRight(node->value<Color>());
        else if (tag == "border-color-bottom")
            setBorderColorBottom(node->value<Color>());
        else if (tag == "border-color-left")
            setBorderColorLeft(node->value<Color>());

        // HTML box model
        else if (tag == "display") {
            // In the order of the DisplayType codes.
            static const std::string_view kDisplays[] = {
                "none",
                "block",
                "inline",
                "inline-block",
                "flex",
                "inline-flex",
                "grid",
                "inline-grid",
                "table",
                "table-row-group",
                "table-header-group",
                "table-footer-group",
                "table-row",
                "table-cell",
                "table-column-group",
                "table-column",
                "table-caption",
                "list-item",
                "run-in",
                "contents",
                "initial",
                "inherit",
            };
            // The position of a word in the list is its enum code, so "flex" at index 4 becomes
            // DisplayType(4). The assertion catches a missing or extra entry but not two swapped
            // ones, so a change to the enum must be repeated here in the same order.
            static_assert(std::extent_v<decltype(kDisplays)> == size_t(DisplayType::Inherit) + 1);
            const std::string word = lowered(node->value());
            const auto it = std::find(std::begin(kDisplays), std::end(kDisplays), word);
            // An unknown word throws instead of falling back, and nothing in this method catches
            // it, so the keys after it in the style are not applied.
            if (it == std::end(kDisplays))
                throw LUMLException(*node, fmt::format("Invalid display value '{}'", word));
            setDisplay(DisplayType(it - std::begin(kDisplays)));
        } else if (tag == "overflow")
            setOverflow(node->value());
        else if (tag == "position") {
            // Any word other than "absolute" or "relative" gives Static, so a later style can
            // return a widget to the normal flow.
            const std::string word = lowered(node->value());
            setPositionType(word == "absolute"   ? PositionType::Absolute
                            : word == "relative" ? PositionType::Relative
                                                 : PositionType::Static);
        } else if (tag == "top" || tag == "right" || tag == "bottom" || tag == "left")
            setInsetOffset(tag, node->value());
        else if (tag == "float") {
            // Unknown words, like "none", clear the float. The member is written directly, so the
            // notifications that a setter would give have to follow here.
            const std::string word = lowered(node->value());
            m_float = word == "left"           ? FloatType::Left
                      : word == "right"        ? FloatType::Right
                      : word == "inline-start" ? FloatType::InlineStart
                      : word == "inline-end"   ? FloatType::InlineEnd
                                               : FloatType::None;
            noteFlowChange();
            // A float is out of its parent's flow.
            noteHtmlLayoutInput();
            scheduleHtmlUpdate(WidgetProp::HtmlFlowUpdate);
        } else if (tag == "clear") {
            // Same scheme as "float": case is ignored, an unknown word means None, and the flow
            // update is scheduled even if the value did not change.
            const std::string word = lowered(node->value());
            m_clear = word == "left"           ? ClearType::Left
                      : word == "right"        ? ClearType::Right
                      : word == "both"         ? ClearType::Both
                      : word == "inline-start" ? ClearType::InlineStart
                      : word == "inline-end"   ? ClearType::InlineEnd
                                               : ClearType::None;
            scheduleHtmlUpdate(WidgetProp::HtmlFlowUpdate);
        } else if (tag == "justify-items") {
            // The start words share code 2 and the end words code 3: "flex-end" and "right" both
            // give 3. Anything else resets the value to 0.
            const std::string& word = node->value();
            if (word == "center")
                m_justifyItems = 1;
            else if (word == "left" || word == "flex-start" || word == "start" || word == "inline-start")
                m_justifyItems = 2;
            else if (word == "right" || word == "flex-end" || word == "end" || word == "inline-end")
                m_justifyItems = 3;
            else
                m_justifyItems = 0;
            // The children's anchors read it.
            noteHtmlLayoutInput(true);
            scheduleHtmlUpdate(WidgetProp::HtmlFlowUpdate);
        } else if (tag == "line-height")
            setLineHeight(node->value());
        else if (tag == "margin-top")
            applyMarginSide(0, node->value());
        else if (tag == "margin-bottom")
            applyMarginSide(1, node->value());
        else if (tag == "margin-left")
            applyMarginSide(2, node->value());
        else if (tag == "margin-right")
            applyMarginSide(3, node->value());
        else if (tag == "margin") {
            // One to four pieces, as in CSS: "1 2 3" gives top 1, right 2, bottom 3 and left 2.
            // Pieces after the fourth are ignored, whereas "padding" rejects the whole value in
            // that case.
            const std::vector<std::string> p = spacePieces(node->value());
            if (p.empty())
                continue;
            // top, right, bottom, left by piece count
            const std::string& top = p[0];
            const std::string& right = p.size() >= 2 ? p[1] : p[0];
            const std::string& bottom = p.size() >= 3 ? p[2] : p[0];
            const std::string& left = p.size() >= 4 ? p[3] : (p.size() >= 2 ? p[1] : p[0]);
            // Each side goes through applyMarginSide, so "auto" works per piece: "0 auto" sets top
            // and bottom to 0 and makes left and right auto. The side numbers follow the auto
            // flags, which is why right is 3 and left is 2.
            applyMarginSide(0, top);
            applyMarginSide(1, bottom);
            applyMarginSide(3, right);
            applyMarginSide(2, left);
        } else if (tag == "padding-top")
            setPaddingTop(int(stdext::round_number(node->value())));
        else if (tag == "padding-right")
            setPaddingRight(int(stdext::round_number(node->value())));
        else if (tag == "padding-bottom")
            setPaddingBottom(int(stdext::round_number(node->value())));
        else if (tag == "padding-left")
            setPaddingLeft(int(stdext::round_number(node->value())));
        else if (tag == "padding") {
            const std::vector<std::string> p = spacePieces(node->value());
            // An empty value or one with more than four pieces leaves the padding unchanged. There
            // is no "auto" test here; every piece is read as a number.
            if (p.empty() || p.size() > 4)
                continue;
            const int top = int(stdext::round_number(p[0]));
            const int right = int(stdext::round_number(p.size() >= 2 ? p[1] : p[0]));
            const int bottom = int(stdext::round_number(p.size() >= 3 ? p[2] : p[0]));
            const int left = int(stdext::round_number(p.size() == 4 ? p[3] : (p.size() >= 2 ? p[1] : p[0])));
            setPaddingTop(top);
            setPaddingRight(right);
            setPaddingBottom(bottom);
            setPaddingLeft(left);
        }

        // flex
        else if (tag == "flex-direction")
            setFlexDirection(parseFlexDirection(node->value()));
        else if (tag == "flex-wrap")
            setFlexWrap(parseFlexWrap(node->value()));
        else if (tag == "flex-flow") {
            // The two words may come in either order, and a part that is not named keeps its
            // value.
            for (const std::string& piece : spacePieces(node->value())) {
                const std::string word = lowered(piece);
                // The words are checked before parsing because both parsers turn unknown words
                // into 0: passing "wrap" to parseFlexDirection would reset the direction to row.
                if (word == "row" || word == "row-reverse" || word == "column" || word == "column-reverse")
                    setFlexDirection(parseFlexDirection(word));
                else if (word == "wrap" || word == "nowrap" || word == "wrap-reverse")
                    setFlexWrap(parseFlexWrap(word));
            }
        } else if (tag == "justify-content")
            setJustifyContent(parseJustifyContent(node->value()));
        else if (tag == "align-items")
            setAlignItems(parseAlignItems(node->value()));
        else if (tag == "align-content")
            setAlignContent(parseAlignContent(node->value()));
        else if (tag == "align-self")
            setAlignSelf(parseAlignSelf(node->value()));
        else if (tag == "gap") {
            // Takes one length for both directions and sets them in a single call, so the layout
            // is updated at most once.
            const int gap = parseGapLength(node->value());
            setGap(gap, gap);
        } else if (tag == "row-gap")
            setRowGap(parseGapLength(node->value()));
        else if (tag == "column-gap")
            setColumnGap(parseGapLength(node->value()));
        else if (tag == "flex")
            setFlexShorthand(node->value());
        else if (tag == "flex-grow" || tag == "flex-shrink") {
            float v = 0.0f;
            // A factor that is no plain finite float gets a second reading as a double. One
            // followed by fifty zeros overflows a float and is refused at first; as a double it is
            // 1e50, is bounded to kMaxFactor and is then narrowed without trouble.
            if (!parseFloatText(node->value(), v)) {
                // Read wide and bounded before narrowing: a long run of digits overflows a float.
                const double d = node->value<double>();
                // NaN is passed on as it is, because the setters refuse it and keep the old
                // factor. The lower bound may be negative here, since the setters raise negative
                // factors to 0.
                v = std::isnan(d)
                        ? d
                        : float(std::clamp(d, -double(FlexLimits::kMaxFactor), double(FlexLimits::kMaxFactor)));
            }
            if (tag == "flex-grow")
                setFlexGrow(v);
            else
                setFlexShrink(v);
        } else if (tag == "flex-basis") {
            const auto [unit, value] = parseFlexBasis(node->value());
            setFlexBasis(unit, value);
        } else if (tag == "order") {
            int v = 0;
            // Plain integers take the short way. Text that parseIntText refuses goes to the node's
            // own conversion, and setOrder then limits the result.
            if (!parseIntText(node->value(), v))
                v = node->value<int>();
            setOrder(v);
        }

        // layout and anchors
        else if (tag == "layout")
            applyLayoutAttribute(node);
        else if (tag.size() > 8 && tag.compare(0, 8, "anchors.") == 0) {
            // A bad anchor (a misspelt edge, say) is that key's fault alone: it is reported with
            // its file and line and the rest of the style still applies, or the widget would
            // lose its size, images and texts to one typing slip.
            try {
                applyAnchorAttribute(node);
            } catch (const stdext::exception& e) {
                g_logger.traceError("failed to apply style to widget '{}': {}", m_id, e.what());
            }
        }
    }
}

#pragma once

// The HTML parser's fixed name sets, built at compile time and read from any thread.

#include <algorithm>
#include <array>
#include <string_view>

namespace constants {

// Start tags that close an open "p" first.
inline constexpr std::array<std::string_view, 29> kParagraphClosingTags{
    "address", "article", "aside", "blockquote", "div",   "dl",     "fieldset", "footer",     "form", "h1",
    "h2",      "h3",      "h4",    "h5",         "h6",    "header", "hgroup",   "hr",         "main", "nav",
    "ol",      "p",       "pre",   "section",    "table", "ul",     "figure",   "figcaption", "menu"};

// Elements without content or end tag.
inline constexpr std::array<std::string_view, 13> kVoidElements{"area",  "base", "br",   "col",    "embed", "hr", "img",
                                                                "input", "link", "meta", "source", "track", "wbr"};

constexpr bool isParagraphClosingTag(std::string_view tag)
{
    return std::find(kParagraphClosingTags.begin(), kParagraphClosingTags.end(), tag) != kParagraphClosingTags.end();
}

constexpr bool isVoidElement(std::string_view tag)
{
    return std::find(kVoidElements.begin(), kVoidElements.end(), tag) != kVoidElements.end();
}

} // namespace constants

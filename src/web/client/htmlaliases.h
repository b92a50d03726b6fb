#pragma once

// The HTML-to-UI builder's lookup tables, built at compile time and read from any thread
// without locks: the image attribute aliases and the CSS properties an element's descendants
// inherit.

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace constants {

// Image element keys -> the widget's image style keys.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 21> kImageAttributeAliases{{
    {"offset-x", "image-offset-x"},
    {"offset-y", "image-offset-y"},
    {"offset", "image-offset"},
    {"width", "image-width"},
    {"height", "image-height"},
    {"size", "image-size"},
    {"rect", "image-rect"},
    {"clip", "image-clip"},
    {"fixed-ratio", "image-fixed-ratio"},
    {"repeated", "image-repeated"},
    {"smooth", "image-smooth"},
    {"color", "image-color"},
    {"border-top", "image-border-top"},
    {"border-right", "image-border-right"},
    {"border-bottom", "image-border-bottom"},
    {"border-left", "image-border-left"},
    {"border", "image-border"},
    {"auto-resize", "image-auto-resize"},
    {"individual-animation", "image-individual-animation"},
    {"src", "image-source"},
    {"*src", "*image-source"},
}};

// CSS properties copied into an element's "styles" block so that its descendants inherit them.
inline constexpr std::array<std::string_view, 21> kInheritedCssProperties{
    "color",          "cursor",       "direction",   "font",           "font-family",  "font-scale", "font-size",
    "font-style",     "font-variant", "font-weight", "letter-spacing", "line-height",  "text-align", "text-indent",
    "text-transform", "unicode-bidi", "white-space", "word-spacing",   "writing-mode", "hyphens",    "text-lang"};

template<size_t N>
constexpr bool contains(const std::array<std::string_view, N>& set, std::string_view key)
{
    return std::find(set.begin(), set.end(), key) != set.end();
}

constexpr std::optional<std::string_view> imageAttributeAlias(std::string_view key)
{
    for (const auto& [from, to] : kImageAttributeAliases)
        if (from == key)
            return to;
    return std::nullopt;
}

// One optional leading "*" is ignored: "*color" is inherited like "color".
constexpr bool isInheritedCssProperty(std::string_view property)
{
    if (!property.empty() && property.front() == '*')
        property.remove_prefix(1);
    return contains(kInheritedCssProperties, property);
}

} // namespace constants

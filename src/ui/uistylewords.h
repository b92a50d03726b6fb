#pragma once

// Word parsers of the widget style language: they turn attribute values into the codes the
// widgets and layouts store. Pure functions; any thread.

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <utility>

#include "ui/csskinds.h"
#include "util/geometry.h"

// "x y width height", as styles write rectangles (read by LUMLNode::value<Rect>).
inline std::istream& operator>>(std::istream& in, Rect& rect)
{
    int x = 0, y = 0, w = 0, h = 0;
    if (in >> x >> y >> w >> h)
        rect = Rect(x, y, w, h);
    return in;
}

// "auto", "fit-content", a number ending in "px", "em" or "%"; px for anything else.
LengthUnit parseLengthUnit(std::string_view text);
// Fw::AlignmentFlag bits of an alignment word ("top left", "center", ...); 0 for none.
int translateAlignment(std::string_view text);
uint8_t translateAutoFocusPolicy(std::string_view text);
// (translateAnchorEdge lives with the anchor layout.)
bool isAutoKeyword(std::string_view text);
uint8_t parseFlexDirection(std::string_view text);
uint8_t parseFlexWrap(std::string_view text);
uint8_t parseJustifyContent(std::string_view text);
uint8_t parseAlignItems(std::string_view text);
uint8_t parseAlignContent(std::string_view text);
uint8_t parseAlignSelf(std::string_view text);
// (unit, value): unit 0 auto, 1 pixels, 2 percent, 3 content.
std::pair<uint8_t, float> parseFlexBasis(std::string_view text);
int parseGapLength(std::string_view text);
// Succeed only when the whole non-empty text is a decimal number (an integer for the second).
bool parseFloatText(std::string_view text, float& out);
bool parseIntText(std::string_view text, int& out);

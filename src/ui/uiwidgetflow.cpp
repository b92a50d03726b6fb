// The flow placement of widgets built from HTML: blocks, inline lines, floats, clear and
// absolute boxes turned into anchors; white space and the measured size of HTML texts.
// Thread: the logic-and-draw (Lua) thread.

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>

#include "ui/uiwidget.h"

int translatePlacement(std::string_view placement)
{
    std::string text(placement);
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    static const std::pair<std::string_view, int> kPlacements[] = {
        { "auto", 0 },          { "", 0 },
        { "top-left", 5 },      { "top-right", 6 },     { "bottom-left", 9 },  { "bottom-right", 10 },
        { "top-center", 20 },   { "center-top", 20 },   { "bottom-center", 24 }, { "center-bottom", 24 },
        { "left-center", 33 },  { "center-left", 33 },  { "right-center", 34 }, { "center-right", 34 },
        { "center", 48 },       { "middle", 48 },
    };
    for (const auto& [name, code] : kPlacements)
        if (name == text)
            return code;
    return 5;
}

void UIWidget::updateFlowAnchors() {}

void UIWidget::applyHtmlWhiteSpace() {}

void UIWidget::measureHtmlText() {}

// Sizes of widgets built from HTML: CSS length texts, the deferred HTML update pump, the size
// update, content measurement and percentage sizes. Thread: the logic-and-draw (Lua) thread.

#include <cctype>
#include <string>

#include "ui/uiwidget.h"
#include "util/string.h"

namespace {

int32_t s_htmlSizeGeneration = 0;

std::string lowered(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    std::string s(text);
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

LengthSpec parseLengthText(std::string_view text)
{
    LengthSpec spec;
    const std::string s = lowered(text);
    std::string_view number = s;
    if (s == "auto")
        spec.unit = 0;
    else if (s == "fit-content")
        spec.unit = 1;
    else if (number.ends_with("px"))
        number.remove_suffix(2);
    else if (number.ends_with("em")) {
        spec.unit = 3;
        number.remove_suffix(2);
    } else if (number.ends_with("%")) {
        spec.unit = 4;
        number.remove_suffix(1);
    }
    if (spec.unit >= 2)
        spec.value = static_cast<int32_t>(stdext::round_number(number));
    return spec;
}

} // namespace

int32_t UIWidget::getHtmlSizeGeneration() { return s_htmlSizeGeneration; }

void UIWidget::setWidthSpec(std::string_view value)
{
    m_widthSpec = parseLengthText(value);
    if (m_widthSpec.unit == 2) {
        m_widthSpec.resolved = m_widthSpec.value;
        setWidth(m_widthSpec.value);
    }
}

void UIWidget::setHeightSpec(std::string_view value)
{
    m_heightSpec = parseLengthText(value);
    if (m_heightSpec.unit == 2) {
        m_heightSpec.resolved = m_heightSpec.value;
        setHeight(m_heightSpec.value);
    }
}

void UIWidget::setInsetPixels(int side, int pixels)
{
    LengthSpec& inset = m_inset[side & 3];
    inset.unit = 2;
    inset.value = pixels;
    updateLayout();
}

void UIWidget::updateSize() {}

void UIWidget::measureContent(int&, int&, int) {}

int UIWidget::measureContentWidth() { return 0; }

int UIWidget::measureContentHeight() { return 0; }

bool UIWidget::resolvePercentSizes(int, int) { return false; }

void UIWidget::invalidateFitContentHeights() {}

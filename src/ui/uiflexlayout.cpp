// The flexible box layout of widgets built from HTML. Logic thread only.

#include "ui/uiflexlayout.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "ui/csslength.h"
#include "ui/uihtmllayout.h"
#include "ui/uiwidget.h"
#include "web/html/htmlnode.h"

namespace htmllayout {
void countFlexLayout();
}

namespace {

constexpr double kUnlimited = std::numeric_limits<double>::max();

// Basis units.
constexpr uint8_t kBasisAuto = 0;
constexpr uint8_t kBasisLength = 1;
constexpr uint8_t kBasisPercent = 2;
constexpr uint8_t kBasisContent = 3;
// Align-self codes (after the align-items default).
constexpr uint8_t kAlignStretch = 1;
constexpr uint8_t kAlignEnd = 3;
constexpr uint8_t kAlignCenter = 4;

int s_depth = 0;
uint64_t s_started = 0;

double clampSize(double value, double minimum, double maximum) { return std::min(maximum, std::max(minimum, value)); }

// The minimum of an axis: unset (0 or less) gives 0.
double minimumOf(int v) { return v > 0 ? v : 0.0; }
double maximumOf(int v) { return v > 0 ? v : kUnlimited; }

uint8_t alignOf(uint8_t alignSelf, uint8_t alignItems)
{
    if (alignSelf != 0)
        return alignSelf;
    switch (alignItems) {
        case 0: return 1;
        case 1: return 2;
        case 2: return 3;
        case 3: return 4;
        case 4: return 5;
        default: return 1;
    }
}

double outerMain(const FlexItem& item) { return item.marginMainStart + item.targetMain + item.marginMainEnd; }

double usedMain(std::span<FlexItem* const> line, double gap)
{
    double used = 0;
    for (const FlexItem* item : line)
        used += outerMain(*item);
    if (line.size() > 1)
        used += gap * double(line.size() - 1);
    return used;
}

struct FlexLine
{
    size_t begin = 0, end = 0;
    double crossSize = 0;
    double usedMain = 0;
    double length = 0;
    double position = 0;
};

// The width available to a row container that does not size itself: the narrowest content
// width among its ancestors, up to the first one with a pixel or percent width (what a
// container laid out on its own, outside the pass, falls back to).
int availableWidthOf(const UIWidget& container)
{
    int result = 0;
    for (UIWidget* a = container.getParent().get(); a; a = a->getParent().get()) {
        const int c = std::max(0, a->getWidth() - a->getPaddingLeft() - a->getPaddingRight());
        if (c <= 0)
            continue;
        result = result <= 0 ? c : std::min(result, c);
        const LengthUnit unit = std::as_const(*a).getWidthSpec().unit;
        if (unit == LengthUnit::Px || unit == LengthUnit::Percent)
            break;
    }
    return result;
}

// The CSS width or height of the widget's element; null without an element or a style for it.
const std::string* cssSizeOf(const UIWidget& w, bool width)
{
    static const std::string kWidth = "width", kHeight = "height";
    const HtmlNodePtr& node = w.getHtmlNode();
    return node ? node->findStyle(width ? kWidth : kHeight) : nullptr;
}

bool cssSizeIsAuto(const UIWidget& w, bool width)
{
    const std::string* v = cssSizeOf(w, width);
    return !v || v->empty() || *v == "auto";
}

// Whether the CSS width or height of the widget's element is "fit-content": such a box is as
// large as its content on that axis, and a line does not stretch it.
bool cssSizeIsFitContent(const UIWidget& w, bool width)
{
    const std::string* v = cssSizeOf(w, width);
    return v && *v == "fit-content";
}

using htmllayout::padsH;
using htmllayout::padsV;

// An item's width as its content measures it (its paddings added), or its text's where it holds
// nothing else.
int contentWidthOf(UIWidget& w)
{
    int64_t l = padsH(w) + htmllayout::measureContent(w, -1).width;
    if (l == 0 && !w.getText().empty())
        l = padsH(w) + std::max(0, w.getHtmlTextSize().width());
    return htmllayout::clampWidth(w, l);
}

// The constraints a container hands its items for their own layouts.
struct ItemContext
{
    int contentWidth = -1, contentHeight = -1; // the container's content box, -1 unknown
    int fallback = 0;
};

htmllayout::BoxKey itemKey(const ItemContext& ctx, int width, int height)
{
    return htmllayout::BoxKey{width, height, ctx.contentWidth, ctx.fallback};
}

// The height an item takes at a width: its pixel or percent height, else its content's.
int heightAt(UIWidget& w, int width, const ItemContext& ctx)
{
    if (htmllayout::isTextLike(w))
        return htmllayout::textSize(w, width).height();
    const LengthSpec& hs = std::as_const(w).getHeightSpec();
    if (isPixelUnit(hs.unit))
        return htmllayout::pixelSize(w, false);
    if (hs.unit == LengthUnit::Percent && ctx.contentHeight >= 0)
        return htmllayout::clampHeight(w, roundCssPixels(hs.value / 100.0 * ctx.contentHeight));
    return htmllayout::measure(w, itemKey(ctx, width, -1)).height();
}

// The width an item has before its line decides it: its pixel or percent width, else its
// content's.
int widthOf(UIWidget& w, const ItemContext& ctx)
{
    const LengthSpec& ws = std::as_const(w).getWidthSpec();
    if (isPixelUnit(ws.unit))
        return htmllayout::pixelSize(w, true);
    if (ws.unit == LengthUnit::Percent && ctx.contentWidth >= 0)
        return htmllayout::clampWidth(w, roundCssPixels(ws.value / 100.0 * ctx.contentWidth));
    return contentWidthOf(w);
}

} // namespace

namespace {

Size layoutFlexLines(UIWidget& container, const htmllayout::BoxKey& key, bool perform);

} // namespace

// A container whose content decides its width is as wide as its items make it; its items are
// then laid out in that width, as a block's are, so a percentage of it is of the width it has.
Size layoutFlexBox(UIWidget& container, const htmllayout::BoxKey& key, bool perform)
{
    if (key.width >= 0)
        return layoutFlexLines(container, key, perform);
    htmllayout::BoxKey sized = key;
    sized.width = layoutFlexLines(container, key, false).width();
    return layoutFlexLines(container, sized, perform);
}

namespace {

Size layoutFlexLines(UIWidget& container, const htmllayout::BoxKey& key, bool perform)
{
    UIWidget& c = container;
    const bool row = c.getFlexDirection() < 2;
    const int knownMain = row ? key.width : key.height;
    const int knownCross = row ? key.height : key.width;
    // A container given both sizes is as large as it is given, whatever its items.
    if (!perform && key.width >= 0 && key.height >= 0)
        return Size(key.width, key.height);
    htmllayout::countFlexLayout();
    const FlexLayoutScope scope(c);

    const uint8_t direction = c.getFlexDirection();
    const bool reverse = direction == 1 || direction == 3;
    const uint8_t wrap = c.getFlexWrap();
    const double mainGap = row ? c.getColumnGap() : c.getRowGap();
    const double crossGap = row ? c.getRowGap() : c.getColumnGap();
    const uint8_t alignItems = c.getAlignItems();

    const UIWidgetPtr& parent = c.getParent();
    const bool isFlexItem = parent && c.getPositionType() != PositionType::Absolute &&
                            isFlexDisplay(parent->getDisplay());

    const double mainPads = double(row ? padsH(c) : padsV(c));
    const double crossPads = double(row ? padsV(c) : padsH(c));
    double innerMain = knownMain >= 0 ? std::max(0.0, knownMain - mainPads) : 0.0;
    double innerCross = knownCross >= 0 ? std::max(0.0, knownCross - crossPads) : 0.0;
    const int containerMinMain = row ? c.getMinWidth() : c.getMinHeight();
    const int containerMaxMain = row ? c.getMaxWidth() : c.getMaxHeight();
    const int containerMinCross = row ? c.getMinHeight() : c.getMinWidth();
    const int containerMaxCross = row ? c.getMaxHeight() : c.getMaxWidth();
    const double minInnerMain = containerMinMain > 0 ? std::max(0.0, containerMinMain - mainPads) : 0.0;
    const double maxInnerMain = containerMaxMain > 0 ? std::max(0.0, containerMaxMain - mainPads) : kUnlimited;
    const bool mainContentSized = knownMain < 0;
    const bool crossContentSized = knownCross < 0;

    // A row container that is not sized by its content takes the width its ancestors leave.
    if (row) {
        const auto fallback = [&] {
            const double w = std::max(
                0.0, key.fallback - (std::max(0, c.getMarginLeft()) + double(std::max(0, c.getMarginRight()))));
            return std::max(0.0, w - mainPads);
        };
        if (!mainContentSized && c.getDisplay() == DisplayType::Flex && !isFlexItem && cssSizeIsAuto(c, true))
            if (const double w = fallback(); w > 0)
                innerMain = w;
        if (wrap != 0 && innerMain <= 0)
            if (const double w = fallback(); w > 0)
                innerMain = w;
    }

    ItemContext ctx;
    ctx.contentWidth = key.width >= 0 ? int(std::max<int64_t>(0, key.width - padsH(c))) : -1;
    ctx.contentHeight = key.height >= 0 ? int(std::max<int64_t>(0, key.height - padsV(c))) : -1;
    ctx.fallback = htmllayout::fallbackBelow(c, key.width, key.fallback);

    // Items.
    const UIWidgetList& children = c.getChildren();
    std::vector<FlexItem> items;
    items.reserve(children.size());
    uint32_t domIndex = 0;
    for (const UIWidgetPtr& childPtr : children) {
        if (!childPtr || !htmllayout::takesPart(*childPtr) || childPtr->getPositionType() == PositionType::Absolute)
            continue;
        UIWidget& child = *childPtr;
        const uint8_t align = alignOf(child.getAlignSelf(), alignItems);
        const bool text = htmllayout::isTextLike(child);
        const LengthSpec& mainSpec = row ? std::as_const(child).getWidthSpec() : std::as_const(child).getHeightSpec();
        const LengthSpec& crossSpec = row ? std::as_const(child).getHeightSpec() : std::as_const(child).getWidthSpec();

        FlexItem& item = items.emplace_back();
        item.widget = &child;
        item.domIndex = domIndex++;
        item.order = child.getOrder();
        item.grow = std::max(0.0f, child.getFlexGrow());
        item.shrink = std::max(0.0f, child.getFlexShrink());
        item.basisUnit = child.getFlexBasisUnit();
        item.basis = child.getFlexBasis();
        item.alignSelf = child.getAlignSelf();

        // The size the item has before its line decides it: a text wrapped as its container's
        // width says, an element measured by its content or sized by its style; a stretching
        // item of a column at the column's width, its height measured there.
        int w0 = 0, h0 = 0;
        if (text) {
            const Size t = htmllayout::textSize(
                child, htmllayout::textWidthIn(child, c, key.width,
                                               key.width < 0 ||
                                                   std::as_const(c).getWidthSpec().unit == LengthUnit::FitContent));
            w0 = t.width();
            h0 = t.height();
        } else {
            // A column that stretches its item gives it its width; the item's content width is
            // of no use then.
            if (!row && wrap == 0 && innerCross > 0 && isContentUnit(std::as_const(child).getWidthSpec().unit) &&
                align == kAlignStretch && !cssSizeIsFitContent(child, true))
                w0 = htmllayout::clampWidth(child,
                                            std::max(0, flexNearest(std::max(0.0, innerCross - child.getMarginLeft() -
                                                                                      child.getMarginRight()))));
            else
                w0 = widthOf(child, ctx);
            // A row measures the heights of its items once their widths are known; a percentage
            // of its own height that its lines decide is the item's content's now.
            if (!row || (crossSpec.unit == LengthUnit::Percent && innerCross <= 0))
                h0 = heightAt(child, w0, ctx);
        }
        item.width0 = w0;
        item.height0 = h0;

        const auto specified = [&](const LengthSpec& spec, bool width, double inner, int content) -> double {
            if (isPixelUnit(spec.unit))
                return htmllayout::pixelSize(child, width);
            if (spec.unit == LengthUnit::Percent && inner > 0)
                return spec.value * inner / 100.0;
            return content;
        };
        // A text of the container's own, with no element of its own around it, has no CSS size:
        // its words size it, along a row their unwrapped width, along a column the height they
        // take at the width they are given.
        const bool ownText = text && mainSpec.resolved < 0 && isPixelUnit(mainSpec.unit);
        if (ownText) {
            item.specMain = row ? std::max(0, child.getHtmlTextSize().width()) : h0;
            item.specCross = row ? h0 : w0;
        } else {
            item.specMain = specified(mainSpec, row, innerMain, row ? w0 : h0);
            item.specCross = specified(crossSpec, !row, innerCross, row ? h0 : w0);
        }
        if (item.basisUnit == kBasisLength)
            item.baseSize = item.basis;
        else if (item.basisUnit == kBasisPercent)
            item.baseSize = innerMain > 0 ? item.basis * innerMain / 100.0 : 0.0;
        else
            item.baseSize = item.specMain;
        item.minMain = minimumOf(row ? child.getMinWidth() : child.getMinHeight());
        item.maxMain = maximumOf(row ? child.getMaxWidth() : child.getMaxHeight());
        item.targetMain = clampSize(item.baseSize, item.minMain, item.maxMain);
        // A child without element counts by its unit only.
        item.crossAuto = ownText || isContentUnit(crossSpec.unit) ||
                         (child.getHtmlNode() && cssSizeIsAuto(child, !row));
        item.crossStretch = item.crossAuto && !cssSizeIsFitContent(child, !row);
        item.minCross = minimumOf(row ? child.getMinHeight() : child.getMinWidth());
        item.maxCross = maximumOf(row ? child.getMaxHeight() : child.getMaxWidth());
        item.crossSize = clampSize(item.specCross, item.minCross, item.maxCross);
        if (row) {
            item.marginMainStart = child.getMarginLeft();
            item.marginMainEnd = child.getMarginRight();
            item.marginCrossStart = child.getMarginTop();
            item.marginCrossEnd = child.getMarginBottom();
            item.autoMarginMainStart = child.isMarginAuto(2);
            item.autoMarginMainEnd = child.isMarginAuto(3);
        } else {
            item.marginMainStart = child.getMarginTop();
            item.marginMainEnd = child.getMarginBottom();
            item.marginCrossStart = child.getMarginLeft();
            item.marginCrossEnd = child.getMarginRight();
            item.autoMarginMainStart = child.isMarginAuto(0);
            item.autoMarginMainEnd = child.isMarginAuto(1);
        }
        if (reverse) {
            std::swap(item.marginMainStart, item.marginMainEnd);
            std::swap(item.autoMarginMainStart, item.autoMarginMainEnd);
        }
    }

    const auto containerSize = [&](double inner, double pads, int minimum, int maximum, int known) {
        if (known >= 0)
            return known;
        int v = std::max(0, flexNearest(pads + inner));
        if (minimum >= 0)
            v = std::max(v, minimum);
        if (maximum > 0)
            v = std::min(v, maximum);
        return v;
    };

    if (items.empty()) {
        const int main = containerSize(0, mainPads, containerMinMain, containerMaxMain, knownMain);
        const int cross = containerSize(0, crossPads, containerMinCross, containerMaxCross, knownCross);
        return row ? Size(main, cross) : Size(cross, main);
    }

    const auto byOrder = [](const FlexItem& a, const FlexItem& b) { return a.order < b.order; };
    if (!std::is_sorted(items.begin(), items.end(), byOrder))
        std::stable_sort(items.begin(), items.end(), byOrder); // ties keep the document order

    std::vector<FlexItem*> order(items.size());
    for (size_t i = 0; i < items.size(); ++i)
        order[i] = &items[i];
    const auto lineItems = [&](const FlexLine& line) {
        return std::span<FlexItem* const>(order.data() + line.begin, line.end - line.begin);
    };

    // Lines.
    std::vector<FlexLine> lines;
    lines.push_back({});
    double running = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        const double outer = outerMain(items[i]);
        FlexLine& current = lines.back();
        if (wrap != 0 && current.end > current.begin && innerMain > 0) {
            running += mainGap;
            if (running + outer - 0.5 > innerMain) {
                lines.push_back({i, i});
                running = 0;
            }
        }
        lines.back().end = i + 1;
        running += outer;
    }

    // Main sizes and positions, line by line.
    for (FlexLine& line : lines) {
        const std::span<FlexItem* const> li = lineItems(line);
        int autoMargins = 0;
        for (const FlexItem* item : li)
            autoMargins += int(item->autoMarginMainStart) + int(item->autoMarginMainEnd);
        double used = usedMain(li, mainGap);
        double length, freeSpace;
        if (mainContentSized) {
            for (FlexItem* item : li)
                if (item->specMain > item->targetMain)
                    item->targetMain = clampSize(item->specMain, item->minMain, item->maxMain);
            used = usedMain(li, mainGap);
            length = std::min(maxInnerMain, std::max(minInnerMain, used));
            freeSpace = length - used;
        } else {
            length = innerMain;
            freeSpace = innerMain - used;
        }
        resolveFlexibleLengths(li, autoMargins, freeSpace);
        line.usedMain = usedMain(li, mainGap);
        line.length = length;
        double offset, spacing;
        flexDistribute(c.getJustifyContent(), length - line.usedMain, li.size(), mainGap, offset, spacing);
        if (!reverse) {
            double pos = offset;
            for (FlexItem* item : li) {
                pos += item->marginMainStart;
                item->mainPos = pos;
                pos += item->targetMain + item->marginMainEnd + spacing;
            }
        } else {
            double pos = length - offset;
            for (FlexItem* item : li) {
                pos -= item->marginMainStart + item->targetMain;
                item->mainPos = pos;
                pos -= item->marginMainEnd + spacing;
            }
        }
    }
    if (mainContentSized) {
        innerMain = 0;
        for (const FlexLine& line : lines)
            innerMain = std::max(innerMain, line.usedMain);
    }

    // Rows: an item of an auto height takes the height its content has at the width its line
    // gave it.
    if (row)
        for (FlexItem& item : items)
            if (item.crossAuto) {
                const int w = std::max(0, flexNearest(item.targetMain));
                item.height0 = heightAt(*item.widget, w, ctx);
                item.crossSize = clampSize(item.height0, item.minCross, item.maxCross);
            }

    double totalCross = 0;
    for (size_t l = 0; l < lines.size(); ++l) {
        double cs = 0;
        for (const FlexItem* item : lineItems(lines[l]))
            cs = std::max(cs, item->crossSize + item->marginCrossStart + item->marginCrossEnd);
        lines[l].crossSize = cs;
        totalCross += cs + (l > 0 ? crossGap : 0.0);
    }
    // A container sized by its lines: their sizes within its own limits.
    if (crossContentSized) {
        double v = totalCross;
        if (containerMinCross > 0)
            v = std::max(v, std::max(0.0, containerMinCross - crossPads));
        if (containerMaxCross > 0)
            v = std::min(v, std::max(0.0, containerMaxCross - crossPads));
        innerCross = std::max(0.0, v);
    } else if (lines.size() == 1) {
        lines[0].crossSize = std::max(0.0, innerCross);
        totalCross = lines[0].crossSize;
    }

    const int mainSize = containerSize(innerMain, mainPads, containerMinMain, containerMaxMain, knownMain);
    const int crossSize = containerSize(totalCross, crossPads, containerMinCross, containerMaxCross, knownCross);
    const Size size = row ? Size(mainSize, crossSize) : Size(crossSize, mainSize);
    if (!perform)
        return size;

    // Lines on the cross axis.
    const double freeCross = innerCross - totalCross;
    double lineOffset = 0, lineSpacing = crossGap;
    if (c.getAlignContent() == 0) {
        if (freeCross > 0)
            for (FlexLine& line : lines)
                line.crossSize += freeCross / double(lines.size());
    } else
        flexDistribute(c.getAlignContent() - 1, freeCross, lines.size(), crossGap, lineOffset, lineSpacing);
    {
        double pos = lineOffset;
        const bool wrapReverse = wrap == 2;
        for (size_t k = 0; k < lines.size(); ++k) {
            FlexLine& line = lines[wrapReverse ? lines.size() - 1 - k : k];
            line.position = pos;
            pos += line.crossSize + lineSpacing;
        }
    }

    // Items on the cross axis, then their rectangles and what they hold.
    for (const FlexLine& line : lines)
        for (FlexItem* item : lineItems(line)) {
            const uint8_t a = alignOf(item->alignSelf, alignItems);
            const double avail = std::max(0.0, line.crossSize - item->marginCrossStart - item->marginCrossEnd);
            if (a == kAlignStretch && item->crossStretch)
                item->crossSize = clampSize(avail, item->minCross, item->maxCross);
            else
                item->crossSize = std::min(avail, clampSize(item->crossSize, item->minCross, item->maxCross));
            if (a == kAlignEnd)
                item->crossPos = line.position + line.crossSize - item->marginCrossEnd - item->crossSize;
            else if (a == kAlignCenter)
                item->crossPos = line.position +
                                 (line.crossSize - item->crossSize - item->marginCrossStart - item->marginCrossEnd) *
                                     0.5 +
                                 item->marginCrossStart;
            else
                item->crossPos = line.position + item->marginCrossStart;
        }

    const Rect& box = c.getRect();
    const double originX = double(box.x1) + c.getPaddingLeft();
    const double originY = double(box.y1) + c.getPaddingTop();
    for (FlexItem* item : order) {
        UIWidget& child = *item->widget;
        const double x = row ? item->mainPos : item->crossPos;
        const double y = row ? item->crossPos : item->mainPos;
        const double boxWidth = row ? item->targetMain : item->crossSize;
        const double boxHeight = row ? item->crossSize : item->targetMain;
        const int left = flexNearest(originX + flexNearest(x));
        const int top = flexNearest(originY + flexNearest(y));
        const int width = std::max(0, flexNearest(boxWidth));
        const int height = std::max(0, flexNearest(boxHeight));
        if (child.isOnHtml() && child.hasChildren() && (left != child.getX() || top != child.getY()))
            child.carryDescendants(Point(left - child.getX(), top - child.getY()));
        htmllayout::setLayoutRect(child, Rect(left, top, width, height));
        // The item lays out what it holds at the size its line gave it. A height that is the one
        // its content takes at that width is laid out as sized by its content (a percentage below
        // it is of no definite height): a row's item of an auto height, a column's item that
        // neither grew nor shrank.
        const bool contentHeight = htmllayout::isTextLike(child) ||
                                   isContentUnit(std::as_const(child).getHeightSpec().unit);
        const bool asMeasured = contentHeight && height == item->height0 &&
                                (row ? item->crossAuto : width == item->width0);
        const int givenHeight = asMeasured ? -1 : height;
        htmllayout::arrange(child, itemKey(ctx, width, givenHeight));
    }
    return size;
}

} // namespace

void LayoutFlex(const UIWidgetPtr& container)
{
    if (!container || container->isFlexLayoutRunning() || !isFlexDisplay(container->getDisplay()))
        return;
    UIWidget& c = *container;
    const bool row = c.getFlexDirection() < 2;
    const UIWidgetPtr& parent = c.getParent();
    const bool isFlexItem = parent && c.getPositionType() != PositionType::Absolute &&
                            isFlexDisplay(parent->getDisplay());
    const bool parentIsColumn = parent && parent->getFlexDirection() >= 2;
    const LengthUnit mainUnit = row ? std::as_const(c).getWidthSpec().unit : std::as_const(c).getHeightSpec().unit;
    const LengthUnit crossUnit = row ? std::as_const(c).getHeightSpec().unit : std::as_const(c).getWidthSpec().unit;
    const bool inlineFlex = c.getDisplay() == DisplayType::InlineFlex;
    // What of the container its content sizes, from its units, its size and its parent.
    bool main = mainUnit == LengthUnit::FitContent || (mainUnit == LengthUnit::Auto && (!row || inlineFlex));
    if (isFlexItem && (row ? c.getWidth() : c.getHeight()) > 0 && parentIsColumn == !row)
        main = false;
    if (row && c.getDisplay() == DisplayType::Flex && !isFlexItem && cssSizeIsAuto(c, true))
        main = false;
    bool cross = crossUnit == LengthUnit::FitContent || (crossUnit == LengthUnit::Auto && (row || inlineFlex));
    if (isFlexItem && (row ? c.getHeight() : c.getWidth()) > 0)
        cross = false;
    htmllayout::BoxKey key;
    key.width = std::max(0, c.getWidth());
    key.height = std::max(0, c.getHeight());
    if (main)
        (row ? key.width : key.height) = -1;
    if (cross)
        (row ? key.height : key.width) = -1;
    key.fallback = availableWidthOf(c);
    if (parent)
        key.available = std::max(0, parent->getWidth() - parent->getPaddingLeft() - parent->getPaddingRight());
    // Laid out as it stands now: nothing measured before counts.
    c.setHtmlLayoutDirty(true);
    htmllayout::arrange(c, key);
}

bool isPlacedByFlexLayout(const UIWidget& widget)
{
    const UIWidgetPtr& parent = widget.getParent();
    return parent && parent->getHtmlNode() && isFlexDisplay(parent->getDisplay()) &&
           widget.getPositionType() != PositionType::Absolute;
}

int32_t flexNearest(double x)
{
    if (std::isnan(x))
        return 0;
    const double r = std::round(x); // half away from zero
    if (r >= FlexLimits::kMaxPixel)
        return FlexLimits::kMaxPixel;
    if (r <= -FlexLimits::kMaxPixel)
        return -FlexLimits::kMaxPixel;
    return int32_t(r);
}

// ---------------------------------------------------------------------------------------------
// the running flag

FlexLayoutScope::FlexLayoutScope(UIWidget& container) : m_container(container)
{
    m_container.setFlexLayoutRunning(true);
    ++s_depth;
    ++s_started;
}

FlexLayoutScope::~FlexLayoutScope()
{
    m_container.setFlexLayoutRunning(false);
    --s_depth;
}

int FlexLayoutScope::depth() { return s_depth; }

uint64_t FlexLayoutScope::started() { return s_started; }

// ---------------------------------------------------------------------------------------------
// flexible lengths

namespace {

// Passes over the unfrozen items of a line: each takes its share (its weight over the total
// weight of the unfrozen items) of `amount`, and `take` freezes an item that reaches its limit
// and returns what it really took. Another pass follows only when an item froze and more
// than 0.1 is left. Returns what is left.
template<typename Weight, typename Take>
double distributeOverLine(std::span<FlexItem* const> line, double amount, Weight&& weight, Take&& take)
{
    for (FlexItem* item : line)
        item->frozen = false;
    if (amount <= 0.1)
        return amount;
    while (true) {
        double sum = 0;
        for (const FlexItem* item : line)
            if (!item->frozen)
                sum += weight(*item);
        if (sum <= 0 || line.empty())
            break;
        const double ratio = amount / sum;
        bool froze = false;
        for (FlexItem* item : line) {
            if (item->frozen)
                continue;
            amount -= take(*item, weight(*item) * ratio);
            froze = froze || item->frozen;
            if (amount <= 0.1)
                break;
        }
        if (!froze || amount <= 0.1)
            break;
    }
    return amount;
}

} // namespace

void growItems(std::span<FlexItem* const> line, double& freeSpace)
{
    freeSpace = distributeOverLine(
        line, freeSpace, [](const FlexItem& item) { return item.grow; },
        [](FlexItem& item, double add) {
            const bool limited = item.maxMain > 0 && item.maxMain < kUnlimited;
            if (limited && item.targetMain + add > item.maxMain) {
                add = item.maxMain - item.targetMain;
                item.targetMain = item.maxMain;
                item.frozen = true;
            } else
                item.targetMain += add;
            return add;
        });
    if (freeSpace < 0)
        freeSpace = 0;
}

// The minimum is the item's own minimum size only: without one an item shrinks to 0.
void shrinkItems(std::span<FlexItem* const> line, double& freeSpace)
{
    const double excess = distributeOverLine(
        line, -freeSpace, [](const FlexItem& item) { return item.shrink * item.baseSize; },
        [](FlexItem& item, double cut) {
            if (item.targetMain - cut < item.minMain) {
                cut = item.targetMain - item.minMain;
                item.targetMain = item.minMain;
                item.frozen = true;
            } else
                item.targetMain -= cut;
            return cut;
        });
    freeSpace = std::fabs(excess) < 0.1 ? 0.0 : -excess;
}

void resolveFlexibleLengths(std::span<FlexItem* const> line, int autoMargins, double& freeSpace)
{
    if (autoMargins > 0 && freeSpace > 0) {
        const double share = freeSpace / autoMargins;
        for (FlexItem* item : line) {
            if (item->autoMarginMainStart)
                item->marginMainStart = share;
            if (item->autoMarginMainEnd)
                item->marginMainEnd = share;
        }
        freeSpace = 0;
    }
    if (freeSpace > 0)
        growItems(line, freeSpace);
    else if (freeSpace < 0)
        shrinkItems(line, freeSpace);
}

// The gap lies only between items: space-around puts half a share before the first item,
// space-evenly a whole share, and the end keeps the same amount.
void flexDistribute(int justify, double freeSpace, size_t count, double gap, double& offset, double& spacing)
{
    const double p = std::max(0.0, freeSpace);
    const double n = double(count);
    spacing = gap;
    offset = 0;
    switch (justify) {
        case 1: offset = freeSpace; break;
        case 2: offset = freeSpace * 0.5; break;
        case 3:
            if (count > 1)
                spacing = p / (n - 1) + gap;
            break;
        case 4:
            if (count > 0) {
                spacing = p / n + gap;
                offset = p / n * 0.5;
            }
            break;
        case 5:
            spacing = p / (n + 1) + gap;
            offset = p / (n + 1);
            break;
        default: break;
    }
}

// ---------------------------------------------------------------------------------------------
// widget side

const FlexStyle& UIWidget::getFlexStyle()
{
    FlexStyle& s = m_flexStyle;
    s.display = m_display;
    s.position = m_positionType;
    s.direction = m_flex.direction;
    s.wrap = m_flex.wrap;
    s.justifyContent = m_flex.justifyContent;
    s.alignItems = m_flex.alignItems;
    s.alignContent = m_flex.alignContent;
    s.rowGap = m_flex.rowGap;
    s.columnGap = m_flex.columnGap;
    s.order = m_flex.order;
    s.grow = m_flex.grow;
    s.shrink = m_flex.shrink;
    s.basisUnit = m_flex.basisUnit;
    s.basis = m_flex.basis;
    s.alignSelf = m_flex.alignSelf;
    s.width = m_widthSpec;
    s.height = m_heightSpec;
    s.minWidth = m_minSize.w;
    s.minHeight = m_minSize.h;
    s.maxWidth = m_maxSize.w;
    s.maxHeight = m_maxSize.h;
    s.autoMarginTop = m_marginAuto[0];
    s.autoMarginBottom = m_marginAuto[1];
    s.autoMarginLeft = m_marginAuto[2];
    s.autoMarginRight = m_marginAuto[3];
    return s;
}

void UIWidget::updateFlexParent()
{
    noteHtmlLayoutInput();
    if (m_positionType != PositionType::Absolute && m_parent && isFlexDisplay(m_parent->getDisplay()))
        m_parent->scheduleHtmlUpdate(WidgetProp::HtmlSizeUpdate);
}

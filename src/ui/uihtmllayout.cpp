// The layout pass of widgets built from HTML: measurements kept per box and constraint, the
// block flow, texts, absolutely positioned boxes, and the pages listed for the update pump.
// The flex layout (uiflexlayout.cpp) and the table layout (uihtmltable.cpp) are the other two
// ways a box lays out its children; all three measure their children through measure() here.
// Thread: the logic (Lua) thread.

#include "ui/uihtmllayout.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>
#include <vector>

#include "app/runtime/eventdispatcher.h"
#include "core/logging/logger.h"
#include "graphics/bitmapfont.h"
#include "ui/csslength.h"
#include "ui/uiflexlayout.h"
#include "ui/uihtmltable.h"
#include "ui/uiwidget.h"
#include "web/html/htmlnode.h"

// What the layout reads and writes of a widget beside its public interface.
struct HtmlLayoutAccess
{
    static HtmlBoxState& state(UIWidget& w)
    {
        if (!w.m_htmlBox)
            w.m_htmlBox = std::make_unique<HtmlBoxState>();
        return *w.m_htmlBox;
    }
    static HtmlBoxState* findState(const UIWidget& w) { return w.m_htmlBox.get(); }
    static const std::string& text(const UIWidget& w) { return w.m_text; }
    static const BitmapFontPtr& font(const UIWidget& w) { return w.m_font; }
    static uint16_t overflowLength(const UIWidget& w) { return w.textExtras().overflowLength; }
    static const std::string& overflowCharacter(const UIWidget& w) { return w.textExtras().overflowCharacter; }
    static void storeSize(UIWidget& w, bool isWidth)
    {
        LengthSpec& spec = isWidth ? w.m_widthSpec : w.m_heightSpec;
        if (isPixelUnit(spec.unit))
            return;
        spec.resolved = isWidth ? w.getWidth() : w.getHeight();
        spec.stamp = UIWidget::getHtmlSizeGeneration();
        spec.pending = false;
    }
    static void layOutText(UIWidget& w) { w.layoutHtmlText(); }
    // A text follows its height always, its width where it is its own.
    static void setTextAutoResize(UIWidget& w, bool horizontal)
    {
        w.setProp(WidgetProp::TextVerticalAutoResize, true);
        w.setProp(WidgetProp::TextHorizontalAutoResize, horizontal);
    }
};

namespace htmllayout {

int64_t padsH(const UIWidget& w) { return int64_t(w.getPaddingLeft()) + w.getPaddingRight(); }
int64_t padsV(const UIWidget& w) { return int64_t(w.getPaddingTop()) + w.getPaddingBottom(); }

namespace {

using A = HtmlLayoutAccess;

bool s_running = false;
int s_depth = 0;
int s_writing = 0;
// Counts the runs of layoutListedPages; marks made before a run began are older than it.
uint32_t s_run = 1;
uint64_t s_measures = 0;
uint64_t s_flexLayouts = 0;

// The pages whose boxes wait for the pump (their top widgets), the parents whose children a
// pass laid out, and the blocks whose absolute boxes stand against a new size. Held weakly: a
// size can change outside a run (an anchor), and a widget listed then and dropped before the
// next run is gone, not kept to the end of the program.
std::vector<UIWidgetWeakPtr> s_pages, s_arrangedTops, s_arrangedParents, s_resizedBlocks;

struct WriteScope
{
    WriteScope() { ++s_writing; }
    ~WriteScope() { --s_writing; }
};

// The widget above whose boxes no page reaches: the top of the page the widget is in.
UIWidget* pageTop(UIWidget& widget)
{
    UIWidget* top = &widget;
    while (top->getParent() && top->getParent()->isOnHtml())
        top = top->getParent().get();
    return top;
}

void listPage(UIWidget& top)
{
    HtmlBoxState& state = A::state(top);
    if (state.listed)
        return;
    state.listed = true;
    s_pages.push_back(top.self());
}

// Measurements of a box: a few per box, the oldest giving way.
enum EntryKind : uint8_t
{
    kEmpty = 0,
    kBox = 1,
    kContent = 2,
    kText = 3
};

// The state of a box built from HTML, emptied first when an input below it changed since it
// was last measured; null for other widgets, whose measurements are not kept (nothing marks
// their changes).
HtmlBoxState* freshState(UIWidget& w)
{
    if (!w.isOnHtml())
        return nullptr;
    HtmlBoxState& state = A::state(w);
    if (w.isHtmlLayoutDirty()) {
        for (HtmlBoxState::Entry& e : state.entries)
            e.kind = kEmpty;
        state.next = 0;
        state.arranged = false;
        w.setHtmlLayoutDirty(false);
    }
    return &state;
}

const HtmlBoxState::Entry* findEntry(UIWidget& w, uint8_t kind, const BoxKey& key)
{
    const HtmlBoxState* state = freshState(w);
    if (!state)
        return nullptr;
    for (const HtmlBoxState::Entry& e : state->entries)
        if (e.kind == kind && e.key == key)
            return &e;
    return nullptr;
}

void storeEntry(UIWidget& w, uint8_t kind, const BoxKey& key, const Size& size)
{
    HtmlBoxState* state = freshState(w);
    if (!state)
        return;
    HtmlBoxState::Entry& e = state->entries[state->next];
    state->next = uint8_t((state->next + 1) % HtmlBoxState::kEntries);
    e.kind = kind;
    e.key = key;
    e.size = size;
}

// Nesting deeper than kMaxDepth: the boxes below keep their rectangles, and the page says so
// once.
struct DepthGuard
{
    bool refused = false;
    explicit DepthGuard(UIWidget& w)
    {
        if (s_depth >= kMaxDepth) {
            refused = true;
            HtmlBoxState& top = A::state(*pageTop(w));
            if (!top.depthLogged) {
                top.depthLogged = true;
                g_logger.warning("HTML nested deeper than {} boxes; the boxes below are not laid out", kMaxDepth);
            }
            return;
        }
        ++s_depth;
    }
    ~DepthGuard()
    {
        if (!refused)
            --s_depth;
    }
};

int clampTo(int64_t v, int minimum, int maximum)
{
    const int64_t lo = minimum == -1 && maximum == -1 ? 0 : std::max(minimum, 0);
    const int64_t hi = maximum < 0 ? INT32_MAX : maximum;
    v = std::clamp<int64_t>(v, 0, kCssLengthLimit);
    return int(std::min(std::max(v, lo), hi));
}

bool isDefaultSpec(const LengthSpec& spec) { return isPixelUnit(spec.unit) && spec.resolved < 0; }

// A widget of no document inside a page (one a module's hook added): its size is its own, and
// nothing inside it belongs to the page.
bool isForeign(const UIWidget& w) { return !w.isOnHtml() && w.getParent() && w.getParent()->isOnHtml(); }

// Whether the content measurement looks into a child: a display whose size its content may
// exceed (inline kinds, flex, grid, the table parts), or a size still to be worked out.
bool measuredKind(DisplayType d)
{
    return !(d == DisplayType::None || d == DisplayType::Block || d > DisplayType::TableCaption);
}

// An element's own text (not a text node) sizes an axis that has no size of its own.
Size withOwnText(const UIWidget& w, Size size)
{
    const std::string& text = A::text(w);
    if (text.empty() || isTextLike(w) || !A::font(w))
        return size;
    const Size measured = w.getHtmlTextSize();
    const float scale = std::max(1.0f, w.getFontScale());
    const bool nowrap = !w.isTextWrap() && w.isTextHorizontalAutoResize();
    if (size.width() <= 0 || nowrap)
        size.setWidth(
            clampWidth(w, int64_t(float(padsH(w) + w.getTextOffset().x + std::max(0, measured.width())) * scale)));
    if (size.height() <= 0 || (nowrap && w.isTextVerticalAutoResize()))
        size.setHeight(
            clampHeight(w, int64_t(float(padsV(w) + w.getTextOffset().y + std::max(0, measured.height())) * scale)));
    return size;
}

// ---------------------------------------------------------------------------------------------
// the block flow

// The lines and blocks of a box's children: inline boxes side by side, wrapped at `wrapAt`
// (0: never), blocks stacked; in a flex row all side by side, in a column all stacked, with the
// gap between them.
struct Lines
{
    int64_t wrapAt = 0;
    bool flexRow = false, flexColumn = false;
    int64_t gap = 0;
    int64_t width = 0, sum = 0, line = 0, lineHeight = 0;
    int placed = 0;

    void closeLine()
    {
        if (line > 0 || lineHeight > 0) {
            width = std::max(width, line);
            sum += lineHeight;
            line = 0;
            lineHeight = 0;
        }
    }
    void add(bool block, int64_t outerWidth, int64_t outerHeight)
    {
        const bool flex = flexRow || flexColumn;
        if (flexColumn || (!flex && block)) {
            closeLine();
            if (flexColumn && placed > 0)
                sum += gap;
            sum += outerHeight;
            width = std::max(width, outerWidth);
        } else {
            if (!flex && line > 0 && wrapAt > 0 && line + outerWidth > wrapAt)
                closeLine();
            if (flexRow && placed > 0)
                line += gap;
            line += outerWidth;
            lineHeight = std::max(lineHeight, outerHeight);
        }
        ++placed;
    }
    Content finish()
    {
        closeLine();
        return {int(std::clamp<int64_t>(width, 0, kCssLengthLimit)), int(std::clamp<int64_t>(sum, 0, kCssLengthLimit))};
    }
};

bool inFlow(const UIWidget& child)
{
    return takesPart(child) && child.getFloat() == FloatType::None && child.getPositionType() != PositionType::Absolute;
}

// The size of a child laid out in the flow of a box whose content box is given (-1: its
// content decides the axis); `fitWidth`: the box's width is fit-content or decided by its
// content now, so its texts take their own widths.
Size flowChildSize(UIWidget& box, UIWidget& child, int contentWidth, int contentHeight, bool fitWidth, int fallback)
{
    if (isTextLike(child)) {
        const int width = contentWidth < 0 ? -1 : int(contentWidth + padsH(box));
        return textSize(child, textWidthIn(child, box, width, fitWidth));
    }
    return measure(child, flowKey(child, contentWidth, contentHeight, fallback));
}

// What a child adds to the content of the box that flows it: its size there, or what its own
// content measures when that is more (an inline box, a flex container or a table part whose
// content overflows it), a pixel width counting as itself.
Size contribution(UIWidget& child, const Size& size)
{
    if (isForeign(child) || isTextLike(child) || !child.hasChildren())
        return size;
    const LengthSpec& ws = std::as_const(child).getWidthSpec();
    // A box of a block kind whose sizes are known counts as itself; one no style sized, with an
    // empty rectangle, by what it holds.
    const bool unsized = (isDefaultSpec(ws) && size.width() <= 0) ||
                         (isDefaultSpec(std::as_const(child).getHeightSpec()) && size.height() <= 0);
    if (!measuredKind(child.getDisplay()) && !unsized)
        return size;
    const int available = ws.unit == LengthUnit::Auto && isBlockLevel(child.getDisplay()) && size.width() > 0
                              ? int(std::max<int64_t>(0, size.width() - padsH(child)))
                              : -1;
    const Content inside = measureContent(child, available);
    const bool fixedWidth = isPixelUnit(ws.unit) && ws.resolved >= 0;
    return Size(fixedWidth ? size.width() : std::max(size.width(), inside.width),
                std::max(size.height(), inside.height));
}

int64_t outerWidth(const UIWidget& w, int width)
{
    return std::max<int64_t>(0, int64_t(width) + w.getMarginLeft() + w.getMarginRight());
}
int64_t outerHeight(const UIWidget& w, int height)
{
    return std::max<int64_t>(0, int64_t(height) + w.getMarginTop() + w.getMarginBottom());
}

// Whether a box's width, with this content width (-1: not decided yet), is the one its content
// gives it: its texts then take their own widths. A fit-content box that a flex line or its
// maximum width gave less room than its content wants wraps them at the width it got; a table
// cell narrows its texts to its content box itself (textWidthIn).
bool widthFollowsContent(UIWidget& box, int contentWidth)
{
    if (contentWidth < 0)
        return true;
    if (std::as_const(box).getWidthSpec().unit != LengthUnit::FitContent)
        return false;
    if (box.getDisplay() == DisplayType::TableCell)
        return true;
    return contentWidth >= measureContent(box, -1).width;
}

// The content of a box in the block flow, with its content box given (-1: decided by its
// content); its children laid out at the end when `perform`.
Content flowContent(UIWidget& box, int contentWidth, int contentHeight, int fallback)
{
    const bool fitWidth = widthFollowsContent(box, contentWidth);
    Lines lines;
    lines.wrapAt = fitWidth ? 0 : contentWidth;
    const int childFallback = fallbackBelow(box, contentWidth < 0 ? -1 : int(contentWidth + padsH(box)), fallback);
    for (const UIWidgetPtr& childPtr : box.getChildren()) {
        UIWidget& child = *childPtr;
        if (!inFlow(child))
            continue;
        const Size size = flowChildSize(box, child, contentWidth, contentHeight, fitWidth, childFallback);
        const Size counted = contribution(child, size);
        lines.add(isBlockLevel(child.getDisplay()), outerWidth(child, counted.width()),
                  outerHeight(child, counted.height()));
    }
    return lines.finish();
}

// A text laid out in its parent: its size, and whether it sizes itself along its line (a
// parent sized by its content) or follows the parent, and its glyphs.
void arrangeText(UIWidget& text, const UIWidget& parent, int parentWidth, bool contentSized)
{
    const int width = textWidthIn(text, parent, parentWidth, contentSized);
    const Size s = textSize(text, width);
    A::setTextAutoResize(text, width == std::max(0, text.getHtmlTextSize().width()) && contentSized);
    setLayoutRect(text, Rect(text.getPosition(), s));
    A::layOutText(text);
}

// A box laid out by the block flow: its size, and with `perform` the rectangles below it.
Size blockBoxImpl(UIWidget& box, const BoxKey& key, bool perform)
{
    int width = key.width;
    if (width < 0) {
        const Content c = measureContent(box, -1);
        width = clampWidth(box, padsH(box) + c.width);
    }
    const int contentWidth = int(std::max<int64_t>(0, width - padsH(box)));
    const int contentHeight = key.height >= 0 ? int(std::max<int64_t>(0, key.height - padsV(box))) : -1;
    int height = key.height;
    if (height < 0) {
        const Content c = flowContent(box, contentWidth, -1, key.fallback);
        height = clampHeight(box, padsV(box) + c.height);
    }
    const Size size = withOwnText(box, Size(width, height));
    if (!perform)
        return size;
    // The children, in the content box the size leaves them.
    const int childContentWidth = int(std::max<int64_t>(0, size.width() - padsH(box)));
    const bool fitWidth = widthFollowsContent(box, childContentWidth);
    const int childFallback = fallbackBelow(box, size.width(), key.fallback);
    for (const UIWidgetPtr& childPtr : box.getChildren()) {
        UIWidget& child = *childPtr;
        if (!takesPart(child) || child.getPositionType() == PositionType::Absolute || isForeign(child))
            continue;
        if (isTextLike(child)) {
            arrangeText(child, box, size.width(), fitWidth);
            continue;
        }
        arrange(child, flowKey(child, childContentWidth, contentHeight, childFallback));
    }
    return size;
}

// ---------------------------------------------------------------------------------------------
// absolutely positioned boxes

UIWidget* containingBlockOf(UIWidget& w)
{
    UIWidget* block = w.getParent().get();
    while (block->getParent() && block->getPositionType() != PositionType::Absolute &&
           block->getPositionType() != PositionType::Relative)
        block = block->getParent().get();
    return block;
}

// A positioned box: sized from its insets against its containing block, or by its content.
void arrangeAbsolute(UIWidget& w)
{
    UIWidget& block = *containingBlockOf(w);
    A::state(block).holdsAbsolutes = true;
    const int64_t blockWidth = std::max(0, block.getWidth());
    const int64_t blockHeight = std::max(0, block.getHeight());
    const auto offset = [&](int side) -> int64_t {
        const LengthSpec& inset = w.getInsetSpec(side);
        if (inset.unit == LengthUnit::Px)
            return inset.value;
        if (inset.unit == LengthUnit::Percent)
            return roundCssPixels(inset.value / 100.0 * double(side == 1 || side == 3 ? blockWidth : blockHeight));
        return 0;
    };
    const auto isSet = [&](int side) { return w.getInsetSpec(side).unit != LengthUnit::Auto; };
    // The context of its percentages: the first positioned ancestor's whole box.
    UIWidget* context = w.getParent().get();
    while (context->getPositionType() == PositionType::Static && context->getParent())
        context = context->getParent().get();
    const int fallback = fallbackBelow(*w.getParent(), w.getParent()->getWidth(), 0);

    BoxKey key = flowKey(w, context->getWidth(), context->getHeight(), fallback);
    const LengthSpec& ws = std::as_const(w).getWidthSpec();
    const LengthSpec& hs = std::as_const(w).getHeightSpec();
    if (isContentUnit(ws.unit)) {
        if (isSet(3) && isSet(1))
            key.width = clampWidth(w, blockWidth - w.getMarginLeft() - w.getMarginRight() - offset(3) - offset(1));
        else
            key.width = -1;
    }
    if (isContentUnit(hs.unit)) {
        if (isSet(0) && isSet(2))
            key.height = clampHeight(w, blockHeight - w.getMarginTop() - w.getMarginBottom() - offset(0) - offset(2));
        else
            key.height = -1;
    }
    arrange(w, key);
}

// ---------------------------------------------------------------------------------------------
// one box

// The constraints that tell a box's layouts apart: what its layout does not read is left out,
// so that the few measurements a box keeps serve every container that asks the same of it.
// Only a table reads its containing block's width (to narrow its columns to it); a width that
// flex rows fall back to reaches the boxes below one of a known width only through it (as the
// narrower of it and the box's content width), except for a block flex row, which takes it.
BoxKey normalizedKey(const UIWidget& box, BoxKey key)
{
    const DisplayType display = box.getDisplay();
    if (display != DisplayType::Table)
        key.available = -1;
    const bool fallsBack = isFlexDisplay(display) && box.getFlexDirection() < 2 &&
                           !(box.getParent() && isFlexDisplay(box.getParent()->getDisplay()) &&
                             box.getPositionType() != PositionType::Absolute);
    if (key.width >= 0 && !fallsBack) {
        const int below = fallbackBelow(box, key.width, key.fallback);
        if (below > 0)
            key.fallback = below;
    }
    return key;
}

Size layoutBox(UIWidget& box, const BoxKey& key, bool perform)
{
    if (isTextLike(box)) {
        const Size s = textSize(box, key.width);
        if (perform)
            A::layOutText(box);
        return Size(key.width >= 0 ? key.width : s.width(), key.height >= 0 ? key.height : s.height());
    }
    const DisplayType display = box.getDisplay();
    if (isFlexDisplay(display) && box.hasChildren())
        return layoutFlexBox(box, key, perform);
    if (display == DisplayType::Table && box.hasChildren())
        return layoutTableBox(box, key, perform);
    return blockBoxImpl(box, key, perform);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// measurements

Size measure(UIWidget& box, const BoxKey& given)
{
    if (given.width >= 0 && given.height >= 0 && !box.hasChildren() && A::text(box).empty())
        return Size(given.width, given.height);
    const BoxKey key = normalizedKey(box, given);
    if (const HtmlBoxState::Entry* e = findEntry(box, kBox, key))
        return e->size;
    const DepthGuard guard(box);
    if (guard.refused)
        return box.getSize();
    ++s_measures;
    const Size size = layoutBox(box, key, false);
    storeEntry(box, kBox, key, size);
    return size;
}

void arrange(UIWidget& box, const BoxKey& given)
{
    if (isForeign(box))
        return;
    const BoxKey key = normalizedKey(box, given);
    const Size size = measure(box, key);
    setLayoutRect(box, Rect(box.getPosition(), size));
    A::storeSize(box, true);
    A::storeSize(box, false);
    HtmlBoxState* state = freshState(box);
    // Nothing changed below since the box was laid out with these constraints: what lies below
    // stands as that layout left it.
    if (state && state->arranged && state->arrangedKey == key)
        return;
    const DepthGuard guard(box);
    if (guard.refused)
        return;
    // Parents before their children: the anchors of the flow placement are set top-down.
    if (box.isOnHtml() && box.hasChildren())
        s_arrangedParents.push_back(box.self());
    layoutBox(box, key, true);
    if (!isTextLike(box) && !A::text(box).empty())
        A::layOutText(box);
    // Absolutely positioned children: sized against their containing blocks, whose sizes are
    // now known (this box or one above it).
    for (const UIWidgetPtr& child : box.getChildren())
        if (takesPart(*child) && child->getPositionType() == PositionType::Absolute && !isForeign(*child))
            arrangeAbsolute(*child);
    if (state) {
        state->arranged = true;
        state->arrangedKey = key;
    }
}

Content measureContent(UIWidget& box, int available)
{
    // A flex container's items stand side by side or stacked wherever its lines would wrap.
    const BoxKey key{-1, -1, isFlexDisplay(box.getDisplay()) ? -1 : available, 0};
    if (const HtmlBoxState::Entry* e = findEntry(box, kContent, key))
        return {e->size.width(), e->size.height()};
    const DepthGuard guard(box);
    if (guard.refused)
        return {};
    ++s_measures;
    const bool flex = isFlexDisplay(box.getDisplay());
    const bool column = flex && box.getFlexDirection() >= 2;
    Lines lines;
    lines.flexRow = flex && !column;
    lines.flexColumn = column;
    lines.gap = flex ? std::max(0, column ? box.getRowGap() : box.getColumnGap()) : 0;
    // Measured as fit-content: its inline lines wrap only where the caller says.
    lines.wrapAt = std::max(0, available);
    // A box of the same content measured while its own width is fit-content: the children are
    // sized by their content and their own styles.
    const int fallback = fallbackBelow(box, -1, 0);
    bool any = false;
    for (const UIWidgetPtr& childPtr : box.getChildren()) {
        UIWidget& child = *childPtr;
        if (!inFlow(child))
            continue;
        any = true;
        const Size size = flowChildSize(box, child, -1, -1, true, fallback);
        const Size counted = contribution(child, size);
        lines.add(isBlockLevel(child.getDisplay()), outerWidth(child, counted.width()),
                  outerHeight(child, counted.height()));
    }
    Content c = lines.finish();
    if (!any && !A::text(box).empty() && !isTextLike(box)) {
        const Size text = box.getHtmlTextSize();
        c = {std::max(0, text.width()), std::max(0, text.height())};
    }
    storeEntry(box, kContent, key, Size(c.width, c.height));
    return c;
}

Size layoutBlockBox(UIWidget& box, const BoxKey& key, bool perform) { return blockBoxImpl(box, key, perform); }

int flowHeight(UIWidget& box, int contentWidth)
{
    bool any = false;
    for (const UIWidgetPtr& child : box.getChildren())
        if (inFlow(*child)) {
            any = true;
            break;
        }
    return any ? flowContent(box, contentWidth, -1, 0).height : -1;
}

int pixelSize(const UIWidget& widget, bool width)
{
    const LengthSpec& spec = width ? std::as_const(widget).getWidthSpec() : std::as_const(widget).getHeightSpec();
    if (!isDefaultSpec(spec))
        return width ? clampWidth(widget, spec.value) : clampHeight(widget, spec.value);
    return width ? clampWidth(widget, widget.getHtmlOwnSize().width())
                 : clampHeight(widget, widget.getHtmlOwnSize().height());
}

void noteLaidOut(UIWidget& box, bool arranged)
{
    freshState(box);
    if (arranged && box.isOnHtml() && box.hasChildren())
        s_arrangedParents.push_back(box.self());
}

void storeResolvedSize(UIWidget& widget)
{
    A::storeSize(widget, true);
    A::storeSize(widget, false);
}

// ---------------------------------------------------------------------------------------------
// constraints

BoxKey flowKey(const UIWidget& child, int contentWidth, int contentHeight, int fallback)
{
    BoxKey key;
    key.available = contentWidth;
    key.fallback = fallback;
    const Size own = child.getHtmlOwnSize();
    const bool inlineBox = child.getDisplay() == DisplayType::Inline;
    const LengthSpec& ws = std::as_const(child).getWidthSpec();
    switch (ws.unit) {
        case LengthUnit::Auto: key.width = contentWidth >= 0 ? clampWidth(child, contentWidth) : -1; break;
        case LengthUnit::FitContent: key.width = -1; break;
        case LengthUnit::Percent:
            if (inlineBox)
                key.width = clampWidth(child, own.width());
            else
                key.width = contentWidth >= 0 ? clampWidth(child, roundCssPixels(ws.value / 100.0 * contentWidth)) : -1;
            break;
        default: key.width = clampWidth(child, isDefaultSpec(ws) ? own.width() : ws.value); break;
    }
    const LengthSpec& hs = std::as_const(child).getHeightSpec();
    switch (hs.unit) {
        case LengthUnit::Auto:
        case LengthUnit::FitContent: key.height = -1; break;
        case LengthUnit::Percent:
            if (inlineBox)
                key.height = clampHeight(child, own.height());
            else
                key.height = contentHeight >= 0 ? clampHeight(child, roundCssPixels(hs.value / 100.0 * contentHeight))
                                                : -1;
            break;
        default: key.height = clampHeight(child, isDefaultSpec(hs) ? own.height() : hs.value); break;
    }
    return key;
}

int fallbackBelow(const UIWidget& box, int width, int fallback)
{
    if (width < 0)
        return fallback;
    const int c = int(std::max<int64_t>(0, width - padsH(box)));
    if (c <= 0)
        return fallback;
    const LengthUnit unit = std::as_const(box).getWidthSpec().unit;
    if (unit == LengthUnit::Px || unit == LengthUnit::Percent)
        return c;
    return fallback > 0 ? std::min(fallback, c) : c;
}

int clampWidth(const UIWidget& w, int64_t width) { return clampTo(width, w.getMinWidth(), w.getMaxWidth()); }
int clampHeight(const UIWidget& w, int64_t height) { return clampTo(height, w.getMinHeight(), w.getMaxHeight()); }

// ---------------------------------------------------------------------------------------------
// texts

bool isTextLike(const UIWidget& widget)
{
    // Asked several times a run for each child the layout flows, and answered by a look through
    // the element's styles: kept on the box for the run (a change of the style marks the box,
    // so the next run asks again).
    HtmlBoxState* state = s_running ? A::findState(widget) : nullptr;
    if (state && state->textLikeRun == s_run)
        return state->textLike;
    const bool textLike = widget.inheritsHtmlText();
    if (state) {
        state->textLikeRun = s_run;
        state->textLike = textLike;
    }
    return textLike;
}

int textWidthIn(const UIWidget& text, const UIWidget& parent, int parentWidth, bool contentSized)
{
    const int own = std::max(0, text.getHtmlTextSize().width());
    if (contentSized || parentWidth < 0) {
        int target = own;
        if (parent.getDisplay() == DisplayType::TableCell && parentWidth > 0) {
            const int64_t available = std::max<int64_t>(0, parentWidth - padsH(parent));
            if (available > 0 && available < target)
                target = int(available);
        }
        return target;
    }
    int target = parentWidth;
    if (own > 0 && own < target && text.hasInlineSiblings())
        target = own;
    return std::max(0, target);
}

Size textSize(UIWidget& text, int width)
{
    const BoxKey key{width, -1, -1, 0};
    if (const HtmlBoxState::Entry* e = findEntry(text, kText, key))
        return e->size;
    const BitmapFontPtr& font = A::font(text);
    if (!font) {
        const Size s(clampWidth(text, std::max(0, width)), clampHeight(text, 0));
        storeEntry(text, kText, key, s);
        return s;
    }
    const std::string& source = A::text(text);
    const size_t limit = A::overflowLength(text);
    std::string cut;
    std::string_view laidOut = source;
    if (limit != 0 && source.size() > limit) {
        const std::string& ch = A::overflowCharacter(text);
        const size_t keep = ch.size() < limit ? limit - ch.size() : source.size();
        cut = source.substr(0, keep) + ch;
        laidOut = cut;
    }
    const bool htmlTextNode = text.getHtmlNode() && text.getHtmlNode()->type == HtmlNodeType::Text && text.getParent();
    const TextWrapOptions& options = htmlTextNode ? text.getParent()->getWrapOptions() : text.getWrapOptions();
    const Point offset = text.getTextOffset();
    Size measured;
    if (text.isTextWrap() && width > 0)
        measured = font->measureText(font->wrapText(laidOut, width - offset.x, options));
    else
        measured = font->measureText(laidOut);
    const float scale = std::max(1.0f, text.getFontScale());
    const int w = width > 0 ? width : int(float(padsH(text) + offset.x + std::max(0, measured.width())) * scale);
    const int h = int(float(padsV(text) + offset.y + std::max(0, measured.height())) * scale);
    const Size s(clampWidth(text, w), clampHeight(text, h));
    storeEntry(text, kText, key, s);
    return s;
}

// ---------------------------------------------------------------------------------------------
// participation, writes and marks

bool takesPart(const UIWidget& widget)
{
    return !widget.isDestroyed() && widget.takesPartInHtmlLayout() && widget.getDisplay() != DisplayType::None &&
           !widget.isWaitingForHtmlPump();
}

bool setLayoutRect(UIWidget& widget, const Rect& rect)
{
    const WriteScope scope;
    const Size before = widget.getSize();
    const bool changed = widget.setRect(rect);
    if (changed && widget.getSize() != before)
        noteSizeChange(widget);
    return changed;
}

namespace {

// The child's place is noted for its parent's next flow placement (with what its line holds
// after it), or the parent's whole flow when `whole` or once as many are noted as it has children.
void noteFlowChild(UIWidget& child, bool whole)
{
    UIWidget* parent = child.getParent().get();
    if (!parent || !parent->isOnHtml())
        return;
    HtmlBoxState& state = A::state(*parent);
    if (state.flowAll)
        return;
    if (whole || state.flowChanged.size() >= parent->getChildren().size()) {
        state.flowChanged.clear();
        state.flowAll = true;
        return;
    }
    state.flowChanged.push_back(child.getChildIndex(nullptr));
}

} // namespace

void noteSizeChange(UIWidget& widget)
{
    if (widget.getPositionType() != PositionType::Static)
        if (const HtmlBoxState* state = A::findState(widget); state && state->holdsAbsolutes)
            s_resizedBlocks.push_back(widget.self());
    // A box whose size changed may move the boxes after it on its line: their anchors are set
    // again when its parent is next laid out.
    if (widget.isOnHtml())
        noteFlowChild(widget, false);
}

void noteChildrenMoved(UIWidget& parent)
{
    if (parent.isOnHtml())
        A::state(parent).flowAll = true;
}

void noteChildAppended(UIWidget& child)
{
    // A box is placed after the boxes before it, so a child added after them moves none of them:
    // it is placed, with what its line holds after it, as a child whose size changed. A float or
    // a positioned box moves the whole flow.
    noteFlowChild(child, child.getFloat() != FloatType::None || child.getPositionType() != PositionType::Static);
}

void noteTopMoved(UIWidget& top)
{
    if (top.isOnHtml())
        A::state(top).anchorSelf = true;
}

namespace {

bool linesAfter(const UIWidget& w) { return isInlineLevel(w.getDisplay()) || w.getFloat() != FloatType::None; }

} // namespace

namespace {

// The absolutely positioned boxes a resized block holds (not those of the positioned boxes
// within it) stand against its new size: they are sized again, and placed with their parents'
// anchors below. A parent the pass found unchanged would not have placed them.
void arrangeAbsolutesOfResizedBlocks()
{
    std::vector<UIWidgetWeakPtr> blocks;
    std::vector<UIWidget*> stack;
    // A box placed here may be such a block itself, resized by its new constraints.
    while (!s_resizedBlocks.empty()) {
        blocks.clear();
        blocks.swap(s_resizedBlocks);
        for (const UIWidgetWeakPtr& weak : blocks) {
            const UIWidgetPtr block = weak.lock();
            if (!block || block->isDestroyed() || !takesPart(*block))
                continue;
            stack.clear();
            for (const UIWidgetPtr& child : block->getChildren())
                stack.push_back(child.get());
            while (!stack.empty()) {
                UIWidget& w = *stack.back();
                stack.pop_back();
                if (!takesPart(w) || isForeign(w))
                    continue;
                if (w.getPositionType() == PositionType::Absolute) {
                    arrangeAbsolute(w);
                    UIWidget& parent = *w.getParent();
                    HtmlBoxState& state = A::state(parent);
                    if (!state.flowAll)
                        state.flowChanged.push_back(w.getChildIndex(nullptr));
                    s_arrangedParents.push_back(parent.self());
                    continue;
                }
                if (w.getPositionType() != PositionType::Static)
                    continue;
                for (const UIWidgetPtr& child : w.getChildren())
                    stack.push_back(child.get());
            }
        }
    }
}

} // namespace

void placeFlow()
{
    arrangeAbsolutesOfResizedBlocks();
    std::vector<UIWidgetWeakPtr> tops, parents;
    tops.swap(s_arrangedTops);
    parents.swap(s_arrangedParents);
    for (const UIWidgetWeakPtr& weak : tops) {
        const UIWidgetPtr top = weak.lock();
        if (!top || top->isDestroyed())
            continue;
        if (HtmlBoxState& state = A::state(*top); state.anchorSelf) {
            state.anchorSelf = false;
            top->updateFlowAnchors();
        }
    }
    thread_local std::vector<int32_t> changed;
    for (const UIWidgetWeakPtr& weak : parents) {
        const UIWidgetPtr parent = weak.lock();
        if (!parent || parent->isDestroyed())
            continue;
        HtmlBoxState& state = A::state(*parent);
        const UIWidgetList& children = parent->getChildren();
        // Its lines break at its width: at another width than last time, all it flows takes
        // new anchors.
        if (state.flowAll || state.flowWidth != parent->getWidth()) {
            state.flowAll = false;
            state.flowWidth = parent->getWidth();
            state.flowChanged.clear();
            for (size_t i = 0; i < children.size(); ++i) {
                const UIWidgetPtr child = children[i];
                if (child->isOnHtml())
                    child->updateFlowAnchors();
            }
            continue;
        }
        if (state.flowChanged.empty())
            continue;
        changed.swap(state.flowChanged);
        state.flowChanged.clear();
        std::sort(changed.begin(), changed.end());
        // Each changed child, and the boxes after it that its line (or a float) holds: the
        // boxes of the line and the first one after it. A child within a run done before was
        // done with it, and so were the boxes its own line holds.
        size_t next = 0;
        for (const int32_t index : changed) {
            size_t i = size_t(std::max(index - 1, 0));
            if (i < next)
                continue;
            while (i < children.size()) {
                const UIWidgetPtr child = children[i++];
                if (child->isOnHtml())
                    child->updateFlowAnchors();
                if (!linesAfter(*child))
                    break;
            }
            next = i;
        }
        changed.clear();
    }
}

bool writingLayout() { return s_writing > 0; }

void noteInputChange(UIWidget& widget, bool children)
{
    if (!widget.isOnHtml() || widget.isDestroyed())
        return;
    if (children) {
        for (const UIWidgetPtr& child : widget.getChildren())
            if (child->isOnHtml())
                child->setHtmlLayoutDirty(true);
        A::state(widget).flowAll = true;
    }
    // Every box above holds this one's size in its own: their measurements go too. A box
    // marked for the coming run has its ancestors marked and its page listed. One marked
    // before the last run and still marked (under a hidden box, or nested too deep to lay
    // out) says nothing of its ancestors: the climb goes on through it.
    UIWidget* top = &widget;
    for (UIWidget* w = &widget; w && w->isOnHtml(); w = w->getParent().get()) {
        top = w;
        HtmlBoxState& state = A::state(*w);
        if (w != &widget && w->isHtmlLayoutDirty() && state.markedRun == s_run) {
            UIWidget::scheduleHtmlPump();
            return;
        }
        w->setHtmlLayoutDirty(true);
        state.markedRun = s_run;
    }
    listPage(*top);
    UIWidget::scheduleHtmlPump();
}

bool layoutListedPages()
{
    s_running = true;
    ++s_run;
    struct Done
    {
        ~Done() { s_running = false; }
    } done;
    // A page listed while this runs (a script's geometry handler) waits for the next run.
    std::vector<UIWidgetWeakPtr> pages;
    pages.swap(s_pages);
    bool any = false;
    for (const UIWidgetWeakPtr& weak : pages) {
        const UIWidgetPtr top = weak.lock();
        if (!top)
            continue;
        if (HtmlBoxState* state = A::findState(*top))
            state->listed = false;
        const UIWidgetPtr host = top->getParent();
        if (top->isDestroyed() || !top->isOnHtml() || !host || host->isOnHtml() || !takesPart(*top))
            continue;
        const int contentWidth = int(std::max<int64_t>(0, host->getWidth() - padsH(*host)));
        const int contentHeight = int(std::max<int64_t>(0, host->getHeight() - padsV(*host)));
        const int fallback = fallbackBelow(*host, host->getWidth(), 0);
        // The page's top first: its own anchors are set before those of what it holds.
        s_arrangedTops.push_back(top);
        any = true;
        if (top->getPositionType() == PositionType::Absolute)
            arrangeAbsolute(*top);
        else
            arrange(*top, flowKey(*top, contentWidth, contentHeight, fallback));
    }
    return any;
}

bool running() { return s_running; }

uint64_t measureCount() { return s_measures; }
uint64_t flexLayoutCount() { return s_flexLayouts; }
void countFlexLayout() { ++s_flexLayouts; }


} // namespace htmllayout

// The flow placement of widgets built from HTML: blocks, inline lines, floats, clear and
// absolute boxes turned into anchors; white space and the measured size of HTML texts.
// Thread: the logic-and-draw (Lua) thread.

#include "ui/uiwidgetflow.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cmath>
#include <string>
#include <type_traits>
#include <utility>

#include "graphics/bitmapfont.h"
#include "ui/uianchorlayout.h"
#include "ui/uihtmllayout.h"
#include "web/html/htmlnode.h"

namespace {

using namespace htmlflow;

uint64_t s_flowPlacements = 0; // the flow placements of the logic thread

// Outer sizes with paddings, as the sibling summary counts them.
int64_t outerWidthWithPaddings(const UIWidget& w)
{
    return int64_t(w.getWidth()) + css(w.getPaddingLeft()) + css(w.getPaddingRight()) + css(w.getMarginLeft()) +
           css(w.getMarginRight());
}

int64_t outerHeightWithPaddings(const UIWidget& w)
{
    return int64_t(w.getHeight()) + css(w.getPaddingTop()) + css(w.getPaddingBottom()) + css(w.getMarginTop()) +
           css(w.getMarginBottom());
}

// Outer height without paddings, as the line breaking counts it.
int64_t lineHeightOf(const UIWidget& w)
{
    return int64_t(w.getHeight()) + css(w.getMarginTop()) + css(w.getMarginBottom());
}

int64_t contentWidthOf(const UIWidget& p)
{
    return int64_t(p.getWidth()) - css(p.getPaddingLeft()) - css(p.getPaddingRight());
}

bool isWhite(char c) { return c == ' ' || (c >= 9 && c <= 13); }
bool isLineBreak(char c) { return c == '\n' || c == '\r'; }

// Runs of white space (of line breaks too, unless kept) become one space; the ends are
// trimmed of collapsible white space.
std::string collapseWhiteSpace(std::string_view text, bool keepLineBreaks)
{
    std::string out;
    out.reserve(text.size());
    bool pendingSpace = false;
    for (const char c : text) {
        if (isWhite(c) && !(keepLineBreaks && isLineBreak(c))) {
            pendingSpace = true;
            continue;
        }
        if (pendingSpace && !out.empty())
            out.push_back(' ');
        pendingSpace = false;
        out.push_back(c);
    }
    return out;
}

void removeLeadingLineBreak(std::string& text)
{
    if (text.starts_with("\r\n"))
        text.erase(0, 2);
    else if (text.starts_with('\n'))
        text.erase(0, 1);
}

// A neighbour node counts as inline when it is text, or an element whose display is unset or
// one of the inline ones.
bool isInlineNode(const HtmlNodePtr& node)
{
    if (!node)
        return false;
    if (node->type == HtmlNodeType::Text)
        return true;
    if (!node->isElement())
        return false;
    const std::string display = node->getStyle("display");
    return display.empty() || display.starts_with("inline");
}

} // namespace

// ---------------------------------------------------------------------------------------------
// shared classifications

namespace htmlflow {

UIWidgetPtr containingBlock(const UIWidget& widget)
{
    UIWidgetPtr block = widget.getParent();
    while (block && block->getPositionType() == PositionType::Static && block->getParent())
        block = block->getParent();
    return block;
}

bool hasOffset(const UIWidget& widget, int side) { return widget.getInsetSpec(side).unit != LengthUnit::Auto; }

int64_t offsetPx(const UIWidget& widget, int side)
{
    const LengthSpec& spec = widget.getInsetSpec(side);
    switch (spec.unit) {
        case LengthUnit::Px: return css(spec.value);
        case LengthUnit::Percent: {
            // A percentage of the containing block's width (left, right) or height.
            const UIWidgetPtr block = containingBlock(widget);
            if (!block)
                return 0;
            const bool horizontal = side == Left || side == Right;
            const int extent = std::max(0, horizontal ? block->getWidth() : block->getHeight());
            return css(std::llround(double(css(spec.value)) / 100.0 * double(extent)));
        }
        default: return 0;
    }
}

int horizontalAlign(int textAlign)
{
    if (textAlign & Fw::AlignRight)
        return Fw::AlignRight;
    if (textAlign & Fw::AlignHorizontalCenter)
        return Fw::AlignHorizontalCenter;
    if (textAlign & Fw::AlignLeft)
        return Fw::AlignLeft;
    return 0;
}

int64_t lineFollowersWidth(const UIWidgetPtr& widget)
{
    const UIWidgetPtr parent = widget->getParent();
    if (!parent)
        return 0;
    const int64_t content = contentWidthOf(*parent);
    const UIWidgetList& children = parent->getChildren();
    const int index = parent->getChildIndex(widget); // 1-based
    if (index < 1)
        return 0;
    int64_t used = lineWidthOf(*widget);
    int64_t extra = 0;
    for (size_t i = size_t(index); i < children.size(); ++i) {
        const UIWidget& x = *children[i];
        if (!isInFlow(x) || normalizedFloat(x.getFloat()) != FloatType::None)
            continue;
        if (!isInlineLevel(x.getDisplay()))
            break;
        const int64_t o = lineWidthOf(x);
        if (content > 0 && used > 0 && used + o > content)
            break;
        used += o;
        extra += o;
    }
    return extra;
}

} // namespace htmlflow

// ---------------------------------------------------------------------------------------------
// placement words and inherited values

int translatePlacement(std::string_view placement)
{
    std::string text(placement);
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    static const std::pair<std::string_view, int> kPlacements[] = {
        {"auto", 0},           {"", 0},
        {"top-left", 5},       {"top-right", 6},
        {"bottom-left", 9},    {"bottom-right", 10},
        {"top-center", 20},    {"center-top", 20},
        {"bottom-center", 24}, {"center-bottom", 24},
        {"left-center", 33},   {"center-left", 33},
        {"right-center", 34},  {"center-right", 34},
        {"center", 48},        {"middle", 48},
    };
    for (const auto& [name, code] : kPlacements)
        if (name == text)
            return code;
    return 5;
}

std::string getInheritedStyle(const UIWidget& widget, std::string_view property)
{
    // The widget, its parent, then on up while the next ancestor is a table part: a value
    // written on a row or a table reaches the contents of its cells. Iterative; the depth is
    // that of the widget tree.
    const UIWidget* w = &widget;
    bool first = true;
    while (w) {
        if (const HtmlNodePtr& node = w->getHtmlNode()) {
            std::string value = node->getStyle(property);
            if (!value.empty())
                return value;
        }
        const UIWidget* parent = w->getParent().get();
        if (!parent || (!first && !isTableDisplay(parent->getDisplay())))
            break;
        first = false;
        w = parent;
    }
    return {};
}

int textAlignOf(const UIWidget& widget)
{
    const std::string value = getInheritedStyle(widget, "text-align");
    if (value == "right")
        return 2;
    if (value == "center")
        return 48;
    return 1;
}

int verticalAlignOf(const UIWidget& widget)
{
    const std::string value = getInheritedStyle(widget, "vertical-align");
    if (value == "middle" || value == "center")
        return 1;
    if (value == "bottom")
        return 2;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// what the preceding siblings look like

bool FlowLineBreaking::add(const UIWidget& x)
{
    if (!isInlineLevel(x.getDisplay())) {
        tallest = tallestBefore = nullptr;
        width = 0;
        return false;
    }
    const int64_t o = lineWidthOf(x);
    if (width > 0 && width + o > content) {
        tallestBefore = tallest;
        tallest = &x;
        width = o;
        return true;
    }
    width += o;
    if (!tallest || lineHeightOf(*tallest) < lineHeightOf(x))
        tallest = &x;
    return false;
}

void FlowWalkMemo::step(const UIWidget& s, int32_t i)
{
    if (!isInFlow(s))
        return;
    const FloatType f = normalizedFloat(s.getFloat());
    if (f == FloatType::Left)
        left = i;
    else if (f == FloatType::Right)
        right = i;
    else if (f == FloatType::None)
        previous = i;
    if (f != FloatType::None)
        return;
    if (lines.content > 0)
        lines.add(s);

    if (isInlineLevel(s.getDisplay())) {
        // A sibling belongs to the current line when its top is not below the line's top, or
        // when it starts above the line's bottom (a shorter widget centred on a taller one of
        // the same line starts lower).
        const Rect& r = s.getRect();
        if (lineOpen && r.y1 > std::max(lineTop, lineBottom)) {
            lineWidth = 0;
            tallest = -1;
            lineOpen = false;
        }
        if (!lineOpen) {
            lineOpen = true;
            lineTop = r.y1;
            lineBottom = r.y2;
        }
        lineBottom = std::max(lineBottom, r.y2);
        lineWidth = std::min<int64_t>(lineWidth + outerWidthWithPaddings(s), INT32_MAX);
        const int64_t h = outerHeightWithPaddings(s);
        if (tallest < 0 || h > tallestHeight) {
            tallest = i;
            tallestHeight = h;
        }
    } else {
        lineWidth = 0;
        tallest = -1;
        lineOpen = false;
    }
}

void UIWidget::noteFlowChange()
{
    if (!m_parent || !m_parent->m_flowWalk)
        return;
    // Positions are 1-based; one the memo has walked past, or an unknown one, starts it over.
    FlowWalkMemo& memo = *m_parent->m_flowWalk;
    if (m_childIndex < 1 || size_t(m_childIndex) <= memo.count)
        memo = FlowWalkMemo{};
}

void UIWidget::dropFlowWalk()
{
    if (m_flowWalk)
        *m_flowWalk = FlowWalkMemo{};
}

void UIWidget::childListChanged()
{
    // The order of the children is an input of the layout and of their anchors.
    noteHtmlLayoutInput();
    htmllayout::noteChildrenMoved(*this);
    m_childCount = uint32_t(m_children.size());
    dropFlowWalk();
}

FlowWalkMemo& UIWidget::flowWalkMemo()
{
    if (!m_flowWalk)
        m_flowWalk = std::make_unique<FlowWalkMemo>();
    return *m_flowWalk;
}

namespace {

using LineBreaking = FlowLineBreaking;

// Whether the widget, flowed inline after the children the line breaking has seen, starts a
// new line; the tallest widget of the line before when it does.
const UIWidget* startsNewLine(LineBreaking& lines, const UIWidget& widget)
{
    if (lines.content <= 0 || !isInFlow(widget) || normalizedFloat(widget.getFloat()) != FloatType::None ||
        !isInlineLevel(widget.getDisplay()))
        return nullptr;
    return lines.add(widget) ? lines.tallestBefore : nullptr;
}

// Where the widget stands among the children: its own index when that is current, else a
// search; the number of children when it is not among them.
size_t positionAmong(const UIWidgetList& children, const UIWidget* widget, int childIndex)
{
    if (childIndex >= 1 && size_t(childIndex) <= children.size() && children[size_t(childIndex) - 1].get() == widget)
        return size_t(childIndex) - 1;
    for (size_t i = 0; i < children.size(); ++i)
        if (children[i].get() == widget)
            return i;
    return children.size();
}

#ifndef NDEBUG
// The children of a box whose walk a debug build checks against a walk from the first child.
constexpr size_t kCheckedFlowWalk = 512;
#endif

// The walk over the children before the widget, for the sibling summary and, when asked, the
// line breaking. It goes on from the parent's memo when the memo stops at or before the
// widget, so a run placing the children in order walks each child once.
SiblingInfo walkSiblings(const UIWidgetPtr& widget, FloatType floatKind, LineBreaking* lines)
{
    SiblingInfo info;
    UIWidget* parent = widget ? widget->getParent().get() : nullptr;
    if (!parent)
        return info;
    const int64_t content = contentWidthOf(*parent);
    if (lines)
        lines->content = content;
    if (isAbsolute(*widget) && !lines)
        return info;
    const bool summary = !isAbsolute(*widget);

    const UIWidgetList& children = parent->getChildren();
    const size_t end = positionAmong(children, widget.get(), parent->getChildIndex(widget));
    FlowWalkMemo& memo = parent->flowWalkMemo();
    if (memo.count > end || memo.lines.content != content) {
        memo = FlowWalkMemo{};
        memo.lines.content = content;
    }
    for (size_t i = memo.count; i < end; ++i)
        memo.step(*children[i], int32_t(i));
    memo.count = end;
#ifndef NDEBUG
    // Debug builds check the memo against a walk from the first child: a change that did not
    // reach noteFlowChange shows here. Only for the first children: past them the check would
    // make every debug layout of a long list cost the square of its length.
    if (end <= kCheckedFlowWalk) {
        FlowWalkMemo fresh;
        fresh.lines.content = content;
        for (size_t i = 0; i < end; ++i)
            fresh.step(*children[i], int32_t(i));
        fresh.count = end;
        assert(fresh == memo);
    }
#endif
    if (lines)
        *lines = memo.lines;
    if (!summary)
        return info;

    const int32_t same = floatKind == FloatType::None    ? memo.previous
                         : floatKind == FloatType::Left  ? memo.left
                         : floatKind == FloatType::Right ? memo.right
                                                         : -1;
    const auto at = [&children](int32_t i) { return i >= 0 ? children[size_t(i)] : nullptr; };
    info.previousInFlow = at(memo.previous);
    info.previousInFlowIndex = memo.previous;
    info.lastLeftFloat = at(memo.left);
    info.lastLeftFloatIndex = memo.left;
    info.lastRightFloat = at(memo.right);
    info.lastRightFloatIndex = memo.right;
    info.lastSameFloat = at(same);
    info.hasLeftFloat = memo.left >= 0;
    info.hasRightFloat = memo.right >= 0;
    info.lineWidth = int32_t(std::max<int64_t>(memo.lineWidth, INT32_MIN));
    info.tallestOnLine = at(memo.tallest);
    return info;
}

} // namespace

SiblingInfo collectSiblingInfo(const UIWidgetPtr& widget, FloatType floatKind)
{
    return walkSiblings(widget, floatKind, nullptr);
}

bool UIWidget::wrapsToNewLine(UIWidgetPtr& tallestBefore) const
{
    tallestBefore = nullptr;
    if (!m_parent)
        return false;
    LineBreaking lines;
    lines.content = contentWidthOf(*m_parent);
    if (lines.content <= 0)
        return false;
    for (const UIWidgetPtr& child : m_parent->getChildren()) {
        if (child.get() == this)
            break;
        if (isInFlow(*child) && normalizedFloat(child->getFloat()) == FloatType::None)
            lines.add(*child);
    }
    if (const UIWidget* before = startsNewLine(lines, *this)) {
        tallestBefore = const_cast<UIWidget*>(before)->self();
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// the placement pass

void UIWidget::setPlacement(std::string_view placement)
{
    m_placement = static_cast<uint8_t>(translatePlacement(placement));
    scheduleHtmlUpdate(WidgetProp::HtmlFlowUpdate);
}

uint64_t UIWidget::getFlowPlacementCount() { return s_flowPlacements; }

void UIWidget::updateFlowAnchors()
{
    if (!m_htmlNode || !takesPartInHtmlLayout() || !m_parent || isDestroyed())
        return;
    ++s_flowPlacements;

    resetAnchors();
    if (m_display == DisplayType::None)
        return;
    const UIAnchorLayoutPtr layout = getAnchoredLayout();
    if (!layout)
        return;

    const UIWidgetPtr me = self();
    const UIWidgetPtr parent = m_parent;
    // The anchors of one pass are added without a layout pass each; the widget is placed
    // once below.
    layout->disableUpdates();
    placeByFlow(parent);
    layout->enableUpdates();
    // Place this widget now, against the current places of the siblings it hooks, so that
    // the siblings placed after it in the same run see where it is; the whole layout settles
    // in one pass at the end of the poll.
    layout->placeChildNow(me);
    layout->updateLater();
}

void UIWidget::placeByFlow(const UIWidgetPtr& parent)
{
    using namespace Fw;
    const UIAnchorLayoutPtr layout = getAnchoredLayout();
    if (!layout)
        return;
    // A hook to the parent goes by the word "parent", which always means the parent; a hook to
    // a sibling holds the sibling itself, so no id of the document (a word of the anchor
    // layout, or one that two elements share) sends it elsewhere.
    const auto anchor = [this, &layout](uint8_t edge, const auto& hook, uint8_t hooked) {
        if constexpr (std::is_convertible_v<decltype(hook), std::string_view>)
            layout->addAnchor(self(), edge, hook, hooked);
        else
            layout->addSiblingAnchor(self(), edge, const_cast<UIWidget&>(*hook).self(), hooked);
    };

    // 3. placement words
    if (m_placement != 0) {
        static const struct
        {
            int code;
            uint8_t a, b;
        } kPlacements[] = {
            {5, AnchorLeft, AnchorTop},
            {6, AnchorRight, AnchorTop},
            {9, AnchorLeft, AnchorBottom},
            {10, AnchorRight, AnchorBottom},
            {20, AnchorTop, AnchorHorizontalCenter},
            {24, AnchorBottom, AnchorHorizontalCenter},
            {33, AnchorLeft, AnchorVerticalCenter},
            {34, AnchorRight, AnchorVerticalCenter},
            {48, AnchorVerticalCenter, AnchorHorizontalCenter},
        };
        for (const auto& p : kPlacements)
            if (p.code == m_placement) {
                anchor(p.a, "parent", p.a);
                anchor(p.b, "parent", p.b);
            }
        return;
    }

    const UIWidgetPtr me = self();
    const DisplayType f = parent->getDisplay();
    const bool inlineLevel = isInlineLevel(m_display);

    // 4. contents of a table cell
    if (f == DisplayType::TableCell) {
        const int a = textAlignOf(*this);
        const int v = verticalAlignOf(*this);
        LineBreaking lines;
        const SiblingInfo info = walkSiblings(me, FloatType::None, &lines);
        const UIWidgetPtr& q = info.previousInFlow;
        const auto alignAnchor = [&] {
            if (a == 48)
                anchor(AnchorHorizontalCenter, "parent", AnchorHorizontalCenter);
            else if (a == 2)
                anchor(AnchorRight, "parent", AnchorRight);
            else
                anchor(AnchorLeft, "parent", AnchorLeft);
        };
        if (!q) {
            bool alone = true;
            const UIWidgetList& children = parent->getChildren();
            for (int i = parent->getChildIndex(me); i >= 1 && size_t(i) < children.size(); ++i) {
                const UIWidget& later = *children[size_t(i)];
                if (isInFlow(later) && normalizedFloat(later.getFloat()) == FloatType::None) {
                    alone = false;
                    break;
                }
            }
            alignAnchor();
            if (alone && v == 1)
                anchor(AnchorVerticalCenter, "parent", AnchorVerticalCenter);
            else if (alone && v == 2)
                anchor(AnchorBottom, "parent", AnchorBottom);
            else
                anchor(AnchorTop, "parent", AnchorTop);
            return;
        }
        if (inlineLevel && isInlineLevel(q->getDisplay())) {
            if (const UIWidget* t = startsNewLine(lines, *this)) {
                alignAnchor();
                anchor(AnchorTop, t, AnchorBottom);
            } else {
                anchor(AnchorLeft, q, AnchorRight);
                anchor(AnchorVerticalCenter, q, AnchorVerticalCenter);
            }
            return;
        }
        alignAnchor();
        anchor(AnchorTop, q, AnchorBottom);
        return;
    }

    // 5. absolute boxes: held by the offsets that are set
    if (isAbsolute(*this)) {
        if (hasOffset(*this, Right)) {
            if (hasOffset(*this, Left))
                anchor(AnchorLeft, "parent", AnchorLeft);
            anchor(AnchorRight, "parent", AnchorRight);
        } else {
            anchor(AnchorLeft, "parent", AnchorLeft);
        }
        if (hasOffset(*this, Bottom)) {
            if (hasOffset(*this, Top))
                anchor(AnchorTop, "parent", AnchorTop);
            anchor(AnchorBottom, "parent", AnchorBottom);
        } else {
            anchor(AnchorTop, "parent", AnchorTop);
        }
        return;
    }

    // 6. floats count only in flow parents
    const FloatType k = ignoresChildFloats(f) ? FloatType::None : normalizedFloat(m_float);
    LineBreaking lines;
    const SiblingInfo info = walkSiblings(me, k, &lines);
    const UIWidgetPtr& q = info.previousInFlow;

    // 7. alignment in block and inline-block parents
    if (f == DisplayType::Block || f == DisplayType::InlineBlock) {
        bool afterInline = false, wrapped = false;
        const UIWidget* t = nullptr;
        if (inlineLevel && q && isInlineLevel(q->getDisplay())) {
            t = startsNewLine(lines, *this);
            wrapped = t != nullptr;
            afterInline = !wrapped;
        }

        // The alignment of the line for inline widgets, justify-items for the others.
        enum class H
        {
            None,
            Centre,
            Start,
            End
        } h = H::None;
        if (inlineLevel) {
            switch (horizontalAlign(parent->getTextAlign())) {
                case AlignHorizontalCenter: h = H::Centre; break;
                case AlignLeft: h = H::Start; break;
                case AlignRight: h = H::End; break;
                default: break;
            }
        } else {
            const uint8_t j = parent->getJustifyItems();
            h = j == 1 ? H::Centre : j == 2 ? H::Start : j == 3 ? H::End : H::None;
        }
        bool horizontal = true;
        switch (h) {
            case H::Centre:
            case H::Start:
                if (afterInline)
                    anchor(AnchorLeft, q, AnchorRight);
                else if (h == H::Centre)
                    anchor(AnchorHorizontalCenter, "parent", AnchorHorizontalCenter);
                else
                    anchor(AnchorLeft, "parent", AnchorLeft);
                break;
            case H::End:
                // A right-aligned line keeps its order: every widget after the first follows
                // the one before it, and the first is held to the right edge, moved left by the
                // width of the rest of its line (the anchor layout works that out).
                if (afterInline)
                    anchor(AnchorLeft, q, AnchorRight);
                else
                    anchor(AnchorRight, "parent", AnchorRight);
                break;
            case H::None: horizontal = false; break;
        }

        if (const HtmlNodePtr& node = parent->getHtmlNode()) {
            const bool middle = f == DisplayType::InlineBlock ? node->getStyle("vertical-align") == "middle"
                                                              : node->getStyle("align-items") == "center";
            if (middle) {
                anchor(AnchorVerticalCenter, "parent", AnchorVerticalCenter);
                // Held at the start of the line when nothing aligns it: a box left unanchored
                // would stay wherever it was made, or where a moved parent carried it.
                if (!horizontal)
                    anchor(AnchorLeft, "parent", AnchorLeft);
                return;
            }
        }
        if (horizontal) {
            if (!q)
                anchor(AnchorTop, "parent", AnchorTop);
            else if (wrapped && t)
                anchor(AnchorTop, t, AnchorBottom);
            else if (inlineLevel && isInlineLevel(q->getDisplay()))
                anchor(AnchorVerticalCenter, q, AnchorVerticalCenter);
            else
                anchor(AnchorTop, q, AnchorBottom);
            return;
        }
    }

    // 8. clear: below the last float of the cleared side
    bool cleared = false;
    {
        const ClearType c = normalizedClear(m_clear);
        UIWidgetPtr below;
        if (c == ClearType::Left)
            below = info.lastLeftFloat;
        else if (c == ClearType::Right)
            below = info.lastRightFloat;
        else if (c == ClearType::Both) {
            const UIWidgetPtr& l = info.lastLeftFloat;
            const UIWidgetPtr& r = info.lastRightFloat;
            if (l && r)
                below = r->getRect().y2 > l->getRect().y2 ? r : l;
            else
                below = l ? l : r;
        }
        if (below) {
            anchor(AnchorTop, below, AnchorBottom);
            cleared = true;
        }
    }

    // 9. floats line up at their side
    if (k == FloatType::Left || k == FloatType::Right) {
        const UIWidgetPtr& g = info.lastSameFloat;
        if (g) {
            if (k == FloatType::Left)
                anchor(AnchorLeft, g, AnchorRight);
            else
                anchor(AnchorRight, g, AnchorLeft);
            if (!cleared)
                anchor(AnchorTop, g, AnchorTop);
        } else if (k == FloatType::Right && q && !isInlineLevel(q->getDisplay()) && info.hasLeftFloat &&
                   info.lastLeftFloatIndex < info.previousInFlowIndex) {
            anchor(AnchorRight, "parent", AnchorRight);
            if (!cleared)
                anchor(AnchorTop, q, AnchorTop);
        } else {
            if (k == FloatType::Left)
                anchor(AnchorLeft, "parent", AnchorLeft);
            else
                anchor(AnchorRight, "parent", AnchorRight);
            if (!cleared)
                anchor(AnchorTop, "parent", AnchorTop);
        }
        return;
    }

    // 10. by the parent's display
    const auto belowPrevious = [&] {
        anchor(AnchorLeft, "parent", AnchorLeft);
        anchor(AnchorRight, "parent", AnchorRight);
        if (!q)
            anchor(AnchorTop, "parent", AnchorTop);
        else if (!cleared)
            anchor(AnchorTop, q, AnchorBottom);
    };
    switch (f) {
        case DisplayType::Flex:
        case DisplayType::InlineFlex: return; // the flex layout places the child
        case DisplayType::Grid:
        case DisplayType::InlineGrid:
        case DisplayType::TableColumnGroup:
        case DisplayType::TableColumn:
        case DisplayType::TableCaption:
            if (q) {
                anchor(AnchorLeft, q, AnchorRight);
                if (!cleared)
                    anchor(AnchorTop, q, AnchorTop);
            } else {
                anchor(AnchorLeft, "parent", AnchorLeft);
                anchor(AnchorTop, "parent", AnchorTop);
            }
            return;
        case DisplayType::Table:
            if (m_display == DisplayType::TableCaption) {
                anchor(AnchorLeft, "parent", AnchorLeft);
                anchor(AnchorRight, "parent", AnchorRight);
                anchor(AnchorTop, "parent", AnchorTop);
            } else if (m_display == DisplayType::TableColumnGroup || m_display == DisplayType::TableColumn) {
                anchor(AnchorLeft, "parent", AnchorLeft);
                anchor(AnchorTop, "parent", AnchorTop);
                anchor(AnchorBottom, "parent", AnchorBottom);
            } else {
                belowPrevious();
            }
            return;
        case DisplayType::TableRowGroup:
        case DisplayType::TableHeaderGroup:
        case DisplayType::TableFooterGroup: belowPrevious(); return;
        case DisplayType::TableRow:
            anchor(AnchorTop, "parent", AnchorTop);
            if (q)
                anchor(AnchorLeft, q, AnchorRight);
            else
                anchor(AnchorLeft, "parent", AnchorLeft);
            return;
        default: break;
    }

    if (inlineLevel) {
        const int64_t c = contentWidthOf(*parent);
        if (c > 0 && c < int64_t(info.lineWidth) + outerWidthWithPaddings(*this)) {
            anchor(AnchorLeft, "parent", AnchorLeft);
            if (!cleared) {
                if (q)
                    anchor(AnchorTop, q, AnchorBottom);
                else
                    anchor(AnchorTop, "parent", AnchorTop);
            }
        } else if (!q) {
            if (info.hasLeftFloat)
                anchor(AnchorLeft, info.lastLeftFloat, AnchorRight);
            else if (info.hasRightFloat)
                anchor(AnchorRight, "parent", AnchorRight);
            else {
                anchor(AnchorLeft, "parent", AnchorLeft);
                anchor(AnchorTop, "parent", AnchorTop);
                return;
            }
            if (!cleared)
                anchor(AnchorTop, "parent", AnchorTop);
        } else if (isInlineLevel(q->getDisplay())) {
            anchor(AnchorLeft, q, AnchorRight);
            if (!cleared)
                anchor(AnchorTop, q, AnchorTop);
        } else {
            anchor(AnchorLeft, "parent", AnchorLeft);
            if (!cleared)
                anchor(AnchorTop, q, AnchorBottom);
        }
        return;
    }

    // block placement
    if (q) {
        const UIWidgetPtr& hook = isInlineLevel(q->getDisplay()) && info.tallestOnLine ? info.tallestOnLine : q;
        anchor(AnchorLeft, "parent", AnchorLeft);
        if (!cleared)
            anchor(AnchorTop, hook, AnchorBottom);
    } else if (info.hasLeftFloat) {
        anchor(AnchorLeft, info.lastLeftFloat, AnchorRight);
        anchor(AnchorRight, "parent", AnchorRight);
        if (!cleared)
            anchor(AnchorTop, "parent", AnchorTop);
    } else if (info.hasRightFloat) {
        anchor(AnchorRight, "parent", AnchorRight);
        if (!cleared)
            anchor(AnchorTop, "parent", AnchorTop);
    } else {
        anchor(AnchorLeft, "parent", AnchorLeft);
        anchor(AnchorTop, "parent", AnchorTop);
    }
}

// ---------------------------------------------------------------------------------------------
// texts of widgets built from HTML

void UIWidget::applyHtmlWhiteSpace()
{
    if (!m_htmlNode)
        return;
    std::string mode = m_htmlNode->getStyle("white-space");
    if (mode.empty())
        mode = "normal";

    // A text node wraps with its parent's options.
    TextWrapOptions& options = (m_htmlNode->type == HtmlNodeType::Text && m_parent) ? m_parent->m_wrapOptions
                                                                                    : m_wrapOptions;
    if (m_htmlNode->getStyle("overflow-wrap").empty())
        options.overflowWrap = 0;
    if (m_htmlNode->getStyle("word-break").empty())
        options.wordBreak = 0;

    setProp(WidgetProp::TextHorizontalAutoResize, false);
    setProp(WidgetProp::TextVerticalAutoResize, false);

    // Space at an end survives collapsing when an inline neighbour continues the run there.
    bool keepLeading = false, keepTrailing = false;
    if (m_htmlNode->getParent()) {
        keepLeading = !m_text.empty() && isWhite(m_text.front()) && isInlineNode(m_htmlNode->getPrevSibling());
        keepTrailing = !m_text.empty() && isWhite(m_text.back()) && isInlineNode(m_htmlNode->getNextSibling());
    }
    const auto collapse = [&](bool keepLineBreaks) {
        std::string collapsed = collapseWhiteSpace(m_text, keepLineBreaks);
        if (collapsed.empty()) {
            // A count of spaces, not a literal: assigning a one- or zero-character literal
            // here makes GCC's release build warn of an overlapping copy (-Wrestrict).
            const size_t spaces = (keepLeading || keepTrailing) ? 1 : 0;
            if (m_text.size() != spaces || (spaces == 1 && m_text[0] != ' ')) {
                m_text.assign(spaces, ' ');
            }
            return;
        }
        if (keepLeading)
            collapsed.insert(collapsed.begin(), ' ');
        if (keepTrailing)
            collapsed.push_back(' ');
        if (collapsed != m_text) {
            m_text = std::move(collapsed);
        }
    };

    // A text that does not wrap sizes the widget to itself.
    const auto wrap = [this](bool on) {
        setProp(WidgetProp::TextWrap, on);
        if (!on) {
            setProp(WidgetProp::TextHorizontalAutoResize, true);
            setProp(WidgetProp::TextVerticalAutoResize, true);
        }
    };
    if (mode == "nowrap") {
        wrap(false);
        collapse(false);
    } else if (mode == "pre") {
        removeLeadingLineBreak(m_text);
        wrap(false);
    } else if (mode == "pre-wrap") {
        removeLeadingLineBreak(m_text);
        wrap(true);
    } else if (mode == "pre-line") {
        removeLeadingLineBreak(m_text);
        wrap(true);
        collapse(true);
    } else {
        wrap(true);
        collapse(false);
    }
    measureHtmlText();
}

void UIWidget::measureHtmlText()
{
    if (!m_htmlNode || !m_font)
        return;
    m_htmlTextSize = m_font->measureText(m_text);
}

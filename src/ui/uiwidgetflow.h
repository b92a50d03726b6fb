#pragma once

// The flow placement of widgets built from HTML: what a widget's preceding siblings look like,
// the CSS values it inherits through tables, and the small classifications that the placement
// (uiwidgetflow.cpp) and the anchor rules (uianchorlayout.cpp) share. Thread: the logic
// (Lua) thread.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/uiwidget.h"

// What the children of a widget's parent before the widget look like.
struct SiblingInfo
{
    UIWidgetPtr previousInFlow; // the last in-flow sibling that does not float
    UIWidgetPtr lastLeftFloat;
    UIWidgetPtr lastRightFloat;
    UIWidgetPtr lastSameFloat; // of the float kind asked for (none: the previous in flow)
    int32_t previousInFlowIndex = -1;
    int32_t lastLeftFloatIndex = -1;
    int32_t lastRightFloatIndex = -1;
    bool hasLeftFloat = false;
    bool hasRightFloat = false;
    int32_t lineWidth = 0;     // outer widths of the inline siblings on the current line
    UIWidgetPtr tallestOnLine; // largest outer height of the current line; the first wins a tie
};

// The float kind is a normalized float (none, left or right).
SiblingInfo collectSiblingInfo(const UIWidgetPtr& widget, FloatType floatKind);

// Line breaking by widths, as children fill their parent's content width: the width of the
// current line, its tallest widget and the tallest of the line before.
struct FlowLineBreaking
{
    int64_t content = 0;
    int64_t width = 0;
    const UIWidget* tallest = nullptr;
    const UIWidget* tallestBefore = nullptr;

    // An in-flow, non-floating child; true when an inline-level one starts a new line.
    bool add(const UIWidget& x);
    bool operator==(const FlowLineBreaking&) const = default;
};

// What the walk over a parent's children found up to (not including) child `count`, kept on
// the parent: children placed one after another are walked once each instead of each
// placement walking all the children before it. A change to anything the walk reads of a
// child before `count` (UIWidget::noteFlowChange), to the list of children or to the
// parent's content width starts it over.
struct FlowWalkMemo
{
    size_t count = 0;
    FlowLineBreaking lines;
    int32_t previous = -1, left = -1, right = -1, tallest = -1;
    // The current line: its top, and the lowest bottom edge of its widgets.
    bool lineOpen = false;
    int lineTop = 0, lineBottom = 0;
    int64_t lineWidth = 0, tallestHeight = 0;

    void step(const UIWidget& s, int32_t i);
    bool operator==(const FlowWalkMemo&) const = default;
};
// The CSS value of the property on the widget's element, else on its parent, and on up
// through table parts; empty when none has it.
std::string getInheritedStyle(const UIWidget& widget, std::string_view property);
// "right" 2, "center" 48, anything else 1 (left).
int textAlignOf(const UIWidget& widget);
// "middle" or "center" 1, "bottom" 2, anything else 0.
int verticalAlignOf(const UIWidget& widget);

namespace htmlflow {

// Numbers that come from style sheets are held to this range before any arithmetic.
constexpr int64_t kCssLimit = 1'000'000;
// Coordinates computed from them are held to this range, so widths stay within int.
constexpr int64_t kCoordLimit = 1'000'000'000;

inline int64_t css(int64_t v) { return std::clamp<int64_t>(v, -kCssLimit, kCssLimit); }
inline int coord(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, -kCoordLimit, kCoordLimit)); }

// Inset sides in the order of the stored inset lengths.
enum Side : int
{
    Top = 0,
    Right = 1,
    Bottom = 2,
    Left = 3
};

inline bool isAbsolute(const UIWidget& widget) { return widget.getPositionType() == PositionType::Absolute; }
inline bool isRelative(const UIWidget& widget) { return widget.getPositionType() == PositionType::Relative; }
// Shown, taking part in the HTML layout and not absolute.
inline bool isInFlow(const UIWidget& widget)
{
    return widget.getDisplay() != DisplayType::None && widget.takesPartInHtmlLayout() && !isAbsolute(widget);
}
// Where an absolute box is placed: the nearest ancestor that is positioned, else the topmost.
UIWidgetPtr containingBlock(const UIWidget& widget);
bool hasOffset(const UIWidget& widget, int side);
// The pixel value of a set inset offset (0 when not set), clamped.
int64_t offsetPx(const UIWidget& widget, int side);
// The horizontal part of a text alignment: Fw::AlignLeft, AlignRight, AlignHorizontalCenter
// or 0. Alignment words carry vertical bits too ("right" is 34), so only these bits count.
int horizontalAlign(int textAlign);
// Outer width without paddings (margins + width), as the line breaking counts it.
inline int64_t lineWidthOf(const UIWidget& w)
{
    return css(w.getMarginLeft()) + w.getWidth() + css(w.getMarginRight());
}
// The in-flow, non-floating, inline-level siblings after `widget` that stay on its line of
// the parent's content width: the sum of their outer widths (margins and width).
int64_t lineFollowersWidth(const UIWidgetPtr& widget);

} // namespace htmlflow

#pragma once

// The flexible box layout of widgets built from HTML whose display is flex or inline-flex.
// Thread: the logic thread only; the nesting context is thread-local.
//
// LayoutFlex is a free function, not one of the UILayout classes: the HTML size update and
// the content measurement call it for a container, and it calls itself for nested
// containers. Sizes and positions are doubles along a main and a cross axis, turned into
// pixels by rounding half away from zero.

#include <cstdint>
#include <limits>
#include <span>

#include "ui/declarations.h"

// Bounds applied to the flex numbers that come from CSS, before any arithmetic: a grow of
// 1e400 or a gap of 2147483647px must not turn into infinities, NaNs or overflowed pixels.
namespace FlexLimits {
// flex-grow and flex-shrink.
constexpr float kMaxFactor = 1e6f;
// Gaps and pixel bases (the HTML sizes' own length limit).
constexpr int32_t kMaxLength = 1000000;
// Percentage bases.
constexpr float kMaxPercent = 1e6f;
// order.
constexpr int32_t kMaxOrder = 1000000;
// Containers laid out inside each other on one thread.
constexpr int kMaxNesting = 32;
// Every pixel value the layout hands to a rectangle lies within +-kMaxPixel, so a left
// edge plus a width never overflows.
constexpr int32_t kMaxPixel = 1 << 29;
} // namespace FlexLimits

// x rounded half away from zero, saturated to +-FlexLimits::kMaxPixel; NaN gives 0.
int32_t flexNearest(double x);

// One laid-out child of a flex container.
struct FlexItem
{
    UIWidget* widget = nullptr;
    uint32_t domIndex = 0;
    int32_t order = 0;
    double grow = 0, shrink = 1;
    uint8_t basisUnit = 0;
    double basis = 0;
    uint8_t alignSelf = 0;
    double baseSize = 0, targetMain = 0, minMain = 0, maxMain = std::numeric_limits<double>::max();
    double specCross = 0, minCross = 0, maxCross = std::numeric_limits<double>::max();
    double marginMainStart = 0, marginMainEnd = 0, marginCrossStart = 0, marginCrossEnd = 0;
    bool autoMarginMainStart = false, autoMarginMainEnd = false;
    double specMain = 0;
    double mainPos = 0, crossPos = 0, crossSize = 0;
    bool crossAuto = false;
    // The line stretches the item: its cross size is auto, not fit-content.
    bool crossStretch = false;
    // The cross size is a percentage of a container sized by its lines: the item's line is at
    // least the container's inner cross size it started from.
    bool crossPercentOfContent = false;
    bool geometryChanged = false;
    // Working flags of one call: frozen while growing or shrinking, width changed by the
    // re-measurement of a row.
    bool frozen = false;
    bool widthChanged = false;
    // The item took the content size measured for it earlier in the run and is laid out again
    // at the width the line gives it.
    bool remembered = false;
};

// Lays out the children of a flex or inline-flex container.
void LayoutFlex(const UIWidgetPtr& container);

// Whether the flex layout places the widget: a child of a flex container built from HTML that
// is not absolutely positioned. Such a child may lie past its container (lines that overflow
// it, items that do not shrink); it is not moved back inside as the toolkit's other unanchored
// children are when their parent changes or they are shown, which laid the overflowing lines
// over the last ones.
bool isPlacedByFlexLayout(const UIWidget& widget);

// Whether the container's content decides its size on the main axis (bit 1) and on the cross
// axis (bit 2), from its units, its current size and its parent.
uint8_t flexContentSizing(const UIWidget& container);

// The content size a row measured for an item that is itself a flex container, held for the
// run of the update pump: (width << 32 | height) + 1, or 0 when none is held.
int64_t flexRowBasisOf(const UIWidget& item);
// Holds the size for the run (the flex layout's cache repeating a call that measured it).
void rememberFlexRowBasis(UIWidget& item, int64_t basis);
// Forgets the size held: a flex container below the item changed its own size
// (FlexLayoutCache::markContentSizesPending).
void forgetFlexRowBasis(const UIWidget& item);

// The number of flex containers of a document above the widget.
int flexNestingLevel(const UIWidget& widget);

// Whether the widget is a flex container at the top of a band of FlexLimits::kMaxNesting
// levels below the document's first: a layout of the band above refuses it (its own size
// update lays it out), and a content measurement from above takes the size its parent's
// layout gave it in the run without measuring into it again.
bool isFlexBandTop(const UIWidget& widget);

// Marks a container as being laid out and counts the thread's nesting depth; leaving it
// (also by an exception) applies the pending resets of its depth.
class FlexLayoutScope
{
public:
    explicit FlexLayoutScope(UIWidget& container);
    ~FlexLayoutScope();
    FlexLayoutScope(const FlexLayoutScope&) = delete;
    FlexLayoutScope& operator=(const FlexLayoutScope&) = delete;

    // The number of LayoutFlex calls active on this thread.
    static int depth();
    // The number of containers laid out on this thread so far (a call the layout cache
    // answers lays out none).
    static uint64_t started();

private:
    UIWidget& m_container;
};

// The context-dependent sizes below a widget whose size changed must be measured again.
// Marks are collected per nesting depth, collapsed to the topmost widgets, and applied by
// flushSubtreeResets in one sweep. Outside any LayoutFlex both do nothing.
void markSubtreeForReset(const UIWidgetPtr& widget);
void flushSubtreeResets();
// Marks the auto, fit-content and percent sizes of every shown descendant pending.
void resetContextSizes(const UIWidgetPtr& widget);

// The flexible lengths of one line: auto margins take positive free space first, then the
// items grow or shrink. `freeSpace` is what is left afterwards.
void resolveFlexibleLengths(std::span<FlexItem* const> line, int autoMargins, double& freeSpace);
void growItems(std::span<FlexItem* const> line, double& freeSpace);
void shrinkItems(std::span<FlexItem* const> line, double& freeSpace);

// Leading offset and spacing of `count` items (or lines) over `freeSpace` with a gap, for
// the justify-content codes (start 0, end 1, center 2, space-between 3, space-around 4,
// space-evenly 5).
void flexDistribute(int justify, double freeSpace, size_t count, double gap, double& offset, double& spacing);

#pragma once

// The flexible box layout of widgets built from HTML whose display is flex or inline-flex.
// Thread: the logic thread only.
//
// One of the three ways the HTML layout pass (uihtmllayout.h) lays out a box's children: the
// items are measured through the pass, which keeps each measurement per item and constraint,
// so a container costs its items once whatever lies above it. Sizes and positions are doubles
// along a main and a cross axis, turned into pixels by rounding half away from zero.

#include <cstdint>
#include <limits>
#include <span>

#include "ui/declarations.h"
#include "util/geometry.h"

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
    // The size the item has before its line decides it (its content's, or its line's cross
    // size in a column that stretches it).
    int width0 = 0, height0 = 0;
    // Working flag of one call: frozen while growing or shrinking.
    bool frozen = false;
};

// Lays out the children of a flex or inline-flex container as it stands: its size where its
// units do not leave it to its content, the width its ancestors leave a block row. Pages are laid
// out by the update pump (uihtmllayout.h); this is the same layout for one container at once.
void LayoutFlex(const UIWidgetPtr& container);

namespace htmllayout {
struct BoxKey;
}
// The size of a flex container for the constraints, and with `perform` the rectangles of its
// items and of what lies below them (the flex layout of the pass, uihtmllayout.h).
Size layoutFlexBox(UIWidget& container, const htmllayout::BoxKey& key, bool perform);

// Whether the flex layout places the widget: a child of a flex container built from HTML that
// is not absolutely positioned. Such a child may lie past its container (lines that overflow
// it, items that do not shrink); it is not moved back inside as the toolkit's other unanchored
// children are when their parent changes or they are shown, which laid the overflowing lines
// over the last ones.
bool isPlacedByFlexLayout(const UIWidget& widget);

// Marks a container as being laid out and counts the thread's nesting depth.
class FlexLayoutScope
{
public:
    explicit FlexLayoutScope(UIWidget& container);
    ~FlexLayoutScope();
    FlexLayoutScope(const FlexLayoutScope&) = delete;
    FlexLayoutScope& operator=(const FlexLayoutScope&) = delete;

    // The flex layouts running on this thread.
    static int depth();
    // The flex containers laid out on this thread so far (a measurement kept from before lays
    // out none).
    static uint64_t started();

private:
    UIWidget& m_container;
};

// The flexible lengths of one line: auto margins take positive free space first, then the
// items grow or shrink. `freeSpace` is what is left afterwards.
void resolveFlexibleLengths(std::span<FlexItem* const> line, int autoMargins, double& freeSpace);
void growItems(std::span<FlexItem* const> line, double& freeSpace);
void shrinkItems(std::span<FlexItem* const> line, double& freeSpace);

// Leading offset and spacing of `count` items (or lines) over `freeSpace` with a gap, for
// the justify-content codes (start 0, end 1, center 2, space-between 3, space-around 4,
// space-evenly 5).
void flexDistribute(int justify, double freeSpace, size_t count, double gap, double& offset, double& spacing);

#pragma once

// The layout of widgets built from HTML: one pass over the boxes a change touched, and a
// function of the page. Thread: the logic (Lua) thread only.
//
// A box's size for given constraints (the border-box width and height its container gives it,
// or -1 where its content decides, the content width of its containing block, and the width
// flex rows fall back to) is worked out from its content and its own style, never from the
// sizes an earlier layout left on it or on its children. Each box keeps a few measurements
// keyed by those constraints; a change of an input (a size, a text, a display, a child added
// or removed, the widget a page is in resized) clears them on the box and on every box above
// it and lists the page for the update pump, whose run lays every listed page out once: the
// sizes top-down, then the rectangles, then the anchors of the flow placement. A box nothing
// changed below, laid out with the constraints of its last layout, is passed over whole.
// Nothing is laid out outside the pump, and a run with nothing listed does nothing.
//
// The boxes a layout reads are the widget's inputs: units and values of its CSS sizes, its
// paddings, margins, limits, display, position, float, flex properties, text and font, its
// children in order; a size no style sets (the untouched pixel default) is the size a script
// or a style gave the widget's rectangle. The rectangles it writes are its output only.

#include <array>
#include <cstdint>
#include <vector>

#include "ui/declarations.h"
#include "util/geometry.h"

class UIWidget;

namespace htmllayout {

// What the container gives a box. Widths and heights are of the border box (paddings
// included); -1 means that the box's content decides that axis.
struct BoxKey
{
    int32_t width = -1;
    int32_t height = -1;
    // The content width of the box's containing block (a table narrows its columns to it), -1
    // while that block's own content decides it.
    int32_t available = -1;
    // The narrowest content width among the ancestors, up to the first one of a pixel or
    // percent width: what a flex row that sizes by its surroundings takes (0: none).
    int32_t fallback = 0;
    bool operator==(const BoxKey&) const = default;
};

// Boxes nested deeper than this many levels of one page are not laid out (their rectangles
// stay as they are); the page logs it once.
constexpr int kMaxDepth = 400;

// The size of a box for the constraints (kept per box until an input below it changes).
Size measure(UIWidget& box, const BoxKey& key);
// measure(), then the rectangles of everything below the box: sizes, and the places of the
// items of flex containers.
void arrange(UIWidget& box, const BoxKey& key);

// A box's horizontal and vertical paddings together.
int64_t padsH(const UIWidget& w);
int64_t padsV(const UIWidget& w);

// The constraints of a child in the flow of a box whose content box is given (-1 for an axis
// its content decides): its own CSS sizes resolved against them.
BoxKey flowKey(const UIWidget& child, int contentWidth, int contentHeight, int fallback);
// What a flex row below a box falls back to, from the box's width (-1 unknown) and what it
// fell back to itself.
int fallbackBelow(const UIWidget& box, int width, int fallback);

// A text node (or an element that takes its parent's text) given a width by its parent, -1
// for its own: its size, wrapped at that width.
Size textSize(UIWidget& text, int width);
// The width a text node takes in its parent, whose width is given (-1: unknown yet); with
// `contentSized` the parent takes its width from its content, and the text its own (no wider
// than a table cell that has a width).
int textWidthIn(const UIWidget& text, const UIWidget& parent, int parentWidth, bool contentSized);

// Whether the widget takes part in the layout of its parent: shown, a participant, not
// destroyed, and not waiting for the pump's first look at it.
bool takesPart(const UIWidget& widget);
// Text node or inherited text: sized by its words and its parent's width.
bool isTextLike(const UIWidget& widget);

// The width and height of the children flowed as the content measurement does it (inline
// lines, stacked blocks, a flex row's items side by side and a column's stacked, with gaps)
// while the box's width is fit-content; `available` is where inline lines wrap (-1: at the
// box's content width when its width is not fit-content, else nowhere).
struct Content
{
    int width = 0, height = 0;
};
Content measureContent(UIWidget& box, int available);

// A box laid out by the block flow (what a table without rows is, too).
Size layoutBlockBox(UIWidget& box, const BoxKey& key, bool perform);
// The height of a box's children flowed at that content width; -1 when none takes part.
int flowHeight(UIWidget& box, int contentWidth);
// A pixel size: the number a style gave (paddings included), or the widget's own size where
// no style gave one.
int pixelSize(const UIWidget& widget, bool width);
// A box whose size the layout of a box above it worked out (a table's rows and groups): it
// counts as measured, and with `arranged` its children's anchors are set again after the pass.
void noteLaidOut(UIWidget& box, bool arranged);
// Keeps the size of the widget's rectangle as the one its context-decided CSS sizes resolved to.
void storeResolvedSize(UIWidget& widget);

// Writes a rectangle as the layout's result: not taken as a size a script or style gave.
bool setLayoutRect(UIWidget& widget, const Rect& rect);
// Whether the rectangle being written now is a layout's (setLayoutRect, or the anchors'
// placement of a widget built from HTML).
bool writingLayout();
// The size of a box, kept within its limits (setRect applies them too).
int clampWidth(const UIWidget& widget, int64_t width);
int clampHeight(const UIWidget& widget, int64_t height);

// An input of the widget's layout changed (with `children`, one its children's depends on):
// its measurements and those of every box above it are cleared, its page listed for the pump.
void noteInputChange(UIWidget& widget, bool children = false);
// Lays out the listed pages (one run of the update pump); false when none was listed.
bool layoutListedPages();
// Whether the pass runs now.
bool running();
// The boxes measured (laid out for constraints not met before) and the flex containers among
// them, so far on this thread.
uint64_t measureCount();
uint64_t flexLayoutCount();
// The children of the widget take new anchors from the flow placement at the next pass that
// lays it out (a child came, went or changed what its placement reads).
void noteChildrenMoved(UIWidget& parent);
// `child` was added after every other child of its parent, or joined the layout for the first
// time where no box after it was placed yet.
void noteChildAppended(UIWidget& child);
// The widget's size changed (by the layout or from outside it): the boxes after it on its
// line take new anchors when its parent is next laid out.
void noteSizeChange(UIWidget& widget);
// The top of a page takes new anchors in its host at the next pass (it came, or its placement
// changed).
void noteTopMoved(UIWidget& top);
// The flow placement after a pass: the anchors of the tops of the pages it laid out, and of
// the children of the boxes it laid out that need new ones (what came or changed, and on a
// line the boxes after a box whose size changed), parents before their children.
void placeFlow();

} // namespace htmllayout

// What the layout keeps of a box built from HTML (UIWidget::m_htmlBox).
struct HtmlBoxState
{
    struct Entry
    {
        htmllayout::BoxKey key;
        Size size;
        uint8_t kind = 0;
    };
    static constexpr int kEntries = 8;
    std::array<Entry, kEntries> entries{};
    uint8_t next = 0;
    // The constraints of the box's last layout, while nothing below it changed since.
    bool arranged = false;
    htmllayout::BoxKey arrangedKey;
    // The top of a page: listed for the pump, and told once of a nesting too deep to lay out.
    bool listed = false;
    bool depthLogged = false;
    // The run of the pump that was next when the box was last marked: a box marked for the
    // coming run has its ancestors marked and its page listed.
    uint32_t markedRun = 0;
    // A positioned box that is the containing block of an absolutely positioned one: when its
    // size changes, those boxes are sized and placed against it again.
    bool holdsAbsolutes = false;
    // The children that need new anchors at the next pass that lays the box out: all of them,
    // or those at these places (from 1) whose size changed.
    bool flowAll = true;
    std::vector<int32_t> flowChanged;
    // The width at which they were last given their anchors.
    int32_t flowWidth = -1;
    // For a page's top: its own anchors in its host.
    bool anchorSelf = false;
    // Whether the box stands for a text (isTextLike), as asked in the run numbered here.
    bool textLike = false;
    uint32_t textLikeRun = 0;
};

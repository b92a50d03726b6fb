#pragma once

// The flex layout's memory of the containers it laid out during one layout pass.
// Thread: the logic thread only; all state is thread-local.
//
// LayoutFlex asks the size update and the content measurement for an item's size, and both
// lay the item's own flex container out again: a container was laid out about 2.5 times per
// pass of its parent, so the work grew exponentially with the depth of the nesting. Laying a
// container out is a function of the state it starts from, so the cache keeps, per
// container, the states it was laid out from and what each left behind, and answers a later
// call from an equal state by writing that result instead of laying the subtree out again.
//
// The state a call starts from is the container's rectangle and, for every widget below it,
// its rectangle, CSS sizes, property bits, layout-running flag, whether the size its parent's
// layout gave it holds for the run of the update pump and whether a measurement walks it as an
// auto-width block that keeps its width (the key), plus the few
// values of the container itself and of its ancestors the call read (its own units, the
// available width above it, the flags of the HTML sizes it marked), and the content sizes held
// for the run of the rows' items below it (flexRowBasisOf): these are checked again before a
// result is used. The result is what the call left below the container and the
// container's rectangle, and the effects it had through the widgets' own operations, repeated
// in their order when the result is used: geometry events, deferred layout updates, queued
// HTML updates, sizes marked pending above the container, content sizes held for the run, and
// the text layouts of the widgets whose text it laid out.
//
// The cache lives while a layout pass runs (a run of the HTML update pump, or an outermost
// LayoutFlex) and forgets everything when a script ran or the flow placement set anchors,
// since neither is part of a key. Where it cannot save work it stays out of the way: the
// first call of a widget in a pass and a container with no flex container below it are laid
// out without it. A subtree it could not repeat exactly is laid out as before: widgets of other classes than UIWidget, layouts other than the anchor layout,
// text-event spans, and absolutely positioned or table boxes whose containing box lies above
// the container.

// The rules a change keeps: every field the flex layout reads or writes of a widget below a
// container is in CachedWidget (uiflexcache.cpp) or checked again as a ReadKind, and every side
// effect it has through a widget's own operations is noted (the note functions below) at the
// operation that has it; every write of a field in CachedWidget during a pass goes through
// UIWidget::noteFlexKeyChange, which lets a lookup take the states a container's last call left
// (or those a subtree reset made of them) instead of walking its subtree, and a recorded call
// read again only the widgets below a mark (debug builds check each such key and reading against
// a walk, and the UI tests fail on a difference). FlexNesting.RandomPagesLayOutAsWithoutTheCache and
// FlexNesting.GeometryEventsAreTheOnesOfTheLayoutWithoutTheCache (tests/web/client/
// htmlflexnesting_test.cpp) compare the layout with the cache and without it; docs/engine.md
// ("The HTML layout at rest and the flex layout's cache") says why it stays.

#include <cstdint>

#include "ui/declarations.h"
#include "util/geometry.h"

class FlexLayoutCache
{
public:
    // One layout pass. The outermost pass of the thread drops the cache when it ends.
    class Pass
    {
    public:
        Pass();
        ~Pass();
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;
    };

    // One LayoutFlex call of a container that is not running and within the nesting limit, or
    // one content measurement (UIWidget::measureContent) within the measurement depth limit.
    // The constructor looks the widget's state up and, on a hit, writes the stored result
    // (replayed() is then true and the call is done; a measurement's content size is then
    // measuredWidth() and measuredHeight()). Otherwise the call is recorded; finish() after
    // the work stores it, unless something the cache cannot repeat happened meanwhile.
    class Call
    {
    public:
        explicit Call(UIWidget& container);
        Call(UIWidget& widget, int availableWidth);
        ~Call();
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;
        bool replayed() const { return m_replayed; }
        int measuredWidth() const { return m_measuredWidth; }
        int measuredHeight() const { return m_measuredHeight; }
        void finish();
        // The measurement found this content width and height (what it adds to the
        // accumulators of UIWidget::measureContent).
        void finish(int measuredWidth, int measuredHeight);

    private:
        void begin();
        UIWidget& m_widget;
        bool m_measure;
        int m_available = 0;
        bool m_replayed = false;
        bool m_recording = false;
        int m_measuredWidth = 0, m_measuredHeight = 0;
    };

    // Whether a call is being recorded on this thread: the notes below cost nothing otherwise.
    static bool recording() { return s_recorders != 0; }

    // Whether a layout pass runs on this thread: only then do changes of the fields the keys
    // hold need marking (UIWidget::noteFlexKeyChange), since the cache forgets all at its end.
    static bool tracking() { return s_passes != 0; }
    // The window of changes marks are made in now. A widget marked in a window at or after the
    // one a call of it ended in has had a field below it changed since: its key is collected
    // again. Otherwise the state below it is the one that call left, and the key is taken from
    // there without walking the subtree.
    static uint64_t changeWindow()
    {
        s_windowMarked = true;
        return s_window;
    }

    // Effects on widgets, noted from the operations that have them. Each is repeated, in the
    // order noted, when a recorded call's result is used.
    static void noteGeometryEvent(UIWidget& widget, const Rect& oldRect);
    static void noteLayoutLater(UILayout& layout);
    // The widget's rectangle changed, so its parent's layout is updated later unless the
    // parent is running its flex layout (which the key of the widget's own call does not hold).
    static void noteParentLayoutUpdate(UIWidget& widget);
    static void noteHtmlUpdate(UIWidget& widget, uint64_t reason);
    // The text of the widget is laid out at its current rectangle.
    static void noteTextLayout(UIWidget& widget);
    // The fit-content walk of UIWidget::invalidateFitContentHeightsFrom reaches the widget.
    static void noteFitContentWalk(UIWidget& widget);

    // Reads of widgets at or above a recorded container, which the key does not hold.
    // The flex layout of `container` walks its ancestors for the width they leave it.
    static void noteAvailableWidthWalk(const UIWidget& container);
    // The flex layout of `container` decided from its units whether its content sizes it.
    static void noteContentSizing(const UIWidget& container, uint8_t sizing);
    // The parent of an inherited text was asked whether its width is fit-content.
    static void noteFitContentWidthRead(const UIWidget& parent);
    // A containing block or a table the layout sizes or reads: above a recorded container it
    // makes that call unrepeatable.
    static void noteOutsideRead(const UIWidget& widget);
    // A row's layout asked whether it holds a content size of the item for the run
    // (flexRowBasisOf), and held one.
    static void noteRowBasisRead(const UIWidget& item);
    static void noteRowBasis(UIWidget& item, int64_t basis);
    // The nesting or measurement depth limit refused work.
    static void noteLimitReached();
    // A layout, a content measurement or a containing-block update began: the depths it runs
    // at bound where a result recorded around it may be used again.
    static void noteDepths();

    // The sizes of `widget` marked pending because a flex container below it changed size
    // (what LayoutFlex does to the parent of a container it resized).
    static void markContentSizesPending(UIWidget& widget);

    // A flex layout sets the CSS sizes of a subtree pending (resetContextSizes): it reaches
    // `widget` before it writes the sizes of its children. For each widget reached below which
    // nothing changed since its last call, the states that call left with the sizes pending
    // become the key of its next call when the reset ends, without a walk of its subtree.
    static void noteResetReaches(UIWidget& widget);
    static void endSubtreeReset();

    // The flow placement set the widget's anchors, which no key holds: the results of the
    // containers above it are forgotten.
    static void anchorsChanged(const UIWidget& widget);

    // For tests: keys taken from a call's result that a walk of the subtree found different, in
    // debug builds (a change made during a pass without UIWidget::noteFlexKeyChange), and lists
    // of states kept twice (which keys compare by pointer).
    static uint64_t unmarkedChanges();

    // For tests and benchmarks: lay out without the cache (the layout it replaces).
    static void setEnabled(bool enabled);
    static bool isEnabled();

private:
    static inline thread_local int s_recorders = 0;
    static inline thread_local int s_passes = 0;
    // Windows of marks: a new one begins when a call ends after marks were made in this one.
    static inline thread_local uint64_t s_window = 1;
    static inline thread_local bool s_windowMarked = false;
    friend struct FlexCacheAccess;
};

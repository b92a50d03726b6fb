#pragma once

// UIWidget: the base of every element of the user interface. Thread: the logic-and-draw
// (Lua) thread; the drawing walk runs inside the foreground drawing task while that thread
// waits.
//
// Ownership: a widget owns its children and its layout through shared pointers and each
// child holds a strong pointer to its parent, so a tree lives until destroy() breaks the
// links. Deferred work (geometry events, moves, restyles, index states) is queued on
// g_dispatcher and coalesced by pending bits of the property word.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "app/runtime/timer.h"
#include "graphics/bitmapfont.h"
#include "graphics/coordsbuffer.h"
#include "graphics/declarations.h"
#include "lua/luaobject.h"
#include "luml/lumlnode.h"
#include "ui/csskinds.h"
#include "ui/declarations.h"
#include "util/color.h"
#include "util/geometry.h"

struct FlowWalkMemo;
struct HtmlBoxState;

// A CSS length of a widget built from HTML (width, height, line height, inset offsets).
// value: the number as given (for px and em the applied size, paddings included); resolved:
// the size last worked out, -1 for none; stamp: the size generation that resolved it;
// pending: the size waits for the HTML update.
struct LengthSpec
{
    LengthUnit unit = LengthUnit::Px;
    int32_t value = 0;
    int32_t resolved = -1;
    int32_t stamp = 0;
    bool pending = false;
    bool operator==(const LengthSpec&) const = default;
};

// ---- flex layout (uiflexlayout.cpp) ----
// A widget's flex properties and the sizes the flex layout reads, refreshed in one record by
// UIWidget::getFlexStyle.
struct FlexStyle
{
    DisplayType display = DisplayType::Inline;
    PositionType position = PositionType::Static;
    uint8_t direction = 0, wrap = 0, justifyContent = 0, alignItems = 0, alignContent = 0;
    int32_t rowGap = 0, columnGap = 0, order = 0;
    float grow = 0.0f, shrink = 1.0f;
    uint8_t basisUnit = 0;
    float basis = 0.0f;
    uint8_t alignSelf = 0;
    LengthSpec width, height;
    int32_t minWidth = -1, minHeight = -1, maxWidth = -1, maxHeight = -1;
    bool autoMarginTop = false, autoMarginBottom = false, autoMarginLeft = false, autoMarginRight = false;
};

// A part of a widget that few widgets use, made when first written: reading one never written
// gives the part's defaults, and the many widgets without it carry a pointer.
template<typename Part>
class WidgetPart
{
public:
    const Part& get() const { return m_part ? *m_part : defaults(); }
    Part& edit()
    {
        if (!m_part)
            m_part = std::make_unique<Part>();
        return *m_part;
    }
    explicit operator bool() const { return m_part != nullptr; }
    Part* operator->() const { return m_part.get(); }

private:
    static const Part& defaults()
    {
        static const Part none;
        return none;
    }
    std::unique_ptr<Part> m_part;
};

class UIWidget : public LuaObject
{
public:
    UIWidget();
    ~UIWidget() override;

    UIWidgetPtr self() { return std::static_pointer_cast<UIWidget>(shared_from_this()); }

    // ---- drawing (the look of the base widget belongs to the widget-look code) ----
    virtual void drawSelf(DrawPoolType drawPane);
    virtual void draw(const Rect& visibleRect, DrawPoolType drawPane);
    virtual void drawChildren(const Rect& visibleRect, DrawPoolType drawPane);

    // ---- tree ----
    void addChild(const UIWidgetPtr& child);
    void insertChild(int32_t index, const UIWidgetPtr& child);
    void removeChild(const UIWidgetPtr& child);
    void removeChildByIndex(uint32_t index);
    void removeChildren();
    void setParent(const UIWidgetPtr& parent);
    void moveChildToIndex(const UIWidgetPtr& child, int32_t index);
    void reorderChildren(const std::vector<UIWidgetPtr>& childrens);
    void raiseChild(const UIWidgetPtr& child);
    void lowerChild(const UIWidgetPtr& child);
    void raise();
    void lower();
    void lockChild(const UIWidgetPtr& child);
    void unlockChild(const UIWidgetPtr& child);
    void lock();
    void unlock();
    bool isChildLocked(const UIWidgetPtr& child);
    bool hasChild(const UIWidgetPtr& child);
    bool hasChildren() const { return m_childCount > 0; }
    // Asks for the cache lines that layout passes read and write (rectangle, margins,
    // paddings, display, size limits, CSS sizes) ahead of the pass reaching this widget.
    void prefetchLayoutFields() const
    {
        __builtin_prefetch(&m_rect, 1);
        __builtin_prefetch(&m_minSize, 1);
    }
    // The same for the list of children, ahead of a pass walking it.
    void prefetchChildList() const
    {
        __builtin_prefetch(&m_children);
        __builtin_prefetch(reinterpret_cast<const char*>(&m_children) + sizeof(m_children) - 1);
    }
    int getChildCount() const { return static_cast<int>(m_childCount); }
    const UIWidgetList& getChildren() const { return m_children; }
    UIWidgetList getReverseChildren() const { return UIWidgetList(m_children.rbegin(), m_children.rend()); }
    int getChildIndex(const UIWidgetPtr& child) const;
    UIWidgetPtr getParent() const { return m_parent; }
    UIWidgetPtr getRootParent();

    void destroy();
    void destroyChildren();
    bool isDestroyed() const { return hasProp(WidgetProp::Destroyed); }
    void addDestroyCallback(const std::string& name, const std::function<void()>& callback);
    void removeDestroyCallback(const std::string& name);

    // ---- identity and lookups ----
    void setId(std::string_view id);
    const std::string& getId() const { return m_id; }
    const std::string& getSource() const { return m_source; }
    std::string getStyleName() const;
    UIWidgetPtr getChildById(std::string_view id) const;
    UIWidgetPtr getChildByIndex(int index) const;
    UIWidgetPtr getFirstChild() const { return getChildByIndex(1); }
    UIWidgetPtr getLastChild() const { return getChildByIndex(-1); }
    UIWidgetPtr getChildBefore(const UIWidgetPtr& relativeChild) const;
    UIWidgetPtr getChildAfter(const UIWidgetPtr& relativeChild) const;
    UIWidgetPtr getNextWidget() const;
    UIWidgetPtr getPrevWidget() const;
    UIWidgetPtr getChildByState(int32_t state) const;
    UIWidgetPtr getChildByStyleName(std::string_view styleName) const;
    UIWidgetPtr recursiveGetChildById(std::string_view id) const;
    UIWidgetPtr recursiveGetChildByState(int32_t state, bool wantsPhantom) const;
    UIWidgetList recursiveGetChildren() const;
    UIWidgetList recursiveGetChildrenByState(int32_t state) const;
    UIWidgetList recursiveGetChildrenByStyleName(std::string_view styleName) const;
    UIWidgetPtr backwardsGetWidgetById(std::string_view id);

    // ---- layout ----
    void setLayout(const UILayoutPtr& layout);
    UILayoutPtr getLayout() const { return m_layout; }
    UIAnchorLayoutPtr getAnchoredLayout() const;
    bool hasAnchoredLayout() const { return getAnchoredLayout() != nullptr; }
    void updateLayout();
    void updateParentLayout();
    void disableUpdateTemporarily();
    bool isAnchored() const;
    void addAnchor(uint8_t anchoredEdge, std::string_view hookedWidgetId, uint8_t hookedEdge);
    void removeAnchor(uint8_t anchoredEdge);
    void fill(std::string_view hookedWidgetId);
    void centerIn(std::string_view hookedWidgetId);
    void breakAnchors();
    // Empties the widget's anchor group (the group stays, no pass runs).
    void resetAnchors();
    std::vector<uint8_t> getAnchors() const;
    uint8_t getAnchorType(uint8_t edge) const;

    // ---- geometry ----
    bool setRect(const Rect& rect);
    // The geometry event of a poll: the width, height and resize callbacks against the
    // rectangle before the poll's first change (run by the deferred geometry task).
    void fireGeometryEvent(const Rect& oldRect);
    void move(int x, int y);
    void setX(int x) { move(x, m_rect.y1); }
    void setY(int y) { move(m_rect.x1, y); }
    void setPosition(const Point& pos) { move(pos.x, pos.y); }
    void resize(int width, int height) { setRect(Rect(m_rect.topLeft(), Size(width, height))); }
    bool setSize(const Size& size) { return setRect(Rect(m_rect.topLeft(), size)); }
    void setWidth(int width) { resize(width, m_rect.height()); }
    void setHeight(int height) { resize(m_rect.width(), height); }
    // CSS lengths of scripts ("auto", "fit-content", "Npx", "Nem", "N%", a bare number).
    void setWidthSpec(std::string_view value);
    void setHeightSpec(std::string_view value);
    void setMinWidth(int w)
    {
        m_minSize.w = w;
        noteHtmlLayoutInput();
        setRect(m_rect);
    }
    void setMaxWidth(int w)
    {
        m_maxSize.w = w;
        noteHtmlLayoutInput();
        setRect(m_rect);
    }
    void setMinHeight(int h)
    {
        m_minSize.h = h;
        noteHtmlLayoutInput();
        setRect(m_rect);
    }
    void setMaxHeight(int h)
    {
        m_maxSize.h = h;
        noteHtmlLayoutInput();
        setRect(m_rect);
    }
    void setMinSize(const Size& s)
    {
        m_minSize = s;
        noteHtmlLayoutInput();
        setRect(m_rect);
    }
    void setMaxSize(const Size& s)
    {
        m_maxSize = s;
        noteHtmlLayoutInput();
        setRect(m_rect);
    }
    void setMargin(int m) { setMarginSides(AllSides, m); }
    void setMarginHorizontal(int m) { setMarginSides(SideLeft | SideRight, m); }
    void setMarginVertical(int m) { setMarginSides(SideTop | SideBottom, m); }
    void setMarginTop(int m) { setMarginSides(SideTop, m); }
    void setMarginRight(int m) { setMarginSides(SideRight, m); }
    void setMarginBottom(int m) { setMarginSides(SideBottom, m); }
    void setMarginLeft(int m) { setMarginSides(SideLeft, m); }
    void setPadding(int p) { setPaddingSides(AllSides, p); }
    void setPaddingHorizontal(int p) { setPaddingSides(SideLeft | SideRight, p); }
    void setPaddingVertical(int p) { setPaddingSides(SideTop | SideBottom, p); }
    void setPaddingTop(int p) { setPaddingSides(SideTop, p); }
    void setPaddingRight(int p) { setPaddingSides(SideRight, p); }
    void setPaddingBottom(int p) { setPaddingSides(SideBottom, p); }
    void setPaddingLeft(int p) { setPaddingSides(SideLeft, p); }
    void setVirtualOffset(const Point& offset);
    void setFixedSize(bool fixed);
    void bindRectToParent();

    const Rect& getRect() const { return m_rect; }
    Point getPosition() const { return m_rect.topLeft(); }
    int getX() const { return m_rect.x1; }
    int getY() const { return m_rect.y1; }
    int getWidth() const { return m_rect.width(); }
    int getHeight() const { return m_rect.height(); }
    Size getSize() const { return m_rect.size(); }
    Point getCenter() const { return {(m_rect.x1 + m_rect.x2) / 2, (m_rect.y1 + m_rect.y2) / 2}; }
    int getMinWidth() const { return m_minSize.w; }
    int getMaxWidth() const { return m_maxSize.w; }
    int getMinHeight() const { return m_minSize.h; }
    int getMaxHeight() const { return m_maxSize.h; }
    Size getMinSize() const { return m_minSize; }
    Size getMaxSize() const { return m_maxSize; }
    int getMarginTop() const { return m_margin.top; }
    int getMarginRight() const { return m_margin.right; }
    int getMarginBottom() const { return m_margin.bottom; }
    int getMarginLeft() const { return m_margin.left; }
    int getPaddingTop() const { return m_padding.top; }
    int getPaddingRight() const { return m_padding.right; }
    int getPaddingBottom() const { return m_padding.bottom; }
    int getPaddingLeft() const { return m_padding.left; }
    Rect getMarginRect() const;
    Rect getPaddingRect() const;
    Rect getChildrenRect() const;
    const Point& getVirtualOffset() const { return m_virtualOffset; }
    bool isFixedSize() const { return hasProp(WidgetProp::FixedSize); }
    bool containsPoint(const Point& p) const { return m_rect.contains(p); }
    bool containsMarginPoint(const Point& p) const { return getMarginRect().contains(p); }
    bool containsPaddingPoint(const Point& p) const { return getPaddingRect().contains(p); }
    bool intersects(const Rect& r) const { return overlaps(m_rect, r); }
    bool intersectsMargin(const Rect& r) const { return overlaps(getMarginRect(), r); }
    bool intersectsPadding(const Rect& r) const { return overlaps(getPaddingRect(), r); }

    // ---- CSS-side values kept for the HTML layouts ----
    void setDisplay(DisplayType display);
    DisplayType getDisplay() const { return m_display; }
    void setConditionIf(bool condition);
    void setOverflow(std::string_view overflow);
    uint8_t getOverflow() const { return m_overflow; }
    void setTop(int v) { setInsetPixels(0, v); }
    void setRight(int v) { setInsetPixels(1, v); }
    void setBottom(int v) { setInsetPixels(2, v); }
    void setLeft(int v) { setInsetPixels(3, v); }
    int getCssOffset(int side) const { return m_inset[side & 3].value; }
    void setPlacement(std::string_view placement);
    uint8_t getPlacement() const { return m_placement; }
    // Absolute applies the CSS width and height again.
    void setPositionType(PositionType type);
    PositionType getPositionType() const { return m_positionType; }

    // ---- built from HTML (uiwidgethtml.cpp) ----
    // The element the widget was built from; null for every widget not built from HTML.
    bool isOnHtml() const { return m_htmlNode != nullptr; }
    const HtmlNodePtr& getHtmlNode() const { return m_htmlNode; }
    // Links the widget and the element both ways (the builder's step; null unlinks).
    void setHtmlNode(const HtmlNodePtr& node);
    uint32_t getHtmlDocumentId() const { return m_htmlDocumentId; }
    void setHtmlDocumentId(uint32_t id) { m_htmlDocumentId = id; }
    const std::string& getHtmlId() const { return m_htmlId; }
    // A fresh "html_N" id, then the element's "id" unless another element of the document holds it.
    void applyHtmlId();
    int32_t getHtmlInsertIndex() const { return m_htmlInsertIndex; }
    void setHtmlInsertIndex(int32_t index) { m_htmlInsertIndex = index; }
    // Fragments built under this widget; null (0 for remove) on a widget not built from HTML.
    UIWidgetPtr append(const std::string& html);
    UIWidgetPtr prepend(const std::string& html) { return insert(1, html); }
    UIWidgetPtr insert(int32_t index, const std::string& html);
    UIWidgetPtr html(const std::string& html);
    int remove(const std::string& selector);
    UIWidgetPtr querySelector(const std::string& selector) const;
    UIWidgetList querySelectorAll(const std::string& selector) const;
    // Queues the widget for the deferred HTML update with a reason (WidgetProp::HtmlFlowUpdate,
    // HtmlSizeUpdate); a widget is queued once however many reasons it collects.
    void scheduleHtmlUpdate(uint64_t reason);
    uint64_t getPendingHtmlUpdate() const
    {
        return m_props & (WidgetProp::HtmlFlowUpdate | WidgetProp::HtmlSizeUpdate);
    }
    // After a change of an HTML-built tree: the boxes above the widget are laid out again.
    void refreshHtmlAncestors(bool scheduleSiblings = true);

    // What the widgets need of the HTML manager, which sits on a higher floor and installs it.
    struct HtmlHooks
    {
        UIWidgetPtr (*createWidgetFromHTML)(const std::string& html, const UIWidgetPtr& parent,
                                            uint32_t documentId) = nullptr;
        // The module that loaded the document; false when no document has the id.
        bool (*documentModule)(uint32_t documentId, std::string& moduleName) = nullptr;
        // True the first time the document meets a value its widgets cannot take (`fault`
        // names the key, the value and where it was written), so that a declaration many
        // widgets take is reported once.
        bool (*firstStyleFault)(uint32_t documentId, const std::string& fault) = nullptr;
    };
    static void setHtmlHooks(const HtmlHooks& hooks);

    // ---- HTML sizes and the HTML update pump (uiwidgethtmlsize.cpp) ----
    // The writable size rules (LengthSpec): the caller is taken to change an input of the layout.
    LengthSpec& getWidthSpec()
    {
        noteHtmlLayoutInput();
        return m_widthSpec;
    }
    const LengthSpec& getWidthSpec() const { return m_widthSpec; }
    LengthSpec& getHeightSpec()
    {
        noteHtmlLayoutInput();
        return m_heightSpec;
    }
    const LengthSpec& getHeightSpec() const { return m_heightSpec; }
    const LengthSpec& getLineHeightSpec() const { return m_lineHeightSpec; }
    // Inset offsets, indexed 0 top, 1 right, 2 bottom, 3 left; unit auto means not set.
    const LengthSpec& getInsetSpec(int side) const { return m_inset[side & 3]; }
    bool isFlexLayoutRunning() const { return m_flexLayoutRunning; }
    void setFlexLayoutRunning(bool running) { m_flexLayoutRunning = running; }
    // An input of the HTML layout of this widget changed (with `children`, one that its
    // children's layouts read too): the pump lays its page out again (uihtmllayout.h). A widget
    // of no document marks its parent's box.
    void noteHtmlLayoutInput(bool children = false);
    // Whether a change below the widget waits for the layout: its kept measurements are void.
    bool isHtmlLayoutDirty() const { return m_htmlLayoutDirty; }
    void setHtmlLayoutDirty(bool dirty) { m_htmlLayoutDirty = dirty; }
    // The size a script or a style gave the rectangle, which a CSS size of the untouched pixel
    // default leaves the widget (its rectangle for a widget of no document).
    Size getHtmlOwnSize() const { return m_htmlNode ? m_htmlOwnSize : getSize(); }
    // Queued for the update pump and never laid out yet: its page lays it out once the pump
    // has taken it.
    // An inline-level widget with an inline-level sibling in the flow of its parent.
    bool hasInlineSiblings() const;
    bool isWaitingForHtmlPump() const { return !m_htmlAdmitted && getPendingHtmlUpdate() != 0; }
    // The pump took the widget: true the first time.
    bool admitToHtmlLayout() { return !std::exchange(m_htmlAdmitted, true); }
    // Lays the text's glyphs out in the rectangle the HTML layout gave it.
    void layoutHtmlText();
    // Whether the widget takes part in HTML placement and sizing (false for helper widgets
    // such as the overflow scroll bar).
    bool takesPartInHtmlLayout() const { return m_htmlLayoutParticipation; }
    void setTakesPartInHtmlLayout(bool on)
    {
        m_htmlLayoutParticipation = on;
        noteFlowChange();
    }
    // Something the flow placement reads of this widget changed (rectangle, margins,
    // paddings, display, position, float, participation): the parent's memo of the walk over
    // its children forgets what it saw of this child.
    void noteFlowChange();
    // The walk memo of this widget's children starts over.
    void dropFlowWalk();
    FlowWalkMemo& flowWalkMemo();
    // The size of the widget's unwrapped text as measured for HTML layout; (-1, -1) before.
    const Size& getHtmlTextSize() const { return m_htmlTextSize; }
    // A text node, or an element that takes its parent's text: its width follows the parent's.
    bool inheritsHtmlText() const;
    // Advances once per run of the HTML update pump.
    static int32_t getHtmlSizeGeneration();
    // The boxes measured on this thread so far (a box measured for constraints not met before;
    // a measurement kept from before counts nothing).
    static uint64_t getHtmlMeasureCount();
    // The texts wrapped and their glyphs placed on this thread so far.
    static uint64_t getTextGlyphLayoutCount();
    // The boxes given their flow anchors on this thread so far.
    static uint64_t getFlowPlacementCount();
    // A size text ("auto", "fit-content", "Npx", "Nem", "N%", a bare number of pixels).
    void parseSizeSpec(bool isWidth, std::string_view text);
    // Stores and applies a size of one axis; queues what depends on it.
    void applySizeSpec(bool isWidth, LengthUnit unit, int32_t number);
    // One run of the HTML update pump (the deferred event runs it; tests and benchmarks too).
    static void processHtmlUpdates();
    static size_t getHtmlUpdateQueueSize();
    static bool isHtmlUpdatePumpScheduled();
    // Schedules a run of the pump unless one is (the layout lists a page for it).
    static void scheduleHtmlPump();
    // scheduleHtmlUpdate calls since the start, whatever they queued: tests and benchmarks
    // tell from it whether the work of a page grows with the page or faster.
    static uint64_t getHtmlUpdateRequests();

    // ---- HTML flow placement and white space (uiwidgetflow.cpp) ----
    void updateFlowAnchors();
    void applyHtmlWhiteSpace();
    void measureHtmlText();
    // Whether this inline widget, flowed after its siblings, starts a new line of its
    // parent's content width; if so, the tallest widget of the line before.
    bool wrapsToNewLine(UIWidgetPtr& tallestBefore) const;

    // ---- HTML tables (uihtmltable.cpp) ----
    void updateTableLayout();
    // The grid passes (updateTableLayout) run on this thread so far: tests and benchmarks
    // tell from it how often a table is laid out.
    static uint64_t getHtmlTableLayoutCount();

    // ---- position lookups ----
    UIWidgetPtr getChildByPos(const Point& pos) const;
    UIWidgetPtr getNearestChild(const Point& pos) const;
    UIWidgetPtr recursiveGetChildByPos(const Point& pos, bool wantsPhantom) const;
    UIWidgetList recursiveGetChildrenByPos(const Point& pos) const;
    UIWidgetList recursiveGetChildrenByMarginPos(const Point& pos) const;
    UIWidgetPtr getHoveredChild() const;
    bool isChildHovered() const { return getHoveredChild() != nullptr; }

    // ---- visibility, enabling, focus ----
    void setVisible(bool visible);
    void show() { setVisible(true); }
    void hide() { setVisible(false); }
    void showChildren();
    void hideChildren();
    void setEnabled(bool enabled);
    void enable() { setEnabled(true); }
    void disable() { setEnabled(false); }
    void setDisabled(bool disabled) { setEnabled(!disabled); }
    void setPhantom(bool phantom) { setProp(WidgetProp::Phantom, phantom); }
    void setDraggable(bool draggable) { setProp(WidgetProp::Draggable, draggable); }
    void setClipping(bool clipping) { setProp(WidgetProp::Clipping, clipping); }
    void setFocusable(bool focusable);
    void focus();
    void focusChild(const UIWidgetPtr& child, uint8_t reason);
    void focusNextChild(uint8_t reason, bool rotate = false);
    void focusPreviousChild(uint8_t reason, bool rotate = false);
    // Focuses this widget and each ancestor in its parent (the mouse-press path).
    void focusUpward(uint8_t reason);
    void setAutoFocusPolicy(uint8_t policy) { m_autoFocusPolicy = policy; }
    uint8_t getAutoFocusPolicy() const { return m_autoFocusPolicy; }
    void setLastFocusReason(uint8_t reason) { m_lastFocusReason = reason; }
    uint8_t getLastFocusReason() const { return m_lastFocusReason; }
    UIWidgetPtr getFocusedChild() const { return m_focusedChild; }
    void grabMouse();
    void ungrabMouse();
    void grabKeyboard();
    void ungrabKeyboard();

    bool isVisible() const { return !hasState(Fw::HiddenState); }
    bool isHidden() const { return hasState(Fw::HiddenState); }
    bool isEffectivelyVisible() const { return isVisible() && m_display != DisplayType::None; }
    bool isExplicitlyVisible() const { return hasProp(WidgetProp::Visible); }
    bool isExplicitlyEnabled() const { return hasProp(WidgetProp::Enabled); }
    bool isEnabled() const { return !hasState(Fw::DisabledState); }
    bool isDisabled() const { return hasState(Fw::DisabledState); }
    bool isActive() const { return hasState(Fw::ActiveState); }
    bool isFocused() const { return hasState(Fw::FocusState); }
    bool isHovered(bool orChild = false) const { return hasState(Fw::HoverState) || (orChild && isChildHovered()); }
    bool isPressed() const { return hasState(Fw::PressedState); }
    bool isFirst() const { return hasState(Fw::FirstState); }
    bool isMiddle() const { return hasState(Fw::MiddleState); }
    bool isLast() const { return hasState(Fw::LastState); }
    bool isAlternate() const { return hasState(Fw::AlternateState); }
    bool isChecked() const { return hasState(Fw::CheckedState); }
    bool isOn() const { return hasState(Fw::OnState); }
    bool isDragging() const { return hasState(Fw::DraggingState); }
    bool isFocusable() const { return hasProp(WidgetProp::Focusable); }
    bool isPhantom() const { return hasProp(WidgetProp::Phantom); }
    bool isDraggable() const { return hasProp(WidgetProp::Draggable); }
    // An HTML-built widget clips under overflow "scroll" (2) and "clip" (4) as well.
    bool isClipping() const
    {
        return hasProp(WidgetProp::Clipping) || (m_htmlNode && (m_overflow == 2 || m_overflow == 4));
    }
    bool isFirstOnStyle() const { return hasProp(WidgetProp::FirstOnStyle); }
    bool isTextWrap() const { return hasProp(WidgetProp::TextWrap); }

    // ---- states and styles ----
    bool hasState(int32_t state) const { return state != -1 && (m_states & static_cast<uint32_t>(state)) != 0; }
    bool setState(int32_t state, bool on);
    void updateState(int32_t state, bool htmlValue = false);
    void updateStates();
    void updateChildrenIndexStates();
    void setOn(bool on) { setState(Fw::OnState, on); }
    void setChecked(bool checked);
    bool hasProp(uint64_t prop) const { return (m_props & prop) != 0; }
    // With raiseEvent, a real change is announced to Lua before the bits move, so a handler
    // still reads the old value; the flag goes out as its low 32 bits.
    void setProp(uint64_t prop, bool value, bool raiseEvent = false)
    {
        if (raiseEvent && hasProp(prop) != value)
            callField("onPropertyChange", static_cast<uint32_t>(prop), value, !value);
        // Whether the text wraps sizes it.
        if ((prop & WidgetProp::TextWrap) != 0 && (m_props & prop) != (value ? prop : 0))
            noteHtmlLayoutInput();
        if (value)
            m_props |= prop;
        else
            m_props &= ~prop;
    }

    // The "layout" attribute: creates the named layout and/or restyles the current one.
    void applyLayoutAttribute(const LUMLNodePtr& node);
    // An "anchors." attribute: the tag after "anchors." is "fill", "centerIn" or an edge name.
    void applyAnchorAttribute(const LUMLNodePtr& node);
    void setStyle(std::string_view styleName);
    void setStyleFromNode(const LUMLNodePtr& styleNode);
    void mergeStyle(const LUMLNodePtr& styleNode);
    void applyStyle(const LUMLNodePtr& styleNode);
    void updateStyle();
    LUMLNodePtr getStyle() const { return m_style; }
    LUMLNodePtr getStateStyle() const { return m_stateStyle; }

    // ---- input ----
    bool propagateOnKeyText(std::string_view keyText);
    bool propagateOnKeyDown(uint8_t keyCode, int keyboardModifiers);
    bool propagateOnKeyPress(uint8_t keyCode, int keyboardModifiers, int autoRepeatTicks);
    bool propagateOnKeyUp(uint8_t keyCode, int keyboardModifiers);
    bool propagateOnMouseEvent(const Point& mousePos, UIWidgetList& widgetList, bool checkContainsPoint);
    bool propagateOnMouseMove(const Point& mousePos, const Point& mouseMoved, UIWidgetList& widgetList);

    void setAutoRepeatDelay(int delay) { m_autoRepeatDelay = static_cast<uint16_t>(delay); }
    int getAutoRepeatDelay() const { return m_autoRepeatDelay; }
    const Point& getLastClickPosition() const { return m_lastClickPosition; }
    void setEventListener(uint8_t events);
    bool hasEventListener(uint8_t events) const { return (m_eventListeners & events) != 0; }
    void removeEventListener(uint8_t events);
    void addSound(int kind, int soundId);
    void removeSound(int kind) { m_sounds.erase(kind); }
    void setClickSound(int soundId) { addSound(Fw::ClickSound, soundId); }
    int getSound(int kind) const;
    void playSound(int kind);
    // The text of the text-event span under the point; empty while no text spans exist.
    std::string getTextByPos(const Point& pos) const;
    // Sound player installed by the sound subsystem; without one, sounds stay silent.
    static void setSoundPlayer(std::function<void(int soundId)> player);

    // ---- widget events ----
    virtual void onStyleApply(std::string_view styleName, const LUMLNodePtr& styleNode);
    virtual void onGeometryChange(const Rect& oldRect, const Rect& newRect);
    virtual void onLayoutUpdate();
    virtual void onFocusChange(bool focused, uint8_t reason);
    virtual void onChildFocusChange(const UIWidgetPtr& focusedChild, const UIWidgetPtr& unfocusedChild, uint8_t reason);
    virtual void onHoverChange(bool hovered);
    virtual void onVisibilityChange(bool visible);
    virtual bool onDragEnter(const Point& mousePos);
    virtual bool onDragLeave(const UIWidgetPtr& droppedWidget, const Point& mousePos);
    virtual bool onDragMove(const Point& mousePos, const Point& mouseMoved);
    virtual bool onDrop(const UIWidgetPtr& draggedWidget, const Point& mousePos);
    virtual bool onKeyText(std::string_view keyText);
    virtual bool onKeyDown(uint8_t keyCode, int keyboardModifiers);
    virtual bool onKeyPress(uint8_t keyCode, int keyboardModifiers, int autoRepeatTicks);
    virtual bool onKeyUp(uint8_t keyCode, int keyboardModifiers);
    virtual bool onMousePress(const Point& mousePos, uint8_t button);
    virtual bool onMouseRelease(const Point& mousePos, uint8_t button);
    virtual bool onMouseMove(const Point& mousePos, const Point& mouseMoved);
    virtual bool onMouseWheel(const Point& mousePos, uint8_t direction);
    virtual bool onClick(const Point& mousePos);
    virtual bool onDoubleClick(const Point& mousePos);
    virtual void onTextHoverChange(std::string_view text, bool hovered);
    virtual void updateText();
    virtual void onTextChange(std::string_view text, std::string_view oldText);
    virtual void onFontChange(std::string_view font);
    virtual bool isTextEdit() const { return false; }
    virtual void parseCustomStyle(const LUMLNodePtr& /*styleNode*/) {}
    // The layout a widget without one takes when its first child comes (an anchor layout).
    virtual UILayoutPtr makeChildLayout();

    // ---- base style (uiwidgetbasestyle.cpp) ----
    void parseBaseStyle(const LUMLNodePtr& styleNode);
    void parseImageStyle(const LUMLNodePtr& styleNode);
    void parseTextStyle(const LUMLNodePtr& styleNode);
    void setFlexShorthand(std::string_view text);
    void setFlexDirection(uint8_t v);
    void setFlexWrap(uint8_t v);
    void setJustifyContent(uint8_t v);
    void setAlignItems(uint8_t v);
    void setAlignContent(uint8_t v);
    void setGap(int rowGap, int columnGap);
    void setRowGap(int gap);
    void setColumnGap(int gap);
    void setFlexGrow(float grow);
    void setFlexShrink(float shrink);
    void setFlexBasis(uint8_t unit, float value);
    void setOrder(int order);
    void setAlignSelf(uint8_t v);
    uint8_t getFlexDirection() const { return m_flex.direction; }
    uint8_t getFlexWrap() const { return m_flex.wrap; }
    uint8_t getJustifyContent() const { return m_flex.justifyContent; }
    uint8_t getAlignItems() const { return m_flex.alignItems; }
    uint8_t getAlignContent() const { return m_flex.alignContent; }
    uint8_t getAlignSelf() const { return m_flex.alignSelf; }
    int getRowGap() const { return m_flex.rowGap; }
    int getColumnGap() const { return m_flex.columnGap; }
    float getFlexGrow() const { return m_flex.grow; }
    float getFlexShrink() const { return m_flex.shrink; }
    uint8_t getFlexBasisUnit() const { return m_flex.basisUnit; }
    float getFlexBasis() const { return m_flex.basis; }
    int getOrder() const { return m_flex.order; }
    // ---- flex layout (uiflexlayout.cpp) ----
    const FlexStyle& getFlexStyle();
    // A flex item's size or margins changed: its flex parent lays it out again.
    void updateFlexParent();
    // Shifts every descendant and its text-event spans without events (a moved flex container).
    void translateDescendants(const Point& delta);
    // The same with a geometry event for each (an item the flex layout moves takes what it holds
    // along: a box the flow gives no anchor on an axis stays where its parent put it).
    void carryDescendants(const Point& delta);
    void setMarginTopAuto(bool on);
    void setMarginBottomAuto(bool on);
    bool isMarginAuto(int side) const { return m_marginAuto[side & 3]; }
    // CSS lengths kept for the HTML layouts: unit and number.
    void setInsetOffset(std::string_view side, std::string_view text);
    LengthUnit getInsetUnit(int side) const { return m_inset[side & 3].unit; }
    void setLineHeight(std::string_view text);
    LengthUnit getLineHeightUnit() const { return m_lineHeightSpec.unit; }
    int getLineHeight() const { return m_lineHeightSpec.value; }
    FloatType getFloat() const { return m_float; }
    ClearType getClear() const { return m_clear; }
    uint8_t getJustifyItems() const { return m_justifyItems; }

    // ---- background, border, icon, image (uiwidgetimage.cpp) ----
    void setBackgroundColor(const Color& color);
    void setBackgroundRect(const Rect& rect);
    void setBackgroundOffset(const Point& p);
    void setBackgroundOffsetX(int x);
    void setBackgroundOffsetY(int y);
    void setBackgroundSize(const Size& s);
    void setBackgroundWidth(int w);
    void setBackgroundHeight(int h);
    const Color& getBackgroundColor() const { return m_backgroundColor; }
    const Rect& getBackgroundRect() const { return m_backgroundRect; }
    Point getBackgroundOffset() const { return m_backgroundRect.topLeft(); }
    int getBackgroundOffsetX() const { return m_backgroundRect.x1; }
    int getBackgroundOffsetY() const { return m_backgroundRect.y1; }
    Size getBackgroundSize() const { return m_backgroundRect.size(); }
    int getBackgroundWidth() const { return m_backgroundRect.width(); }
    int getBackgroundHeight() const { return m_backgroundRect.height(); }

    void setBorderWidth(int w);
    void setBorderWidthTop(int w);
    void setBorderWidthRight(int w);
    void setBorderWidthBottom(int w);
    void setBorderWidthLeft(int w);
    void setBorderColor(const Color& color);
    void setBorderColorTop(const Color& color);
    void setBorderColorRight(const Color& color);
    void setBorderColorBottom(const Color& color);
    void setBorderColorLeft(const Color& color);
    int getBorderTopWidth() const { return look().borderWidth[0]; }
    int getBorderRightWidth() const { return look().borderWidth[1]; }
    int getBorderBottomWidth() const { return look().borderWidth[2]; }
    int getBorderLeftWidth() const { return look().borderWidth[3]; }
    const Color& getBorderTopColor() const { return look().borderColor[0]; }
    const Color& getBorderRightColor() const { return look().borderColor[1]; }
    const Color& getBorderBottomColor() const { return look().borderColor[2]; }
    const Color& getBorderLeftColor() const { return look().borderColor[3]; }

    void setIcon(const std::string& path);
    void setIconColor(const Color& color);
    void setIconRect(const Rect& rect);
    void setIconSize(const Size& s);
    void setIconWidth(int w);
    void setIconHeight(int h);
    void setIconClip(const Rect& rect);
    void setIconAlign(int align);
    void setIconOffset(const Point& p);
    void setIconOffsetX(int x);
    void setIconOffsetY(int y);
    const TexturePtr& getIconTexture() const { return look().icon; }
    const Color& getIconColor() const { return look().iconColor; }
    const Rect& getIconRect() const { return look().iconRect; }
    Size getIconSize() const { return look().iconRect.size(); }
    int getIconWidth() const { return look().iconRect.width(); }
    int getIconHeight() const { return look().iconRect.height(); }
    const Rect& getIconClip() const { return look().iconClip; }
    int getIconAlign() const { return look().iconAlign; }
    const Point& getIconOffset() const { return look().iconOffset; }
    int getIconOffsetX() const { return look().iconOffset.x; }
    int getIconOffsetY() const { return look().iconOffset.y; }

    void setImageSource(const std::string& source, bool base64 = false);
    // An image made in code (QR codes, generated pictures): sized like setImageSource's.
    void setImageTexture(const TexturePtr& texture);
    void setImageClip(const Rect& rect);
    void setImageRect(const Rect& rect);
    void setImageOffset(const Point& p);
    void setImageOffsetX(int x);
    void setImageOffsetY(int y);
    void setImageSize(const Size& s);
    void setImageWidth(int w);
    void setImageHeight(int h);
    void setImageColor(const Color& color);
    void setImageBorder(int border);
    void setImageBorderTop(int border);
    void setImageBorderRight(int border);
    void setImageBorderBottom(int border);
    void setImageBorderLeft(int border);
    void setImageFixedRatio(bool on);
    void setImageRepeated(bool on);
    void setImageSmooth(bool on) { setProp(WidgetProp::ImageSmooth, on); }
    void setImageAutoResize(bool on) { setProp(WidgetProp::ImageAutoResize, on); }
    void setImageIndividualAnimation(bool on) { setProp(WidgetProp::ImageIndividualAnimation, on); }
    const std::string& getImageSource() const { return look().imageSource; }
    const TexturePtr& getImageTexture() const { return look().imageTexture; }
    const Rect& getImageClip() const { return look().imageClip; }
    const Rect& getImageRect() const { return look().imageRect; }
    Point getImageOffset() const { return look().imageRect.topLeft(); }
    int getImageOffsetX() const { return look().imageRect.x1; }
    int getImageOffsetY() const { return look().imageRect.y1; }
    Size getImageSize() const { return look().imageRect.size(); }
    int getImageWidth() const { return look().imageRect.width(); }
    int getImageHeight() const { return look().imageRect.height(); }
    const Color& getImageColor() const { return look().imageColor; }
    int getImageBorderTop() const { return look().imageBorder[0]; }
    int getImageBorderRight() const { return look().imageBorder[1]; }
    int getImageBorderBottom() const { return look().imageBorder[2]; }
    int getImageBorderLeft() const { return look().imageBorder[3]; }
    bool isImageFixedRatio() const { return hasProp(WidgetProp::ImageFixedRatio); }
    bool isImageSmooth() const { return hasProp(WidgetProp::ImageSmooth); }
    bool isImageAutoResize() const { return hasProp(WidgetProp::ImageAutoResize); }
    int getImageTextureWidth() const;
    int getImageTextureHeight() const;
    // The quads of the image as last built (tests and statistics).
    const CoordsBuffer& getImageCoords() const { return look().imageCoords; }

    // ---- drawing (uiwidgetdraw.cpp) ----
    void setOpacity(float opacity);
    float getOpacity() const { return m_opacity; }
    void setRotation(float degrees);
    float getRotation() const { return m_rotation; }
    virtual void setShader(const std::string& name);
    virtual bool hasShader() const { return m_shader != nullptr; }
    void setBackgroundDrawOrder(uint8_t order) { m_drawOrder[0] = order > 4 ? 4 : order; }
    void setImageDrawOrder(uint8_t order) { m_drawOrder[1] = order > 4 ? 4 : order; }
    void setIconDrawOrder(uint8_t order) { m_drawOrder[2] = order > 4 ? 4 : order; }
    void setBorderDrawOrder(uint8_t order) { m_drawOrder[3] = order > 4 ? 4 : order; }
    void setTextDrawOrder(uint8_t order) { m_drawOrder[4] = order > 4 ? 4 : order; }
    uint8_t getBackgroundDrawOrder() const { return m_drawOrder[0]; }
    uint8_t getImageDrawOrder() const { return m_drawOrder[1]; }
    uint8_t getIconDrawOrder() const { return m_drawOrder[2]; }
    uint8_t getBorderDrawOrder() const { return m_drawOrder[3]; }
    uint8_t getTextDrawOrder() const { return m_drawOrder[4]; }
    void drawBackground(const Rect& screenRect);
    void drawImage(const Rect& screenRect);
    void drawIcon(const Rect& screenRect);
    void drawBorder(const Rect& screenRect);
    void drawBorderSides(const Rect& screenRect);
    void drawText(const Rect& screenRect);
    // ---- text (uiwidgettext.cpp) ----
    void setText(std::string_view text, bool dontFireLuaCall = false);
    void setColoredText(std::string_view coloredText, bool dontFireLuaCall = false);
    void clearText() { setText("", false); }
    const std::string& getText() const { return m_text; }
    const std::string& getDrawText() const { return m_drawText; }
    void setColor(const Color& color);
    const Color& getColor() const { return m_color; }
    void setFont(const std::string& fontName);
    std::string getFont() const;
    const BitmapFontPtr& getFontPtr() const { return m_font; }
    void setFontScale(float scale);
    float getFontScale() const { return m_fontScale; }
    void setTTFFont(const std::string& path, int size, int strokeWidth, const Color& strokeColor);
    void setStroke(int width, const Color& color);
    void setTextAlign(int align);
    int getTextAlign() const { return m_textAlign; }
    void setTextOffset(const Point& offset);
    const Point& getTextOffset() const { return m_textOffset; }
    void setTextWrap(bool wrap);
    void setTextAutoResize(bool on);
    void setTextHorizontalAutoResize(bool on);
    void setTextVerticalAutoResize(bool on);
    bool isTextHorizontalAutoResize() const { return hasProp(WidgetProp::TextHorizontalAutoResize); }
    bool isTextVerticalAutoResize() const { return hasProp(WidgetProp::TextVerticalAutoResize); }
    void setTextOverflowLength(uint16_t length);
    void setTextOverflowCharacter(std::string_view text);
    const Size& getTextSize() const { return m_textSize; }
    void resizeToText();
    const TextWrapOptions& getWrapOptions() const { return m_wrapOptions; }
    // Coloured runs as set: (start, colour) in text order.
    const ColorSpans& getColoredRuns() const { return m_colorRuns; }

    // Marked parts of the text that answer clicks and hovers.
    struct TextEvent
    {
        std::string text;
        uint32_t start = 0;
        uint32_t end = 0;
        bool noUnderline = false;
    };
    const std::vector<TextEvent>& getTextEvents() const { return textExtras().textEvents; }
    const std::vector<std::pair<Rect, std::string>>& getTextEventRects() const { return textExtras().textEventRects; }
    const std::vector<Rect>& getGlyphRects() const { return textExtras().glyphRects; }

    // Image and text quads rebuilt since the program started (benchmarks and tests).
    static uint64_t getCoordsRebuildCount();
    // Quads one image may build before it stretches instead of tiling.
    static constexpr int kMaxTiledQuads = 16384;
    // Base64 image text longer than this is refused before decoding.
    static constexpr size_t kMaxBase64ImageSize = 16u * 1024u * 1024u;

    // Scratch mark of the widget statistics report.
    uint8_t statsMark = 0;

protected:
    static bool overlaps(const Rect& a, const Rect& b)
    {
        return !(b.x2 < a.x1 || a.x2 < b.x1 || b.y2 < a.y1 || a.y2 < b.y1);
    }
    void internalDestroy();
    // The steps of internalDestroy before a widget's children are torn down (it gives them
    // up) and after.
    UIWidgetList takeChildrenForDestroy();
    void finishDestroy();
    // The value of an inherited state (active, disabled, hidden) this widget gives its
    // children, and a state's update with the parent's value handed down (null: read it).
    bool givesState(int32_t state) const;
    void updateStateGiven(int32_t state, bool htmlValue, const bool* parentHolds);
    bool isClippedOut(const Point& pos) const { return isClipping() && !getPaddingRect().contains(pos); }
    template<typename Fn>
    bool propagateKey(Fn&& offer);
    void afterMarginChange();
    void afterPaddingChange();
    // The sides a margin or padding setter writes, one bit each in the order of m_marginAuto.
    enum : unsigned
    {
        SideTop = 1,
        SideBottom = 2,
        SideLeft = 4,
        SideRight = 8,
        AllSides = 15
    };
    // Writes the value to the named sides (a margin side also stops being auto), then one
    // layout update for all of them.
    void setMarginSides(unsigned sides, int m);
    void setPaddingSides(unsigned sides, int p);
    // Appends the visible descendants, deepest first and the last child first, whose test
    // (containsPoint or containsMarginPoint) holds the point; a clipping widget whose padding
    // rect misses it adds none.
    template<bool (UIWidget::*Holds)(const Point&) const>
    void collectChildrenAt(const Point& pos, UIWidgetList& out) const;
    // The list of children changed other than by an append: the count follows, the walk memo
    // starts over.
    void childListChanged();
    // The anchors of the flow placement (uiwidgetflow.cpp).
    void placeByFlow(const UIWidgetPtr& parent);
    void addOverflowScrollBar();
    // Runs an edit of the element tree beside a widget-tree edit; an element tree that does
    // not mirror the widgets (an element placed under its own descendant) is left as it is.
    void htmlNodeEdit(const std::function<void()>& edit);
    // A page's CSS as a browser takes it: the key of an outside style that the widget cannot
    // take, named by the error, is reported (once for its document) and taken out of the style
    // being applied, which applies again without it. Null when the error names no such key:
    // the application ends there, as for a style of our own.
    LUMLNodePtr dropHtmlStyleFault(const LUMLNodePtr& styleNode, const std::exception& error);
    // After a child's removal: the fit-content ancestors apply their sizes again and the
    // remaining children are queued again for the flow placement.
    void refreshHtmlAfterChildChange();
    // "inherit-text": the element's text content becomes the widget's text, its children go.
    void inheritHtmlText();
    void scheduleGeometryEvent(const Rect& oldRect);
    // The children-by-id entries: one child shown under each id, and how many children hold
    // that id, so a child that leaves an id it alone held costs no walk over its siblings.
    struct ChildIdEntry
    {
        UIWidgetPtr child;
        uint32_t holders = 0;
    };
    void registerChildId(const std::string& id, const UIWidgetPtr& child);
    UIWidgetPtr nextFocusCandidate(int step, bool rotate) const;
    // Where `child` stands among the children (from 0), or -1.
    int positionOf(const UIWidgetPtr& child) const;
    UIWidgetList::iterator findChild(const UIWidgetPtr& child);
    void forgetChildId(const std::string& id, const UIWidgetPtr& child);
    // The script field `key` holds exactly this widget.
    bool luaFieldHolds(std::string_view key, const UIWidgetPtr& widget);
    void initSource();

    struct Edges
    {
        int top = 0, right = 0, bottom = 0, left = 0;
    };

    // identity and tree
    std::string m_id;
    std::string m_source;
    absl::flat_hash_map<std::string, ChildIdEntry> m_childrenById;
    // Most recent first. A vector: a deque allocates even while empty, and few widgets lock any.
    std::vector<UIWidgetPtr> m_lockedChildren;
    absl::flat_hash_map<std::string, std::function<void()>> m_destroyCallbacks;

    // focus
    UIWidgetPtr m_focusedChild;
    uint8_t m_lastFocusReason = Fw::OtherFocusReason;
    uint8_t m_autoFocusPolicy = Fw::AutoFocusLast;

    // What the layout passes read and write of every widget, on adjacent cache lines: a pass
    // over thousands of widgets (an inline run, a table's cells) touches these and little else.
    // The first line is what the flow placement reads of every sibling before a widget.
    alignas(64) Rect m_rect;
    Edges m_margin;
    Edges m_padding;
    DisplayType m_display = DisplayType::Inline;
    PositionType m_positionType = PositionType::Static;
    FloatType m_float = FloatType::None;
    bool m_htmlLayoutParticipation = true;
    Point m_virtualOffset;
    bool m_marginAuto[4] = {false, false, false, false};
    // Then what setRect and the table pass read: limits and CSS sizes; then properties,
    // layouts, the element and the tree.
    Size m_minSize{-1, -1};
    Size m_maxSize{-1, -1};
    LengthSpec m_widthSpec;
    LengthSpec m_heightSpec;
    // The size of m_children, away from it: passes ask whether a widget has children without
    // touching the list.
    uint32_t m_childCount = 0;
    bool m_flexLayoutRunning = false;
    // The HTML layout's state: whether a change below waits for it, the measurements it keeps,
    // the size given outside it, and whether the pump has taken the widget once.
    bool m_htmlLayoutDirty = true;
    bool m_htmlAdmitted = false;
    Size m_htmlOwnSize{0, 0};
    std::unique_ptr<HtmlBoxState> m_htmlBox;
    bool m_textQuadsStale = true;
    // input: the events listened to
    uint8_t m_eventListeners = 0;
    uint64_t m_props = 0;
    UILayoutPtr m_layout;
    HtmlNodePtr m_htmlNode;
    UIWidgetPtr m_parent;
    uint32_t m_states = 0;
    int32_t m_childIndex = -1;
    UIWidgetList m_children;
    // What the flow placement's walk over the children found so far (uiwidgetflow.cpp).
    std::unique_ptr<FlowWalkMemo> m_flowWalk;

    // styles
    LUMLNodePtr m_style;
    LUMLNodePtr m_stateStyle;

    // built from HTML
    std::string m_htmlId;
    uint32_t m_htmlDocumentId = 0;
    int32_t m_htmlInsertIndex = -1;

    // CSS-side values
    DisplayType m_savedDisplay = DisplayType::Inline;
    uint8_t m_overflow = 1;
    uint8_t m_placement = 0;
    ClearType m_clear = ClearType::None;
    uint8_t m_justifyItems = 0;
    struct FlexProps
    {
        uint8_t direction = 0, wrap = 0, justifyContent = 0, alignItems = 0, alignContent = 0, alignSelf = 0;
        int rowGap = 0, columnGap = 0;
        float grow = 0.0f, shrink = 1.0f;
        uint8_t basisUnit = 0;
        float basis = 0.0f;
        int order = 0;
    } m_flex;
    FlexStyle m_flexStyle;

    // HTML sizes (uiwidgethtmlsize.cpp)
    static LengthSpec parseLengthSpec(std::string_view text);
    static bool needsRecompute(const LengthSpec& spec);
    void setInsetPixels(int side, int pixels);
    void reapplySizeSpec(bool isWidth);
    LengthSpec m_lineHeightSpec;
    LengthSpec m_inset[4] = {{LengthUnit::Auto, 0, -1, 0, false},
                             {LengthUnit::Auto, 0, -1, 0, false},
                             {LengthUnit::Auto, 0, -1, 0, false},
                             {LengthUnit::Auto, 0, -1, 0, false}};
    Size m_htmlTextSize{-1, -1};

    // Asks the user-interface pool for a new picture.
    static void repaint();
    static void countCoordsRebuild();
    void invalidateImageCoords()
    {
        if (m_look)
            m_look->imageCachedRect = Rect();
    }
    void applyBorderShorthand(const LUMLNodePtr& node);
    void applyMarginSide(int side, std::string_view text);
    void addImagePiece(const Rect& dest, Rect src, bool tiled, const Point& atlasShift);
    // text helpers
    void parseTextEvents();
    std::string parseTextEventsInPiece(std::string_view piece, size_t offset);
    void computeGlyphRects();
    void computeTextEventRects();
    // The part of updateText that depends only on the text, the font and the rectangle: the
    // wrapped text, its glyph positions and its size.
    void layoutTextGlyphs();
    void dropTextCaches();

    // look
    float m_opacity = 1.0f;
    float m_rotation = 0.0f;
    PainterShaderProgramPtr m_shader;
    uint8_t m_drawOrder[5] = {0, 0, 0, 0, 0}; // background, image, icon, border, text
    Color m_backgroundColor = Color::alpha;
    Rect m_backgroundRect;
    // The border, the icon and the image: made when the first of them is set, so the many
    // widgets that show none (the boxes and texts of a page) carry a pointer, not 450 bytes.
    struct ImageLook
    {
        int borderWidth[4] = {0, 0, 0, 0};
        Color borderColor[4] = {Color::black, Color::black, Color::black, Color::black};
        TexturePtr icon;
        Color iconColor = Color::white;
        Rect iconRect;
        Rect iconClip;
        int iconAlign = 0;
        Point iconOffset;
        std::string imageSource;
        TexturePtr imageTexture;
        Rect imageClip;
        Rect imageRect;
        Color imageColor = Color::white;
        int imageBorder[4] = {0, 0, 0, 0};
        CoordsBuffer imageCoords{CoordsBuffer::Unreserved{}};
        Rect imageCachedRect;
        const void* imageAtlasRegion = nullptr;
        uint32_t imageFrame = 0;
        Timer imageAnimTimer;
    };
    WidgetPart<ImageLook> m_look;
    const ImageLook& look() const { return m_look.get(); }
    ImageLook& editLook() { return m_look.edit(); }

    // text
    std::string m_text;
    std::string m_drawText;
    int m_textAlign = Fw::AlignCenter;
    Point m_textOffset;
    BitmapFontPtr m_font;
    float m_fontScale = 1.0f;
    Color m_color = Color::white;
    Color m_defaultRunColor = Color::white;
    ColorSpans m_colorRuns;
    ColorSpans m_drawRuns;
    Size m_textSize{-1, -1};
    std::vector<Point> m_glyphPositions;
    CoordsBuffer m_textCoords{CoordsBuffer::Unreserved{}};
    ColoredCoordsList m_runCoords;
    Rect m_textCachedRect;
    FontAtlasOffset m_textAtlasRegion;
    TextWrapOptions m_wrapOptions;
    // What few texts use: an overflow limit, a TTF font and its stroke, and the spans a script
    // listens to (their glyph rectangles and underline). Made with the first of them set.
    struct TextExtras
    {
        std::string overflowCharacter = "...";
        uint16_t overflowLength = 0;
        int strokeWidth = 0;
        Color strokeColor = Color::black;
        std::string ttfPath;
        std::string ttfName;
        int ttfSize = 0;
        std::vector<TextEvent> textEvents;
        std::vector<Rect> glyphRects;
        std::vector<std::pair<Rect, std::string>> textEventRects;
        std::unique_ptr<CoordsBuffer> underline;
    };
    WidgetPart<TextExtras> m_textExtras;
    const TextExtras& textExtras() const { return m_textExtras.get(); }
    TextExtras& editTextExtras() { return m_textExtras.edit(); }

    // input
    uint16_t m_autoRepeatDelay = 500;
    Timer m_clickTimer;
    Point m_lastClickPosition;
    absl::flat_hash_map<int, int> m_sounds;

    friend class UIManager;
    friend struct HtmlLayoutAccess;
};

// Alignment bits of a CSS placement word (lower-cased, not trimmed); 5 for an unknown word.
int translatePlacement(std::string_view placement);

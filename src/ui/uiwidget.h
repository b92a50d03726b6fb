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
#include <string>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "app/timer.h"
#include "graphics/bitmapfont.h"
#include "graphics/declarations.h"
#include "lua/luaobject.h"
#include "luml/lumlnode.h"
#include "ui/declarations.h"
#include "util/geometry.h"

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
    bool hasChildren() const { return !m_children.empty(); }
    int getChildCount() const { return static_cast<int>(m_children.size()); }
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
    void move(int x, int y);
    void setX(int x) { move(x, m_rect.y1); }
    void setY(int y) { move(m_rect.x1, y); }
    void setPosition(const Point& pos) { move(pos.x, pos.y); }
    void resize(int width, int height) { setRect(Rect(m_rect.topLeft(), Size(width, height))); }
    bool setSize(const Size& size) { return setRect(Rect(m_rect.topLeft(), size)); }
    void setWidth(int width) { resize(width, m_rect.height()); }
    void setHeight(int height) { resize(m_rect.width(), height); }
    // CSS lengths of scripts: a bare number or "Npx" sets that many pixels; the other units
    // are the HTML sizing's and are stored as given.
    void setWidthSpec(std::string_view value);
    void setHeightSpec(std::string_view value);
    const std::string& getWidthSpec() const { return m_widthSpec; }
    const std::string& getHeightSpec() const { return m_heightSpec; }
    void setMinWidth(int w) { m_minSize.w = w; setRect(m_rect); }
    void setMaxWidth(int w) { m_maxSize.w = w; setRect(m_rect); }
    void setMinHeight(int h) { m_minSize.h = h; setRect(m_rect); }
    void setMaxHeight(int h) { m_maxSize.h = h; setRect(m_rect); }
    void setMinSize(const Size& s) { m_minSize = s; setRect(m_rect); }
    void setMaxSize(const Size& s) { m_maxSize = s; setRect(m_rect); }
    void setMargin(int m);
    void setMarginHorizontal(int m);
    void setMarginVertical(int m);
    void setMarginTop(int m);
    void setMarginRight(int m);
    void setMarginBottom(int m);
    void setMarginLeft(int m);
    void setPadding(int p);
    void setPaddingHorizontal(int p);
    void setPaddingVertical(int p);
    void setPaddingTop(int p);
    void setPaddingRight(int p);
    void setPaddingBottom(int p);
    void setPaddingLeft(int p);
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
    Point getCenter() const { return { (m_rect.x1 + m_rect.x2) / 2, (m_rect.y1 + m_rect.y2) / 2 }; }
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
    void setDisplay(uint8_t display);
    uint8_t getDisplay() const { return m_display; }
    void setConditionIf(bool condition);
    void setOverflow(std::string_view overflow);
    uint8_t getOverflow() const { return m_overflow; }
    void setTop(int v) { m_cssOffset[0] = v; updateLayout(); }
    void setRight(int v) { m_cssOffset[1] = v; updateLayout(); }
    void setBottom(int v) { m_cssOffset[2] = v; updateLayout(); }
    void setLeft(int v) { m_cssOffset[3] = v; updateLayout(); }
    int getCssOffset(int side) const { return m_cssOffset[side & 3]; }
    void setPlacement(std::string_view placement);
    uint8_t getPlacement() const { return m_placement; }
    void setPositionType(uint8_t type) { m_positionType = type; }
    uint8_t getPositionType() const { return m_positionType; }
    // Widgets built from HTML answer true; none exist without the HTML builder.
    bool isOnHtml() const { return false; }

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
    bool isEffectivelyVisible() const { return isVisible() && m_display != 0; }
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
    bool isClipping() const { return hasProp(WidgetProp::Clipping); }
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
    void setProp(uint64_t prop, bool value)
    {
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
    virtual void updateText() {}
    virtual bool isTextEdit() const { return false; }
    virtual void parseCustomStyle(const LUMLNodePtr& /*styleNode*/) {}

    // Appearance kept by this core: the look code reads and draws them.
    void setRotation(float degrees) { m_rotation = degrees; }
    int getTextAlign() const { return m_textAlign; }
    float getRotation() const { return m_rotation; }

    // Scratch mark of the widget statistics report.
    uint8_t statsMark = 0;

protected:
    static bool overlaps(const Rect& a, const Rect& b)
    {
        return !(b.x2 < a.x1 || a.x2 < b.x1 || b.y2 < a.y1 || a.y2 < b.y1);
    }
    void internalDestroy();
    bool isClippedOut(const Point& pos) const { return isClipping() && !getPaddingRect().contains(pos); }
    template<typename Fn>
    bool propagateKey(Fn&& offer);
    void afterMarginChange();
    void scheduleGeometryEvent(const Rect& oldRect);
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
    UIWidgetPtr m_parent;
    UIWidgetList m_children;
    absl::flat_hash_map<std::string, UIWidgetPtr> m_childrenById;
    int16_t m_childIndex = -1;
    UIWidgetList m_lockedChildren;
    absl::flat_hash_map<std::string, std::function<void()>> m_destroyCallbacks;

    // layout and focus
    UILayoutPtr m_layout;
    UIWidgetPtr m_focusedChild;
    uint8_t m_lastFocusReason = Fw::OtherFocusReason;
    uint8_t m_autoFocusPolicy = Fw::AutoFocusLast;
    Rect m_rect;
    Point m_virtualOffset;
    Size m_minSize{ -1, -1 };
    Size m_maxSize{ -1, -1 };
    Edges m_margin;
    Edges m_padding;
    bool m_marginAuto[4] = { false, false, false, false };

    // properties and states
    uint64_t m_props = 0;
    uint32_t m_states = 0;
    LUMLNodePtr m_style;
    LUMLNodePtr m_stateStyle;

    // CSS-side values
    uint8_t m_display = 2;
    uint8_t m_savedDisplay = 2;
    uint8_t m_overflow = 1;
    uint8_t m_placement = 0;
    uint8_t m_positionType = 0;
    int m_cssOffset[4] = { 0, 0, 0, 0 };
    std::string m_widthSpec;
    std::string m_heightSpec;
    float m_rotation = 0.0f;
    int m_textAlign = Fw::AlignCenter;

    // input
    uint8_t m_eventListeners = 0;
    uint16_t m_autoRepeatDelay = 500;
    Timer m_clickTimer;
    Point m_lastClickPosition;
    absl::flat_hash_map<int, int> m_sounds;

    friend class UIManager;
};

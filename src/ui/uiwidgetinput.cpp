// Input propagation, the widget's event operations raised to Lua and sounds.

#include <utility>

#include "graphics/drawpoolmanager.h"
#include "ui/uianchorlayout.h"
#include "ui/uiflexlayout.h"
#include "ui/uimanager.h"
#include "ui/uiwidget.h"

namespace {

// Routes keyboard and mouse input through the widget tree and raises the widget's events as Lua
// fields. A key event is offered down the focused children first and reaches the widget's own
// handler only when none of them took it; the handler's bool then tells the parent whether to
// stop. The mouse walks call no handlers, they only collect candidate widgets in a list for the
// caller. Sounds are ids stored per widget and played through one function shared by all widgets,
// so nothing is heard until a player has been set.
std::function<void(int)>& soundPlayer()
{
    // Built on the first call, so it can be used during static initialisation of other code; it
    // starts as an empty function.
    static std::function<void(int)> player;
    return player;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// key propagation

template<typename Fn>
bool UIWidget::propagateKey(Fn&& offer)
{
    // Shared pointers: handlers may change the tree while the chosen children are offered.
    UIWidgetList focused;
    // A child that is disabled, hidden or unfocused is skipped with its whole subtree, so its
    // descendants get no key through this widget.
    for (const UIWidgetPtr& child : m_children)
        if (child->isExplicitlyEnabled() && child->isExplicitlyVisible() && child->isFocused())
            focused.push_back(child);
    for (const UIWidgetPtr& child : focused)
        if (offer(*child))
            return true;
    return false;
}

bool UIWidget::propagateOnKeyText(std::string_view keyText)
{
    // Recursing before calling the own handler makes the deepest focused widget answer first; a
    // true from it keeps the key from all its ancestors.
    if (propagateKey([&](UIWidget& w) { return w.propagateOnKeyText(keyText); }))
        return true;
    return onKeyText(keyText);
}

bool UIWidget::propagateOnKeyDown(uint8_t keyCode, int keyboardModifiers)
{
    if (propagateKey([&](UIWidget& w) { return w.propagateOnKeyDown(keyCode, keyboardModifiers); }))
        return true;
    return onKeyDown(keyCode, keyboardModifiers);
}

bool UIWidget::propagateOnKeyPress(uint8_t keyCode, int keyboardModifiers, int autoRepeatTicks)
{
    if (propagateKey([&](UIWidget& w) { return w.propagateOnKeyPress(keyCode, keyboardModifiers, autoRepeatTicks); }))
        return true;
    // The delay belongs to this widget and is tested after the children, which apply their own.
    // With a delay of 500, ticks of 0 and 500 reach onKeyPress, while 499 returns false and leaves
    // the key to the parent.
    if (autoRepeatTicks != 0 && autoRepeatTicks < m_autoRepeatDelay)
        return false;
    return onKeyPress(keyCode, keyboardModifiers, autoRepeatTicks);
}

bool UIWidget::propagateOnKeyUp(uint8_t keyCode, int keyboardModifiers)
{
    if (propagateKey([&](UIWidget& w) { return w.propagateOnKeyUp(keyCode, keyboardModifiers); }))
        return true;
    return onKeyUp(keyCode, keyboardModifiers);
}

// ---------------------------------------------------------------------------------------------
// mouse propagation

bool UIWidget::propagateOnMouseEvent(const Point& mousePos, UIWidgetList& widgetList, bool checkContainsPoint)
{
    // A point that is clipped out ends the walk for the whole subtree, before any child is asked.
    if (isClippedOut(mousePos))
        return false;

    bool stopped = false;
    // Walked from the last child to the first, so where siblings overlap the later one is asked
    // first, and once it stops the walk the earlier ones are never listed.
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        UIWidget& child = **it;
        if (!child.isExplicitlyEnabled() || !child.isExplicitlyVisible())
            continue;
        if (child.propagateOnMouseEvent(mousePos, widgetList, true)) {
            stopped = true;
            break;
        }
    }

    // Tested after the children because a child may reach outside this rectangle; its answer is
    // still passed up although this widget is not listed. Children are always asked with the check
    // on, so only the outermost call can turn it off.
    if (checkContainsPoint && !m_rect.contains(mousePos))
        return stopped;

    // Added after the children, which leaves the list ordered from the innermost widget outwards.
    widgetList.push_back(self());
    // A phantom or HTML widget is listed but lets the walk go on to the siblings beneath it,
    // unless it is draggable or a child has already stopped the walk.
    return stopped || !(isPhantom() || isOnHtml()) || isDraggable();
}

bool UIWidget::propagateOnMouseMove(const Point& mousePos, const Point& mouseMoved, UIWidgetList& widgetList)
{
    // Unlike the mouse event walk, this one does not stop at the first hit: each overlapping child
    // under the point is visited, in child order. The widget adds itself without testing the
    // point, so the check is up to the caller.
    if (getPaddingRect().contains(mousePos)) {
        for (const UIWidgetPtr& child : m_children)
            if (child->isExplicitlyEnabled() && child->isExplicitlyVisible() && child->getRect().contains(mousePos))
                child->propagateOnMouseMove(mousePos, mouseMoved, widgetList);
    }
    widgetList.push_back(self());
    return true;
}

// ---------------------------------------------------------------------------------------------
// listeners and sounds

void UIWidget::setEventListener(uint8_t events)
{
    if ((m_eventListeners & events) != 0)
        return;
    // Must be read before the new bits are set, otherwise the change from not listening to
    // listening could not be seen.
    const bool wasListening = hasEventListener(Fw::TextClickEvent | Fw::TextHoverEvent);
    m_eventListeners |= events;
    // A widget that starts listening to its text finds its spans and their rectangles now.
    if (!wasListening && hasEventListener(Fw::TextClickEvent | Fw::TextHoverEvent) &&
        textExtras().textEventRects.empty())
        updateText();
}

void UIWidget::removeEventListener(uint8_t events)
{
    if ((m_eventListeners & events) == 0)
        return;
    m_eventListeners &= static_cast<uint8_t>(~events);
    if ((events & (Fw::TextClickEvent | Fw::TextHoverEvent)) != 0) {
        if (m_textExtras) {
            m_textExtras->textEventRects.clear();
            if (m_textExtras->underline)
                m_textExtras->underline->clear();
        }
    }
}

void UIWidget::addSound(int kind, int soundId)
{
    // Kinds start at 1. For a valid kind, a sound id of 0 or less removes the entry, so the map
    // holds positive ids only.
    if (kind <= 0)
        return;
    if (soundId > 0)
        m_sounds[kind] = soundId;
    else
        m_sounds.erase(kind);
}

int UIWidget::getSound(int kind) const
{
    // Looked up with find because indexing would insert an entry; 0 stands for no sound, which
    // playSound relies on.
    const auto it = m_sounds.find(kind);
    return it != m_sounds.end() ? it->second : 0;
}

void UIWidget::playSound(int kind)
{
    if (kind <= 0)
        return;
    const int id = getSound(kind);
    // Calling an empty std::function throws, hence the test of the player.
    if (id > 0 && soundPlayer())
        soundPlayer()(id);
}

void UIWidget::setSoundPlayer(std::function<void(int soundId)> player) { soundPlayer() = std::move(player); }

// ---------------------------------------------------------------------------------------------
// events

void UIWidget::onGeometryChange(const Rect& oldRect, const Rect& newRect)
{
    // Wrapped text depends on the size, so a resize lays it out again. A mere move falls through
    // to the other branch, which refreshes the glyph rectangles that text events need.
    if (isTextWrap() && (oldRect.width() != newRect.width() || oldRect.height() != newRect.height()))
        updateText();
    else if (hasEventListener(Fw::TextClickEvent | Fw::TextHoverEvent))
        computeGlyphRects();

    // Iterates over a copy, since rebinding a child can run handlers that change m_children.
    // Anchored and flex-placed children are positioned by their layouts.
    for (const UIWidgetPtr& child : UIWidgetList(m_children))
        if (!child->isAnchored() && !child->isHidden() && !isPlacedByFlexLayout(*child))
            child->bindRectToParent();

    // Lua gets the new rectangle first, the reverse of this method's own parameter order.
    callField("onGeometryChange", newRect, oldRect);
    if (g_drawPool.isInitialized())
        g_drawPool.repaint(DrawPoolType::Foreground);
}

void UIWidget::onLayoutUpdate() { callField("onLayoutUpdate"); }

void UIWidget::onFocusChange(bool focused, uint8_t reason) { callField("onFocusChange", focused, reason); }

void UIWidget::onChildFocusChange(const UIWidgetPtr& focusedChild, const UIWidgetPtr& unfocusedChild, uint8_t reason)
{
    callField("onChildFocusChange", focusedChild, unfocusedChild, reason);
}

void UIWidget::onHoverChange(bool hovered) { callField("onHoverChange", hovered); }

void UIWidget::onVisibilityChange(bool visible)
{
    // Hidden children are passed over when the parent's geometry changes, so the rectangle is
    // bound again here before Lua hears of the change.
    if (!isAnchored() && !isPlacedByFlexLayout(*this))
        bindRectToParent();
    callField("onVisibilityChange", visible);
}

bool UIWidget::onDragEnter(const Point& mousePos) { return callFieldUncached<bool>("onDragEnter", mousePos); }

bool UIWidget::onDragLeave(const UIWidgetPtr& droppedWidget, const Point& mousePos)
{
    return callFieldUncached<bool>("onDragLeave", droppedWidget, mousePos);
}

bool UIWidget::onDragMove(const Point& mousePos, const Point& mouseMoved)
{
    return callFieldUncached<bool>("onDragMove", mousePos, mouseMoved);
}

bool UIWidget::onDrop(const UIWidgetPtr& draggedWidget, const Point& mousePos)
{
    return callFieldUncached<bool>("onDrop", draggedWidget, mousePos);
}

bool UIWidget::onKeyText(std::string_view keyText)
{
    return callFieldUncached<bool>("onKeyText", std::string(keyText));
}

bool UIWidget::onKeyDown(uint8_t keyCode, int keyboardModifiers)
{
    return callFieldUncached<bool>("onKeyDown", keyCode, keyboardModifiers);
}

bool UIWidget::onKeyPress(uint8_t keyCode, int keyboardModifiers, int autoRepeatTicks)
{
    return callFieldUncached<bool>("onKeyPress", keyCode, keyboardModifiers, autoRepeatTicks);
}

bool UIWidget::onKeyUp(uint8_t keyCode, int keyboardModifiers)
{
    return callFieldUncached<bool>("onKeyUp", keyCode, keyboardModifiers);
}

bool UIWidget::onMousePress(const Point& mousePos, uint8_t button)
{
    if (button == Fw::MouseLeftButton) {
        // Pairs left presses into double clicks. Presses at ticks 0 and 150 make a pair, and a gap
        // of exactly 200 still counts; at 201 the second press starts a new pair instead.
        if (m_clickTimer.isStopped() || m_clickTimer.ticksElapsed() > 200) {
            m_clickTimer.restart();
        } else {
            // A double click that was handled ends here, and onMousePress is not raised for that
            // press.
            if (onDoubleClick(mousePos))
                return true;
            // Stopping the timer keeps a third quick press from pairing with the second: after 0
            // and 150, a press at 190 counts as a first one.
            m_clickTimer.stop();
        }
        m_lastClickPosition = mousePos;
    }
    return callFieldUncached<bool>("onMousePress", mousePos, button);
}

bool UIWidget::onMouseRelease(const Point& mousePos, uint8_t button)
{
    return callFieldUncached<bool>("onMouseRelease", mousePos, button);
}

bool UIWidget::onMouseMove(const Point& mousePos, const Point& mouseMoved)
{
    return callFieldUncached<bool>("onMouseMove", mousePos, mouseMoved);
}

bool UIWidget::onMouseWheel(const Point& mousePos, uint8_t direction)
{
    return callFieldUncached<bool>("onMouseWheel", mousePos, direction);
}

bool UIWidget::onClick(const Point& mousePos)
{
    playSound(Fw::ClickSound);
    if (hasEventListener(Fw::TextClickEvent)) {
        // The text click comes in addition to the normal click: its result is not looked at, and
        // onClick is raised afterwards either way.
        const std::string text = getTextByPos(mousePos);
        if (!text.empty())
            callField("onTextClick", text, mousePos);
    }
    return callFieldUncached<bool>("onClick", mousePos);
}

bool UIWidget::onDoubleClick(const Point& mousePos) { return callFieldUncached<bool>("onDoubleClick", mousePos); }

void UIWidget::onTextHoverChange(std::string_view text, bool hovered)
{
    callField("onTextHoverChange", std::string(text), hovered);
}

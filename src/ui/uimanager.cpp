/*
 * Runs the widget tree: it turns input events into widget callbacks, keeps the press, drag and
 * hover state, registers styles and builds widgets from LUML declarations. Input enters at
 * inputEvent, which collects the widgets under the mouse in a list and offers them the event until
 * one accepts it. Styles are nodes in m_styles, each a clone of its base merged with its own
 * declaration, so a base has to be registered before what derives from it. The loaders parse a
 * document, register its styles and globals, let device and then OS variants override, and pass
 * the main node to createWidgetOfStyle, which recurses through the child declarations. init must
 * come before input or drawing, and terminate drops all widget references.
 */
#include "ui/uimanager.h"

#include <algorithm>
#include <cmath>

#include "app/runtime/eventdispatcher.h"
#include "core/logging/logger.h"
#include "core/modules/modulemanager.h"
#include "core/resources/resourcemanager.h"
#include "graphics/drawpoolmanager.h"
#include "graphics/graphics.h"
#include "lua/luainterface.h"
#include "luml/lumlexception.h"
#include "luml/lumlvariables.h"
#include "platform/os/platform.h"
#include "ui/uistylechildren.h"
#include "ui/uiwidget.h"
#include "util/exception.h"
#include "util/stats.h"
#include "util/string.h"

UIManager g_ui;

// What the widget statistics report reads of the tree.
class UIWidgetInspector : public StatsWidgetInspector
{
public:
    // The inspector hands out raw pointers that own nothing; they are good only while the tree
    // keeps the widgets.
    UIWidget* rootWidget() override { return g_ui.getRootWidget().get(); }
    void children(UIWidget* widget, std::vector<UIWidget*>& out) override
    {
        for (const UIWidgetPtr& child : widget->getChildren())
            out.push_back(child.get());
    }
    std::string id(UIWidget* widget) override { return widget->getId(); }
    std::string source(UIWidget* widget) override { return widget->getSource(); }
    int useCount(UIWidget* widget) override { return widget->getUseCount(); }
};

namespace {

// Layout and style files from the download store are outside text, like HTML a page brings:
// their nodes carry the mark that keeps Lua-running keys ("!", "@", "&") from running.
LUMLDocumentPtr parseLayoutFile(const std::string& path, const LUMLVariableMap& variables)
{
    LUMLDocumentPtr doc = LUMLDocument::parse(path, variables);
    // The test uses the resolved path, not the name the caller gave. The mark is set before the
    // document is returned, so no caller merges a node into a style without it.
    if (g_resources.resolvePath(path).starts_with("/downloads/"))
        doc->markFromOutside();
    return doc;
}

std::string lowered(std::string_view text)
{
    std::string s(text);
    stdext::tolower(s);
    return s;
}

// All four edges count as inside: with x1 = 10 and x2 = 19, both x = 10 and x = 19 hit, and x = 20
// misses.
bool insideEdges(const Rect& r, const Point& p) { return p.x >= r.x1 && p.x <= r.x2 && p.y >= r.y1 && p.y <= r.y2; }

// The widget of the list equal to `widget`, removed at its first occurrence.
void eraseAll(UIWidgetList& list, const UIWidgetPtr& widget)
{
    // std::remove moves the kept entries forward and erase cuts the tail, so every entry equal to
    // the widget goes and the others keep their order. A widget that is not in the list changes
    // nothing.
    list.erase(std::remove(list.begin(), list.end(), widget), list.end());
}

bool contains(const UIWidgetList& list, const UIWidgetPtr& widget)
{
    return std::find(list.begin(), list.end(), widget) != list.end();
}

} // namespace

UIManager::UIManager() = default;
UIManager::~UIManager() = default;

// ---------------------------------------------------------------------------------------------
// life cycle and drawing

void UIManager::init()
{
    m_rootWidget = std::make_shared<UIWidget>();
    m_rootWidget->setPositionType(PositionType::Relative);
    m_rootWidget->setId("root");
    // Both receivers start as the root, so input reaches the whole tree until another widget takes
    // them over. inputEvent uses them without a null check and relies on this.
    m_mouseReceiver = m_rootWidget;
    m_keyboardReceiver = m_rootWidget;
    // The inspector outlives terminate, so a second init reuses it instead of making another.
    if (!m_inspector)
        m_inspector = std::make_unique<UIWidgetInspector>();
    // The statistics get a plain pointer while the manager keeps ownership; terminate takes the
    // pointer back.
    g_stats.setWidgetInspector(m_inspector.get());
}

void UIManager::terminate()
{
    // The tree is destroyed first, while the other members are still set, because onWidgetDestroy
    // compares against them and may add to the leak check. Clearing the lists and cancelling the
    // event before this call could leave new entries behind.
    if (m_rootWidget)
        m_rootWidget->destroy();
    m_mouseReceiver = nullptr;
    m_keyboardReceiver = nullptr;
    m_rootWidget = nullptr;
    m_draggingWidget = nullptr;
    m_hoveredWidget = nullptr;
    m_pressedWidget = nullptr;
    m_styles.clear();
    m_variables.clear();
    m_destroyedWidgets.clear();
    // The scheduled check captures this manager and would otherwise still fire after shutdown.
    if (m_checkEvent)
        m_checkEvent->cancel();
    m_checkEvent = nullptr;
    m_hoveredWidgets.clear();
    m_pressedWidgets.clear();
    m_hoveredText.clear();
    g_stats.setWidgetInspector(nullptr);
}

void UIManager::render(DrawPoolType drawPane)
{
    // Widgets are drawn in the foreground pool alone; a call for another pool returns without
    // touching the tree.
    if (drawPane != DrawPoolType::Foreground || !g_drawPool.isInitialized())
        return;
    const Size viewport = g_graphics.getViewportSize();
    g_drawPool.preDraw(
        drawPane,
        [this, drawPane] {
            // The root is tested inside the callback, at the moment it is used, and not when the
            // callback is handed over.
            if (m_rootWidget)
                m_rootWidget->draw(m_rootWidget->getRect(), drawPane);
        },
        [] {}, Rect(Point(0, 0), viewport), Rect(), Color::alpha);
}

void UIManager::resize(const Size& size)
{
    if (m_rootWidget)
        m_rootWidget->setSize(size);
}

// ---------------------------------------------------------------------------------------------
// input

void UIManager::inputEvent(const InputEvent& event)
{
    if (!m_rootWidget)
        return;
    // This range test relies on the order of the enum: the mouse event types must stay contiguous,
    // from press to wheel.
    if (event.type >= Fw::MousePressInputEvent && event.type <= Fw::MouseWheelInputEvent)
        m_lastMousePosition = event.mousePosition;

    UIWidgetList widgetList;
    switch (event.type) {
        case Fw::KeyTextInputEvent: m_keyboardReceiver->propagateOnKeyText(event.keyText); break;
        case Fw::KeyDownInputEvent:
            m_keyboardReceiver->propagateOnKeyDown(event.keyCode, event.keyboardModifiers);
            break;
        case Fw::KeyPressInputEvent:
            m_keyboardReceiver->propagateOnKeyPress(event.keyCode, event.keyboardModifiers, event.autoRepeatTicks);
            break;
        case Fw::KeyUpInputEvent: m_keyboardReceiver->propagateOnKeyUp(event.keyCode, event.keyboardModifiers); break;
        case Fw::MousePressInputEvent: {
            // A local copy keeps the receiver alive and the same for the whole press, even if a
            // callback replaces m_mouseReceiver.
            const UIWidgetPtr receiver = m_mouseReceiver;
            receiver->propagateOnMouseEvent(event.mousePosition, widgetList, false);
            if (event.mouseButton == Fw::MouseLeftButton && receiver->isVisible()) {
                UIWidgetPtr clicked = receiver->recursiveGetChildByPos(event.mousePosition, false);
                // Taken before a disabled widget is dropped: a press on a disabled HTML widget
                // must still go the list way, where it passes an empty list and so clears the
                // earlier pressed widgets.
                const bool onHtml = clicked && clicked->isOnHtml();
                if (clicked && clicked->isDisabled())
                    clicked = nullptr;
                if (!onHtml)
                    updatePressedWidget(clicked, event.mousePosition, true);
                else
                    updatePressedWidgets(clicked ? widgetList : UIWidgetList(), event.mousePosition, true);
            }
            for (const UIWidgetPtr& widget : widgetList) {
                // Focus moves before the press is offered, so a widget that declines the press has
                // still been asked to take focus. The first one to accept ends the loop, and those
                // after it get neither.
                widget->focusUpward(Fw::MouseFocusReason);
                if (widget->onMousePress(event.mousePosition, event.mouseButton))
                    break;
            }
            break;
        }
        case Fw::MouseReleaseInputEvent: {
            bool accepted = false;
            // Releasing the left button ends a drag first. If the drag accepts the release, no
            // widget gets onMouseRelease, and the pressed widget is let go without a click.
            if (m_draggingWidget && event.mouseButton == Fw::MouseLeftButton)
                accepted = updateDraggingWidget(nullptr, event.mousePosition);
            if (!accepted) {
                m_mouseReceiver->propagateOnMouseEvent(event.mousePosition, widgetList, false);
                // The pressed widget is offered the release first, even when the mouse has left
                // it. With P pressed, a list of A, B, P becomes P, A, B, and a list of A, B also
                // becomes P, A, B.
                if (m_pressedWidget) {
                    const auto it = std::find(widgetList.begin(), widgetList.end(), m_pressedWidget);
                    if (it != widgetList.end())
                        widgetList.erase(it);
                    widgetList.insert(widgetList.begin(), m_pressedWidget);
                }
                for (const UIWidgetPtr& widget : widgetList)
                    if (widget->onMouseRelease(event.mousePosition, event.mouseButton))
                        break;
            }
            // Tested again because a release handler may have destroyed or replaced the pressed
            // widget. Other buttons leave it pressed.
            if (m_pressedWidget && event.mouseButton == Fw::MouseLeftButton) {
                if (!m_pressedWidget->isOnHtml())
                    updatePressedWidget(nullptr, event.mousePosition, !accepted);
                else
                    updatePressedWidgets({}, event.mousePosition, !accepted);
            }
            break;
        }
        case Fw::MouseMoveInputEvent: {
            // A drag starts only after the mouse has moved at least 4 units in a straight line
            // from the press, so a shaky click stays a click. An offset of (3, 2) gives about 3.6
            // and does nothing; (3, 3) gives about 4.2 and starts the drag. The start position
            // passed on is the one before this move.
            if (m_pressedWidget && m_pressedWidget->isDraggable() && m_draggingWidget != m_pressedWidget) {
                const Point d = event.mousePosition - m_pressedWidget->getLastClickPosition();
                const float distance = std::sqrt(static_cast<float>(d.x) * static_cast<float>(d.x) +
                                                 static_cast<float>(d.y) * static_cast<float>(d.y));
                if (distance >= 4.0f)
                    updateDraggingWidget(m_pressedWidget, event.mousePosition - event.mouseMoved);
            }

            // Hover is brought up to date at once, before the move is delivered, so move handlers
            // see the current hovered widget. The text update comes second because it reads
            // m_hoveredWidget.
            updateHoveredWidget(true);
            updateHoveredText(true);

            // A dragged widget has first claim on the move, otherwise the pressed one has. When it
            // declines, the move goes on to the widgets under the mouse, where the same widget may
            // be offered it again.
            if (m_draggingWidget) {
                if (m_draggingWidget->onDragMove(event.mousePosition, event.mouseMoved))
                    break;
            } else if (m_pressedWidget) {
                if (m_pressedWidget->onMouseMove(event.mousePosition, event.mouseMoved))
                    break;
            }
            m_mouseReceiver->propagateOnMouseMove(event.mousePosition, event.mouseMoved, widgetList);
            for (const UIWidgetPtr& widget : widgetList)
                if (widget->onMouseMove(event.mousePosition, event.mouseMoved))
                    break;
            break;
        }
        case Fw::MouseWheelInputEvent:
            // The wheel is sent from the root and not from m_mouseReceiver, so a widget that holds
            // the mouse does not confine scrolling.
            m_rootWidget->propagateOnMouseEvent(event.mousePosition, widgetList, false);
            for (const UIWidgetPtr& widget : widgetList)
                if (widget->onMouseWheel(event.mousePosition, event.wheelDirection))
                    break;
            break;
        default: break;
    }
}

void UIManager::updatePressedWidget(const UIWidgetPtr& newPressedWidget, const Point& clickedPos, bool fireClicks)
{
    // The member is replaced before onClick runs, so a handler that asks for the pressed widget
    // sees the new one, and the local copy keeps the old one alive through its own click. A click
    // needs an enabled widget with the position still inside its rectangle: pressing and then
    // releasing outside gives none.
    const UIWidgetPtr oldPressed = m_pressedWidget;
    m_pressedWidget = newPressedWidget;

    if (fireClicks && oldPressed && oldPressed->isEnabled() && insideEdges(oldPressed->getRect(), clickedPos))
        oldPressed->onClick(clickedPos);

    if (newPressedWidget)
        newPressedWidget->updateState(Fw::PressedState);
    if (oldPressed)
        oldPressed->updateState(Fw::PressedState);
}

void UIManager::updatePressedWidgets(const UIWidgetList& widgets, const Point& clickedPos, bool fireClicks)
{
    // The old list is moved out before the new one is copied in, so callers must not pass
    // m_pressedWidgets itself.
    const UIWidgetList old = std::move(m_pressedWidgets);
    m_pressedWidgets = widgets;
    // The front of the list also stands in as the single pressed widget, which is what the
    // release, move and drag code looks at. An empty list clears both.
    m_pressedWidget = widgets.empty() ? nullptr : widgets.front();

    for (const UIWidgetPtr& widget : widgets)
        if (!widget->isDisabled())
            widget->updateState(Fw::PressedState, true);

    // The old widgets are released from last to first. The click comes before the pressed state is
    // removed, and a disabled widget loses the state without being clicked.
    for (auto it = old.rbegin(); it != old.rend(); ++it) {
        const UIWidgetPtr& widget = *it;
        if (fireClicks && !widget->isDisabled() && insideEdges(widget->getRect(), clickedPos))
            widget->onClick(clickedPos);
        widget->updateState(Fw::PressedState, false);
    }
}

// Ends the current drag, if there is one, and then tries to start the given one; null only ends.
// The result is what the old widget's onDragLeave answered, or true when a new drag began.
bool UIManager::updateDraggingWidget(const UIWidgetPtr& draggingWidget, const Point& clickedPos)
{
    bool accepted = false;
    // The member is cleared before any callback, so a handler that ends up here again finds no
    // drag and cannot finish the same one twice.
    const UIWidgetPtr oldDragging = std::move(m_draggingWidget);
    m_draggingWidget = nullptr;

    if (oldDragging) {
        UIWidgetPtr droppedWidget;
        // A null position means there is no drop: the search is skipped and onDragLeave gets a
        // null target. Otherwise the first widget under the position that accepts onDrop becomes
        // the target and the rest are not asked.
        if (!clickedPos.isNull() && m_rootWidget) {
            for (const UIWidgetPtr& candidate : m_rootWidget->recursiveGetChildrenByPos(clickedPos))
                if (candidate->onDrop(oldDragging, clickedPos)) {
                    droppedWidget = candidate;
                    break;
                }
        }
        accepted = oldDragging->onDragLeave(droppedWidget, clickedPos);
        oldDragging->updateState(Fw::DraggingState);
    }

    // The widget may refuse in onDragEnter; then no drag is running and its state is not
    // refreshed.
    if (draggingWidget && draggingWidget->onDragEnter(clickedPos)) {
        m_draggingWidget = draggingWidget;
        draggingWidget->updateState(Fw::DraggingState);
        accepted = true;
    }
    return accepted;
}

void UIManager::updateHoveredWidget(bool now)
{
    // Deferred requests collapse into one: if twenty widgets appear before the deferred event
    // runs, the first request queues it and the other nineteen return here. An immediate request
    // is not held back by a queued one.
    if (m_hoverUpdateScheduled && !now)
        return;
    if (now) {
        runHoveredWidgetUpdate();
        return;
    }
    m_hoverUpdateScheduled = true;
    g_dispatcher.deferEvent([this] { runHoveredWidgetUpdate(); });
}

void UIManager::runHoveredWidgetUpdate()
{
    if (!m_rootWidget)
        return;
    m_hoverUpdateScheduled = false;

    const Point mousePos = getMousePosition();
    UIWidgetPtr hovered = m_rootWidget->recursiveGetChildByPos(mousePos, false);

    // Over a widget built from HTML every enabled widget under the mouse is hovered. Leaving
    // for a widget that is not HTML unhovers them all (the list is not left standing).
    const bool onHtml = hovered && hovered->isOnHtml();
    if (onHtml || !m_hoveredWidgets.empty()) {
        UIWidgetList widgets;
        if (onHtml)
            m_mouseReceiver->propagateOnMouseEvent(mousePos, widgets, false);
        // Only the differences are reported. If the list was A, B and is now B, C, then A is left,
        // C is entered and B hears nothing. Leaving runs in reverse order and comes before
        // entering; the member is replaced last because both loops compare against it.
        for (auto it = m_hoveredWidgets.rbegin(); it != m_hoveredWidgets.rend(); ++it)
            if (!contains(widgets, *it)) {
                (*it)->updateState(Fw::HoverState, false);
                (*it)->onHoverChange(false);
            }
        for (const UIWidgetPtr& widget : widgets)
            if (!widget->isDisabled() && !contains(m_hoveredWidgets, widget)) {
                widget->updateState(Fw::HoverState, true);
                widget->onHoverChange(true);
            }
        m_hoveredWidgets = std::move(widgets);
    }

    // Done after the HTML test above: a disabled HTML widget still brings the widgets behind it
    // into the list, but it does not become the single hovered widget.
    if (hovered && hovered->isDisabled())
        hovered = nullptr;

    if (hovered == m_hoveredWidget)
        return;

    // The member changes before the callbacks, so a handler already sees the new hovered widget
    // while the local copy keeps the old one alive.
    const UIWidgetPtr oldHovered = m_hoveredWidget;
    m_hoveredWidget = hovered;
    // HTML widgets took their hover from the list above: one still under the mouse keeps it,
    // and a new one already has it.
    if (oldHovered) {
        if (!oldHovered->isOnHtml() || !contains(m_hoveredWidgets, oldHovered)) {
            oldHovered->updateState(Fw::HoverState, false);
            oldHovered->onHoverChange(false);
        }
        // Hovered text belongs to the widget being left, so its end is reported there. Clearing it
        // lets the next widget start from empty and not be compared with foreign text.
        if (oldHovered->hasEventListener(Fw::TextHoverEvent) && !m_hoveredText.empty()) {
            oldHovered->onTextHoverChange(m_hoveredText, false);
            m_hoveredText.clear();
        }
    }
    if (hovered && !hovered->isOnHtml()) {
        hovered->updateState(Fw::HoverState, true);
        hovered->onHoverChange(true);
    }
}

void UIManager::updateHoveredText(bool now)
{
    if (m_hoverTextUpdateScheduled && !now)
        return;
    if (!m_hoveredWidget)
        return;
    if (now) {
        runHoveredTextUpdate();
        return;
    }
    m_hoverTextUpdateScheduled = true;
    g_dispatcher.deferEvent([this] { runHoveredTextUpdate(); });
}

void UIManager::runHoveredTextUpdate()
{
    if (!m_rootWidget || !m_hoveredWidget)
        return;
    m_hoverTextUpdateScheduled = false;
    if (!m_hoveredWidget->hasEventListener(Fw::TextHoverEvent))
        return;

    std::string text = m_hoveredWidget->getTextByPos(getMousePosition());
    if (text == m_hoveredText)
        return;
    // The new text is stored before the callbacks, and the old one is then reported as left before
    // the new one is reported as entered. Going from 'north' to no text gives one call; going from
    // 'north' to 'south' gives two.
    const std::string oldText = std::move(m_hoveredText);
    m_hoveredText = std::move(text);
    // The copy makes both callbacks reach the same widget even if the first one changes the hover.
    const UIWidgetPtr widget = m_hoveredWidget;
    if (!oldText.empty())
        widget->onTextHoverChange(oldText, false);
    if (!m_hoveredText.empty())
        widget->onTextHoverChange(m_hoveredText, true);
}

void UIManager::onWidgetAppear(const UIWidgetPtr& widget)
{
    // Only a widget whose rectangle holds the mouse can change what is hovered, so the others cost
    // one comparison. The update is deferred, which lets many changes to the tree share one
    // search.
    if (insideEdges(widget->getRect(), getMousePosition())) {
        updateHoveredWidget(false);
        updateHoveredText(false);
    }
}

// The same rectangle test serves here: what lay behind the vanished widget may now be hovered.
void UIManager::onWidgetDisappear(const UIWidgetPtr& widget) { onWidgetAppear(widget); }

void UIManager::onWidgetDestroy(const UIWidgetPtr& widget)
{
    StatsTimer timer;
    // The description is built only while statistics are being recorded, which spares the string
    // work when many widgets are destroyed.
    if (!g_stats.isPaused()) {
        std::string description = widget->getId();
        if (const UIWidgetPtr parent = widget->getParent())
            description += " (" + parent->getId() + ")";
        timer.start(1, "UIManager::onWidgetDestroy", std::move(description));
    }

    // Each role the widget holds is given up here, since the members are strong references and
    // would keep it alive.
    if (widget == m_keyboardReceiver)
        resetKeyboardReceiver();
    if (widget == m_mouseReceiver)
        resetMouseReceiver();

    if (widget == m_hoveredWidget) {
        updateHoveredWidget(false);
        updateHoveredText(false);
    }
    // A widget that goes away is released, not clicked.
    if (widget == m_pressedWidget)
        updatePressedWidget(nullptr, Point(), false);
    if (widget == m_draggingWidget)
        updateDraggingWidget(nullptr, Point());
    // HTML widgets can also stand in the two lists, anywhere and not just at the front, so they
    // are taken out of those separately.
    if (widget->isOnHtml()) {
        eraseAll(m_pressedWidgets, widget);
        eraseAll(m_hoveredWidgets, widget);
    }

    if (g_modules.isAutoReloadEnabled() && m_rootWidget && widget != m_rootWidget) {
        // The list holds the widget strongly until the check, so that its remaining references can
        // be counted. One pending event serves every widget destroyed before it fires.
        m_destroyedWidgets.push_back(widget);
        if (!m_checkEvent || m_checkEvent->isExecuted())
            scheduleLeakCheck();
    }
}

// After the batch's destructions: two garbage collections, then every widget that something
// besides the check still holds is reported once.
void UIManager::scheduleLeakCheck()
{
    m_checkEvent = g_dispatcher.scheduleEvent(
        [this] {
            g_lua.collectGarbage();
            // The batch is taken out of the member, so widgets destroyed from now on start a new
            // batch with its own check. The second collection runs in a later event, after other
            // queued work had a chance to let go of its references.
            UIWidgetList batch = std::move(m_destroyedWidgets);
            m_destroyedWidgets.clear();
            g_dispatcher.scheduleEvent(
                [batch = std::move(batch)]() mutable {
                    g_lua.collectGarbage();
                    for (UIWidgetPtr& widget : batch) {
                        // The batch itself holds one reference, so it is subtracted: a count of 3
                        // is reported as 2, and a count of 1 is not reported.
                        const long count = widget.use_count();
                        if (count > 1)
                            g_logger.warning("Widget '{}' destroyed but still have {} reference(s) left",
                                             widget->getId(), count - 1);
                    }
                },
                1);
        },
        1000);
}

// ---------------------------------------------------------------------------------------------
// styles

void UIManager::clearStyles()
{
    m_styles.clear();
    m_variables.clear();
}

// Imports the style declarations of a file and, if asked, those of its device and OS variants. An
// error stops the file at that declaration: the styles before it stay registered, its globals are
// not taken, no variant is tried and the result is false. A variant that fails is logged but does
// not change the result.
bool UIManager::importStyle(const std::string& fileName, bool checkDeviceStyles)
{
    const std::string path = g_resources.guessFilePath(fileName, "luui");
    try {
        const LUMLDocumentPtr doc = parseLayoutFile(path, m_variables);
        for (const LUMLNodePtr& node : doc->children()) {
            const std::string& tag = node->tag();
            if (tag.empty() || tag[0] == '&')
                continue;
            // Nodes without a base are passed over here, whereas loadFromDocument takes such a
            // node as the main widget.
            if (tag.find('<') != std::string::npos)
                importStyleFromLUML(node);
        }
        // Globals are merged after the whole file is read, and later files are parsed with them; a
        // repeated name takes the newest value.
        for (const auto& [name, value] : doc->globals())
            m_variables[name] = value;
    } catch (const std::exception& e) {
        g_logger.error("Failed to import UI styles from '{}': {}", path, e.what());
        return false;
    }

    // The OS variant comes second, so its styles replace those of the device variant with the same
    // name, except where a unique style is already registered.
    if (checkDeviceStyles) {
        const std::string device = g_platform.getDeviceShortName();
        if (!device.empty())
            importVariant(fileName, device, true);
        const std::string os = g_platform.getOsShortName();
        if (!os.empty())
            importVariant(fileName, os, false);
    }
    return true;
}

// The variant of a style file: "<dir>/<name>.<file without extension>". A missing variant is
// normal (most files have none); one that exists and fails is an error.
void UIManager::importVariant(const std::string& file, const std::string& variant, bool /*device*/)
{
    // For 'styles/buttons.luui' and the variant 'mobile', dir is 'styles/', rest becomes 'buttons'
    // and the name is 'styles/mobile.buttons'. The extension is looked for only after the last
    // slash, so a dot in a directory name does no harm.
    const size_t slash = file.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
    std::string rest = slash == std::string::npos ? file : file.substr(slash + 1);
    if (const size_t dot = rest.rfind('.'); dot != std::string::npos)
        rest = rest.substr(0, dot);
    const std::string name = dir + variant + "." + rest;
    const std::string path = g_resources.guessFilePath(name, "luui");
    if (!g_resources.fileExists(path)) {
        g_logger.debug("no style variant '{}'", path);
        return;
    }
    // Passing false stops the variant from looking for variants of its own.
    importStyle(name, false);
}

void UIManager::importStyleFromLUML(const LUMLNodePtr& styleNode)
{
    // 'Button < UIButton' splits into two parts, which are then trimmed. 'A < B < C' gives three
    // and is refused.
    const std::vector<std::string> split = stdext::split(styleNode->tag(), "<");
    if (split.size() != 2)
        throw LUMLException(*styleNode, "not a valid style declaration");

    std::string name = split[0];
    std::string base = split[1];
    stdext::trim(name);
    stdext::trim(base);

    bool unique = false;
    // A leading '#' marks the style as unique: '#Button < UIButton' registers 'Button' and carries
    // a __unique child along in the merge.
    if (!name.empty() && name[0] == '#') {
        name = name.substr(1);
        unique = true;
        styleNode->setTag(name);
        styleNode->addChild(LUMLNode::create("__unique", "true"));
    }

    // A unique style cannot be replaced by an ordinary declaration of the same name, which is
    // dropped without a message. Another unique declaration does replace it.
    if (const auto it = m_styles.find(name); it != m_styles.end()) {
        const LUMLNodePtr uniqueNode = it->second->get("__unique");
        if (uniqueNode && uniqueNode->value<bool>() && !unique)
            return;
    }

    const LUMLNodePtr baseStyle = getStyle(base);
    if (!baseStyle)
        throw stdext::exception(fmt::format("base style '{}', is not defined", base));

    // The clone keeps the merge from changing the base. It also fixes the result: redefining the
    // base later does not reach styles already derived from it.
    const LUMLNodePtr style = baseStyle->clone();
    style->merge(*styleNode);
    style->setTag(name);
    m_styles[name] = style;
    // The same node is stored under a second, lower-case key, so 'button' finds 'Button'. Names
    // that differ only in case share that key, and the last one registered holds it.
    m_styles[lowered(name)] = style;
}

// Finds a registered style, or makes one on first use for a name that starts with 'UI', with the
// name itself as its class. This gives derivation its starting point: 'Button < UIButton' needs no
// declaration of UIButton. The prefix test is case-sensitive, so 'uibutton' is found only once
// 'UIButton' has been registered. Any other unknown name gives null.
LUMLNodePtr UIManager::getStyle(std::string_view styleName)
{
    if (const auto it = m_styles.find(absl::string_view(styleName.data(), styleName.size())); it != m_styles.end())
        return it->second;

    if (styleName.size() >= 2 && styleName.substr(0, 2) == "UI") {
        const LUMLNodePtr node = LUMLNode::create(styleName);
        node->addChild(LUMLNode::create("__class", styleName));
        m_styles[std::string(styleName)] = node;
        m_styles[lowered(styleName)] = node;
        return node;
    }
    return nullptr;
}

std::string UIManager::getStyleName(std::string_view styleName)
{
    // The name comes from the node's tag, so looking up 'button' gives the spelling used in the
    // declaration. An unknown style gives an empty string.
    const LUMLNodePtr style = getStyle(styleName);
    return style ? style->tag() : std::string();
}

std::string UIManager::getStyleClass(std::string_view styleName)
{
    const LUMLNodePtr style = getStyle(styleName);
    if (!style)
        return {};
    // Derived styles get __class from their base through the clone, so the class is found however
    // long the chain is.
    const LUMLNodePtr cls = style->get("__class");
    return cls ? cls->value() : std::string();
}

// Registers the document's declarations and finds its one main widget node.
UIWidgetPtr UIManager::loadFromDocument(const LUMLDocumentPtr& doc, LUMLNodePtr& mainNode)
{
    // The main node is only recorded here and its widget is made later by the caller, so the main
    // widget may use styles declared below it in the file.
    for (const LUMLNodePtr& node : doc->children()) {
        const std::string& tag = node->tag();
        if (!tag.empty() && tag[0] == '&')
            continue;
        if (tag.find('<') != std::string::npos) {
            importStyleFromLUML(node);
        } else {
            // The caller must pass an empty mainNode, since one that is already set counts as a
            // second main widget. The node is handed back through this parameter; the return value
            // is null in every case.
            if (mainNode)
                throw stdext::exception("cannot have multiple main widgets in luui files");
            mainNode = node;
        }
    }
    for (const auto& [name, value] : doc->globals())
        m_variables[name] = value;
    return nullptr;
}

void UIManager::loadVariant(const std::string& file, const std::string& variant, bool device, LUMLNodePtr& mainNode)
{
    // Here the variant follows the name: 'game/bag.luui' with 'mobile' gives 'game/bag.mobile',
    // while importVariant puts it in front. The dot must come after the last slash, so 'ui.v2/bag'
    // stays whole.
    std::string base = file;
    const size_t slash = file.rfind('/');
    if (const size_t dot = file.rfind('.'); dot != std::string::npos && (slash == std::string::npos || dot > slash))
        base = file.substr(0, dot);
    const std::string path = g_resources.guessFilePath(base + "." + variant, "luui");
    if (!g_resources.fileExists(path)) {
        g_logger.debug("No {} ui found for '{}'", device ? "device" : "os", file);
        return;
    }
    try {
        const LUMLDocumentPtr doc = parseLayoutFile(path, m_variables);
        // A separate node is needed because loadFromDocument throws when it is given one that is
        // already set, as the base file's would be.
        LUMLNodePtr variantMain;
        loadFromDocument(doc, variantMain);
        if (device)
            g_logger.info("Found device style '{}' for '{}'", variant, file);
        else
            g_logger.info("Found os style '{}' for '{}'", variant, file);
        // A variant's main node replaces the earlier one completely, with no merging. A variant
        // that only declares styles keeps the base layout and restyles it.
        if (variantMain)
            mainNode = variantMain;
    } catch (const std::exception& e) {
        if (device)
            g_logger.error("No device ui found for '{}', reason: '{}'", file, e.what());
        else
            g_logger.error("No os ui found for '{}', reason: '{}'", file, e.what());
    }
}

// Loads a layout file and creates its main widget under parent. Styles are registered even if no
// widget follows. The OS variant is read after the device variant, so its main node wins if both
// have one. Every std::exception ends here as a log entry and a null result, but an error inside a
// variant is caught in loadVariant and the layout still loads.
UIWidgetPtr UIManager::loadUI(const std::string& file, const UIWidgetPtr& parent)
{
    try {
        const std::string path = g_resources.guessFilePath(file, "luui");
        const LUMLDocumentPtr doc = parseLayoutFile(path, m_variables);
        LUMLNodePtr mainNode;
        loadFromDocument(doc, mainNode);

        const std::string device = g_platform.getDeviceShortName();
        if (!device.empty())
            loadVariant(file, device, true, mainNode);
        const std::string os = g_platform.getOsShortName();
        if (!os.empty())
            loadVariant(file, os, false, mainNode);

        if (!mainNode) {
            g_logger.debug("Failed to load a widget from '{}'", file);
            return nullptr;
        }
        return createWidgetFromLUML(mainNode, parent);
    } catch (const std::exception& e) {
        g_logger.error("Failed to load UI from '{}': {}", file, e.what());
        return nullptr;
    }
}

// Works like loadUI but looks for no variants, because there is no file name to derive them from.
// Text that holds only styles registers them and returns null.
UIWidgetPtr UIManager::loadUIFromString(const std::string& data, const UIWidgetPtr& parent)
{
    try {
        const LUMLDocumentPtr doc = LUMLDocument::parseString(data, "(string)", m_variables);
        LUMLNodePtr mainNode;
        loadFromDocument(doc, mainNode);
        if (!mainNode)
            return nullptr;
        return createWidgetFromLUML(mainNode, parent);
    } catch (const std::exception& e) {
        g_logger.error("Failed to load UI from string: {}", e.what());
        return nullptr;
    }
}

UIWidgetPtr UIManager::displayUI(const std::string& file) { return loadUI(file, m_rootWidget); }

void UIManager::applyStyleVariables(const LUMLNodePtr& styleNode)
{
    if (styleNode)
        luml::applyVariables(*styleNode, m_variables);
}

// Creates a widget from a style name alone. Errors are logged and give null, unlike
// createWidgetFromLUML, which lets them reach its caller.
UIWidgetPtr UIManager::createWidget(std::string_view styleName, const UIWidgetPtr& parent)
{
    try {
        return createWidgetOfStyle(styleName, nullptr, parent);
    } catch (const std::exception& e) {
        g_logger.error("Failed to create widget from style '{}': {}", styleName, e.what());
        return nullptr;
    }
}

UIWidgetPtr UIManager::createWidgetFromLUML(const LUMLNodePtr& widgetNode, const UIWidgetPtr& parent)
{
    if (!widgetNode)
        throw stdext::exception("no widget node given");
    // The node's tag doubles as the style name: a child declared as 'Button' is built from the
    // style 'Button', with the node's own attributes merged over it.
    return createWidgetOfStyle(widgetNode->tag(), widgetNode.get(), parent);
}

// Builds one widget and, through createWidgetFromLUML, everything declared below it. The order is
// fixed: create the object, attach it to the parent, onCreate, apply the style, make the children,
// onSetup. It throws on failure, and the exception passes through all the outer levels of the
// recursion.
UIWidgetPtr UIManager::createWidgetOfStyle(std::string_view styleName, const LUMLNode* widgetNode,
                                           const UIWidgetPtr& parent)
{
    // Every widget repeats the child declarations of its style, so a style that holds itself
    // has no end; no real tree comes near this depth.
    if (m_creationDepth >= kMaxWidgetDepth)
        throw stdext::exception(fmt::format("widgets nest deeper than {} at '{}' (a style that holds itself?)",
                                            kMaxWidgetDepth, styleName));
    // Only an outermost creation clears the set of reported anchors, so one warning covers all
    // repeats within a single tree.
    if (m_creationDepth == 0)
        m_reportedAnchors.clear();
    struct DepthScope
    {
        int& depth;
        explicit DepthScope(int& d) : depth(d) { ++depth; }
        // The destructor lowers the depth on exceptions as well; otherwise each failed creation
        // would bring later ones closer to the limit.
        ~DepthScope() { --depth; }
    } depthScope(m_creationDepth);
    const LUMLNodePtr style = getStyle(styleName);
    if (!style)
        throw stdext::exception(fmt::format("'{}' is not a defined style", styleName));

    // The registered style is shared by all widgets that use it, and the code below merges into
    // this node and removes children from it, so it has to work on a copy.
    const LUMLNodePtr styleNode = style->clone();
    if (widgetNode) {
        styleNode->merge(*widgetNode);
    } else {
        // What merging a bare declaration does: its tag and its (empty) source are taken.
        if (styleNode->tag() != styleName)
            styleNode->setTag(styleName);
        styleNode->setSource({});
    }

    const std::string widgetType = styleNode->at("__class")->value();

    // The widget comes from the create function of the Lua global named by __class, so that class
    // must be loaded before the style is used.
    const UIWidgetPtr widget = g_lua.callGlobalField<UIWidgetPtr>(widgetType, "create");
    if (!widget)
        throw stdext::exception(fmt::format("unable to create widget of type '{}'", widgetType));

    // A pending HTML insertion position of the parent places this one widget and is used up.
    if (parent && parent->getHtmlInsertIndex() >= 0) {
        const int32_t index = parent->getHtmlInsertIndex();
        // The position is reset before the insertion, so a widget created from within insertChild
        // is appended and does not reuse the index.
        parent->setHtmlInsertIndex(-1);
        parent->insertChild(index, widget);
    } else if (parent)
        parent->addChild(widget);

    // onCreate runs when the widget already has its parent but no style or declared children yet.
    widget->callField("onCreate");
    widget->setStyleFromNode(styleNode);

    // Each child declaration leaves the style node once its widget is made, so the node the
    // widget keeps holds only attributes. They leave together when the children are done (or
    // one fails; the failed one stays): one at a time, every removal moved all the later
    // declarations, and a layout of a long list took quadratic time.
    // Most styles declare no child (an element of a page never does): then no list is made.
    const StyleChildren declared = styleChildren(*styleNode);
    LUMLNodeList made;
    // Room is reserved for every child that will be made, so push_back does not have to reallocate
    // between creations.
    made.reserve(static_cast<size_t>(
        std::count_if(declared.begin(), declared.end(), [](const LUMLNodePtr& c) { return !c->isUnique(); })));
    struct Removal
    {
        const LUMLNodePtr& node;
        LUMLNodeList& made;
        // This runs on return and on an exception alike. The object is declared after the two
        // locals it refers to, so it is destroyed before them.
        ~Removal() { node->removeChildren(made); }
    } removal{styleNode, made};
    for (const LUMLNodePtr& childNode : declared) {
        // Unique nodes are the widget's attributes: they make no child and stay in the style node.
        if (childNode->isUnique())
            continue;
        createWidgetFromLUML(childNode, widget);
        made.push_back(childNode);
    }

    // Each child ran its own onSetup inside the loop, so a parent's onSetup finds its declared
    // children complete.
    widget->callField("onSetup");
    // Checked after onSetup, so siblings or ids added there still count.
    reportAnchorsToNoSibling(*widget);
    return widget;
}

void UIManager::reportAnchorsToNoSibling(const UIWidget& parent)
{
    // The layout passes such an anchor over in silence, pass after pass: it is reported once,
    // where the file names it, when the widgets its file declares are all made.
    for (const UIWidgetPtr& child : parent.getChildren()) {
        const LUMLNodePtr style = child->getStyle();
        if (!style)
            continue;
        for (const LUMLNodePtr& node : styleChildren(*style)) {
            const std::string_view tag = node->tag();
            if (!tag.starts_with("anchors."))
                continue;
            const std::string_view key = tag.substr(std::string_view("anchors.").size());
            const std::string& value = node->rawValue();
            std::string id = value;
            // For 'anchors.left: title.right' the key is 'left' and the id is 'title'. The keys
            // fill and centerIn name a widget without an edge, so for 'anchors.fill: panel' the
            // whole value is the id.
            if (key != "fill" && key != "centerIn") {
                const std::vector<std::string> parts = stdext::split(value, ".");
                if (parts.size() != 2)
                    continue; // refused with its own error when the style was applied
                id = parts[0];
            }
            // The four words are relations and not ids, so they are not looked up among the
            // children.
            if (id == "parent" || id == "prev" || id == "next" || id == "none" || parent.getChildById(id))
                continue;
            const std::string source = node->source();
            // The key joins source, tag and value. A row style used fifty times in one tree with
            // the same bad anchor is therefore reported for the first row only, because insert
            // returns false for the others.
            if (!m_reportedAnchors.insert(source + "\n" + std::string(tag) + "\n" + value).second)
                continue;
            g_logger.warning("{}: anchor '{}: {}' of widget '{}' hooks nothing: no sibling has the id '{}'",
                             source.empty() ? "(no file)" : source, tag, value, child->getId(), id);
        }
    }
}

#pragma once

// UIManager (g_ui): owner of the widget tree under the root widget, router of the window's
// keyboard and mouse input, tracker of the hovered, pressed and dragged widgets, keeper of the
// widget styles and loader of layout files. Thread: the logic-and-draw (Lua) thread; render()
// runs inside the foreground drawing task while that thread waits.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include "app/runtime/scheduledevent.h"
#include "graphics/declarations.h"
#include "luml/lumldocument.h"
#include "platform/window/inputevent.h"
#include "ui/declarations.h"
#include "util/geometry.h"

class UIManager
{
public:
    UIManager();
    ~UIManager();

    void init();
    void terminate();
    void render(DrawPoolType drawPane);
    void resize(const Size& size);
    void inputEvent(const InputEvent& event);

    void updatePressedWidget(const UIWidgetPtr& newPressedWidget, const Point& clickedPos = {}, bool fireClicks = true);
    void updatePressedWidgets(const UIWidgetList& widgets, const Point& clickedPos = {}, bool fireClicks = true);
    bool updateDraggingWidget(const UIWidgetPtr& draggingWidget, const Point& clickedPos = {});
    void updateHoveredWidget(bool now = false);
    void updateHoveredText(bool now = false);

    void onWidgetAppear(const UIWidgetPtr& widget);
    void onWidgetDisappear(const UIWidgetPtr& widget);
    void onWidgetDestroy(const UIWidgetPtr& widget);

    // ---- styles and layout files ----
    void clearStyles();
    bool importStyle(const std::string& fileName, bool checkDeviceStyles = true);
    void importStyleFromLUML(const LUMLNodePtr& styleNode);
    LUMLNodePtr getStyle(std::string_view styleName);
    std::string getStyleName(std::string_view styleName);
    std::string getStyleClass(std::string_view styleName);
    UIWidgetPtr loadUI(const std::string& file, const UIWidgetPtr& parent);
    UIWidgetPtr loadUIFromString(const std::string& data, const UIWidgetPtr& parent);
    UIWidgetPtr displayUI(const std::string& file);
    UIWidgetPtr createWidget(std::string_view styleName, const UIWidgetPtr& parent);
    // Throws when the tree nests deeper than kMaxWidgetDepth widgets: a style that holds a
    // widget of itself (directly or through other styles) would otherwise recurse until the
    // stack is gone.
    UIWidgetPtr createWidgetFromLUML(const LUMLNodePtr& widgetNode, const UIWidgetPtr& parent);
    static constexpr int kMaxWidgetDepth = 64;
    const LUMLVariableMap& getGlobalVariables() const { return m_variables; }
    // Resolves the LUML variables of a style node made in code against the global ones.
    void applyStyleVariables(const LUMLNodePtr& styleNode);

    // ---- receivers and tracked widgets ----
    void setMouseReceiver(const UIWidgetPtr& widget) { m_mouseReceiver = widget; }
    void setKeyboardReceiver(const UIWidgetPtr& widget) { m_keyboardReceiver = widget; }
    void resetMouseReceiver() { m_mouseReceiver = m_rootWidget; }
    void resetKeyboardReceiver() { m_keyboardReceiver = m_rootWidget; }
    const UIWidgetPtr& getMouseReceiver() const { return m_mouseReceiver; }
    const UIWidgetPtr& getKeyboardReceiver() const { return m_keyboardReceiver; }
    const UIWidgetPtr& getRootWidget() const { return m_rootWidget; }
    const UIWidgetPtr& getDraggingWidget() const { return m_draggingWidget; }
    const UIWidgetPtr& getHoveredWidget() const { return m_hoveredWidget; }
    const UIWidgetPtr& getPressedWidget() const { return m_pressedWidget; }
    const std::string& getHoveredText() const { return m_hoveredText; }
    void setDebugBoxesDrawing(bool enabled) { m_drawDebugBoxes = enabled; }
    bool isDrawingDebugBoxes() const { return m_drawDebugBoxes; }
    bool isMouseGrabbed() const { return m_mouseReceiver != m_rootWidget; }
    bool isKeyboardGrabbed() const { return m_keyboardReceiver != m_rootWidget; }

    // The window's mouse position. The application installs the window as the source; until
    // then the position of the last mouse event routed here is used.
    Point getMousePosition() const { return m_mousePositionSource ? m_mousePositionSource() : m_lastMousePosition; }
    void setMousePositionSource(std::function<Point()> source) { m_mousePositionSource = std::move(source); }

private:
    // The widget of style `styleName` laid over by the declaration `widgetNode`, or by a bare
    // declaration of that style when it is null (createWidget makes no node for it).
    UIWidgetPtr createWidgetOfStyle(std::string_view styleName, const LUMLNode* widgetNode, const UIWidgetPtr& parent);
    // Warns of each anchor key of the parent's children that names an id no child of the
    // parent has, with the key's file and line.
    void reportAnchorsToNoSibling(const UIWidget& parent);
    void runHoveredWidgetUpdate();
    void runHoveredTextUpdate();
    void importVariant(const std::string& file, const std::string& variant, bool device);
    void loadVariant(const std::string& file, const std::string& variant, bool device, LUMLNodePtr& mainNode);
    UIWidgetPtr loadFromDocument(const LUMLDocumentPtr& doc, LUMLNodePtr& mainNode);
    void scheduleLeakCheck();

    UIWidgetPtr m_rootWidget;
    UIWidgetPtr m_mouseReceiver;
    UIWidgetPtr m_keyboardReceiver;
    UIWidgetPtr m_draggingWidget;
    UIWidgetPtr m_hoveredWidget;
    UIWidgetPtr m_pressedWidget;
    UIWidgetList m_hoveredWidgets;
    UIWidgetList m_pressedWidgets;
    bool m_hoverUpdateScheduled = false;
    bool m_drawDebugBoxes = false;
    bool m_hoverTextUpdateScheduled = false;
    absl::flat_hash_map<std::string, LUMLNodePtr> m_styles;
    LUMLVariableMap m_variables;
    std::string m_hoveredText;
    UIWidgetList m_destroyedWidgets;
    ScheduledEventPtr m_checkEvent;
    int m_creationDepth = 0; // widgets of createWidgetFromLUML under way
    // Sources of the anchor keys reported as hooking nothing while the outermost creation
    // runs: a style used by many widgets is reported once per load.
    absl::flat_hash_set<std::string> m_reportedAnchors;

    Point m_lastMousePosition;
    std::function<Point()> m_mousePositionSource;
    std::unique_ptr<class UIWidgetInspector> m_inspector;
};

extern UIManager g_ui;

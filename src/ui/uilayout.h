#pragma once

// UILayout: base of the layouts that place a widget's children. It owns the update protocol
// every layout shares: an immediate pass, one deferred pass per poll, nested disabling and no
// re-entrant pass. Thread: the logic (Lua) thread.
//
// The layout and its parent widget hold each other strongly; the widget breaks the cycle when
// it replaces its layout or is destroyed.

#include <cstdint>

#include "lua/luaobject.h"
#include "luml/lumlnode.h"
#include "ui/declarations.h"

class UILayout : public LuaObject
{
public:
    explicit UILayout(UIWidgetPtr parentWidget) : m_parentWidget(std::move(parentWidget)) {}

    void update();
    void updateLater();
    void disableUpdates();
    void enableUpdates();
    bool isUpdateDisabled() const { return m_updateDisabled != 0; }
    bool isUpdating() const { return m_updating; }
    void setParent(UIWidgetPtr parentWidget) { m_parentWidget = std::move(parentWidget); }
    UIWidgetPtr getParentWidget() const { return m_parentWidget; }

    virtual void applyStyle(const LUMLNodePtr& /*styleNode*/) {}
    virtual void addWidget(const UIWidgetPtr& /*widget*/) {}
    virtual void removeWidget(const UIWidgetPtr& /*widget*/) {}
    virtual bool isUIAnchorLayout() const { return false; }
    virtual bool isUIBoxLayout() const { return false; }
    virtual bool isUIHorizontalLayout() const { return false; }
    virtual bool isUIVerticalLayout() const { return false; }
    virtual bool isUIGridLayout() const { return false; }

    // Whether a pass of this layout sets the child's height (vertical) or width itself, so a
    // size the child takes on that axis is undone by the next pass.
    virtual bool fixesChildSize(const UIWidgetPtr& /*child*/, bool /*vertical*/) const { return false; }

protected:
    // Places the children; true when a child's rectangle changed.
    virtual bool internalUpdate() { return false; }

    // Fit-children: queues the resize of the parent's height (vertical) or width to `needed`
    // at the end of the poll; the last pass of the poll gives the size. Nothing is queued when the size already fits, or when the
    // parent's own parent lays it out with that dimension fixed: that layout wins, instead of
    // the two resizing the parent back and forth at every poll.
    void fitParent(const UIWidgetPtr& parent, int needed, bool vertical);

    uint8_t m_updateDisabled = 0;
    bool m_updating = false;
    bool m_updateScheduled = false;
    bool m_fitScheduled = false;
    int m_fitSize = 0;
    UIWidgetPtr m_parentWidget;
};

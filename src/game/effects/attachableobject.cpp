#include "game/effects/attachableobject.h"

#include <algorithm>

#include "app/runtime/eventdispatcher.h"
#include "core/logging/logger.h"
#include "game/map/map.h"
#include "game/view/appview.h"
#include "ui/uiwidget.h"
#include "util/thread.h"

struct AttachableObject::Data
{
    // ---- attached widgets: each at most once, in attach order; never copied ----
    std::vector<UIWidgetPtr> widgets;

    // The lists of a copy: effects and particles shared by value, widgets left out.
    std::unique_ptr<Data> cloneWithoutWidgets() const { return std::make_unique<Data>(); }
};

AttachableObject::AttachableObject() = default;

AttachableObject::AttachableObject(const AttachableObject& other)
    : LuaObject(other), m_data(other.m_data ? other.m_data->cloneWithoutWidgets() : nullptr)
{}

AttachableObject::~AttachableObject()
{
    releaseAttachedWidgets();
}

// ---- attached widgets ----

namespace {

const std::vector<UIWidgetPtr> kNoWidgets;
const std::string kWidgetDestroyCallback = "attached-widget-destroy";

// Takes the widgets off the map (which destroys them) without telling anyone.
void releaseWidgets(const std::vector<UIWidgetPtr>& widgets)
{
    for (const UIWidgetPtr& widget : widgets) {
        widget->removeDestroyCallback(kWidgetDestroyCallback);
        g_map.removeAttachedWidgetFromObject(widget);
    }
}

} // namespace

const std::vector<UIWidgetPtr>& AttachableObject::getAttachedWidgets() const
{
    return m_data ? m_data->widgets : kNoWidgets;
}

bool AttachableObject::isWidgetAttached(const UIWidgetPtr& widget) const
{
    if (!widget || !m_data)
        return false;
    const auto& widgets = m_data->widgets;
    return std::find(widgets.begin(), widgets.end(), widget) != widgets.end();
}

UIWidgetPtr AttachableObject::getAttachedWidgetById(const std::string& id) const
{
    for (const UIWidgetPtr& widget : getAttachedWidgets()) {
        if (widget->getId() == id)
            return widget;
    }
    return nullptr;
}

void AttachableObject::attachWidget(const UIWidgetPtr& widget)
{
    if (!widget || widget->isDestroyed() || isWidgetAttached(widget))
        return;
    if (g_map.isWidgetAttached(widget)) {
        g_logger.error("Failed to attach widget {}, this widget is already attached to map.", widget->getId());
        return;
    }
    widget->setDraggable(false);
    widget->setParent(g_appView.getGameMapWidget());
    if (!m_data)
        m_data = std::make_unique<Data>();
    m_data->widgets.push_back(widget);
    const LuaObjectPtr self = asLuaObject();
    g_map.addAttachedWidgetToObject(widget, std::static_pointer_cast<AttachableObject>(self));

    // Destroyed from elsewhere, the widget leaves this owner; the callback holds neither
    // (the widget holds the callback) and does nothing once the owner is gone. It is in place
    // before "onAttached", whose handler may destroy the widget at once.
    const std::weak_ptr<LuaObject> weakOwner = weak_from_this();
    const std::weak_ptr<UIWidget> weakWidget = widget;
    widget->addDestroyCallback(kWidgetDestroyCallback, [this, weakOwner, weakWidget] {
        const LuaObjectPtr owner = weakOwner.lock();
        const UIWidgetPtr destroyed = weakWidget.lock();
        if (owner && destroyed)
            detachWidget(destroyed);
    });
    widget->callField("onAttached", self);
}

bool AttachableObject::detachWidget(UIWidgetPtr widget)
{
    if (!widget || !m_data)
        return false;
    auto& widgets = m_data->widgets;
    const auto it = std::find(widgets.begin(), widgets.end(), widget);
    if (it == widgets.end())
        return false;
    // Off the list before any handler runs: "onDetached" may attach, detach or destroy.
    widgets.erase(it);
    widget->removeDestroyCallback(kWidgetDestroyCallback);
    widget->callField("onDetached", asLuaObject());
    g_map.removeAttachedWidgetFromObject(widget);
    return true;
}

bool AttachableObject::detachWidgetById(const std::string& id)
{
    if (!m_data)
        return false;
    auto& widgets = m_data->widgets;
    const auto it = std::find_if(widgets.begin(), widgets.end(), [&](const UIWidgetPtr& w) { return w->getId() == id; });
    if (it == widgets.end())
        return false;
    const UIWidgetPtr widget = *it;
    widgets.erase(it);
    widget->removeDestroyCallback(kWidgetDestroyCallback);
    // Told before the map destroys it: a destroyed widget has no handlers left to hear it.
    widget->callField("onDetached", asLuaObject());
    g_map.removeAttachedWidgetFromObject(widget);
    return true;
}

void AttachableObject::clearAttachedWidgets(bool callEvent)
{
    if (!m_data || m_data->widgets.empty())
        return;
    // Taken out whole: the handlers below find this owner's list empty.
    std::vector<UIWidgetPtr> widgets;
    widgets.swap(m_data->widgets);
    const LuaObjectPtr self = callEvent ? asLuaObject() : nullptr;
    for (const UIWidgetPtr& widget : widgets) {
        widget->removeDestroyCallback(kWidgetDestroyCallback);
        if (callEvent && !widget->isDestroyed())
            widget->callField("onDetached", self);
        g_map.removeAttachedWidgetFromObject(widget);
    }
}

void AttachableObject::releaseAttachedWidgets()
{
    if (!m_data || m_data->widgets.empty())
        return;
    std::vector<UIWidgetPtr> widgets;
    widgets.swap(m_data->widgets);
    // Widgets and the map belong to the logic thread.
    if (isOffLuaThread())
        g_dispatcher.addEvent([widgets = std::move(widgets)] { releaseWidgets(widgets); });
    else
        releaseWidgets(widgets);
}

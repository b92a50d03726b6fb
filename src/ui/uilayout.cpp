#include "ui/uilayout.h"

#include "app/eventdispatcher.h"
#include "ui/uiwidget.h"

void UILayout::update()
{
    if (!m_parentWidget || m_updateDisabled != 0)
        return;
    if (m_updating) {
        // A pass asked for another from inside: it runs once, after this one.
        updateLater();
        return;
    }
    const UIWidgetPtr parent = m_parentWidget;
    m_updating = true;
    internalUpdate();
    parent->onLayoutUpdate();
    m_updating = false;
}

void UILayout::updateLater()
{
    if (m_updateDisabled != 0 || m_updateScheduled || !m_parentWidget)
        return;
    g_dispatcher.deferEvent([self = std::static_pointer_cast<UILayout>(shared_from_this())] {
        self->m_updateScheduled = false;
        self->update();
    });
    m_updateScheduled = true;
}

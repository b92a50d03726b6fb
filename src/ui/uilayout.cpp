#include "ui/uilayout.h"

#include "app/runtime/eventdispatcher.h"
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

void UILayout::disableUpdates() { ++m_updateDisabled; }

void UILayout::enableUpdates()
{
    if (m_updateDisabled > 0)
        --m_updateDisabled;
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

namespace {

bool sizeFixedFromOutside(const UIWidgetPtr& widget, bool vertical)
{
    const UIWidgetPtr outer = widget->getParent();
    const UILayoutPtr outerLayout = outer ? outer->getLayout() : nullptr;
    return outerLayout && outerLayout->fixesChildSize(widget, vertical);
}

} // namespace

void UILayout::fitParent(const UIWidgetPtr& parent, int needed, bool vertical)
{
    m_fitSize = needed;
    const Rect& rect = parent->getRect();
    if (m_fitScheduled || (vertical ? rect.height() : rect.width()) == needed || sizeFixedFromOutside(parent, vertical))
        return;
    // One resize per poll with the size of the last pass: resizes queued by earlier passes
    // (possibly from another thread's queue, which the poll may run later) never undo it.
    m_fitScheduled = true;
    g_dispatcher.deferEvent([self = std::static_pointer_cast<UILayout>(shared_from_this()), parent, vertical] {
        self->m_fitScheduled = false;
        // The outer layout may have taken the dimension over meanwhile.
        if (sizeFixedFromOutside(parent, vertical))
            return;
        Rect r = parent->getRect();
        if (vertical)
            r.y2 = r.y1 + self->m_fitSize - 1;
        else
            r.x2 = r.x1 + self->m_fitSize - 1;
        parent->setRect(r);
    });
}

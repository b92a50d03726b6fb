// Widget construction, destruction, the tree of children, identity and lookups.

#include "ui/uiwidget.h"

#include "ui/uihtmllayout.h"

#include <algorithm>
#include <atomic>

#include "app/runtime/eventdispatcher.h"
#include "core/logging/logger.h"
#include "graphics/fontmanager.h"
#include "ui/uianchorlayout.h"
#include "ui/uimanager.h"
#include "ui/uiwidgetflow.h"
#include "util/stats.h"
#include "web/html/htmlnode.h"

namespace {

std::atomic<uint32_t> s_widgetCounter{0};

// Framework folders whose Lua code is not reported as a widget's creator.
bool isFrameworkSource(std::string_view source)
{
    for (const std::string_view folder : {"corelib", "gamelib", "game_bot/functions/ui", "[C]"})
        if (source.find(folder) != std::string_view::npos)
            return true;
    return false;
}

} // namespace

UIWidget::UIWidget()
{
    initSource();
    m_props = WidgetProp::Enabled | WidgetProp::Visible | WidgetProp::Focusable | WidgetProp::FirstOnStyle;
    m_clickTimer.stop();
    m_font = g_fonts.getDefaultWidgetFont();
    m_wrapOptions.overflowWrap = 1;
    m_id = "widget" + std::to_string(s_widgetCounter.fetch_add(1, std::memory_order_relaxed) + 1);
    g_stats.addWidget(this);
}

UILayoutPtr UIWidget::makeChildLayout() { return std::make_shared<UIAnchorLayout>(self()); }

UIWidget::~UIWidget() { g_stats.removeWidget(this); }

// The first Lua position outside the framework's own library folders that led here, looking
// at most 7 levels up from the running function; ":0" when no Lua code runs.
void UIWidget::initSource()
{
    if (!g_lua.isInitialized()) {
        m_source = ":0";
        return;
    }
    m_source = g_lua.sourceLocation(0);
    for (int level = 1; level <= 7 && isFrameworkSource(m_source); ++level) {
        std::string next = g_lua.sourceLocation(level);
        if (next.size() < 4)
            break;
        m_source = std::move(next);
    }
}

// ---------------------------------------------------------------------------------------------
// destruction

void UIWidget::destroy()
{
    if (isDestroyed())
        g_logger.warning("Attempt to destroy widget '{}' ({}) two times", m_id, m_source);
    // A widget is torn down once: a second call only warns (running the steps again would
    // report it to the leak check a second time).
    if (isDestroyed())
        return;

    const UIWidgetPtr keep = self();
    setProp(WidgetProp::Destroyed, true);
    if (m_parent)
        m_parent->removeChild(keep);
    internalDestroy();
}

void UIWidget::internalDestroy()
{
    // A tree may be nested thousands deep (a page of HTML): it is torn down with a stack of its
    // own, not by recursion, each widget's children before the widget's own last steps and the
    // list holding them let go after those, as a recursion would.
    struct Frame
    {
        UIWidget* widget;
        UIWidgetList children;
        size_t next = 0;
    };
    std::vector<Frame> stack;
    stack.push_back({this, takeChildrenForDestroy()});
    while (!stack.empty()) {
        if (Frame& top = stack.back(); top.next < top.children.size()) {
            UIWidget* child = top.children[top.next++].get();
            stack.push_back({child, child->takeChildrenForDestroy()});
            continue;
        }
        stack.back().widget->finishDestroy();
        stack.pop_back();
    }
}

UIWidgetList UIWidget::takeChildrenForDestroy()
{
    setProp(WidgetProp::Destroyed, true);
    setProp(WidgetProp::Visible, false);
    setProp(WidgetProp::Enabled, false);
    m_focusedChild = nullptr;
    if (m_layout) {
        m_layout->setParent(nullptr);
        m_layout = nullptr;
    }
    m_parent = nullptr;
    m_lockedChildren.clear();
    m_childrenById.clear();

    UIWidgetList children = std::move(m_children);
    m_children.clear();
    m_childCount = 0;
    m_flowWalk.reset();
    return children;
}

void UIWidget::finishDestroy()
{
    auto callbacks = std::move(m_destroyCallbacks);
    m_destroyCallbacks.clear();
    for (auto& [name, callback] : callbacks)
        if (callback)
            callback();

    // A tree torn down after the Lua engine (at exit) has no scripts left to tell.
    if (g_lua.isInitialized()) {
        callField("onDestroy");
        releaseLuaFieldsTable();
    }
    g_ui.onWidgetDestroy(self());

    // Nothing draws it any more, but a script's handle keeps the widget until a collection
    // (a chat console's lines, a widget each: thousands in a crowd, 8 KB of glyph places
    // each): its text's layout and quads go now. Laid out again should a script set its text.
    std::vector<Point>().swap(m_glyphPositions);
    m_textCoords = CoordsBuffer(CoordsBuffer::Unreserved{});
    ColoredCoordsList().swap(m_runCoords);
    m_textQuadsStale = true;

    // The element leaves its document and forgets the widget, so neither keeps the other.
    if (const HtmlNodePtr node = std::move(m_htmlNode)) {
        m_htmlNode = nullptr;
        if (node->widget.lock().get() == this)
            node->widget.reset();
        node->detach();
    }
}

void UIWidget::destroyChildren()
{
    const UILayoutPtr layout = m_layout;
    if (layout)
        layout->disableUpdates();

    m_focusedChild = nullptr;
    m_lockedChildren.clear();
    m_childrenById.clear();
    // The children leave the list together, then each is destroyed in order (one taken from
    // the front at a time moved all the others each time); ones a handler adds meanwhile go
    // in the next round.
    while (!m_children.empty()) {
        const UIWidgetList leaving = std::move(m_children);
        m_children.clear();
        childListChanged();
        for (const UIWidgetPtr& child : leaving) {
            // The child is no longer among the children, so leaving this parent only drops the
            // reference; through setParent it searched the remaining list first (its index is
            // out of date by then), and a long list took quadratic time to empty.
            child->m_parent = nullptr;
            if (layout)
                layout->removeWidget(child);
            child->destroy();
            child->m_childIndex = -1;
            if (child->hasProp(WidgetProp::CustomId) && luaFieldHolds(child->getId(), child))
                clearLuaField(child->getId());
        }
    }

    if (layout)
        layout->enableUpdates();
    noteHtmlLayoutInput();
}

void UIWidget::addDestroyCallback(const std::string& name, const std::function<void()>& callback)
{
    m_destroyCallbacks.try_emplace(name, callback);
}

void UIWidget::removeDestroyCallback(const std::string& name)
{
    if (!isDestroyed())
        m_destroyCallbacks.erase(name);
}

// ---------------------------------------------------------------------------------------------
// tree

namespace {

// True when `widget` is `of` or one of its ancestors: adding it under `of` would close a cycle.
bool isSelfOrAncestor(const UIWidget* widget, const UIWidget* of)
{
    // A widget without children is no one's ancestor (a page being built adds its widgets so).
    if (widget != of && !widget->hasChildren())
        return false;
    for (const UIWidget* w = of; w; w = w->getParent().get())
        if (w == widget)
            return true;
    return false;
}

} // namespace

void UIWidget::addChild(const UIWidgetPtr& child)
{
    if (!child) {
        g_logger.traceWarning("attempt to add a null child into a UIWidget");
        return;
    }
    if (child->isDestroyed()) {
        g_logger.traceWarning("attempt to add a destroyed child into a UIWidget");
        return;
    }
    if (hasChild(child)) {
        g_logger.traceWarning("attempt to add a child again into a UIWidget");
        return;
    }
    if (isSelfOrAncestor(child.get(), this)) {
        g_logger.traceWarning("attempt to add a widget into itself or its own descendant");
        return;
    }

    const UIWidgetPtr oldLastChild = getChildByIndex(-1);

    m_children.push_back(child);
    m_childCount = uint32_t(m_children.size());
    noteHtmlLayoutInput();
    registerChildId(child->getId(), child);
    // Set before setParent, whose own hasChild then finds the child at once, and again after
    // it: leaving an old parent resets the index.
    child->m_childIndex = static_cast<int32_t>(m_children.size());
    child->setParent(self());
    child->m_childIndex = static_cast<int32_t>(m_children.size());

    if (!m_layout)
        m_layout = makeChildLayout();
    m_layout->addWidget(child);

    if (m_htmlNode && child->m_htmlNode) {
        htmlNodeEdit([&] { m_htmlNode->appendChild(child->m_htmlNode); });
        htmllayout::noteChildAppended(*child);
        child->refreshHtmlAncestors(false);
    }

    child->updateStates();

    if (child->hasProp(WidgetProp::CustomId) && g_lua.isInitialized() && !hasLuaField(child->getId()))
        setLuaField(child->getId(), child);

    if (oldLastChild) {
        oldLastChild->updateState(Fw::MiddleState);
        oldLastChild->updateState(Fw::LastState);
    }

    g_ui.onWidgetAppear(child);
}

void UIWidget::insertChild(int32_t index, const UIWidgetPtr& child)
{
    if (!child) {
        g_logger.traceWarning("attempt to insert a null child into a UIWidget");
        return;
    }
    if (child->isDestroyed()) {
        g_logger.traceWarning("attempt to insert a destroyed child into a UIWidget");
        return;
    }
    if (hasChild(child)) {
        g_logger.traceWarning("attempt to insert a child again into a UIWidget");
        return;
    }
    if (isSelfOrAncestor(child.get(), this)) {
        g_logger.traceWarning("attempt to insert a widget into itself or its own descendant");
        return;
    }

    // A child of another parent leaves it first, so the position counts this parent only.
    if (child->m_parent)
        child->setParent(nullptr);

    const int count = static_cast<int>(m_children.size());
    int pos = index > 0 ? index - 1 : index + count;
    pos = std::clamp(pos, 0, count);

    m_children.insert(m_children.begin() + pos, child);
    childListChanged();
    registerChildId(child->getId(), child);
    child->setParent(self());
    for (size_t i = static_cast<size_t>(pos); i < m_children.size(); ++i)
        m_children[i]->m_childIndex = static_cast<int32_t>(i + 1);

    if (!m_layout)
        m_layout = makeChildLayout();
    m_layout->addWidget(child);

    if (m_htmlNode && child->m_htmlNode) {
        htmlNodeEdit([&] { m_htmlNode->insertChild(child->m_htmlNode, static_cast<size_t>(pos)); });
        child->refreshHtmlAncestors(true);
    }

    child->updateStates();
    updateChildrenIndexStates();
    g_ui.onWidgetAppear(child);
}

void UIWidget::removeChild(const UIWidgetPtr& child)
{
    const auto it = child ? findChild(child) : m_children.end();
    if (it == m_children.end()) {
        g_logger.traceError("attempt to remove an unknown child from a UIWidget");
        return;
    }

    bool focusAnother = false;
    if (m_focusedChild == child) {
        focusChild(nullptr, Fw::OtherFocusReason);
        focusAnother = true;
    }
    if (isChildLocked(child))
        unlockChild(child);

    const size_t pos = static_cast<size_t>(it - m_children.begin());
    m_children.erase(m_children.begin() + pos);
    childListChanged();
    forgetChildId(child->getId(), child);
    for (size_t i = pos; i < m_children.size(); ++i)
        m_children[i]->m_childIndex = static_cast<int32_t>(i + 1);
    child->m_childIndex = -1;

    // Out of the list already: leaving this parent only drops the reference (through setParent
    // it searched the whole list again, so emptying a list from its end was quadratic).
    child->m_parent = nullptr;
    noteHtmlLayoutInput();
    if (m_layout)
        m_layout->removeWidget(child);

    if (m_htmlNode && child->m_htmlNode) {
        m_htmlNode->removeChild(child->m_htmlNode);
        refreshHtmlAfterChildChange();
    }

    if (child->hasProp(WidgetProp::CustomId) && luaFieldHolds(child->getId(), child))
        clearLuaField(child->getId());

    child->updateStates();
    updateChildrenIndexStates();

    if (focusAnother && m_autoFocusPolicy != Fw::AutoFocusNone && !m_focusedChild)
        focusPreviousChild(Fw::OtherFocusReason, true);

    g_ui.onWidgetDisappear(child);
}

void UIWidget::removeChildByIndex(uint32_t index)
{
    if (const UIWidgetPtr child = getChildByIndex(static_cast<int32_t>(index)))
        removeChild(child);
}

void UIWidget::removeChildren()
{
    const UILayoutPtr layout = m_layout;
    if (layout)
        layout->disableUpdates();
    m_focusedChild = nullptr;
    m_lockedChildren.clear();
    while (!m_children.empty()) {
        const UIWidgetPtr child = m_children.front();
        removeChild(child);
    }
    if (layout)
        layout->enableUpdates();
}

void UIWidget::setParent(const UIWidgetPtr& parent)
{
    if (parent == m_parent)
        return;
    if (parent && isSelfOrAncestor(this, parent.get())) {
        g_logger.traceWarning("attempt to set a widget's own descendant as its parent");
        return;
    }

    const UIWidgetPtr keep = self();
    if (m_parent && m_parent->hasChild(keep))
        m_parent->removeChild(keep);
    m_parent = nullptr;

    if (parent) {
        m_parent = parent;
        if (!parent->hasChild(keep))
            parent->addChild(keep);
    }
}

void UIWidget::moveChildToIndex(const UIWidgetPtr& child, int32_t index)
{
    if (isDestroyed() || !child || index == child->m_childIndex)
        return;
    const int count = static_cast<int>(m_children.size());
    if (index < 1 || index > count) {
        g_logger.traceError("moving {} to index {} on {}", child->getId(), index, m_id);
        return;
    }
    const auto it = findChild(child);
    if (it == m_children.end()) {
        g_logger.traceError("cannot find child");
        return;
    }
    const int oldPos = static_cast<int>(it - m_children.begin());
    m_children.erase(it);
    m_children.insert(m_children.begin() + (index - 1), child);
    childListChanged();

    if (m_htmlNode && child->m_htmlNode) {
        htmlNodeEdit([&] {
            m_htmlNode->removeChild(child->m_htmlNode);
            m_htmlNode->insertChild(child->m_htmlNode, static_cast<size_t>(index - 1));
        });
        child->refreshHtmlAncestors(true);
    }

    const int from = std::min(oldPos, index - 1);
    const int to = std::max(oldPos, index - 1);
    for (int i = from; i <= to; ++i)
        m_children[i]->m_childIndex = static_cast<int32_t>(i + 1);

    updateChildrenIndexStates();
    updateLayout();
}

void UIWidget::reorderChildren(const std::vector<UIWidgetPtr>& childrens)
{
    // Only a permutation of the current children is taken: anything else would leave widgets
    // listed as children whose parent is another widget, or drop children silently.
    bool valid = childrens.size() == m_children.size();
    if (valid) {
        std::vector<const UIWidget*> current, given;
        for (const UIWidgetPtr& c : m_children)
            current.push_back(c.get());
        for (const UIWidgetPtr& c : childrens)
            given.push_back(c.get());
        std::sort(current.begin(), current.end());
        std::sort(given.begin(), given.end());
        valid = current == given;
    }
    if (!valid) {
        g_logger.error("Invalid parameter for reorderChildren");
        return;
    }

    m_children.assign(childrens.begin(), childrens.end());
    childListChanged();
    if (m_htmlNode) {
        htmlNodeEdit([&] {
            m_htmlNode->removeAllChildren();
            for (const UIWidgetPtr& child : m_children)
                if (child->m_htmlNode)
                    m_htmlNode->appendChild(child->m_htmlNode);
        });
    }
    for (size_t i = 0; i < m_children.size(); ++i)
        m_children[i]->m_childIndex = static_cast<int32_t>(i + 1);
    for (const UIWidgetPtr& child : m_children)
        child->refreshHtmlAncestors(false);
    updateChildrenIndexStates();
    updateLayout();
}

void UIWidget::raiseChild(const UIWidgetPtr& child)
{
    if (isDestroyed() || !child)
        return;
    const auto it = findChild(child);
    if (it == m_children.end()) {
        g_logger.traceError("cannot find child");
        return;
    }
    const size_t oldPos = static_cast<size_t>(it - m_children.begin());
    m_children.erase(it);
    m_children.push_back(child);
    childListChanged();
    if (m_htmlNode && child->m_htmlNode) {
        htmlNodeEdit([&] {
            m_htmlNode->removeChild(child->m_htmlNode);
            m_htmlNode->appendChild(child->m_htmlNode);
        });
        child->refreshHtmlAncestors(true);
    }
    for (size_t i = oldPos; i < m_children.size(); ++i)
        m_children[i]->m_childIndex = static_cast<int32_t>(i + 1);
    updateChildrenIndexStates();
}

void UIWidget::lowerChild(const UIWidgetPtr& child)
{
    if (isDestroyed() || !child || (!m_children.empty() && m_children.front() == child))
        return;
    const auto it = findChild(child);
    if (it == m_children.end()) {
        g_logger.traceError("cannot find child");
        return;
    }
    m_children.erase(it);
    m_children.insert(m_children.begin(), child);
    childListChanged();
    if (m_htmlNode && child->m_htmlNode) {
        htmlNodeEdit([&] {
            m_htmlNode->removeChild(child->m_htmlNode);
            m_htmlNode->prependChild(child->m_htmlNode);
        });
        child->refreshHtmlAncestors(true);
    }
    for (size_t i = 0; i < m_children.size(); ++i)
        m_children[i]->m_childIndex = static_cast<int32_t>(i + 1);
    updateChildrenIndexStates();
}

void UIWidget::raise()
{
    if (!isDestroyed() && m_parent)
        m_parent->raiseChild(self());
}

void UIWidget::lower()
{
    if (!isDestroyed() && m_parent)
        m_parent->lowerChild(self());
}

void UIWidget::lockChild(const UIWidgetPtr& child)
{
    if (isDestroyed() || !child)
        return;
    if (!hasChild(child)) {
        g_logger.traceError("cannot find child");
        return;
    }
    if (isChildLocked(child))
        unlockChild(child);

    for (const UIWidgetPtr& c : UIWidgetList(m_children))
        c->setEnabled(c == child);

    m_lockedChildren.insert(m_lockedChildren.begin(), child);
    if (child->isFocusable())
        focusChild(child, Fw::OtherFocusReason);
}

void UIWidget::unlockChild(const UIWidgetPtr& child)
{
    if (isDestroyed() || !child)
        return;
    if (!hasChild(child)) {
        g_logger.traceError("cannot find child");
        return;
    }
    const auto it = std::find(m_lockedChildren.begin(), m_lockedChildren.end(), child);
    if (it == m_lockedChildren.end())
        return;
    m_lockedChildren.erase(it);

    const UIWidgetPtr nextLock = m_lockedChildren.empty() ? nullptr : m_lockedChildren.front();
    for (const UIWidgetPtr& c : UIWidgetList(m_children))
        c->setEnabled(!nextLock || c == nextLock);

    if (nextLock && nextLock->isFocusable())
        focusChild(nextLock, Fw::OtherFocusReason);
}

void UIWidget::lock()
{
    if (!isDestroyed() && m_parent)
        m_parent->lockChild(self());
}

void UIWidget::unlock()
{
    if (!isDestroyed() && m_parent)
        m_parent->unlockChild(self());
}

bool UIWidget::isChildLocked(const UIWidgetPtr& child)
{
    return std::find(m_lockedChildren.begin(), m_lockedChildren.end(), child) != m_lockedChildren.end();
}

// A child's index says where it stands; only while the list changes under it (or for a widget
// that is not a child) is the list searched.
int UIWidget::positionOf(const UIWidgetPtr& child) const
{
    const int32_t index = child->m_childIndex;
    if (index >= 1 && static_cast<size_t>(index) <= m_children.size() && m_children[index - 1] == child)
        return index - 1;
    const auto it = std::find(m_children.begin(), m_children.end(), child);
    return it == m_children.end() ? -1 : static_cast<int>(it - m_children.begin());
}

UIWidgetList::iterator UIWidget::findChild(const UIWidgetPtr& child)
{
    const int at = positionOf(child);
    return at < 0 ? m_children.end() : m_children.begin() + at;
}

bool UIWidget::hasChild(const UIWidgetPtr& child)
{
    if (!child)
        return false;
    // A child's index says where it stands, so one look settles the question (a search of the
    // list made every addChild linear, and a long generated list quadratic to build).
    const int32_t index = child->m_childIndex;
    if (index >= 1 && static_cast<size_t>(index) <= m_children.size() && m_children[index - 1] == child)
        return true;
    // While this widget's list changes, a child that already names it as parent may stand
    // elsewhere; no other widget is in the list.
    return child->m_parent.get() == this && std::find(m_children.begin(), m_children.end(), child) != m_children.end();
}

// The child registered last under an id is the one shown (an entry of that id is replaced).
void UIWidget::registerChildId(const std::string& id, const UIWidgetPtr& child)
{
    ChildIdEntry& entry = m_childrenById[id];
    entry.child = child;
    ++entry.holders;
}

// A child leaves an id. The entry goes with its last holder; while other children still hold
// the id and `child` was the one shown, the last of them in the list is shown instead, so a
// duplicate id stays findable. Only that case walks the list, and from its end.
void UIWidget::forgetChildId(const std::string& id, const UIWidgetPtr& child)
{
    const auto it = m_childrenById.find(id);
    if (it == m_childrenById.end())
        return;
    ChildIdEntry& entry = it->second;
    if (entry.holders > 0)
        --entry.holders;
    if (entry.holders == 0) {
        m_childrenById.erase(it);
        return;
    }
    if (entry.child != child)
        return;
    for (auto c = m_children.rbegin(); c != m_children.rend(); ++c)
        if (*c != child && (*c)->getId() == id) {
            entry.child = *c;
            return;
        }
    m_childrenById.erase(it);
}

bool UIWidget::luaFieldHolds(std::string_view key, const UIWidgetPtr& widget)
{
    if (!g_lua.isInitialized() || getFieldsTableRef() == -1)
        return false;
    luaGetField(key);
    const bool holds = g_lua.toObject(-1) == widget;
    g_lua.pop(1);
    return holds;
}

int UIWidget::getChildIndex(const UIWidgetPtr& child) const
{
    if (!child)
        return m_childIndex;
    if (child->m_parent.get() == this)
        return child->m_childIndex;
    return -1;
}

UIWidgetPtr UIWidget::getRootParent() { return m_parent ? m_parent->getRootParent() : self(); }

// ---------------------------------------------------------------------------------------------
// identity and lookups

void UIWidget::setId(std::string_view id)
{
    if (id == m_id)
        return;
    setProp(WidgetProp::CustomId, true);

    if (m_parent) {
        const UIWidgetPtr me = self();
        // The parent's field and map entry of the old id go only when they name this widget;
        // the new field is set only when it is free (a handler or a sibling may hold it).
        if (m_parent->luaFieldHolds(m_id, me))
            m_parent->clearLuaField(m_id);
        if (g_lua.isInitialized() && !m_parent->hasLuaField(id))
            m_parent->setLuaField(id, me);
        m_parent->registerChildId(std::string(id), me);
        m_parent->forgetChildId(m_id, me);
    }

    m_id = id;
    callField("onIdChange", m_id);
}

std::string UIWidget::getStyleName() const { return m_style ? m_style->tag() : std::string(); }

UIWidgetPtr UIWidget::getChildById(std::string_view id) const
{
    const auto it = m_childrenById.find(absl::string_view(id.data(), id.size()));
    return it != m_childrenById.end() ? it->second.child : nullptr;
}

UIWidgetPtr UIWidget::getChildByIndex(int index) const
{
    const int count = static_cast<int>(m_children.size());
    const int pos = index > 0 ? index - 1 : index + count;
    if (pos < 0 || pos >= count)
        return nullptr;
    return m_children[static_cast<size_t>(pos)];
}

// Neighbours are looked up only for this widget's own children: a stranger's index says
// nothing about positions here.
UIWidgetPtr UIWidget::getChildBefore(const UIWidgetPtr& relativeChild) const
{
    if (!relativeChild || relativeChild->m_parent.get() != this)
        return nullptr;
    const int index = relativeChild->m_childIndex;
    if (index <= 1 || index - 2 >= static_cast<int>(m_children.size()))
        return nullptr;
    return m_children[static_cast<size_t>(index - 2)];
}

UIWidgetPtr UIWidget::getChildAfter(const UIWidgetPtr& relativeChild) const
{
    if (!relativeChild || relativeChild->m_parent.get() != this)
        return nullptr;
    const int index = relativeChild->m_childIndex;
    if (index < 1 || index >= static_cast<int>(m_children.size()))
        return nullptr;
    return m_children[static_cast<size_t>(index)];
}

UIWidgetPtr UIWidget::getNextWidget() const
{
    if (!m_parent)
        return nullptr;
    return m_parent->getChildAfter(
        std::const_pointer_cast<UIWidget>(std::static_pointer_cast<const UIWidget>(shared_from_this())));
}

UIWidgetPtr UIWidget::getPrevWidget() const
{
    if (!m_parent)
        return nullptr;
    return m_parent->getChildBefore(
        std::const_pointer_cast<UIWidget>(std::static_pointer_cast<const UIWidget>(shared_from_this())));
}

UIWidgetPtr UIWidget::getChildByState(int32_t state) const
{
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it)
        if ((*it)->hasState(state))
            return *it;
    return nullptr;
}

UIWidgetPtr UIWidget::getChildByStyleName(std::string_view styleName) const
{
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it)
        if ((*it)->getStyleName() == styleName)
            return *it;
    return nullptr;
}

UIWidgetPtr UIWidget::recursiveGetChildById(std::string_view id) const
{
    if (UIWidgetPtr w = getChildById(id))
        return w;
    for (const UIWidgetPtr& child : m_children)
        if (UIWidgetPtr w = child->recursiveGetChildById(id))
            return w;
    return nullptr;
}

UIWidgetPtr UIWidget::recursiveGetChildByState(int32_t state, bool wantsPhantom) const
{
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        const UIWidgetPtr& child = *it;
        if (!child->hasState(state))
            continue;
        if (UIWidgetPtr w = child->recursiveGetChildByState(state, wantsPhantom))
            return w;
        if (wantsPhantom || !child->isPhantom())
            return child;
    }
    return nullptr;
}

UIWidgetList UIWidget::recursiveGetChildren() const
{
    UIWidgetList out;
    for (const UIWidgetPtr& child : m_children) {
        UIWidgetList sub = child->recursiveGetChildren();
        out.insert(out.end(), sub.begin(), sub.end());
        out.push_back(child);
    }
    return out;
}

UIWidgetList UIWidget::recursiveGetChildrenByState(int32_t state) const
{
    UIWidgetList out;
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        if (!(*it)->hasState(state))
            continue;
        UIWidgetList sub = (*it)->recursiveGetChildrenByState(state);
        out.insert(out.end(), sub.begin(), sub.end());
        out.push_back(*it);
    }
    return out;
}

UIWidgetList UIWidget::recursiveGetChildrenByStyleName(std::string_view styleName) const
{
    UIWidgetList out;
    for (const UIWidgetPtr& child : m_children) {
        if (child->getStyleName() == styleName)
            out.push_back(child);
        UIWidgetList sub = child->recursiveGetChildrenByStyleName(styleName);
        out.insert(out.end(), sub.begin(), sub.end());
    }
    return out;
}

UIWidgetPtr UIWidget::backwardsGetWidgetById(std::string_view id)
{
    if (UIWidgetPtr w = getChildById(id))
        return w;
    return m_parent ? m_parent->backwardsGetWidgetById(id) : nullptr;
}

void UIWidget::updateChildrenIndexStates()
{
    if (hasProp(WidgetProp::UpdateChildrenIndexStates) || isDestroyed())
        return;
    setProp(WidgetProp::UpdateChildrenIndexStates, true);
    g_dispatcher.deferEvent([self = self()] {
        for (const UIWidgetPtr& child : UIWidgetList(self->m_children)) {
            child->updateState(Fw::FirstState);
            child->updateState(Fw::MiddleState);
            child->updateState(Fw::LastState);
            child->updateState(Fw::AlternateState);
        }
        self->setProp(WidgetProp::UpdateChildrenIndexStates, false);
    });
}

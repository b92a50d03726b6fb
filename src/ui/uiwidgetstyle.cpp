// Widget states and the style cascade: state computation, style application and the
// state restyle.

#include <algorithm>
#include <cctype>

#include <absl/container/inlined_vector.h>

#include "app/runtime/eventdispatcher.h"
#include "core/logging/logger.h"
#include "graphics/drawpoolmanager.h"
#include "lua/luaexception.h"
#include "platform/os/platform.h"
#include "ui/uimanager.h"
#include "ui/uistylechildren.h"
#include "ui/uiwidget.h"
#include "util/exception.h"
#include "util/string.h"

namespace {

int32_t translateState(std::string_view name)
{
    std::string s(name);
    stdext::trim(s);
    stdext::tolower(s);
    static const std::pair<std::string_view, int32_t> kStates[] = {
        {"active", Fw::ActiveState},   {"focus", Fw::FocusState},         {"hover", Fw::HoverState},
        {"pressed", Fw::PressedState}, {"disabled", Fw::DisabledState},   {"checked", Fw::CheckedState},
        {"on", Fw::OnState},           {"first", Fw::FirstState},         {"middle", Fw::MiddleState},
        {"last", Fw::LastState},       {"alternate", Fw::AlternateState}, {"dragging", Fw::DraggingState},
        {"hidden", Fw::HiddenState},   {"mobile", Fw::MobileState},
    };
    for (const auto& [word, state] : kStates)
        if (word == s)
            return state;
    return Fw::InvalidState;
}

// True when a (non-null) child of the style is a "$" state block.
bool hasStateBlock(const LUMLNode& style)
{
    for (const LUMLNodePtr& block : style.allChildren())
        if (!block->isNull() && !block->tag().empty() && block->tag()[0] == '$')
            return true;
    return false;
}

// A node as LUMLNode::create() makes it: no tag, value, source, children or flags.
bool isPlainEmptyNode(const LUMLNode& node)
{
    return !node.hasTag() && !node.hasValue() && node.size() == 0 && !node.isUnique() && !node.isNull() &&
           !node.isFromOutside() && node.source().empty();
}

bool isOneState(int32_t state) { return state > 0 && state < Fw::LastWidgetState && (state & (state - 1)) == 0; }

} // namespace

// ---------------------------------------------------------------------------------------------
// states

bool UIWidget::setState(int32_t state, bool on)
{
    if (state == Fw::InvalidState)
        return false;
    const uint32_t old = m_states;
    if (on)
        m_states |= static_cast<uint32_t>(state);
    else
        m_states &= ~static_cast<uint32_t>(state);
    if (old == m_states)
        return false;
    updateStyle();
    return true;
}

// Active, disabled and hidden pass from a widget to its children. A child's value is worked out
// from its own flags and the value its parent gives, which is the parent's own state (every
// change of it is handed down); a widget with no parent, whose state may never have been worked
// out, gives what its flags say. One step, where walking the ancestors cost each widget of a
// page nested thousands deep as many steps as its depth.
bool UIWidget::givesState(int32_t state) const
{
    if (m_parent)
        return hasState(state);
    switch (state) {
        case Fw::ActiveState: return isExplicitlyEnabled();
        case Fw::DisabledState: return !isExplicitlyEnabled();
        case Fw::HiddenState: return !isExplicitlyVisible();
        default: return false;
    }
}

void UIWidget::updateState(int32_t state, bool htmlValue) { updateStateGiven(state, htmlValue, nullptr); }

void UIWidget::updateStateGiven(int32_t state, bool htmlValue, const bool* parentHolds)
{
    if (isDestroyed() || !isOneState(state) || state == Fw::CheckedState || state == Fw::OnState)
        return;

    const bool oldStatus = hasState(state);
    bool newStatus = false;
    bool updateChildren = false;
    // The parent's value of an inherited state: the one it is about to take when it hands it
    // down, else the one it holds.
    const auto parentValue = [&] { return parentHolds ? *parentHolds : m_parent->givesState(state); };

    switch (state) {
        case Fw::ActiveState:
            newStatus = isExplicitlyEnabled() &&
                        (!m_parent || (m_parent->m_focusedChild.get() == this && parentValue()));
            updateChildren = newStatus != oldStatus;
            break;
        case Fw::FocusState: newStatus = m_parent && m_parent->m_focusedChild.get() == this; break;
        case Fw::HoverState:
            newStatus = isOnHtml() ? htmlValue : (g_ui.getHoveredWidget().get() == this && isEnabled());
            break;
        case Fw::PressedState: newStatus = isOnHtml() ? htmlValue : g_ui.getPressedWidget().get() == this; break;
        case Fw::DraggingState: newStatus = g_ui.getDraggingWidget().get() == this; break;
        case Fw::DisabledState:
            newStatus = !isExplicitlyEnabled() || (m_parent && parentValue());
            updateChildren = newStatus != oldStatus;
            break;
        case Fw::HiddenState:
            newStatus = !isExplicitlyVisible() || (m_parent && parentValue());
            updateChildren = newStatus != oldStatus;
            break;
        case Fw::FirstState: newStatus = m_parent && m_childIndex == 1; break;
        case Fw::MiddleState:
            newStatus = !m_parent || (m_childIndex != 1 && m_childIndex != m_parent->getChildCount());
            break;
        case Fw::LastState: newStatus = m_parent && m_childIndex == m_parent->getChildCount(); break;
        case Fw::AlternateState: newStatus = m_parent && (m_parent->getChildIndex(self()) % 2) == 1; break;
        case Fw::MobileState: newStatus = g_platform.isMobile(); break;
        default: return;
    }

    // The children are walked over a copy (a restyle may run scripts that change them); a copy
    // of a short list stays off the heap, and a widget without children makes none. They are
    // handed the value this widget takes, which it sets only after them.
    if (updateChildren && !m_children.empty()) {
        const absl::InlinedVector<UIWidgetPtr, 4> children(m_children.begin(), m_children.end());
        for (const UIWidgetPtr& child : children)
            if (child->m_parent.get() == this)
                child->updateStateGiven(state, false, &newStatus);
            else
                child->updateState(state);
    }

    if (setState(state, newStatus)) {
        if (state == Fw::DisabledState && !newStatus && isHovered())
            g_ui.updateHoveredWidget(false);
        else if (state == Fw::HiddenState)
            onVisibilityChange(!newStatus);
    }
}

void UIWidget::updateStates()
{
    if (isDestroyed())
        return;
    for (int32_t state = 1; state != Fw::LastWidgetState; state <<= 1)
        updateState(state);
}

void UIWidget::setChecked(bool checked)
{
    if (setState(Fw::CheckedState, checked))
        callField("onCheckChange", checked);
}

// ---------------------------------------------------------------------------------------------
// styles

void UIWidget::setStyle(std::string_view styleName)
{
    const LUMLNodePtr styleNode = g_ui.getStyle(styleName);
    if (!styleNode) {
        g_logger.traceError("unable to retrieve style '{}': not a defined style", styleName);
        return;
    }
    const LUMLNodePtr copy = styleNode->clone();
    applyStyle(copy);
    m_style = copy;
    updateStyle();
}

void UIWidget::setStyleFromNode(const LUMLNodePtr& styleNode)
{
    if (!styleNode)
        return;
    applyStyle(styleNode);
    m_style = styleNode;
    updateStyle();
}

void UIWidget::mergeStyle(const LUMLNodePtr& styleNode)
{
    if (!styleNode)
        return;
    applyStyle(styleNode);
    if (!m_style) {
        m_style = styleNode->clone();
    } else {
        const std::string tag = m_style->tag();
        const std::string source = m_style->source();
        m_style->merge(*styleNode);
        m_style->setTag(tag);
        m_style->setSource(source);
    }
    updateStyle();
}

void UIWidget::applyStyle(const LUMLNodePtr& styleNode)
{
    if (isDestroyed() || !styleNode || !styleNode->hasChildren())
        return;

    // Applications may nest (an attribute's handler styles the widget again); each restores
    // the flag it found instead of clearing the outer one's.
    const bool wasUpdating = hasProp(WidgetProp::UpdatingStyle);
    setProp(WidgetProp::UpdatingStyle, true);
    // A page's declaration the widget cannot take leaves the style and the rest applies again
    // (dropHtmlStyleFault); each round drops a key, so the rounds end. The dropped keys go back
    // afterwards: the style keeps what the page wrote.
    LUMLNodeList dropped;
    for (bool again = true; again;) {
        again = false;
        try {
            for (const LUMLNodePtr& node : styleChildren(*styleNode)) {
                if (node->tag().empty() || node->tag()[0] != '!')
                    continue;
                // Keys that run Lua are honoured only in nodes of our own modules or scripts.
                if (node->isFromOutside() || styleNode->isFromOutside()) {
                    g_logger.warning("style key '{}' of widget '{}' ignored: Lua is not run from outside text",
                                     node->tag(), m_id);
                    continue;
                }
                const std::string tag = node->tag().substr(1);
                const std::string code = "tostring(" + node->value() + ")";
                // Built by appending: GCC 12 reports a false -Wrestrict on "@" + text in release builds.
                std::string origin = "@";
                origin.append(node->source()).append(": [").append(node->tag()).append("]");
                g_lua.evaluateExpression(code, origin);
                const std::string value = g_lua.popString();
                node->setTag(tag);
                node->setValue(value);
            }

            onStyleApply(styleNode->tag(), styleNode);
            callField("onStyleApply", styleNode->tag(), styleNode);

            if (hasProp(WidgetProp::FirstOnStyle)) {
                if (isExplicitlyEnabled() && isExplicitlyVisible() && isFocusable() && m_parent &&
                    ((!m_parent->getFocusedChild() && m_parent->getAutoFocusPolicy() == Fw::AutoFocusFirst) ||
                     m_parent->getAutoFocusPolicy() == Fw::AutoFocusLast))
                    focus();
            }
            setProp(WidgetProp::FirstOnStyle, false);
        } catch (const stdext::exception& e) {
            if (isDestroyed())
                break;
            if (LUMLNodePtr bad = dropHtmlStyleFault(styleNode, e)) {
                dropped.push_back(std::move(bad));
                again = true;
            } else {
                g_logger.traceError("failed to apply style to widget '{}': {}", m_id, e.what());
            }
        }
    }
    for (const LUMLNodePtr& node : dropped)
        styleNode->addChild(node);
    setProp(WidgetProp::UpdatingStyle, wasUpdating);
}

void UIWidget::updateStyle()
{
    if (isDestroyed())
        return;

    // A state change inside a style application restyles once, after it: never a nested
    // application while one runs.
    if (hasProp(WidgetProp::UpdatingStyle)) {
        if (!hasProp(WidgetProp::UpdateStyleScheduled)) {
            setProp(WidgetProp::UpdateStyleScheduled, true);
            g_dispatcher.deferEvent([self = self()] {
                self->setProp(WidgetProp::UpdateStyleScheduled, false);
                self->updateStyle();
            });
        }
        return;
    }

    if (!m_style)
        return;

    // Most widgets have no state block and an empty state style: the restyle of each of their
    // state changes (nine for a new widget) comes out empty, and applying an empty node does
    // nothing. That case is answered without building a node; the empty one the widget holds
    // is kept while nobody else holds it, so none can tell it from a fresh one.
    if ((!m_stateStyle || !m_stateStyle->hasChildren()) && !hasStateBlock(*m_style)) {
        if (!m_stateStyle || m_stateStyle.use_count() != 1 || !isPlainEmptyNode(*m_stateStyle))
            m_stateStyle = LUMLNode::create();
        return;
    }

    const LUMLNodePtr newStateStyle = LUMLNode::create();

    if (m_stateStyle) {
        for (const LUMLNodePtr& child : m_stateStyle->children())
            if (const LUMLNodePtr base = m_style->get(child->tag()))
                newStateStyle->addChild(base->clone());
    }

    for (const LUMLNodePtr& block : m_style->children()) {
        const std::string& tag = block->tag();
        if (tag.empty() || tag[0] != '$')
            continue;
        bool match = true;
        for (const std::string& name : stdext::split(tag.substr(1), " ")) {
            const bool negated = !name.empty() && name[0] == '!';
            const int32_t state = translateState(negated ? std::string_view(name).substr(1) : std::string_view(name));
            const bool holds = hasState(state);
            if (negated ? holds : !holds)
                match = false;
        }
        if (match)
            newStateStyle->merge(*block);
    }

    applyStyle(newStateStyle);
    m_stateStyle = newStateStyle;
}

void UIWidget::onStyleApply(std::string_view /*styleName*/, const LUMLNodePtr& styleNode)
{
    if (isDestroyed())
        return;
    if (const LUMLNodePtr idNode = styleNode->get("id"))
        setId(idNode->value());
    parseBaseStyle(styleNode);
    parseImageStyle(styleNode);
    parseTextStyle(styleNode);
    parseCustomStyle(styleNode);
    if (g_drawPool.isInitialized())
        g_drawPool.repaint(DrawPoolType::Foreground);
}

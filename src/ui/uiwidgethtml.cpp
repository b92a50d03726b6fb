// The widget side of widgets built from HTML: the link to the element, HTML ids, fragments
// added under a widget, selector queries and the overflow scroll bar. Thread: the logic-and-draw (Lua) thread.

#include <algorithm>

#include "core/logging/logger.h"
#include "luml/lumlexception.h"
#include "ui/uimanager.h"
#include "ui/uiwidget.h"
#include "web/html/htmlnode.h"

namespace {

UIWidget::HtmlHooks s_htmlHooks;

// Process-wide running number of generated HTML ids ("html_1" is the first).
int32_t s_htmlIdCounter = 0;

// A widget's element gains a child: its HTML id is renewed, as the builder's id step does.
void onElementChildInserted(UIWidget& widget)
{
    if (!widget.isDestroyed())
        widget.applyHtmlId();
}

[[maybe_unused]] const bool s_hookInstalled = [] {
    HtmlNode::setChildInsertedHook(&onElementChildInserted);
    return true;
}();

} // namespace

void UIWidget::setHtmlHooks(const HtmlHooks& hooks) { s_htmlHooks = hooks; }

LUMLNodePtr UIWidget::dropHtmlStyleFault(const LUMLNodePtr& styleNode, const std::exception& error)
{
    const auto* luml = dynamic_cast<const LUMLException*>(&error);
    const std::shared_ptr<const LUMLNode> named = luml ? luml->node() : nullptr;
    if (!named || !named->isFromOutside() || !isOnHtml())
        return nullptr;
    const auto& children = styleNode->allChildren();
    const auto it = std::find(children.begin(), children.end(), named);
    if (it == children.end())
        return nullptr;
    const LUMLNodePtr bad = *it;
    const std::string fault = bad->tag() + "\n" + bad->rawValue() + "\n" + bad->source();
    if (!s_htmlHooks.firstStyleFault || s_htmlHooks.firstStyleFault(m_htmlDocumentId, fault))
        g_logger.traceError("failed to apply style to widget '{}': {}", m_id, error.what());
    styleNode->removeChild(bad);
    return bad;
}

void UIWidget::setHtmlNode(const HtmlNodePtr& node)
{
    if (m_htmlNode && m_htmlNode != node && m_htmlNode->widget.lock().get() == this)
        m_htmlNode->widget.reset();
    m_htmlNode = node;
    if (node)
        node->widget = self();
}

void UIWidget::applyHtmlId()
{
    if (!m_htmlNode)
        return;
    // Wraps instead of overflowing after two thousand million ids.
    s_htmlIdCounter = s_htmlIdCounter == INT32_MAX ? 1 : s_htmlIdCounter + 1;
    m_htmlId = "html_" + std::to_string(s_htmlIdCounter);

    const std::string id = m_htmlNode->getAttribute("id");
    if (id.empty())
        return;

    // An id that no element of the document holds yet is kept (the top element of a fragment
    // is not indexed while it is built); only one held by another element is a duplicate.
    if (m_parent && m_parent->m_htmlNode) {
        const HtmlNodePtr holder = m_parent->m_htmlNode->getElementById(id);
        if (holder && holder != m_htmlNode) {
            setId(m_htmlId);
            std::string moduleName;
            if (s_htmlHooks.documentModule && s_htmlHooks.documentModule(m_htmlDocumentId, moduleName))
                g_logger.warning("[{}] Duplicate id '{}' detected. Widget id reassigned to '{}'.", moduleName, id,
                                 m_htmlId);
            return;
        }
    }
    setId(id);
}

UIWidgetPtr UIWidget::append(const std::string& html)
{
    if (!m_htmlNode || isDestroyed() || !s_htmlHooks.createWidgetFromHTML)
        return nullptr;
    return s_htmlHooks.createWidgetFromHTML(html, self(), m_htmlDocumentId);
}

UIWidgetPtr UIWidget::insert(int32_t index, const std::string& html)
{
    if (!m_htmlNode)
        return nullptr;
    m_htmlInsertIndex = index;
    return append(html);
}

UIWidgetPtr UIWidget::html(const std::string& html)
{
    destroyChildren();
    return append(html);
}

int UIWidget::remove(const std::string& selector)
{
    if (!m_htmlNode)
        return 0;
    const UIWidgetList widgets = querySelectorAll(selector);
    for (const UIWidgetPtr& widget : widgets)
        if (!widget->isDestroyed()) // an "onDestroy" of an earlier one may have taken it
            widget->destroy();
    return static_cast<int>(widgets.size());
}

UIWidgetPtr UIWidget::querySelector(const std::string& selector) const
{
    if (!m_htmlNode)
        return nullptr;
    const HtmlNodePtr found = m_htmlNode->querySelector(selector);
    const UIWidgetPtr widget = found ? found->widget.lock() : nullptr;
    return widget && !widget->isDestroyed() ? widget : nullptr;
}

UIWidgetList UIWidget::querySelectorAll(const std::string& selector) const
{
    UIWidgetList widgets;
    if (!m_htmlNode)
        return widgets;
    for (const HtmlNodePtr& node : m_htmlNode->querySelectorAll(selector))
        if (UIWidgetPtr widget = node->widget.lock(); widget && !widget->isDestroyed())
            widgets.push_back(std::move(widget));
    return widgets;
}

void UIWidget::inheritHtmlText()
{
    const HtmlNodePtr node = m_htmlNode;
    if (!node)
        return;
    const std::string text = node->textContent();
    // A first child written as "{{ expr }}" binds the text: the module's hook gets it, with the
    // module and the element's markup, as the builder hands over any bound attribute.
    const HtmlNodeSpan children = node->getChildren();
    std::string moduleName;
    if (!children.empty() && children.front()->type == HtmlNodeType::Text && children.front()->isExpression &&
        s_htmlHooks.documentModule && s_htmlHooks.documentModule(m_htmlDocumentId, moduleName))
        callField("__applyOrBindHtmlAttribute", "*text", text, false, moduleName, node->outerHtml());
    if (isDestroyed())
        return;
    setText(text);
    destroyChildren();
}

void UIWidget::refreshHtmlAfterChildChange()
{
    if (!m_htmlNode || this == g_ui.getRootWidget().get())
        return;
    noteHtmlLayoutInput();
}

void UIWidget::htmlNodeEdit(const std::function<void()>& edit)
{
    try {
        edit();
    } catch (const std::exception& e) {
        g_logger.traceError("element tree of widget '{}' left as it is: {}", m_id, e.what());
    }
}

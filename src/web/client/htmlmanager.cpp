#include "web/client/htmlmanager.h"

#include "core/logging/logger.h"
#include "core/resources/resourcemanager.h"
#include "ui/uimanager.h"
#include "ui/uiwidget.h"
#include "util/string.h"
#include "web/html/cssparser.h"
#include "web/html/htmlparser.h"

HtmlManager g_html;

namespace {

std::vector<css::StyleSheet> s_globalStyleSheets;

// A path that stays inside the module directory: no segment climbs out of it.
bool staysInModuleDir(const std::string& path)
{
    for (const std::string& segment : stdext::split(path, "/"))
        if (segment == "..")
            return false;
    return path.starts_with("/modules/");
}

// A file written without an html element gets one, as a browser implies it: its top-level
// elements and texts (all but the style, link and script elements the build reads at the
// top) move into it in document order, so they are built as that element's children would
// be. Before, such a file was stored under an id with nothing built and nothing said. False
// when the file has nothing to build at all.
bool implyHtmlElement(const HtmlNodePtr& root)
{
    for (const HtmlNodePtr& child : root->getChildren())
        if (child->isElement() && child->tag == "html")
            return true;
    const HtmlNodeList topLevel = root->copyChildren();
    const HtmlNodePtr html = HtmlNode::create(HtmlNodeType::Element, "html");
    root->appendChild(html);
    for (const HtmlNodePtr& child : topLevel) {
        const bool element = child->isElement();
        if ((element && child->tag != "style" && child->tag != "link" && child->tag != "script") ||
            child->type == HtmlNodeType::Text)
            html->appendChild(child);
    }
    return !html->getChildren().empty();
}

} // namespace

const std::vector<css::StyleSheet>& htmlGlobalStyleSheets() { return s_globalStyleSheets; }

class HtmlManager::BuildScope
{
public:
    BuildScope(HtmlManager& manager, uint32_t id) : m_manager(manager), m_id(id)
    {
        if (HtmlDocument* document = manager.getDocument(id))
            ++document->buildDepth;
    }
    ~BuildScope()
    {
        HtmlDocument* document = m_manager.getDocument(m_id);
        if (!document || document->buildDepth == 0 || --document->buildDepth > 0 || !document->destroyPending)
            return;
        document->destroyPending = false;
        try {
            m_manager.destroy(m_id);
        } catch (const std::exception& e) {
            g_logger.error("destroying HTML document {} after its build: {}", m_id, e.what());
        }
    }
    BuildScope(const BuildScope&) = delete;
    BuildScope& operator=(const BuildScope&) = delete;

private:
    HtmlManager& m_manager;
    uint32_t m_id;
};

HtmlManager::HtmlManager()
{
    UIWidget::HtmlHooks hooks;
    hooks.createWidgetFromHTML = [](const std::string& html, const UIWidgetPtr& parent, uint32_t id) {
        return g_html.createWidgetFromHTML(html, parent, id);
    };
    hooks.documentModule = [](uint32_t id, std::string& moduleName) {
        const HtmlDocument* document = g_html.getDocument(id);
        if (document)
            moduleName = document->moduleName;
        return document != nullptr;
    };
    hooks.firstStyleFault = [](uint32_t id, const std::string& fault) {
        HtmlDocument* document = g_html.getDocument(id);
        return !document || document->reportedStyleFaults.insert(fault).second;
    };
    UIWidget::setHtmlHooks(hooks);
}

HtmlDocument* HtmlManager::getDocument(uint32_t id)
{
    const auto it = m_documents.find(id);
    return it != m_documents.end() ? &it->second : nullptr;
}

uint32_t HtmlManager::load(const std::string& moduleName, const std::string& fileName, UIWidgetPtr parent)
{
    const std::string path = "/modules/" + moduleName + "/" + fileName;
    HtmlNodePtr root = parseHtml(g_resources.readFileContents(path));
    if (root->getChildren().empty())
        return 0;
    if (!implyHtmlElement(root)) {
        g_logger.error("HTML document '{}' not loaded: it has no html element and no element to build", path);
        return 0;
    }
    if (!parent)
        parent = g_ui.getRootWidget();

    const uint32_t id = ++m_lastId;
    HtmlDocument& document = m_documents[id];
    document.root = std::move(root);
    document.moduleName = moduleName;
    document.source = std::make_shared<const std::string>(path);

    const bool fromModuleDir = staysInModuleDir(g_resources.resolvePath(path));
    {
        BuildScope scope(*this, id);
        runHtmlScripts(document, parent, moduleName, id, fromModuleDir);
    }

    // A document whose top element got no widget (its style or class could not make one) was
    // not built: the load fails as one that read nothing does, and nothing of it stays. A
    // document that a hook destroyed meanwhile is already gone.
    const HtmlDocument* built = getDocument(id);
    const HtmlNode* top = built ? topElement(*built) : nullptr;
    if (top && top->widget.expired()) {
        g_logger.error("HTML document '{}' not loaded: its top element '{}' got no widget", path, top->tag);
        destroy(id);
        return 0;
    }
    return id;
}

void HtmlManager::destroy(uint32_t id)
{
    HtmlDocument* document = getDocument(id);
    if (!document || document->destroying)
        return;
    if (document->buildDepth > 0) {
        document->destroyPending = true;
        return;
    }
    document->destroying = true;

    // The widgets under every top-level html element, gathered before any goes: destroying a
    // widget takes its element out of the tree being walked.
    const HtmlNodePtr root = document->root;
    std::vector<UIWidgetPtr> widgets;
    for (const HtmlNodePtr& top : root->getChildren())
        if (top->isElement() && top->tag == "html")
            for (const HtmlNodePtr& child : top->getChildren())
                if (UIWidgetPtr widget = child->widget.lock())
                    widgets.push_back(std::move(widget));
    for (const UIWidgetPtr& widget : widgets)
        if (!widget->isDestroyed())
            widget->destroy();

    // "onDestroy" handlers ran meanwhile; the document is found by its id again.
    if ((document = getDocument(id))) {
        std::vector<UIWidgetPtr> groups;
        for (const auto& [name, group] : document->radioGroups)
            if (group)
                groups.push_back(group);
        for (const UIWidgetPtr& group : groups)
            if (!group->isDestroyed())
                group->destroy();
    }
    m_documents.erase(id);
}

void HtmlManager::addGlobalStyle(const std::string& path)
{
    s_globalStyleSheets.push_back(
        readStyleSheet(g_resources.readFileContents(path), std::make_shared<const std::string>(path)));
}

const HtmlNode* HtmlManager::topElement(const HtmlDocument& document)
{
    // The first element in document order whose parent is an html element.
    std::vector<const HtmlNode*> pending{document.root.get()};
    while (!pending.empty()) {
        const HtmlNode* node = pending.back();
        pending.pop_back();
        const HtmlNode* parent = node->parentNode();
        if (node->isElement() && parent && parent->isElement() && parent->tag == "html")
            return node;
        const HtmlNodeSpan children = node->getChildren();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            pending.push_back(it->get());
    }
    return nullptr;
}

UIWidgetPtr HtmlManager::getRootWidget(uint32_t id)
{
    const HtmlDocument* document = getDocument(id);
    const HtmlNode* top = document ? topElement(*document) : nullptr;
    const UIWidgetPtr widget = top ? top->widget.lock() : nullptr;
    return widget && !widget->isDestroyed() ? widget : nullptr;
}

UIWidgetPtr HtmlManager::createWidgetFromHTML(std::string html, const UIWidgetPtr& parent, uint32_t id)
{
    const HtmlDocument* document = getDocument(id);
    if (!document || !parent || !parent->getHtmlNode() || parent->isDestroyed())
        return nullptr;

    stdext::trim(html);
    if (!html.starts_with("<html>"))
        html = "<html>" + html + "</html>";

    // The build works on a copy that shares the tree: sheets and radio groups the fragment
    // brings are used for this build only.
    HtmlDocument fragment;
    fragment.root = document->root;
    fragment.moduleName = document->moduleName;
    fragment.source = std::make_shared<const std::string>(
        "HTML added to " + (document->source ? *document->source : std::string("a document")));
    fragment.styleSheets = document->styleSheets;
    fragment.radioGroups = document->radioGroups;
    fragment.fragmentRoot = parseHtml(html);

    BuildScope scope(*this, id);
    return runHtmlScripts(fragment, parent, fragment.moduleName, id, false);
}

void HtmlManager::clearDocuments() { m_documents.clear(); }

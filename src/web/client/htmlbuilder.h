#pragma once

// The HTML-to-UI builder: one widget per element and text node of a document (with the "*for"
// loop and the options of a "select" handed to Lua), the style sheets and presentational
// attributes turned into each widget's LUML style, and the document build that runs it all.
// Thread: the logic-and-draw (Lua) thread. Lua hooks run in the middle of a build and may
// destroy any widget, so every step checks the widgets it is about to touch.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "ui/declarations.h"
#include "web/html/cssparser.h"
#include "web/html/htmlnode.h"

// Radio group name (exactly as written) -> the group widget made by Lua's "UIRadioGroup".
using HtmlRadioGroups = absl::flat_hash_map<std::string, UIWidgetPtr>;

struct HtmlDocument
{
    HtmlNodePtr root;         // the parsed file: an element "root" above the top-level nodes
    HtmlNodePtr fragmentRoot; // set only in the working copy a fragment is built from
    std::string moduleName;
    // The page's path (for a fragment, the text it came in), which errors of its CSS name.
    std::shared_ptr<const std::string> source;
    std::vector<css::StyleSheet> styleSheets; // the document's own, in document order
    HtmlRadioGroups radioGroups;
    // The values its widgets could not take, each reported once however many widgets it
    // reaches: "<property>\n<value>\n<where it was written>".
    std::unordered_set<std::string> reportedStyleFaults;

    // Builds running on this document, and a destroy asked for meanwhile (run when they end).
    uint32_t buildDepth = 0;
    bool destroyPending = false;
    bool destroying = false;
};

// ---- the document build
// Builds the document (or its fragment) under `parent` and returns the widget of the last
// child of the last "html" element, null when that child yields no widget. A module script is
// handed to Lua only when `runScript` is set (the document was read from the module's own
// directory); otherwise it is dropped with a warning naming the module.
UIWidgetPtr runHtmlScripts(HtmlDocument& document, const UIWidgetPtr& parent, const std::string& moduleName,
                           uint32_t documentId, bool runScript);

// The global style sheets of g_html, in the order added; every build applies them first.
const std::vector<css::StyleSheet>& htmlGlobalStyleSheets();

// ---- widget building
UIWidgetPtr createWidgetFromNode(const HtmlNodePtr& node, const UIWidgetPtr& parent, uint32_t documentId,
                                 const std::string& moduleName, std::vector<UIWidgetPtr>& createdWidgets);
// False when the node was handed to Lua ("*for" loop, option of a select) and gets no widget.
bool processForDirective(const HtmlNodePtr& node, const UIWidgetPtr& parent, const std::string& moduleName);
void joinRadioGroup(const HtmlNode& node, HtmlRadioGroups& radioGroups);
// The UI style an element's widget is created from (before the fallback to "UIHTML").
std::string_view tagToWidgetStyle(std::string_view tag, const HtmlNode& node);

// ---- style translation
// A sheet's text parsed, each of its faults (a slip of the author's, skipped) logged with the
// file and line: "CSS error in '<file>:<line>': ...". `firstLine` is the line of the file where
// the text begins.
css::StyleSheet readStyleSheet(std::string_view text, std::shared_ptr<const std::string> file, int firstLine = 1);
void applyStyleSheet(const HtmlNodePtr& root, const css::StyleSheet& sheet);
// `page` names the file of the node's "style" and other attributes in the errors of their
// values.
void buildStyleFromHtml(const UIWidgetPtr& widget, const HtmlNodePtr& node, HtmlRadioGroups& radioGroups,
                        const std::string& moduleName, const std::shared_ptr<const std::string>& page = nullptr);
std::unordered_set<std::string> translateHtmlAttributes(const UIWidgetPtr& widget, HtmlNode& node,
                                                        const std::shared_ptr<const std::string>& page = nullptr);
// Records an inherited value on the node and hands it down to every descendant that takes it
// (no entry, or one that is neither important nor its own specific rule). `file` and `line`
// say where the value was written.
void propagateInheritedStyle(const std::string& sourceId, HtmlNode& node, const std::string& group,
                             const std::string& property, const std::string& value,
                             const std::shared_ptr<const std::string>& file = nullptr, int line = 0);
// The attribute name under which the widget's Lua side receives an attribute.
void rewriteHtmlAttributeName(std::string_view styleName, std::string_view tag, std::string& name);
bool isInheritableProperty(std::string_view property);
bool isHeadingTag(std::string_view tag);
HtmlNode* closestTable(const HtmlNode& node);

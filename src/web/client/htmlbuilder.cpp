/*
 * Turns a parsed HTML document, or a fragment placed under an existing widget, into styled
 * widgets. runHtmlScripts makes the widgets top-down with createWidgetFromNode while collecting
 * style sheets, hands a script to the last top-level widget, joins fragment nodes to the document,
 * applies the sheets and only then styles each widget with buildStyleFromHtml. Values meet in the
 * node's styleGroups and attributeStyles, and propagateInheritedStyle pushes inheritable ones into
 * descendants, so a parent must be styled before its children. Lua hooks run between these steps
 * and may destroy widgets, hence the repeated isDestroyed checks.
 */
#include "web/client/htmlbuilder.h"

#include <algorithm>
#include <map>

#include "web/client/htmlaliases.h"
#include "core/logging/logger.h"
#include "core/resources/resourcemanager.h"
#include "graphics/bitmapfont.h"
#include "lua/luainterface.h"
#include "luml/lumlnode.h"
#include "ui/uimanager.h"
#include "ui/uiwidget.h"
#include "util/string.h"
#include "web/html/htmlparser.h"

namespace {

// Key of the group holding a node's unconditional properties. The groups applyStyleSheet makes for
// pseudo-states start with "$", so they can't collide with it.
const std::string kStylesGroup = "styles";

// Whether the widget's Lua side defines the hook, so markup is serialised only for hooks that
// exist. A hook found missing by an earlier call is answered from the object's cache.
bool hasHook(UIWidget& widget, std::string_view field) { return widget.hasEventHandler(field); }

// A sheet declaration against the entry the group already holds. Inherited entries count as
// neither universal nor important.
bool sheetDeclarationWins(const StyleEntry& existing, const css::Declaration& declaration, bool universalRule)
{
    // A value set by "*" gives way to any later declaration, specific or universal, unless it is
    // important and the newcomer is not.
    if (existing.universal)
        return !existing.important || declaration.important;
    // The entry here is specific or inherited, so a plain "*" declaration loses to both: with an
    // inherited color in place, "* { color: red }" changes nothing unless it is important.
    if (universalRule)
        return declaration.important && !existing.important;
    // A specific declaration replaces an inherited value, or an earlier specific one, that is not
    // important: "p { color: red }" followed by "p { color: blue }" leaves blue.
    return !existing.important;
}

// Puts one sheet declaration into a node's group if it beats the entry there, then hands an
// inheritable one to the descendants. Sheets must be offered in order, because between equals the
// later call wins.
void offerDeclaration(HtmlNode& node, const std::string& groupKey, const css::Declaration& declaration,
                      bool universalRule, const std::shared_ptr<const std::string>& file)
{
    StyleGroup& group = node.styleGroups[groupKey];
    const auto it = group.find(declaration.property);
    if (it != group.end() && !sheetDeclarationWins(it->second, declaration, universalRule))
        return;
    // The entry found above is reused, so the map is searched again only when the property is new
    // to the group.
    StyleEntry& entry = it != group.end() ? it->second : group[declaration.property];
    entry.value = declaration.value;
    // An empty inheritedFrom marks the value as the node's own. propagateInheritedStyle stops at
    // such an entry, so a stale id here would let an ancestor overwrite it.
    entry.inheritedFrom.clear();
    entry.important = declaration.important;
    entry.universal = universalRule;
    entry.file = file;
    entry.line = declaration.line;
    // A universal rule is not passed down, since "*" matches the descendants themselves. The
    // widget is needed only for its id, which the descendants record as the origin of the value.
    if (!universalRule && isInheritableProperty(declaration.property))
        if (const UIWidgetPtr widget = node.widget.lock())
            propagateInheritedStyle(widget->getHtmlId(), node, groupKey, declaration.property, declaration.value, file,
                                    declaration.line);
}

// A value that is one CSS url(...) is the path in it, its quotes taken off: widget keys take
// paths as they stand, and a relative one is read from the folder of the file that wrote it
// (the node's source), as a browser reads it.
std::string_view cssUrlPath(std::string_view value)
{
    // Works on a copy of the view, so a value that turns out not to be a url(...) is returned
    // exactly as it came, outer blanks included.
    std::string_view v = value;
    // The cast matters where char is signed: bytes of UTF-8 text above 127 would be negative there
    // and be trimmed as blanks.
    while (!v.empty() && uint8_t(v.front()) <= ' ')
        v.remove_prefix(1);
    while (!v.empty() && uint8_t(v.back()) <= ' ')
        v.remove_suffix(1);
    // Five characters is the shortest form, "url()", which gives an empty path. The size test also
    // keeps back() and the later subtraction valid.
    if (v.size() < 5 || v.back() != ')' || stdext::lowercase_copy(v.substr(0, 4)) != "url(")
        return value;
    // Drops the four characters of "url(" and the closing parenthesis: for url("a.png"), 12
    // characters long, this keeps the 7 from index 4, and the quote step below leaves a.png.
    v = v.substr(4, v.size() - 5);
    while (!v.empty() && uint8_t(v.front()) <= ' ')
        v.remove_prefix(1);
    while (!v.empty() && uint8_t(v.back()) <= ' ')
        v.remove_suffix(1);
    // The length test keeps a lone quote from being taken as both its opening and its closing one.
    // Unmatched quotes stay in the path.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    // The result points into the caller's text and must not outlive it.
    return v;
}

// A LUML node made from HTML or CSS: outside text, so keys that would run Lua are refused. Its
// source is where the value was written, which the widget's error names.
LUMLNodePtr styleLeaf(std::string_view tag, std::string_view value, const std::shared_ptr<const std::string>& file,
                      int line)
{
    LUMLNodePtr node = LUMLNode::create(tag);
    node->setValue(cssUrlPath(value));
    // Values inherited by a fragment from its parent widget carry no file, so their leaves get no
    // source.
    if (file)
        node->setSource(file, line);
    return node;
}

void logCssFault(const std::shared_ptr<const std::string>& file, int line, std::string_view message)
{
    // A null file is allowed and printed as a placeholder, so a fault in text without a source is
    // still logged.
    g_logger.error("CSS error in '{}:{}': {}", file ? *file : std::string("(no file)"), line, message);
}

bool isOneOf(std::string_view value, std::initializer_list<std::string_view> words)
{
    return std::find(words.begin(), words.end(), value) != words.end();
}

// Scripts run only from the module's own files: HTML text from anywhere else (a fragment, a
// download) may come from a server.
void warnDroppedScript(const std::string& moduleName)
{
    g_logger.warning("[{}] script of HTML text not run: scripts run only from the module's own files", moduleName);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// small tests and tables

bool isInheritableProperty(std::string_view property)
{
    // Only one star is dropped: "*color" is looked up as "color", while "**color" is looked up as
    // "*color" and not found.
    if (!property.empty() && property.front() == '*')
        property.remove_prefix(1);
    const auto& names = constants::kInheritedCssProperties;
    return std::find(names.begin(), names.end(), property) != names.end();
}

// Accepts h1 to h6 only. The digit test is what keeps "hr" out.
bool isHeadingTag(std::string_view tag) { return tag.size() == 2 && tag[0] == 'h' && tag[1] >= '1' && tag[1] <= '6'; }

// The search starts at the parent, so a cell of a nested table gets the inner table, and a table
// passed in does not find itself. Returns null outside any table.
HtmlNode* closestTable(const HtmlNode& node)
{
    for (HtmlNode* parent = node.parentNode(); parent; parent = parent->parentNode())
        if (parent->isElement() && parent->tag == "table")
            return parent;
    return nullptr;
}

// Renames an attribute in place to the key the widget side uses, for instance "*if" to
// "*condition-if". The tests are exact and case-sensitive, and a name that matches none is left as
// it is.
void rewriteHtmlAttributeName(std::string_view styleName, std::string_view tag, std::string& name)
{
    // Compared as a view: a length check first, where the string's comparison with a literal
    // measured the literal and compared the text every time.
    const auto is = [&name](std::string_view word) { return std::string_view(name) == word; };
    if (is("*style"))
        name = "*mergeStyle";
    else if (is("*if"))
        name = "*condition-if";
    // These two styles keep "value" under its own name; for other widgets it is the text they
    // show.
    if (styleName != "CheckBox" && styleName != "ComboBox") {
        if (is("*value"))
            name = "*text";
        else if (is("value"))
            name = "text";
    }
    if (tag == "img")
        for (const auto& [from, to] : constants::kImageAttributeAliases)
            if (is(from)) {
                name = to;
                // The lambda reads name by reference, so without leaving the loop the later table
                // rows would be compared with the new name instead of the attribute's.
                break;
            }
}

// Picks the style name to look up for a tag. The result may be the tag view itself, so it is valid
// only as long as the text behind that view.
std::string_view tagToWidgetStyle(std::string_view tag, const HtmlNode& node)
{
    if (tag == "select")
        return "QtComboBox";
    if (tag == "hr")
        return "HorizontalSeparator";
    if (tag == "textarea")
        return "MultilineTextEdit";
    if (tag == "table")
        return "UIHTML";
    if (tag == "input") {
        const std::string* type = node.attributes.find("type");
        // A missing type, or one other than these two in exactly this spelling, gives a text
        // field.
        return type && (*type == "checkbox" || *type == "radio") ? "QtCheckBox" : "TextEdit";
    }
    // Other tags are looked up under their own name; createWidgetFromNode falls back to "UIHTML"
    // when that lookup gives an empty name.
    return tag;
}

// ---------------------------------------------------------------------------------------------
// inheritance

void propagateInheritedStyle(const std::string& sourceId, HtmlNode& node, const std::string& group,
                             const std::string& property, const std::string& value,
                             const std::shared_ptr<const std::string>& file, int line)
{
    // Iterative: appended fragments may nest deeper than any parse does.
    std::vector<HtmlNode*> pending{&node};
    while (!pending.empty()) {
        HtmlNode* current = pending.back();
        pending.pop_back();
        // Recorded on the start node and on each element reached, because a fragment added later
        // copies its parent's inheritedStyles to learn what it inherits. The start node's own
        // styleGroups entry is left to the caller.
        if (current->isElement())
            current->inheritedStyles[group][property] = value;
        const HtmlNodeSpan children = current->getChildren();
        // Pushing the children in reverse makes the stack give them back in document order.
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            HtmlNode& child = **it;
            StyleGroup& childGroup = child.styleGroups[group];
            const auto found = childGroup.find(property);
            if (found != childGroup.end()) {
                const StyleEntry& entry = found->second;
                // Only an inherited value or a plain universal one may be overwritten. With red
                // coming from the body and a div that has its own blue, the div and the spans
                // below it keep what they have.
                if (entry.important || (!entry.universal && entry.inheritedFrom.empty()))
                    continue; // its own value stays, and nothing below it is visited
            }
            StyleEntry& entry = childGroup[property];
            entry.value = value;
            // The id of the widget the value started from, not of the direct parent.
            // buildStyleFromHtml reports it to the module's finish hook.
            entry.inheritedFrom = sourceId;
            entry.important = false;
            // Clearing the flag turns a former universal value into an inherited one, so a later
            // plain "*" declaration no longer replaces it.
            entry.universal = false;
            entry.file = file;
            entry.line = line;
            pending.push_back(&child);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// style sheets

css::StyleSheet readStyleSheet(std::string_view text, std::shared_ptr<const std::string> file, int firstLine)
{
    // firstLine shifts the reported lines, so a fault in a style element is given by its line in
    // the page and not within the element.
    css::StyleSheet sheet = css::parse(text, firstLine);
    for (const css::Fault& fault : sheet.faults)
        logCssFault(file, fault.line, fault.message);
    // The move comes after the loop because logCssFault still needs the pointer; moved earlier,
    // each fault would be logged without its file.
    sheet.file = std::move(file);
    return sheet;
}

// Offers the declarations of each rule to the nodes it matches. It fills only the nodes' style
// groups; the widgets see the values when buildStyleFromHtml merges them.
void applyStyleSheet(const HtmlNodePtr& root, const css::StyleSheet& sheet)
{
    if (!root)
        return;
    for (const css::Rule& rule : sheet.rules) {
        const std::string selectors = stdext::join(rule.selectors, ",");
        // Only a rule whose whole selector list is "*" counts as universal. A list such as "*,p"
        // is treated as specific.
        const bool universal = selectors == "*";
        const HtmlNodeList matches = root->querySelectorAll(selectors);
        if (matches.empty())
            continue;
        const bool conditional = std::any_of(rule.states.begin(), rule.states.end(),
                                             [](const auto& states) { return !states.empty(); });
        for (const HtmlNodePtr& node : matches) {
            // Sheets are applied to the whole document again for each fragment. Nodes styled by an
            // earlier build are skipped as rule targets here, as are nodes that have no widget.
            if (node->widget.expired() || node->stylesApplied)
                continue;
            if (!conditional) {
                for (const css::Declaration& declaration : rule.declarations)
                    offerDeclaration(*node, kStylesGroup, declaration, universal, sheet.file);
                continue;
            }
            for (const auto& states : rule.states)
                for (const css::PseudoState& state : states) {
                    // The key names a state block: "hover" gives "$hover", and its negation
                    // "$!hover". buildStyleFromHtml later turns each such group into a child block
                    // of the style.
                    const std::string key = (state.negated ? "$!" : "$") + state.name;
                    for (const css::Declaration& declaration : rule.declarations)
                        offerDeclaration(*node, key, declaration, universal, sheet.file);
                }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// presentational attributes

std::unordered_set<std::string> translateHtmlAttributes(const UIWidgetPtr& widget, HtmlNode& node,
                                                        const std::shared_ptr<const std::string>& page)
{
    // Names of the attributes used up here. buildStyleFromHtml skips them in its attribute pass,
    // so they don't reach the module's hook as well.
    std::unordered_set<std::string> consumed;
    if (!node.isElement())
        return consumed;

    const std::string_view tag = node.tag;
    const bool table = tag == "table";
    const bool cell = tag == "td" || tag == "th";
    const bool row = tag == "tr";
    const bool image = tag == "img";
    const bool textBlock = tag == "p" || tag == "div" || isHeadingTag(tag);
    if (!table && !cell && !row && !image && !textBlock)
        return consumed;

    // Properties are gathered first and weighed against the node's other styles at the end, so the
    // precedence rules stand in one place.
    std::vector<std::pair<std::string, std::string>> produced;
    const auto take = [&](std::string_view name) { return takeAttribute(node, name, consumed); };
    const auto add = [&](std::string property, std::string value) {
        produced.emplace_back(std::move(property), std::move(value));
    };

    if (table || cell)
        if (const std::string width = take("width"); !width.empty())
            add("width", toPixelValue(width));
    if (table || cell || row) {
        if (const std::string height = take("height"); !height.empty())
            add("height", toPixelValue(height));
        if (const std::string color = take("bgcolor"); !color.empty())
            add("background-color", color);
    }
    {
        // The same attribute means different things by tag: align="center" centres a table through
        // automatic side margins, but sets the text alignment in a cell, row or text block. A
        // value that doesn't fit the tag adds no property.
        const std::string align = take("align");
        if ((table || image) && (align == "left" || align == "right"))
            add("float", align);
        else if (table && align == "center") {
            add("margin-left", "auto");
            add("margin-right", "auto");
        } else if (image && isOneOf(align, {"middle", "top", "bottom"}))
            add("vertical-align", align);
        else if ((cell || row || textBlock) && isOneOf(align, {"left", "right", "center", "justify"}))
            add("text-align", align);
    }
    if (cell || row)
        if (const std::string valign = take("valign"); !valign.empty())
            add("vertical-align", valign);
    if (image) {
        // Read without take(), so these two are not entered in consumed: the attribute pass still
        // sees them and renames them to image-width and image-height. Here they size the element
        // itself, and zero or negative values are ignored.
        for (const std::string_view name : {"width", "height"})
            if (const std::string value = normalizedAttribute(node, name);
                !value.empty() && stdext::round_number(value) > 0)
                add(std::string(name), toPixelValue(value));
        if (const std::string hspace = take("hspace"); !hspace.empty()) {
            add("margin-left", toPixelValue(hspace));
            add("margin-right", toPixelValue(hspace));
        }
        if (const std::string vspace = take("vspace"); !vspace.empty()) {
            add("margin-top", toPixelValue(vspace));
            add("margin-bottom", toPixelValue(vspace));
        }
    }
    if (table) {
        // The values are dropped on the table itself. Its cells read cellpadding from it through
        // closestTable.
        take("cellpadding");
        take("cellspacing");
        // border="0" or a missing border adds nothing.
        if (const std::string border = take("border"); stdext::round_number(border) > 0) {
            add("border-width", toPixelValue(border));
            add("border-color", "#808080");
        }
    }
    if (cell) {
        if (const HtmlNode* owner = closestTable(node)) {
            if (const std::string padding = owner->getAttribute("cellpadding"); !padding.empty())
                add("padding", toPixelValue(padding));
            if (stdext::round_number(owner->getAttribute("border")) > 0) {
                // Cells get a one-pixel line whatever the table's thickness: border="3" makes the
                // table's own border 3 wide and each cell's 1.
                add("border-width", "1px");
                add("border-color", "#808080");
            }
        }
    }

    StyleGroup& styles = node.styleGroups[kStylesGroup];
    for (auto& [property, value] : produced) {
        // This relies on buildStyleFromHtml having stored the "style" attribute before calling
        // here.
        if (node.attributeStyles.contains(property))
            continue; // the "style" attribute wins
        // Inherited and plain universal values lose to a presentational attribute; important ones
        // and the node's own specific rules stay.
        if (const auto it = styles.find(property);
            it != styles.end() && (it->second.important || (!it->second.universal && it->second.inheritedFrom.empty())))
            continue; // an own specific rule wins
        node.attributeStyles[property] = value;
        if (isInheritableProperty(property))
            propagateInheritedStyle(widget->getHtmlId(), node, kStylesGroup, property, value, page, node.line);
    }
    return consumed;
}

// ---------------------------------------------------------------------------------------------
// one widget's style

void buildStyleFromHtml(const UIWidgetPtr& widget, const HtmlNodePtr& node, HtmlRadioGroups& radioGroups,
                        const std::string& moduleName, const std::shared_ptr<const std::string>& page)
{
    if (!widget || !node || widget->isDestroyed())
        return;
    // The node stays finished even when a hook takes the widget away half-way.
    struct Finish
    {
        // Setting the flag on each way out makes applyStyleSheet pass over the node in later
        // builds. The guard holds a reference, so the caller must keep the node alive until the
        // return.
        HtmlNode& node;
        ~Finish() { node.stylesApplied = true; }
    } finish{*node};

    // 1. the "style" attribute
    if (const std::string* inlineStyle = node->attributes.find("style"); inlineStyle && !inlineStyle->empty()) {
        std::map<std::string, std::string> declared;
        css::parseInlineStyle(*inlineStyle, declared);
        for (auto& [property, value] : declared) {
            // One bad value costs only its own declaration; the others of the attribute still
            // apply.
            if (const std::string fault = css::valueFault(value); !fault.empty()) {
                logCssFault(
                    page, node->line,
                    fmt::format("declaration '{}: {}' of the style attribute skipped: {}", property, value, fault));
                continue;
            }
            node->attributeStyles[property] = std::move(value);
        }
        // Runs before the children are styled, since widgets are processed parent first; a child
        // merged earlier would miss these values.
        for (const auto& [property, value] : node->attributeStyles)
            if (isInheritableProperty(property))
                propagateInheritedStyle(widget->getHtmlId(), *node, kStylesGroup, property, value, page, node->line);
    }

    // 2. presentational attributes
    const std::unordered_set<std::string> consumed = translateHtmlAttributes(widget, *node, page);

    // 3. the node's own text
    if (!node->text.empty()) {
        widget->setText(node->text, false);
        if (widget->isDestroyed())
            return;
    }

    // 4-6. the style node: state blocks, then the unconditional properties, attributes winning
    const LUMLNodePtr style = LUMLNode::create();
    // Collects the final unconditional value of each property. It is kept beyond the merge because
    // the last step reads from it which values were inherited.
    std::map<std::string, StyleEntry> merged;
    for (const auto& [key, group] : node->styleGroups) {
        if (key == kStylesGroup) {
            for (const auto& [property, entry] : group)
                merged[property] = entry;
            continue;
        }
        // A state group becomes a block of its own, so its values stay apart from the
        // unconditional ones instead of replacing them.
        const LUMLNodePtr block = LUMLNode::create(key);
        for (const auto& [property, entry] : group)
            block->addChild(styleLeaf(property, entry.value, entry.file, entry.line));
        style->addChild(block);
    }
    // These come after the sheet values and overwrite them. Their inheritedFrom is empty, so an
    // overwritten property is no longer reported as inherited.
    for (const auto& [property, value] : node->attributeStyles)
        merged[property] = StyleEntry{value, {}, false, false, page, node->line};
    for (const auto& [property, entry] : merged)
        style->addChild(styleLeaf(property, entry.value, entry.file, entry.line));
    g_ui.applyStyleVariables(style);
    style->markFromOutside();
    widget->mergeStyle(style);
    // Merging can run handlers that destroy the widget, so nothing below may assume it is still
    // there.
    if (widget->isDestroyed())
        return;

    // 7. radio inputs
    if (node->tag == "input" && node->getAttribute("type") == "radio") {
        joinRadioGroup(*node, radioGroups);
        if (widget->isDestroyed())
            return;
    }

    // 8. the remaining attributes, from a snapshot: a hook may change the node's attributes
    const std::vector<HtmlAttributes::Item> attributes(node->attributes.begin(), node->attributes.end());
    const std::string styleName = widget->getStyleName();
    const bool attributeHook = hasHook(*widget, "__applyOrBindHtmlAttribute");
    for (const auto& [attribute, value] : attributes) {
        // A copy, because the name is rewritten while consumed is still asked for the original
        // one. The view taken below points into it, so it must not change after that.
        std::string name = attribute;
        rewriteHtmlAttributeName(styleName, node->tag, name);
        const std::string_view word = name;
        // Event attributes, loop directives and the attributes handled elsewhere end here.
        // "*style" still passes, since it has become "*mergeStyle" by now, while plain "style" was
        // dealt with in the first step.
        if (word.starts_with("on") || word.starts_with("*for") || consumed.contains(attribute) || word == "anchor" ||
            word == "style" || word == "id")
            continue;
        if (word == "layout") {
            std::map<std::string, std::string> pairs;
            // The value has the form of a style attribute: "spacing: 2" becomes a child "spacing"
            // with the value 2 inside a layout block.
            css::parseInlineStyle(value, pairs);
            const LUMLNodePtr layoutStyle = LUMLNode::create();
            const LUMLNodePtr layout = LUMLNode::create("layout");
            for (const auto& [key, item] : pairs)
                layout->addChild(styleLeaf(key, item, page, node->line));
            layoutStyle->addChild(layout);
            layoutStyle->markFromOutside();
            widget->mergeStyle(layoutStyle);
        } else if (word == "class") {
            // Styles named by class are the module's own, so they are not marked. The names
            // are read in place: a list of them per element was an allocation per name.
            const std::string_view names = value;
            // For "a  b" the first name runs from 0 to 1, the next search skips both blanks to 3,
            // and the last name ends at the size, 4, after which no start is found. An empty or
            // blank value gives no names.
            for (size_t begin = names.find_first_not_of(' '); begin != std::string_view::npos;) {
                // The last name has no blank after it, so find returns npos; the minimum turns
                // that into the end of the text.
                const size_t end = std::min(names.find(' ', begin), names.size());
                // A class with no style of that name is passed over silently.
                if (const LUMLNodePtr classStyle = g_ui.getStyle(names.substr(begin, end - begin)))
                    widget->mergeStyle(classStyle);
                begin = names.find_first_not_of(' ', end);
            }
        } else if (attributeHook) {
            // Layout and class never get here, as the branches above have applied them. The hook
            // gets the rewritten name.
            widget->callField("__applyOrBindHtmlAttribute", name, value, isInheritableProperty(name), moduleName,
                              node->outerHtml());
        }
        // Checked after each attribute, since both a merge and the hook may have destroyed the
        // widget.
        if (widget->isDestroyed())
            return;
    }

    // 9. inherited properties, reported to the module
    if (hasHook(*widget, "__onHtmlProcessFinished")) {
        // Maps each inherited property to the id of the widget it came from. Only unconditional
        // values are listed, not those of state blocks.
        std::map<std::string, std::string> inherited;
        for (const auto& [property, entry] : merged)
            if (!entry.inheritedFrom.empty() && isInheritableProperty(property))
                inherited.emplace(property, entry.inheritedFrom);
        widget->callField("__onHtmlProcessFinished", inherited);
    }
}

// ---------------------------------------------------------------------------------------------
// widgets

bool processForDirective(const HtmlNodePtr& node, const UIWidgetPtr& parent, const std::string& moduleName)
{
    // A parent that did not come from HTML has no directives to obey, so the node gets a plain
    // widget.
    if (!parent || !parent->getHtmlNode())
        return true;

    if (const std::string loop = node->getAttribute("*for"); !loop.empty()) {
        const std::string finished = node->getAttribute("*for-finished");
        // Both attributes go before the node is serialised for the hook; left in, the markup
        // handed over would again ask for a loop.
        node->removeAttribute("*for");
        node->removeAttribute("*for-finished");
        // The number of children the parent has at this point, taken before the hook can add more.
        const auto count = static_cast<uint64_t>(parent->getChildCount());
        if (hasHook(*parent, "__childFor"))
            parent->callField("__childFor", moduleName, loop, node->outerHtml(), count, finished);
        // The template itself gets no widget, whether or not the hook exists.
        return false;
    }
    // The content of a select is handed to its widget as options, so no child widgets are made for
    // it.
    if (parent->getHtmlNode()->tag == "select") {
        parent->callField("addOptionFromHtml", node->textContent(), node->getAttribute("value"));
        return false;
    }
    return true;
}

void joinRadioGroup(const HtmlNode& node, HtmlRadioGroups& radioGroups)
{
    const std::string name = node.getAttribute("name");
    const UIWidgetPtr widget = node.widget.lock();
    // An input without a name stands alone and joins no group.
    if (name.empty() || !widget)
        return;
    UIWidgetPtr group;
    if (const auto it = radioGroups.find(name); it != radioGroups.end())
        group = it->second;
    // A group destroyed since it was stored is replaced under the same name, so the map may hold
    // dead entries without harm to later inputs.
    if (!group || group->isDestroyed()) {
        // The call into Lua may throw. It is caught here so that one failed group doesn't stop the
        // build of the remaining widgets.
        try {
            group = g_lua.callGlobalField<UIWidgetPtr>("UIRadioGroup", "create");
        } catch (const std::exception& e) {
            g_logger.error("radio group '{}' not made: {}", name, e.what());
            group = nullptr;
        }
        if (!group)
            return; // no group came back: the input joins none
        radioGroups[name] = group;
    }
    group->callField("addWidget", widget);
}

UIWidgetPtr createWidgetFromNode(const HtmlNodePtr& node, const UIWidgetPtr& parent, uint32_t documentId,
                                 const std::string& moduleName, std::vector<UIWidgetPtr>& createdWidgets)
{
    // Nothing is made under a widget a hook has taken away.
    if (!node || (parent && parent->isDestroyed()))
        return nullptr;
    // Asked before the node's type is looked at, because a loop template or an option is used up
    // without a widget. It may run Lua, which is why the parent is checked again below.
    if (!processForDirective(node, parent, moduleName))
        return nullptr;
    if (node->type != HtmlNodeType::Element && node->type != HtmlNodeType::Text)
        return nullptr;
    if (parent && parent->isDestroyed())
        return nullptr;

    std::string styleName = g_ui.getStyleName(tagToWidgetStyle(node->tag, *node));
    if (styleName.empty())
        styleName = "UIHTML";
    const UIWidgetPtr widget = g_ui.createWidget(styleName, parent);
    // No widget (the creation failed and was logged) or one its own handlers destroyed: the
    // node and its subtree are skipped.
    if (!widget || widget->isDestroyed())
        return nullptr;

    // Added before the children are made, so the list runs parent first. The styling loop in
    // runHtmlScripts depends on that order for inheritance.
    createdWidgets.push_back(widget);
    // Must be set before the recursion: processForDirective reads the parent's HTML node to
    // recognise a select and to let loops run.
    widget->setHtmlNode(node);
    widget->setHtmlDocumentId(documentId);
    widget->applyHtmlId();

    if (node->type == HtmlNodeType::Text) {
        widget->setTextAlign(Fw::AlignTopLeft);
        widget->setFocusable(false);
        widget->setPhantom(true);
        // Turns an expression into an attribute, so it reaches the module's hook in the attribute
        // pass like a "*text" written in the markup.
        if (node->isExpression)
            node->setAttribute("*text", node->text);
    }

    // A copy of the list, since hooks run while the children are made and may change the node's
    // own one.
    const HtmlNodeList children = node->copyChildren();
    for (const HtmlNodePtr& child : children) {
        if (widget->isDestroyed())
            break;
        createWidgetFromNode(child, widget, documentId, moduleName, createdWidgets);
    }
    // A handler of a child may have destroyed this widget meanwhile, so the caller has to test the
    // result.
    return widget;
}

// ---------------------------------------------------------------------------------------------
// the document build

UIWidgetPtr runHtmlScripts(HtmlDocument& document, const UIWidgetPtr& parent, const std::string& moduleName,
                           uint32_t documentId, bool runScript)
{
    if (!parent)
        return nullptr;
    const bool fragment = document.fragmentRoot != nullptr;
    // A fragment hangs under the parent's element, so the parent must have one.
    if (fragment && !parent->getHtmlNode())
        return nullptr;

    const std::string moduleDir = "/modules/" + moduleName + "/";
    // Read before any widget is made, because creation uses up the pending position and the nodes
    // are joined by it further down.
    const int32_t insertIndex = parent->getHtmlInsertIndex();
    // The pending position is used up by this build, whatever comes of it.
    struct ConsumeInsertIndex
    {
        const UIWidgetPtr& parent;
        bool fragment;
        ~ConsumeInsertIndex()
        {
            if (fragment)
                parent->setHtmlInsertIndex(-1);
        }
    } consume{parent, fragment};

    const HtmlNodePtr walked = fragment ? document.fragmentRoot : document.root;
    std::vector<UIWidgetPtr> createdWidgets;
    createdWidgets.reserve(32);
    UIWidgetPtr result;
    std::string scriptText;
    std::string scriptHtml;

    // A fragment's top-level widgets, in document order: each joins the document.
    std::vector<UIWidgetPtr> topWidgets;
    // Walked as a copy that also keeps the nodes alive, since creating widgets runs hooks that may
    // alter the tree.
    const HtmlNodeList topLevel = walked->copyChildren();
    for (const HtmlNodePtr& child : topLevel) {
        if (!child->isElement())
            continue;
        if (child->tag == "style") {
            // Sheets are only collected in this loop and applied once the widgets exist, so a
            // style element placed after the html element still takes effect.
            document.styleSheets.push_back(readStyleSheet(child->textContent(), document.source, child->line));
        } else if (child->tag == "link") {
            if (const std::string* href = child->attributes.find("href")) {
                const std::string path = moduleDir + *href;
                document.styleSheets.push_back(
                    readStyleSheet(g_resources.readFileContents(path), std::make_shared<const std::string>(path)));
            }
        } else if (child->tag == "script") {
            // Held back until the widgets exist, because it is called on one of them.
            scriptText = child->text;
            scriptHtml = child->outerHtml();
        } else if (child->tag == "html") {
            const HtmlNodeList elements = child->copyChildren();
            for (const HtmlNodePtr& element : elements) {
                if (fragment && !parent->isDestroyed() && parent->getHtmlNode()) {
                    const HtmlNodePtr& parentNode = parent->getHtmlNode();
                    // Gives the new element the parent's record of inherited values, so that a
                    // further fragment placed under it can inherit them too.
                    element->inheritedStyles = parentNode->inheritedStyles;
                    // propagateInheritedStyle writes to this same map during the loop. That is
                    // sound because group and property are already in it, so the write replaces a
                    // value and inserts nothing.
                    for (const auto& [group, properties] : element->inheritedStyles) {
                        StyleGroup& own = element->styleGroups[group];
                        for (const auto& [property, value] : properties) {
                            const auto it = own.find(property);
                            if (it != own.end() &&
                                (it->second.important || (!it->second.universal && it->second.inheritedFrom.empty())))
                                continue;
                            // Needed besides the call below, which fills the descendants' groups
                            // but not that of the element it starts from.
                            own[property] = StyleEntry{value, parent->getHtmlId(), false, false};
                            propagateInheritedStyle(parent->getHtmlId(), *element, group, property, value);
                        }
                    }
                }
                // The creation uses up the pending position, so each top-level widget asks
                // for the place after the ones before it.
                if (fragment && insertIndex > 0 && !parent->isDestroyed())
                    parent->setHtmlInsertIndex(
                        int32_t(std::min<int64_t>(int64_t(insertIndex) + int64_t(topWidgets.size()), INT32_MAX)));
                result = createWidgetFromNode(element, parent, documentId, moduleName, createdWidgets);
                if (fragment && result)
                    topWidgets.push_back(result);
            }
        }
    }

    if (!result || result->isDestroyed())
        return nullptr;

    // The script runs before the sheets are applied and before any widget of this build is styled,
    // so it may destroy widgets the steps below then skip.
    if (!scriptText.empty()) {
        if (runScript)
            result->callField("__scriptHtml", moduleName, scriptText, scriptHtml);
        else
            warnDroppedScript(moduleName);
    }

    // Every top-level node of a fragment joins the document under the parent's element, in
    // document order, so sheets and queries reach each of them (joining only the last one lost
    // the others' content to every query).
    if (fragment) {
        // Counts only the nodes that really joined, so a destroyed widget leaves no gap in the
        // positions.
        size_t joined = 0;
        for (const UIWidgetPtr& top : topWidgets) {
            if (top->isDestroyed() || parent->isDestroyed() || !parent->getHtmlNode() || !top->getHtmlNode())
                continue;
            const HtmlNodePtr& parentNode = parent->getHtmlNode();
            // The insert index counts from one and the node position from zero: an index of 3 puts
            // three nodes at 2, 3 and 4. Zero or less appends them.
            if (insertIndex > 0)
                parentNode->insertChild(top->getHtmlNode(), static_cast<size_t>(insertIndex - 1) + joined);
            else
                parentNode->appendChild(top->getHtmlNode());
            ++joined;
        }
    }

    // Global sheets go first so that, between equal rules, the document's own win by coming later.
    // Both passes start at the document root, so a fragment's nodes must have joined it by now.
    for (const css::StyleSheet& sheet : htmlGlobalStyleSheets())
        applyStyleSheet(document.root, sheet);
    for (const css::StyleSheet& sheet : document.styleSheets)
        applyStyleSheet(document.root, sheet);

    for (const UIWidgetPtr& widget : createdWidgets) {
        if (widget->isDestroyed())
            continue;
        // Holds the node for the whole pass, even if a hook destroys the widget or gives it
        // another node.
        const HtmlNodePtr node = widget->getHtmlNode();
        if (!node)
            continue;
        buildStyleFromHtml(widget, node, document.radioGroups, moduleName, document.source);
        if (widget->isDestroyed())
            continue;
        widget->scheduleHtmlUpdate(WidgetProp::HtmlFlowUpdate);
        if (hasHook(*widget, "onCreateByHTML")) {
            // Copied afresh after styling, so the hook sees the attributes as the earlier hooks
            // left them.
            std::map<std::string, std::string> attributes(node->attributes.begin(), node->attributes.end());
            widget->callField("onCreateByHTML", node->tag, attributes, moduleName, node->outerHtml());
        }
    }

    // Tested again because the script and the creation hooks have run since the first check.
    if (result->isDestroyed())
        return nullptr;
    if (fragment)
        result->refreshHtmlAncestors(insertIndex >= 0);
    // The widget of the last top-level element; a fragment's earlier ones are reached only through
    // the parent.
    return result;
}

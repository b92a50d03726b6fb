#include "luml/lumlvariables.h"

#include <optional>

#include <absl/container/flat_hash_set.h>

#include "core/logging/logger.h"
#include "luml/lumltext.h"

namespace {

using luml::trimmedView;

// Trimmed, then one pair of matching enclosing quotes removed.
std::string clean(std::string_view text) { return luml::unquoteText(trimmedView(text)); }

bool isDefinition(const LUMLNode& node) { return !node.isNull() && node.hasTag() && node.tag()[0] == '&'; }

// The name a reference text refers to: after the '$', one '&' dropped, trimmed.
std::string_view referredName(std::string_view afterDollar)
{
    if (!afterDollar.empty() && afterDollar[0] == '&')
        afterDollar.remove_prefix(1);
    return trimmedView(afterDollar);
}

// Follows a chain of references to its final text. Iterative, with the names met on the way
// in a set: a chain that comes back to one of them is reported, never followed around.
std::optional<std::string> resolveVariable(std::string_view name, const LUMLVariableMap& scope)
{
    absl::flat_hash_set<std::string> resolving;
    std::string current(name);
    for (;;) {
        if (current.empty()) {
            g_logger.error("Undefined LUML variable: {}", current);
            return std::nullopt;
        }
        if (!resolving.insert(current).second) {
            g_logger.error("Circular LUML variable reference: {}", current);
            return std::nullopt;
        }
        const auto it = scope.find(current);
        if (it == scope.end()) {
            g_logger.error("Undefined LUML variable: {}", current);
            return std::nullopt;
        }
        std::string text = clean(it->second);
        if (text.empty() || text[0] != '$')
            return text;
        current = std::string(referredName(std::string_view(text).substr(1)));
    }
}

struct Substitution
{
    bool isReference{false};
    std::optional<std::string> text;
};

Substitution substituteVariable(std::string_view value, const LUMLVariableMap& scope)
{
    const std::string_view text = trimmedView(value);
    if (text.empty() || text[0] != '$')
        return {};
    const std::string_view name = referredName(text.substr(1));
    if (name.empty())
        return {};
    if (!scope.contains(std::string(name))) {
        g_logger.error("Undefined LUML variable: {}", name);
        return {true, std::nullopt};
    }
    return {true, resolveVariable(name, scope)};
}

} // namespace

namespace luml {

std::string unquoteText(std::string_view text)
{
    if (text.size() >= 2 && text.front() == text.back() && (text.front() == '"' || text.front() == '\''))
        return std::string(text.substr(1, text.size() - 2));
    return std::string(text);
}

void applyVariables(LUMLNode& node, const LUMLVariableMap& scope, LUMLDocument* document)
{
    const LUMLNodeList& children = node.allChildren();
    if (children.empty())
        return;

    // The scope handed down is shared until this node defines something; then the node works
    // on its own copy, so siblings of this node never see its definitions.
    std::optional<LUMLVariableMap> own;
    const LUMLVariableMap* current = &scope;
    const auto define = [&](const std::string& name, const std::string& value) {
        if (!own) {
            own.emplace(scope);
            current = &*own;
        }
        (*own)[name] = value;
    };

    for (size_t i = 0; i < children.size(); ++i) {
        // The walk is bound by fetching the nodes; ask for the next ones early.
        if (i + 2 < children.size())
            __builtin_prefetch(children[i + 2].get());
        const LUMLNodePtr& child = children[i];
        if (!isDefinition(*child))
            continue;
        const std::string name(trimmedView(std::string_view(child->tag()).substr(1)));
        if (name.empty()) {
            g_logger.error("Malformed LUML variable: {}", child->tag());
            child->setUnique(true);
            continue;
        }
        std::string value = clean(child->rawValue());
        Substitution substitution = substituteVariable(value, *current);
        child->setUnique(true);
        if (substitution.isReference) {
            if (!substitution.text) {
                // Kept as written; a later use may still resolve it through the chain.
                define(name, value);
                continue;
            }
            value = std::move(*substitution.text);
        }
        define(name, value);
        if (document) {
            if (document->globals().contains(name))
                g_logger.warning("Overriding global LUML variable: {}", name);
            document->setGlobal(name, value);
        }
    }

    for (const auto& child : children) {
        if (child->isNull())
            continue;
        if (!isDefinition(*child)) {
            Substitution substitution = substituteVariable(child->rawValue(), *current);
            if (substitution.text)
                child->setValue(clean(*substitution.text));
        }
        applyVariables(*child, *current, nullptr);
    }
}

} // namespace luml

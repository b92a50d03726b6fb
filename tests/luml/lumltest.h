#pragma once

// Helpers of the LUML tests: a one-line picture of a tree and access to what was logged.

#include <algorithm>
#include <string>
#include <string_view>

#include "core/logging/logger.h"
#include "luml/lumldocument.h"

namespace lumltest {

// Every child of the node as "tag", then ":" when unique, "~" when null, "=" and the raw value
// (newlines as \n, carriage returns as \r) when it has one, "{...}" with its children when it
// has any; children separated by "; ". A list entry shows "-" as its tag.
inline std::string dump(const LUMLNode& node)
{
    std::string out;
    for (int i = 0; i < node.size(); ++i) {
        const LUMLNodePtr child = node.atIndex(i);
        if (i > 0)
            out += "; ";
        out += child->hasTag() ? child->tag() : "-";
        if (child->isUnique())
            out += ':';
        if (child->isNull())
            out += '~';
        if (child->hasValue()) {
            out += '=';
            for (const char c : child->rawValue()) {
                if (c == '\n')
                    out += "\\n";
                else if (c == '\r')
                    out += "\\r";
                else
                    out += c;
            }
        }
        if (child->size() > 0)
            out += "{" + dump(*child) + "}";
    }
    return out;
}

// The log lines since the last clear, "level text" each, joined by " | ".
inline std::string logLines()
{
    std::string out;
    for (const auto& entry : g_logger.getHistory()) {
        if (!out.empty())
            out += " | ";
        out += entry.level == Fw::LogWarning ? "W " : entry.level == Fw::LogError ? "E " : "I ";
        out += entry.message;
    }
    return out;
}

} // namespace lumltest

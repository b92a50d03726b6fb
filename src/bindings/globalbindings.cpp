// The framework's global Lua functions: the event-cache reset, the text forms of the geometry
// and colour values, IPv4 helpers, ucwords and regexMatch. Registered before every table.
// Thread: the Lua thread.

// GCC 12 reports the std::function members of <regex>'s compiler states as maybe-uninitialized
// (a false positive inside the library).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <cstddef>
#include <cstdint>
#include <exception>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "bindings/bindings.h"
#include "core/logger.h"
#include "lua/luabinder.h"
#include "lua/luainterface.h"
#include "lua/luaobject.h"
#include "lua/textforms.h"
#include "util/color.h"
#include "util/path.h"
#include "util/string.h"

namespace {

constexpr size_t kMaxRegexMatches = 10000;
// A search that finds nothing at a start position tries every later one: the work grows with the
// square of the text, so the text is bounded to keep one call well under a second.
constexpr size_t kMaxRegexTextSize = 4096;
// The regex compiler descends recursively through the pattern (one level per term and per
// group), so a pattern of some thousands of bytes overflows the thread's stack. Scripts' real
// patterns are a few dozen bytes.
constexpr size_t kMaxRegexPatternSize = 1024;

using Matches = std::vector<std::vector<std::string>>;

// Every successive match of the pattern: the whole match and then each capture group (a group
// that took no part gives ""). After a match the search goes on in the text behind it, so "^"
// anchors at each new start. An empty match moves the start one byte on, so a pattern that can
// match nothing gives one entry per position instead of repeating the same place.
// The search runs in std::regex's polynomial mode (the NFA simulation): the default
// backtracking executor recurses once per matched character and overflows the stack within a
// few thousand bytes of text, while this one's stack depth depends on the pattern alone. That
// mode refuses back-references (a compile error, like any invalid pattern: no matches).
Matches regexMatch(const std::string& text, const std::string& pattern)
{
    Matches matches;
    if (text.empty() || pattern.empty())
        return matches;
    if (text.size() > kMaxRegexTextSize) {
        g_logger.warning("regexMatch: a text of {} bytes was not searched (at most {} bytes)", text.size(),
                         kMaxRegexTextSize);
        return matches;
    }
    if (pattern.size() > kMaxRegexPatternSize) {
        g_logger.warning("regexMatch: a pattern of {} bytes was refused (at most {} bytes)", pattern.size(),
                         kMaxRegexPatternSize);
        return matches;
    }
    try {
        const std::regex re(pattern, std::regex::ECMAScript | std::regex_constants::__polynomial);
        std::smatch match;
        auto start = text.cbegin();
        while (matches.size() < kMaxRegexMatches && std::regex_search(start, text.cend(), match, re)) {
            std::vector<std::string>& entry = matches.emplace_back();
            entry.reserve(match.size());
            for (const auto& group : match)
                entry.push_back(group.str());
            if (match[0].length() > 0)
                start = match[0].second;
            else if (match[0].second == text.cend())
                break;
            else
                start = match[0].second + 1;
        }
    } catch (const std::exception&) {
        // An invalid pattern or a search the library gave up on: what was found so far.
    }
    return matches;
}

} // namespace

void registerGlobalFunctions()
{
    LuaInterface& lua = g_lua;
    lua.bindGlobal("invalidateEventCache", &LuaObject::invalidateEventCache);
    lua.bindGlobal("torect", &torect);
    lua.bindGlobal("topoint", &topoint);
    lua.bindGlobal("tocolor", &tocolor);
    lua.bindGlobal("tosize", &tosize);
    lua.bindGlobal("recttostring", &recttostring);
    lua.bindGlobal("pointtostring", &pointtostring);
    lua.bindGlobal("colortostring", &colortostring);
    lua.bindGlobal("sizetostring", &sizetostring);
    lua.bindGlobal("iptostring", &stdext::ip_to_string);
    lua.bindGlobal("stringtoip", &stdext::string_to_ip);
    // Prefixes below 16 are refused with an error (up to 4 G addresses otherwise).
    lua.bindGlobal("listSubnetAddresses", [](uint32_t address, uint8_t mask) {
        return stdext::list_subnet_addresses(address, mask);
    });
    lua.bindGlobal("ucwords", [](std::string text) {
        stdext::ucwords(text);
        return text;
    });
    lua.bindGlobal("regexMatch", &regexMatch);
}

// The framework's global Lua functions: the event-cache reset, the text forms of the geometry
// and colour values, IPv4 helpers, ucwords and regexMatch. Registered before every table.
// Thread: the Lua thread.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include <re2/re2.h>

#include "bindings/bindings.h"
#include "core/logging/logger.h"
#include "lua/luabinder.h"
#include "lua/luainterface.h"
#include "lua/luaobject.h"
#include "lua/textforms.h"
#include "util/color.h"
#include "util/path.h"
#include "util/string.h"

namespace {

constexpr size_t kMaxRegexMatches = 10000;
// Memory the engine may spend on one compiled pattern (and its matching automata); a pattern
// that needs more is refused like an invalid one.
constexpr int64_t kMaxRegexMemory = 32 << 20;

using Matches = std::vector<std::vector<std::string>>;

// Every successive match of the pattern: the whole match and then each capture group (a group
// that took no part gives ""). After a match the search goes on in the text behind it, which
// counts as a new text: "^" anchors at each new start. An empty match moves the start one byte
// on, so a pattern that can match nothing gives one entry per position instead of repeating the
// same place. RE2 matches in time linear in the text, so neither text nor pattern needs a
// length limit; it works on bytes here (Latin-1), as the scripts' strings do. Its syntax has no
// back-references and no look-around: such a pattern is invalid (no matches).
Matches regexMatch(const std::string& text, const std::string& pattern)
{
    Matches matches;
    if (text.empty() || pattern.empty())
        return matches;
    RE2::Options options;
    options.set_encoding(RE2::Options::EncodingLatin1);
    options.set_log_errors(false);
    options.set_max_mem(kMaxRegexMemory);
    const RE2 re(pattern, options);
    if (!re.ok())
        return matches; // as any invalid pattern: no matches
    const int groups = re.NumberOfCapturingGroups();
    std::vector<re2::StringPiece> found(size_t(groups) + 1);
    size_t start = 0;
    while (matches.size() < kMaxRegexMatches) {
        const re2::StringPiece rest(text.data() + start, text.size() - start);
        if (!re.Match(rest, 0, rest.size(), RE2::UNANCHORED, found.data(), int(found.size())))
            break;
        std::vector<std::string>& entry = matches.emplace_back();
        entry.reserve(found.size());
        for (const re2::StringPiece& group : found)
            entry.emplace_back(group.data() ? std::string(group.data(), group.size()) : std::string());
        const size_t end = size_t(found[0].data() - text.data()) + found[0].size();
        if (!found[0].empty())
            start = end;
        else if (end >= text.size())
            break;
        else
            start = end + 1;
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
    lua.bindGlobal("listSubnetAddresses",
                   [](uint32_t address, uint8_t mask) { return stdext::list_subnet_addresses(address, mask); });
    lua.bindGlobal("ucwords", [](std::string text) {
        stdext::ucwords(text);
        return text;
    });
    lua.bindGlobal("regexMatch", &regexMatch);
}

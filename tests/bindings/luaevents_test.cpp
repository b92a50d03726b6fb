// The events list (docs/lua-events.md) holds every event the engine raises into Lua. An event
// is raised by a call whose name says so (raise, raiseGame, forgeRaise, callLuaField,
// callField, callGlobalField, ...) with the event's name as a string literal, whatever the
// name looks like; and each "on<Name>" string literal in the engine's sources is an event name
// too, handed to a helper that raises it later. So a new raise site with a name the list does
// not hold fails here, as does a listed event no source raises any more.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/textfile.h"

namespace {

// Names read as events that are none: the thing-type attribute names of the thing-type dump
// ("onTop", "onBottom"), and Lua methods the engine calls on an object by name to build it
// (a class's "create", a radio group's "addWidget", a select's "addOptionFromHtml", a scroll
// area's "setVerticalScrollBar" and its bar's "setStep" and "setPixelsScroll").
const std::set<std::string> kNotEvents = {"onTop",     "onBottom",          "create",
                                          "addWidget", "addOptionFromHtml", "setVerticalScrollBar",
                                          "setStep",   "setPixelsScroll"};

// The source text without its line comments.
std::string codeOnly(const std::string& text)
{
    std::string code;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t comment = line.find("//");
        if (comment != std::string::npos)
            line.resize(comment);
        code += line + "\n";
    }
    return code;
}

// The string literals between the parenthesis at `open` and the one that closes it.
std::vector<std::string> literalArguments(const std::string& code, size_t open)
{
    std::vector<std::string> literals;
    int depth = 0;
    for (size_t i = open; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '"' || c == '\'') {
            size_t end = i + 1;
            while (end < code.size() && code[end] != c)
                end += code[end] == '\\' ? 2 : 1;
            if (c == '"')
                literals.push_back(code.substr(i + 1, end - i - 1));
            i = end;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
            break;
        }
    }
    return literals;
}

// The event names of the source text: the name a raising call is given (its first string
// literal; a global table's call names the table first, so its second), and every "on" and a
// capital in a string literal.
std::set<std::string> raisedNames(const std::string& text)
{
    static const std::regex literal("\"(on[A-Z][A-Za-z0-9_]*)\"");
    static const char* const kRaising[] = {"raise",     "Raise",       "callLuaField",
                                           "callField", "GlobalField", "FieldUncached"};
    const std::string code = codeOnly(text);
    std::set<std::string> names;
    for (std::sregex_iterator it(code.begin(), code.end(), literal), end; it != end; ++it)
        names.insert((*it)[1].str());
    const auto isWord = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    for (size_t open = code.find('('); open != std::string::npos; open = code.find('(', open + 1)) {
        // The name called: the word before the parenthesis (and before a template argument list).
        size_t end = open;
        while (end > 0 && code[end - 1] == ' ')
            --end;
        if (end > 0 && code[end - 1] == '>') {
            const size_t less = code.rfind('<', end - 1);
            if (less == std::string::npos || code.find_first_of("();", less) < end)
                continue;
            end = less;
        }
        size_t begin = end;
        while (begin > 0 && isWord(code[begin - 1]))
            --begin;
        const std::string function = code.substr(begin, end - begin);
        if (function.empty() || function.rfind("get", 0) == 0)
            continue; // a getter reads a field, calls nothing
        bool raising = false;
        for (const char* word : kRaising)
            raising = raising || function.find(word) != std::string::npos;
        if (!raising)
            continue;
        const std::vector<std::string> literals = literalArguments(code, open);
        const size_t at = function.find("GlobalField") != std::string::npos ? 1 : 0;
        if (literals.size() > at)
            names.insert(literals[at]);
    }
    return names;
}

// The arguments of a call written between `open` (its parenthesis) and the one that closes it,
// split at the commas outside brackets (a record's field type holds no comma: one that would
// takes an alias first).
std::vector<std::string> topLevelArguments(const std::string& code, size_t open, size_t& close)
{
    std::vector<std::string> arguments(1);
    int depth = 0;
    for (size_t i = open; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '"') {
            const size_t end = code.find('"', i + 1);
            arguments.back() += code.substr(i, end - i + 1);
            i = end;
            continue;
        }
        if (c == '(' || c == '{' || c == '[')
            ++depth;
        if (c == ')' || c == '}' || c == ']')
            --depth;
        if (depth == 0) {
            close = i;
            break;
        }
        if (c == ',' && depth == 1)
            arguments.emplace_back();
        else if (i > open)
            arguments.back() += c;
    }
    for (std::string& argument : arguments) {
        argument.erase(0, argument.find_first_not_of(" \n"));
        argument.erase(argument.find_last_not_of(" \n") + 1);
    }
    return arguments;
}

// The Lua keys of the entries of a RECORD(...) (field, indexed, computed, when groups).
void recordEntryKeys(const std::vector<std::string>& entries, size_t first, std::vector<std::string>& keys)
{
    for (size_t e = first; e < entries.size(); ++e) {
        const std::string& entry = entries[e];
        const size_t open = entry.find('(');
        if (open == std::string::npos)
            continue;
        const std::string kind = entry.substr(0, open);
        size_t close = 0;
        const std::vector<std::string> args = topLevelArguments(entry, open, close);
        const auto unquoted = [](std::string text) {
            if (text.size() >= 2 && text.front() == '"')
                text = text.substr(1, text.size() - 2);
            return text;
        };
        if (kind == "field" && args.size() >= 2)
            keys.push_back(unquoted(args.size() > 2 ? args[2] : args[1]));
        else if (kind == "indexed" && args.size() >= 3)
            keys.push_back(args[2]);
        else if (kind == "computed" && !args.empty())
            keys.push_back(unquoted(args[0]));
        else if (kind == "when")
            recordEntryKeys(args, 1, keys);
    }
}

// The records of a header: name to its keys in order.
std::map<std::string, std::vector<std::string>> headerRecords(const std::string& text)
{
    const std::string code = codeOnly(text);
    std::map<std::string, std::vector<std::string>> records;
    for (size_t at = code.find("RECORD("); at != std::string::npos; at = code.find("RECORD(", at + 1)) {
        if (at > 0 && (std::isalnum(static_cast<unsigned char>(code[at - 1])) || code[at - 1] == '_'))
            continue;
        size_t close = 0;
        const std::vector<std::string> entries = topLevelArguments(code, at + 6, close);
        if (entries.empty() || entries[0].find_first_of(" (") != std::string::npos)
            continue; // the macro's own definition
        recordEntryKeys(entries, 1, records[entries[0]]);
    }
    return records;
}

// The Records list of the events page: "- <a id=...></a>`Name`: `key` (...), `key` (...)".
std::map<std::string, std::vector<std::string>> listedRecords(const std::string& text)
{
    static const std::regex key("`([A-Za-z_][A-Za-z0-9_]*)` \\(");
    std::map<std::string, std::vector<std::string>> records;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("- <a id=\"record-", 0) != 0)
            continue;
        const size_t nameAt = line.find("</a>`") + 5;
        const size_t nameEnd = line.find('`', nameAt);
        std::vector<std::string>& keys = records[line.substr(nameAt, nameEnd - nameAt)];
        const std::string rest = line.substr(nameEnd + 1);
        for (std::sregex_iterator it(rest.begin(), rest.end(), key), end; it != end; ++it)
            keys.push_back((*it)[1].str());
    }
    return records;
}

// The first column of the events table: | "onName" | ...
std::set<std::string> listedNames(const std::string& text)
{
    static const std::regex row("^\\| \"([A-Za-z_][A-Za-z0-9_]*)\" \\|");
    std::set<std::string> names;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::smatch match;
        if (std::regex_search(line, match, row))
            names.insert(match[1].str());
    }
    return names;
}

} // namespace

TEST(LuaEvents, RaiseSiteNamesAreReadFromCodeOnly)
{
    const struct
    {
        const char* text;
        std::set<std::string> names;
    } cases[] = {
        {"callLuaField(\"onAppear\");", {"onAppear"}},
        {"g_lua.callGlobalField(\"g_game\", \"onTalk\", name, text);", {"onTalk"}},
        {"raise(kind == 1 ? \"onGet\" : \"onPost\", id);", {"onGet", "onPost"}},
        {"// Raised as \"onHidden\" by the caller", {}},
        {"callField(\"onKeyDown\", key); // not \"onKeyUp\"", {"onKeyDown"}},
        {"const char* tag = \"online\";", {}},
        {"forgeRaise(\"forgeData\", data);", {"forgeData"}},
        {"raiseOnGame(\"updateInventoryItems\");", {"updateInventoryItems"}},
        {"g_lua.callGlobalField(\"EnterGame\", \"loginSuccess\", id, session);", {"loginSuccess"}},
        {"const auto text = callLuaField<std::string>(\"getLoginExtendedData\");", {"getLoginExtendedData"}},
        {"widget->callField(\n    \"__scriptHtml\", name,\n    text);", {"__scriptHtml"}},
        {"raise(pick(\"a\", 'x'), \"second\");", {"a"}},
        {"g_lua.callGlobalField(\"g_game\", event, args...);", {}},
        {"g_lua.getGlobalField(\"package\", \"loaded\");", {}},
        {"g_logger.error(\"cannot raise it\");", {}},
        {"// raise(\"commented\");", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(raisedNames(c.text), c.names) << c.text;
}

TEST(LuaEvents, EveryRaisedEventIsListed)
{
    const std::filesystem::path root(VELMORA_SOURCE_DIR);
    const std::set<std::string> listed = listedNames(support::readFile(root / "docs/lua-events.md"));
    ASSERT_FALSE(listed.empty());
    std::set<std::string> raised;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root / "src")) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h"))
            continue;
        for (const std::string& name : raisedNames(support::readFile(entry.path())))
            if (!kNotEvents.count(name))
                raised.insert(name);
    }
    for (const std::string& name : raised)
        EXPECT_TRUE(listed.count(name)) << "\"" << name << "\" is raised but not in docs/lua-events.md";
    for (const std::string& name : listed)
        EXPECT_TRUE(raised.count(name)) << "\"" << name << "\" is listed in docs/lua-events.md but never raised";
}

// The records the events carry are listed with their keys, as the record definitions give them.
TEST(LuaEvents, EveryEventRecordIsListedWithItsKeys)
{
    const std::filesystem::path root(VELMORA_SOURCE_DIR);
    std::map<std::string, std::vector<std::string>> defined;
    for (const char* header : {"src/game/state/gamerecords.h", "src/game/state/windowrecords.h"})
        defined.merge(headerRecords(support::readFile(root / header)));
    ASSERT_TRUE(defined.count("StoreCategory"));
    EXPECT_EQ(listedRecords(support::readFile(root / "docs/lua-events.md")), defined);

    // How a definition is read: keys of their own, nested groups, indexed and computed values.
    const std::string sample =
        "struct A { RECORD(A, field(uint8_t, x), field(Counts, m, \"key\"),\n"
        "  when([](const A& a) { return a.x > 1; }, field(std::string, s), indexed(uint8_t, B, list)),\n"
        "  computed(\"sum\", [](const A& a) { return a.x; })) };  // field(int, hidden)";
    const std::map<std::string, std::vector<std::string>> expected = {{"A", {"x", "key", "s", "list", "sum"}}};
    EXPECT_EQ(headerRecords(sample), expected);
}

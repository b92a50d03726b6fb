#include "apidoc.h"

#include "game/values/gamefeatures.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <sstream>
#include <string_view>
#include <typeindex>

#include <lua.hpp>

#include "app/application/client.h"
#include "appregistration.h"
#include "game/values/position.h"
#include "lua/luabinder.h"
#include "lua/luainterface.h"
#include "util/color.h"
#include "util/demangle.h"
#include "util/geometry.h"

namespace apidoc {

namespace {

using luabinder::ValueKind;
using luabinder::ValueType;

class Recorder : public luabinder::BindingRecorder
{
public:
    Api api;

    void onClass(std::string_view name, std::string_view base) override
    {
        Owner& owner = ownerOf(name, OwnerKind::Class);
        owner.kind = OwnerKind::Class;
        owner.base = name == base ? std::string() : std::string(base);
    }
    void onTable(std::string_view name) override { ownerOf(name, OwnerKind::Table); }
    void onFunction(const luabinder::BoundFunction& bound) override
    {
        Owner& owner = bound.table.empty() ? ownerOf("", OwnerKind::Globals) : ownerOf(bound.table, OwnerKind::Table);
        // A name bound again keeps its place and takes the later call (the one Lua holds).
        for (Function& function : owner.functions) {
            if (function.name == bound.name) {
                function.method = bound.method;
                function.signature = bound.signature;
                return;
            }
        }
        owner.functions.push_back({std::string(bound.name), bound.method, bound.signature});
    }

private:
    std::map<std::string, size_t, std::less<>> m_index;

    Owner& ownerOf(std::string_view name, OwnerKind kind)
    {
        const auto it = m_index.find(name);
        if (it != m_index.end())
            return api.owners[it->second];
        m_index.emplace(std::string(name), api.owners.size());
        Owner& owner = api.owners.emplace_back();
        owner.name = std::string(name);
        owner.kind = name.empty() ? OwnerKind::Globals : kind;
        return owner;
    }
};

std::string shortName(const std::type_info& type)
{
    std::string name = stdext::demangle_type(type);
    const size_t colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

std::string integerTerm(const ValueType& type)
{
    std::string range;
    switch (type.bytes) {
        case 1: range = type.isSigned ? "-128..127" : "0..255"; break;
        case 2: range = type.isSigned ? "-32768..32767" : "0..65535"; break;
        case 4: range = type.isSigned ? "-2^31..2^31-1" : "0..2^32-1"; break;
        default: range = type.isSigned ? "-2^53..2^53" : "0..2^53"; break;
    }
    std::string term = "integer " + range;
    if (type.isEnum)
        term += " (" + shortName(*type.type) + ")";
    return term;
}

// The value types with a conversion of their own that read differently from their pushed
// form (or push nil by default, so a sample tells nothing).
std::string knownValueTerm(const std::type_info& type)
{
    static const std::map<std::type_index, std::string> terms = {
        {typeid(Position), "position {x=, y=, z=}"},
        {typeid(Size), "size {width=, height=}"},
        {typeid(Rect), "rect {x=, y=, width=, height=}"},
        {typeid(Point), "point {x=, y=}"},
        {typeid(Color), "colour"},
        {typeid(LUMLNodePtr), "LUML node"},
    };
    const auto it = terms.find(std::type_index(type));
    return it == terms.end() ? std::string() : it->second;
}

std::string partsList(const ValueType* const* parts, size_t from)
{
    std::string out;
    for (size_t i = from; parts && parts[i]; ++i) {
        if (i > from)
            out += ", ";
        out += luaTerm(parts[i]);
    }
    return out;
}

// The keys of the table the sample pushes, sorted; empty when it pushes no table.
std::vector<std::string> sampleKeys(int (*sample)())
{
    std::vector<std::string> keys;
    if (!sample)
        return keys;
    lua_State* L = g_lua.getLuaState();
    const int top = lua_gettop(L);
    if (sample() == 1 && lua_istable(L, -1)) {
        lua_pushnil(L);
        while (lua_next(L, -2)) {
            if (lua_type(L, -2) == LUA_TSTRING)
                keys.emplace_back(lua_tostring(L, -2));
            lua_pop(L, 1);
        }
    }
    lua_settop(L, top);
    std::sort(keys.begin(), keys.end());
    return keys;
}

// A Lua value as the reference writes it: literals, tables with sorted keys.
std::string literal(lua_State* L, int index, int depth = 0)
{
    if (index < 0)
        index = lua_gettop(L) + index + 1;
    switch (lua_type(L, index)) {
        case LUA_TNIL: return "nil";
        case LUA_TBOOLEAN: return lua_toboolean(L, index) ? "true" : "false";
        case LUA_TNUMBER: {
            std::ostringstream out;
            out << lua_tonumber(L, index);
            return out.str();
        }
        case LUA_TSTRING: return "\"" + std::string(lua_tostring(L, index)) + "\"";
        case LUA_TTABLE: {
            if (depth > 2)
                return "{...}";
            std::vector<std::pair<std::string, std::string>> entries;
            lua_pushnil(L);
            while (lua_next(L, index)) {
                std::string key = lua_type(L, -2) == LUA_TSTRING ? std::string(lua_tostring(L, -2))
                                                                 : "[" + literal(L, -2, depth + 1) + "]";
                entries.emplace_back(std::move(key), literal(L, -1, depth + 1));
                lua_pop(L, 1);
            }
            std::sort(entries.begin(), entries.end());
            std::string out = "{";
            for (size_t i = 0; i < entries.size(); ++i)
                out += (i ? ", " : "") + entries[i].first + "=" + entries[i].second;
            return out + "}";
        }
        default: return lua_typename(L, lua_type(L, index));
    }
}

std::string resultTerm(const luabinder::Signature& signature)
{
    const ValueType& result = *signature.result;
    if (result.kind == ValueKind::Nothing)
        return {};
    if (result.kind == ValueKind::Tuple)
        return partsList(result.parts, 0); // as many results as elements
    return luaTerm(&result);
}

std::string key(const Owner& owner, const Function& function)
{
    return owner.name.empty() ? function.name : owner.name + "." + function.name;
}

size_t arity(const luabinder::Signature& signature)
{
    size_t n = 0;
    while (signature.args[n])
        ++n;
    return n;
}

// Record types met in signatures, by their name, with their keys.
struct Records
{
    std::map<std::string, std::vector<std::string>> shapes;

    void collect(const ValueType* type)
    {
        if (!type)
            return;
        if (type->kind == ValueKind::Value && knownValueTerm(*type->type).empty()) {
            const std::string name = shortName(*type->type);
            if (!shapes.count(name))
                shapes[name] = sampleKeys(type->sample);
        }
        for (size_t i = 0; type->parts && type->parts[i]; ++i)
            collect(type->parts[i]);
    }
};

const char* const kPreamble = R"(# Lua API reference

Generated by `velmora_apidoc` from the client's Lua registration: every global function, table
and class in the order the client makes them, with their arguments and results in Lua terms.
Do not edit by hand: change the one-line descriptions in `docs/lua-api.descriptions` and run
`velmora_apidoc docs` (a test fails when this file and the registration differ).
The events the engine raises into Lua are in [lua-events.md](lua-events.md); widget properties,
key codes and modifier bits in [luml.md](luml.md).

## Reading the entries

- `g_table.name(args)` is called with a dot; `Class:name(args)` is called on an object of the
  class (or of a class derived from it), which is passed first.
- Argument kinds: `integer a..b` is a whole number, truncated toward zero and reduced to the
  native type's low bits when it lies outside the range (300 given as `integer 0..255` arrives
  as 44); nil gives 0. `number` is any number, `string` any text (a number is taken as its text),
  `boolean` any value (only nil and false are false).
- `position {x=, y=, z=}` is a map position; a position off the map reads as nil.
  `size {width=, height=}`, `rect {x=, y=, width=, height=}` and `point {x=, y=}` are tables.
  `colour` is a table `{r=, g=, b=, a=}` (each 0..255) as a result; as an argument also a
  colour text ("#rrggbb", "#rrggbbaa" or a colour name) or nil.
- A class name (`Creature`) is an object of that class, or nil; an object of another class is
  passed as nil. A name that is no class (`Outfit`, `Light`) is a record table: its keys are
  listed under [Records](#records).
- `{T, ...}` is an array table of T, `{[K]=V}` a table keyed by K, `{T1, T2}` an array of the
  given entries. `function(A) -> R` is a Lua function the engine calls with A.
- After the arrow come the results; several results are given separated by commas. An entry
  without an arrow returns nothing.
- Missing arguments are nil, extra ones are dropped. A method called on nil (or on an object of
  another class) logs a warning and returns the result type's default (see the end).
- An argument given by its name alone belongs to a function that reads its arguments itself: its
  description gives their kinds.
- `integer ... ([Name](values.md))` takes or gives a number of a fixed set, listed with its
  meanings in [values.md](values.md); a plain integer that takes one links the set in its
  description.
)";

std::string anchor(const std::string& name)
{
    std::string out;
    for (char c : name)
        out += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c))
                                                           : (c == '_' ? '_' : '-');
    return out;
}

// The enumerations a type names (itself, its elements, a function's arguments).
void collectSets(const ValueType* type, std::set<std::string>& sets)
{
    if (!type)
        return;
    if (type->kind == ValueKind::Integer && type->isEnum)
        sets.insert(shortName(*type->type));
    for (size_t i = 0; type->parts && type->parts[i]; ++i)
        collectSets(type->parts[i], sets);
}

// A term with each value set it names linked to its list: "(Direction)" becomes
// "([Direction](values.md#direction))".
std::string linkSets(std::string term, const std::set<std::string>& sets)
{
    for (const std::string& set : sets) {
        const std::string plain = "(" + set + ")";
        const std::string linked = "([" + set + "](values.md#" + anchor(set) + "))";
        for (size_t at = term.find(plain); at != std::string::npos; at = term.find(plain, at + linked.size()))
            term.replace(at, plain.size(), linked);
    }
    return term;
}

std::string linkedTerm(const ValueType* type)
{
    std::set<std::string> sets;
    collectSets(type, sets);
    return linkSets(luaTerm(type), sets);
}

std::string linkedResult(const luabinder::Signature& signature)
{
    std::set<std::string> sets;
    collectSets(signature.result, sets);
    return linkSets(resultTerm(signature), sets);
}

// Lower-case words of a camel-case or snake-case name ("getHTMLText" -> get, html, text).
std::vector<std::string> nameWords(const std::string& name)
{
    std::vector<std::string> words;
    std::string word;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            if (!word.empty())
                words.push_back(word);
            word.clear();
            continue;
        }
        const bool upper = std::isupper(static_cast<unsigned char>(c));
        const bool nextLower = i + 1 < name.size() && std::islower(static_cast<unsigned char>(name[i + 1]));
        const bool prevLower = i > 0 && std::islower(static_cast<unsigned char>(name[i - 1]));
        if (upper && !word.empty() && (prevLower || nextLower)) {
            words.push_back(word);
            word.clear();
        }
        word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}

// A word without its plural or "-ed"/"-ing" ending, so "effects" and "attached" count as the
// name's "effect" and "attach".
std::string stem(std::string word)
{
    const auto ends = [&](std::string_view tail) {
        return word.size() > tail.size() + 2 && word.compare(word.size() - tail.size(), tail.size(), tail) == 0;
    };
    if (ends("ies"))
        word.replace(word.size() - 3, 3, "y");
    else if (ends("ing") || ends("ied"))
        word.resize(word.size() - 3);
    else if (ends("es") || ends("ed"))
        word.resize(word.size() - 2);
    else if (ends("s") && !ends("ss"))
        word.resize(word.size() - 1);
    if (ends("e"))
        word.resize(word.size() - 1);
    return word;
}

} // namespace

std::string luaTerm(const ValueType* type)
{
    if (!type)
        return "?";
    switch (type->kind) {
        case ValueKind::Nothing: return "nothing";
        case ValueKind::Boolean: return "boolean";
        case ValueKind::Integer: return integerTerm(*type);
        case ValueKind::Number: return "number";
        case ValueKind::String: return "string";
        case ValueKind::Object: {
            const std::string& name = g_lua.registeredClassName(*type->object);
            return name.empty() ? shortName(*type->object) : name;
        }
        case ValueKind::Function:
            if (!type->parts)
                return "function";
            return "function(" + partsList(type->parts, 1) + ")" +
                   (type->parts[0]->kind == ValueKind::Nothing ? std::string() : " -> " + luaTerm(type->parts[0]));
        case ValueKind::Sequence: return "{" + luaTerm(type->parts[0]) + ", ...}";
        case ValueKind::Map: return "{[" + luaTerm(type->parts[0]) + "]=" + luaTerm(type->parts[1]) + "}";
        case ValueKind::Tuple: return "{" + partsList(type->parts, 0) + "}";
        case ValueKind::Value: {
            std::string known = knownValueTerm(*type->type);
            return known.empty() ? shortName(*type->type) : known;
        }
    }
    return "?";
}

namespace {
const char* const kFeatureListStart = "<!-- feature list: made by velmora_apidoc from the client's feature table -->";
const char* const kFeatureListEnd = "<!-- end of the feature list -->";
} // namespace

std::string featureList()
{
    std::string out = "| Number | Name | What it switches |\n|---|---|---|\n";
    for (const Lmr::GameFeatureRow& row : Lmr::gameFeatureRows()) {
        std::string text = row.switches;
        for (size_t at = text.find('|'); at != std::string::npos; at = text.find('|', at + 2))
            text.replace(at, 1, "\\|");
        out += "| " + std::to_string(int(row.feature)) + " | " + row.name + " | " + text + " |\n";
    }
    return out;
}

std::string withFeatureList(const std::string& valuesPage)
{
    const size_t start = valuesPage.find(kFeatureListStart);
    const size_t end = valuesPage.find(kFeatureListEnd);
    if (start == std::string::npos || end == std::string::npos || end < start)
        return {};
    const size_t from = start + std::string(kFeatureListStart).size();
    return valuesPage.substr(0, from) + "\n" + featureList() + valuesPage.substr(end);
}

Api recordRegistration()
{
    Recorder recorder;
    luabinder::g_bindingRecorder = &recorder;
    g_lua.init();
    Registration::registerAll();
    Client::registerLuaFunctions();
    luabinder::g_bindingRecorder = nullptr;
    return std::move(recorder.api);
}

bool restatesName(const std::string& owner, const std::string& function, const std::string& text)
{
    static const std::set<std::string> common = {
        "a",    "an",      "the",     "of",     "to",     "in",    "on",     "for",    "by",    "with",    "and",
        "or",   "it",      "its",     "is",     "are",    "be",    "this",   "that",   "as",    "at",      "from",
        "if",   "whether", "returns", "return", "gets",   "get",   "sets",   "set",    "true",  "false",   "none",
        "bool", "boolean", "integer", "number", "string", "value", "values", "object", "given", "current", "s",
        "has",  "have",    "can",     "does",   "do",     "one",   "new"};
    std::set<std::string> named;
    for (const std::string& word : nameWords(owner.rfind("g_", 0) == 0 ? owner.substr(2) : owner))
        named.insert(stem(word));
    for (const std::string& word : nameWords(function))
        named.insert(stem(word));
    int said = 0;
    std::string word;
    const auto take = [&] {
        if (!word.empty() && !common.count(word) && !named.count(stem(word)))
            ++said;
        word.clear();
    };
    for (char c : text) {
        if (std::isalpha(static_cast<unsigned char>(c)))
            word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        else
            take();
    }
    take();
    return said < 2;
}

std::set<std::string> pageAnchors(const std::string& text)
{
    std::set<std::string> anchors;
    std::istringstream lines(text);
    std::string line;
    bool fenced = false;
    while (std::getline(lines, line)) {
        if (line.rfind("```", 0) == 0)
            fenced = !fenced;
        if (fenced)
            continue;
        if (line.rfind("#", 0) == 0) {
            const size_t start = line.find_first_not_of('#');
            std::string id;
            for (size_t i = line.find_first_not_of(' ', start); i != std::string::npos && i < line.size(); ++i) {
                const unsigned char c = static_cast<unsigned char>(line[i]);
                if (std::isalnum(c) || c == '-' || c == '_')
                    id += static_cast<char>(std::tolower(c));
                else if (c == ' ')
                    id += '-';
            }
            anchors.insert(id);
        }
        for (size_t at = line.find("<a id=\""); at != std::string::npos; at = line.find("<a id=\"", at + 1)) {
            const size_t from = at + 7;
            const size_t end = line.find('"', from);
            if (end != std::string::npos)
                anchors.insert(line.substr(from, end - from));
        }
    }
    return anchors;
}

std::vector<std::string> unboundMembers(const Api& api, const std::string& text)
{
    std::map<std::string, const Owner*> owners;
    for (const Owner& owner : api.owners)
        if (owner.kind != OwnerKind::Globals)
            owners.emplace(owner.name, &owner);
    const auto makes = [&](const Owner* owner, const std::string& name) {
        for (size_t depth = 0; owner && depth < api.owners.size(); ++depth) {
            for (const Function& f : owner->functions)
                if (f.name == name)
                    return true;
            const auto base = owners.find(owner->base);
            owner = base == owners.end() ? nullptr : base->second;
        }
        return false;
    };
    const auto isWord = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };

    std::vector<std::string> unbound;
    size_t at = 0;
    while (at < text.size()) {
        if (!isWord(text[at]) || (at > 0 && (isWord(text[at - 1]) || text[at - 1] == '.' || text[at - 1] == ':'))) {
            ++at;
            continue;
        }
        size_t end = at;
        while (end < text.size() && isWord(text[end]))
            ++end;
        const std::string ownerName = text.substr(at, end - at);
        at = end;
        // "Class::member" is C++, not Lua.
        if (end + 1 >= text.size() || (text[end] != '.' && text[end] != ':') || text[end + 1] == ':')
            continue;
        const auto owner = owners.find(ownerName);
        if (owner == owners.end())
            continue;
        size_t nameEnd = end + 1;
        while (nameEnd < text.size() && isWord(text[nameEnd]))
            ++nameEnd;
        const std::string name = text.substr(end + 1, nameEnd - end - 1);
        at = nameEnd;
        if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])))
            continue;
        const bool event = name.size() > 2 && name.compare(0, 2, "on") == 0 &&
                           std::isupper(static_cast<unsigned char>(name[2]));
        if (!event && !makes(owner->second, name))
            unbound.push_back(ownerName + "." + name);
    }
    return unbound;
}

Descriptions parseDescriptions(const std::string& text, std::vector<std::string>& errors)
{
    Descriptions descriptions;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.empty() || line[0] == '#')
            continue;
        const size_t tab = line.find('\t');
        if (tab == std::string::npos || tab == 0 || tab + 1 >= line.size()) {
            errors.push_back("descriptions line " + std::to_string(number) + ": not \"name<TAB>text\"");
            continue;
        }
        std::string name = line.substr(0, tab);
        Description description{line.substr(tab + 1), {}, false};
        const size_t open = name.find('(');
        if (open != std::string::npos) {
            if (name.back() != ')') {
                errors.push_back("descriptions line " + std::to_string(number) + ": unclosed argument list");
                continue;
            }
            std::string list = name.substr(open + 1, name.size() - open - 2);
            name.resize(open);
            description.named = true;
            std::istringstream names(list);
            std::string argument;
            bool blank = false;
            while (std::getline(names, argument, ',')) {
                argument.erase(0, argument.find_first_not_of(' '));
                argument.erase(argument.find_last_not_of(' ') + 1);
                blank = blank || argument.empty();
                description.argumentNames.push_back(argument);
            }
            if (blank || (!list.empty() && list.back() == ',')) {
                errors.push_back("descriptions line " + std::to_string(number) + ": an argument without a name");
                continue;
            }
        }
        if (!descriptions.emplace(name, std::move(description)).second)
            errors.push_back("descriptions line " + std::to_string(number) + ": " + name + " described twice");
    }
    return descriptions;
}

std::string render(const Api& api, const Descriptions& descriptions, std::vector<std::string>& errors)
{
    std::string out = kPreamble;
    std::set<std::string> used;
    Records records;
    // Result terms of methods and the value a call on nil gives for each.
    std::map<std::string, std::string> nilDefaults;

    out += "\n## Contents\n\n";
    for (const Owner& owner : api.owners) {
        const std::string title = owner.name.empty() ? "Global functions" : owner.name;
        out += "- [" + title + "](#" + anchor(title) + ")";
        if (owner.kind == OwnerKind::Class && !owner.base.empty())
            out += " (" + owner.base + ")";
        out += "\n";
    }

    for (const Owner& owner : api.owners) {
        const std::string title = owner.name.empty() ? "Global functions" : owner.name;
        out += "\n## " + title + "\n\n";
        if (owner.kind == OwnerKind::Class)
            out += owner.base.empty() ? "The root class of every script object.\n\n"
                                      : "Class; base `" + owner.base + "`.\n\n";
        else if (owner.kind == OwnerKind::Table)
            out += "Global table.\n\n";
        if (const auto it = descriptions.find(owner.name); !owner.name.empty() && it != descriptions.end()) {
            used.insert(owner.name);
            out += it->second.text + "\n\n";
        }
        if (owner.functions.empty())
            out += "No functions of its own.\n";
        for (const Function& function : owner.functions) {
            const std::string name = key(owner, function);
            const auto it = descriptions.find(name);
            const Description* description = it == descriptions.end() ? nullptr : &it->second;
            if (description)
                used.insert(name);
            else
                errors.push_back("no description for " + name);

            std::string call = owner.name.empty() ? function.name
                                                  : owner.name + (function.method ? ":" : ".") + function.name;
            std::string args;
            std::string results;
            if (description && restatesName(owner.name, function.name, description->text))
                errors.push_back(name + ": the description only restates the name");
            if (function.signature) {
                const luabinder::Signature& signature = *function.signature;
                const size_t n = arity(signature);
                const bool named = description && description->named;
                if (named && description->argumentNames.size() != n)
                    errors.push_back(name + ": " + std::to_string(description->argumentNames.size()) +
                                     " argument names for " + std::to_string(n) + " arguments");
                else if (description && !named && n > 0)
                    errors.push_back(name + ": its arguments are not named");
                for (size_t i = 0; i < n; ++i) {
                    if (i)
                        args += ", ";
                    if (named && i < description->argumentNames.size())
                        args += description->argumentNames[i] + ": ";
                    args += linkedTerm(signature.args[i]);
                    records.collect(signature.args[i]);
                }
                results = linkedResult(signature);
                records.collect(signature.result);
                if (function.method && signature.pushDefault && !results.empty() && !nilDefaults.count(results)) {
                    lua_State* L = g_lua.getLuaState();
                    const int top = lua_gettop(L);
                    const int pushed = signature.pushDefault();
                    std::string value;
                    for (int i = 0; i < pushed; ++i)
                        value += (i ? ", " : "") + literal(L, top + 1 + i);
                    lua_settop(L, top);
                    nilDefaults[results] = value;
                }
            } else if (description && description->named) {
                // It reads its arguments itself: their names, and the description gives their kinds.
                for (size_t i = 0; i < description->argumentNames.size(); ++i)
                    args += (i ? ", " : "") + description->argumentNames[i];
            } else {
                if (description)
                    errors.push_back(name + ": reads its arguments itself, and its key names none (\"()\" for none)");
                args = "...";
            }
            out += "- `" + call + "(" + args + ")`";
            if (!results.empty())
                out += " -> " + results;
            out += description ? " — " + description->text : std::string();
            out += "\n";
        }
    }

    for (const auto& [name, description] : descriptions) {
        if (!used.count(name))
            errors.push_back("description of " + name + ", which the registration does not make");
    }

    out += "\n## Records\n\nTables that results (and some arguments) carry, with their keys.\n\n";
    for (const auto& [name, keys] : records.shapes) {
        out += "- `" + name + "`: ";
        if (keys.empty()) {
            out += "a table (see the function that gives it)\n";
            continue;
        }
        out += "{";
        for (size_t i = 0; i < keys.size(); ++i)
            out += (i ? ", " : "") + keys[i] + "=";
        out += "}\n";
    }

    out += "\n## Calls on a nil object\n\nWhat a method called without its object returns, by result.\n\n";
    for (const auto& [results, value] : nilDefaults)
        out += "- " + results + ": `" + value + "`\n";
    return out;
}

} // namespace apidoc

#pragma once

// Reading a registration back from Lua for the manifest tests: the function fields of a
// global table, a global's type, a class table's text field and whether a class table inherits
// from its base's table. The expected lists are the published API's, in registration order.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "lua/luainterface.h"
#include "manifestnames.h"

#include <lua.hpp>

namespace manifest {

// The names of the function fields of the global table `table` (its own fields only).
inline std::set<std::string> functionsOf(const std::string& table)
{
    std::set<std::string> names;
    g_lua.getGlobal(table);
    if (!g_lua.isTable(-1)) {
        g_lua.pop();
        return names;
    }
    g_lua.pushNil();
    while (g_lua.next(-2)) {
        if (g_lua.isFunction(-1) && g_lua.isString(-2))
            names.insert(g_lua.toString(-2));
        g_lua.pop();
    }
    g_lua.pop();
    return names;
}

inline std::string globalType(const std::string& name)
{
    g_lua.getGlobal(name);
    std::string type = g_lua.typeName(-1);
    g_lua.pop();
    return type;
}

inline std::string field(const std::string& table, const char* key)
{
    g_lua.getGlobal(table);
    if (!g_lua.isTable(-1)) {
        g_lua.pop();
        return {};
    }
    g_lua.getField(key);
    std::string value = g_lua.isString(-1) ? g_lua.toString(-1) : "";
    g_lua.pop(2);
    return value;
}

// Whether the class table's metatable indexes the base's class table.
inline bool inheritsFrom(const std::string& klass, const std::string& base)
{
    g_lua.getGlobal(klass);
    bool result = false;
    if (g_lua.isTable(-1) && g_lua.getMetatable(-1)) {
        g_lua.getField("__index");
        g_lua.getGlobal(base);
        result = g_lua.isTable(-1) && lua_rawequal(g_lua.getLuaState(), -1, -2);
        g_lua.pop(3);
    }
    g_lua.pop();
    return result;
}

inline std::set<std::string> asSet(const Names& names) { return {names.begin(), names.end()}; }

// What tells a list of names from what was found: empty when they are the same names, else the
// listed ones not found and the found ones not listed, in name order.
inline std::string setDifference(const std::set<std::string>& listed, const std::set<std::string>& found)
{
    std::string missing, extra;
    for (const std::string& name : listed)
        if (!found.count(name))
            missing += " " + name;
    for (const std::string& name : found)
        if (!listed.count(name))
            extra += " " + name;
    std::string out;
    if (!missing.empty())
        out = "listed but not found:" + missing;
    if (!extra.empty())
        out += (out.empty() ? "" : "; ") + std::string("found but not listed:") + extra;
    return out;
}

// The same for lists in order: with the same names, the first place where they part (a name
// made twice, or two made in another order).
inline std::string orderDifference(const Names& listed, const Names& found)
{
    if (listed == found)
        return {};
    std::string out = setDifference(asSet(listed), asSet(found));
    if (!out.empty())
        return out;
    size_t at = 0;
    while (at < listed.size() && at < found.size() && listed[at] == found[at])
        ++at;
    const auto nameAt = [at](const Names& names) { return at < names.size() ? names[at] : std::string("the end"); };
    return "the order parts at " + std::to_string(at) + ": listed " + nameAt(listed) + ", found " + nameAt(found) +
           (at > 0 ? " (after " + listed[at - 1] + ")" : "");
}

// Each table of the list holds exactly its functions.
inline void expectTables(const std::vector<Table>& tables)
{
    for (const Table& table : tables) {
        ASSERT_EQ(table.functions.size(), asSet(table.functions).size()) << "duplicate in the list of " << table.name;
        EXPECT_EQ(globalType(table.name), "table") << table.name;
        EXPECT_EQ(setDifference(asSet(table.functions), functionsOf(table.name)), "") << table.name;
    }
}

// Each class of the list has its three tables, its name and base, inherits from the base and
// holds exactly its own functions (inherited ones are its bases').
inline void expectClasses(const std::vector<Class>& classes)
{
    for (const Class& klass : classes) {
        SCOPED_TRACE(klass.name);
        ASSERT_EQ(klass.functions.size(), asSet(klass.functions).size()) << "duplicate in the list";
        EXPECT_EQ(globalType(klass.name), "table");
        EXPECT_EQ(globalType(klass.name + "_fieldmethods"), "table");
        EXPECT_EQ(globalType(klass.name + "_mt"), "table");
        EXPECT_EQ(field(klass.name, "__name"), klass.name);
        EXPECT_EQ(field(klass.name, "__baseName"), klass.base);
        EXPECT_TRUE(inheritsFrom(klass.name, klass.base));
        EXPECT_EQ(setDifference(asSet(klass.functions), functionsOf(klass.name)), "");
    }
}

} // namespace manifest

#pragma once

// Running Lua text in the test program's engine: a chunk that must succeed, an expression
// read back as the text Lua's tostring gives it, and the lines a script collected in a table.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lua/luainterface.h"

namespace luachunks {

inline void run(const std::string& code)
{
    g_lua.loadChunk(code, "=test");
    ASSERT_EQ(g_lua.safeCall(0, 0), 0);
}

inline std::string eval(const std::string& expression)
{
    g_lua.evaluateExpression("tostring(" + expression + ")");
    return g_lua.popValue<std::string>();
}

// The strings of the global list `table`, in order (one line each; none when it is empty).
inline std::vector<std::string> lines(const std::string& table)
{
    g_lua.evaluateExpression("table.concat(" + table + ", '\\n')");
    const std::string joined = g_lua.popValue<std::string>();
    std::vector<std::string> out;
    size_t start = 0;
    while (start < joined.size()) {
        const size_t end = joined.find('\n', start);
        out.push_back(joined.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return out;
}

} // namespace luachunks

#pragma once

// For targets whose files carry Lua (module code, the "@" and "!" keys of layouts): what that
// code may reach and how long it may run. The standard libraries that reach outside the process
// (files, processes, the loader and its package tables, the debugger, the FFI, the JIT's own
// switches) are taken away, the JIT is switched off so the hook below sees every instruction, and one input may run a fixed number of
// instructions; past that the running code fails with a Lua error, as bad module code does. The
// hook also counts the calls of Lua functions (not of native ones), so a target can check that
// some code did not run at all. Thread: the target's own (the Lua thread).

#include <cstdio>
#include <cstdlib>

#include <lua.hpp>

#include "lua/luainterface.h"

namespace fuzzinput {

struct LuaBudget
{
    static constexpr int kHookEvery = 1000; // instructions between two count hooks
    static constexpr int kHookCalls = 200;  // count hooks one input may use
    int countHooks = 0;
    long luaCalls = 0;

    static LuaBudget& get()
    {
        static LuaBudget budget;
        return budget;
    }
    // At the start of each input.
    void reset()
    {
        countHooks = 0;
        luaCalls = 0;
    }
};

inline void luaBudgetHook(lua_State* L, lua_Debug* ar)
{
    LuaBudget& budget = LuaBudget::get();
    if (ar->event == LUA_HOOKCALL) {
        lua_getinfo(L, "S", ar);
        if (ar->what[0] != 'C')
            ++budget.luaCalls;
        return;
    }
    if (ar->event == LUA_HOOKCOUNT && ++budget.countHooks > LuaBudget::kHookCalls)
        luaL_error(L, "the fuzz target's instruction budget is spent");
}

// After g_lua.init (and the bindings the target registers).
inline void confineLua()
{
    constexpr const char* kConfine = R"lua(
jit.off()
jit, os, io, debug, ffi = nil, nil, nil, nil, nil
loadfile, dofile, require = nil, nil, nil
package = {loaded = {}}
string.rep = nil
)lua";
    g_lua.loadChunk(kConfine, "=fuzz");
    if (g_lua.safeCall(0, 0) != 0) {
        std::fprintf(stderr, "the target's Lua set-up failed\n");
        std::abort();
    }
    lua_sethook(g_lua.getLuaState(), luaBudgetHook, LUA_MASKCOUNT | LUA_MASKCALL, LuaBudget::kHookEvery);
}

} // namespace fuzzinput

#pragma once

// A Lua recorder of the events the creature messages raise (logic thread): every Creature event
// by its name, and the two g_game events those messages share a network message with, with
// their arguments, one line each in the global list `heard`. It sets g_game to a table of its
// own; the Creature class must be bound first.

#include <string>
#include <vector>

#include "lua/luainterface.h"
#include "support/luachunks.h"

namespace gametest {

inline void recordCreatureEvents()
{
    g_lua.loadFunction(R"(
        heard = {}
        function hear(...)
            local parts = {}
            for i = 1, select('#', ...) do parts[i] = tostring((select(i, ...))) end
            heard[#heard + 1] = table.concat(parts, ' ')
        end
        g_game = {
            onChangeWorldTime = function(h, m) hear('onChangeWorldTime', h, m) end,
            onPlayerHelpersUpdate = function(h) hear('onPlayerHelpersUpdate', h) end,
        }
        for _, name in ipairs({'onCreate', 'onHealthPercentChange', 'onSkullChange', 'onShieldChange',
                'onEmblemChange', 'onTypeChange', 'onIconChange', 'onIconsChange', 'onOutfitChange',
                'onSpeedChange', 'onBaseSpeedChange', 'onChangeName'}) do
            Creature[name] = function(self) hear(name) end
        end
    )",
                       "creature recorder");
    g_lua.safeCall();
}

// The events recorded so far, in order.
inline std::vector<std::string> creatureEvents() { return luachunks::lines("heard"); }

inline void forgetCreatureEvents()
{
    g_lua.loadFunction("heard = {}");
    g_lua.safeCall();
}

} // namespace gametest

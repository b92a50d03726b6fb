#pragma once

// The sound debugger's snapshot as the Lua table g_sounds.getDebugSnapshot returns: its
// figures, then the arrays "channels", "sources", "items" and "events" of row tables keyed by
// the rows' field names. A source's "position" is {x, y}; an item's or event's "position" is
// {x, y, z}, or nil for a row without a map position. Thread: the Lua thread.

struct SoundDebugSnapshot;

int luavalue_push(const SoundDebugSnapshot& snapshot);

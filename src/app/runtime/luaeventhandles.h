#pragma once

// The events scripts post with g_dispatcher.addEvent reach them as light handles: a number in a
// light userdata instead of a full userdata per post. A full userdata per post made the Lua
// collector run far more often while a burst of posted closures waited, and most scripts drop
// the event anyway. A handle answers everything an Event object answers ("cancel", "execute",
// "isCanceled", "isExecuted", "getClassName", fields), before and after its event ran:
// - while the dispatcher holds the event, the handle reaches that event;
// - once it let go, an event that ran and was neither canceled nor given fields needs no record:
//   such a handle reads as run (an object for it is made when a script asks, and dropped again
//   while it stays in that state);
// - any other event (canceled, never run) leaves two bits of its final state, and one with
//   fields a record of it, that stay while the engine runs, since a light value tells nobody
//   when the script lets go.
// The function a script posts waits in its handle's slot too: one Lua table holds the functions
// of the waiting events at the slots of their handles, so a post and a run cost a store and a
// load in that table, not a registry reference taken and given back each.
// Thread: the Lua thread (posts, polls of g_dispatcher and the script's calls all run there).

#include <cstddef>
#include <cstdint>
#include <memory>

#include "lua/luafunctionref.h"

class Event;
class LuaObject;
struct lua_State;

class LuaEventHandles
{
public:
    // The handle of an event just posted by a script, recorded until the event is destroyed;
    // 0 once the handles ran out (after 2^38 posts), and the script then gets the object.
    static uint64_t attach(Event& event, lua_State* L);
    // Whether attach would give a handle now.
    static bool canAttach();
    // From the event's destructor.
    static void detach(Event& event);

    // The function at stack index `index` of L becomes the callback of an event just attached,
    // kept in the event's slot until the event releases its callback.
    static void holdFunction(lua_State* L, int index, Event& event);
    // What Event does with a callback held that way: runs it (without arguments, a failure
    // logged as for any script callback; with `release`, letting it go right after), gives it
    // as a reference of its own (a copy of the event), lets it go. Runs and copies on the Lua
    // thread only; a release elsewhere leaves the function to the next event of that slot.
    static void runFunction(Event& event, bool release);
    static LuaFunctionRef copyFunction(const Event& event);
    static void releaseFunction(Event& event);

    // The object a handle stands for (see above); null for a value that is no handle.
    static std::shared_ptr<LuaObject> resolve(uint64_t handle);
    static LuaObject* peek(uint64_t handle);

    // A new engine state: the records of the last one go (their handles went with it).
    static void reset();

    // Records kept for finished events (tests and diagnostics).
    static size_t recordCount();

private:
    // Ran, not canceled, no fields: what a handle without a record stands for.
    static bool finishedPlainly(const Event& event);
    // How it ended, as the two bits a handle without a record keeps.
    static unsigned endingOf(const Event& event);
    static void prune();
    // Pushes the held function of the event onto the engine's state; false (nothing pushed)
    // when that state is not the one the function was stored in.
    static bool pushFunction(const Event& event);
    // Doubles the ring of live events, moving the held functions to their new slots.
    static void growLive(lua_State* L);
};

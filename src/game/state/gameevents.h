#pragma once

// The one outlet of g_game's events: every event the game hands to Lua's g_game goes through
// gameevents::raise, from the session's own code and from the protocol's readers alike. The
// handlers run before it returns, in the order Lua set them; any of them may end the session
// (log out, cancel the login, close the connection). A caller that goes on with the session
// afterwards raises through raiseIn, which says whether the session still lives, instead of
// testing the session by hand. Logic-and-draw thread only.

#include <string_view>

#include "game/state/gamelink.h"
#include "lua/luainterface.h"
#include "lua/luavaluecasts.h"

namespace gameevents {

template<typename... T>
void raise(std::string_view event, const T&... args)
{
    g_lua.callGlobalField("g_game", event, args...);
}

// Raises as raise does, for a caller that works in `session` (g_game's link, or the protocol
// whose message is read): true when the session is still open once the handlers have run,
// false when one of them closed it or there was none. The copy holds the link for the handlers'
// time, since the game lets go of a link when it ends the session.
template<typename... T>
bool raiseIn(GameLinkPtr session, std::string_view event, const T&... args)
{
    raise(event, args...);
    return session && !session->isClosed();
}

} // namespace gameevents

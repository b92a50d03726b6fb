#include "game/things/worldsession.h"

namespace {

// Constant-initialised, so a session installed from another file's static start-up finds it ready.
constinit WorldSession* g_installedSession = nullptr;

} // namespace

WorldSession& WorldSession::current()
{
    // Never destroyed: the world may ask while globals go at exit.
    static WorldSession* const without = new WorldSession;
    return g_installedSession ? *g_installedSession : *without;
}

void WorldSession::install(WorldSession* session) { g_installedSession = session; }

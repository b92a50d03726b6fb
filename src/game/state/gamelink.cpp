/*
 * Holds one function pointer per hook, through which the session reaches the protocol floor
 * without naming its symbols. Installing again replaces the earlier hook, and a null pointer turns
 * it off.
 */
#include "game/state/gamelink.h"

namespace {

// Constant-initialised, so a hook installed from another file's static start-up finds them ready.
constinit GameLink::VersionHook g_versionHook = nullptr;
constinit GameLink::ResetHook g_resetHook = nullptr;
constinit GameLink::LineHook g_lineHook = nullptr;

} // namespace

void GameLink::installVersionHook(VersionHook hook) { g_versionHook = hook; }

void GameLink::protocolVersionChanged(uint16_t version)
{
    if (g_versionHook)
        g_versionHook(version);
}

void GameLink::installResetHook(ResetHook hook) { g_resetHook = hook; }

void GameLink::sessionReset()
{
    if (g_resetHook)
        g_resetHook();
}

void GameLink::installLineHook(LineHook hook) { g_lineHook = hook; }

// Without a hook the test ends early: the line is admitted and suffix stays untouched.
bool GameLink::admitLine(std::string_view kind, std::string& suffix) { return !g_lineHook || g_lineHook(kind, suffix); }

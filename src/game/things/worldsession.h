#pragma once

// What the world's things and map ask of the game session above them. The session installs its
// answers at start-up (state/game.cpp) with WorldSession::install; until then, and in a program
// without a session, the world hears the answers of a game that has not begun: no local player,
// no containers, the default walk beat, no speed formula. Logic thread only.

#include <cstdint>

#include "game/declarations.h"
#include "game/values/position.h"

class WorldSession
{
public:
    virtual ~WorldSession() = default;

    // The local player, or null outside a game.
    virtual CreaturePtr getLocalPlayer() const { return nullptr; }
    // Steps the local player has walked ahead of the server, and where the last of them ends.
    virtual int getLocalPlayerStepsAhead() const { return 0; }
    virtual Position getLocalPlayerLastPrediction() const { return {}; }
    // The open container of that id, or null.
    virtual ContainerPtr getContainer(int /*id*/) const { return nullptr; }
    // Whether tiles call their Lua fields when a thing is added or removed.
    virtual bool isTileThingLuaCallbackEnabled() const { return false; }
    // Milliseconds of the server's walk beat.
    virtual uint16_t getServerBeat() const { return 50; }
    // The coefficients of the server's speed formula A * ln(speed + B) + C (0 while unknown).
    virtual double getSpeedA() const { return 0; }
    virtual double getSpeedB() const { return 0; }
    virtual double getSpeedC() const { return 0; }

    // A creature has left the world: the session stops attacking or following it.
    virtual void onCreatureDisappear(const CreaturePtr& /*creature*/) {}
    // The local player starts or stops typing.
    virtual void sendTyping(bool /*typing*/) {}

    // The installed session, or the answers without one. Never null.
    static WorldSession& current();
    // The session is not owned and must outlive every later call; null restores the answers
    // without one.
    static void install(WorldSession* session);
};

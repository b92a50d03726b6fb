#pragma once

// The running game, as far as the asset loaders and the world model need it: the client and
// protocol versions, the game features, the server beat and speed formula of the login, the
// local player, the attacked and followed creatures, and the switch of the tiles' Lua events.
// Logic thread only. The rest of the game session (login, commands, events) joins this class
// later.

#include <bitset>
#include <cstdint>
#include <memory>

#include "game/declarations.h"

namespace Lmr {

// Numbered switches that choose wire layouts and asset formats; 0 to 137.
enum GameFeature : uint8_t
{
    GamePlayerMounts = 12,         // outfits carry a mount
    GameFlatLyingCorpses = 17,     // lying corpses get no tile flag
    GameSpritesU32 = 18,           // 32-bit sprite ids and sprite count
    GameSpritesAlphaChannel = 56,  // sprites carry an alpha byte
    GameNewSpeedLaw = 36,          // the login's speed formula coefficients apply
    GamePlayerAddons = 44,         // outfits carry addons
    GameNewFluids = 47,            // fluid numbers translated to the sprite patterns
    GameEnhancedAnimations = 59,   // animation data in the thing-type file
    GameIdleAnimations = 71,       // frame-group count for creatures
    GameMapEffectPatterns = 80,    // effect patterns by plain modulo of the distance to the centre
    GameLoadSprInsteadProtobuf = 100, // thing types from the thing-type file, sprites from the sprite file
    GameNegativeOffset = 116,      // signed displacement
    GameWingsAurasEffectsShader = 118, // outfits carry wings, auras, effects and a shader
    GamePlayerFamiliars = 123,     // outfits carry a familiar
    GameWeaponProficiency = 135,   // weapon proficiency lists
    LastGameFeature = 138
};

} // namespace Lmr

class Game
{
public:
    // Resets the state kept across a session; called once at client start and end.
    void init();
    void terminate();

    // A changed, accepted client version clears every feature and raises
    // "onClientVersionChange"; versions are 0 or 740 up to the configuration's
    // lastSupportedVersion. Both throw stdext::exception while online or for a refused version.
    void setClientVersion(uint16_t version);
    void setProtocolVersion(uint16_t version);
    uint16_t getClientVersion() const { return m_clientVersion; }
    uint16_t getProtocolVersion() const { return m_protocolVersion; }

    // A feature of 138 or more throws std::out_of_range("invalid bitset position").
    void enableFeature(Lmr::GameFeature feature) { setFeature(feature, true); }
    void disableFeature(Lmr::GameFeature feature) { setFeature(feature, false); }
    void setFeature(Lmr::GameFeature feature, bool enabled);
    bool getFeature(Lmr::GameFeature feature) const
    {
        return feature < Lmr::LastGameFeature && m_features.test(feature);
    }

    // Sprites come from the sprite sheets of the appearances catalogue.
    bool isUsingProtobuf() const
    {
        return m_protocolVersion >= 1281 && !getFeature(Lmr::GameLoadSprInsteadProtobuf);
    }

    bool isOnline() const { return m_online; }

    // Milliseconds of the server's walk beat (from the login message).
    uint16_t getServerBeat() const { return m_serverBeat; }
    void setServerBeat(uint16_t beat) { m_serverBeat = beat; }
    // The coefficients A, B and C of the server's speed formula A * ln(speed + B) + C.
    void setSpeedFormula(double a, double b, double c)
    {
        m_speedA = a;
        m_speedB = b;
        m_speedC = c;
    }
    double getSpeedA() const { return m_speedA; }
    double getSpeedB() const { return m_speedB; }
    double getSpeedC() const { return m_speedC; }

    // This client's own creature; null while out of game.
    const CreaturePtr& getLocalPlayer() const { return m_localPlayer; }
    void setLocalPlayer(const CreaturePtr& player) { m_localPlayer = player; }
    // Steps the local player has walked ahead of the server; none until its prediction walks.
    int getLocalPlayerStepsAhead() const { return 0; }

    const CreaturePtr& getAttackingCreature() const { return m_attackingCreature; }
    const CreaturePtr& getFollowingCreature() const { return m_followingCreature; }
    // Off line no command reaches the server: only the choice is kept.
    void attack(const CreaturePtr& creature) { m_attackingCreature = creature; }
    void follow(const CreaturePtr& creature) { m_followingCreature = creature; }
    // Sends the typing flag while online; off line there is no one to tell.
    void sendTyping(bool /*typing*/) {}

    // Tiles raise "onAddThing" and "onRemoveThing" only while this is on.
    void enableTileThingLuaCallback(bool enable) { m_tileThingLuaCallback = enable; }
    bool isTileThingLuaCallbackEnabled() const { return m_tileThingLuaCallback; }

    // The open container of that id; containers are not kept, so none is ever open.
    ContainerPtr getContainer(int /*id*/) const { return nullptr; }

private:
    std::bitset<Lmr::LastGameFeature> m_features;
    uint16_t m_clientVersion = 0;
    uint16_t m_protocolVersion = 0;
    bool m_online = false;
    bool m_tileThingLuaCallback = false;
    uint16_t m_serverBeat = 50;
    double m_speedA = 0, m_speedB = 0, m_speedC = 0;
    CreaturePtr m_localPlayer;
    CreaturePtr m_attackingCreature;
    CreaturePtr m_followingCreature;
};

extern Game g_game;

#pragma once

// The running game, as far as the asset loaders need it: the client and protocol versions and
// the game features that select the asset file layouts. Logic thread only.
// The rest of the game session (login, commands, events) joins this class later.

#include <bitset>
#include <cstdint>
#include <memory>

class Container;
using ContainerPtr = std::shared_ptr<Container>;

namespace Lmr {

// Numbered switches that choose wire layouts and asset formats; 0 to 137.
enum GameFeature : uint8_t
{
    GameSpritesU32 = 18,           // 32-bit sprite ids and sprite count
    GameSpritesAlphaChannel = 56,  // sprites carry an alpha byte
    GameEnhancedAnimations = 59,   // animation data in the thing-type file
    GameIdleAnimations = 71,       // frame-group count for creatures
    GameLoadSprInsteadProtobuf = 100, // thing types from the thing-type file, sprites from the sprite file
    GameNegativeOffset = 116,      // signed displacement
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

    // The open container of that id; no container is ever open until containers land.
    ContainerPtr getContainer(int /*id*/) const { return nullptr; }

private:
    std::bitset<Lmr::LastGameFeature> m_features;
    uint16_t m_clientVersion = 0;
    uint16_t m_protocolVersion = 0;
    bool m_online = false;
};

extern Game g_game;

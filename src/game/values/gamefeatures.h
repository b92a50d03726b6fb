#pragma once

// The client and protocol versions and the feature switches of the running game: the game
// session (g_game) writes them, and every room of the game reads them here rather than asking
// the session above it. One object, g_gameFeatures; logic thread.

#include <bitset>
#include <cstdint>

namespace Lmr {

// Numbered switches that choose wire layouts, asset formats and session behaviour; 0 to 137.
enum GameFeature : uint8_t
{
    GameProtocolChecksum = 1,      // frames carry an Adler-32 checksum
    GameChallengeOnLogin = 3,      // the login packet waits for the server's challenge
    GamePlayerMounts = 12,         // outfits carry a mount
    GameFlatLyingCorpses = 17,     // lying corpses get no tile flag
    GameSpritesU32 = 18,           // 32-bit sprite ids and sprite count
    GameFormatCreatureName = 22,   // player names are capitalised word by word
    GameClientPing = 24,           // the client pings the server (server ping opcodes swapped)
    GameExtendedClientPing = 25,   // the client pings through extended opcode 2
    GameAttackSeq = 32,            // attack and follow carry a sequence number
    GameLoginPending = 35,         // an accepted login waits in the pending state
    GameNewSpeedLaw = 36,          // the login's speed formula coefficients apply
    GamePlayerAddons = 44,         // outfits carry addons
    GameNewFluids = 47,            // fluid numbers translated to the sprite patterns
    GamePVPMode = 50,              // the fight modes carry a PVP mode
    GameAdditionalVipInfo = 52,    // VIP entries carry description, icon and notification
    GameSpritesAlphaChannel = 56,  // sprites carry an alpha byte
    GameEnhancedAnimations = 59,   // animation data in the thing-type file
    GameMessageSizeCheck = 61,     // the first message carries its size
    GameUnjustifiedPoints = 68,    // the server reports unjustified points
    GameIdleAnimations = 71,       // frame-group count for creatures
    GameMapEffectPatterns = 80,    // effect patterns by plain modulo of the distance to the centre
    GameVipGroups = 96,            // VIP entries belong to groups
    GameLoadSprInsteadProtobuf = 100, // thing types from the thing-type file, sprites from the sprite file
    GameNegativeOffset = 116,      // signed displacement
    GameWingsAurasEffectsShader = 118, // outfits carry wings, auras, effects and a shader
    GamePlayerFamiliars = 123,     // outfits carry a familiar
    GameWeaponProficiency = 135,   // weapon proficiency lists
    GameModesWithoutFight = 136,   // the fight-modes message carries chase, safe fight and PVP only
    LastGameFeature = 138
};

} // namespace Lmr

class GameFeatures
{
public:
    uint16_t getClientVersion() const { return m_clientVersion; }
    uint16_t getProtocolVersion() const { return m_protocolVersion; }
    void setClientVersion(uint16_t version) { m_clientVersion = version; }
    void setProtocolVersion(uint16_t version) { m_protocolVersion = version; }

    // A feature past the last answers false; the session refuses to set one.
    bool getFeature(Lmr::GameFeature feature) const
    {
        return feature < Lmr::LastGameFeature && m_features.test(feature);
    }
    void setFeature(Lmr::GameFeature feature, bool enabled) { m_features.set(feature, enabled); }
    void resetFeatures() { m_features.reset(); }

    // Sprites come from the sprite sheets of the appearances catalogue.
    bool isUsingProtobuf() const
    {
        return m_protocolVersion >= 1281 && !getFeature(Lmr::GameLoadSprInsteadProtobuf);
    }

private:
    uint16_t m_protocolVersion = 0;
    uint16_t m_clientVersion = 0;
    std::bitset<Lmr::LastGameFeature> m_features;
};

extern GameFeatures g_gameFeatures;

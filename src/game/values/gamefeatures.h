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
    FeatureFrameChecksum = 1,              // frames carry an Adler-32 checksum
    FeatureLoginChallenge = 3,             // the login packet waits for the server's challenge
    FeatureOutfitMount = 12,               // outfits carry a mount
    FeatureCorpsesWithoutTileFlag = 17,    // lying corpses get no tile flag
    FeatureWideSpriteIds = 18,             // 32-bit sprite ids and sprite count
    FeatureCapitalisedNames = 22,          // player names are capitalised word by word
    FeatureClientPings = 24,               // the client pings the server (server ping opcodes swapped)
    FeaturePingThroughExtendedOpcode = 25, // the client pings through extended opcode 2
    FeatureAttackSequence = 32,            // attack and follow carry a sequence number
    FeaturePendingLogin = 35,              // an accepted login waits in the pending state
    FeatureSpeedFormula = 36,              // the login's speed formula coefficients apply
    FeatureOutfitAddons = 44,              // outfits carry addons
    FeatureFluidPatterns = 47,             // fluid numbers translated to the sprite patterns
    FeatureFightPvpMode = 50,              // the fight modes carry a PVP mode
    FeatureVipDetails = 52,                // VIP entries carry description, icon and notification
    FeatureSpriteAlpha = 56,               // sprites carry an alpha byte
    FeatureThingAnimationData = 59,        // animation data in the thing-type file
    FeatureFirstMessageSize = 61,          // the first message carries its size
    FeatureUnjustifiedPointsReport = 68,   // the server reports unjustified points
    FeatureCreatureFrameGroups = 71,       // frame-group count for creatures
    FeatureEffectPatternModulo = 80,       // effect patterns by plain modulo of the distance to the centre
    FeatureVipGroupList = 96,              // VIP entries belong to groups
    FeatureLegacyAssetFiles = 100,         // thing types from the thing-type file, sprites from the sprite file
    FeatureSignedDisplacement = 116,       // signed displacement
    FeatureOutfitWingsAndAuras = 118,      // outfits carry wings, auras, effects and a shader
    FeatureOutfitFamiliar = 123,           // outfits carry a familiar
    FeatureProficiencyLists = 135,         // weapon proficiency lists
    FeatureModesWithoutFightMode = 136,    // the fight-modes message carries chase, safe fight and PVP only
    GameFeatureCount = 138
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
        return feature < Lmr::GameFeatureCount && m_features.test(feature);
    }
    void setFeature(Lmr::GameFeature feature, bool enabled) { m_features.set(feature, enabled); }
    void resetFeatures() { m_features.reset(); }

    // Sprites come from the sprite sheets of the appearances catalogue.
    bool isUsingProtobuf() const
    {
        return m_protocolVersion >= 1281 && !getFeature(Lmr::FeatureLegacyAssetFiles);
    }

private:
    uint16_t m_protocolVersion = 0;
    uint16_t m_clientVersion = 0;
    std::bitset<Lmr::GameFeatureCount> m_features;
};

extern GameFeatures g_gameFeatures;

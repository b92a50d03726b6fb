#pragma once

// The client and protocol versions and the feature switches of the running game: the game
// session (g_game) writes them, and every room of the game reads them here rather than asking
// the session above it. One object, g_gameFeatures; logic thread.

#include <bitset>
#include <cstdint>
#include <span>

namespace Lmr {

// Numbered switches that choose wire layouts, asset formats and session behaviour; 0 to 137.
// Each has one name, from the list in gamefeatures.def with what it switches.
enum GameFeature : uint8_t
{
#define GAME_FEATURE(number, name, switches) name = number,
#include "game/values/gamefeatures.def"
#undef GAME_FEATURE
    GameFeatureCount = 138
};

// A feature of the list: its enumerator, the enumerator's name and what the feature switches.
struct GameFeatureRow
{
    GameFeature feature;
    const char* name;
    const char* switches;
};

// Every named feature, in number order: the rows the documentation's feature list is made of.
std::span<const GameFeatureRow> gameFeatureRows();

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
    bool isUsingProtobuf() const { return m_protocolVersion >= 1281 && !getFeature(Lmr::FeatureLegacyAssetFiles); }

private:
    uint16_t m_protocolVersion = 0;
    uint16_t m_clientVersion = 0;
    std::bitset<Lmr::GameFeatureCount> m_features;
};

extern GameFeatures g_gameFeatures;

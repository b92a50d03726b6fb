#pragma once

// The player's settings for the sounds the game server asks for: seven volumes in percent
// and twenty-six switches, each read from one key of the settings document.
// Thread: logic-and-draw.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

struct ProtocolSoundSettings
{
    static constexpr int kVolumes = 7;
    static constexpr int kSwitches = 26;

    // The keys in reading order: the volumes, then the switches.
    static const std::array<std::string_view, kVolumes> kVolumeKeys;
    static const std::array<std::string_view, kSwitches> kSwitchKeys;

    std::array<int32_t, kVolumes> volumes{100, 100, 100, 100, 100, 100, 100};
    std::array<bool, kSwitches> switches{true, true, true, true, true, true, true, true, true,
                                         true, true, true, true, true, true, true, true, true,
                                         true, true, true, true, true, true, true, true};

    // The value of the key, by name; 100 / true for a name that is not a key.
    int32_t volume(std::string_view key) const;
    bool enabled(std::string_view key) const;

    // Reads every key from the settings document.
    void refresh();
};

// The key's text in the settings document; empty without a document or such a key.
std::string getSetting(const std::string& key);
// A base-10 integer after trimming (sign, digits, anything after ignored); the default for an
// empty text, no digits or a number outside 32 bits.
int getIntSetting(const std::string& key, int defaultValue);
int parseIntSetting(std::string_view text, int defaultValue);
// "true"/"1" and "false"/"0", trimmed, any case; anything else gives the default.
bool getBoolSetting(const std::string& key, bool defaultValue);
bool parseBoolSetting(std::string_view text, bool defaultValue);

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

    // Indexes of `volumes` and `switches`, in the reading order of their keys.
    enum Volume : uint8_t
    {
        OwnBattle,
        OtherPlayers,
        Creature,
        Items,
        EventVolume,
        UI,
        Ambience
    };
    enum Switch : uint8_t
    {
        OwnAttack,
        OwnHealing,
        OwnSupport,
        OwnWeapons,
        OtherAttack,
        OtherHealing,
        OtherSupport,
        OtherWeapons,
        CreatureNoises,
        CreatureDeath,
        CreatureAttacksAndSpells,
        FoodAndBeverages,
        MoveItem,
        UIInteractions,
        UIJoinLeaveParty, // kept, gates nothing
        UIVipLoginLogout,
        ConsoleMessages,
        NotifyParty,
        NotifyGuild, // kept, gates nothing
        NotifyLocalChat,
        NotifyPrivateMessages,
        NotifyNPC,        // kept, gates nothing
        NotifyGlobal,     // kept, gates nothing
        NotifyTeamFinder, // kept, gates nothing
        NotifyRaidAnnouncements,
        NotifySystemAnnouncements,
    };

    // The keys in reading order: the volumes, then the switches.
    static constexpr std::array<std::string_view, kVolumes> kVolumeKeys = {
        "battleSoundOwnBattle", "battleSoundOtherPlayers", "battleSoundCreature",
        "soundItems",           "soundEventVolume",        "soundUI",
        "soundAmbience"};
    static constexpr std::array<std::string_view, kSwitches> kSwitchKeys = {
        "battleSoundOwnBattleSubChannelsAttack",
        "battleSoundOwnBattleSoundSubChannelsHealing",
        "battleSoundOwnBattleSoundSubChannelsSupport",
        "battleSoundOwnBattleSoundSubChannelsWeapons",
        "battleSoundOtherPlayersSubChannelsAttack",
        "battleSoundOtherPlayersSubChannelsHealing",
        "battleSoundOtherPlayersSubChannelsSupport",
        "battleSoundOtherPlayersSubChannelsWeapons",
        "battleSoundCreatureSubChannelsNoises",
        "battleSoundCreatureSubChannelsNoisesDeath",
        "battleSoundCreatureSubChannelsAttacksAndSpells",
        "soundFoodAndBeverages",
        "soundMoveItem",
        "soundUIsubChannelsInteractions",
        "soundUIsubChannelsJoinLeaveParty",
        "soundUIsubChannelsVipLoginLogout",
        "soundNotificationConsoleMessages",
        "soundNotificationsubChannelsParty",
        "soundNotificationsubChannelsGuild",
        "soundNotificationsubChannelsLocalChat",
        "soundNotificationsubChannelsPrivateMessages",
        "soundNotificationsubChannelsNPC",
        "soundNotificationsubChannelsGlobal",
        "soundNotificationsubChannelsTeamFinder",
        "soundNotificationsubChannelsRaidAnnouncements",
        "soundNotificationsubChannelsSystemAnnouncements"};

    std::array<int32_t, kVolumes> volumes{100, 100, 100, 100, 100, 100, 100};
    std::array<bool, kSwitches> switches{true, true, true, true, true, true, true, true, true, true, true, true, true,
                                         true, true, true, true, true, true, true, true, true, true, true, true, true};

    // The value of the key, by name; 100 / true for a name that is not a key.
    int32_t volume(std::string_view key) const;
    bool enabled(std::string_view key) const;

    int32_t volume(Volume index) const { return volumes[index]; }
    bool enabled(Switch index) const { return switches[index]; }

    // Reads every key from the settings document.
    void refresh();
};

static_assert(ProtocolSoundSettings::kVolumeKeys[ProtocolSoundSettings::Ambience] == "soundAmbience");
static_assert(ProtocolSoundSettings::kSwitchKeys[ProtocolSoundSettings::UIInteractions] ==
              "soundUIsubChannelsInteractions");
static_assert(ProtocolSoundSettings::kSwitchKeys[ProtocolSoundSettings::ConsoleMessages] ==
              "soundNotificationConsoleMessages");
static_assert(ProtocolSoundSettings::kSwitchKeys[ProtocolSoundSettings::CreatureAttacksAndSpells] ==
              "battleSoundCreatureSubChannelsAttacksAndSpells");
static_assert(ProtocolSoundSettings::NotifySystemAnnouncements + 1 == ProtocolSoundSettings::kSwitches);
static_assert(ProtocolSoundSettings::kSwitchKeys[ProtocolSoundSettings::NotifySystemAnnouncements] ==
              "soundNotificationsubChannelsSystemAnnouncements");

// The key's text in the settings document; empty without a document or such a key.
std::string getSetting(const std::string& key);
// A base-10 integer after trimming (sign, digits, anything after ignored); the default for an
// empty text, no digits or a number outside 32 bits.
int getIntSetting(const std::string& key, int defaultValue);
int parseIntSetting(std::string_view text, int defaultValue);
// "true"/"1" and "false"/"0", trimmed, any case; anything else gives the default.
bool getBoolSetting(const std::string& key, bool defaultValue);
bool parseBoolSetting(std::string_view text, bool defaultValue);

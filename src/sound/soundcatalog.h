#pragma once

// The records of the sound catalogue: which audio file each sound id names, the numeric sound
// effects (a fixed sound or a set to choose from), the ambience streams, the sounds that
// counted map objects give off, and the music templates. SoundManager keeps the tables and
// loads them (soundcatalog.cpp). Plain values.

#include <cstdint>
#include <vector>

// The numeric sound type of a catalogue sound effect.
enum ClientSoundType : uint8_t
{
    SoundTypeNone = 0,
    SoundTypeSpellAttack = 1,
    SoundTypeSpellHealing = 2,
    SoundTypeSpellSupport = 3,
    SoundTypeWeaponAttack = 4,
    SoundTypeCreatureNoise = 5,
    SoundTypeCreatureDeath = 6,
    SoundTypeCreatureAttack = 7,
    SoundTypeAmbienceStream = 8,
    SoundTypeFoodAndDrink = 9,
    SoundTypeItemMovement = 10,
    SoundTypeEvent = 11,
    SoundTypeUI = 12,
    SoundTypeWhisperWithoutOpenChat = 13,
    SoundTypeChatMessage = 14,
    SoundTypeParty = 15,
    SoundTypeVipList = 16,
    SoundTypeRaidAnnouncement = 17,
    SoundTypeServerMessage = 18,
    SoundTypeSpellGeneric = 19,
};

struct FloatRange
{
    float min = 0;
    float max = 0;
};

struct NumericSoundEffectEntry
{
    uint32_t clientId = 0;
    ClientSoundType type = SoundTypeNone;
    FloatRange randomPitch;
    FloatRange randomVolume;
    uint32_t soundId = 0; // 0: no fixed sound
    std::vector<uint32_t> randomSoundId;
};

struct DelayedSoundEffectEntry
{
    uint32_t numericSoundEffectId = 0;
    uint32_t delaySeconds = 0;
};

struct AmbienceStreamEntry
{
    uint32_t id = 0;
    uint32_t loopingSoundId = 0;
    std::vector<DelayedSoundEffectEntry> delayedEffects;
};

struct AppearanceCountSound
{
    uint32_t loopingSoundId = 0;
    uint32_t count = 0;
};

struct AmbienceObjectStreamEntry
{
    static constexpr uint32_t kDefaultMaxDistance = 8; // for a catalogue distance of 0

    uint32_t id = 0;
    std::vector<uint32_t> countedAppearanceTypes;
    uint32_t maxSoundDistance = kDefaultMaxDistance;
    std::vector<AppearanceCountSound> soundEffects;
};

struct MusicTemplateEntry
{
    uint32_t id = 0;
    uint32_t soundId = 0;
    uint32_t musicType = 0;
};

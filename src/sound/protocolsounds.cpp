// Protocol sounds of SoundManager: the sound effects the game server asks for at map
// positions, gated by the player's sound settings and a one-second repeat guard, played on the
// "Effect" or "Secondary" channel with a gain and a pan by where they come from.
// Thread: logic-and-draw (inside the protocol's message handling).

#include <algorithm>
#include <cmath>

#include "app/runtime/clock.h"
#include "sound/soundmanager.h"
#include "sound/soundsource.h"

namespace {

using Settings = ProtocolSoundSettings;

// Who caused a sound: 0 counts as the player's own battle for the volume and passes the
// switches that depend on the source, as does any value above 3.
constexpr uint8_t kSourceOwn = 1;
constexpr uint8_t kSourceOtherPlayers = 2;
constexpr uint8_t kSourceCreatures = 3;

// The x-y distance in tiles; floors are not compared (a sound on another floor is heard).
float planeDistance(const SoundPosition& a, const SoundPosition& b)
{
    const float dx = static_cast<float>(static_cast<int>(a.x) - static_cast<int>(b.x));
    const float dy = static_cast<float>(static_cast<int>(a.y) - static_cast<int>(b.y));
    // The differences may have either sign, since squaring drops it. A sound 3 tiles off in x and
    // 4 in y is 5 tiles away.
    return std::sqrt(dx * dx + dy * dy);
}

// The gain falls in a straight line, by an eighth of the volume per tile: with volume 0.5, a sound
// 4 tiles away gets (1 - 0.5) * 0.5 = 0.25. At 8 tiles the product reaches 0 and farther out it
// turns negative, so the floor of 0.001 keeps the gain above zero.
float protocolGain(float distance, float volume) { return std::max((1.0f - distance * 0.125f) * volume, 0.001f); }

} // namespace

// The result is a percentage found in two steps: the type decides first, and the source counts
// only for types the first switch does not list. An item movement caused by a creature follows the
// Items volume, while a spell by the same creature follows the Creature volume.
int SoundManager::getProtocolSoundVolume(uint8_t soundSource, uint8_t type) const
{
    switch (type) {
        case SoundTypeAmbienceStream: return m_settings.volume(Settings::Ambience);
        case SoundTypeFoodAndDrink:
        case SoundTypeItemMovement: return m_settings.volume(Settings::Items);
        case SoundTypeEvent: return m_settings.volume(Settings::EventVolume);
        case SoundTypeUI:
        case SoundTypeWhisperWithoutOpenChat:
        case SoundTypeChatMessage:
        case SoundTypeParty:
        case SoundTypeVipList:
        case SoundTypeRaidAnnouncement:
        case SoundTypeServerMessage: return m_settings.volume(Settings::UI);
        default: break;
    }
    switch (soundSource) {
        case 0:
        case kSourceOwn: return m_settings.volume(Settings::OwnBattle);
        case kSourceOtherPlayers: return m_settings.volume(Settings::OtherPlayers);
        case kSourceCreatures: return m_settings.volume(Settings::Creature);
        // A source above 3 has no volume setting and gets the full 100, which requestProtocolSound
        // turns into a factor of 1.
        default: return 100;
    }
}

bool SoundManager::isProtocolSoundEnabled(uint8_t soundSource, uint8_t type) const
{
    const auto on = [this](Settings::Switch key) { return m_settings.enabled(key); };
    // Message sounds need two switches, their own and this one, so switching console messages off
    // silences whispers, chat, party, raid and server messages together.
    const bool console = on(Settings::ConsoleMessages);
    switch (type) {
        case SoundTypeFoodAndDrink: return on(Settings::FoodAndBeverages);
        case SoundTypeItemMovement: return on(Settings::MoveItem);
        case SoundTypeUI: return on(Settings::UIInteractions);
        case SoundTypeVipList: return on(Settings::UIVipLoginLogout);
        case SoundTypeWhisperWithoutOpenChat: return on(Settings::NotifyPrivateMessages) && console;
        case SoundTypeChatMessage: return on(Settings::NotifyLocalChat) && console;
        case SoundTypeParty: return on(Settings::NotifyParty) && console;
        case SoundTypeRaidAnnouncement: return on(Settings::NotifyRaidAnnouncements) && console;
        case SoundTypeServerMessage: return on(Settings::NotifySystemAnnouncements) && console;
        case SoundTypeSpellAttack:
        case SoundTypeSpellHealing:
        case SoundTypeSpellSupport:
        case SoundTypeWeaponAttack:
        case SoundTypeCreatureNoise:
        case SoundTypeCreatureDeath:
        // The battle types leave this switch without an answer because theirs depends on who
        // caused the sound; the types answered here never look at the source.
        case SoundTypeCreatureAttack: break;
        default: // none, ambience stream, event, generic spell and unknown types
            return true;
    }

    // The player's own sounds and other players' ask the same kinds of switch, each of its own;
    // a creature's noise or death that the player caused always plays.
    if (soundSource == kSourceOwn || soundSource == kSourceOtherPlayers) {
        const bool own = soundSource == kSourceOwn;
        switch (type) {
            case SoundTypeSpellAttack: return on(own ? Settings::OwnAttack : Settings::OtherAttack);
            case SoundTypeSpellHealing: return on(own ? Settings::OwnHealing : Settings::OtherHealing);
            case SoundTypeSpellSupport: return on(own ? Settings::OwnSupport : Settings::OtherSupport);
            case SoundTypeWeaponAttack:
            // Both attack types share the weapon switch here, but a creature attack from source 3
            // follows CreatureAttacksAndSpells instead.
            case SoundTypeCreatureAttack: return on(own ? Settings::OwnWeapons : Settings::OtherWeapons);
            case SoundTypeCreatureNoise: return own || on(Settings::CreatureNoises);
            default: // a creature's death
                return own || on(Settings::CreatureDeath);
        }
    }
    if (soundSource == kSourceCreatures) {
        switch (type) {
            case SoundTypeCreatureNoise: return on(Settings::CreatureNoises);
            case SoundTypeCreatureDeath: return on(Settings::CreatureDeath);
            default: return on(Settings::CreatureAttacksAndSpells);
        }
    }
    return true;
}

bool SoundManager::shouldPlayProtocolSound(uint8_t soundSource, uint16_t effectId) const
{
    if (!isAudioEnabled())
        return false;
    // An effect that is not in the catalogue counts as SoundTypeNone: its volume comes from the
    // source and its switch passes. chooseAudioFileId then returns nothing for it, which ends the
    // request.
    const auto effect = m_soundEffects.find(effectId);
    const uint8_t type = effect != m_soundEffects.end() ? effect->second.type : SoundTypeNone;
    // A volume of 1 % is as good as off.
    if (getProtocolSoundVolume(soundSource, type) <= 1)
        return false;
    return isProtocolSoundEnabled(soundSource, type);
}

// This only asks whether the effect played too recently. playProtocolSound stores the time, so a
// request that is refused or fails to play does not prolong the guard. The key is the effect id
// alone, so the same effect at another position or from another source is held back too.
bool SoundManager::shouldThrottleProtocolSound(uint16_t effectId)
{
    const int64_t now = g_clock.millis();
    if (now - m_protocolGuardPurged > kProtocolGuardPurge) {
        // Purging keeps the map from holding an entry for every effect ever played. The purge span
        // must not be shorter than kProtocolRepeatGuard, or an entry that still holds back a
        // repeat could be erased.
        std::erase_if(m_protocolSoundTimes,
                      [now](const auto& entry) { return now - entry.second > kProtocolGuardPurge; });
        m_protocolGuardPurged = now;
    }
    const auto it = m_protocolSoundTimes.find(effectId);
    return it != m_protocolSoundTimes.end() && now - it->second < kProtocolRepeatGuard;
}

std::optional<uint32_t> SoundManager::chooseAudioFileId(uint16_t effectId)
{
    const auto it = m_soundEffects.find(effectId);
    if (it == m_soundEffects.end())
        return std::nullopt;
    const NumericSoundEffectEntry& effect = it->second;
    // A random list, when there is one, wins over the fixed sound.
    const std::vector<uint32_t>& choices = effect.randomSoundId;
    // Without a list the fixed sound is used, where an id of 0 means that there is none.
    if (choices.empty())
        return effect.soundId != 0 ? std::optional<uint32_t>(effect.soundId) : std::nullopt;
    if (choices.size() == 1)
        return choices.front();
    // Both bounds are inclusive, hence the minus one: three choices give an index from 0 to 2. The
    // empty list has already returned, otherwise size() - 1 would wrap around to a huge number.
    std::uniform_int_distribution<size_t> pick(0, choices.size() - 1);
    return choices[pick(m_random)];
}

bool SoundManager::playProtocolSound(uint16_t effectId, uint32_t soundId, const SoundPosition& position, int channelId,
                                     float volume)
{
    if (!m_localPlayerPosition || !position.isValid())
        return false;
    const std::optional<SoundPosition> player = m_localPlayerPosition();
    if (!player || !player->isValid())
        return false;
    const auto name = m_audioFileNames.find(soundId);
    if (name == m_audioFileNames.end() || name->second.empty())
        return false;

    const float distance = planeDistance(position, *player);
    if (!(distance <= kProtocolSoundRange))
        return false;
    const float dx = static_cast<float>(static_cast<int>(position.x) - static_cast<int>(player->x));
    // The pan follows x alone and reaches its limit 8 tiles to the side: a dx of 4 gives 0.5, a dx
    // of -12 gives -1.5 and is clamped to -1. A sound straight above or below on the map stays
    // centred.
    const float pan = std::clamp(dx * 0.125f, -1.0f, 1.0f);

    const std::shared_ptr<SoundSource> source = playOnChannel(channelId, resolveClientSoundPath(name->second), 0,
                                                              protocolGain(distance, volume), 1.0f, pan);
    if (!source)
        return false;
    // The time is stored only after a source was obtained, so a sound that was out of range or had
    // no file leaves the next request free to play.
    m_protocolSoundTimes[effectId] = g_clock.millis();
    return true;
}

void SoundManager::requestProtocolSound(uint8_t soundSource, uint16_t effectId, const SoundPosition& position,
                                        bool secondary)
{
    // The settings are asked first, so an effect that is switched off never reaches the guard or
    // its purge.
    if (!shouldPlayProtocolSound(soundSource, effectId) || shouldThrottleProtocolSound(effectId))
        return;
    const std::optional<uint32_t> sound = chooseAudioFileId(effectId);
    if (!sound)
        return;
    const int channel = secondary ? kProtocolSecondaryChannel : kProtocolMainChannel;
    // The percentage becomes a factor, so 50 gives 0.5; the clamp holds a setting outside 0 to 100
    // within the range that protocolGain scales.
    const float volume = std::clamp(
        static_cast<float>(getProtocolSoundVolume(soundSource, getSoundEffectType(effectId))) / 100.0f, 0.0f, 1.0f);
    if (!playProtocolSound(effectId, *sound, position, channel, volume))
        return;

    // Played, so the player and the position were valid a moment ago.
    const std::optional<SoundPosition> player = m_localPlayerPosition ? m_localPlayerPosition() : std::nullopt;
    if (!player || !player->isValid() || !position.isValid())
        return;
    // playProtocolSound reports only success, so distance and gain are worked out again here, with
    // the same helpers, for the event record and the debug output.
    const float distance = planeDistance(position, *player);
    const float gain = protocolGain(distance, volume);
    recordSoundEvent(soundSource, effectId, *sound, position, channel, gain, distance, secondary);
    if (m_debugMode)
        dumpPlaybackDebug(soundSource, effectId, *sound, position, channel, gain);
}

void SoundManager::playProtocolSoundEffect(uint8_t soundSource, uint16_t effectId, const SoundPosition& position)
{
    requestProtocolSound(soundSource, effectId, position, false);
}

// The first argument is ignored; the secondary flag changes the channel and is passed on to the
// event record, while settings and repeat guard are shared with the main sound. An effect just
// played on one channel is therefore held back on the other.
void SoundManager::playProtocolSoundEffectSecondary(uint8_t /*unused*/, uint8_t soundSource, uint16_t effectId,
                                                    const SoundPosition& position)
{
    requestProtocolSound(soundSource, effectId, position, true);
}

// Once the times are gone, an effect that played a moment ago may play again at once.
void SoundManager::clearProtocolSoundGuard()
{
    m_protocolSoundTimes.clear();
    m_protocolGuardPurged = 0;
}

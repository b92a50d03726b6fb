// Sound debugging of SoundManager: the recent-event history, the playback dump of debug mode
// and the snapshot of the audio output. Thread: logic-and-draw.

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/runtime/clock.h"
#include "core/logging/logger.h"
#include "sound/soundchannel.h"
#include "sound/soundmanager.h"
#include "sound/soundsource.h"

namespace {

// Gains that are not numbers (a script may set 0/0) sort last and count for nothing.
float gainKey(float gain) { return std::isnan(gain) ? -std::numeric_limits<float>::infinity() : gain; }
// Maps a distance that is not a number to infinity, so the row comes after those with a finite
// distance.
float distanceKey(float distance) { return std::isnan(distance) ? std::numeric_limits<float>::infinity() : distance; }
float activityOf(float gain) { return std::isnan(gain) ? 0.0f : std::clamp(gain, 0.0f, 1.0f); }

} // namespace

bool sourceRowBefore(const SoundDebugSource& a, const SoundDebugSource& b)
{
    const float ga = gainKey(a.gain);
    const float gb = gainKey(b.gain);
    if (ga != gb)
        return ga > gb;
    if (a.channelId != b.channelId)
        return a.channelId < b.channelId;
    return a.name < b.name;
}

// Nearest first; at equal distance the larger item count leads, so at distance 3 a row of 10 items
// comes before a row of 4.
bool itemRowBefore(const SoundDebugItem& a, const SoundDebugItem& b)
{
    const float da = distanceKey(a.distance);
    const float db = distanceKey(b.distance);
    if (da != db)
        return da < db;
    return a.itemCount > b.itemCount;
}

// Events are appended in time order, so dropping from the front removes the oldest and the loop
// can stop at the first one that is recent enough. The timestamp is made signed before the
// subtraction: one later than now gives a negative age, not a huge one.
void SoundManager::trimRecentEvents(int64_t now)
{
    while (!m_recentEvents.empty() && (now - static_cast<int64_t>(m_recentEvents.front().timestamp) > kRecentEventAge ||
                                       m_recentEvents.size() > kMaxRecentEvents))
        m_recentEvents.pop_front();
}

void SoundManager::recordSoundEvent(uint8_t soundSource, uint16_t soundEffectId, uint32_t audioFileId,
                                    const SoundPosition& position, int channelId, float gain, float distance,
                                    bool secondary)
{
    // Events without a valid map position never enter the history.
    if (!position.isValid())
        return;
    const int64_t now = g_clock.millis();
    trimRecentEvents(now);
    SoundDebugEvent event;
    event.soundEffectId = soundEffectId;
    event.audioFileId = audioFileId;
    event.soundSource = soundSource;
    event.channelId = static_cast<uint32_t>(channelId);
    event.gain = gain < 0 ? 0 : gain;
    event.distance = distance;
    event.timestamp = static_cast<uint64_t>(now);
    event.secondary = secondary;
    event.position = position;
    // The name is looked up now and stored with the event, so a later change of the catalogue does
    // not alter the history. An unknown id leaves it empty.
    event.fileName = getAudioFileNameById(static_cast<int>(audioFileId));
    m_recentEvents.push_back(std::move(event));
    // The trim above may leave exactly kMaxRecentEvents entries, and the new one then makes one
    // too many.
    while (m_recentEvents.size() > kMaxRecentEvents)
        m_recentEvents.pop_front();
}

void SoundManager::dumpPlaybackDebug(uint8_t soundSource, uint16_t soundEffectId, uint32_t audioFileId,
                                     const SoundPosition& position, int channelId, float gain)
{
    if (!m_debugMode || !m_localPlayerPosition)
        return;
    // An empty result means there is no player to measure from, and nothing is dumped.
    const std::optional<SoundPosition> player = m_localPlayerPosition();
    if (!player)
        return;
    const double dx = static_cast<double>(position.x) - player->x;
    const double dy = static_cast<double>(position.y) - player->y;
    // Measured in the plane alone: offsets of 3 and 4 give 5, whatever the two floors are.
    const double distance = std::sqrt(dx * dx + dy * dy);
    g_logger.warning("============================");
    g_logger.warning("=== Debug Sound Playback ===");
    g_logger.warning("============================");
    g_logger.warning("soundSource={}, soundEffectId={}, audioFileId={}, channelId={}", unsigned(soundSource),
                     unsigned(soundEffectId), audioFileId, channelId);
    g_logger.warning("soundPos=({}, {}, {}), playerPos=({}, {}, {})", position.x, position.y, unsigned(position.z),
                     player->x, player->y, unsigned(player->z));
    g_logger.warning("distance={}, gain={}", distance, gain);
}

std::string SoundManager::getSourceTypeName(const SoundSource& source, bool isAmbientItem)
{
    // Item ambience is named before the channel is looked at, so it is told apart from other
    // sounds on the same channel.
    if (isAmbientItem)
        return "item-ambient";
    switch (source.getChannel()) {
        case 0: return "direct";
        case 1: return "music";
        case 2: return "ambient";
        case 3: return "protocol-main";
        case kUiChannel: return "ui";
        case 12: return "protocol-secondary";
        default: return "channel";
    }
}

// Copies everything into plain records, so the result stays valid when sources and channels go
// away. It also trims the event history as a side effect.
SoundDebugSnapshot SoundManager::getDebugSnapshot()
{
    SoundDebugSnapshot snapshot;
    snapshot.audioEnabled = isAudioEnabled();
    snapshot.debugMode = m_debugMode;
    snapshot.masterVolume = std::clamp(getIntSetting("soundMaster", 100), 0, 100);

    const int64_t now = g_clock.millis();
    trimRecentEvents(now);

    snapshot.channels.reserve(12);
    // Ids 1 to 12 are added in order, with a row even for a channel that has not been made; such a
    // row keeps the defaults, gain 1 and enabled. Using find means that a snapshot creates no
    // channel.
    for (int id = 1; id <= 12; ++id) {
        SoundDebugChannel row;
        row.id = id;
        row.name = getChannelName(id);
        if (const auto it = m_channels.find(id); it != m_channels.end() && it->second) {
            row.gain = it->second->getGain();
            row.enabled = it->second->isEnabled();
        }
        snapshot.channels.push_back(std::move(row));
    }

    for (const auto& source : m_sources) {
        if (!source->isPlaying())
            continue;
        SoundDebugSource row;
        row.name = source->getName();
        row.channelId = source->getChannel();
        row.channelName = getChannelName(row.channelId);
        row.kind = getSourceTypeName(*source, isAmbientSource(source.get()));
        const float gain = source->getGain();
        row.gain = gain < 0 ? 0 : gain;
        row.position = source->getPosition();
        row.relative = source->isRelative();
        row.looping = source->isLooping();
        row.streaming = source->getKind() == SoundSource::StreamKind;
        row.combined = source->getKind() == SoundSource::CombinedKind;

        const float activity = activityOf(gain);
        // Activity is a sum capped at 1: two sources at 0.7 and 0.6 show 1, not 1.3.
        snapshot.masterActivity = std::min(1.0f, snapshot.masterActivity + activity);
        if (row.channelId >= 1 && row.channelId <= 12) {
            // Row id - 1 is the channel's row because of the fixed order above. Sources on other
            // channels, such as 0, count only towards the master activity.
            SoundDebugChannel& channel = snapshot.channels[row.channelId - 1];
            ++channel.activeSources;
            channel.activity = std::min(1.0f, channel.activity + activity);
        }
        snapshot.sources.push_back(std::move(row));
    }
    std::sort(snapshot.sources.begin(), snapshot.sources.end(), sourceRowBefore);
    snapshot.totalSources = static_cast<int32_t>(snapshot.sources.size());

    addAmbientItemRows(snapshot.items);
    std::sort(snapshot.items.begin(), snapshot.items.end(), itemRowBefore);

    snapshot.events.reserve(m_recentEvents.size());
    // Walks backwards so that the newest event comes first.
    for (auto it = m_recentEvents.rbegin(); it != m_recentEvents.rend(); ++it) {
        SoundDebugEvent event = *it;
        const int64_t stamp = static_cast<int64_t>(event.timestamp);
        // The age is filled in on the copy. A stamp that is not before now gives 0, which keeps
        // the unsigned result from wrapping.
        event.ageMs = stamp < now ? static_cast<uint32_t>(now - stamp) : 0;
        snapshot.events.push_back(std::move(event));
    }
    return snapshot;
}

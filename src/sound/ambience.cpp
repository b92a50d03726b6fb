// The item ambience of SoundManager: looping sounds of the counted items around the local
// player, one listener-relative source per ambience object stream on the "Ambient" channel,
// louder the closer the nearest counted item is and panned towards its side. Per stream it
// keeps how many counted items lie within the stream's distance of the player and which tile
// is closest; it follows the player step by step, re-scans single tiles whose items changed at
// the next tick and rebuilds everything after larger moves. The map is read only through the
// tile hook the game installs. Thread: logic-and-draw.

#include <algorithm>
#include <cmath>

#include "sound/soundchannel.h"
#include "sound/soundmanager.h"
#include "sound/soundsource.h"

namespace {

// Applying this record to a tile withdraws everything the tile had counted: each stream's count
// goes to 0 and the stored record is dropped.
const TileAmbience kEmptyTile;

// Works in 64 bits because one axis can differ by tens of thousands of tiles, whose square no
// longer fits in 32 bits. The floor is ignored, so where it matters the caller compares z first.
int64_t squaredDistance(const SoundPosition& a, const SoundPosition& b)
{
    const int64_t dx = int64_t(a.x) - b.x;
    const int64_t dy = int64_t(a.y) - b.y;
    return dx * dx + dy * dy;
}

double distanceBetween(const SoundPosition& a, const SoundPosition& b)
{
    return std::sqrt(static_cast<double>(squaredDistance(a, b)));
}

// The distance within which a stream hears its items: 0 in the catalogue stands for 8, and
// nothing counts beyond the ambience's greatest distance.
uint32_t streamDistance(const AmbienceObjectStreamEntry& stream)
{
    const uint32_t distance = stream.maxSoundDistance == 0 ? AmbienceObjectStreamEntry::kDefaultMaxDistance
                                                           : stream.maxSoundDistance;
    return std::min(distance, SoundManager::kMaxAmbientDistance);
}

} // namespace

// ---- range ----

uint32_t SoundManager::getMaxAmbientDistance() const
{
    // The lower bound keeps the scanned circle at least as wide as the default distance, so a
    // stream without a distance of its own has all the tiles it can hear inside the scan.
    return std::clamp(m_maxAmbienceDistance, AmbienceObjectStreamEntry::kDefaultMaxDistance, kMaxAmbientDistance);
}

// The range is a circle on one floor with its edge included. With a radius of 8, a tile 5 and 6
// away is inside (61 <= 64), one 6 and 6 away is outside (72). An invalid position is never in
// range.
bool SoundManager::isWithinAmbientRange(const SoundPosition& centre, const SoundPosition& position) const
{
    if (!centre.isValid() || !position.isValid() || centre.z != position.z)
        return false;
    const int64_t radius = getMaxAmbientDistance();
    return squaredDistance(centre, position) <= radius * radius;
}

bool SoundManager::isAmbienceUnavailable() const
{
    return !isAudioEnabled() || m_ambienceObjects.empty() || m_objectStreamsByAppearance.empty();
}

// ---- calls from the game ----

void SoundManager::resetAmbience()
{
    // Afterwards the player's position is unknown, so tile changes are ignored until a rebuild has
    // found the player again.
    stopAmbientSounds();
    clearAmbience();
    m_rebuildPending = false;
    m_dirtyPending = false;
    m_dirtyTiles.clear();
}

// Only marks the tile; the next tick reads it. Several changes to one tile leave one key in the
// set. With a rebuild pending nothing is marked, since the rebuild reads every tile in range
// anyway. Range is not checked here: a far tile yields an empty record in computeTileAmbience.
void SoundManager::onAmbientTileChange(const SoundPosition& position)
{
    if (m_rebuildPending || !m_playerPositionKnown || !isAudioEnabled() || !position.isValid())
        return;
    m_dirtyTiles.insert(ambientKey(position));
    m_dirtyPending = true;
}

// Chooses between following the step at once and asking for a rebuild at the next tick. Following
// is possible only if oldPosition equals the position the counts were taken from; otherwise a move
// was missed and the kept distances cannot be carried over.
void SoundManager::onPlayerPositionChange(const SoundPosition& newPosition, const SoundPosition& oldPosition)
{
    if (m_rebuildPending || isAmbienceUnavailable())
        return;
    if (!newPosition.isValid()) {
        resetAmbience();
        return;
    }
    if (m_playerPositionKnown && m_playerPosition.isValid() && oldPosition == m_playerPosition) {
        if (newPosition == oldPosition)
            return;
        // One step on the floor, diagonal included (a distance of at most 1.5).
        if (newPosition.z == oldPosition.z && squaredDistance(newPosition, oldPosition) <= 2) {
            followAmbientStep(newPosition);
            return;
        }
    }
    // Reached by a floor change, a jump of two tiles or more, or a first position. Until the tick
    // handles it, further moves and tile changes return early, which loses nothing because the
    // rebuild asks for the player's position itself.
    m_rebuildPending = true;
}

void SoundManager::followAmbientStep(const SoundPosition& newPosition)
{
    const SoundPosition previous = m_playerPosition;
    // Must be set before any tile is refreshed: computeTileAmbience and adjustAmbientCount both
    // measure from m_playerPosition. The old value is kept in previous to tell which tiles the
    // step affects.
    m_playerPosition = newPosition;

    // Tiles with a record: withdrawn once out of range, re-scanned when the step can change
    // what they count. The keys are copied first: a refresh may drop a record.
    m_ambientKeys.clear();
    for (const auto& [key, record] : m_tileAmbience)
        m_ambientKeys.push_back(key);
    for (const uint64_t key : m_ambientKeys) {
        const SoundPosition position = ambientKeyPosition(key);
        if (!isWithinAmbientRange(newPosition, position)) {
            applyTileAmbience(position, kEmptyTile);
            continue;
        }
        const auto it = m_tileAmbience.find(key);
        if (it != m_tileAmbience.end() && shouldRefreshAmbientTile(it->second, distanceBetween(previous, position),
                                                                   distanceBetween(newPosition, position)))
            refreshAmbientTile(position);
    }

    // Tiles that came into range.
    const int radius = static_cast<int>(getMaxAmbientDistance());
    for (int x = newPosition.x - radius; x <= newPosition.x + radius; ++x) {
        for (int y = newPosition.y - radius; y <= newPosition.y + radius; ++y) {
            // Tested while still int: narrowed to uint16_t, an x of -1 would wrap round to 65535
            // and name a tile at the other end of the map.
            if (x < 0 || y < 0 || x >= 65535 || y >= 65535)
                continue;
            const SoundPosition position{uint16_t(x), uint16_t(y), newPosition.z};
            // Tiles in range both before and after the step were dealt with above if they have a
            // record; those without one had no counted items and report changes through
            // onAmbientTileChange.
            if (isWithinAmbientRange(newPosition, position) && !isWithinAmbientRange(previous, position))
                refreshAmbientTile(position);
        }
    }

    // The step changes the distance to every tile, also to those not refreshed, so each stream's
    // closest tile has to be found again before gain and pan are computed from it.
    recomputeAllAmbientClosest();
    updateAmbientSources();
}

// ---- the tick ----

void SoundManager::tickAmbience()
{
    // A rebuild supersedes the marked tiles, which it reads along with all others in range, so
    // they are dropped unread.
    if (m_rebuildPending) {
        rebuildAmbience();
        m_rebuildPending = false;
        m_dirtyPending = false;
        m_dirtyTiles.clear();
        return;
    }
    if (m_dirtyPending) {
        for (const uint64_t key : m_dirtyTiles)
            refreshAmbientTile(ambientKeyPosition(key));
        m_dirtyTiles.clear();
        m_dirtyPending = false;
        updateAmbientSources();
        return;
    }
    // The "Ambient" channel was switched or its gain changed since the sources were set:
    // they follow at this update.
    if (m_playerPositionKnown || !m_ambientPlaybacks.empty()) {
        const auto it = m_channels.find(kAmbientChannel);
        const bool enabled = it == m_channels.end() || it->second->isEnabled();
        const float gain = it == m_channels.end() ? 1.0f : it->second->getGain();
        // An exact float comparison is enough, since the stored gain is a copy of what the channel
        // returned at the last update, not a computed value.
        if (enabled != m_ambientChannelEnabled || gain != m_ambientChannelGain)
            updateAmbientSources();
    }
}

// ---- counting ----

void SoundManager::clearAmbience()
{
    // These three tables describe the same counts and must be emptied together: a stream's total
    // in m_streamStates is the sum of its tiles in m_streamPositions, which in turn mirror the
    // records in m_tileAmbience.
    m_tileAmbience.clear();
    m_streamPositions.clear();
    m_streamStates.clear();
    m_playerPositionKnown = false;
    m_playerPosition = SoundPosition();
}

void SoundManager::rebuildAmbience()
{
    // Clears the counts but leaves the playbacks alone, so a loop that is still wanted after the
    // scan goes on without a restart. The early returns below stop the sounds themselves.
    clearAmbience();
    if (isAmbienceUnavailable()) {
        stopAmbientSounds();
        return;
    }
    const std::optional<SoundPosition> player = m_localPlayerPosition ? m_localPlayerPosition() : std::nullopt;
    if (!player || !player->isValid()) {
        stopAmbientSounds();
        return;
    }
    // Both fields are needed before the scan: while the position is unknown, computeTileAmbience
    // returns an empty record for every tile.
    m_playerPosition = *player;
    m_playerPositionKnown = true;

    const int radius = static_cast<int>(getMaxAmbientDistance());
    for (int x = m_playerPosition.x - radius; x <= m_playerPosition.x + radius; ++x) {
        for (int y = m_playerPosition.y - radius; y <= m_playerPosition.y + radius; ++y) {
            if (x < 0 || y < 0 || x >= 65535 || y >= 65535)
                continue;
            const SoundPosition position{uint16_t(x), uint16_t(y), m_playerPosition.z};
            if (isWithinAmbientRange(m_playerPosition, position))
                refreshAmbientTile(position);
        }
    }
    updateAmbientSources();
}

// m_scratchTile is overwritten by each refresh, so its content must not be relied on after the
// call.
void SoundManager::refreshAmbientTile(const SoundPosition& position)
{
    computeTileAmbience(position, m_scratchTile);
    applyTileAmbience(position, m_scratchTile);
}

// Fills the record with what the tile contributes from the player's present position. It stays
// empty when the position is unknown, no tile hook is installed or the tile is out of range, and
// applying it then withdraws the tile.
void SoundManager::computeTileAmbience(const SoundPosition& position, TileAmbience& record)
{
    record.clear();
    if (!m_playerPositionKnown || !m_tileItems || !isWithinAmbientRange(m_playerPosition, position))
        return;
    m_tileItemIds.clear();
    m_tileItems(position, m_tileItemIds);
    const int64_t distance = squaredDistance(position, m_playerPosition);
    for (const uint32_t item : m_tileItemIds) {
        const auto streams = m_objectStreamsByAppearance.find(item);
        if (streams == m_objectStreamsByAppearance.end())
            continue;
        // Set even if no stream reaches the player from here, so that the tile keeps a record. For
        // an item 4 away whose only stream reaches 3, nothing is counted yet, but a step to
        // distance 3 finds the record and refreshes it.
        record.hasAmbientItems = true;
        for (const uint32_t id : streams->second) {
            const auto stream = m_ambienceObjects.find(id);
            if (stream == m_ambienceObjects.end())
                continue;
            const uint32_t reach = streamDistance(stream->second);
            // The limits include streams that are out of reach now; shouldRefreshAmbientTile needs
            // them to tell when a step crosses one.
            record.minDistance = std::min(record.minDistance, reach);
            record.maxDistance = std::max(record.maxDistance, reach);
            if (distance <= int64_t(reach) * reach)
                record.add(id);
        }
    }
}

// Turns the difference between the stored and the new record into count changes. With A:2, B:1
// stored and A:3, C:1 new, the first loop moves A from 2 to 3 and B from 1 to 0, and the second
// adds C and skips A.
void SoundManager::applyTileAmbience(const SoundPosition& position, const TileAmbience& record)
{
    const uint64_t key = ambientKey(position);
    const auto stored = m_tileAmbience.find(key);
    if (stored != m_tileAmbience.end()) {
        for (const auto& [stream, count] : stored->second.counts)
            adjustAmbientCount(stream, position, count, record.countOf(stream));
    }
    for (const auto& [stream, count] : record.counts) {
        if (stored == m_tileAmbience.end() || stored->second.countOf(stream) == 0)
            adjustAmbientCount(stream, position, 0, count);
    }
    // The stored record is replaced or erased only after both loops, which read the old counts
    // from it. The iterator is still good here because adjustAmbientCount does not touch
    // m_tileAmbience.
    if (record.hasAmbientItems) {
        if (stored != m_tileAmbience.end())
            stored->second = record;
        else
            m_tileAmbience.emplace(key, record);
    } else if (stored != m_tileAmbience.end()) {
        m_tileAmbience.erase(stored);
    }
}

// Carries one tile's change for one stream into the per-tile table, the stream's total and its
// closest tile. The old count must be the one applied last for this tile, or the total drifts away
// from the sum of its tiles.
void SoundManager::adjustAmbientCount(uint32_t stream, const SoundPosition& position, int32_t oldCount,
                                      int32_t newCount)
{
    if (oldCount == newCount)
        return;
    const uint64_t key = ambientKey(position);
    auto state = m_streamStates.find(stream);
    if (state == m_streamStates.end() && newCount != 0)
        state = m_streamStates.emplace(stream, AmbienceStreamState()).first;

    if (oldCount != 0 && newCount == 0) {
        if (const auto positions = m_streamPositions.find(stream); positions != m_streamPositions.end()) {
            positions->second.erase(key);
            if (positions->second.empty())
                m_streamPositions.erase(positions);
        }
    }
    if (newCount != 0)
        m_streamPositions[stream][key] = newCount;

    if (state == m_streamStates.end())
        return;
    AmbienceStreamState& s = state->second;
    // Adds the difference only: with a total of 5, a tile going from 2 to 3 gives 6. At 0 the
    // state is erased, and the next updateAmbientSources stops the playback that no longer has
    // one.
    s.count += newCount - oldCount;
    if (s.count == 0) {
        m_streamStates.erase(state);
        return;
    }
    if (newCount != 0) {
        const double distance = distanceBetween(position, m_playerPosition);
        // The last condition rewrites the distance when the closest tile itself is counted again.
        // A different tile takes over only if strictly nearer.
        if (!s.closestPosition.isValid() || distance < s.closestDistance || position == s.closestPosition) {
            s.closestDistance = distance;
            s.closestPosition = position;
        }
    } else if (position == s.closestPosition) {
        // Only losing the closest tile calls for a search through the others. The tile was already
        // removed from m_streamPositions above, so the search cannot pick it again.
        recomputeAmbientClosest(stream);
    }
}

void SoundManager::recomputeAmbientClosest(uint32_t stream)
{
    const auto state = m_streamStates.find(stream);
    if (state == m_streamStates.end())
        return;
    AmbienceStreamState& s = state->second;
    // Reset first, so that a stream without any counted tile ends with an invalid position, which
    // updateAmbientSources takes as a reason for silence.
    s.closestDistance = std::numeric_limits<double>::max();
    s.closestPosition = SoundPosition();
    const auto positions = m_streamPositions.find(stream);
    if (positions == m_streamPositions.end())
        return;
    // Equal distances go to the smaller key, so the choice does not hang on the table's order.
    int64_t best = -1;
    uint64_t bestKey = 0;
    for (const auto& [key, count] : positions->second) {
        if (count == 0)
            continue;
        // Whole-number squares make equal distances compare exactly equal, which the tie rule
        // depends on; the root is taken once, for the winner. A best of -1 means no tile was found
        // yet.
        const int64_t distance = squaredDistance(ambientKeyPosition(key), m_playerPosition);
        if (best < 0 || distance < best || (distance == best && key < bestKey)) {
            best = distance;
            bestKey = key;
        }
    }
    if (best >= 0) {
        s.closestPosition = ambientKeyPosition(bestKey);
        s.closestDistance = std::sqrt(static_cast<double>(best));
    }
}

void SoundManager::recomputeAllAmbientClosest()
{
    // The loop may call this while iterating because recomputeAmbientClosest changes a state's
    // fields but never adds or removes a state.
    for (const auto& [stream, state] : m_streamStates)
        recomputeAmbientClosest(stream);
}

// Tells whether a step can change what the tile counts. With limits 3 and 8, going from 2 to 3
// keeps every stream in reach and 9 to 10 keeps every one out, so both are skipped; going from 3
// to 4 needs a refresh.
bool SoundManager::shouldRefreshAmbientTile(const TileAmbience& record, double oldDistance, double newDistance)
{
    if (!record.hasAmbientItems || record.minDistance == TileAmbience::kNoDistance)
        return false;
    if (oldDistance <= record.minDistance && newDistance <= record.minDistance)
        return false;
    return oldDistance <= record.maxDistance || newDistance <= record.maxDistance;
}

// ---- sounds ----

uint32_t SoundManager::selectAmbientLoopingSound(const AmbienceObjectStreamEntry& stream, int32_t count)
{
    uint32_t sound = 0;
    int64_t chosen = -1;
    for (const AppearanceCountSound& pair : stream.soundEffects) {
        // The greatest count not above the total wins; a later pair wins a tie.
        if (int64_t(pair.count) <= count && int64_t(pair.count) >= chosen) {
            chosen = pair.count;
            sound = pair.loopingSoundId;
        }
    }
    return sound;
}

void SoundManager::updateAmbientSources()
{
    const auto channel = m_channels.find(kAmbientChannel);
    // Stored before the early return below, so that tickAmbience sees a disabled channel as a
    // change once and not at every tick.
    m_ambientChannelEnabled = channel == m_channels.end() || channel->second->isEnabled();
    m_ambientChannelGain = channel == m_channels.end() ? 1.0f : channel->second->getGain();

    const std::optional<SoundPosition> player = m_localPlayerPosition ? m_localPlayerPosition() : std::nullopt;
    if (!isAudioEnabled() || !m_playerPositionKnown || !player || !m_playerPosition.isValid() ||
        !m_ambientChannelEnabled) {
        stopAmbientSounds();
        return;
    }
    ensureContext();

    // Marks all streams as unwanted; the loop below marks those that end up playing, and the last
    // loop stops every playback left unmarked.
    for (auto& [stream, state] : m_streamStates)
        state.active = false;
    for (auto& [id, state] : m_streamStates) {
        const auto stream = m_ambienceObjects.find(id);
        const uint32_t sound = state.count == 0 || stream == m_ambienceObjects.end()
                                   ? 0
                                   : selectAmbientLoopingSound(stream->second, state.count);
        const auto name = sound == 0 ? m_audioFileNames.end() : m_audioFileNames.find(sound);
        if (sound == 0 || name == m_audioFileNames.end() || name->second.empty() || !state.closestPosition.isValid()) {
            stopAmbientSound(id);
            continue;
        }
        const double reach = streamDistance(stream->second);
        // Falls off linearly with distance but not below a tenth: with a reach of 8, a tile 2 away
        // gives 0.75 and one 8 away gives 0.1 instead of 0. The channel gain is applied after that
        // floor, so a channel at 0 is still silent.
        const float gain = static_cast<float>(std::max(1.0 - state.closestDistance / reach, 0.1)) *
                           m_ambientChannelGain;
        // Depends on x alone: with a reach of 8, a tile 4 to the side of greater x gives 0.5, and
        // one straight ahead or behind gives 0.
        const float pan = static_cast<float>(
            std::clamp((double(state.closestPosition.x) - double(m_playerPosition.x)) / reach, -1.0, 1.0));

        // Creates an empty entry for a stream that had none, which is why a failed start below has
        // to erase it again.
        AmbiencePlayback& playback = m_ambientPlaybacks[id];
        if (playback.source && playback.soundId == sound && playback.source->isPlaying()) {
            // The same loop goes on: only its level and side change.
            playback.source->setChannel(kAmbientChannel);
            playback.source->setGain(gain);
            playback.source->setPan(pan);
            state.active = true;
            continue;
        }
        // Reached with a source when the item total now selects another sound or the loop has
        // ended; the old source is stopped before its replacement starts.
        if (playback.source)
            playback.source->stop();
        std::shared_ptr<SoundSource> source = playSource(resolveClientSoundPath(name->second), 0, gain, 1.0f,
                                                         [pan](SoundSource& s) {
                                                             s.setLooping(true);
                                                             s.setRelative(true);
                                                             s.setChannel(kAmbientChannel);
                                                             s.setPan(pan);
                                                         });
        if (!source) {
            // The reference playback is dead after this, hence the continue. The stream stays
            // inactive, and the next update tries to start it again.
            m_ambientPlaybacks.erase(id);
            continue;
        }
        playback.soundId = sound;
        playback.source = std::move(source);
        state.active = true;
    }

    // Also catches playbacks whose stream lost its state altogether; the loop above walks only
    // existing states and never sees them.
    for (auto it = m_ambientPlaybacks.begin(); it != m_ambientPlaybacks.end();) {
        const auto state = m_streamStates.find(it->first);
        if (state != m_streamStates.end() && state->second.active) {
            ++it;
            continue;
        }
        if (it->second.source)
            it->second.source->stop();
        it = m_ambientPlaybacks.erase(it);
    }
}

void SoundManager::stopAmbientSounds()
{
    if (m_ambientPlaybacks.empty())
        return;
    ensureContext();
    for (auto& [stream, playback] : m_ambientPlaybacks) {
        if (playback.source)
            playback.source->stop();
    }
    m_ambientPlaybacks.clear();
}

void SoundManager::stopAmbientSound(uint32_t stream)
{
    const auto it = m_ambientPlaybacks.find(stream);
    if (it == m_ambientPlaybacks.end())
        return;
    if (it->second.source)
        it->second.source->stop();
    m_ambientPlaybacks.erase(it);
}

// ---- reading ----

bool SoundManager::isAmbientSource(const SoundSource* source) const
{
    // Compares addresses only and does not look into the source.
    return std::any_of(m_ambientPlaybacks.begin(), m_ambientPlaybacks.end(),
                       [&](const auto& entry) { return entry.second.source.get() == source; });
}

// Gives a row to each counted stream whether or not it is sounding, for instance with the channel
// switched off. It reuses m_tileItemIds, so the list left by the last tile scan is lost.
void SoundManager::addAmbientItemRows(std::vector<SoundDebugItem>& rows)
{
    for (const auto& [id, state] : m_streamStates) {
        if (state.count == 0 || !state.closestPosition.isValid())
            continue;
        SoundDebugItem row;
        row.effectId = id;
        row.itemCount = static_cast<uint32_t>(state.count);
        row.position = state.closestPosition;
        row.distance = static_cast<float>(state.closestDistance);
        if (const auto stream = m_ambienceObjects.find(id); stream != m_ambienceObjects.end())
            row.audioFileId = selectAmbientLoopingSound(stream->second, state.count);
        row.fileName = getAudioFileNameById(static_cast<int>(row.audioFileId));
        // The first item on the closest tile that this stream counts.
        if (m_tileItems) {
            m_tileItemIds.clear();
            m_tileItems(state.closestPosition, m_tileItemIds);
            for (const uint32_t item : m_tileItemIds) {
                const auto streams = m_objectStreamsByAppearance.find(item);
                if (streams != m_objectStreamsByAppearance.end() &&
                    std::find(streams->second.begin(), streams->second.end(), id) != streams->second.end()) {
                    row.itemId = static_cast<uint16_t>(item);
                    break;
                }
            }
        }
        rows.push_back(std::move(row));
    }
}

// The pointer leads into the table itself: use it at once and do not keep it across calls that
// change the ambience. Null means the tile has no record.
const TileAmbience* SoundManager::getTileAmbience(const SoundPosition& position) const
{
    const auto it = m_tileAmbience.find(ambientKey(position));
    return it != m_tileAmbience.end() ? &it->second : nullptr;
}

const AmbienceStreamState* SoundManager::getAmbienceStreamState(uint32_t stream) const
{
    const auto it = m_streamStates.find(stream);
    return it != m_streamStates.end() ? &it->second : nullptr;
}

const AmbiencePlayback* SoundManager::getAmbientPlayback(uint32_t stream) const
{
    const auto it = m_ambientPlaybacks.find(stream);
    return it != m_ambientPlaybacks.end() ? &it->second : nullptr;
}

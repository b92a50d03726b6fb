#pragma once

// g_sounds: the program's audio output. It owns the OpenAL device and context (with fall-back
// to the default device and switching at run time), the cache of decoded buffers, the stream
// sources waiting for their files, the channels and the list of sounding sources, and runs
// the periodic sound update.
// Thread: init and terminate on the main thread while the logic thread is not running;
// everything else on the logic-and-draw thread. Only file opening runs on the worker pool;
// its results come back through futures that poll collects without waiting. No lock.

#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include "sound/ambience.h"
#include "sound/soundcatalog.h"
#include "sound/sounddebug.h"
#include "sound/soundsettings.h"
#include "util/geometry.h"

struct ALCdevice_struct;
struct ALCcontext_struct;

class SoundBuffer;
class SoundChannel;
class SoundEffect;
class SoundFile;
class SoundSource;
class StreamSoundSource;

class SoundManager
{
public:
    static constexpr int64_t kUpdateInterval = 100; // milliseconds between sound updates
    static constexpr int kFinishedBeforeCollect = 25;
    static constexpr int64_t kMaxCachedSize = 100000; // bytes of PCM a preload may cache
    static constexpr int kUiChannel = 10;
    static constexpr size_t kMaxRecentEvents = 32;
    static constexpr int64_t kRecentEventAge = 2500; // milliseconds

    SoundManager();
    ~SoundManager();
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    void init();
    void terminate();
    void poll();

    // Makes the manager's context current (OpenAL's current context is process-wide).
    void ensureContext();

    std::vector<std::string> getAudioDevices();
    std::string getAudioDevice() const { return m_audioDevice; }
    bool setAudioDevice(const std::string& name);

    void setAudioEnabled(bool enabled);
    void enableAudio() { setAudioEnabled(true); }
    void disableAudio() { setAudioEnabled(false); }
    // A device and a context exist and audio is switched on.
    bool isAudioEnabled() const;
    void setPosition(const Point& position);
    bool isEaxEnabled();

    // ---- playback ----
    std::string resolveSoundFile(const std::string& name);
    std::shared_ptr<SoundSource> createSoundSource(const std::string& path);
    // A gain or pitch of exactly 0 stands for 1 (scripts leave them out).
    std::shared_ptr<SoundSource> play(const std::string& fileName, float fadeTime, float gain, float pitch);
    // The same with gain and pitch used as given (a channel's computed gain may be 0).
    // `prepare` places the source before it starts, so no sample is mixed where it was not meant
    // to be heard.
    std::shared_ptr<SoundSource> playSource(const std::string& fileName, float fadeTime, float gain, float pitch,
                                            const std::function<void(SoundSource&)>& prepare = {});
    void preload(std::string fileName);
    void stopAll();
    // Stops everything but the channel (the game keeps its music when a game ends).
    void stopAllExceptChannel(int channelId);
    // A reverb for the open device (without EFX one that does nothing).
    std::shared_ptr<SoundEffect> createSoundEffect();

    // ---- channels ----
    std::shared_ptr<SoundChannel> getChannel(int id);
    // A pan, when given, places the source at its side before it starts.
    std::shared_ptr<SoundSource> playOnChannel(int channelId, const std::string& file, float fadeTime, float gain,
                                               float pitch, std::optional<float> pan = std::nullopt);
    void stopChannelSources(int channelId, const SoundSource* spare);
    static std::string getChannelName(int id);

    // ---- catalogue (soundcatalog.cpp) ----
    // Reads the index "catalog-sound" in the directory (which ends with "/") and the protobuf
    // sound files it names.
    bool loadClientFiles(const std::string& directory);
    bool loadProtobufSounds(const std::string& directory, const std::string& file);
    std::string getAudioFileNameById(int id) const;
    std::vector<uint32_t> getRandomSoundIds(uint32_t id);
    ClientSoundType getSoundEffectType(uint32_t id);
    const NumericSoundEffectEntry* getSoundEffect(uint32_t id) const;
    const AmbienceObjectStreamEntry* getAmbienceObjectStream(uint32_t id) const;
    const std::vector<uint32_t>* getObjectStreamsByAppearance(uint32_t appearance) const;
    uint32_t getMaxAmbienceDistance() const { return m_maxAmbienceDistance; }
    size_t getAmbienceStreamCount() const { return m_ambienceStreams.size(); }
    size_t getMusicTemplateCount() const { return m_musicTemplates.size(); }
    // A catalogue file name under the sounds directory of the protocol version.
    std::string resolveClientSoundPath(const std::string& fileName);
    // An interface sound by catalogue id (an audio file, or the first sound of an effect), on
    // the "UI" channel.
    void playClientSound(int id);
    // The client version comes from the network settings; the protocol version is set by the
    // game (0 until it is).
    int getClientVersion() const;
    void setProtocolVersion(int version) { m_protocolVersion = version; }

    // ---- debugging (sounddebug.cpp) ----
    SoundDebugSnapshot getDebugSnapshot();
    void toggleDebugMode() { m_debugMode = !m_debugMode; }
    bool isDebugMode() const { return m_debugMode; }
    void recordSoundEvent(uint8_t soundSource, uint16_t soundEffectId, uint32_t audioFileId,
                          const SoundPosition& position, int channelId, float gain, float distance, bool secondary);
    void dumpPlaybackDebug(uint8_t soundSource, uint16_t soundEffectId, uint32_t audioFileId,
                           const SoundPosition& position, int channelId, float gain);
    static std::string getSourceTypeName(const SoundSource& source, bool isAmbientItem);
    // Where the local player stands; none while there is no player (the game installs it).
    void setLocalPlayerPositionSource(std::function<std::optional<SoundPosition>()> source)
    {
        m_localPlayerPosition = std::move(source);
    }
    size_t getRecentEventCount() const { return m_recentEvents.size(); }

    // ---- item ambience around the player (ambience.cpp; logic thread) ----
    static constexpr int kAmbientChannel = 2;
    // No stream is heard farther than this, whatever the catalogue says: the scan of a rebuild
    // stays within 129 x 129 tiles and x +- radius within the map's coordinates.
    static constexpr uint32_t kMaxAmbientDistance = 64;
    // The item ids on the map tile at a position, in stack order, appended to the list (none
    // when there is no tile); the game installs it, since sound includes nothing of the game.
    using TileItemsSource = std::function<void(const SoundPosition&, std::vector<uint32_t>&)>;
    void setTileItemsSource(TileItemsSource source) { m_tileItems = std::move(source); }
    void collectTileItems(const SoundPosition& position, std::vector<uint32_t>& items) const
    {
        if (m_tileItems)
            m_tileItems(position, items);
    }
    // Stops the ambient sounds and drops the counts, the changed tiles and both pending flags
    // (the map's clean operations, the catalogue loader, audio off, stopping all, terminate).
    void resetAmbience();
    // Rebuilds all item ambience at the next tick (the map asks after jumps and dropped tiles).
    void requestAmbienceRebuild() { m_rebuildPending = true; }
    // An item was added to or removed from the tile, or the tile was cleaned: re-scanned at
    // the next tick while the ambience follows a known player position.
    void onAmbientTileChange(const SoundPosition& position);
    // The local player moved: one step on its floor is followed at once, any other move
    // rebuilds at the next tick, an invalid position resets.
    void onPlayerPositionChange(const SoundPosition& newPosition, const SoundPosition& oldPosition);
    // The scan radius: the catalogue's greatest stream distance, at least 8, at most 64.
    uint32_t getMaxAmbientDistance() const;
    // Both valid, on one floor and at most the scan radius apart.
    bool isWithinAmbientRange(const SoundPosition& centre, const SoundPosition& position) const;
    // The looping sound for a count: the pair with the greatest count not above it, a later
    // pair winning a tie; 0 when none qualifies.
    static uint32_t selectAmbientLoopingSound(const AmbienceObjectStreamEntry& stream, int32_t count);
    size_t getDirtyAmbientTileCount() const { return m_dirtyTiles.size(); }
    bool isPlayerPositionKnown() const { return m_playerPositionKnown; }
    const SoundPosition& getAmbiencePlayerPosition() const { return m_playerPosition; }
    const TileAmbience* getTileAmbience(const SoundPosition& position) const;
    const AmbienceStreamState* getAmbienceStreamState(uint32_t stream) const;
    const AmbiencePlayback* getAmbientPlayback(uint32_t stream) const;
    size_t getAmbientPlaybackCount() const { return m_ambientPlaybacks.size(); }

    // ---- protocol sound settings ----
    void refreshProtocolSoundSettings();
    const ProtocolSoundSettings& getProtocolSoundSettings() const { return m_settings; }

    // ---- protocol sounds (protocolsounds.cpp) ----
    // The sounds the game server asks for at a map position, under the sound settings, at
    // most once a second for one effect id, with a gain that falls with the distance from the
    // local player and a pan by the side they come from. Main sounds play on "Effect",
    // secondary ones on "Secondary". The sound source is 1 for the player's own battle, 2 for
    // other players and 3 for creatures.
    static constexpr int kProtocolMainChannel = 3;
    static constexpr int kProtocolSecondaryChannel = 12;
    static constexpr int64_t kProtocolRepeatGuard = 1000; // milliseconds
    static constexpr int64_t kProtocolGuardPurge = 10000; // milliseconds
    static constexpr float kProtocolSoundRange = 8.0f;    // tiles
    void playProtocolSoundEffect(uint8_t soundSource, uint16_t effectId, const SoundPosition& position);
    // The first byte is carried by the message and means nothing here.
    void playProtocolSoundEffectSecondary(uint8_t unused, uint8_t soundSource, uint16_t effectId,
                                          const SoundPosition& position);
    int getProtocolSoundVolume(uint8_t soundSource, uint8_t type) const;
    bool isProtocolSoundEnabled(uint8_t soundSource, uint8_t type) const;
    bool shouldPlayProtocolSound(uint8_t soundSource, uint16_t effectId) const;
    bool shouldThrottleProtocolSound(uint16_t effectId);
    std::optional<uint32_t> chooseAudioFileId(uint16_t effectId);
    bool playProtocolSound(uint16_t effectId, uint32_t soundId, const SoundPosition& position, int channelId,
                           float volume);
    size_t getProtocolGuardSize() const { return m_protocolSoundTimes.size(); }

private:
    void requestProtocolSound(uint8_t soundSource, uint16_t effectId, const SoundPosition& position, bool secondary);
    void clearProtocolSoundGuard();

    // Clock milliseconds at which each effect id last started.
    std::unordered_map<uint16_t, int64_t> m_protocolSoundTimes;
    int64_t m_protocolGuardPurged = 0;
    std::mt19937 m_random{std::random_device{}()};

public:

    // ---- state read by tests, benchmarks and the debug views ----
    bool hasDevice() const { return m_device != nullptr; }
    bool hasContext() const { return m_context != nullptr; }
    // Makes the context put off at start-up, if it was (the first sound object asks for it).
    void openDeferredContext();
    bool isRebuildPending() const { return m_rebuildPending; }
    const std::vector<std::shared_ptr<SoundSource>>& getSources() const { return m_sources; }
    size_t getPendingFileCount() const { return m_pendingFiles.size(); }
    bool hasCachedBuffer(const std::string& path) const { return m_buffers.count(path) != 0; }
    size_t getChannelCount() const { return m_channels.size(); }
    // Clock milliseconds of the next poll that has sound work (sources playing, files being
    // opened, channels, ambience, a rebuild); INT64_MAX when there is none (logic thread).
    int64_t nextUpdateMillis() const;
    // The device's mixer is paused once nothing has played for the idle pause delay (real
    // milliseconds; OpenAL Soft's pause extension) and resumed before the next sound starts.
    static constexpr int64_t kIdlePauseDelay = 3000;
    bool isDevicePaused() const { return m_devicePaused; }
    void setIdlePauseDelay(int64_t ms) { m_idlePauseDelay = ms; }

private:
    bool openDevice(const char* failureText);
    bool createContext();
    void closeDevice();
    void restartDevice(const std::string& name);
    void drainPendingFiles();
    // A device mixes silence as busily as sound: paused when nothing plays, resumed before a
    // sound starts.
    void pauseIdleDevice();
    void resumeDevice();
    void stopEverything(int keepChannel, bool keepOne);
    void updateSoundsDir();
    void trimRecentEvents(int64_t now);

    // ---- item ambience (ambience.cpp) ----
    // The ambience step of the periodic update: a rebuild, the changed tiles, or the sources
    // again when the "Ambient" channel was switched or its gain changed.
    void tickAmbience();
    void rebuildAmbience();
    void clearAmbience();
    bool isAmbienceUnavailable() const;
    void followAmbientStep(const SoundPosition& newPosition);
    void refreshAmbientTile(const SoundPosition& position);
    void computeTileAmbience(const SoundPosition& position, TileAmbience& record);
    void applyTileAmbience(const SoundPosition& position, const TileAmbience& record);
    void adjustAmbientCount(uint32_t stream, const SoundPosition& position, int32_t oldCount, int32_t newCount);
    void recomputeAmbientClosest(uint32_t stream);
    void recomputeAllAmbientClosest();
    static bool shouldRefreshAmbientTile(const TileAmbience& record, double oldDistance, double newDistance);
    void updateAmbientSources();
    void stopAmbientSounds();
    void stopAmbientSound(uint32_t stream);
    bool isAmbientSource(const SoundSource* source) const;
    void addAmbientItemRows(std::vector<SoundDebugItem>& rows);

    absl::flat_hash_map<uint64_t, TileAmbience> m_tileAmbience; // by ambientKey
    absl::flat_hash_map<uint32_t, absl::flat_hash_map<uint64_t, int32_t>> m_streamPositions;
    absl::flat_hash_map<uint32_t, AmbienceStreamState> m_streamStates;
    std::map<uint32_t, AmbiencePlayback> m_ambientPlaybacks;
    absl::flat_hash_set<uint64_t> m_dirtyTiles;
    SoundPosition m_playerPosition; // the position the counts and distances refer to
    bool m_playerPositionKnown = false;
    bool m_rebuildPending = false;
    bool m_dirtyPending = false;
    // The "Ambient" channel as the sources were last set.
    bool m_ambientChannelEnabled = true;
    float m_ambientChannelGain = 1.0f;
    TileItemsSource m_tileItems;
    // Reused lists: a tile's item ids, the keys a step walks, a tile's new record.
    std::vector<uint32_t> m_tileItemIds;
    std::vector<uint64_t> m_ambientKeys;
    TileAmbience m_scratchTile;

    ALCdevice_struct* m_device = nullptr;
    ALCcontext_struct* m_context = nullptr;
    // The device is open and its context is put off until the first sound object needs it
    // (soundcontext::forNewObject): OpenAL makes a context's 256 voices, about 9 MB, at once.
    bool m_contextDeferred = false;
    std::optional<Point> m_listenerPosition;
    std::string m_audioDevice;
    std::unordered_map<std::shared_ptr<StreamSoundSource>, std::shared_future<std::shared_ptr<SoundFile>>>
        m_pendingFiles;
    std::unordered_map<std::string, std::shared_ptr<SoundBuffer>> m_buffers;
    std::unordered_map<int, std::shared_ptr<SoundChannel>> m_channels;
    std::vector<std::shared_ptr<SoundSource>> m_sources;
    ProtocolSoundSettings m_settings;

    std::map<uint32_t, std::string> m_audioFileNames;
    std::map<uint32_t, NumericSoundEffectEntry> m_soundEffects;
    std::map<uint32_t, AmbienceStreamEntry> m_ambienceStreams;
    std::map<uint32_t, AmbienceObjectStreamEntry> m_ambienceObjects;
    std::map<uint32_t, MusicTemplateEntry> m_musicTemplates;
    std::unordered_map<uint32_t, std::vector<uint32_t>> m_objectStreamsByAppearance;
    uint32_t m_maxAmbienceDistance = 0;
    std::string m_soundPath;
    int m_soundPathVersion = -1;
    int m_protocolVersion = 0;

    std::deque<SoundDebugEvent> m_recentEvents;
    std::function<std::optional<SoundPosition>()> m_localPlayerPosition;
    bool m_debugMode = false;
    bool m_audioEnabled = true;
    bool m_devicePaused = false;
    int64_t m_quietSince = -1; // real milliseconds since nothing plays; -1 while something does
    int64_t m_idlePauseDelay = kIdlePauseDelay;
    int64_t m_lastUpdate = 0;
    int m_finishedSources = 0;
};

extern SoundManager g_sounds;

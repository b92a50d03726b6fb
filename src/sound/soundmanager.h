#pragma once

// g_sounds: the program's audio output. It owns the OpenAL device and context (with fall-back
// to the default device and switching at run time), the cache of decoded buffers, the stream
// sources waiting for their files, the channels and the list of sounding sources, and runs
// the periodic sound update.
// Thread: init and terminate on the main thread while the logic thread is not running;
// everything else on the logic-and-draw thread. Only file opening runs on the worker pool;
// its results come back through futures that poll collects without waiting. No lock.

#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "sound/soundsettings.h"
#include "util/geometry.h"

struct ALCdevice_struct;
struct ALCcontext_struct;

class SoundBuffer;
class SoundChannel;
class SoundFile;
class SoundSource;
class StreamSoundSource;

class SoundManager
{
public:
    static constexpr int64_t kUpdateInterval = 100; // milliseconds between sound updates
    static constexpr int kFinishedBeforeCollect = 25;
    static constexpr int64_t kMaxCachedSize = 100000; // bytes of PCM a preload may cache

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
    std::shared_ptr<SoundSource> playSource(const std::string& fileName, float fadeTime, float gain, float pitch);
    void preload(std::string fileName);
    void stopAll();
    // Stops everything but the channel (the game keeps its music when a game ends).
    void stopAllExceptChannel(int channelId);

    // ---- channels ----
    std::shared_ptr<SoundChannel> getChannel(int id);
    std::shared_ptr<SoundSource> playOnChannel(int channelId, const std::string& file, float fadeTime, float gain,
                                               float pitch);
    void stopChannelSources(int channelId, const SoundSource* spare);
    static std::string getChannelName(int id);

    // ---- protocol sound settings ----
    void refreshProtocolSoundSettings();
    const ProtocolSoundSettings& getProtocolSoundSettings() const { return m_settings; }

    // ---- state read by tests, benchmarks and the debug views ----
    bool hasDevice() const { return m_device != nullptr; }
    bool hasContext() const { return m_context != nullptr; }
    bool isRebuildPending() const { return m_rebuildPending; }
    const std::vector<std::shared_ptr<SoundSource>>& getSources() const { return m_sources; }
    size_t getPendingFileCount() const { return m_pendingFiles.size(); }
    bool hasCachedBuffer(const std::string& path) const { return m_buffers.count(path) != 0; }
    size_t getChannelCount() const { return m_channels.size(); }

private:
    bool openDevice(const char* failureText);
    bool createContext();
    void closeDevice();
    void restartDevice(const std::string& name);
    void drainPendingFiles();
    void stopEverything(int keepChannel, bool keepOne);
    // Seams of the item ambience around the player, which the game fills in.
    void resetAmbience();
    void rebuildAmbience();

    ALCdevice_struct* m_device = nullptr;
    ALCcontext_struct* m_context = nullptr;
    std::string m_audioDevice;
    std::unordered_map<std::shared_ptr<StreamSoundSource>, std::shared_future<std::shared_ptr<SoundFile>>>
        m_pendingFiles;
    std::unordered_map<std::string, std::shared_ptr<SoundBuffer>> m_buffers;
    std::unordered_map<int, std::shared_ptr<SoundChannel>> m_channels;
    std::vector<std::shared_ptr<SoundSource>> m_sources;
    ProtocolSoundSettings m_settings;
    bool m_audioEnabled = true;
    bool m_rebuildPending = false;
    bool m_dirtyPending = false;
    int64_t m_lastUpdate = 0;
    int m_finishedSources = 0;
};

extern SoundManager g_sounds;

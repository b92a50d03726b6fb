/*
 * Owns the OpenAL device and context and the playing sources, and turns play requests into
 * sources. init opens the device but defers the context, which openDeferredContext makes on first
 * need. A play takes a decoded buffer from m_buffers or starts a stream whose file a worker opens;
 * the source joins m_sources at once, and poll later delivers the file, drops finished sources and
 * pauses a device left quiet. Stopping a source does not remove it from m_sources; the sweep in
 * poll does. OpenAL objects must be released before closeDevice, as terminate and restartDevice
 * do.
 */
#include "sound/soundmanager.h"

#include <algorithm>

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <chrono>

#include "app/runtime/clock.h"
#include "app/runtime/workerpool.h"
#include "core/logging/logger.h"
#include "core/resources/resourcemanager.h"
#include "lua/luainterface.h"
#include "sound/soundbuffer.h"
#include "sound/soundchannel.h"
#include "sound/soundcontext.h"
#include "sound/soundeffect.h"
#include "sound/soundfile.h"
#include "sound/soundsource.h"
#include "sound/streamsoundsource.h"
#include "util/exception.h"
#include "util/stats.h"
#include "util/time.h"

SoundManager g_sounds;

namespace {

// OpenAL Soft 1.21 and later reopen a device in place; older libraries lack the entry point,
// which is looked up at run time.
using ReopenDeviceFunction = ALCboolean(ALC_APIENTRY*)(ALCdevice*, const ALCchar*, const ALCint*);

std::string deviceErrorText(ALCdevice* device)
{
    // alcGetError also clears the error, so a second call for the same failure would report none.
    const ALCchar* text = alcGetString(device, alcGetError(device));
    return text ? text : "";
}

} // namespace

SoundManager::SoundManager() = default;

SoundManager::~SoundManager()
{
    // Process exit: whatever termination left may not reach OpenAL any more.
    soundcontext::closed();
}

// ---- device and lifecycle ----

bool SoundManager::openDevice(const char* failureText)
{
    m_device = alcOpenDevice(m_audioDevice.empty() ? nullptr : m_audioDevice.c_str());
    if (m_device)
        return true;
    if (m_audioDevice.empty()) {
        g_logger.error(failureText);
        return false;
    }
    g_logger.warning("Unable to open audio device '{}', falling back to default", m_audioDevice);
    // Forgetting the name records that the default device is in use. A later setAudioDevice with
    // the same name then differs from m_audioDevice and tries that device again instead of
    // returning early.
    m_audioDevice.clear();
    m_device = alcOpenDevice(nullptr);
    if (!m_device) {
        g_logger.error(failureText);
        return false;
    }
    return true;
}

bool SoundManager::createContext()
{
    m_context = alcCreateContext(m_device, nullptr);
    if (!m_context) {
        g_logger.error("unable to create audio context: {}", deviceErrorText(m_device));
        alcCloseDevice(m_device);
        // Callers and isAudioEnabled take a null m_device to mean that there is no sound, so the
        // closed device must not stay behind here.
        m_device = nullptr;
        return false;
    }
    soundcontext::opened();
    m_quietSince = -1; // a new device mixes for the idle pause delay before it rests
    if (alcMakeContextCurrent(m_context) != ALC_TRUE)
        g_logger.error("unable to make context current: {}", deviceErrorText(m_device));
    return true;
}

void SoundManager::pauseIdleDevice()
{
    if (m_devicePaused || !m_device || alcIsExtensionPresent(m_device, "ALC_SOFT_pause_device") != ALC_TRUE)
        return;
    if (const auto pause = reinterpret_cast<LPALCDEVICEPAUSESOFT>(alcGetProcAddress(m_device, "alcDevicePauseSOFT"))) {
        pause(m_device);
        m_devicePaused = true;
    }
}

void SoundManager::resumeDevice()
{
    // Reset even when the device is not paused: the quiet time counted so far is void, and poll
    // starts a new count from its next quiet pass.
    m_quietSince = -1;
    if (!m_devicePaused || !m_device)
        return;
    m_devicePaused = false;
    if (const auto resume = reinterpret_cast<LPALCDEVICERESUMESOFT>(alcGetProcAddress(m_device, "alcDeviceResumeSOFT")))
        resume(m_device);
}

// Tells when poll next has work: one interval after the last pass while anything is active,
// otherwise INT64_MAX for no wake-up. An open device that cannot be paused never sets
// m_devicePaused, so it keeps the regular beat going.
int64_t SoundManager::nextUpdateMillis() const
{
    bool busy = !m_sources.empty() || !m_pendingFiles.empty() || !m_ambienceStreams.empty() ||
                !m_ambienceObjects.empty() || m_rebuildPending || m_dirtyPending;
    for (const auto& [id, channel] : m_channels)
        busy = busy || channel->isBusy();
    // A device still mixing is looked at on the usual beat until it is paused.
    busy = busy || (m_device && !m_devicePaused);
    return busy ? m_lastUpdate + kUpdateInterval : INT64_MAX;
}

void SoundManager::closeDevice()
{
    m_devicePaused = false;
    // ALC wants a context released before it is destroyed, and destroyed before its device is
    // closed, hence this order.
    alcMakeContextCurrent(nullptr);
    if (m_context)
        alcDestroyContext(m_context);
    soundcontext::closed();
    if (m_device)
        alcCloseDevice(m_device);
    m_context = nullptr;
    m_device = nullptr;
    m_contextDeferred = false;
}

void SoundManager::init()
{
    if (!openDevice("Unable to open audio device"))
        return;
    // From here on isAudioEnabled and setAudioDevice treat sound as available although no context
    // exists yet.
    m_contextDeferred = true;
    soundcontext::setOpener([] { g_sounds.openDeferredContext(); });
    refreshProtocolSoundSettings();
    m_rebuildPending = true;
}

void SoundManager::openDeferredContext()
{
    if (m_context || !m_contextDeferred || !m_device)
        return;
    // Cleared before the attempt, so a context that cannot be created is not tried again on each
    // later call.
    m_contextDeferred = false;
    if (!createContext())
        return;
    // setPosition may have run while there was no context; it then just stored the point, which is
    // applied here.
    if (m_listenerPosition)
        alListener3f(AL_POSITION, static_cast<float>(m_listenerPosition->x), static_cast<float>(m_listenerPosition->y),
                     0);
}

// Waits for every file job still running and discards the results. It blocks for as long as the
// slowest job takes, and dropping the map also drops its references to the waiting sources.
void SoundManager::drainPendingFiles()
{
    for (auto& [source, future] : m_pendingFiles)
        future.wait();
    m_pendingFiles.clear();
}

void SoundManager::terminate()
{
    // Deleting OpenAL names acts on the current context, so ours is made current before anything
    // is released.
    ensureContext();
    resetAmbience();
    drainPendingFiles();
    // Released while the context exists, so their OpenAL names are deleted in it.
    m_sources.clear();
    m_buffers.clear();
    m_channels.clear();
    m_ambienceObjects.clear();
    m_objectStreamsByAppearance.clear();
    m_recentEvents.clear();
    clearProtocolSoundGuard();
    m_dirtyPending = false;
    m_soundPath.clear();
    m_soundPathVersion = -1;
    m_audioEnabled = false;
    closeDevice();
}

void SoundManager::ensureContext()
{
    if (m_context)
        alcMakeContextCurrent(m_context);
}

std::vector<std::string> SoundManager::getAudioDevices()
{
    const ALCchar* list = nullptr;
    if (alcIsExtensionPresent(nullptr, "ALC_ENUMERATE_ALL_EXT") == ALC_TRUE)
        list = alcGetString(nullptr, ALC_ALL_DEVICES_SPECIFIER);
    else if (alcIsExtensionPresent(nullptr, "ALC_ENUMERATION_EXT") == ALC_TRUE)
        list = alcGetString(nullptr, ALC_DEVICE_SPECIFIER);
    std::vector<std::string> devices;
    // The list is a run of zero-terminated names closed by an empty one. Each step skips a name
    // and its terminator: after "abc" it moves on 4 characters. A null list gives an empty result.
    for (const ALCchar* name = list; name && *name; name += devices.back().size() + 1)
        devices.emplace_back(name);
    return devices;
}

// Switches the output device; an empty name, "auto" and "(auto-select)" all mean the default. The
// result says whether sound is available afterwards, which is also true when the named device
// failed and openDevice fell back to the default.
bool SoundManager::setAudioDevice(const std::string& name)
{
    const std::string normalized = name == "(auto-select)" || name == "auto" ? std::string() : name;
    if (normalized == m_audioDevice && m_device && (m_context || m_contextDeferred))
        return true;

    if (m_device) {
        resumeDevice();
        if (alcIsExtensionPresent(m_device, "ALC_SOFT_reopen_device") == ALC_TRUE) {
            const auto reopen =
                reinterpret_cast<ReopenDeviceFunction>(alcGetProcAddress(m_device, "alcReopenDeviceSOFT"));
            if (reopen) {
                // Reopening in place keeps the context with its sources and buffers, so playback
                // goes on. When it is not offered or fails, restartDevice below drops them all.
                if (reopen(m_device, normalized.empty() ? nullptr : normalized.c_str(), nullptr) == ALC_TRUE) {
                    m_audioDevice = normalized;
                    return true;
                }
                g_logger.warning("alcReopenDeviceSOFT failed for device '{}'", name);
            }
        }
        restartDevice(normalized);
    } else {
        m_audioDevice = normalized;
        init();
    }
    return m_device && (m_context || m_contextDeferred);
}

// Replaces the device completely. Sources, buffers and pending files go before closeDevice because
// they belong to the old context; the channels stay, with their settings. Unlike init, it creates
// the new context at once.
void SoundManager::restartDevice(const std::string& name)
{
    m_audioDevice = name;
    stopAll();
    resetAmbience();
    drainPendingFiles();
    m_sources.clear();
    m_buffers.clear();
    closeDevice();

    if (!openDevice("Unable to open fallback audio device"))
        return;
    if (!createContext())
        return;
    refreshProtocolSoundSettings();
}

void SoundManager::setAudioEnabled(bool enabled)
{
    if (enabled == m_audioEnabled)
        return;
    if (enabled) {
        m_audioEnabled = true;
        m_rebuildPending = true;
        return;
    }
    m_audioEnabled = false;
    ensureContext();
    // The sources are stopped but stay listed until the next poll sweeps them out.
    for (const auto& source : m_sources)
        source->stop();
    resetAmbience();
    m_recentEvents.clear();
    clearProtocolSoundGuard();
}

// A deferred context counts as present; otherwise the first play would be refused just because
// nothing had needed the context before.
bool SoundManager::isAudioEnabled() const { return m_device && (m_context || m_contextDeferred) && m_audioEnabled; }

void SoundManager::setPosition(const Point& position)
{
    m_listenerPosition = position;
    if (m_context)
        alListener3f(AL_POSITION, static_cast<float>(position.x), static_cast<float>(position.y), 0);
}

bool SoundManager::isEaxEnabled()
{
    // alGetEnumValue needs a current context, so a deferred one is created first.
    openDeferredContext();
    return alGetEnumValue("AL_EFFECT_EAXREVERB") != 0;
}

void SoundManager::poll()
{
    StatsTimer timer(1, "PollSounds");
    const int64_t now = g_clock.millis();
    if (now - m_lastUpdate < kUpdateInterval)
        return;
    m_lastUpdate = now;

    ensureContext();

    tickAmbience();

    // Files are delivered before the sweep below, so a source stopped here for a failed load can
    // be dropped in the same pass. The zero wait only asks whether a job is done and never blocks.
    for (auto it = m_pendingFiles.begin(); it != m_pendingFiles.end();) {
        if (it->second.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            ++it;
            continue;
        }
        std::shared_ptr<SoundFile> file;
        try {
            file = it->second.get();
        } catch (const std::exception& e) {
            g_logger.error(e.what());
        } catch (...) {
            g_logger.error("sound file could not be opened");
        }
        if (file)
            it->first->setSoundFile(file);
        else
            it->first->stop();
        it = m_pendingFiles.erase(it);
    }

    // Drop the sources that finished, keeping the order of the others.
    size_t kept = 0;
    // Compacts in place: with A and C playing and B finished, A stays in slot 0, C moves from slot
    // 2 to slot 1, and the resize to 2 cuts off the rest.
    for (size_t i = 0; i < m_sources.size(); ++i) {
        std::shared_ptr<SoundSource>& source = m_sources[i];
        source->update();
        if (source->isPlaying()) {
            if (kept != i)
                m_sources[kept] = std::move(source);
            ++kept;
        } else {
            ++m_finishedSources;
        }
    }
    m_sources.resize(kept);

    for (const auto& [id, channel] : m_channels)
        channel->update();

    if (m_context)
        alcProcessContext(m_context);
    if (!m_sources.empty() || !m_pendingFiles.empty()) {
        m_quietSince = -1;
    } else {
        // The quiet time is measured with stdext::millis, not with the g_clock value that paces
        // this method. m_quietSince is -1 while there is something to play, and the first quiet
        // pass sets the start.
        const int64_t realNow = stdext::millis();
        if (m_quietSince < 0)
            m_quietSince = realNow;
        if (realNow - m_quietSince >= m_idlePauseDelay)
            pauseIdleDevice();
    }

    if (m_finishedSources > kFinishedBeforeCollect) {
        m_finishedSources = 0;
        g_lua.collectGarbage();
    }
}

// ---- playback ----

std::string SoundManager::resolveSoundFile(const std::string& name)
{
    return g_resources.resolvePath(g_resources.guessFilePath(name, "ogg"));
}

// Expects a resolved path, the key under which preload stores buffers. A failure inside is logged
// and becomes null, so callers check the pointer and need no handler.
std::shared_ptr<SoundSource> SoundManager::createSoundSource(const std::string& path)
{
    try {
        if (const auto cached = m_buffers.find(path); cached != m_buffers.end()) {
            auto source = std::make_shared<SoundSource>();
            if (!source->hasLiveSource())
                throw stdext::exception("no OpenAL source left");
            source->setBuffer(cached->second);
            return source;
        }
        auto source = std::make_shared<StreamSoundSource>();
        if (!source->hasLiveSource())
            throw stdext::exception("no OpenAL source left");
        if (!g_workerPool)
            throw stdext::exception("no worker pool");
        // The job captures a copy of the path and never touches the source, so OpenAL work stays
        // out of the worker. A null result makes poll stop the source.
        auto future = g_workerPool->submit_task([path]() -> std::shared_ptr<SoundFile> {
            try {
                return SoundFile::loadSoundFile(path);
            } catch (const std::exception& e) {
                g_logger.error(e.what());
                return nullptr;
            }
        });
        m_pendingFiles.emplace(source, future.share());
        return source;
    } catch (const std::exception& e) {
        g_logger.error("Failed to load sound source: '{}'", e.what());
        return nullptr;
    }
}

std::shared_ptr<SoundSource> SoundManager::play(const std::string& fileName, float fadeTime, float gain, float pitch)
{
    // A zero gain or pitch from the caller stands for the normal 1.0. playSource itself takes zero
    // literally.
    return playSource(fileName, fadeTime, gain == 0 ? 1.0f : gain, pitch == 0 ? 1.0f : pitch);
}

std::shared_ptr<SoundSource> SoundManager::playSource(const std::string& fileName, float fadeTime, float gain,
                                                      float pitch, const std::function<void(SoundSource&)>& prepare)
{
    if (!isAudioEnabled())
        return nullptr;
    ensureContext();
    const std::string path = resolveSoundFile(fileName);
    std::shared_ptr<SoundSource> source = createSoundSource(path);
    if (!source) {
        g_logger.error("Unable to play '{}'", path);
        return nullptr;
    }
    source->setName(path);
    source->setRelative(true);
    source->setGain(gain);
    source->setPitch(pitch);
    if (fadeTime > 0)
        source->setFading(SoundSource::FadingOn, fadeTime);
    // Runs before play, so channel, position and pan are already set when the sound starts.
    if (prepare)
        prepare(*source);
    resumeDevice();
    source->play();
    m_sources.push_back(source);
    return source;
}

void SoundManager::preload(std::string fileName)
{
    const std::string path = resolveSoundFile(fileName);
    if (m_buffers.count(path) != 0 || !isAudioEnabled())
        return;
    ensureContext();
    // Opens the file on the calling thread, and an exception for a missing file or a wrong format
    // goes on to the caller.
    const std::shared_ptr<SoundFile> file = SoundFile::loadSoundFile(path);
    // Only short sounds are decoded whole; the others stream when played.
    if (!file || file->getSize() <= 0 || file->getSize() > kMaxCachedSize)
        return;
    auto buffer = std::make_shared<SoundBuffer>();
    if (buffer->fillBuffer(file))
        m_buffers.emplace(path, std::move(buffer));
}

// With keepOne false, keepChannel is ignored, so the 0 passed by stopAll spares no channel.
// Ambience is reset in both cases.
void SoundManager::stopEverything(int keepChannel, bool keepOne)
{
    ensureContext();
    resetAmbience();
    m_recentEvents.clear();
    clearProtocolSoundGuard();
    for (const auto& [id, channel] : m_channels) {
        if (!keepOne || id != keepChannel)
            channel->stop(0);
    }
    for (const auto& source : m_sources) {
        if (!keepOne || source->getChannel() != keepChannel)
            source->stop();
    }
}

void SoundManager::stopAll() { stopEverything(0, false); }

void SoundManager::stopAllExceptChannel(int channelId) { stopEverything(channelId, true); }

std::shared_ptr<SoundEffect> SoundManager::createSoundEffect() { return std::make_shared<SoundEffect>(m_device); }

// ---- channels ----

std::shared_ptr<SoundChannel> SoundManager::getChannel(int id)
{
    ensureContext();
    // The reference points into the map, so filling an empty entry stores the new channel there;
    // later calls with this id return the same one.
    std::shared_ptr<SoundChannel>& channel = m_channels[id];
    if (!channel)
        channel = std::make_shared<SoundChannel>(id);
    return channel;
}

std::shared_ptr<SoundSource> SoundManager::playOnChannel(int channelId, const std::string& file, float fadeTime,
                                                         float gain, float pitch, std::optional<float> pan)
{
    const std::shared_ptr<SoundChannel> channel = getChannel(channelId);
    if (!channel->isEnabled())
        return nullptr;
    // Zero is replaced before the channel's factor is applied. A channel gain of 0 thus still
    // silences the sound: 0 becomes 1.0, times 0 gives 0, and playSource keeps it.
    if (gain == 0)
        gain = 1.0f;
    if (pitch == 0)
        pitch = 1.0f;
    // One pointer captured: small enough for the function's own storage.
    struct Placement
    {
        int channelId;
        Point position;
        std::optional<float> pan;
    } placement{channelId, channel->getPosition(), pan};
    // The lambda points at a local, which is sound because playSource calls it before returning
    // and does not keep it.
    return playSource(file, fadeTime, gain * channel->getGain(), pitch * channel->getPitch(),
                      [p = &placement](SoundSource& source) {
                          source.setChannel(p->channelId);
                          source.setPosition(p->position);
                          if (p->pan)
                              source.setPan(*p->pan);
                      });
}

// Stops the channel's sources except spare; a null spare matches none, so all of them stop.
void SoundManager::stopChannelSources(int channelId, const SoundSource* spare)
{
    ensureContext();
    for (const auto& source : m_sources) {
        if (source->getChannel() == channelId && source.get() != spare)
            source->stop();
    }
}

std::string SoundManager::getChannelName(int id)
{
    static const char* const names[] = {"Music", "Ambient", "Effect",   "Spells", "Item", "Event",
                                        "Own",   "Others",  "Creature", "UI",     "Bot",  "Secondary"};
    // Ids start at 1 while the array starts at 0: 1 gives "Music", 12 gives "Secondary", and 0 or
    // 13 gives "Direct".
    return id >= 1 && id <= 12 ? names[id - 1] : "Direct";
}

// ---- settings ----

void SoundManager::refreshProtocolSoundSettings() { m_settings.refresh(); }

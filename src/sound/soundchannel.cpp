/*
 * Plays one current sound per channel through g_sounds and feeds it from a shuffled queue. An
 * update drops a finished sound and starts the next entry, which goes back to the end of the
 * queue, so the list repeats. Gain, pitch and position are stored and passed on to the current
 * sound.
 */
#include "sound/soundchannel.h"

#include <algorithm>
#include <random>

#include "sound/soundmanager.h"
#include "sound/soundsource.h"

SoundChannel::~SoundChannel()
{
    m_current.reset();
    m_queue.clear();
}

std::shared_ptr<SoundSource> SoundChannel::play(const std::string& fileName, float fadeTime, float gain, float pitch)
{
    if (!g_sounds.isAudioEnabled() || !m_enabled)
        return nullptr;
    if (m_current)
        m_current->stop();
    // The caller's 0 means "full"; the channel gain then applies as it is, so a channel at
    // gain 0 stays silent.
    if (gain == 0)
        gain = 1.0f;
    // The gains multiply: 0.5 on a channel at 0.5 plays at 0.25.
    m_current = g_sounds.playSource(fileName, fadeTime, gain * m_gain, pitch == 0 ? 1.0f : pitch);
    if (m_current)
        m_current->setChannel(m_id);
    return m_current;
}

void SoundChannel::stop(float fadeTime)
{
    m_queue.clear();
    if (m_current && fadeTime > 0) {
        m_current->setFading(SoundSource::FadingOff, fadeTime);
        // Spares the fading sound, which stays current until an update finds it finished.
        g_sounds.stopChannelSources(m_id, m_current.get());
        return;
    }
    if (m_current) {
        m_current->stop();
        m_current.reset();
    }
    g_sounds.stopChannelSources(m_id, nullptr);
}

void SoundChannel::enqueue(const std::string& fileName, float fadeTime, float gain, float pitch)
{
    if (gain == 0)
        gain = 1.0f;
    m_queue.push_back({g_sounds.resolveSoundFile(fileName), fadeTime, gain, pitch});
    std::mt19937 engine(std::random_device{}());
    std::shuffle(m_queue.begin(), m_queue.end(), engine);
}

void SoundChannel::update()
{
    if (m_current && !m_current->isPlaying())
        m_current.reset();
    if (m_current || m_queue.empty() || !m_enabled || !g_sounds.isAudioEnabled())
        return;
    QueuedSound next = std::move(m_queue.front());
    m_queue.pop_front();
    // Put back before play, so an entry that fails to start keeps its turn.
    m_queue.push_back(next);
    play(next.fileName, next.fadeTime, next.gain, next.pitch);
}

void SoundChannel::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    // Must precede update, which starts nothing while m_enabled is false.
    m_enabled = enabled;
    if (enabled) {
        update();
        return;
    }
    if (m_current) {
        m_current->stop();
        m_current.reset();
    }
    g_sounds.stopChannelSources(m_id, nullptr);
}

void SoundChannel::setGain(float gain)
{
    if (m_current)
        m_current->setGain(gain);
    m_gain = gain;
}

void SoundChannel::setPitch(float pitch)
{
    if (m_current)
        m_current->setPitch(pitch);
    m_pitch = pitch;
}

void SoundChannel::setPosition(const Point& position)
{
    if (m_current)
        m_current->setPosition(position);
    m_position = position;
}

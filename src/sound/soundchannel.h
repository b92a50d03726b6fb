#pragma once

// SoundChannel: the sounds of one purpose (music, ambience, interface ...) under a numeric
// id, silenced, faded, disabled and given a common gain together, with a shuffled playlist
// that repeats until the channel is stopped. Made by g_sounds.getChannel. Thread:
// logic-and-draw.

#include <deque>
#include <memory>
#include <string>

#include "lua/luaobject.h"
#include "util/geometry.h"

class SoundSource;

class SoundChannel : public LuaObject
{
public:
    explicit SoundChannel(int id) : m_id(id) {}
    ~SoundChannel() override;

    // The channel's own sound, replacing the current one; none while audio is not available
    // or the channel is disabled. A gain of 0 stands for 1 before the channel gain applies.
    std::shared_ptr<SoundSource> play(const std::string& fileName, float fadeTime, float gain, float pitch);
    // Empties the playlist and stops the channel's sounds; with a fade time the current sound
    // fades out and stops itself.
    void stop(float fadeTime);
    // Adds a sound to the playlist and reshuffles it; the next update starts the list.
    void enqueue(const std::string& fileName, float fadeTime, float gain, float pitch);
    // Drops a finished current sound and starts the next playlist entry.
    void update();

    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }
    void enable() { setEnabled(true); }
    void disable() { setEnabled(false); }

    void setGain(float gain);
    float getGain() const { return m_gain; }
    void setPitch(float pitch);
    float getPitch() const { return m_pitch; }
    void setPosition(const Point& position);
    const Point& getPosition() const { return m_position; }

    int getId() const { return m_id; }
    const std::shared_ptr<SoundSource>& getCurrentSource() const { return m_current; }
    size_t getQueueSize() const { return m_queue.size(); }
    // Playing, or about to start its next queued sound at an update.
    bool isBusy() const { return m_current || (m_enabled && !m_queue.empty()); }

    struct QueuedSound
    {
        std::string fileName;
        float fadeTime = 0;
        float gain = 1.0f;
        float pitch = 1.0f;
    };
    const std::deque<QueuedSound>& getQueue() const { return m_queue; }

private:
    std::deque<QueuedSound> m_queue;
    std::shared_ptr<SoundSource> m_current;
    bool m_enabled = true;
    int m_id;
    float m_gain = 1.0f;
    float m_pitch = 1.0f;
    Point m_position;
};

using SoundChannelPtr = std::shared_ptr<SoundChannel>;

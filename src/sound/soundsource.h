#pragma once

// SoundSource: one OpenAL source that sounds are played on, with its settings kept beside it,
// the buffer of a fully decoded sound, and fades. CombinedSoundSource applies every operation
// to a list of child sources. Thread: logic-and-draw; the sound manager makes its context
// current before it calls in.
//
// OpenAL names are reused by a new context, so a source remembers the context generation it
// was made in and makes no OpenAL call once that context is gone (soundcontext.h).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lua/luaobject.h"
#include "util/geometry.h"

class SoundBuffer;
class SoundEffect;

class SoundSource : public LuaObject
{
public:
    enum FadeState : int32_t
    {
        NoFading = 0,
        FadingOn = 1,
        FadingOff = 2
    };
    enum Kind : uint8_t
    {
        PlainKind = 0,
        StreamKind = 1,
        CombinedKind = 2
    };

    // Generates an OpenAL source (reference distance 128). Without a live context, or when
    // OpenAL has no source left (a context holds 256), the source has no name: it does
    // nothing and never reports playing.
    SoundSource();
    // Adopts an existing OpenAL name (0: no OpenAL source); sets nothing on it.
    explicit SoundSource(uint32_t sourceId);
    ~SoundSource() override;

    virtual void play();
    virtual void stop();
    virtual bool isBuffering();
    virtual bool isPlaying();
    virtual void setLooping(bool looping);
    virtual void setRelative(bool relative);
    virtual void setReferenceDistance(float distance);
    virtual void setGain(float gain);
    virtual void setPitch(float pitch);
    virtual void setPosition(const Point& position);
    // Places a listener-relative source by a stereo pan: -1 full left, 0 centre, 1 full right.
    // OpenAL pans by direction, not by distance, so the source sits on the unit circle in front
    // of the listener at (pan, 0, -sqrt(1 - pan^2)); any point off the centre line on the x axis
    // alone would sound fully to its side. getPosition reports the pan truncated to -1, 0 or 1.
    virtual void setPan(float pan);
    virtual void setVelocity(const Point& velocity);
    virtual void setRolloff(float factor);
    // A state outside 0..2 ends any fade.
    virtual void setFading(FadeState state, float seconds);
    // Sends the source's output to the effect's slot; the source holds the effect until
    // removeEffect or its own end (OpenAL refuses to delete a slot that is still in use).
    virtual void setEffect(std::shared_ptr<SoundEffect> effect);
    virtual void removeEffect();
    // The per-poll step: advances the fade.
    virtual void update();

    void setBuffer(const std::shared_ptr<SoundBuffer>& buffer);
    void setName(std::string_view name) { m_name = name; }
    float getReferenceDistance();

    uint32_t getSourceId() const { return m_sourceId; }
    // Whether the source has an OpenAL name of the current context.
    bool hasLiveSource() const;
    int getChannel() const { return m_channel; }
    void setChannel(int channel) { m_channel = channel; }
    float getGain() const { return m_gain; }
    float getPitch() const { return m_pitch; }
    const std::string& getName() const { return m_name; }
    const Point& getPosition() const { return m_position; }
    // The last pan placed with setPan (0 after setPosition).
    float getPan() const { return m_pan; }
    const Point& getVelocity() const { return m_velocity; }
    uint8_t getKind() const { return m_kind; }
    bool isLooping() const { return m_looping; }
    bool isRelative() const { return m_relative; }
    FadeState getFadeState() const { return m_fadeState; }
    const std::shared_ptr<SoundEffect>& getEffect() const { return m_effect; }

protected:
    // The base class's own stop and effect removal, also used by the destructor whatever the
    // object's class.
    void stopSource();
    void removeSourceEffect();

    int64_t m_fadeStartTime = 0; // clock milliseconds at which the current fade counts as begun
    float m_fadeTime = 0;        // seconds
    float m_fadeStartGain = 0;
    float m_gain = 1.0f;
    float m_pitch = 1.0f;
    float m_pan = 0;
    FadeState m_fadeState = NoFading;
    uint32_t m_sourceId = 0;
    uint64_t m_generation = 0;
    // The full channel id: sources are selected by channel, so it must not be cut to 8 bits.
    int m_channel = 0;
    bool m_looping = false;
    bool m_relative = false;
    uint8_t m_kind = PlainKind;
    Point m_position;
    Point m_velocity;
    std::string m_name;
    std::shared_ptr<SoundBuffer> m_buffer;
    std::shared_ptr<SoundEffect> m_effect;
};

class CombinedSoundSource : public SoundSource
{
public:
    CombinedSoundSource();
    ~CombinedSoundSource() override;

    void addSource(const std::shared_ptr<SoundSource>& source) { m_children.push_back(source); }
    const std::vector<std::shared_ptr<SoundSource>>& getSources() const { return m_children; }

    void play() override;
    void stop() override;
    bool isBuffering() override;
    bool isPlaying() override;
    void setLooping(bool looping) override;
    void setRelative(bool relative) override;
    void setReferenceDistance(float distance) override;
    void setGain(float gain) override;
    void setPitch(float pitch) override;
    void setPosition(const Point& position) override;
    void setPan(float pan) override;
    void setVelocity(const Point& velocity) override;
    // Forwarded too: the combined source has no OpenAL source of its own.
    void setRolloff(float factor) override;
    void setFading(FadeState state, float seconds) override;
    void setEffect(std::shared_ptr<SoundEffect> effect) override;
    void removeEffect() override;
    void update() override;

private:
    std::vector<std::shared_ptr<SoundSource>> m_children;
};

using SoundSourcePtr = std::shared_ptr<SoundSource>;
using CombinedSoundSourcePtr = std::shared_ptr<CombinedSoundSource>;

/*
 * Wraps one OpenAL source per SoundSource and lets a CombinedSoundSource pass the same calls on to
 * its children. Calls reach OpenAL only while the context that made the source is live, but gain,
 * pitch, position and the like are recorded in any case. Fades advance only when update is called,
 * and a finished fade-out stops the source itself. Buffers and effects are held by shared pointers
 * and detached from the source before they are let go.
 */
#include "sound/soundsource.h"

#include <AL/al.h>
#include <AL/efx.h>

#include <algorithm>
#include <cmath>

#include "app/runtime/clock.h"
#include "core/logging/logger.h"
#include "sound/soundbuffer.h"
#include "sound/soundcontext.h"
#include "sound/soundeffect.h"

SoundSource::SoundSource()
{
    // Generation 0 means there is no context to create in; the object then stays without a source
    // and its OpenAL calls are skipped.
    m_generation = soundcontext::forNewObject();
    if (m_generation == 0)
        return;
    ALuint id = 0; // a refused gen writes nothing: the name stays 0
    alGenSources(1, &id);
    // Discards the error of a refused gen, so that a later alGetError check does not report it.
    alGetError();
    m_sourceId = id;
    if (m_sourceId != 0)
        SoundSource::setReferenceDistance(128.0f);
}

// Takes over an existing source name, which the destructor will delete. With 0 the object has no
// OpenAL source of its own, as CombinedSoundSource needs.
SoundSource::SoundSource(uint32_t sourceId) : m_sourceId(sourceId)
{
    if (m_sourceId != 0)
        m_generation = soundcontext::generation();
}

// Uses the non-virtual helpers, because a virtual call made here would no longer reach a derived
// class. The effect send and the buffer are detached before the name is deleted.
SoundSource::~SoundSource()
{
    removeSourceEffect();
    if (m_sourceId != 0 && hasLiveSource()) {
        stopSource();
        alDeleteSources(1, &m_sourceId);
    }
}

// A source name has meaning only in the context that made it, so a nonzero id alone is not enough
// after the device was reopened.
bool SoundSource::hasLiveSource() const { return m_sourceId != 0 && soundcontext::isLive(m_generation); }

void SoundSource::play()
{
    if (hasLiveSource())
        alSourcePlay(m_sourceId);
}

void SoundSource::stop() { stopSource(); }

void SoundSource::stopSource()
{
    if (hasLiveSource()) {
        // The stop comes first because OpenAL refuses to change the buffer of a playing source.
        // Detaching then frees the buffer for deletion, which OpenAL refuses while a source still
        // uses it.
        alSourceStop(m_sourceId);
        if (m_buffer)
            alSourcei(m_sourceId, AL_BUFFER, 0);
    }
    m_buffer.reset();
}

bool SoundSource::isBuffering()
{
    if (!hasLiveSource())
        return false;
    // Starts as playing, so a failed query does not make the source look finished.
    ALint state = AL_PLAYING;
    alGetSourcei(m_sourceId, AL_SOURCE_STATE, &state);
    // Initial and paused sources count as buffering too, so a source that was never started also
    // gives true.
    return state != AL_STOPPED;
}

bool SoundSource::isPlaying() { return isBuffering(); }

void SoundSource::setLooping(bool looping)
{
    if (hasLiveSource())
        alSourcei(m_sourceId, AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
    m_looping = looping;
}

void SoundSource::setRelative(bool relative)
{
    if (hasLiveSource())
        alSourcei(m_sourceId, AL_SOURCE_RELATIVE, relative ? AL_TRUE : AL_FALSE);
    m_relative = relative;
}

void SoundSource::setReferenceDistance(float distance)
{
    if (hasLiveSource())
        alSourcef(m_sourceId, AL_REFERENCE_DISTANCE, distance);
}

float SoundSource::getReferenceDistance()
{
    ALfloat distance = 0;
    if (hasLiveSource())
        alGetSourcef(m_sourceId, AL_REFERENCE_DISTANCE, &distance);
    return distance;
}

void SoundSource::setGain(float gain)
{
    if (hasLiveSource())
        alSourcef(m_sourceId, AL_GAIN, gain);
    m_gain = gain;
}

void SoundSource::setPitch(float pitch)
{
    if (hasLiveSource())
        alSourcef(m_sourceId, AL_PITCH, pitch);
    m_pitch = pitch;
}

void SoundSource::setPosition(const Point& position)
{
    if (hasLiveSource())
        alSource3f(m_sourceId, AL_POSITION, static_cast<float>(position.x), static_cast<float>(position.y), 0);
    m_position = position;
    m_pan = 0;
}

namespace {

// A pan in [-1, 1]; one that is no number sits in the centre.
float clampPan(float pan) { return std::isnan(pan) ? 0.0f : std::clamp(pan, -1.0f, 1.0f); }

} // namespace

// Places the sound on a unit half circle in front of the origin: a pan of 0.6 gives (0.6, 0,
// -0.8), at distance 1 like any other pan, so only the direction changes. The side is heard
// relative to the listener only if the source was made relative, which is not done here.
void SoundSource::setPan(float pan)
{
    pan = clampPan(pan);
    if (hasLiveSource())
        alSource3f(m_sourceId, AL_POSITION, pan, 0, -std::sqrt(1.0f - pan * pan));
    // The integer point keeps only the extremes, as 0.6 becomes 0; the exact value is in m_pan.
    m_position = Point(static_cast<int>(pan), 0);
    m_pan = pan;
}

void SoundSource::setVelocity(const Point& velocity)
{
    if (hasLiveSource())
        alSource3f(m_sourceId, AL_VELOCITY, static_cast<float>(velocity.x), static_cast<float>(velocity.y), 0);
    m_velocity = velocity;
}

void SoundSource::setRolloff(float factor)
{
    if (hasLiveSource())
        alSourcef(m_sourceId, AL_ROLLOFF_FACTOR, factor);
}

void SoundSource::setFading(FadeState state, float seconds)
{
    // Any other state cancels a running fade and leaves the gain where it stands.
    if (state != FadingOn && state != FadingOff)
        state = NoFading;
    // Fades count on the 64-bit millisecond clock: float seconds since start lose their
    // milliseconds after a few hours.
    const int64_t now = g_clock.millis();
    int64_t start = now;
    if (m_fadeState != NoFading) {
        const float elapsed = static_cast<float>(now - m_fadeStartTime) / 1000.0f;
        // A fade of no length counts as complete, which avoids dividing by zero.
        const float progress = m_fadeTime > 0 ? std::clamp(elapsed / m_fadeTime, 0.0f, 1.0f) : 1.0f;
        const float back = m_fadeState == FadingOn ? (1.0f - progress) * seconds : progress * seconds;
        start = now - static_cast<int64_t>(back * 1000.0f + 0.5f);
    }
    // Must be read before the gain is set to 0 below, since a fade-in climbs back to this value.
    m_fadeStartGain = m_gain;
    m_fadeStartTime = start;
    m_fadeTime = seconds;
    m_fadeState = state;
    if (state == FadingOn)
        setGain(0);
}

void SoundSource::update()
{
    if (m_fadeState == NoFading)
        return;
    const float elapsed = static_cast<float>(g_clock.millis() - m_fadeStartTime) / 1000.0f;
    if (m_fadeState == FadingOn) {
        // Fading in over 2 s to a gain of 0.8, 0.5 s gives 0.5 / 2 * 0.8 = 0.2. A length of 0
        // skips the division and ends the fade at once.
        if (elapsed < m_fadeTime) {
            setGain(elapsed / m_fadeTime * m_fadeStartGain);
            return;
        }
        // A fade-in ends at its full level, not at the last step's value.
        setGain(m_fadeStartGain);
        m_fadeState = NoFading;
    } else if (m_fadeState == FadingOff) {
        if (elapsed < m_fadeTime) {
            // Fading out over 2 s from 0.8, 1.5 s gives 0.5 / 2 * 0.8 = 0.2.
            setGain((m_fadeTime - elapsed) / m_fadeTime * m_fadeStartGain);
            return;
        }
        // Puts the starting gain back, so that m_gain is not left near 0 once the fade is over.
        setGain(m_fadeStartGain);
        stop();
        m_fadeState = NoFading;
    }
}

// A null or unusable effect is ignored and the present one stays; use removeEffect to clear it.
void SoundSource::setEffect(std::shared_ptr<SoundEffect> effect)
{
    if (!effect || !hasLiveSource() || !effect->isUsable())
        return;
    // Clears any older error, so the check below reports this call alone.
    alGetError();
    alSource3i(m_sourceId, AL_AUXILIARY_SEND_FILTER, static_cast<ALint>(effect->getEffectSlot()), 0, AL_FILTER_NULL);
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR)
        g_logger.error("Failed to set effect on source: {}", alGetString(error));
    m_effect = std::move(effect);
}

void SoundSource::removeEffect() { removeSourceEffect(); }

void SoundSource::removeSourceEffect()
{
    if (!m_effect)
        return;
    // The send is cleared before the effect is let go: its slot can only be deleted unused.
    if (hasLiveSource()) {
        alGetError();
        alSource3i(m_sourceId, AL_AUXILIARY_SEND_FILTER, AL_EFFECTSLOT_NULL, 0, AL_FILTER_NULL);
        const ALenum error = alGetError();
        if (error != AL_NO_ERROR)
            g_logger.error("Failed to remove effect on source: {}", alGetString(error));
    }
    // Released even when the context is gone and there is no send left to clear.
    m_effect.reset();
}

// The source must not be playing or paused, or OpenAL refuses the change. The new buffer replaces
// the old one on the source before m_buffer drops its reference; a null or dead buffer detaches.
void SoundSource::setBuffer(const std::shared_ptr<SoundBuffer>& buffer)
{
    if (hasLiveSource())
        alSourcei(m_sourceId, AL_BUFFER, buffer && buffer->isLive() ? static_cast<ALint>(buffer->getBufferId()) : 0);
    m_buffer = buffer;
}

// ---- CombinedSoundSource ----

CombinedSoundSource::CombinedSoundSource() : SoundSource(0u) { m_kind = CombinedKind; }

CombinedSoundSource::~CombinedSoundSource() { m_children.clear(); }

void CombinedSoundSource::play()
{
    for (const auto& child : m_children)
        child->play();
}

void CombinedSoundSource::stop()
{
    for (const auto& child : m_children)
        child->stop();
}

// True until the last child has stopped; false when there are no children.
bool CombinedSoundSource::isBuffering()
{
    return std::any_of(m_children.begin(), m_children.end(), [](const auto& c) { return c->isBuffering(); });
}

bool CombinedSoundSource::isPlaying()
{
    return std::any_of(m_children.begin(), m_children.end(), [](const auto& c) { return c->isPlaying(); });
}

void CombinedSoundSource::setLooping(bool looping)
{
    m_looping = looping;
    for (const auto& child : m_children)
        child->setLooping(looping);
}

void CombinedSoundSource::setRelative(bool relative)
{
    m_relative = relative;
    for (const auto& child : m_children)
        child->setRelative(relative);
}

void CombinedSoundSource::setReferenceDistance(float distance)
{
    for (const auto& child : m_children)
        child->setReferenceDistance(distance);
}

void CombinedSoundSource::setGain(float gain)
{
    m_gain = gain;
    for (const auto& child : m_children)
        child->setGain(gain);
}

void CombinedSoundSource::setPitch(float pitch)
{
    m_pitch = pitch;
    for (const auto& child : m_children)
        child->setPitch(pitch);
}

void CombinedSoundSource::setPosition(const Point& position)
{
    m_position = position;
    for (const auto& child : m_children)
        child->setPosition(position);
}

void CombinedSoundSource::setPan(float pan)
{
    // Clamped here as well as in the children, because the combined source records the pan itself.
    pan = clampPan(pan);
    m_position = Point(static_cast<int>(pan), 0);
    m_pan = pan;
    for (const auto& child : m_children)
        child->setPan(pan);
}

void CombinedSoundSource::setVelocity(const Point& velocity)
{
    m_velocity = velocity;
    for (const auto& child : m_children)
        child->setVelocity(velocity);
}

void CombinedSoundSource::setRolloff(float factor)
{
    for (const auto& child : m_children)
        child->setRolloff(factor);
}

// Each child fades from its own gain and keeps its own start time. The fade state and m_gain of
// the combined source do not change.
void CombinedSoundSource::setFading(FadeState state, float seconds)
{
    for (const auto& child : m_children)
        child->setFading(state, seconds);
}

void CombinedSoundSource::setEffect(std::shared_ptr<SoundEffect> effect)
{
    // Copied rather than moved, since all children share the one effect. m_effect of the combined
    // source stays empty.
    for (const auto& child : m_children)
        child->setEffect(effect);
}

void CombinedSoundSource::removeEffect()
{
    for (const auto& child : m_children)
        child->removeEffect();
}

// Must reach every child, as the fades live there; a child whose fade-out ends stops on its own.
void CombinedSoundSource::update()
{
    for (const auto& child : m_children)
        child->update();
}

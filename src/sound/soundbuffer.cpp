/*
 * Wraps one OpenAL buffer and fills it with samples, either from a whole sound file or from
 * memory. The constructor notes the context generation, and later calls touch the buffer name only
 * while that generation is live. The file version reads everything into a temporary vector and
 * passes it to the memory version, which does the upload.
 */
#include "sound/soundbuffer.h"

#include <AL/al.h>

#include <vector>

#include "core/logging/logger.h"
#include "sound/soundcontext.h"
#include "sound/soundfile.h"

SoundBuffer::SoundBuffer()
{
    m_generation = soundcontext::forNewObject();
    if (m_generation == 0)
        return;
    ALuint id = 0;
    alGenBuffers(1, &id);
    m_bufferId = id;
    alGetError(); // a refused gen leaves the name 0 and its error behind
}

SoundBuffer::~SoundBuffer()
{
    if (m_bufferId != 0 && isLive())
        alDeleteBuffers(1, &m_bufferId);
}

bool SoundBuffer::isLive() const { return soundcontext::isLive(m_generation); }

bool SoundBuffer::fillBuffer(const std::shared_ptr<SoundFile>& file)
{
    const int format = file->getSampleFormat();
    if (format == AL_UNDETERMINED) {
        g_logger.error("Unable to determine sample format for '{}'", file->getName());
        return false;
    }
    const int64_t size = file->getSize();
    // The upper limit matters because the size is narrowed to int for both the read and the
    // upload.
    if (size <= 0 || size > INT32_MAX) {
        g_logger.error("Unable to fill audio buffer data for '{}'", file->getName());
        return false;
    }
    std::vector<char> samples(static_cast<size_t>(size), 0);
    if (file->read(samples.data(), static_cast<int>(size)) <= 0) {
        g_logger.error("Unable to fill audio buffer data for '{}'", file->getName());
        return false;
    }
    return fillBuffer(format, samples.data(), static_cast<int>(size), file->getRate());
}

bool SoundBuffer::fillBuffer(int format, const void* data, int size, int rate)
{
    if (m_bufferId == 0 || !isLive()) {
        g_logger.error("Unable to fill audio buffer data: {}", "no OpenAL buffer");
        return false;
    }
    // Clears any error left by earlier calls, so that the check below reports only this upload.
    alGetError();
    alBufferData(m_bufferId, format, data, size, rate);
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        g_logger.error("Unable to fill audio buffer data: {}", alGetString(error));
        return false;
    }
    return true;
}

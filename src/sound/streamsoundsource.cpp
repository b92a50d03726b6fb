/*
 * Feeds an OpenAL source from a sound file through a short queue of buffers. play() fills the
 * buffers that are not queued and starts the source; update() then takes finished buffers off,
 * refills them and restarts a source that ran dry. m_playing holds what was asked for, not what
 * OpenAL reports, and the gap between the two is how update() notices an end or a stall. m_queued
 * mirrors the OpenAL queue, so each queueing and unqueueing goes together with markQueued.
 */
#include "sound/streamsoundsource.h"

#include <AL/al.h>

#include <vector>

#include "core/logging/logger.h"
#include "core/resources/resourcemanager.h"
#include "sound/soundbuffer.h"
#include "sound/soundfile.h"

namespace {

// One scratch area for every stream: chunks are decoded here and copied by OpenAL.
char* scratchArea()
{
    // Twice a chunk, because a down-mixed stream reads double the bytes and keeps half of them.
    static std::vector<char> area(2 * StreamSoundSource::kChunkSize, 0);
    return area.data();
}

} // namespace

StreamSoundSource::StreamSoundSource()
{
    for (auto& buffer : m_buffers)
        buffer = std::make_shared<SoundBuffer>();
    m_kind = StreamKind;
}

StreamSoundSource::~StreamSoundSource()
{
    // The buffers must leave the queue before they are released: OpenAL refuses to delete a buffer
    // that is still attached to a source. The non-virtual helper does the work that stop() does.
    stopStream();
    for (auto& buffer : m_buffers)
        buffer.reset();
    m_soundFile.reset();
}

uint32_t StreamSoundSource::getStreamBufferId(int index) const
{
    return index >= 0 && index < kBufferCount ? m_buffers[index]->getBufferId() : 0;
}

void StreamSoundSource::play()
{
    m_playing = true;
    // The request is only noted here. A stop() before the file arrives clears m_playing but leaves
    // m_waitingFile set, so setSoundFile then takes the file without starting it.
    if (!m_soundFile) {
        m_waitingFile = true;
        return;
    }
    if (m_eof) {
        m_soundFile->reset();
        m_eof = false;
    }
    queueBuffers();
    if (m_badFormat) {
        stop();
        return;
    }
    SoundSource::play();
}

void StreamSoundSource::stop() { stopStream(); }

void StreamSoundSource::stopStream()
{
    m_playing = false;
    if (m_waitingFile)
        return;
    // The source has to stop first, since OpenAL only gives back buffers it counts as processed
    // and stopping makes the whole queue count as such.
    stopSource();
    unqueueBuffers();
}

void StreamSoundSource::setLooping(bool looping)
{
    m_streamLooping = looping;
    m_looping = looping;
    // OpenAL's own looping stays off: it would repeat the queued chunks and never report one as
    // processed, so no refill would happen. The rewind in fillBufferAndQueue does the looping.
    if (hasLiveSource())
        alSourcei(m_sourceId, AL_LOOPING, AL_FALSE);
}

void StreamSoundSource::setSoundFile(const std::shared_ptr<SoundFile>& file)
{
    m_soundFile = file;
    if (m_waitingFile) {
        m_waitingFile = false;
        if (m_playing)
            play();
    }
}

void StreamSoundSource::setFile(const std::string& name)
{
    const std::string path = g_resources.resolvePath(g_resources.guessFilePath(name, "ogg"));
    std::shared_ptr<SoundFile> file;
    try {
        file = SoundFile::loadSoundFile(path);
    } catch (const std::exception& e) {
        g_logger.error(e.what());
    }
    if (!file) {
        g_logger.error("Unable to load sound file '{}'", name);
        // On failure the earlier file, or the wait for one, stays as it was.
        return;
    }
    setSoundFile(file);
}

int StreamSoundSource::downMixStereo16(int16_t* samples, int bytes, bool keepRight)
{
    const int frames = bytes / 4;
    const int offset = keepRight ? 1 : 0;
    // Working in place is possible because the write index i never passes the read index 2 * i +
    // offset. Eight bytes L0 R0 L1 R1 with keepRight become R0 R1, and 4 is returned.
    for (int i = 0; i < frames; ++i)
        samples[i] = samples[2 * i + offset];
    return frames * 2;
}

bool StreamSoundSource::fillBufferAndQueue(uint32_t buffer)
{
    if (m_waitingFile || !m_soundFile || !hasLiveSource())
        return false;
    int format = m_soundFile->getSampleFormat();
    if (format == AL_UNDETERMINED) {
        // Nothing of this file can ever be queued: report it once and let the stream end.
        if (!m_badFormat)
            g_logger.error("Unable to determine sample format for '{}'", m_soundFile->getName());
        m_badFormat = true;
        m_eof = true;
        return false;
    }

    const int size = m_downMix != NoDownMix ? 2 * kChunkSize : kChunkSize;
    char* area = scratchArea();
    int bytes = std::max(m_soundFile->read(area, size), 0);
    // A short looping sound may be rewound several times for one chunk: 30000 bytes of PCM fill
    // 102400 as three whole rounds and 12400 bytes of a fourth.
    while (bytes < size) {
        if (!m_streamLooping) {
            m_eof = true;
            break;
        }
        m_soundFile->reset();
        const int more = m_soundFile->read(area + bytes, size - bytes);
        if (more <= 0) {
            // A looping file that yields nothing right after a rewind has nothing to loop.
            m_eof = true;
            m_streamLooping = false;
            break;
        }
        bytes += more;
    }
    if (bytes <= 0)
        return false;

    if (m_downMix != NoDownMix && format == AL_FORMAT_STEREO16) {
        bytes = downMixStereo16(reinterpret_cast<int16_t*>(area), bytes, m_downMix == DownMixRight);
        format = AL_FORMAT_MONO16;
    }

    alGetError();
    alBufferData(buffer, format, area, bytes, m_soundFile->getRate());
    ALenum error = alGetError();
    if (error != AL_NO_ERROR)
        g_logger.error("Unable to refill audio buffer for '{}': {}", m_soundFile->getName(), alGetString(error));
    alSourceQueueBuffers(m_sourceId, 1, &buffer);
    error = alGetError();
    if (error != AL_NO_ERROR)
        g_logger.error("Unable to queue audio buffer for '{}': {}", m_soundFile->getName(), alGetString(error));
    else
        markQueued(buffer, true);
    // False means "stop refilling", not "nothing queued": the last, partly filled chunk is queued
    // and still returns false.
    return bytes >= kChunkSize && !m_eof;
}

void StreamSoundSource::markQueued(uint32_t buffer, bool queued)
{
    for (int i = 0; i < kBufferCount; ++i) {
        if (m_buffers[i]->getBufferId() == buffer)
            m_queued[i] = queued;
    }
}

void StreamSoundSource::queueBuffers()
{
    if (!hasLiveSource())
        return;
    for (int i = 0; i < kBufferCount; ++i) {
        if (m_queued[i])
            continue;
        if (!fillBufferAndQueue(m_buffers[i]->getBufferId()))
            break;
    }
}

void StreamSoundSource::unqueueBuffers()
{
    if (!hasLiveSource())
        return;
    ALint queued = 0;
    alGetSourcei(m_sourceId, AL_BUFFERS_QUEUED, &queued);
    for (int i = 0; i < queued; ++i) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(m_sourceId, 1, &buffer);
        markQueued(buffer, false);
    }
}

void StreamSoundSource::update()
{
    if (m_waitingFile)
        return;
    SoundSource::update();
    if (!hasLiveSource()) {
        m_playing = false;
        return;
    }

    // Finished buffers leave the queue (all of them: a stopped source counts its whole queue
    // as finished, and a played chunk left queued would sound again on a restart); as many as
    // the file still fills go back on it.
    ALint processed = 0;
    alGetSourcei(m_sourceId, AL_BUFFERS_PROCESSED, &processed);
    bool refilling = true;
    for (int i = 0; i < processed; ++i) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(m_sourceId, 1, &buffer);
        markQueued(buffer, false);
        if (refilling)
            refilling = fillBufferAndQueue(buffer);
    }

    if (isBuffering() || !m_playing)
        return;

    // Stopped although it should play: over when nothing is left to play, else stalled.
    ALint queued = 0;
    alGetSourcei(m_sourceId, AL_BUFFERS_QUEUED, &queued);
    // An ended file with chunks still queued is not over yet; it falls through and the source is
    // started again to play them.
    if (queued == 0 && m_eof && !m_streamLooping) {
        stop();
        return;
    }
    // The update came too late: go on where the stream was, in this update.
    g_logger.traceError("audio buffer underrun");
    if (!m_eof)
        queueBuffers();
    SoundSource::play();
}

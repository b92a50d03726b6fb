#pragma once

// StreamSoundSource: plays a sound file without decoding it whole. Four OpenAL buffers take
// turns: each is filled with the next chunk of PCM and queued; every sound update refills the
// ones OpenAL has finished. Until its file arrives from the worker pool the source waits, and
// a play asked for meanwhile is carried out when it comes. Looping rewinds the file.
// Thread: logic-and-draw.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "sound/soundsource.h"

class SoundBuffer;
class SoundFile;

class StreamSoundSource : public SoundSource
{
public:
    enum DownMix : int32_t
    {
        NoDownMix = 0,
        DownMixLeft = 1,
        DownMixRight = 2
    };

    static constexpr int kBufferCount = 4;
    static constexpr int kChunkSize = 102400;

    StreamSoundSource();
    ~StreamSoundSource() override;

    void play() override;
    void stop() override;
    bool isPlaying() override { return m_playing; }
    void setLooping(bool looping) override;
    void update() override;

    // Hands over the opened file (from the sound update); starts it when a play is waiting.
    void setSoundFile(const std::shared_ptr<SoundFile>& file);
    // Opens the named file here and now.
    void setFile(const std::string& name);
    void setDownMix(DownMix downMix) { m_downMix = downMix; }

    const std::shared_ptr<SoundFile>& getSoundFile() const { return m_soundFile; }
    bool isWaitingFile() const { return m_waitingFile; }
    bool isEof() const { return m_eof; }
    uint32_t getStreamBufferId(int index) const;

    // Keeps one channel of interleaved 16-bit stereo: `bytes` of stereo in, half as many of
    // mono out, in place.
    static int downMixStereo16(int16_t* samples, int bytes, bool keepRight);

private:
    bool fillBufferAndQueue(uint32_t buffer);
    void markQueued(uint32_t buffer, bool queued);
    void queueBuffers();
    void unqueueBuffers();
    void stopStream();

    std::shared_ptr<SoundFile> m_soundFile;
    std::array<std::shared_ptr<SoundBuffer>, kBufferCount> m_buffers;
    // Which of the buffers sit in the source's queue: a refill must never touch one that does.
    std::array<bool, kBufferCount> m_queued{};
    DownMix m_downMix = NoDownMix;
    bool m_streamLooping = false;
    bool m_playing = false;
    bool m_eof = false;
    bool m_waitingFile = false;
    // Set once a file without an OpenAL format has been reported; the stream then stops.
    bool m_badFormat = false;
};

using StreamSoundSourcePtr = std::shared_ptr<StreamSoundSource>;

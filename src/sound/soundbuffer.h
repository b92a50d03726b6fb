#pragma once

// One OpenAL buffer holding a whole decoded sound (or one chunk of a stream).
// Thread: logic-and-draw, with the sound context current. Held through std::shared_ptr.

#include <cstdint>
#include <memory>

class SoundFile;

class SoundBuffer : public std::enable_shared_from_this<SoundBuffer>
{
public:
    // Generates the OpenAL buffer when a context is live; otherwise the buffer has no name.
    SoundBuffer();
    ~SoundBuffer();
    SoundBuffer(const SoundBuffer&) = delete;
    SoundBuffer& operator=(const SoundBuffer&) = delete;

    // Decodes the whole file into the buffer; false (and an error line) when it cannot.
    bool fillBuffer(const std::shared_ptr<SoundFile>& file);
    bool fillBuffer(int format, const void* data, int size, int rate);

    uint32_t getBufferId() const { return m_bufferId; }
    // The buffer's name belongs to the context it was made in and nothing else.
    bool isLive() const;

private:
    uint32_t m_bufferId = 0;
    uint64_t m_generation = 0;
};

using SoundBufferPtr = std::shared_ptr<SoundBuffer>;

#pragma once

// An open, decodable sound over a resource file stream; the only format is Ogg Vorbis.
// Thread: made on a worker thread (streamed plays) or the logic thread (preload), then used by
// one owner at a time; it makes no OpenAL call.

#include <cstdint>
#include <memory>
#include <string>

#include <vorbis/vorbisfile.h>

class FileStream;

class SoundFile : public std::enable_shared_from_this<SoundFile>
{
public:
    explicit SoundFile(std::shared_ptr<FileStream> file);
    virtual ~SoundFile();
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;

    // Opens the file through the resource manager and prepares its decoder. Throws for a
    // file that cannot be opened or is not Ogg; none when the decoder refuses the stream.
    static std::shared_ptr<SoundFile> loadSoundFile(const std::string& path);

    // Decodes up to capacity bytes of 16-bit PCM; the bytes written (-1 in this base class).
    virtual int read(void* buffer, int capacity);
    // Back to the first sample.
    virtual void reset();

    // The OpenAL format for the channels and sample size; AL_UNDETERMINED when none fits.
    int getSampleFormat() const;
    std::string getName() const;
    int getChannels() const { return m_channels; }
    int getRate() const { return m_rate; }
    int getBitsPerSample() const { return m_bitsPerSample; }
    // Size of the whole decoded sound in bytes (64 bits: a long file overflows 32).
    int64_t getSize() const { return m_size; }
    bool eof() const;

protected:
    std::shared_ptr<FileStream> m_file;
    int m_channels = 0;
    int m_rate = 0;
    int m_bitsPerSample = 0;
    int64_t m_size = 0;
};

class OggSoundFile : public SoundFile
{
public:
    explicit OggSoundFile(const std::shared_ptr<FileStream>& file);
    ~OggSoundFile() override;

    // Opens the decoder and fills channels, rate, sample size and size; false (with an
    // error line) when the stream holds no Vorbis sound.
    bool prepareOgg();

    int read(void* buffer, int capacity) override;
    void reset() override;

private:
    OggVorbis_File m_vorbisFile{};
    bool m_opened = false;
};

using SoundFilePtr = std::shared_ptr<SoundFile>;

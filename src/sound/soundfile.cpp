/*
 * Lets libvorbisfile decode Ogg Vorbis out of a FileStream and hands the result on as 16-bit PCM.
 * loadSoundFile opens the stream, checks its first four bytes and has prepareOgg open the decoder,
 * which from then on pulls its data through the callbacks at the top, with the raw stream pointer
 * as their source. The decoder therefore needs the stream alive: m_file belongs to the base class,
 * so it is still held when the derived destructor runs ov_clear.
 */
#include "sound/soundfile.h"

#include <AL/al.h>

#include <cstring>

#include "core/resources/filestream.h"
#include "core/logging/logger.h"
#include "core/resources/resourcemanager.h"
#include "util/exception.h"

namespace {

// libvorbisfile is C: no exception may cross these callbacks, and a seek must stay inside
// the stream (FileStream positions are 32-bit).
size_t readCallback(void* destination, size_t itemSize, size_t count, void* source)
{
    auto* file = static_cast<FileStream*>(source);
    if (itemSize == 0 || count == 0)
        return 0;
    try {
        const size_t size = file->size();
        const size_t position = file->tell();
        const size_t left = position < size ? size - position : 0;
        // Rounds down to whole items, so a request past the end is cut short, not refused: with 10
        // bytes left, 4-byte items and a count of 5 this gives 2 items, or 8 bytes.
        const size_t items = std::min(count, left / itemSize);
        if (items == 0)
            return 0;
        // Byte-sized items: the stream then counts bytes in both of its modes.
        const int32_t read = file->read(destination, 1, static_cast<uint32_t>(items * itemSize));
        return read > 0 ? static_cast<size_t>(read) / itemSize : 0;
    } catch (...) {
        return 0;
    }
}

int seekCallback(void* source, ogg_int64_t offset, int origin)
{
    auto* file = static_cast<FileStream*>(source);
    try {
        int64_t base = 0;
        switch (origin) {
            case SEEK_SET: base = 0; break;
            case SEEK_CUR: base = file->tell(); break;
            case SEEK_END: base = file->size(); break;
            default: return -1;
        }
        const int64_t target = base + offset;
        // The end itself is a valid target, which libvorbisfile needs to measure the stream: of
        // 100 bytes, SEEK_END with offset 0 gives 100 and passes, while offset 1 is refused.
        if (target < 0 || target > static_cast<int64_t>(file->size()))
            return -1;
        file->seek(static_cast<uint32_t>(target));
        return 0;
    } catch (...) {
        return -1;
    }
}

int closeCallback(void* source)
{
    try {
        static_cast<FileStream*>(source)->close();
    } catch (...) {
    }
    return 0;
}

long tellCallback(void* source)
{
    try {
        return static_cast<long>(static_cast<FileStream*>(source)->tell());
    } catch (...) {
        return -1;
    }
}

} // namespace

SoundFile::SoundFile(std::shared_ptr<FileStream> file) : m_file(std::move(file)) {}

SoundFile::~SoundFile() = default;

std::shared_ptr<SoundFile> SoundFile::loadSoundFile(const std::string& path)
{
    FileStreamPtr file = g_resources.openFile(path);
    if (!file)
        throw stdext::exception("unable to open {}", path);
    file->cache();

    char magic[4] = {};
    const bool complete = file->size() >= 4 && file->read(magic, 1, 4) == 4;
    // The decoder must see the stream from its first byte, so the position moved by the check is
    // put back.
    file->seek(0);
    if (!complete || std::memcmp(magic, "OggS", 4) != 0)
        throw stdext::exception("unknown sound file format {}", path);

    auto ogg = std::make_shared<OggSoundFile>(file);
    if (!ogg->prepareOgg())
        return nullptr;
    return ogg;
}

int SoundFile::read(void*, int) { return -1; }

void SoundFile::reset() {}

int SoundFile::getSampleFormat() const
{
    if (m_channels == 1 && m_bitsPerSample == 8)
        return AL_FORMAT_MONO8;
    if (m_channels == 1 && m_bitsPerSample == 16)
        return AL_FORMAT_MONO16;
    if (m_channels == 2 && m_bitsPerSample == 8)
        return AL_FORMAT_STEREO8;
    if (m_channels == 2 && m_bitsPerSample == 16)
        return AL_FORMAT_STEREO16;
    return AL_UNDETERMINED;
}

std::string SoundFile::getName() const { return m_file ? m_file->name() : std::string(); }

bool SoundFile::eof() const { return m_file && m_file->eof(); }

OggSoundFile::OggSoundFile(const std::shared_ptr<FileStream>& file) : SoundFile(file) {}

OggSoundFile::~OggSoundFile()
{
    if (m_opened)
        ov_clear(&m_vorbisFile);
}

bool OggSoundFile::prepareOgg()
{
    const ov_callbacks callbacks = {readCallback, seekCallback, closeCallback, tellCallback};
    if (ov_open_callbacks(m_file.get(), &m_vorbisFile, nullptr, 0, callbacks) != 0) {
        // libvorbisfile has released what it made; the stream stays ours.
        std::memset(&m_vorbisFile, 0, sizeof(m_vorbisFile));
        g_logger.error("Ogg file not supported: {}", getName());
        return false;
    }
    // Set before the ov_info check, so the destructor clears the decoder even when that check
    // fails.
    m_opened = true;

    const vorbis_info* info = ov_info(&m_vorbisFile, -1);
    if (!info) {
        g_logger.error("Ogg file not supported: {}", getName());
        return false;
    }
    const ogg_int64_t samples = ov_pcm_total(&m_vorbisFile, -1);
    m_channels = info->channels;
    m_rate = static_cast<int>(info->rate);
    m_bitsPerSample = 16;
    // Two bytes per sample and channel: stereo with 44100 samples gives 2 * 44100 * 2 = 176400. A
    // negative total, the library's answer for a stream it cannot seek, becomes 0.
    m_size = samples > 0 ? static_cast<int64_t>(m_channels) * samples * 2 : 0;
    return true;
}

int OggSoundFile::read(void* buffer, int capacity)
{
    if (capacity <= 0 || !m_opened)
        return 0;
    auto* out = static_cast<char*>(buffer);
    int total = 0;
    // One ov_read call may return far less than asked, so the buffer is filled in steps. The end
    // of the stream (0) or an error code (negative) stops the loop, and the bytes decoded before
    // it still count.
    while (total < capacity) {
        int section = 0;
        const long got = ov_read(&m_vorbisFile, out + total, capacity - total, 0, 2, 1, &section);
        if (got <= 0)
            break;
        total += static_cast<int>(got);
    }
    return total;
}

void OggSoundFile::reset()
{
    if (m_opened)
        ov_pcm_seek(&m_vorbisFile, 0);
}

// Arbitrary bytes as a sound file opened by name as the sound manager opens one
// (SoundFile::loadSoundFile: through the resource manager, cached, its format told by its first
// bytes), then decoded as the sound manager reads it (soundfile_reads.h: a preload, a stream,
// its rewind). A file that is not a sound is refused by throwing or by answering none; nothing
// may crash, hang or read outside the file, and no read writes more than it was asked for.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/logging/logger.h"
#include "scratchdir.h"
#include "soundfile_reads.h"
#include "sound/soundfile.h"
#include "util/exception.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Refused files are error lines; only fatal ones would be written.
    g_logger.setLevel(Fw::LogFatal);
    (void)fuzzinput::ScratchDir::path();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzinput::ScratchDir::write("sounds/fuzz.ogg", std::string_view(reinterpret_cast<const char*>(data), size));
    SoundFilePtr file;
    try {
        file = SoundFile::loadSoundFile("/sounds/fuzz.ogg");
    } catch (const stdext::exception&) {
        return 0;
    }
    if (!file)
        return 0;
    (void)file->getSampleFormat();
    (void)fuzzinput::decodeAsPlayed(*file);
    return 0;
}

// Arbitrary bytes as a sound file opened by name as the sound manager opens one
// (SoundFile::loadSoundFile: through the resource manager, cached, its format told by its first
// bytes), then decoded to the end, rewound and decoded again, a few reads asking for less than
// a sample. A file that is not a sound is refused by throwing or by answering none; nothing may
// crash, hang or read outside the file, and no read writes more than it was asked for.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/logging/logger.h"
#include "scratchdir.h"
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

    // Guard bytes right after the capacity show a read that writes more than it may.
    constexpr int kCapacity = 1 << 16;
    constexpr size_t kGuard = 64;
    std::vector<uint8_t> pcm(size_t(kCapacity) + kGuard);
    for (int pass = 0; pass < 2; ++pass) {
        int64_t total = 0;
        // Odd small reads first (a part of a sample), then whole buffers. Bounded: a tiny file
        // may claim hours of sound.
        for (int i = 0; total < (8 << 20); ++i) {
            const int capacity = i < 3 ? 1 + 2 * i : kCapacity;
            std::memset(pcm.data() + capacity, 0xA5, kGuard);
            const int got = file->read(pcm.data(), capacity);
            if (got < 0 || got > capacity) {
                std::fprintf(stderr, "a read of %d bytes answered %d\n", capacity, got);
                std::abort();
            }
            for (size_t g = 0; g < kGuard; ++g) {
                if (pcm[size_t(capacity) + g] != 0xA5) {
                    std::fprintf(stderr, "a read of %d bytes wrote past them\n", capacity);
                    std::abort();
                }
            }
            if (got == 0)
                break;
            total += got;
        }
        file->reset();
    }
    return 0;
}

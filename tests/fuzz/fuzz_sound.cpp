// Arbitrary bytes as an Ogg Vorbis sound file: the decoder is opened over the file stream
// through our callbacks, the whole sound is read, rewound and read again. A bad file is
// refused or ends early, never a crash, a hang or a read outside the stream.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "core/logging/logger.h"
#include "core/resources/filestream.h"
#include "sound/soundfile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Nearly every input is refused with an error line; only fatal lines would be written.
    g_logger.setLevel(Fw::LogFatal);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto stream = std::make_shared<FileStream>("fuzz.ogg", std::string_view(reinterpret_cast<const char*>(data), size));
    OggSoundFile file(stream);
    if (!file.prepareOgg())
        return 0;
    std::vector<char> pcm(1 << 16);
    for (int pass = 0; pass < 2; ++pass) {
        int64_t total = 0;
        // Bounded: a tiny file may claim hours of sound.
        for (int got; total < (8 << 20) && (got = file.read(pcm.data(), static_cast<int>(pcm.size()))) > 0;)
            total += got;
        file.reset();
    }
    return 0;
}

#pragma once

// The reads the sound manager makes of a sound file, for the sound-file fuzz target (and the
// test that checks they reach the decoder): a preload reads the whole decoded size at once, a
// stream reads chunk after chunk until one comes back short and, looping, rewinds and reads
// again. A few reads of a part of a sample come first; they answer nothing, which is not the
// end of the file. Every read is checked: it answers from 0 to what it was asked for and writes
// no byte past that.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sound/soundfile.h"
#include "sound/streamsoundsource.h"

namespace fuzzinput {

// Decodes `file` the ways the sound manager does; answers the bytes decoded over every pass.
inline int64_t decodeAsPlayed(SoundFile& file)
{
    // Bounded: a tiny file may claim hours of sound.
    constexpr int64_t kMostDecoded = 8 << 20;
    constexpr int kPreloadLimit = 1 << 20;
    constexpr int kChunk = StreamSoundSource::kChunkSize;
    constexpr size_t kGuard = 64;
    std::vector<uint8_t> pcm;
    auto read = [&](int capacity) {
        // Guard bytes right after the capacity show a read that writes more than it may.
        pcm.assign(size_t(capacity) + kGuard, 0xA5);
        const int got = file.read(pcm.data(), capacity);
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
        return got;
    };

    int64_t decoded = 0;
    // The preload: one read of the whole size.
    const int64_t size = file.getSize();
    if (size > 0 && size <= kPreloadLimit)
        decoded += read(int(size));
    file.reset();

    // The stream: parts of a sample, then chunks until a short one; then the loop's rewind.
    for (const int part : {1, 3, 5})
        decoded += read(part);
    int64_t streamed = 0;
    for (int got = kChunk; got == kChunk && streamed < kMostDecoded; streamed += got)
        got = read(kChunk);
    decoded += streamed;
    file.reset();
    decoded += read(kChunk);
    file.reset();
    return decoded;
}

} // namespace fuzzinput

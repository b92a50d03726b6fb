// Arbitrary bytes as a PNG or APNG file. The reader must refuse bad files with -1 and an
// all-zero result, never crash or read outside its buffers; a decoded file must be
// self-consistent (canvases and delays for every frame it reports).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "graphics/pngcodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    DecodedPng png;
    const int result = decodePng(in, png);
    if (result != 0) {
        if (png.pixels || png.delays || png.width || png.height || png.frameCount)
            std::abort(); // a refused file leaves nothing behind
        return 0;
    }
    if (!png.pixels || png.width == 0 || png.height == 0 || png.frameCount == 0 ||
        png.frameCount != png.numFrames + png.firstFrameHidden)
        std::abort();
    // Touch the last byte of the last canvas and every delay: ASan checks they exist.
    volatile uint8_t last = png.pixels[size_t(png.width) * png.height * 4 * png.frameCount - 1];
    (void)last;
    if (png.delays) {
        volatile uint32_t sum = 0;
        for (uint32_t i = 0; i < png.numFrames; ++i)
            sum = sum + png.delays[i];
        (void)sum;
    }
    releaseDecodedPng(png);
    return 0;
}

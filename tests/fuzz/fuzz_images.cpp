// Reads arbitrary bytes as a JPEG or GIF image (the formats the PNG reader leaves to the image
// loader: the JPEG segment walk, the GIF pre-scan of frames and loop count, the decoder). A
// file either loads into a self-consistent image or is refused with null; nothing may crash or
// read outside the input.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/logging/logger.h"
#include "graphics/image.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Oversized animations are shown as their first frame with a warning line.
    g_logger.setLevel(Fw::LogFatal);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Both readers check their own signature: each is given every input.
    for (const ImagePtr& image : {Image::loadJpeg(data, size), Image::loadGif(data, size)}) {
        if (!image)
            continue;
        const Size s = image->getSize();
        if (s.width() <= 0 || s.height() <= 0 ||
            image->getPixels().size() != size_t(s.width()) * size_t(s.height()) * size_t(image->getBpp()))
            std::abort();
        // Touch the last pixel: ASan checks it exists.
        volatile uint8_t last = image->getPixels().back();
        (void)last;
    }
    return 0;
}

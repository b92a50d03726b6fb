// Arbitrary bytes as the BMP picture of a satellite chunk. The decoder gives no image or an
// RGBA image of 1 to 4096 pixels a side whose every pixel exists; it never reads past the
// bytes (ASan watches the reads).

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/logging/logger.h"
#include "game/view/satellitemap.h"
#include "graphics/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool once = [] {
        g_logger.setLevel(Fw::LogFatal);
        return true;
    }();
    (void)once;

    const ImagePtr image = SatelliteMap::decodeBmp(data, size);
    if (!image)
        return 0;
    const int w = image->getWidth(), h = image->getHeight();
    if (w < 1 || h < 1 || w > 4096 || h > 4096 || image->getBpp() != 4 ||
        image->getPixels().size() != size_t(w) * size_t(h) * 4)
        std::abort();
    volatile uint8_t last = image->getPixels().back();
    (void)last;
    return 0;
}

/*
 * Adapts signed sizes and a file path to the codec's PNG encoder, encoding to memory before any
 * file is written.
 */
#include "graphics/png.h"

#include <sstream>

#include "core/resources/resourcemanager.h"
#include "graphics/pngcodec.h"
#include "util/exception.h"

// One PNG writer in the program: these screenshot helpers go through the codec's encoder.
void writePNG(std::ostream& out, int width, int height, int channels, const uint8_t* pixels)
{
    // A negative size becomes 0, which the encoder refuses, instead of wrapping to a huge unsigned
    // value.
    savePng(out, uint32_t(width > 0 ? width : 0), uint32_t(height > 0 ? height : 0), channels, pixels);
}

void savePNG(const std::string& path, int width, int height, const uint8_t* rgba)
{
    std::ostringstream out;
    writePNG(out, width, height, 4, rgba);
    const std::string bytes = out.str();
    if (!g_resources.writeFileBuffer(path, bytes.data(), uint32_t(bytes.size()), false))
        throw stdext::exception("failed to save PNG: unable to write file '{}'", path);
}

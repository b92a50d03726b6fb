// Reads arbitrary bytes as a picture coloured onto the minimap's unseen tiles (PNG, JPEG or
// GIF through the image loader) at a top-left tile and colour factor chosen by the input.
// Nothing may crash, hang or write outside the map; a refused picture or position answers false.
//
// Input: ten header bytes, then the picture file.
//   bytes 0-3  top-left x (int32, little-endian); bytes 4-7: top-left y; byte 8: floor
//   byte 9     colour factor: 0 not a number, 1 infinite, else byte / 64

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include <unistd.h>

#include "core/logging/logger.h"
#include "core/resources/resourcemanager.h"
#include "game/view/minimap.h"
#include "scratchdir.h"

namespace {
std::filesystem::path g_dir;

int32_t int32At(const uint8_t* p)
{
    uint32_t v = 0;
    std::memcpy(&v, p, 4);
    return int32_t(v);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_logger.setLevel(Fw::LogFatal);
    g_dir = fuzzscratch::make("minimapimage");
    g_resources.init("fuzz");
    g_resources.addSearchPath(g_dir.generic_string() + "/");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 10)
        return 0;
    const Position topLeft(int32At(data), int32At(data + 4), data[8]);
    const float factor = data[9] == 0   ? std::numeric_limits<float>::quiet_NaN()
                         : data[9] == 1 ? std::numeric_limits<float>::infinity()
                                        : float(data[9]) / 64.0f;
    std::ofstream(g_dir / "fuzz.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(data + 10), std::streamsize(size - 10));
    g_minimap.init();
    if (g_minimap.loadImage("/fuzz.png", topLeft, factor) && topLeft.isValid()) {
        // The corner tile is on the map whenever the picture was taken.
        (void)g_minimap.getTile(topLeft);
    }
    g_minimap.terminate();
    return 0;
}

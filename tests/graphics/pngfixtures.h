#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/pngcodec.h"

// A PNG file of 8-bit RGBA pixels, encoded by the engine's own writer.
inline std::string rgbaPng(int w, int h, const std::vector<uint8_t>& px)
{
    std::ostringstream out;
    encodePng(out, uint32_t(w), uint32_t(h), 4, px.data());
    return out.str();
}

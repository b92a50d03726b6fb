#pragma once

// Screenshot-style PNG writing: 8-bit samples, no interlace, rows top to bottom. Any thread
// (no shared state). Both helpers go through the codec of graphics/pngcodec.h.

#include <cstdint>
#include <ostream>
#include <string>

// Writes the image to the stream; channels 1 grey, 2 grey-alpha, 3 RGB, 4 RGBA. Throws
// stdext::exception "failed to save PNG: {}" with the reason.
void writePNG(std::ostream& out, int width, int height, int channels, const uint8_t* pixels);
// Writes an RGBA image to a file of the resource manager's write directory (a virtual path).
// Throws stdext::exception on any failure.
void savePNG(const std::string& path, int width, int height, const uint8_t* rgba);
